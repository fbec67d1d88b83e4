// The main timer on the settable clock: automatic activation, polling once a
// second of a title's interval, the free-space check, and nothing when idle.
#include <QTimer>

#include "core/tickfile/format.h"
#include "dde/tests/hilfe.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

class ZeitgeberTest : public DDETest {
protected:
    // The timer's runs for that long, 100 ms apart.
    void laufe(std::chrono::milliseconds dauer) {
        for (auto t = std::chrono::milliseconds(0); t < dauer; t += std::chrono::milliseconds(Hauptzeitgeber::IntervallMs)) {
            H::Zeitgeber().Lauf();
            runde(1);
            vorstellen(std::chrono::milliseconds(Hauptzeitgeber::IntervallMs));
        }
    }
    int platzFragen = 0;
    bool genugPlatz = true;
    void SetUp() override {
        DDETest::SetUp();
        H::FreierSpeicher = [this](std::int32_t grenze) {
            ++platzFragen;
            return genugPlatz || grenze < 3000;
        };
    }
};

TEST_F(ZeitgeberTest, AutomaticActivationTriesUntilTheServerRuns) {
    H::AutoAktivierungsIntervall = 5;
    auto t = titel("A");
    dde.stoppe("Srv");
    H::Zeitgeber().Lauf();
    EXPECT_EQ(H::Aktivierungsversuche, 1);
    EXPECT_FALSE(t->Aktiv);
    laufe(std::chrono::milliseconds(4900));
    EXPECT_EQ(H::Aktivierungsversuche, 1);
    laufe(std::chrono::seconds(5));
    EXPECT_EQ(H::Aktivierungsversuche, 2);
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(t->LastDDEError, ddeml::DMLERR_NO_CONV_ESTABLISHED);

    dde.starte("Srv");
    laufe(std::chrono::seconds(5));
    EXPECT_EQ(H::Aktivierungsversuche, 3);
    EXPECT_TRUE(t->Aktiv);
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Aktiv");
    EXPECT_EQ(zeilen["Key-A"][spalte::Datenstrom], "Aktiv");
    EXPECT_GE(infos, 3);

    // Below 1000 KB no attempt is made or counted.
    t->DDETrennen();
    genugPlatz = false;
    H::FreierSpeicher = [](std::int32_t grenze) { return grenze < 1000; };
    laufe(std::chrono::seconds(10));
    EXPECT_EQ(H::Aktivierungsversuche, 3);
    EXPECT_FALSE(t->Aktiv);
}

TEST_F(ZeitgeberTest, AnAttemptThatWaitsIsNotStartedAgainByANestedRun) {
    H::AutoAktivierungsIntervall = 5;
    auto t = titel("A");
    srv.verzoegerung = 500;
    QTimer::singleShot(0, [] {
        H::Zeitgeber().Ticknummer = 0;
        H::LetzterAktivierungsversuch = 0;
        H::Zeitgeber().Lauf();
    });
    H::Zeitgeber().Lauf();
    EXPECT_EQ(H::Aktivierungsversuche, 1);
    EXPECT_EQ(dde.zaehler.advStart, 1);
    EXPECT_TRUE(t->Aktiv);
}

TEST_F(ZeitgeberTest, WithoutActiveTitlesTheTimerDoesNothing) {
    auto t = titel("A");
    t->AktualisierungsMethode = 1;
    genugPlatz = false;
    laufe(std::chrono::minutes(7));
    EXPECT_EQ(platzFragen, 0);
    EXPECT_EQ(dde.zaehler.anfragen, 0);
    EXPECT_EQ(H::Aktivierungsversuche, 0);
    EXPECT_EQ(H::Datensaetze, 0);
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(ZeitgeberTest, ARequestTitleIsPolledOnceItsIntervalPassed) {
    auto t = titel("A");
    t->AktualisierungsMethode = 1;
    t->PrüfIntervall = 60;
    ASSERT_TRUE(t->DDEVerbinden());
    t->WriteToFile(true);
    laufe(std::chrono::seconds(150));
    EXPECT_EQ(dde.zaehler.anfragen, 3);  // at 0, 60 and 120 s
    EXPECT_EQ(H::Datensaetze, 1);        // one price, one record
    srv.setze("Kurs", "102");
    laufe(std::chrono::seconds(40));
    EXPECT_EQ(H::Datensaetze, 2);
}

// A polled title whose server answers after 2.5 s, beside a pushed title:
// the runs never wait for it, one poll is on its way at a time, and its
// answers are taken together when they come.
TEST_F(ZeitgeberTest, APollNeverHoldsTheRunsAndTakesItsLateAnswers) {
    Tabellendienst langsam;
    langsam.setze("Kurs", "10");
    langsam.setze("Datum", "05.03.2024 09:00:00");
    dde.melde("Langsam", langsam);
    auto p = titel("P", "Kurs", "Langsam");
    p->AktualisierungsMethode = 1;
    p->PrüfIntervall = 1;
    p->UseDate = 1;
    p->DateLink = DDELink::aus("Langsam", "Thema", "Datum");
    auto a = titel("A");
    for (auto& t : {p, a}) {
        ASSERT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
    }
    langsam.verzoegerung = 2500;
    int gewartet = 0;
    for (int lauf = 0; lauf < 100; ++lauf) {
        srv.setze("Kurs", std::to_string(100 + lauf));
        langsam.setze("Kurs", std::to_string(10 + lauf));
        dde.pruefeAdvise();
        runde(2);
        const auto vorher = uhr.monoton();
        H::Zeitgeber().Lauf();
        if (uhr.monoton() != vorher) ++gewartet;
        vorstellen(std::chrono::milliseconds(Hauptzeitgeber::IntervallMs));
    }
    EXPECT_EQ(gewartet, 0);
    EXPECT_GE(datei("A").size(), std::size_t(KopfLaenge + 95 * SatzLaenge));
    const auto d = datei("P");
    ASSERT_GE(d.size(), std::size_t(KopfLaenge + 3 * SatzLaenge));
    EXPECT_LE(d.size(), std::size_t(KopfLaenge + 4 * SatzLaenge));  // a poll every 2.5 s or more
    for (std::size_t i = KopfLaenge; i + SatzLaenge <= d.size(); i += SatzLaenge)
        EXPECT_EQ(Tickdatensatz::ausBytes(d.data() + i).Zeitpunkt, oleDatum(2024, 3, 5) + oleZeit(9, 0, 0));
    EXPECT_LE(dde.zaehler.anfragen, 2 * 4);
}

// The window's own timer (real time, a few hundred milliseconds): while an
// automatic activation waits for a slow server, the timer's next runs still
// write the other titles' ticks.
TEST_F(ZeitgeberTest, TheTimerRunsOnWhileAnActivationWaits) {
    Tabellendienst langsam;
    langsam.setze("Kurs", "10");
    dde.melde("Langsam", langsam);
    auto a = titel("A");
    ASSERT_TRUE(a->DDEVerbinden());
    a->WriteToFile(true);
    auto b = titel("B", "Kurs", "Langsam");
    langsam.verzoegerung = 1900;  // under the start's 2 s
    H::AutoAktivierungsIntervall = 5;
    int preis = 100;
    pumpe.jedeRunde = [&] {
        srv.setze("Kurs", std::to_string(++preis));
        dde.pruefeAdvise();
    };
    pumpe.echt = std::chrono::milliseconds(4);  // the wait: 190 steps, about 0.8 s
    H::Zeitgeber().starte();
    while (H::Aktivierungsversuche == 0) pumpe.warteBis([] { return H::Aktivierungsversuche > 0; }, std::chrono::milliseconds(10));
    H::Zeitgeber().stoppe();
    EXPECT_TRUE(b->Aktiv);
    // Ticks of A were written meanwhile, by runs of their own.
    EXPECT_GE(H::Datensaetze, 3);
}

TEST_F(ZeitgeberTest, TooLittleSpaceStopsEveryTitleWithOneMessage) {
    auto a = titel("A");
    auto b = titel("B", "Kurs", "Srv", "Zwei");
    ASSERT_TRUE(a->DDEVerbinden());
    ASSERT_TRUE(b->DDEVerbinden());
    laufe(std::chrono::seconds(1));
    EXPECT_EQ(platzFragen, 1);
    genugPlatz = false;
    laufe(std::chrono::minutes(5));
    EXPECT_EQ(platzFragen, 1);  // five minute changes are not more than five
    laufe(std::chrono::seconds(61));
    const std::string text = "Der verwendete Datenträger (Laufwerk " + H::Laufwerkstext() +
                             ") hat nicht mehr genügend freien Speicherplatz! Alle Echtzeittitel werden daher jetzt "
                             "deaktiviert. Sorgen Sie bitte zunächst für mehr freien Speicherplatz auf dem Laufwerk.";
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, text);
    EXPECT_FALSE(a->Aktiv);
    EXPECT_FALSE(b->Aktiv);
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Inaktiv");
    EXPECT_EQ(zeilen["Key-B"][spalte::DDEStatus], "Inaktiv");
    // Not again before a title is active and more than five minutes have passed.
    laufe(std::chrono::minutes(10));
    EXPECT_EQ(antworten.fragen.size(), 1u);
    ASSERT_TRUE(a->DDEVerbinden());
    laufe(std::chrono::seconds(2));
    EXPECT_EQ(antworten.fragen.size(), 2u);
}

}  // namespace
