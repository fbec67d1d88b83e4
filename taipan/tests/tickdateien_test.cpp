#include <gtest/gtest.h>

#include <filesystem>

#include "core/tickfile/dateiio.h"
#include "platform/dateien.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

class TickdateienTest : public test::ModulTest {
protected:
    clTitelDef titel(const std::string& wkn, std::int32_t nr) {
        clTitelDef t;
        t.WKN = wkn;
        t.SymbolNr = nr;
        t.Name = "Daimler AG";
        t.Börsenplatz = "Xetra";
        return t;
    }
};

TEST_F(TickdateienTest, FileNamesByKind) {
    struct Fall {
        const char* wkn;
        std::int32_t nr, kursart;
        const char* name;
    } faelle[] = {
        {"710000", 123, kursart::Bezahlt, "710000-TP123.VQX"},
        {"710000", 123, kursart::Brief, "710000-B-TP123.VQX"},
        {"710000", 123, kursart::Geld, "710000-G-TP123.VQX"},
        {"710000", 123, kursart::Handelsdatei, "710000-TP123.VQX"},
        {"710000", 123, kursart::BAVolumen, "710000-BAV-TP123.VQX"},
        {"710000", 123, kursart::BriefTiefe(3), "710000-BMT3-TP123.VQX"},
        {"710000", 123, kursart::BriefTiefe(10), "710000-BMT10-TP123.VQX"},
        {"710000", 123, kursart::GeldTiefe(1), "710000-GMT1-TP123.VQX"},
        {"710000", 123, kursart::GeldTiefe(11), "710000-GMT11-TP123.VQX"},
        {"A/B:C", 7, kursart::Bezahlt, "A-B-C-TP7.VQX"},
        {"710000", 0, kursart::Brief, "710000-B.VQX"},
        {"710000", -5, kursart::Bezahlt, "710000-TP-5.VQX"},
    };
    for (const auto& f : faelle) {
        clTitelDef t = titel(f.wkn, f.nr);
        EXPECT_EQ(ErmittleDateiname(t, f.kursart), f.name) << f.wkn << " " << f.kursart;
    }
    clTitelDef t = titel("710000", 123);
    ErmittleDateiname(t, kursart::BriefTiefe(2));
    EXPECT_TRUE(t.Dateipfad.empty());  // depth names are never cached
    ErmittleDateiname(t, kursart::BAVolumen);
    ASSERT_EQ(t.Dateipfad.size(), 5u);
    EXPECT_EQ(t.Dateipfad[4], "710000-BAV-TP123.VQX");
    ErmittleDateiname(t, kursart::Brief);
    EXPECT_EQ(t.Dateipfad.size(), 5u);
    EXPECT_EQ(t.Dateipfad[4], "710000-BAV-TP123.VQX");
}

// A catalogue from the list file, the user or the server is a folder name
// inside the data folder, whatever it holds.
TEST_F(TickdateienTest, CataloguesStayInsideTheDataFolder) {
    const std::string wurzel = std::filesystem::weakly_canonical(Datenordner).string();
    for (const char* katalog : {"", ".", "..", "../..", "../x", "a/b", "/etc", "...", "Aktien"}) {
        clTitelDef t = titel("1", 1);
        t.Katalog = katalog;
        const std::string ordner = ErmittleTitelordner(t);
        const std::string echt = std::filesystem::weakly_canonical(ordner).string();
        EXPECT_EQ(echt.rfind(wurzel, 0), 0u) << katalog << " -> " << ordner;
        EXPECT_TRUE(ordnerExistiert(ordner)) << katalog;
        EXPECT_EQ(ordner.back(), '/');
    }
    EXPECT_EQ(BereinigeOrdnername("Dax (Xetra) / Futures"), "Dax -Xetra- - Futures");
    EXPECT_EQ(BereinigeOrdnername("[a]{b}'c'"), "-a--b--c-");
    EXPECT_EQ(BereinigeOrdnername(".."), "--");
}

// The 856 header bytes laid out by hand from the field table.
std::string kopfVonHand(const std::string& titel, const std::string& kurz, const std::string& beschreibung,
                        const std::string& kontrakt, const std::string& wort) {
    std::string b(856, '\0');
    auto feld = [&](std::size_t pos, std::size_t breite, const std::string& text) {
        std::string f = text.substr(0, breite);
        f.resize(breite, ' ');
        b.replace(pos, breite, f);
    };
    feld(0, 36, "PNW QuoteCatcher-Datei Version 01.00");
    b[36] = '\xFF';
    b[37] = '\xFF';
    feld(38, 50, titel);
    feld(88, 18, kurz);
    feld(106, 250, beschreibung);
    feld(356, 2, "Ja");
    feld(358, 130, titel);
    feld(488, 68, kurz);
    feld(556, 10, "DIVO");
    feld(566, 100, kontrakt);
    if (!wort.empty()) feld(674, 12, wort);
    return b;
}

std::string kopfBytes(clTitelDef& t, std::int32_t k) {
    Tickdateikopf kopf;
    BaueTickdateikopf(kopf, t, k);
    const auto roh = kopf.alsBytes();
    return std::string(roh.begin(), roh.end());
}

TEST_F(TickdateienTest, HeaderBytesAsTheTableLaysThemOut) {
    clTitelDef t = titel("710000", 123);
    EXPECT_EQ(kopfBytes(t, kursart::Brief),
              kopfVonHand("Daimler AG (Xetra), Brief", "710000-B-TP123", "Daimler AG (710000, Xetra), Brief", "123",
                          "Brief"));
    EXPECT_EQ(kopfBytes(t, kursart::BAVolumen),
              kopfVonHand("Daimler AG (Xetra), BAV", "710000-BAV-TP123", "Daimler AG (710000, Xetra), B/A-Volumen",
                          "123", "BAVolume"));
    EXPECT_EQ(kopfBytes(t, kursart::BriefTiefe(10)),
              kopfVonHand("Daimler AG (Xetra), -BMT10", "710000-BMT10-TP123",
                          "Daimler AG (710000, Xetra), Brief Markttiefe 10", "123", ""));
    EXPECT_EQ(kopfBytes(t, kursart::GeldTiefe(2)),
              kopfVonHand("Daimler AG (Xetra), -GMT2", "710000-GMT2-TP123",
                          "Daimler AG (710000, Xetra), Geld Markttiefe 2", "123", ""));
    EXPECT_EQ(kopfBytes(t, kursart::Handelsdatei),
              kopfVonHand("Daimler AG (Xetra)", "710000-TP123", "Daimler AG (710000, Xetra)", "123", ""));

    // No exchange: the name alone, the description keeps its brackets; a "/"
    // in the WKN is cleaned in the short names too; umlauts in Windows-1252.
    clTitelDef o = titel("71/0000", 0);
    o.Börsenplatz.clear();
    o.Name = "Ölwerte";
    EXPECT_EQ(kopfBytes(o, kursart::Bezahlt),
              kopfVonHand("\xD6lwerte", "71-0000", "\xD6lwerte (71/0000, )", "0", "Bezahlt"));
}

}  // namespace
