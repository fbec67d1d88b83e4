// The news back-fill: cutting both files at the first back-filled item, the
// request mode, batches of the progress window's timer, live news queued
// behind, cancelling and failures that must leave no queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "taipan/news/backfill.h"
#include "taipan/news/tests/newsattrappe.h"
#include "taipan/tests/testhilfe.h"

namespace vqx::test {
namespace {

using namespace TaiPanRTModul;

using namespace newsattrappe;

class BackfillTest : public ModulTest {
protected:
    BackfillTest() {
        NewsNeuerLauf();
        NewsBackfillAnzeige = {};
        NewsFenster = {};
        NewsFenster.ZeigeBackfill = [this](const std::string& t) { fenster_.push_back("zeige " + t); };
        NewsFenster.SchliesseBackfill = [this] { fenster_.push_back("schliesse"); };
        UebernehmeNewsObjekt(news_);
    }
    ~BackfillTest() override {
        NewsNeuerLauf();
        NewsFenster = {};
        NewsBackfillAnzeige = {};
    }
    void imListe(double zeit, std::int32_t nr) { news_->liste->eintraege.push_back(std::make_shared<Eintrag>(zeit, nr)); }
    // Runs the progress window's timer until the back-fill has ended.
    int laufeBisEnde() {
        int aufrufe = 0;
        while (NewsBackfillLaeuft() && aufrufe < 1000) {
            NewsBackfillZeitgeber();
            ++aufrufe;
        }
        return aufrufe;
    }
    static std::string idx() { return leseDatei(NewsIndexPfad()).value_or(""); }
    static std::string db() { return leseDatei(NewsDatenbankPfad()).value_or(""); }
    static std::vector<NewsIndexeintrag> saetze() {
        std::vector<NewsIndexeintrag> r;
        const std::string i = idx();
        for (std::size_t p = 0; p + 200 <= i.size(); p += 200) r.push_back(NewsIndexeintrag::aus(std::string_view(i).substr(p, 200)));
        return r;
    }

    std::shared_ptr<News> news_ = std::make_shared<News>();
    std::vector<std::string> fenster_;
};

TEST_F(BackfillTest, OhneNeuerenEintragKeinFensterUndKeinSchnitt) {
    SchreibeNewsEintrag(1, dienstag(9), "eins", "", "");
    const std::string altDb = db(), altIdx = idx();
    imListe(dienstag(8), 7);
    imListe(dienstag(9, 30), 8);
    NewsBackfillStarten(dienstag(9, 30), true);
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_TRUE(fenster_.empty());
    EXPECT_EQ(db(), altDb);
    EXPECT_EQ(idx(), altIdx);
}

TEST_F(BackfillTest, SchneidetBeimErstenNachgeladenenEintrag) {
    SchreibeNewsEintrag(1, dienstag(9), "neun", "", "");
    SchreibeNewsEintrag(2, dienstag(10), "zehn", "", "");
    SchreibeNewsEintrag(3, dienstag(11), "elf", "", "");
    const auto zehn = saetze()[1].Position;
    imListe(dienstag(8), 100);  // not after the start: ends the walk
    imListe(dienstag(10), 101);
    imListe(dienstag(10, 30), 102);
    NewsBackfillStarten(dienstag(9, 30), true);
    ASSERT_TRUE(NewsBackfillLaeuft());
    EXPECT_EQ(NewsWarteschlange->size(), 2u);
    // Both files end before the 10:00 item, the back-filled ones follow.
    ASSERT_EQ(saetze().size(), 1u);
    EXPECT_EQ(saetze()[0].NewsNr, 1);
    EXPECT_EQ(static_cast<std::int32_t>(db().size()), zehn);
    ASSERT_EQ(fenster_.size(), 1u);
    EXPECT_EQ(fenster_[0], "zeige News nachladen (gestartet 10.03.2026 10:00:00)");
    EXPECT_EQ(NewsBackfillAnzeige.Maximum, 3);
    EXPECT_EQ(NewsBackfillAnzeige.Info3, "2 Nachrichten laden...");
    EXPECT_TRUE(NewsBackfillAnzeige.ZeitgeberAktiv);

    laufeBisEnde();
    const auto s = saetze();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].NewsNr, 101);
    EXPECT_EQ(s[1].Position, zehn);
    EXPECT_EQ(s[2].NewsNr, 102);
    EXPECT_EQ(db().substr(static_cast<std::size_t>(zehn), 23), "**NewsNr. #0000000101\r\n");
    EXPECT_EQ(fenster_.back(), "schliesse");
    EXPECT_FALSE(NewsBackfillAnzeige.Offen);
}

TEST_F(BackfillTest, AlleEintraegeNeuerSchneidenNichts) {
    SchreibeNewsEintrag(1, dienstag(9), "neun", "", "");
    const std::string altDb = db();
    imListe(dienstag(12), 5);
    NewsBackfillStarten(dienstag(11), true);
    EXPECT_EQ(saetze().size(), 1u);
    EXPECT_EQ(db(), altDb);
    laufeBisEnde();
    EXPECT_EQ(saetze().size(), 2u);
}

TEST_F(BackfillTest, AnforderungsmodusNachLetztemGespeichertenEintrag) {
    struct Fall {
        const char* name;
        double letzterEintrag;  // 0: empty index
        bool gewaehlt;
        std::int32_t modus;
    };
    const Fall faelle[] = {
        {"Start, letzter von heute", dienstag(7), false, 8},
        {"Start, letzter von gestern", dienstag(23) - 1, false, 0},
        {"Start, leerer Index", 0, false, 0},
        {"Befehl, letzter von heute", dienstag(7), true, 0},
    };
    for (const auto& f : faelle) {
        std::filesystem::remove(NewsIndexPfad());
        std::filesystem::remove(NewsDatenbankPfad());
        if (f.letzterEintrag > 0) SchreibeNewsEintrag(1, f.letzterEintrag, "x", "", "");
        news_->liste->modus = -1;
        NewsBackfillStarten(dienstag(9), f.gewaehlt);
        EXPECT_EQ(news_->liste->modus, f.modus) << f.name;
    }
}

TEST_F(BackfillTest, LiveNewsKommenHinterDieNachgeladenen) {
    imListe(dienstag(9), 1);
    NewsBackfillStarten(dienstag(8), true);
    ASSERT_EQ(NewsBackfillAnzeige.Maximum, 2);
    for (std::int32_t nr = 50; nr < 55; ++nr) {
        news_->live[nr] = std::make_shared<Eintrag>(dienstag(10), nr);
        NewsEmpfaenger.News(nr);
    }
    EXPECT_FALSE(dateiExistiert(NewsIndexPfad()) && !idx().empty());
    NewsBackfillZeitgeber();
    EXPECT_EQ(NewsBackfillAnzeige.Maximum, 5);  // the queue outgrew the bar
    laufeBisEnde();
    const auto s = saetze();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].NewsNr, 1);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(s[i].NewsNr, static_cast<std::int32_t>(48 + i + 1));
    // Once it has ended, live news are written at once again.
    news_->live[60] = std::make_shared<Eintrag>(dienstag(10, 5), 60);
    NewsEmpfaenger.News(60);
    EXPECT_EQ(saetze().back().NewsNr, 60);
}

TEST_F(BackfillTest, StapelgroesseJeTimeraufruf) {
    struct Fall {
        bool rumpf, prio;
        std::size_t n;
    };
    for (const Fall f : {Fall{true, true, 15}, Fall{true, false, 5}, Fall{false, true, 80}, Fall{false, false, 40}}) {
        news_->liste->eintraege.clear();
        for (int i = 0; i < 100; ++i) imListe(dienstag(9) + i / 86400.0, i);
        NewsOptionen.BodySpeichern = f.rumpf;
        NewsBackfillStarten(dienstag(8), true);
        NewsBackfillMitPrioritaet = f.prio;
        NewsBackfillZeitgeber();
        EXPECT_EQ(NewsWarteschlange->size(), 100 - f.n) << f.rumpf << f.prio;
        NewsBackfillFensterEntladen();
        EXPECT_FALSE(NewsBackfillLaeuft());
    }
}

TEST_F(BackfillTest, AbbrechenBehaeltGeschriebenes) {
    for (int i = 0; i < 100; ++i) imListe(dienstag(9) + i / 86400.0, i);
    NewsBackfillStarten(dienstag(8), true);
    NewsBackfillZeitgeber();  // 40 written
    antworten_.antworten = {meldung::ErgebnisNein};
    NewsBackfillAbbrechen();
    EXPECT_FALSE(NewsBackfillAnzeige.Fertig);
    antworten_.antworten = {meldung::ErgebnisJa};
    NewsBackfillAbbrechen();
    EXPECT_EQ(antworten_.fragen.back().text, "Soll der News-Backfill wirklich beendet werden?");
    NewsBackfillZeitgeber();
    EXPECT_FALSE(NewsBackfillLaeuft());
    EXPECT_EQ(saetze().size(), 40u);
    EXPECT_EQ(fenster_.back(), "schliesse");
}

TEST_F(BackfillTest, FehlerHinterlassenKeineWarteschlange) {
    imListe(dienstag(9), 1);
    news_->liste->abrufenWirft = true;
    NewsBackfillStarten(dienstag(8), true);
    EXPECT_FALSE(NewsBackfillLaeuft());
    ASSERT_FALSE(antworten_.fragen.empty());
    EXPECT_EQ(antworten_.fragen.back().text,
              "Fehler beim Verbinden mit Tai-Pan RT aufgetreten: Der Remote-Servercomputer ist nicht vorhanden");

    news_->liste->abrufenWirft = false;
    news_->liste->eintragWirft = true;
    NewsBackfillStarten(dienstag(8), true);
    EXPECT_FALSE(NewsBackfillLaeuft());  // quitting is allowed again
    EXPECT_EQ(antworten_.fragen.back().text, "Fehler aufgetreten: Index außerhalb des gültigen Bereichs");

    // A window that cannot be shown has no timer to write the queue.
    news_->liste->eintragWirft = false;
    NewsFenster.ZeigeBackfill = [](const std::string&) { throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf"); };
    NewsBackfillStarten(dienstag(8), true);
    EXPECT_FALSE(NewsBackfillLaeuft());

    UebernehmeNewsObjekt(nullptr);
    NewsBackfillStarten(dienstag(8), true);
    EXPECT_FALSE(NewsBackfillLaeuft());
}

// An index of whole records written directly: record i at 09:00 + i seconds,
// position 1000 + i.
std::string index(int n) {
    std::string r;
    for (int i = 0; i < n; ++i) {
        NewsIndexeintrag e;
        e.Zeit = dienstag(9) + i / 86400.0;
        e.NewsNr = i;
        e.Position = 1000 + i;
        r += e.alsBytes();
    }
    return r;
}

TEST_F(BackfillTest, IndexLesenAufGanzenSaetzen) {
    struct Fall {
        const char* name;
        int saetze;
        std::size_t abgerissen;  // bytes of a torn last record
        double zeit;
        std::int32_t position;
        std::size_t groesseDanach;
    };
    const double t0 = dienstag(9);
    const Fall faelle[] = {
        {"vor allen", 1200, 0, t0 - 1, 1000, 0},
        {"mitten, hinter zwei Sprüngen", 1200, 0, t0 + 150 / 86400.0, 1150, 150 * 200},
        {"kurz vor dem Ende", 1200, 0, t0 + 1199 / 86400.0, 2199, 1199 * 200},
        {"nach allen", 1200, 0, t0 + 2000 / 86400.0, 0, 1200 * 200},
        {"abgerissen, Schnitt nimmt den Rest mit", 3, 77, t0 + 1 / 86400.0, 1001, 200},
        {"abgerissen, nichts zu schneiden", 3, 77, t0 + 9 / 86400.0, 0, 600 + 77},
        {"nur ein abgerissener Satz", 0, 150, t0, 0, 150},
        {"leer", 0, 0, t0, 0, 0},
    };
    for (const auto& f : faelle) {
        ASSERT_TRUE(schreibeAtomar(NewsIndexPfad(), index(f.saetze) + std::string(f.abgerissen, '\x7f')));
        NewsIndexeintrag puffer;
        EXPECT_EQ(NewsIndexLesen(NewsIndexPfad(), f.zeit, puffer), f.position) << f.name;
        EXPECT_EQ(*dateiGroesse(NewsIndexPfad()), f.groesseDanach) << f.name;
    }
}

TEST_F(BackfillTest, BeimStartNurMitAufzeichnungUndAutoBackfill) {
    imListe(dienstag(9), 1);
    Optionen.NewsSpeichern = true;
    NewsOptionen.AutoBackfill = false;
    NewsBackfillBeimStart(dienstag(8));
    EXPECT_EQ(news_->liste->modus, -1);
    NewsOptionen.AutoBackfill = true;
    NewsBackfillBeimStart(dienstag(8));
    EXPECT_TRUE(NewsBackfillLaeuft());
}

TEST_F(BackfillTest, BefehlFragtTageUndLehntZweitenLaufAb) {
    Optionen.NewsSpeichern = true;
    registry::schreibe(AppName, "Optionen", "NewsBackfillTage", "3");
    std::int32_t gezeigt = -1;
    NewsFenster.BackfillStart = [&](bool& prio, std::int32_t& pos) {
        gezeigt = pos;
        prio = true;
        pos = 1;
        return true;
    };
    imListe(dienstag(0, 0, 1) - 2, 2);  // the day before yesterday: outside
    imListe(dienstag(0, 0, 1) - 1, 1);  // yesterday: within two days
    ZeigeNewsBackfillStart();
    EXPECT_EQ(gezeigt, 2);
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsBackfillTage", ""), "2");
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsBackfillPrio", ""), "1");
    EXPECT_TRUE(NewsBackfillMitPrioritaet);
    ASSERT_TRUE(NewsBackfillLaeuft());
    EXPECT_EQ(NewsWarteschlange->size(), 1u);
    EXPECT_EQ(news_->liste->modus, 0);
    ZeigeNewsBackfillStart();
    EXPECT_EQ(antworten_.fragen.back().text,
              "Es läuft bereits ein Nachladen von News. Wiederholen Sie den Vorgang bitte später.");
}

TEST_F(BackfillTest, NewsEinstellungen) {
    news_->kategorien = {{"Ad-hoc", 4}, {"Welt", 8}, {"Markt", 16}};
    Optionen.NewsAboFilter = 12;  // shares a bit with 4 and with 8
    std::vector<bool> vorgewaehlt;
    NewsFenster.Einstellungen = [&](NewsEinstellungenDialog& d) {
        for (const auto& a : d.Abos) vorgewaehlt.push_back(a.Gewaehlt);
        EXPECT_FALSE(d.TeileAktiv());
        EXPECT_TRUE(d.Okay());  // recording off: no row needed
        d.NewsSpeichern = true;
        d.AlleWaehlen(false);
        EXPECT_FALSE(d.Okay());
        d.Abos[0].Gewaehlt = d.Abos[2].Gewaehlt = true;
        d.AutoBackfill = true;
        EXPECT_TRUE(d.Okay());
    };
    NewsSpeicherungEinstellen();
    EXPECT_EQ(vorgewaehlt, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(antworten_.fragen.at(0).text,
              "Wählen Sie bitte mindestens ein News-Abo zur Aufzeichnung aus, wenn Sie News speichern möchten.");
    EXPECT_EQ(Optionen.NewsAboFilter, 20);
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsAboFilter", ""), "20");
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsSpeichern", ""), "1");
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsAutoBackfill", ""), "1");
    EXPECT_EQ(news_->aufrufe, (std::vector<std::string>{"Abonniere 20"}));

    // Cancelling changes nothing.
    NewsFenster.Einstellungen = [](NewsEinstellungenDialog& d) {
        d.NewsSpeichern = false;
        d.Abbruch();
    };
    NewsSpeicherungEinstellen();
    EXPECT_TRUE(Optionen.NewsSpeichern);
    EXPECT_EQ(registry::lese(AppName, "Optionen", "NewsSpeichern", ""), "1");
    EXPECT_EQ(news_->aufrufe.size(), 1u);
}

}  // namespace
}  // namespace vqx::test
