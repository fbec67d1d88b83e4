// rec_bis's title manager offscreen: rows and columns, switching recording
// (only inactive titles are subscribed), moves with their files (an abort in
// the title's own files takes them back, a same-file move keeps the file),
// deletes, the viewer from the picker with open interest, the options dialog,
// command 1037 and the maintenance of marked titles against the simulated
// server.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <unistd.h>

#include <filesystem>

#include "bis/datenpflege/datenpflege.h"
#include "bis/datenpflege/frmDatenpflegeOptionen.h"
#include "bis/datenpflege/starter.h"
#include "bis/empfangstimer.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "bis/verwaltung/bistitelbestand.h"
#include "bis/verwaltung/verwaltung.h"
#include "core/tickfile/tickschreiber.h"
#include "core/titeldateien.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/deutsch.h"
#include "platform/registry.h"
#include "recorder/anbindung.h"
#include "recorder/frmKatalogWahl.h"
#include "recorder/frmKursartWahl.h"
#include "recorder/tickdateiliste.h"
#include "recorder/titelverwaltung.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;
namespace fs = std::filesystem;

// Common ground of the title manager tests. Titles, catalogues and hooks are process-wide, so the
// fixture fills them through the helpers below and empties the hooks again in its destructor. A
// typical test creates titles with neu, writes files with datei, builds the window, marks rows and
// then calls a click handler directly. Message boxes are answered from antworten_, which also
// records the questions asked.
class VerwaltungTest : public test::BisUmgebung {
  protected:
    VerwaltungTest() {
        // The real viewer is replaced by a recorder. The lambda captures this, so the hook must
        // not outlive the fixture; the destructor clears it.
        IBModul::ShowDateninspektor = [this](const std::string& d, QWidget*) { geoeffnet.push_back(d); };
    }
    // Tests put lambdas into DatenpflegeFenster that refer to their own local variables. Left in
    // place, they would point at dead stack objects in the next test, hence the reset of each hook
    // structure here.
    ~VerwaltungTest() override {
        IBModul::ShowDateninspektor = nullptr;
        Hauptmodul::EntladeDatenpflege();
        Hauptmodul::DatenpflegeFenster = {};
        Hauptfenster = {};
        Verwaltung = {};
    }
    // Every title gets exchange 3 and zeros for the rest of the key, so wkn 102 is stored as
    // "T-102-3-0-0"; the delete test looks it up by that text. The catalogue is entered as well,
    // so that the window can offer it.
    std::shared_ptr<clTitelDef> neu(std::int32_t wkn, const std::string& katalog, bool aktiv = true,
                                    bool bidAsk = false) {
        auto t = registriere(titel(wkn, 3, 0, 0, bidAsk, false, "Titel " + std::to_string(wkn), katalog));
        t->Aktiv(aktiv);
        if (!Katalogsammlung.enthaelt(katalog)) Katalogsammlung.fuegeAn(katalog);
        return t;
    }
    // A tick file of the title with `n` records.
    std::string datei(clTitelDef& t, std::int32_t kursart, int n = 2) {
        // Prices and times rise with i: n = 3 gives 100, 101 and 102 at 9:00:00, 9:00:01 and
        // 9:00:02. The loop counter is the seconds argument, so keep n at 60 or less.
        for (int i = 0; i < n; ++i) SchreibeTick(kursart, t, 100.0f + static_cast<float>(i), 5, tagUm(9, 0, i));
        return pfad(t, kursart);
    }
    std::string ordner(const std::string& katalog) { return ::vqx::ErmittleTitelordner(Datenordner, katalog); }
    // Builds the window from the same pieces as ZeigeTitelverwaltung but without exec, so that a
    // test can go on working with it.
    std::unique_ptr<frmTitelverwaltung> fenster() {
        auto f = std::make_unique<frmTitelverwaltung>(BisTitel(), nullptr, BisVerwaltungsausgabe());
        RichteTitelverwaltungEin(*f);
        return f;
    }
    // findText compares exactly and with case, so the name must be spelled as in the box. The
    // click handler is called by hand to fill the list for the new choice.
    static void waehle(frmTitelverwaltung& f, const QString& katalog) {
        f.LOrdner->setCurrentIndex(f.LOrdner->findText(katalog));
        f.LOrdner_Click();
    }
    // Replaces the previous marking. Each id must belong to a row that is shown at the moment, as
    // the entry found is used without a check; choose the right catalogue first.
    static void markiere(frmTitelverwaltung& f, std::initializer_list<std::int32_t> ids) {
        f.lTitelliste->clearSelection();
        for (std::int32_t id : ids) f.EintragVon(id)->setSelected(true);
    }
    // Searches all questions recorded so far for a part of their text. Nothing here clears the
    // record, so an expectation of false covers the whole test up to that point.
    bool gefragt(const std::string& text) const {
        for (const auto& f : antworten_.fragen)
            if (f.text.find(text) != std::string::npos) return true;
        return false;
    }
    // Paths handed to the viewer hook, in the order of the calls.
    std::vector<std::string> geoeffnet;
};

// With no titles the seven title buttons stay disabled whatever catalogue is
// chosen; rec_ib's contract table is none of rec_bis's.
TEST_F(VerwaltungTest, OhneTitelAlleTitelknoepfeAus) {
    Katalogsammlung.fuegeAn("Aktien");
    auto f = fenster();
    waehle(*f, "Aktien");
    for (QPushButton* k : {f->btnRealAktivieren, f->btnAktivierenBidAsk, f->btnDeaktivieren, f->btnBearbeiten,
                           f->btnDateninspektor, f->btnLöschen, f->btnDatenpflege})
        EXPECT_FALSE(k->isEnabled()) << k->text().toStdString();
    EXPECT_TRUE(f->btnKatalog->isEnabled());
    // isHidden rather than isVisible: in a window that was not shown, isVisible is false for every
    // button, while isHidden is true just for one hidden on purpose.
    EXPECT_TRUE(f->btnKontrakte->isHidden());
}

// Two spellings of one catalogue and a second catalogue, with one title for each state the first
// column can show.
TEST_F(VerwaltungTest, ZeilenSpaltenUndKatalogeOhneFall) {
    auto a = neu(101, "Aktien");
    auto b = neu(102, "aktien", false);
    // b is the one title with a backfill priority, and it is the one row expected in bold below.
    b->BackfillPrioritaet = 2;
    auto c = neu(103, "Futures", true, true);
    // Must be stored before the window is built, which picks its first catalogue from it.
    registry::schreibe(AppName, "Titelverwaltung", "OrdnerIndex", "FUTURES");
    auto f = fenster();
    // The stored catalogue is found without regard to case.
    EXPECT_EQ(f->LOrdner->currentText(), QStringLiteral("Futures"));
    EXPECT_EQ(f->lTitelliste->topLevelItemCount(), 1);
    QStringList koepfe;
    for (int i = 0; i < f->lTitelliste->columnCount(); ++i) koepfe << f->lTitelliste->headerItem()->text(i);
    EXPECT_EQ(koepfe, (QStringList{"Aktiv", "Name", "WKN", "Symbol", "Börse", "Ordner"}));

    waehle(*f, "Aktien");
    ASSERT_EQ(f->lTitelliste->topLevelItemCount(), 2);  // "aktien" is the same catalogue
    waehle(*f, "Alle Titel");
    ASSERT_EQ(f->lTitelliste->topLevelItemCount(), 3);
    const std::string boerse = ErmittleHandelsplatzName(3);
    // The first column tells the states apart by its number of spaces: none for an inactive title,
    // one for an active one, two for an active one with bid and ask. The texts look alike on
    // screen, so compare them exactly.
    struct Soll {
        std::shared_ptr<clTitelDef> t;
        const char* aktiv;
        bool fett;
    } soll[] = {{a, " ", false}, {b, "", true}, {c, "  ", false}};
    for (const auto& s : soll) {
        QTreeWidgetItem* e = f->EintragVon(BisTitel().IdVon(s.t));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text(0), QString::fromUtf8(s.aktiv));
        EXPECT_EQ(e->text(1).toStdString(), s.t->Name);
        EXPECT_EQ(e->text(2).toStdString(), s.t->WKN);
        EXPECT_EQ(e->text(3), QStringLiteral("SYM"));
        EXPECT_EQ(e->text(4).toStdString(), boerse);
        EXPECT_EQ(e->text(5).toStdString(), s.t->Katalog);
        EXPECT_EQ(e->font(1).bold(), s.fett);
    }
    // The window writes its last catalogue on the way out, so it has to be destroyed before the
    // registry is read.
    f.reset();
    EXPECT_EQ(registry::lese(AppName, "Titelverwaltung", "OrdnerIndex", ""), "Alle Titel");
}

TEST_F(VerwaltungTest, AktivierenAbonniertNurWasAusWar) {
    auto sim = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 1.0});
    Transport = sim;
    for (std::int16_t s : {0, 2, 26}) ASSERT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
    auto an = neu(846959, "Aktien");
    auto aus = neu(815, "Aktien", false);
    auto f = fenster();
    const auto idAn = BisTitel().IdVon(an), idAus = BisTitel().IdVon(aus);
    // Both rows are marked although 846959 is already active; the single subscription expected
    // below shows that it is passed over.
    markiere(*f, {idAn, idAus});
    // The first argument switches recording, the second bid and ask. Both titles end up with both
    // flags set, whatever they had before.
    f->SchalteAufzeichnung(true, true);
    sim->Verarbeite();
    EXPECT_TRUE(an->Aktiv() && an->BidAsk && aus->Aktiv() && aus->BidAsk);
    // Has to be an ASSERT, as the next line dereferences begin() of the set.
    ASSERT_EQ(sim->abos().size(), 1u);
    EXPECT_EQ(std::get<1>(*sim->abos().begin()), 815);
    EXPECT_EQ(f->EintragVon(idAn)->text(0), QStringLiteral("  "));

    // Already on: a change of kinds and a deactivation send nothing.
    const auto anfragen = sim->anfragen().size();
    markiere(*f, {idAn});
    // First bid and ask are taken away from the active title, then recording as a whole. The
    // number of requests is compared after both calls, so neither may have sent one.
    f->SchalteAufzeichnung(true, false);
    f->SchalteAufzeichnung(false, false);
    sim->Verarbeite();
    EXPECT_EQ(sim->anfragen().size(), anfragen);
    EXPECT_FALSE(an->Aktiv());
    EXPECT_FALSE(an->BidAsk);
    EXPECT_EQ(f->EintragVon(idAn)->text(0), QString());
}

// Three moves into the same folder: one that succeeds, one aborted at a title's own file, and one
// aborted at a depth file. The last two differ in what an abort undoes.
TEST_F(VerwaltungTest, VerschiebenMitDateienUndAbbruch) {
    Katalogsammlung.fuegeAn("Futures");
    auto t1 = neu(101, "Aktien");
    t1->UseMarkttiefe(true);
    const std::string d1 = datei(*t1, 1), d2 = datei(*t1, 2), dt = datei(*t1, kursart::BidTiefe(1));
    // Makes sure that the depth file was really written. Otherwise the later check that its old
    // path is gone would hold without any move.
    ASSERT_TRUE(dateiExistiert(dt));
    auto& b = BisTitel();
    // Called for its effect, the result is dropped. The test does so each time after adding titles
    // and before asking for their ids.
    b.Titel();
    ASSERT_TRUE(titel::VerschiebeTitel(b, {b.IdVon(t1)}, "Futures"));
    EXPECT_EQ(t1->Katalog, "Futures");
    for (const std::string& d : {d1, d2, dt}) {
        EXPECT_FALSE(dateiExistiert(d)) << d;
        // A move changes the folder and keeps the file name.
        EXPECT_TRUE(dateiExistiert(ordner("Futures") + fs::path(d).filename().string())) << d;
    }

    // An abort on the title's ask file: its trade file comes back, the title
    // and the later one stay where they were.
    auto t2 = neu(102, "Aktien");
    auto t3 = neu(103, "Aktien");
    const std::string e1 = datei(*t2, 1), e2 = datei(*t2, 2), f1 = datei(*t3, 1);
    // A directory bearing the target's name blocks the ask file. The trade file e1 comes before it
    // and has already been moved when the failure occurs, which gives the abort something to take
    // back.
    fs::create_directory(ordner("Futures") + fs::path(e2).filename().string());  // the move fails there
    // The first answer goes to the question about the file that could not be moved.
    antworten_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
    b.Titel();
    EXPECT_FALSE(titel::VerschiebeTitel(b, {b.IdVon(t2), b.IdVon(t3)}, "Futures"));
    EXPECT_TRUE(gefragt("konnte nicht verschoben werden"));
    EXPECT_EQ(t2->Katalog, "Aktien");
    EXPECT_EQ(t3->Katalog, "Aktien");
    // datei writes two records by default. Counting them, rather than testing for existence, also
    // shows that the file taken back is complete.
    for (const std::string& d : {e1, e2, f1}) EXPECT_EQ(saetze(d).size(), 2u) << d;
    EXPECT_FALSE(dateiExistiert(ordner("Futures") + fs::path(e1).filename().string()));

    // An abort on a depth file ends only that title's depth files: the title
    // moves all the same, and so does the next one.
    auto t4 = neu(104, "Aktien");
    t4->UseMarkttiefe(true);
    auto t5 = neu(105, "Aktien");
    // Two depth files: the first level is blocked below, the second shows whether the loop went on
    // after the abort.
    const std::string g1 = datei(*t4, 1), gt = datei(*t4, kursart::BidTiefe(1)),
                      gt2 = datei(*t4, kursart::BidTiefe(2)), h1 = datei(*t5, 1);
    fs::create_directory(ordner("Futures") + fs::path(gt).filename().string());
    antworten_.antworten = {meldung::ErgebnisAbbrechen, meldung::ErgebnisJa};
    b.Titel();
    // The last argument is false in rec_bis's settings: an abort at a depth file then does not end
    // the move as a whole. The call above leaves it at its default.
    EXPECT_TRUE(titel::VerschiebeTitel(b, {b.IdVon(t4), b.IdVon(t5)}, "Futures",
                                       BisVerwaltungsausgabe().tiefenabbruchEndetVerschieben));
    EXPECT_EQ(t4->Katalog, "Futures");
    EXPECT_EQ(t5->Katalog, "Futures");
    for (const std::string& d : {g1, h1})
        EXPECT_TRUE(dateiExistiert(ordner("Futures") + fs::path(d).filename().string())) << d;
    // The file of the second level is still in the old folder, although its title now belongs to
    // "Futures".
    EXPECT_TRUE(dateiExistiert(gt2)) << "the depth loop of the title ended at the abort";
}

// Moving a title into the catalogue it already has must not treat its own file as a file in the
// way, neither asking about it nor losing it.
TEST_F(VerwaltungTest, GleicheDateiUnterAlleTitelBleibt) {
    vqx::test::Wachhund wachhund;
    auto t = neu(101, "Aktien");
    // Needed just for its catalogue, so that the picker has a second entry to offer.
    neu(102, "Futures");
    // Written while the title still says "Aktien"; d therefore keeps that spelling after the
    // change below.
    const std::string d = datei(*t, 1, 3);
    // Another spelling of the catalogue names the same folder.
    t->Katalog = "AKTIEN";
    auto f = fenster();
    waehle(*f, "Alle Titel");
    markiere(*f, {BisTitel().IdVon(t)});
    QStringList angeboten;
    // The handler has to be set up before btnKatalog_Click, as that call does not return until the
    // picker is closed.
    vqx::test::imDialog<frmKatalogWahl>([&](frmKatalogWahl& w) {
        for (int i = 0; i < w.LKatalogListe->count(); ++i) angeboten << w.LKatalogListe->item(i)->text();
        w.LKatalogListe->setCurrentRow(0);  // "Aktien", the title's own
        w.Okay_Click();
    });
    antworten_.antworten = {meldung::ErgebnisJa};
    f->btnKatalog_Click();
    EXPECT_EQ(angeboten, (QStringList{"Aktien", "Futures"}));
    EXPECT_FALSE(gefragt("existiert bereits"));
    // Still the three records written above: the file was neither deleted nor appended to itself.
    EXPECT_EQ(saetze(d).size(), 3u);
    // The title takes over the spelling of the entry chosen, so "AKTIEN" becomes "Aktien" even
    // though no file had to move.
    EXPECT_EQ(t->Katalog, "Aktien");
}

// Deletes the last title of a catalogue together with its files, depth included, and follows what
// becomes of the catalogue.
TEST_F(VerwaltungTest, LoeschenMitDateienLeertDenKatalog) {
    vqx::test::Wachhund wachhund;
    neu(101, "Aktien");
    auto t = neu(102, "Futures");
    t->UseMarkttiefe(true);
    const std::string d1 = datei(*t, 1), dt = datei(*t, kursart::AskTiefe(2));
    auto f = fenster();
    waehle(*f, "Futures");
    markiere(*f, {BisTitel().IdVon(t)});
    // Set up before the click for the same reason as the picker: btnLöschen_Click blocks while the
    // dialog is open.
    vqx::test::imDialog<frmTitelLoeschen>([](frmTitelLoeschen& d) {
        d.optVQXDateienLoeschen->setChecked(true);
        d.Okay_Click();
    });
    // Answers the question whether to act on the catalogue that has just become empty.
    antworten_.antworten = {meldung::ErgebnisNein};
    f->btnLöschen_Click();
    EXPECT_FALSE(Titelsammlung.finde("T-102-3-0-0"));
    EXPECT_FALSE(dateiExistiert(d1));
    EXPECT_FALSE(dateiExistiert(dt));
    EXPECT_TRUE(gefragt("Dieser Katalog enthält keine Titel mehr."));
    // Gone from the collection even on "Nein"; the box keeps it until reopened.
    EXPECT_FALSE(Katalogsammlung.enthaelt("Futures"));
    // findText gives -1 for a missing entry, so zero or more means that the name is still in the
    // box.
    EXPECT_GE(f->LOrdner->findText("Futures"), 0);
}

TEST_F(VerwaltungTest, TickdateiMitOpenInterestAusMonitorUndMenue) {
    vqx::test::Wachhund wachhund;
    auto t = neu(101, "Futures");
    // Prepares the picker for one showing, so it is called again before each
    // ZeigeTickdateiVonTitel. Index 3 is the open interest option, which must have been made
    // visible for this call.
    const auto waehleOpenInt = [] {
        vqx::test::imDialog<frmKursartWahl>([](frmKursartWahl& w) {
            ASSERT_TRUE(w.optKursart[3]->isVisibleTo(&w));
            w.optKursart[3]->setChecked(true);
            w.OK_Click();
        });
    };
    // The path is computed without creating a file; the test depends on the file being absent at
    // first.
    const std::string oi = pfad(*t, kursart::OpenInterest);
    EXPECT_EQ(fs::path(oi).filename().string(), "T-101-XETRA-0-0-OI.VQX");
    // "Nein": nothing opens, no file stays behind.
    waehleOpenInt();
    antworten_.antworten = {meldung::ErgebnisNein};
    ZeigeTickdateiVonTitel(t->TitelIDText(), nullptr);
    EXPECT_TRUE(gefragt("Dieser Titel enthält noch keine Daten!"));
    EXPECT_FALSE(fs::exists(oi));
    EXPECT_TRUE(geoeffnet.empty());
    // "Ja": the header is written, the viewer opens the file.
    waehleOpenInt();
    antworten_.antworten = {meldung::ErgebnisJa};
    ZeigeTickdateiVonTitel(t->TitelIDText(), nullptr);
    // Exactly the length of the header: the file was created without any record.
    EXPECT_EQ(dateiGroesse(oi).value_or(0), KopfLaenge);
    EXPECT_EQ(geoeffnet, std::vector<std::string>{oi});

    // The list's context menu offers the four kinds.
    auto f = fenster();
    QTreeWidgetItem* e = f->EintragVon(BisTitel().IdVon(t));
    ASSERT_TRUE(f->FuelleKontextmenue(e));
    QStringList texte;
    for (QAction* a : f->PopupMenue->actions())
        if (!a->isSeparator()) texte << a->text();
    EXPECT_EQ(texte, (QStringList{"Titel 101", "Bezahlt-Daten anzeigen", "Brief-Daten anzeigen",
                                  "Geld-Daten anzeigen", "OpenInt-Daten anzeigen"}));
    // The last entry is open interest. Its file has existed since the "Ja" above, so it opens at
    // once and brings the count of opened files from one to two.
    f->PopupMenue->actions().back()->trigger();  // a file of a header: no question
    EXPECT_EQ(geoeffnet.size(), 2u);
}

TEST_F(VerwaltungTest, AuswahlListetNurDateienMitSaetzen) {
    auto t = neu(101, "Aktien");
    const std::string mit = datei(*t, 1, 1);
    // A file of exactly a header, and one with records under a lower-case extension.
    const std::string leer = pfad(*t, 2);
    // A record is written to have a valid file made, then cut off again on the next line, which
    // leaves a correct header with nothing behind it.
    SchreibeTick(2, *t, 1.0f, 1, tagUm(9, 0, 0));
    ASSERT_EQ(::truncate(leer.c_str(), KopfLaenge), 0);
    // A byte copy of the file with one record. It has to be found in spite of its lower-case
    // extension.
    const std::string klein = ordner("Aktien") + "Kopie.vqx";
    fs::copy_file(mit, klein);
    std::vector<std::string> namen;
    // With true as the second argument, files without records are left out: two of three remain.
    // The call without it further down lists all three.
    for (const auto& z : LeseTickdateiliste(ordner("Aktien"), true).zeilen) namen.push_back(z.Key);
    EXPECT_EQ(namen, (std::vector<std::string>{"Kopie.vqx", fs::path(mit).filename().string()}));
    EXPECT_EQ(LeseTickdateiliste(ordner("Aktien")).zeilen.size(), 3u);
    // The viewer opens the header-only file without the question.
    auto f = fenster();
    // Takes the row's id as text. The ask file is the one cut down to its header, and its
    // existence is enough to avoid the question.
    f->ZeigeKursdaten(kursart::Brief, QString::number(BisTitel().IdVon(t)));
    EXPECT_FALSE(gefragt("Dieser Titel enthält noch keine Daten!"));
    EXPECT_EQ(geoeffnet, std::vector<std::string>{leer});
}

// Goes through the options dialog from its defaults over stored values and refused input to a
// confirmed choice. Today is 14 March 2024, 10:00, on the test's clock.
TEST_F(VerwaltungTest, OptionsdialogLaedtPrueftUndSpeichert) {
    vqx::test::Wachhund wachhund;
    // Missing time of day: today at 06:00.
    frmDatenpflegeOptionen leer;
    EXPECT_EQ(leer.Datumfeld->date(), QDate(2024, 3, 14));
    EXPECT_EQ(leer.Zeitfeld->time(), QTime(6, 0, 0));
    EXPECT_TRUE(leer.optBezahlt->isChecked());
    EXPECT_FALSE(leer.optBrief->isChecked());

    // The kinds are stored as a sum of 1 for trades, 2 for asks and 4 for bids: 6 is 2 + 4, so
    // asks and bids are ticked and trades are not.
    registry::schreibe(AppName, "Datenpflege", "BISFelder", "6");
    // A fraction of a day with a decimal comma: 0.375 * 24 = 9, so 9:00. The number of days below
    // counts back from today, and 1 gives 13 March.
    registry::schreibe(AppName, "Datenpflege", "BISStartZeit", "0,375");
    registry::schreibe(AppName, "Datenpflege", "BISStartTage", "1");
    frmDatenpflegeOptionen d;
    EXPECT_FALSE(d.optBezahlt->isChecked());
    EXPECT_TRUE(d.optBrief->isChecked() && d.optGeld->isChecked());
    EXPECT_EQ(d.Datumfeld->date(), QDate(2024, 3, 13));
    EXPECT_EQ(d.Zeitfeld->time(), QTime(9, 0, 0));
    EXPECT_EQ(d.Datumfeld->minimumDate(), QDate(1990, 1, 1));

    // Open interest alone, a start from now on, a long span refused: the dialog stays.
    d.optBrief->setChecked(false);
    d.optGeld->setChecked(false);
    // Open interest does not count as a price kind here, so ticking it alone is refused like an
    // empty choice.
    d.optOpenInt->setChecked(true);
    d.Okay_Click();
    EXPECT_TRUE(gefragt("Wählen Sie bitte mindestens einen Kurstyp aus."));
    d.optBezahlt->setChecked(true);
    d.Datumfeld->setDate(QDate(2024, 3, 14));
    // Exactly the current time of the test's clock, the limit case: a start must lie before now.
    d.Zeitfeld->setTime(QTime(10, 0, 0));
    d.Okay_Click();
    EXPECT_TRUE(gefragt("Ungültiges Startdatum/Zeit!"));
    // 5 March is a Tuesday and today a Thursday of the following week, well over three trading
    // days. This is a question rather than a refusal, and "Nein" leaves the dialog open.
    d.Datumfeld->setDate(QDate(2024, 3, 5));
    antworten_.antworten = {meldung::ErgebnisNein};
    d.Okay_Click();
    EXPECT_TRUE(gefragt("mehr als drei Börsentagen"));
    // An empty Tag means that the dialog was not confirmed; three refused attempts must not have
    // set it.
    EXPECT_TRUE(d.Tag.isEmpty());

    // Confirmed through the starters' routine: the choice is kept.
    vqx::test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& o) {
        // The second argument of ZeigeDatenpflegeOptionen is false, which locks the choice of
        // kinds; they come from the registry.
        EXPECT_FALSE(o.optBezahlt->isEnabled());
        o.Datumfeld->setDate(QDate(2024, 3, 13));
        o.Zeitfeld->setTime(QTime(9, 0, 0));
        o.Okay_Click();
    });
    const auto wahl = ZeigeDatenpflegeOptionen("Datenpflege der aktiven Titel", false, nullptr);
    ASSERT_TRUE(wahl);
    // Date and time are one number, whole days plus a fraction, so the two parts can simply be
    // added.
    EXPECT_DOUBLE_EQ(wahl->datum, oleDatum(2024, 3, 13) + oleZeit(9, 0, 0));
    // Turns the date back into the stored form relative to now: 13 March 9:00 becomes 1 day and
    // 0,375.
    Hauptmodul::SpeichereDatenpflegeWahl(*wahl, oleJetzt());
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISFelder", ""), "6");
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISStartZeit", ""), "0,375");
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISStartTage", ""), "1");
}

// Adds a simulated server and the receive timer. Nothing runs by itself: laufe moves the clock and
// calls the timer, so a whole maintenance run takes place inside the test.
class DatenpflegeStartTest : public VerwaltungTest {
  protected:
    DatenpflegeStartTest() {
        Transport = sim;
        for (std::int16_t s : {0, 2, 26}) EXPECT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
        Hauptmodul::VerbindeDatenpflegeMitEmpfang();
        // Lets the server work off its requests ahead of the timer's receive step, so that its
        // answers can be fetched in the same tick.
        timer.vorEmpfang = [this] { sim->Verarbeite(); };
        timer.Starte();
    }
    // Runs before the base destructor unloads the maintenance, and ends the timer while the
    // simulator its callback uses still exists.
    ~DatenpflegeStartTest() override { timer.Stoppe(); }
    // At most 3000 steps of 20 ms, that is 60 seconds on the test's clock. The limit makes a run
    // that does not finish fail at the next expectation instead of looping for ever.
    void laufe() {
        for (int i = 0; i < 3000 && DatenpflegeLaeuft; ++i) {
            uhr_.vorstellen(std::chrono::milliseconds(20));
            timer.Takt();
        }
    }
    // Stands in for the options dialog: ignores caption and flag and returns a confirmed choice.
    // Values are captured by copy, as the function is called after dialog has returned.
    static Hauptmodul::DatenpflegeDialog dialog(bool bezahlt, bool brief, double ab) {
        return [=](const std::string&, bool) {
            Hauptmodul::DatenpflegeWahl w;
            w.bezahlt = bezahlt;
            w.brief = brief;
            w.datum = ab;
            return std::optional<Hauptmodul::DatenpflegeWahl>(w);
        };
    }
    // Declared before the timer and therefore destroyed after it.
    std::shared_ptr<sim::SimBisTransport> sim =
        std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{7, 2.0});
    Empfangstimer timer;
};

// Command 1037 from the start through two refused starts to the end, with the pane's hooks
// recorded in order.
TEST_F(DatenpflegeStartTest, Befehl1037InPane2BisZumEnde) {
    auto aktiv = neu(846959, "Aktien", true, true);
    auto aus = neu(815, "Aktien", false);
    std::vector<std::string> ereignisse;
    // The hooks are set before the start, since showing the pane and setting its title happen
    // during that call.
    Hauptmodul::DatenpflegeFenster.Zeige = [&](Datenpflegelauf&) { ereignisse.push_back("zeige"); };
    Hauptmodul::DatenpflegeFenster.Entferne = [&] { ereignisse.push_back("entferne"); };
    Hauptmodul::DatenpflegeFenster.Titel = [&](const std::string& t) { ereignisse.push_back(t); };
    int fertig = 0;
    Hauptmodul::DatenpflegeAktiveTitel(dialog(true, false, tagUm(9, 30, 0)), [&] { ++fertig; });
    ASSERT_TRUE(DatenpflegeLaeuft);
    ASSERT_EQ(ereignisse.size(), 2u);
    EXPECT_EQ(ereignisse[1], "Datenpflege (gestartet 14.03.2024 10:00:00)");
    // A second start is refused while it runs; so is the manager's.
    Hauptmodul::DatenpflegeAktiveTitel(dialog(true, false, tagUm(9, 30, 0)));
    EXPECT_TRUE(gefragt("Es läuft bereits eine Datenpflege (automatische Aktualisierung)."));
    // The final full stop in the text expected below matters: the refusal of command 1037 goes on
    // with a bracket at that place, so it cannot satisfy this check.
    Hauptmodul::DatenpflegeMarkierteTitel(1, {aus}, dialog(true, false, tagUm(9, 30, 0)), {});
    EXPECT_TRUE(gefragt("Es läuft bereits eine Datenpflege."));
    laufe();
    EXPECT_FALSE(DatenpflegeLaeuft);
    // One call from the first start; the refused ones were given no callback.
    EXPECT_EQ(fertig, 1);
    EXPECT_EQ(ereignisse.back(), "entferne");
    // Active titles take their kinds from the title: trades, asks, bids.
    EXPECT_GT(saetze(pfad(*aktiv, 1)).size(), 100u);
    // The dialog left asks out, yet they are there: for active titles the bid and ask flag of the
    // title decides.
    EXPECT_FALSE(saetze(pfad(*aktiv, 2)).empty());
    EXPECT_TRUE(saetze(pfad(*aus, 1)).empty());
    // The start at 9:30 lies on the same day, so 0 days back.
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISStartTage", ""), "0");
    const auto zeilen = leseDatei(Programmordner + Protokolldatei).value_or("");
    EXPECT_NE(zeilen.find("Datenpflege aktiver Titel gestartet"), std::string::npos);
    EXPECT_NE(zeilen.find("Datenpflege beendet"), std::string::npos);
}

// Maintenance of marked titles: here the dialog's choice decides the kinds, and an inactive title
// is served too.
TEST_F(DatenpflegeStartTest, MarkierteTitelModalMitGewaehltenKursarten) {
    // No rows and no marked titles: the call ends with a hint, so the empty display callback is
    // not needed.
    Hauptmodul::DatenpflegeMarkierteTitel(0, {}, dialog(true, false, tagUm(9, 30, 0)), {});
    EXPECT_TRUE(gefragt("Wählen Sie zunächst unter 'Titelauswahl' die gewünschten Titel"));
    auto aus = neu(846959, "Aktien", false, true);
    // A title of the list with records from before: the gap is filled between them.
    SchreibeTick(1, *aus, 99.0f, 1, tagUm(9, 0, 0));
    int gezeigt = 0;
    // 3 is the number of rows in the list, of which one is marked. The last argument replaces the
    // modal progress form: it must call starte itself and return when the run is over, which laufe
    // does here.
    Hauptmodul::DatenpflegeMarkierteTitel(
        3, {aus}, dialog(true, true, tagUm(9, 30, 0)), [&](Datenpflegelauf& lauf, const std::function<bool()>& starte) {
            EXPECT_FALSE(lauf.AktiveTitelBackfill);
            ASSERT_TRUE(starte());
            ++gezeigt;
            laufe();
        });
    EXPECT_EQ(gezeigt, 1);
    EXPECT_FALSE(DatenpflegeLaeuft);
    EXPECT_FALSE(Hauptmodul::LaufenderLauf());
    const auto bezahlt = saetze(pfad(*aus, 1));
    ASSERT_GT(bezahlt.size(), 100u);
    // The record from 9:00 is older than the chosen start at 9:30 and must stay in front of the
    // fetched ones.
    EXPECT_EQ(bezahlt.front().Kurs, 99.0f);
    EXPECT_FALSE(saetze(pfad(*aus, 2)).empty());
    EXPECT_TRUE(saetze(pfad(*aus, 3)).empty());  // bids were not chosen
    // Trades and asks: 1 + 2 = 3.
    EXPECT_EQ(registry::lese(AppName, "Datenpflege", "BISFelder", ""), "3");
}

}  // namespace
}  // namespace vqx::bis
