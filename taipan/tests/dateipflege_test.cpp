#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/dateien.h"
#include "platform/fehler.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

class DateipflegeTest : public test::ModulTest {
protected:
    DateipflegeTest() {
        t_.WKN = "710000";
        t_.SymbolNr = 123;
        t_.Name = "Daimler AG";
        t_.Börsenplatz = "Xetra";
        t_.Katalog = "Aktien";
    }
    std::string pfad(std::int32_t k, const std::string& katalog = "Aktien") {
        clTitelDef t = t_;
        t.Katalog = katalog;
        return ErmittleTitelordner(t) + ErmittleDateiname(t, k);
    }
    // A file with the header of a title of another name and `saetze` records.
    std::string lege(std::int32_t k, int saetze, const std::string& katalog = "Aktien") {
        clTitelDef alt = t_;
        alt.Name = "Alter Name";
        alt.SymbolNr = 123;
        Tickdateikopf kopf;
        BaueTickdateikopf(kopf, alt, k);
        setzeFeld(kopf.Quelle, "ALT");
        setzeFeld(kopf.Kontrakt, "9");
        const auto roh = kopf.alsBytes();
        std::string inhalt(roh.begin(), roh.end());
        inhalt += std::string(static_cast<std::size_t>(saetze) * 16, '\x11');
        EXPECT_TRUE(schreibeAtomar(pfad(k, katalog), inhalt));
        return inhalt;
    }
    Tickdateikopf kopf(const std::string& p) {
        auto inhalt = leseDatei(p).value();
        return Tickdateikopf::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt.data()), inhalt.size());
    }
    clTitelDef t_;
};

TEST_F(DateipflegeTest, HeaderRefreshAndRenameTouchOnlyTheirFields) {
    const std::string vorher = lege(kursart::Brief, 2);
    PruefeDateikoepfe(t_, kursart::Brief);
    auto k = kopf(pfad(kursart::Brief));
    EXPECT_EQ(leseFeld(k.Quelle), "DIVO      ");
    EXPECT_EQ(leseFeld(k.Kontrakt).substr(0, 4), "123 ");
    EXPECT_EQ(leseFeld(k.Titelname).substr(0, 25), "Alter Name (Xetra), Brief");
    EXPECT_EQ(leseDatei(pfad(kursart::Brief))->substr(856), vorher.substr(856));  // records untouched

    AendereDateikopfNamen(t_, kursart::Brief, "Mercedes-Benz Group");
    k = kopf(pfad(kursart::Brief));
    EXPECT_EQ(leseFeld(k.Titelname).substr(0, 34), "Mercedes-Benz Group (Xetra), Brief");
    EXPECT_EQ(leseFeld(k.Langname).substr(0, 34), "Mercedes-Benz Group (Xetra), Brief");
    EXPECT_EQ(leseFeld(k.Beschreibung).substr(0, 42), "Mercedes-Benz Group (710000, Xetra), Brief");
    EXPECT_EQ(leseFeld(k.Kurzname), "710000-B-TP123    ");
    EXPECT_EQ(leseFeld(k.Langkurzname).substr(0, 15), "710000-B-TP123 ");
    EXPECT_EQ(leseFeld(k.Quelle), "DIVO      ");
    EXPECT_EQ(leseFeld(k.KursartName).substr(0, 5), "Brief");
    EXPECT_EQ(t_.Name, "Daimler AG");
}

TEST_F(DateipflegeTest, ShortOrForeignHeadersStayUntouched) {
    const std::string kurz(855, 'x');
    ASSERT_TRUE(schreibeAtomar(pfad(kursart::Bezahlt), kurz));
    std::string fremd = lege(kursart::Geld, 1);
    fremd[0] = 'Q';
    ASSERT_TRUE(schreibeAtomar(pfad(kursart::Geld), fremd));
    for (std::int32_t k : {kursart::Bezahlt, kursart::Geld}) {
        PruefeDateikoepfe(t_, k);
        AendereDateikopfNamen(t_, k, "Neu");
    }
    EXPECT_EQ(leseDatei(pfad(kursart::Bezahlt)).value(), kurz);
    EXPECT_EQ(leseDatei(pfad(kursart::Geld)).value(), fremd);
    PruefeDateikoepfe(t_, kursart::Brief);  // no file: nothing happens, nothing is created
    EXPECT_FALSE(dateiExistiert(pfad(kursart::Brief)));
}

TEST_F(DateipflegeTest, DeletingLeavesLevelElevenAndCountsWhatStays) {
    for (std::int32_t k : {kursart::Bezahlt, kursart::Brief, kursart::BAVolumen, kursart::BriefTiefe(10),
                           kursart::GeldTiefe(1), kursart::BriefTiefe(11), kursart::GeldTiefe(11)})
        lege(k, 1);
    EXPECT_EQ(LoescheTiteldateien(t_), 0);
    for (std::int32_t k : {kursart::Bezahlt, kursart::Brief, kursart::BAVolumen, kursart::BriefTiefe(10),
                           kursart::GeldTiefe(1)})
        EXPECT_FALSE(dateiExistiert(pfad(k))) << k;
    EXPECT_TRUE(dateiExistiert(pfad(kursart::BriefTiefe(11))));
    EXPECT_TRUE(dateiExistiert(pfad(kursart::GeldTiefe(11))));

    if (::geteuid() != 0) {  // root deletes from a read-only folder anyway
        lege(kursart::Geld, 1);
        std::filesystem::permissions(ErmittleTitelordner(t_), std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_exec);
        EXPECT_EQ(LoescheTiteldateien(t_), 1);
        std::filesystem::permissions(ErmittleTitelordner(t_), std::filesystem::perms::owner_all);
    }
}

TEST_F(DateipflegeTest, MovingAsksOnlyBeforeReplacingRecordedData) {
    // No source: nothing to ask.
    EXPECT_TRUE(VerschiebeTiteldateien(t_, kursart::Brief, "Neu"));
    EXPECT_TRUE(antworten_.fragen.empty());

    // A target of a bare header is replaced silently.
    const std::string quelle = lege(kursart::Bezahlt, 3);
    lege(kursart::Bezahlt, 0, "Neu");
    EXPECT_TRUE(VerschiebeTiteldateien(t_, kursart::Bezahlt, "Neu"));
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_EQ(leseDatei(pfad(kursart::Bezahlt, "Neu")).value(), quelle);
    EXPECT_FALSE(dateiExistiert(pfad(kursart::Bezahlt)));
    EXPECT_EQ(t_.Katalog, "Aktien");  // the caller changes it

    // 872 bytes: asked; No keeps both.
    lege(kursart::Geld, 2);
    const std::string ziel = lege(kursart::Geld, 1, "Neu");
    antworten_.antworten = {meldung::ErgebnisNein};
    EXPECT_TRUE(VerschiebeTiteldateien(t_, kursart::Geld, "Neu"));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Die Datei '710000-G-TP123.VQX' (Daimler AG) existiert bereits im neuen Ordner. Soll die Datei "
              "überschrieben werden? Wenn Sie 'Nein' klicken, wird die bestehende Datei weiter verwendet.");
    EXPECT_EQ(leseDatei(pfad(kursart::Geld, "Neu")).value(), ziel);
    EXPECT_TRUE(dateiExistiert(pfad(kursart::Geld)));
}

TEST_F(DateipflegeTest, CancelledMoveThenNoToTheAbortQuestionTriesAgain) {
    const std::string quelle = lege(kursart::Brief, 1);
    // A folder in the target's place: the rename fails every time.
    const std::string ziel = pfad(kursart::Brief, "Gesperrt");
    std::filesystem::create_directories(ziel + "/drin");
    // Retry/Cancel -> Cancel, abort? -> No (again), Cancel, abort? -> Yes.
    antworten_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisNein, meldung::ErgebnisAbbrechen,
                            meldung::ErgebnisJa};
    EXPECT_FALSE(VerschiebeTiteldateien(t_, kursart::Brief, "Gesperrt"));
    ASSERT_EQ(antworten_.fragen.size(), 4u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Die Datei '710000-B-TP123.VQX' (Daimler AG) konnte nicht verschoben werden. Stellen Sie bitte "
              "sicher, dass die Datei jetzt nicht von Kelmoran verwendet wird (alle Kelmoran-Instanzen schließen).");
    EXPECT_EQ(antworten_.fragen[1].stil, meldung::JaNein);
    EXPECT_EQ(leseDatei(pfad(kursart::Brief)).value(), quelle);
}

// The subscription of one title, and the rule it follows.
TEST_F(DateipflegeTest, SubscriptionOfOneTitle) {
    struct Abos : taipan::TPRealtime {
        std::vector<std::string> aufrufe;
        bool verweigern = false;
        void Abonniere(std::int32_t n, bool b) override {
            aufrufe.push_back("ab " + std::to_string(n) + (b ? " wahr" : " falsch"));
            if (verweigern) throw Laufzeitfehler(1, "abgelehnt");
        }
        void BeendeAbo(std::int32_t n) override { aufrufe.push_back("ende " + std::to_string(n)); }
        void BeendeAlle() override {}
        void Verbinde(taipan::RealtimeEreignisse*) override {}
    };
    auto abos = std::make_shared<Abos>();
    RealtimeDaten = abos;
    struct Fall {
        bool aktiv, bidAsk, tiefe, option;
        std::vector<std::string> erwartet;
    } faelle[] = {
        {false, true, true, true, {}},
        {true, true, false, false, {"ende 4711", "ab -4711 wahr"}},
        {true, false, true, false, {"ende 4711", "ab 4711 falsch"}},
        {true, true, false, true, {"ende 4711", "ab 4711 wahr"}},
        {true, false, false, true, {"ende 4711", "ab -4711 falsch"}},
    };
    for (const auto& f : faelle) {
        clTitelDef t;
        t.SymbolNr = 4711;
        t.setzeAktiv(f.aktiv);
        t.BidAsk = f.bidAsk;
        t.MarktTiefeSpeichern = f.tiefe;
        Optionen.Markttiefe = f.option;
        abos->aufrufe.clear();
        AbonniereKurse(t);
        EXPECT_EQ(abos->aufrufe, f.erwartet);
    }
    clTitelDef t;
    t.SymbolNr = 4711;
    t.setzeAktiv(true);
    abos->verweigern = true;
    antworten_.fragen.clear();
    EXPECT_NO_THROW(AbonniereKurse(t));
    EXPECT_TRUE(antworten_.fragen.empty());
}

}  // namespace
