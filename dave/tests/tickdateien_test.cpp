// rec_dave's tick files: names, headers byte for byte, the writer with the
// caller's stamp, its once-per-file failure line, repairs, the merge and its
// rollback journal, and the deletion of a title's files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/tickfile/journal.h"
#include "core/tickfile/merge.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// An 856-byte header as the format lays it out, filled by hand.
class Kopfbild {
  public:
    Kopfbild() : b_(KopfLaenge, '\0') {}
    Kopfbild& feld(std::size_t ab, std::size_t breite, const std::string& ansi) {
        std::string t = ansi.substr(0, breite);
        t.resize(breite, ' ');
        b_.replace(ab, breite, t);
        return *this;
    }
    Kopfbild& mitVolumen() {
        b_[36] = b_[37] = '\xFF';
        return *this;
    }
    const std::string& bytes() const { return b_; }

  private:
    std::string b_;
};

// Title name, short name and description lines as rec_dave fills them.
std::string kopf(const std::string& name, const std::string& kurz, const std::string& beschreibung,
                 const std::string& kontrakt, const std::string& wort) {
    Kopfbild k;
    k.feld(0, 36, "PNW QuoteCatcher-Datei Version 01.00").mitVolumen();
    k.feld(38, 50, name).feld(88, 18, kurz).feld(106, 250, beschreibung).feld(356, 2, "Ja");
    k.feld(358, 130, name).feld(488, 68, kurz).feld(556, 10, "dave").feld(566, 100, kontrakt);
    if (!wort.empty()) k.feld(674, 12, wort);
    return k.bytes();
}

std::string satzBytes(double zeit, float kurs, float vol) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &zeit, 8);
    std::memcpy(s.data() + 8, &kurs, 4);
    std::memcpy(s.data() + 12, &vol, 4);
    return s;
}

class Tickdateien : public DaveTest {
  protected:
    std::string datei(const std::string& katalog, const std::string& name) const {
        return M::Datenordner + katalog + "/" + name;
    }
};

// A progress display that ends the process at its first step: a merge
// killed part way.
class Abbruchanzeige final : public Fortschrittsanzeige {
  public:
    void setzeMaximum(float) override {}
    void setzeWert(float wert) override {
        if (wert > 0) ::_exit(0);
    }
    void setzeAbbruchAktiv(bool) override {}
};

}  // namespace

TEST_F(Tickdateien, Dateinamen) {
    auto t = titel("ES/Z4", "GLOBEX");
    t->AccountName = "U1/2";
    const std::vector<std::pair<std::int32_t, std::string>> faelle = {
        {1, "ES-Z4@GLOBEX.VQX"},
        {2, "ES-Z4@GLOBEX-ASK.VQX"},
        {3, "ES-Z4@GLOBEX-BID.VQX"},
        {4, "ES-Z4@GLOBEX.VQX"},
        {5, "ES-Z4@GLOBEX-BAV.VQX"},
        {6, "ES-Z4@GLOBEX-POS-U1-2.VQX"},
        {-101, "ES-Z4@GLOBEX-ASKMT1.VQX"},
        {-110, "ES-Z4@GLOBEX-ASKMT10.VQX"},
        {-201, "ES-Z4@GLOBEX-BIDMT1.VQX"},
        {-210, "ES-Z4@GLOBEX-BIDMT10.VQX"},
        {-211, "ES-Z4@GLOBEX-BIDMT11.VQX"},
        {-226, "ES-Z4@GLOBEX-BIDMT26.VQX"},
        {-1, "ES-Z4@GLOBEX"},
    };
    for (const auto& [k, name] : faelle) EXPECT_EQ(M::ErmittleDateiname(*t, k), name) << k;
    // The base stays once formed.
    t->Symbol = "NQ";
    t->Börsenplatz = "CME";
    EXPECT_EQ(M::ErmittleDateiname(*t, 1), "ES-Z4@GLOBEX.VQX");
    // A stored base never leads out of the folder.
    t->Dateiname = "../../etc/passwd";
    EXPECT_EQ(M::ErmittleDateiname(*t, 1), "..-..-etc-passwd.VQX");
    EXPECT_EQ(M::ErmittleTitelordner(*t), M::Datenordner + "Aktien/");
}

TEST_F(Tickdateien, KoepfeBytegenau) {
    auto sap = titel("SAP", "ETR");
    sap->TitelName = "SAP SE";
    auto ohneName = titel("FDAX", "EUREX");
    auto pos = titel("DAX", "U123");
    pos->AccountName = "U123";
    struct Fall {
        std::shared_ptr<clTitelobjekt> t;
        std::int32_t k;
        std::string erwartet;
    };
    const std::vector<Fall> faelle = {
        {sap, 1,
         kopf("SAP SE", "SAP@ETR", "Datenfeed sino MX-PRO\r\nSAP SE", "SAP;ETR;;", "Bezahlt")},
        {sap, 2,
         kopf("SAP SE-ASK", "SAP@ETR-ASK", "Datenfeed sino MX-PRO\r\nSAP SE-ASK", "SAP;ETR;;",
              "Brief")},
        {sap, 5,
         kopf("SAP SE-BAV", "SAP@ETR-BAV", "Datenfeed sino MX-PRO\r\nSAP SE-BAV", "SAP;ETR;;",
              "BAVolume")},
        {ohneName, -211,
         kopf("FDAX@EUREX-BIDMT11", "FDAX@EUREX-BIDMT11",
              "Datenfeed sino MX-PRO Markttiefe\r\nFDAX@EUREX-BIDMT11", "FDAX;EUREX;;", "")},
        {pos, 6,
         kopf("DAX@U123-POS-U123", "DAX@U123-POS-U123",
              "Datenfeed sino MX-PRO\r\nDAX@U123-POS-U123", "DAX;U123;;", "Position")},
    };
    for (const auto& f : faelle) {
        Tickdateikopf k;
        M::BaueTickdateikopf(k, *f.t, f.k);
        const auto b = k.alsBytes();
        EXPECT_EQ(std::string(b.begin(), b.end()), f.erwartet) << f.t->Symbol << " " << f.k;
    }
}

TEST_F(Tickdateien, ErsterTickMitKopfUndStempelDesAufrufers) {
    auto t = titel("SAP", "ETR");
    const double zeit = oleDatum(2023, 11, 14) + oleZeit(23, 13, 20);
    M::SchreibeTick(*t, 1, zeit, 101.5f, 200.f);
    M::SchreibeTick(*t, 1, zeit + 1.0 / 86400, 101.75f, 0.f);
    const auto inhalt = leseDatei(datei("Aktien", "SAP@ETR.VQX"));
    ASSERT_TRUE(inhalt);
    EXPECT_EQ(
        *inhalt,
        kopf("SAP@ETR", "SAP@ETR", "Datenfeed sino MX-PRO\r\nSAP@ETR", "SAP;ETR;;", "Bezahlt") +
            satzBytes(zeit, 101.5f, 200.f) + satzBytes(zeit + 1.0 / 86400, 101.75f, 0.f));
}

TEST_F(Tickdateien, BAVolumenNachDerRegel) {
    auto t = titel("SAP", "ETR");
    t->BidPrice = 10;
    t->AskPrice = 11;
    t->LastVol = 7;
    // At the ask, at the bid, inside the spread above the trade before (uptick).
    const std::vector<std::pair<float, float>> faelle = {{11, 7}, {10, -7}, {10.5f, 7}};
    std::vector<float> volumen;
    for (const auto& [kurs, erwartet] : faelle) {
        t->VorigerLast = t->LastPrice == Leerwert ? kurs : t->LastPrice;
        t->LastPrice = kurs;
        M::SchreibeTick(*t, 5, 45000, kurs, 999);  // the caller's volume is not used
        volumen.push_back(erwartet);
    }
    const auto s = saetze(datei("Aktien", "SAP@ETR-BAV.VQX"));
    ASSERT_EQ(s.size(), 3u);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].Volumen, volumen[i]) << i;
    // Without a trade price yet: volume 0, the sign kept.
    clTitelobjekt leer;
    leer.Symbol = "X";
    leer.Börsenplatz = "Y";
    leer.VorigesMDVorzeichen = -1;
    M::SchreibeTick(leer, 5, 45000, 1, 5);
    EXPECT_EQ(saetze(M::Datenordner + "X@Y-BAV.VQX").at(0).Volumen, 0.f);
    EXPECT_EQ(leer.VorigesMDVorzeichen, -1);
}

TEST_F(Tickdateien, GeldRang25ImmerWiederGeschrieben) {
    // Flags of every kind: a bid of rank 25 (kind -226) is written with every tick.
    auto t = titel("FDAX", "EUREX");
    for (int i = 0; i < 3; ++i) M::SchreibeTick(*t, -226, 45000 + i, 15000.f + i, 1.f);
    EXPECT_EQ(saetze(datei("Aktien", "FDAX@EUREX-BIDMT26.VQX")).size(), 3u);
    EXPECT_EQ(log().find("Fehler"), std::string::npos);
}

TEST_F(Tickdateien, ReparaturenBeimErstenTick) {
    auto t = titel("SAP", "ETR");
    const std::string k =
        kopf("SAP@ETR", "SAP@ETR", "Datenfeed sino MX-PRO\r\nSAP@ETR", "SAP;ETR;;", "Bezahlt");
    std::filesystem::create_directories(M::Datenordner + "Aktien");
    const std::string pfad = datei("Aktien", "SAP@ETR.VQX");
    // A partial last record (872 + 8 bytes): cut under a valid header, said once.
    ASSERT_TRUE(schreibeAtomar(pfad, k + satzBytes(45000, 1, 1) + std::string(8, 'x')));
    M::SchreibeTick(*t, 1, 45001, 2, 2);
    EXPECT_EQ(leseDatei(pfad), k + satzBytes(45000, 1, 1) + satzBytes(45001, 2, 2));
    EXPECT_EQ(zaehle(log(), "abgeschnitten"), 1);

    // Three empty records at the end go with the first tick of the run.
    auto g = titel("BAS", "ETR");
    const std::string pfadG = datei("Aktien", "BAS@ETR-BID.VQX");
    const std::string kg = kopf("BAS@ETR-BID", "BAS@ETR-BID",
                                "Datenfeed sino MX-PRO\r\nBAS@ETR-BID", "BAS;ETR;;", "Geld");
    const std::string null(16, '\0');
    ASSERT_TRUE(schreibeAtomar(pfadG, kg + satzBytes(45000, 1, 1) + null + null + null));
    M::SchreibeTick(*g, 3, 45002, 3, 3);
    EXPECT_EQ(leseDatei(pfadG), kg + satzBytes(45000, 1, 1) + satzBytes(45002, 3, 3));

    // A file shorter than a header takes nothing, and says so once.
    auto a = titel("ALV", "ETR");
    const std::string pfadA = datei("Aktien", "ALV@ETR.VQX");
    ASSERT_TRUE(schreibeAtomar(pfadA, std::string(100, 'q')));
    M::SchreibeTick(*a, 1, 45000, 1, 1);
    M::SchreibeTick(*a, 1, 45001, 1, 1);
    EXPECT_EQ(dateiGroesse(pfadA), 100u);
    EXPECT_EQ(zaehle(log(), pfadA), 1);
}

TEST_F(Tickdateien, FehlschlagEinmalJeDateiBisEsWiederGeht) {
    auto t = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    M::SchreibeTick(*t, 1, 45000, 1, 1);  // file and header exist
    M::SchreibeTick(*b, 1, 45000, 1, 1);
    io::setzeSchreibbudget(0);  // the disk is full
    for (int i = 0; i < 5; ++i) M::SchreibeTick(*t, 1, 45001 + i, 1, 1);
    M::SchreibeTick(*b, 1, 45001, 1, 1);
    EXPECT_EQ(zaehle(log(), "beim Speichern von " + datei("Aktien", "SAP@ETR.VQX")), 1);
    EXPECT_EQ(zaehle(log(), "beim Speichern von " + datei("Aktien", "BAS@ETR.VQX")), 1);
    io::setzeSchreibbudget(-1);
    M::SchreibeTick(*t, 1, 45010, 1, 1);  // works again
    io::setzeSchreibbudget(0);
    uhr.vorstellen(std::chrono::seconds(1));  // the same line a second later is a new entry
    M::SchreibeTick(*t, 1, 45011, 1, 1);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(zaehle(log(), "beim Speichern von " + datei("Aktien", "SAP@ETR.VQX")), 2);
    // No failed write left part of a record behind.
    EXPECT_EQ(saetze(datei("Aktien", "SAP@ETR.VQX")).size(), 2u);
    EXPECT_TRUE(
        istWohlgeformt(static_cast<std::int64_t>(*dateiGroesse(datei("Aktien", "SAP@ETR.VQX")))));
}

TEST_F(Tickdateien, VerschwundenerKatalogordnerWirdNeuAngelegt) {
    auto t = titel("SAP", "ETR");
    M::SchreibeTick(*t, 1, 45000, 1, 1);
    std::filesystem::remove_all(M::Datenordner + "Aktien");
    M::SchreibeTick(*t, 1, 45001, 2, 2);
    EXPECT_EQ(saetze(datei("Aktien", "SAP@ETR.VQX")).size(), 1u);
    EXPECT_EQ(log(), "");
    // A moved catalogue takes the next tick to its new folder.
    t->Katalog = "Neu";
    M::SchreibeTick(*t, 1, 45002, 3, 3);
    EXPECT_EQ(saetze(datei("Neu", "SAP@ETR.VQX")).size(), 1u);
}

TEST_F(Tickdateien, ZusammenfuehrungMitVolumenfilter) {
    auto t = titel("SAP", "ETR");
    for (int i = 0; i < 10; ++i) M::SchreibeTick(*t, 1, 45000 + i, 100.f + i, 1.f);
    const std::vector<Tickdatensatz> neu = {{45002.5, 50, 0}, {45003.5, 51, 5}};
    KeineFortschrittsanzeige anzeige;
    M::Optionen.DaveBezahlt = true;  // trades without volume stay out
    EXPECT_EQ(M::ArbeiteDatenEin(anzeige, *t, neu, 1), 1);
    const auto s = saetze(datei("Aktien", "SAP@ETR.VQX"));
    std::vector<double> zeiten;
    for (const auto& r : s) zeiten.push_back(r.Zeitpunkt);
    EXPECT_EQ(zeiten, (std::vector<double>{45000, 45001, 45002, 45003.5, 45004, 45005, 45006, 45007,
                                           45008, 45009}));
    // DaveAndere filters the other kinds.
    M::Optionen.DaveAndere = false;
    EXPECT_EQ(M::ArbeiteDatenEin(anzeige, *t, neu, 2), 2);
    EXPECT_EQ(M::ArbeiteDatenEin(anzeige, *t, {}, 2), 0);
}

// A file recorded into the first pass of the hour the clocks go back, and
// history asked from an instant in its second pass: the merge is told that
// instant, so history's stamps of the hour are its second pass and the
// first pass's records stay before them.
TEST_F(Tickdateien, ZusammenfuehrungKenntDenAugenblickDerAnfrage) {
    auto t = titel("SAP", "ETR");
    const double tag = oleDatum(2026, 10, 25);
    std::vector<Tickdatensatz> erwartet;
    for (int m = 50; m < 110; ++m) {  // 01:50 to 02:49 summer time
        const double z = tag + oleZeit(1 + m / 60, m % 60, 0);
        M::SchreibeTick(*t, 1, z, 100.f + static_cast<float>(m), 1.f);
        erwartet.push_back({z, 100.f + static_cast<float>(m), 1.f});
    }
    std::vector<Tickdatensatz> neu;
    for (int m = 20; m < 40; ++m) neu.push_back({tag + oleZeit(2, m, 30), 300.f + static_cast<float>(m), 2.f});
    erwartet.insert(erwartet.end(), neu.begin(), neu.end());
    KeineFortschrittsanzeige anzeige;
    M::ArbeiteDatenEin(anzeige, *t, neu, 1, false, nullptr, std::nullopt,
                       unixMsAusOle(tag + oleZeit(2, 20, 0), Faltung::Spaeter));
    const auto s = saetze(datei("Aktien", "SAP@ETR.VQX"));
    ASSERT_EQ(s.size(), erwartet.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i].alsBytes(), erwartet[i].alsBytes())
            << "Satz " << i << ": " << datumZeitText(s[i].Zeitpunkt) << " " << s[i].Kurs << ", erwartet "
            << datumZeitText(erwartet[i].Zeitpunkt) << " " << erwartet[i].Kurs;
}

TEST_F(Tickdateien, AbgebrocheneZusammenfuehrungAendertNichts) {
    auto t = titel("SAP", "ETR");
    for (int i = 0; i < 5000; ++i) M::SchreibeTick(*t, 1, 45000 + i / 86400.0, 100.f + i % 7, 1.f);
    const std::string pfad = datei("Aktien", "SAP@ETR.VQX");
    const auto vorher = leseDatei(pfad);
    std::vector<Tickdatensatz> neu;
    for (int i = 0; i < 3000; ++i) neu.push_back({45000 + (1000 + i * 0.5) / 86400.0, 1.f, 1.f});
    const pid_t kind = ::fork();
    if (kind == 0) {
        Abbruchanzeige anzeige;
        M::ArbeiteDatenEin(anzeige, *t, neu, 1);  // killed after its first 1000 records
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the merge was not cut off part way";
    EXPECT_NE(leseDatei(pfad), vorher);  // half written...
    EXPECT_TRUE(dateiExistiert(Journalpfad(pfad)));
    // ...until the next run's first tick looks at the file: it is put back, then the tick appended.
    t->setzeKonsistenzGecheckt(1, false);
    M::SchreibeTick(*t, 1, 45001, 1, 1);
    EXPECT_EQ(leseDatei(pfad), *vorher + satzBytes(45001, 1, 1));
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
}

TEST_F(Tickdateien, LoeschenAllerKursartenAusserPositionen) {
    auto t = titel("FDAX", "EUREX");
    t->AccountName = "U1";
    for (std::int32_t k : {1, 2, 3, 5, -101, -110, -201, -210, -211, -226, 6})
        M::SchreibeTick(*t, k, 45000, 1, 1);
    // A file of another title that only starts alike stays.
    auto andere = titel("FDAX", "EUREX2");
    M::SchreibeTick(*andere, -226, 45000, 1, 1);
    EXPECT_EQ(M::LoescheTickdateien(*t), 0);
    std::vector<std::string> uebrig;
    for (const auto& e : std::filesystem::directory_iterator(M::Datenordner + "Aktien"))
        uebrig.push_back(e.path().filename().string());
    std::sort(uebrig.begin(), uebrig.end());
    EXPECT_EQ(uebrig,
              (std::vector<std::string>{"FDAX@EUREX-POS-U1.VQX", "FDAX@EUREX2-BIDMT26.VQX"}));
}
