// rec_taipan's title manager offscreen over the simulated Tai-Pan RT server:
// rows and buttons, switching recording, opening tick files, edits, moves
// and deletes with their tick files and the tick cache, and the maintenance
// of marked titles.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>

#include "recorder/anbindung.h"
#include "recorder/frmSysTray.h"
#include "recorder/frmKatalogWahl.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/verwaltung/taipantitelbestand.h"
#include "taipan/verwaltung/verwaltung.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;
namespace fs = std::filesystem;

// Runs `vorher` at every question before it is answered (the cache timer,
// as the event loop of a real message box would).
struct FragendeUhr : test::Beantworter {
    std::function<void()> vorher;
    // The hook runs before the base class records the question, so inside it fragen.size() is the
    // number of earlier questions: 0 during the first, 1 during the second.
    int zeige(const std::string& text, int stil, int sekunden) override {
        if (vorher) vorher();
        return Beantworter::zeige(text, stil, sekunden);
    }
};

// A realtime object that records its calls and what the list file held then.
struct Abos : taipan::TPRealtime {
    std::vector<std::string> aufrufe;
    std::set<std::int32_t> verweigert;
    std::function<void()> beiAbo;
    void Abonniere(std::int32_t n, bool b) override {
        // The hook runs first, so it sees a refused subscription too. A refused number throws
        // before it is recorded, so `aufrufe` holds accepted calls only. The absolute value is
        // compared because a negative number is the same title without market depth.
        if (beiAbo) beiAbo();
        if (verweigert.count(std::abs(n))) throw Laufzeitfehler(1, "abgelehnt");
        aufrufe.push_back("ab " + std::to_string(n) + (b ? " BA" : ""));
    }
    void BeendeAbo(std::int32_t n) override { aufrufe.push_back("ende " + std::to_string(n)); }
    void BeendeAlle() override {}
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

class Verwaltung : public test::ModulTest {
protected:
    // Routes the program's global objects to the test: subscriptions go to `abos`, the server is
    // `sim` by a pointer that does not own it, and opening a tick file only notes its path. The
    // maintenance's own pacing is off, so a test advances a run step by step itself.
    Verwaltung() {
        abos = std::make_shared<Abos>();
        M::RealtimeDaten = abos;
        M::DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(std::shared_ptr<void>{}, &sim);
        IBModul::ShowDateninspektor = [this](const std::string& pfad, QWidget*) { geoeffnet.push_back(pfad); };
        M::DatenpflegeEigenerTakt = false;
    }
    ~Verwaltung() override {
        // These globals outlive the test. The inspector callback holds `this`, and the handlers a
        // test sets refer to its local variables, so they must be gone before the next test
        // starts.
        IBModul::ShowDateninspektor = nullptr;
        M::Verwaltung = {};
        M::EntladeDatenpflege();
        M::DatenpflegeEigenerTakt = true;
        M::Optionen = {};
    }

    std::shared_ptr<clTitelDef> titel(int nr, const std::string& katalog, bool aktiv = true, bool bidAsk = false,
                                      std::int16_t prio = 0) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->Name = "Titel " + std::to_string(nr);
        t->WKN = "W" + std::to_string(nr);
        t->Börsenplatz = "Xetra";
        t->Katalog = katalog;
        t->BidAsk = bidAsk;
        t->BackfillPrioritaet = prio;
        // A fixed time of 09:05:07, which the row test expects to read in the column "Datum".
        t->ZugefuegtAm = test::dienstag(9, 5, 7);
        t->setzeAktiv(aktiv);
        M::Titelsammlung.fuegeAn(t);
        // The name is compared exactly, so a spelling that differs only in case becomes a
        // catalogue entry of its own.
        if (std::find(M::Katalogsammlung.begin(), M::Katalogsammlung.end(), katalog) == M::Katalogsammlung.end())
            M::Katalogsammlung.push_back(katalog);
        return t;
    }
    std::string pfad(clTitelDef& t, std::int32_t k, const std::string& katalog = {}) {
        // Works on a copy, so the path in another catalogue can be asked for without moving the
        // title itself.
        clTitelDef kopie = t;
        if (!katalog.empty()) kopie.Katalog = katalog;
        return M::ErmittleTitelordner(kopie) + M::ErmittleDateiname(kopie, k);
    }
    static std::string kopf(clTitelDef& t, std::int32_t k) {
        Tickdateikopf h;
        M::BaueTickdateikopf(h, t, k);
        const auto b = h.alsBytes();
        return std::string(b.begin(), b.end());
    }
    static std::string satz(double zeit, float kurs, float volumen = 1.0f) {
        const auto b = Tickdatensatz{zeit, kurs, volumen}.alsBytes();
        return std::string(b.begin(), b.end());
    }
    // Writes a tick file of one header and `saetze` records, one second and 1.0 in price apart:
    // three records give 10, 11 and 12. `katalog` puts it into another catalogue's folder than the
    // title's. The content is returned so that a test can compare the file byte by byte after a
    // move.
    std::string lege(clTitelDef& t, std::int32_t k, int saetze, const std::string& katalog = {}) {
        std::string inhalt = kopf(t, k);
        for (int i = 0; i < saetze; ++i) inhalt += satz(test::dienstag(9, 0, i), 10.0f + static_cast<float>(i));
        EXPECT_TRUE(schreibeAtomar(pfad(t, k, katalog), inhalt));
        return inhalt;
    }
    std::unique_ptr<frmTitelverwaltung> fenster() {
        auto f = std::make_unique<frmTitelverwaltung>(titel::TaiPanTitel(), nullptr, M::TaiPanVerwaltungsausgabe());
        M::RichteTitelverwaltungEin(*f);
        return f;
    }
    static void markiere(frmTitelverwaltung& f, std::initializer_list<int> zeilen) {
        // The old selection goes first, so exactly the given rows are marked afterwards.
        f.lTitelliste->clearSelection();
        for (int z : zeilen) f.lTitelliste->topLevelItem(z)->setSelected(true);
    }
    static int symbol(frmTitelverwaltung& f, int zeile) {
        return f.lTitelliste->topLevelItem(zeile)->data(0, Qt::UserRole).toInt();
    }
    static void waehle(frmTitelverwaltung& f, const QString& katalog) {
        // The handler is called by hand after the index is set, so the title list is filled for
        // the chosen catalogue before the test goes on.
        f.LOrdner->setCurrentIndex(f.LOrdner->findText(katalog));
        f.LOrdner_Click();
    }
    // Confirms the next modal dialog with its "OK" button (after `vorher`).
    template <class Dialog>
    static void bestaetige(std::function<void(Dialog&)> vorher = {}) {
        // Has to be called before the command that opens the dialog: the timer fires inside that
        // dialog's modal loop, and without it the call would not return. Each call serves one
        // dialog.
        QTimer::singleShot(0, [vorher] {
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            if (vorher) vorher(*d);
            d->Okay_Click();
        });
    }
    // The title list as saved: symbol numbers.
    std::vector<std::int32_t> gespeichert() {
        // Replaces the collection in memory by what the file holds, so it belongs at the end of a
        // test. Titles the test still points to are no longer in the collection afterwards; read
        // the loaded ones through Titelsammlung.finde. The realtime object is taken away while
        // loading, so active titles add no calls to abos->aufrufe.
        M::Titelsammlung.leere();
        bool vorlage = false;
        M::RealtimeDaten.reset();
        M::LadeTitelliste(vorlage);
        M::RealtimeDaten = abos;
        std::vector<std::int32_t> nr;
        for (const auto& t : M::Titelsammlung.reihe()) nr.push_back(t->SymbolNr);
        return nr;
    }

    taipan::SimTaiPan sim{simfeed::MarktEinstellungen{7, 0.05}};
    std::shared_ptr<Abos> abos;
    std::vector<std::string> geoeffnet;
};

// ---- Rows, catalogues, buttons ----------------------------------------------------------

TEST_F(Verwaltung, WithoutTitlesOnlyTheButtonsThatNeedNoneAreUsable) {
    // Both handlers are supplied so that the state of the buttons depends on the empty list:
    // settings are usable, while editing still needs a title.
    M::Verwaltung.Einstellungen = [] {};
    M::Verwaltung.Bearbeite = [](const M::Bearbeitungsvorlage&) { return std::optional<M::Titeleinstellungen>{}; };
    auto f = fenster();
    EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 0);
    for (QPushButton* b : {f->btnKatalog, f->btnAktualisieren, f->btnBereinigen, f->btnEinstellungen, f->Hilfe,
                           f->Okay})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    for (QPushButton* b : {f->btnAktivierenBidAsk, f->btnBearbeiten, f->btnDateninspektor, f->btnDeaktivieren,
                           f->btnLöschen, f->btnDatenpflege, f->btnRealAktivieren})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The window is never shown, so isVisible would be false for every button; isHidden tells
    // whether a button was hidden on purpose.
    EXPECT_TRUE(f->btnKontrakte->isHidden());
    EXPECT_FALSE(f->btnAktualisieren->isHidden());
}

// The remembered catalogue is found without regard to case, and titles whose catalogue differs
// only in case are listed under it. So three of the four titles appear, in the order they were
// added. A remembered name that no longer exists falls back to the first entry, "Alle Titel".
TEST_F(Verwaltung, RowsShowTheTitlesOfTheRememberedCatalogue) {
    titel(1, "Fonds");
    auto a = titel(2, "Aktien Deutschland", true, true, 1);
    titel(3, "Aktien Deutschland", false);
    titel(4, "aktien deutschland", true, false, -5);
    registry::schreibe(M::AppName, "Titelverwaltung", "OrdnerIndex", "AKTIEN DEUTSCHLAND");
    {
        // The window lives in its own block so that it is gone before the registry is read: the
        // remembered name then has the spelling of the catalogue entry, not the upper-case one
        // written above.
        auto f = fenster();
        ASSERT_EQ(f->lTitelliste->columnCount(), 6);
        EXPECT_EQ(f->lTitelliste->headerItem()->text(5), "Datum");
        EXPECT_EQ(f->LOrdner->itemText(0), "Alle Titel");
        EXPECT_EQ(f->LOrdner->currentText(), "Aktien Deutschland");
        ASSERT_EQ(f->lTitelliste->topLevelItemCount(), 3);  // the catalogue matched without case
        auto* e = f->lTitelliste->topLevelItem(0);
        // The state in column 0 is coded as blanks that sort in order: none for an inactive title,
        // one for an active one, two for active with bid and ask. The font is bold for a priority
        // above 0, here 1, and not for -5.
        EXPECT_EQ(e->text(0), "  ");
        EXPECT_EQ(symbol(*f, 0), 3);
        EXPECT_EQ(e->text(1), "Titel 2");
        EXPECT_EQ(e->text(2), "W2");
        EXPECT_EQ(e->text(3), "Xetra");
        EXPECT_EQ(e->text(5), "2026.03.10 09:05:07");
        EXPECT_TRUE(e->font(1).bold());
        EXPECT_EQ(e->toolTip(2), QString::fromUtf8("Backfill-Priorität Hoch"));
        EXPECT_EQ(f->lTitelliste->topLevelItem(1)->text(0), "");
        EXPECT_EQ(symbol(*f, 1), 1);
        EXPECT_EQ(f->lTitelliste->topLevelItem(2)->text(0), " ");
        EXPECT_FALSE(f->lTitelliste->topLevelItem(2)->font(1).bold());
        EXPECT_EQ(f->lTitelliste->topLevelItem(2)->toolTip(0), "Backfill-Priorität Am geringsten");
        EXPECT_EQ(f->lTitelliste->topLevelItem(0)->data(0, frmTitelverwaltung::IdRolle).toInt(), a->SymbolNr);
    }
    EXPECT_EQ(registry::lese(M::AppName, "Titelverwaltung", "OrdnerIndex", ""), "Aktien Deutschland");
    registry::schreibe(M::AppName, "Titelverwaltung", "OrdnerIndex", "Weg");
    auto f = fenster();
    EXPECT_EQ(f->LOrdner->currentIndex(), 0);
    EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 4);
}

// The three titles are switched on in one go while the list is sorted by the very column that
// changes. Qt moves a row as soon as its sorted text changes, which would shift rows under the
// loop, so the sort may happen only once, after the last title.
TEST_F(Verwaltung, SwitchingOnWithOneRefusalResortsOnceAtTheEnd) {
    titel(1, "Aktien", false);
    titel(2, "Aktien", false);
    titel(3, "Aktien", false);
    abos->verweigert = {2};
    M::Titelsammlung.finde(1)->MarktTiefeSpeichern = true;
    auto f = fenster();
    f->lTitelliste->setSortingEnabled(true);
    f->lTitelliste->sortByColumn(0, Qt::AscendingOrder);
    int umsortiert = 0;
    QObject::connect(f->lTitelliste->model(), &QAbstractItemModel::layoutChanged, [&] { ++umsortiert; });
    markiere(*f, {0, 1, 2});
    f->btnAktivierenBidAsk->click();
    EXPECT_EQ(umsortiert, 1);
    // Title 1 stores market depth and is subscribed as 1; title 3 does not and goes out as -3. The
    // refusal of title 2 does not stop title 3.
    EXPECT_EQ(abos->aufrufe, (std::vector<std::string>{"ab 1 BA", "ab -3 BA"}));
    auto t2 = M::Titelsammlung.finde(2);
    // After a refusal neither flag may stay set, or the list would show a title as recording that
    // has no subscription.
    EXPECT_FALSE(t2->Aktiv() || t2->BidAsk);
    // Ascending by "Aktiv": the refused title's empty text first.
    EXPECT_EQ(f->lTitelliste->topLevelItem(0)->data(0, frmTitelverwaltung::IdRolle).toInt(), 2);
    EXPECT_EQ(symbol(*f, 0), 1);
    EXPECT_EQ(symbol(*f, 1), 3);
    EXPECT_EQ(f->lTitelliste->topLevelItem(2)->text(0), "  ");

    abos->aufrufe.clear();
    markiere(*f, {1});
    // After the sort, row 1 can be either of the two active titles, as their texts are equal. The
    // id is therefore read from the row instead of being assumed.
    const int id = f->lTitelliste->topLevelItem(1)->data(0, frmTitelverwaltung::IdRolle).toInt();
    f->btnDeaktivieren->click();
    EXPECT_EQ(abos->aufrufe, (std::vector<std::string>{"ende " + std::to_string(id)}));
    EXPECT_FALSE(M::Titelsammlung.finde(id)->Aktiv());
}

TEST_F(Verwaltung, OpeningATitleWithoutFileCreatesItOnlyOnYes) {
    auto t = titel(1, "Aktien");
    auto f = fenster();
    auto* e = f->lTitelliste->topLevelItem(0);
    ASSERT_TRUE(f->FuelleKontextmenue(e));
    const auto aktionen = f->PopupMenue->actions();
    ASSERT_EQ(aktionen.size(), 5);
    EXPECT_EQ(aktionen[0]->text(), "Titel 1");
    const std::string brief = pfad(*t, M::kursart::Brief);

    // "Nein" must leave no trace: no file is made and the inspector is not called.
    antworten_.antworten = {meldung::ErgebnisNein};
    aktionen[3]->trigger();  // "Brief-Daten anzeigen"
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Dieser Titel enthält noch keine Daten! Soll die Datendatei jetzt angelegt werden?");
    EXPECT_FALSE(fs::exists(brief));
    EXPECT_TRUE(geoeffnet.empty());

    antworten_.antworten = {meldung::ErgebnisJa};
    aktionen[3]->trigger();
    // After "Ja" the new file holds the header for the ask kind and nothing else, and the
    // inspector gets its path.
    EXPECT_EQ(leseDatei(brief).value(), kopf(*t, M::kursart::Brief));
    EXPECT_EQ(geoeffnet, std::vector<std::string>{brief});

    // A file of exactly one header opens without the question.
    antworten_.fragen.clear();
    aktionen[3]->trigger();
    EXPECT_TRUE(antworten_.fragen.empty());
    EXPECT_EQ(geoeffnet.size(), 2u);
}

// ---- Edit -------------------------------------------------------------------------------

TEST_F(Verwaltung, MultiEditLeftGreyChangesOnlyThePriority) {
    auto a = titel(1, "Aktien", true, false, 3);
    auto b = titel(2, "Aktien", false, false, -1);
    a->MarktTiefeSpeichern = true;
    b->NoWeekEnds = true;
    M::Bearbeitungsvorlage gesehen;
    // Three grey values and priority 0. The handler reads `antwort` by reference, so changing it
    // later changes what the next edit returns.
    std::optional<M::Titeleinstellungen> antwort = M::Titeleinstellungen{2, 2, 2, 0};
    M::Verwaltung.Bearbeite = [&](const M::Bearbeitungsvorlage& v) {
        gesehen = v;
        return antwort;
    };
    auto f = fenster();
    markiere(*f, {0, 1});
    // The second question cancelled: nothing changes.
    antworten_.antworten = {meldung::ErgebnisOK, meldung::ErgebnisAbbrechen};
    // Both questions come before the change is applied; cancelling the second leaves the priority
    // at 3 and writes no list file.
    f->btnBearbeiten->click();
    EXPECT_EQ(a->BackfillPrioritaet, 3);
    EXPECT_FALSE(fs::exists(M::TitellistenPfad()));

    antworten_.fragen.clear();
    f->btnBearbeiten->click();
    ASSERT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(antworten_.fragen[0].text.rfind("Sie haben mehrere Titel in der Titelliste markiert.", 0), 0u);
    EXPECT_TRUE(gesehen.mehrere);
    ASSERT_EQ(gesehen.info.size(), 4u);
    EXPECT_EQ(gesehen.info[2].first, "Einstellungen, die Sie ausgegraut");
    EXPECT_EQ(gesehen.werte.Markttiefe, 2);
    // The priority has no grey state, so 0 replaces both 3 and -1, while each title keeps its own
    // flags for depth and weekends.
    EXPECT_EQ(a->BackfillPrioritaet, 0);
    EXPECT_EQ(b->BackfillPrioritaet, 0);
    EXPECT_TRUE(a->MarktTiefeSpeichern && !a->NoWeekEnds && b->NoWeekEnds && !b->MarktTiefeSpeichern);
    EXPECT_FALSE(f->lTitelliste->topLevelItem(0)->font(1).bold());
    // Title 1 is active, but its depth setting did not change, so its running subscription is left
    // alone.
    EXPECT_TRUE(abos->aufrufe.empty());  // nothing subscribed again
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));

    // A box set on several titles applies to each.
    antwort = M::Titeleinstellungen{2, 1, 0, 2};
    // The 1 sets the weekend flag on both titles and the 0 clears the merging of ticks, while the
    // grey 2 still leaves the depth of title 1 as it was.
    f->btnBearbeiten->click();
    EXPECT_TRUE(a->NoWeekEnds && b->NoWeekEnds);
    EXPECT_TRUE(a->MarktTiefeSpeichern);
    EXPECT_FALSE(a->NullVolTicksZusammenfassen);
    EXPECT_TRUE(f->lTitelliste->topLevelItem(1)->font(1).bold());
}

// Whether depth is delivered is decided when subscribing, so an active title is ended and
// subscribed again when the setting changes. It goes out as 7 instead of -7, which shows that the
// new flag was set before the new subscription.
TEST_F(Verwaltung, DepthEditResubscribesBeforeTheSave) {
    auto t = titel(7, "Aktien");
    M::Bearbeitungsvorlage gesehen;
    M::Verwaltung.Bearbeite = [&](const M::Bearbeitungsvorlage& v) {
        gesehen = v;
        auto w = v.werte;
        w.Markttiefe = 1;
        w.Prioritaet = 4;
        return std::optional<M::Titeleinstellungen>(w);
    };
    std::vector<bool> listeDa;
    // Notes at each subscription whether the list file exists yet. The single `false` below proves
    // one new subscription, made before the save.
    abos->beiAbo = [&] { listeDa.push_back(fs::exists(M::TitellistenPfad())); };
    auto f = fenster();
    markiere(*f, {0});
    f->btnBearbeiten->click();
    EXPECT_FALSE(gesehen.mehrere);
    ASSERT_EQ(gesehen.info.size(), 5u);
    EXPECT_EQ(gesehen.info[0], (std::pair<std::string, std::string>{"Name:", "Titel 7"}));
    EXPECT_EQ(gesehen.info[3], (std::pair<std::string, std::string>{"Symbol:", "7"}));
    EXPECT_EQ(gesehen.info[4].second, M::Datenordner + "Aktien/");
    EXPECT_EQ(gesehen.werte.Markttiefe, 0);
    EXPECT_EQ(abos->aufrufe, (std::vector<std::string>{"ende 7", "ab 7"}));
    EXPECT_EQ(listeDa, std::vector<bool>{false});
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));
    EXPECT_TRUE(t->MarktTiefeSpeichern && t->NewHeaderFormat);
    EXPECT_TRUE(f->lTitelliste->topLevelItem(0)->font(1).bold());
    EXPECT_EQ(f->lTitelliste->topLevelItem(0)->toolTip(1), QString::fromUtf8("Backfill-Priorität Sehr hoch"));
}

// ---- Move -------------------------------------------------------------------------------

TEST_F(Verwaltung, MoveUnderAllTitlesKeepsCataloguesAndHoldsTheCacheUntilTheCatalogueIsSet) {
    // Questions of this test are recorded by this object and not by `antworten_`, because its hook
    // has to run code while a question is open.
    FragendeUhr fragen;
    auto t = titel(1, "Alt");
    titel(2, "Neu");
    const std::string bezahlt = lege(*t, M::kursart::Bezahlt, 2);
    lege(*t, M::kursart::Brief, 1);
    lege(*t, M::kursart::Brief, 3, "Neu");  // leads to the overwrite question
    // A tick arrives while the overwrite question of the ask file is open,
    // after the trade file has left "Alt", and the cache timer runs then.
    fragen.vorher = [&] {
        if (fragen.fragen.size() == 1)
            M::SpeichereTickImCache(t, M::kursart::Bezahlt, 20.0f, 5.0f, test::dienstag(10));
        // At this moment the trade file is already in "Neu", but the title's catalogue is still
        // "Alt". A cache run that wrote the tick now would make a new trade file in "Alt" and
        // split the data, so the title's ticks must be held back until the move is over.
        M::DatenCacheTimer();
    };
    auto f = fenster();
    ASSERT_EQ(f->LOrdner->currentText(), "Alle Titel");
    markiere(*f, {0});
    bestaetige<frmKatalogWahl>([](frmKatalogWahl& d) {
        ASSERT_EQ(d.LKatalogListe->count(), 2);
        d.LKatalogListe->setCurrentRow(1);  // "Neu"
    });
    f->btnKatalog_Click();
    ASSERT_EQ(fragen.fragen.size(), 2u);
    EXPECT_EQ(fragen.fragen[0].text,
              "Soll der markierte Titel in den Katalog 'Neu' verschoben werden? Dabei werden auch die zu den Titeln "
              "gehörenden VQX-Dateien in den entsprechenden Ordner verschoben.");
    EXPECT_EQ(t->Katalog, "Neu");
    EXPECT_FALSE(fs::exists(pfad(*t, M::kursart::Bezahlt, "Alt")));
    // With the catalogue set, the held tick may be written. It lands in "Neu" behind the two
    // records that were moved, so the file is the old content plus exactly one record.
    M::DatenCacheTimer();
    EXPECT_FALSE(fs::exists(pfad(*t, M::kursart::Bezahlt, "Alt")));
    EXPECT_EQ(leseDatei(pfad(*t, M::kursart::Bezahlt)).value(), bezahlt + satz(test::dienstag(10), 20.0f, 5.0f));
    // The entries are "Alle Titel", "Alt" and "Neu": under "Alle Titel" the catalogue "Alt" stays
    // listed although its last title has left it.
    EXPECT_EQ(f->LOrdner->count(), 3);
    EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 2);
    EXPECT_EQ(M::Katalogsammlung.size(), 2u);
    EXPECT_EQ(gespeichert().size(), 2u);
    EXPECT_EQ(M::Titelsammlung.finde(1)->Katalog, "Neu");
}

// Each title is moved as a whole, and its catalogue changes only once its files are through. Title
// 1 is done, title 2 fails at its depth file and title 3 is never started, so an abort leaves one
// title in "Ziel" and two in "Alt", and the list is still saved.
TEST_F(Verwaltung, AbortDuringTheSecondTitleKeepsTheFirstMovedAndSaved) {
    auto a = titel(1, "Alt"), b = titel(2, "Alt"), c = titel(3, "Alt");
    titel(4, "Ziel");
    for (auto& t : {a, b, c}) lege(*t, M::kursart::Bezahlt, 1);
    lege(*b, M::kursart::GeldTiefe(1), 1);
    // A folder in the place of b's depth file in the target: its rename fails.
    fs::create_directories(pfad(*b, M::kursart::GeldTiefe(1), "Ziel") + "/drin");
    auto f = fenster();
    waehle(*f, "Alt");
    markiere(*f, {0, 1, 2});
    // No row is chosen in the dialog; the question that follows names 'Ziel' as the target.
    bestaetige<frmKatalogWahl>();
    // Move? Yes; rename failed: Cancel; abort the whole move? Yes.
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
    f->btnKatalog_Click();
    EXPECT_EQ(antworten_.fragen[0].text.rfind("Sollen die 3 markierten Titel in den Katalog 'Ziel' verschoben", 0), 0u);
    EXPECT_EQ(a->Katalog, "Ziel");
    EXPECT_EQ(b->Katalog, "Alt");
    EXPECT_EQ(c->Katalog, "Alt");
    EXPECT_TRUE(fs::exists(pfad(*c, M::kursart::Bezahlt)));
    EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 2);
    EXPECT_EQ(gespeichert().size(), 4u);
    // gespeichert() has just loaded the collection from the file, so these two checks read the
    // saved catalogues and not those of a and b.
    EXPECT_EQ(M::Titelsammlung.finde(1)->Katalog, "Ziel");
    EXPECT_EQ(M::Titelsammlung.finde(2)->Katalog, "Alt");
}

// A catalogue name is free text, but its folder must stay directly below the data folder. The
// title keeps the name exactly as given; only the path built from it is confined.
TEST_F(Verwaltung, MoveIntoACatalogueNamedOutsideStaysInTheDataFolder) {
    auto t = titel(1, "Alt");
    titel(2, "../../Raus");  // a name from the list file or the server
    const std::string inhalt = lege(*t, M::kursart::Bezahlt, 1);
    auto f = fenster();
    waehle(*f, "Alt");
    markiere(*f, {0});
    bestaetige<frmKatalogWahl>();
    f->btnKatalog_Click();
    EXPECT_EQ(t->Katalog, "../../Raus");
    // Going up from the file, the first parent is the catalogue's folder and the second must be
    // the data folder. Datenordner ends with a slash, so parent_path() on it merely drops that
    // slash.
    const std::string ziel = pfad(*t, M::kursart::Bezahlt);
    // One folder level below the data folder, whatever the name holds.
    EXPECT_EQ(fs::path(ziel).parent_path().parent_path(), fs::path(M::Datenordner).parent_path());
    EXPECT_TRUE(fs::exists(ziel));
    EXPECT_EQ(leseDatei(ziel).value(), inhalt);
}

// ---- Delete -----------------------------------------------------------------------------

TEST_F(Verwaltung, DeletedTitlesFilesStayGoneAfterTheNextCacheRunAndTheListIsSaved) {
    auto a = titel(1, "Alt"), b = titel(2, "Alt");
    titel(3, "Andere");
    lege(*a, M::kursart::Bezahlt, 2);
    lege(*a, M::kursart::BriefTiefe(3), 1);
    // One cached tick belongs to a kind that has a file and one to a kind that has none yet.
    // Either would make a file at the next cache run if it outlived the deletion.
    M::SpeichereTickImCache(a, M::kursart::Bezahlt, 20.0f, 5.0f, test::dienstag(10));
    M::SpeichereTickImCache(a, M::kursart::Geld, 19.0f, 5.0f, test::dienstag(10));
    auto f = fenster();
    waehle(*f, "Alt");

    // No row marked: the dialog comes and nothing changes.
    f->lTitelliste->clearSelection();
    // Confirming the dialog with no row marked must be harmless: all three titles stay.
    bestaetige<frmTitelLoeschen>();
    f->btnLöschen_Click();
    EXPECT_EQ(M::Titelsammlung.Count(), 3u);

    markiere(*f, {0, 1});
    bestaetige<frmTitelLoeschen>([](frmTitelLoeschen& d) { d.optVQXDateienLoeschen->setChecked(true); });
    antworten_.antworten = {meldung::ErgebnisNein};  // keep the empty catalogue listed for now
    f->btnLöschen_Click();
    // The rows are worked from the bottom up, so removing one does not shift those still to be
    // deleted.
    EXPECT_EQ(abos->aufrufe, (std::vector<std::string>{"ende 2", "ende 1"}));
    EXPECT_EQ(M::Titelsammlung.Count(), 1u);
    // This run is the real test of the deletion: ticks left in the cache would bring the trade and
    // bid files back.
    M::DatenCacheTimer();
    EXPECT_FALSE(fs::exists(pfad(*a, M::kursart::Bezahlt)));
    EXPECT_FALSE(fs::exists(pfad(*a, M::kursart::Geld)));
    EXPECT_FALSE(fs::exists(pfad(*a, M::kursart::BriefTiefe(3))));
    // After "Nein" the empty catalogue stays in this window's box, but Katalogsammlung has already
    // lost it, so a newly opened window no longer offers it.
    EXPECT_EQ(f->LOrdner->findText("Alt"), 1);
    EXPECT_EQ(M::Katalogsammlung, std::vector<std::string>{"Andere"});
    EXPECT_EQ(fenster()->LOrdner->findText("Alt"), -1);  // gone at the next opening
    EXPECT_EQ(gespeichert(), std::vector<std::int32_t>{3});
}

// ---- Maintenance of marked titles ----------------------------------------------------------

TEST_F(Verwaltung, MarkedMaintenanceFillsInactiveTitlesHighestPriorityFirst) {
    // Real numbers of the simulated universe are needed, because the run below fetches ticks for
    // them from the server. Title 4 has the highest priority too, but is not marked and must not
    // appear.
    const auto& u = sim.universum().titel;
    auto a = titel(u[0].symbolNr, "Aktien", false, false, 2);
    auto b = titel(u[1].symbolNr, "Aktien", true, false, 5);
    auto c = titel(u[2].symbolNr, "Aktien", true, false, 2);
    titel(u[3].symbolNr, "Aktien", true, false, 5);  // not marked
    // floor() cuts off the time of day, so this is midnight of the day before. Used as both start
    // and end, it limits the run to one day.
    const double gestern = std::floor(test::dienstag(10)) - 1;
    M::DatenpflegeDialogVorbereitung vorbereitung;
    M::Verwaltung.DatenpflegeOptionen = [&](const M::DatenpflegeDialogVorbereitung& v) {
        vorbereitung = v;
        M::DatenpflegeWahl w;
        w.startTag = gestern;
        w.bisAktuell = false;
        w.bisTag = gestern;
        w.bezahlt = true;
        return std::optional<M::DatenpflegeWahl>(w);
    };
    std::vector<std::shared_ptr<clTitelDef>> reihe;
    std::string caption;
    bool manuell = false;
    M::Verwaltung.DatenpflegeLaufen = [&](const std::shared_ptr<taipan::DatenpflegeLauf>& l, const std::string& c) {
        // All three values are noted before the run starts, while the handler is still active; the
        // manual flag has to be true here and false again once the click has returned.
        reihe = l->cAktualTitel;
        caption = c;
        manuell = M::ManuelleDatenpflegeLaeuft;
        l->StarteBackfill();
        // The step limit ends the loop even if the run never finishes, so a stuck run fails the
        // checks below instead of hanging the test.
        for (int i = 0; l->Laeuft() && i < 100000; ++i) l->Schritt();
    };
    auto f = fenster();
    markiere(*f, {0, 1, 2});
    f->btnDatenpflege->click();
    EXPECT_TRUE(vorbereitung.markierteTitel);
    EXPECT_EQ(vorbereitung.caption, "Datenpflege");
    // Higher priority comes first, so b with 5 leads. a and c both have 2 and keep their order in
    // the list; being inactive does not put a behind c.
    EXPECT_EQ(reihe, (std::vector<std::shared_ptr<clTitelDef>>{b, a, c}));
    EXPECT_EQ(caption, "Datenpflege (gestartet 10.03.2026 10:00:00)");
    EXPECT_TRUE(manuell);
    EXPECT_FALSE(M::ManuelleDatenpflegeLaeuft);
    EXPECT_FALSE(M::Datenpflege);
    EXPECT_GT(fs::file_size(pfad(*a, M::kursart::Bezahlt)), 856u);  // inactive, filled too
    // The confirmed choice is remembered for next time. The start is one day before the test's
    // current day and is stored as 1, and the fixed end day gives "0" for running up to the
    // present.
    EXPECT_EQ(registry::lese(M::AppName, "Datenpflege", "TPTitelWahl", ""), "0");
    EXPECT_EQ(registry::lese(M::AppName, "Datenpflege", "TPStartTage", ""), "1");
    EXPECT_EQ(registry::lese(M::AppName, "Datenpflege", "DIVOAktualBisAktuell", ""), "0");

    // While a run goes: refused, nothing asked or written.
    registry::loesche(M::AppName, "Datenpflege", "TPTitelWahl");
    // The flag alone is enough to have the command refused. The key was deleted above and the
    // preparation is emptied next, so an unwanted write or dialog would show.
    M::DatenpflegeLaeuft = true;
    vorbereitung = {};
    f->btnDatenpflege->click();
    EXPECT_EQ(antworten_.fragen.back().text, "Es läuft bereits eine Datenpflege (Anzeige im Hauptfenster).");
    EXPECT_EQ(vorbereitung.caption, "");
    EXPECT_EQ(registry::lese(M::AppName, "Datenpflege", "TPTitelWahl", "fehlt"), "fehlt");
    // The flag is global and would block the next click here and in later tests.
    M::DatenpflegeLaeuft = false;

    // Cancelling the options writes nothing and starts nothing.
    M::Verwaltung.DatenpflegeOptionen = [](const M::DatenpflegeDialogVorbereitung&) {
        return std::optional<M::DatenpflegeWahl>{};
    };
    f = fenster();
    // `reihe` still holds the titles of the first run; emptied, it can only be filled again by a
    // run that should not start.
    reihe.clear();
    f->btnDatenpflege->click();
    EXPECT_TRUE(reihe.empty());
    EXPECT_EQ(registry::lese(M::AppName, "Datenpflege", "TPTitelWahl", "fehlt"), "fehlt");
}

// ---- The main window's commands -------------------------------------------------------

TEST_F(Verwaltung, CommandAndTrayEntryOpenTheManagerAndTheListIsSavedAfterwards) {
    registry::schreibe(M::AppName, "Hauptfenster", "Taskbar", "1");
    DIVO_Hauptfenster fenster;
    fenster.Programmende = [] {};
    fenster.InitSysTray();
    // The command and the tray entry stay disabled until the manager is installed in the window,
    // which enables both.
    EXPECT_FALSE(fenster.Befehl(1021)->isEnabled());
    EXPECT_FALSE(fenster.SysTray()->IsEnabledMenuItem(3));
    M::InstalliereTitelverwaltung(fenster);
    // Set again after the installation, so that the recording function is in force whatever was
    // installed before it.
    IBModul::ShowDateninspektor = [this](const std::string& pfad, QWidget*) { geoeffnet.push_back(pfad); };
    EXPECT_TRUE(fenster.Befehl(1021)->isEnabled());
    EXPECT_TRUE(fenster.Befehl(1022)->isEnabled());
    EXPECT_TRUE(fenster.SysTray()->IsEnabledMenuItem(3));
    titel(1, "Aktien");
    int gezeigt = 0;
    auto schliesse = [&] {
        // Closes one opening of the manager, so it must be called anew before each command. The
        // references it captures are local to the test, which ends only after both openings have
        // run.
        QTimer::singleShot(0, [&] {
            auto* f = qobject_cast<frmTitelverwaltung*>(QApplication::activeModalWidget());
            ASSERT_TRUE(f);
            ++gezeigt;
            EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 1);
            f->Okay_Click();
        });
    };
    schliesse();
    fenster.BefehlAusfuehren(1021);
    EXPECT_EQ(gezeigt, 1);
    // Nothing was edited, so the file shows that the list is saved whenever the manager closes,
    // not only after a change.
    EXPECT_TRUE(fs::exists(M::TitellistenPfad()));
    schliesse();
    fenster.m_frmSysTray_MenuClick(3, QStringLiteral("Verwaltung"));
    EXPECT_EQ(gezeigt, 2);
    fenster.Entlade();
}

}  // namespace
}  // namespace vqx
