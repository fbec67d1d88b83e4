// The viewer window offscreen and the session registry behind the interface.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "formulare/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "tickhilfe.h"
#include "viewer/DatenInspektorAPI.h"
#include "viewer/Hauptmodul.h"
#include "viewer/engine/umschreiben.h"

namespace vqx {
namespace {

QApplication& anwendung() {
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class Fenster : public ::testing::Test {
protected:
    Fenster() { pfad_ = ordner_ / "ABC.VQX"; }
    ~Fenster() override {
        for (auto& s : Hauptmodul::cDateninspektoren()) ClearDateninspektor(s->ParentHwnd.data());
        Hauptmodul::cDateninspektoren().clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QString zelle(frmDatenInspektor& f, int zeile, int spalte) {
        return f.Modell->data(f.Modell->index(zeile, spalte), Qt::DisplayRole).toString();
    }

    QApplication& app_ = anwendung();
    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    std::string pfad_;
    QWidget aufrufer_;
};

TEST_F(Fenster, LaedtZeigtUndNimmtAngehaengtesAuf) {
    std::vector<Tickdatensatz> v = {{46000.25, 1.5f, 999}, {46000.5, Leerwert, 2500000}, {46000.75, 2, Leerwert}};
    test::schreibeTickdatei(pfad_, v, 8);
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    EXPECT_EQ(f.AnzahlKurse, 3);
    EXPECT_EQ(f.Modell->rowCount(), 3);
    EXPECT_EQ(f.Zahlenformat, "0.000000");  // Leerwert among the prices
    EXPECT_EQ(zelle(f, 0, 1), "1,500000");
    EXPECT_EQ(zelle(f, 0, 2), "999");
    EXPECT_EQ(zelle(f, 1, 1), "K/A");
    EXPECT_EQ(zelle(f, 1, 2), "2.500.000");
    EXPECT_EQ(zelle(f, 2, 2), "K/A");
    EXPECT_EQ(f.DateiInfo2->text().toStdString(), "03 Kurse (0,9KB)");

    // A recorder appends; the rows come with Aktualisieren, the current row stays.
    f.SetzeAktuelleZeile(1);
    auto mehr = v;
    for (int i = 0; i < 5; ++i) mehr.push_back({46001.0 + i, 3, 3});
    test::schreibeTickdatei(pfad_, mehr);
    EXPECT_EQ(f.Modell->rowCount(), 3);
    f.btnAktualisieren->click();
    EXPECT_EQ(f.AnzahlKurse, 8);
    EXPECT_EQ(f.AktuelleZeile(), 1);
    EXPECT_EQ(zelle(f, 7, 0), "14.12.2025 00:00:00");

    // Header only: no rows; the buttons work.
    test::schreibeTickdatei(pfad_, {});
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    EXPECT_EQ(f.AnzahlKurse, 0);
    f.btnNachkommas[0]->click();
    f.btnNachkommas[1]->click();
    f.btnAktualisieren->click();
    // 855 bytes: refused.
    schreibeAtomar(pfad_, test::tickBytes({}).substr(0, 855));
    EXPECT_FALSE(f.Initialisieren(pfad_, true));
}

TEST_F(Fenster, ZellenEditSchreibtNurSeinenPlatz) {
    std::vector<Tickdatensatz> v = {{46000.25, 1, 10}, {46000.5, 2, 20}};
    test::schreibeTickdatei(pfad_, v);
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    EXPECT_TRUE(f.Modell->setData(f.Modell->index(1, 1), QStringLiteral("12,5"), Qt::EditRole));
    v[1].Kurs = 12.5f;
    EXPECT_EQ(*leseDatei(pfad_), test::tickBytes(v));
    EXPECT_FALSE(f.Modell->setData(f.Modell->index(1, 2), QStringLiteral("viel"), Qt::EditRole));
    EXPECT_EQ(*leseDatei(pfad_), test::tickBytes(v));
    f.btnNachkommas[0]->click();
    EXPECT_EQ(zelle(f, 1, 1), "12,5");

    // An edit whose window closes while events run writes nothing.
    auto* g = new frmDatenInspektor;
    ASSERT_TRUE(g->Initialisieren(pfad_, true));
    QPointer<Tickmodell> m = g->Modell;
    QTimer::singleShot(0, [g] { delete g; });
    EXPECT_FALSE(m->setData(m->index(0, 1), QStringLiteral("99"), Qt::EditRole));
    EXPECT_TRUE(m.isNull());
    EXPECT_EQ(*leseDatei(pfad_), test::tickBytes(v));
}

TEST_F(Fenster, ErsteSeiteMitEinemLesezugriff) {
    test::schreibeTickdatei(pfad_, test::folge(5000));
    frmDatenInspektor f;
    f.resize(500, 600);
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Modell->leseZugriffe(), 1);
    f.GeheZuZeile(4000);
    EXPECT_EQ(f.AktuelleZeile(), 4000);
    f.GeheZuZeile(999999);
    EXPECT_EQ(f.AktuelleZeile(), 4999);
    f.Okay->click();
}

// The view holds a window of rows; the whole file is reached through its
// scroll bar, and current and marked rows keep their records.
TEST_F(Fenster, FensterUeberGrosseDatei) {
    test::schreibeTickdatei(pfad_, test::folge(100000));
    frmDatenInspektor f;
    f.resize(500, 600);
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Modell->rowCount(), Tickmodell::Fensterzeilen);
    auto markiere = [&](std::int64_t z) {
        f.Tabelle->selectionModel()->select(f.Modell->index(static_cast<int>(z - f.Modell->ab()), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    f.GeheZuZeile(10);
    markiere(10);
    f.GeheZuZeile(90000);
    markiere(90000);
    EXPECT_EQ(f.AktuelleZeile(), 90000);
    EXPECT_EQ(zelle(f, static_cast<int>(90000 - f.Modell->ab()), 2), "90.000");
    EXPECT_EQ(f.MarkierteZeilen(), (std::vector<std::int64_t>{10, 90000}));
    EXPECT_NEAR(static_cast<double>(f.Rollbalken->value()), 90000.0, 50.0);

    f.Rollbalken->setValue(55555);
    EXPECT_EQ(f.ErsteSichtbareZeile(), 55555);
    EXPECT_EQ(f.AktuelleZeile(), 90000);
    f.Rollbalken->setValue(0);
    EXPECT_EQ(f.ErsteSichtbareZeile(), 0);
    EXPECT_TRUE(f.Tabelle->selectionModel()->isRowSelected(10, {}));
    EXPECT_EQ(f.MarkierteZeilen(), (std::vector<std::int64_t>{10, 90000}));
    f.Rollbalken->setValue(f.Rollbalken->maximum());
    EXPECT_EQ(zelle(f, f.Modell->rowCount() - 1, 2), "99.999");
    f.Okay->click();
}

TEST_F(Fenster, SchliessenSpeichertGroesseEinmal) {
    test::schreibeTickdatei(pfad_, test::folge(3));
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    int geschlossen = 0;
    QObject::connect(&f, &frmDatenInspektor::Schliessen, [&] { ++geschlossen; });
    f.show();
    f.close();
    f.Okay->click();
    EXPECT_EQ(geschlossen, 1);
    EXPECT_FALSE(f.Dateiobjekt.IsOpen());
    EXPECT_NE(registry::lese("Kelmoran", "Dateninspektor", "Breite", ""), "");
    EXPECT_NE(registry::lese("Kelmoran", "Dateninspektor", "Hoehe", ""), "");
}

TEST_F(Fenster, RegistryNurFuerOffeneNichtModaleSitzungen) {
    test::schreibeTickdatei(pfad_, test::folge(10));
    auto& r = Hauptmodul::cDateninspektoren();
    EXPECT_EQ(Hauptmodul::NeuerSchluessel().substr(0, 7), "000000-");

    ShowDateninspektor(pfad_, &aufrufer_, 0, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->ID.size(), 27u);
    EXPECT_EQ(r[0]->ID.substr(0, 6), "000000");
    frmDatenInspektor* erstes = r[0]->fenster();
    ASSERT_TRUE(erstes && erstes->isVisible());

    // The same file in other letters: the open window comes forward.
    QWidget zweiter;
    std::string anders = pfad_;
    anders.replace(anders.size() - 7, 7, "abc.vqx");
    ShowDateninspektor(anders, &zweiter, 46000.0 + 5.0 / 86400, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->ParentHwnd.data(), &zweiter);
    EXPECT_EQ(erstes->AktuelleZeile(), 5);

    // A second file; a file too short (no window, no message, not kept); a
    // modal call (kept only while it runs).
    const std::string b = ordner_ / "B.VQX";
    test::schreibeTickdatei(b, test::folge(2));
    ShowDateninspektor(b, &aufrufer_, 0, true);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]->ID.substr(0, 6), "000001");
    const std::string kurz = ordner_ / "K.VQX";
    schreibeAtomar(kurz, std::string(855, 'x'));
    ShowDateninspektor(kurz, &aufrufer_, 0, true);
    EXPECT_EQ(r.size(), 2u);
    EXPECT_TRUE(antwort_.fragen.empty());
    QTimer::singleShot(0, [] {
        if (auto* w = qobject_cast<frmDatenInspektor*>(QApplication::activeModalWidget())) w->Okay->click();
    });
    ShowDateninspektor(b, &aufrufer_, 0, false);
    EXPECT_EQ(r.size(), 2u);

    // Messages for an empty path and a missing file.
    ShowDateninspektor("", &aufrufer_, 0, true);
    ShowDateninspektor(ordner_ / "fehlt.VQX", &aufrufer_, 0, true);
    test::schreibeTickdatei(ordner_ / ".versteckt.VQX", test::folge(2));
    ShowDateninspektor(ordner_ / ".versteckt.VQX", &aufrufer_, 0, true);
    ASSERT_EQ(antwort_.fragen.size(), 3u);
    EXPECT_EQ(antwort_.fragen[0].text, "Keine Datei zum Bearbeiten im Dateninspektor angegeben!");
    EXPECT_EQ(antwort_.fragen[1].text, "Die gesuchte Datei wurde vom Dateninspektor nicht gefunden!");
    EXPECT_EQ(antwort_.fragen[2].text, antwort_.fragen[1].text);
    EXPECT_EQ(r.size(), 2u);

    // Clear by owner: the unknown owner changes nothing.
    QWidget niemand;
    ClearDateninspektor(&niemand);
    EXPECT_EQ(r.size(), 2u);
    ClearDateninspektor(&aufrufer_);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->ParentHwnd.data(), &zweiter);

    // Closing the window from its title bar ends the session.
    r[0]->fenster()->close();
    EXPECT_TRUE(r.empty());
    ShowDateninspektor(pfad_, &aufrufer_, 0, true);
    EXPECT_EQ(r.size(), 1u);
}

TEST_F(Fenster, SchritteUndStartdatum) {
    const double t0 = 46000.0 + 10.0 / 24;  // 10:00
    std::vector<Tickdatensatz> v;
    for (int i = 0; i < 240; ++i) v.push_back({t0 + i / 1440.0, 1, 1});  // a minute apart, 10:00 to 13:59
    test::schreibeTickdatei(pfad_, v);
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));

    // No current row: the user is asked to choose one.
    f.ScrollDatenDown[0]->click();
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text, "Legen Sie bitte zunächst die aktuelle Zeile fest (durch Klicken mit der "
                                       "Maus in die Datentabelle).");
    f.SetzeAktuelleZeile(30);
    f.ScrollDatenDown[0]->click();  // 11:00
    EXPECT_EQ(f.AktuelleZeile(), 60);
    f.ScrollDatenUp[0]->click();  // the last record before 11:00
    EXPECT_EQ(f.AktuelleZeile(), 59);

    // A step past the end reloads and takes in what was appended.
    for (int i = 240; i < 250; ++i) v.push_back({t0 + i / 1440.0, 1, 1});
    test::schreibeTickdatei(pfad_, v);
    f.ScrollDatenDown[1]->click();
    EXPECT_EQ(f.AnzahlKurse, 250);
    EXPECT_EQ(f.AktuelleZeile(), 59);

    f.SucheStartDatum(t0 + 100.5 / 1440);
    EXPECT_EQ(f.AktuelleZeile(), 101);
    EXPECT_EQ(antwort_.fragen.size(), 1u);
}

// The current row as the user sees it: the arrow in its record selector
// and a tint, whole inside the table with one record above it.
struct Zeilenbild {
    frmDatenInspektor& f;
    bool pfeil(std::int64_t zeile) const {
        return !f.Modell
                    ->headerData(static_cast<int>(zeile - f.Modell->ab()), Qt::Vertical,
                                 Qt::DisplayRole)
                    .toString()
                    .isEmpty();
    }
    bool getoent(std::int64_t zeile) const {
        return f.Modell
            ->data(f.Modell->index(static_cast<int>(zeile - f.Modell->ab()), 1), Qt::BackgroundRole)
            .isValid();
    }
    bool ganz(std::int64_t zeile) const {
        const QRect r =
            f.Tabelle->visualRect(f.Modell->index(static_cast<int>(zeile - f.Modell->ab()), 0));
        return r.isValid() && r.top() >= 0 &&
               r.top() + r.height() <= f.Tabelle->viewport()->height();
    }
    bool markiert(std::int64_t zeile) const {
        return f.Tabelle->selectionModel()->isRowSelected(static_cast<int>(zeile - f.Modell->ab()));
    }
};

TEST_F(Fenster, SchritteMitUndOhneZiel) {
    const double t0 = 46000.0 + 10.0 / 24;  // 10:00
    std::vector<Tickdatensatz> v;
    for (int i = 0; i < 240; ++i) v.push_back({t0 + i / 1440.0, 1, 1});  // a minute apart
    test::schreibeTickdatei(pfad_, v);
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const Zeilenbild bild{f};
    // The user clicks row 30.
    f.Tabelle->selectionModel()->setCurrentIndex(
        f.Modell->index(30, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(f.AktuelleZeile(), 30);
    EXPECT_TRUE(bild.pfeil(30) && bild.getoent(30));

    // No target: a day forward (past the end, the table is reloaded), an hour
    // back (no record before 10:00). The row stays current and marked.
    for (auto* knopf : {f.ScrollDatenDown[1], f.ScrollDatenUp[0], f.ScrollDatenDown[3]}) {
        knopf->click();
        EXPECT_EQ(f.AktuelleZeile(), 30);
        EXPECT_TRUE(bild.markiert(30));
        EXPECT_EQ(f.MarkierteZeilen(), std::vector<std::int64_t>{30});
        EXPECT_TRUE(bild.pfeil(30) && bild.getoent(30));
    }

    // A target: an hour forward, 11:00. It is current, shown whole with the
    // record before it above; the marked row stays marked.
    f.ScrollDatenDown[0]->click();
    ASSERT_EQ(f.AktuelleZeile(), 60);
    EXPECT_TRUE(bild.ganz(60));
    EXPECT_EQ(f.ErsteSichtbareZeile(), 59);
    EXPECT_TRUE(bild.pfeil(60) && bild.getoent(60));
    EXPECT_FALSE(bild.pfeil(30) || bild.getoent(30));
    EXPECT_EQ(f.MarkierteZeilen(), std::vector<std::int64_t>{30});

    // The last record as the target: reloaded, and there.
    f.SetzeAktuelleZeile(200);      // 13:20
    f.ScrollDatenDown[0]->click();  // 14:00: nothing; then 13:59 is before it
    EXPECT_EQ(f.AktuelleZeile(), 200);
    f.ScrollDatenUp[0]->click();
    EXPECT_EQ(f.AktuelleZeile(), 179);  // 12:59
    EXPECT_TRUE(bild.ganz(179));
    EXPECT_TRUE(antwort_.fragen.empty());
}

// datascope FILE DATE: the first record of the moment is the current row,
// whole, with the one before it above, also after the window has settled.
TEST_F(Fenster, OeffnenAnEinemDatum) {
    const double t0 = oleDatum(2026, 12, 13) + oleZeit(16, 0, 0);
    test::schreibeTickdatei(pfad_, test::folge(1800, t0, 2.0 / 86400));
    ShowDateninspektor(pfad_, &aufrufer_, t0 + 27 * 60.0 / 86400, true);
    ASSERT_EQ(Hauptmodul::cDateninspektoren().size(), 1u);
    frmDatenInspektor* f = Hauptmodul::cDateninspektoren()[0]->fenster();
    ASSERT_TRUE(f && QTest::qWaitForWindowExposed(f));
    for (int runde = 0; runde < 2; ++runde) {
        EXPECT_EQ(f->AktuelleZeile(), 810);
        const Zeilenbild bild{*f};
        EXPECT_TRUE(bild.ganz(810));
        EXPECT_EQ(f->ErsteSichtbareZeile(), 809);
        EXPECT_TRUE(bild.pfeil(810) && bild.getoent(810));
        QTest::qWait(50);
    }
}

TEST_F(Fenster, UmschreibrahmenLaedtNeuUndBegrenztDieZeile) {
    test::schreibeTickdatei(pfad_, test::folge(100));
    frmDatenInspektor f;
    ASSERT_TRUE(f.Initialisieren(pfad_, true));
    f.SetzeAktuelleZeile(80);
    bool offenWaehrend = true;
    f.Umschreibrahmen([&] {
        offenWaehrend = f.Dateiobjekt.IsOpen();
        Umschreibauftrag u;
        u.pfad = pfad_;
        u.satz = [](std::int64_t i, Tickdatensatz&, Satzausgabe&) { return i < 50; };
        EXPECT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    });
    EXPECT_FALSE(offenWaehrend);
    EXPECT_TRUE(f.Dateiobjekt.IsOpen());
    EXPECT_EQ(f.AnzahlKurse, 50);
    EXPECT_EQ(f.AktuelleZeile(), 49);
    EXPECT_EQ(f.DateiInfo2->text().toStdString(), "50 Kurse (1,6KB)");
    // The operation buttons wait for their operations.
    EXPECT_FALSE(f.btnDatenkorrektur->isEnabled());
    EXPECT_TRUE(f.btnAktualisieren->isEnabled());
}

TEST_F(Fenster, GroesseAusDenEinstellungen) {
    test::schreibeTickdatei(pfad_, test::folge(3));
    registry::schreibe("Kelmoran", "Dateninspektor", "Breite", "7000");
    registry::schreibe("Kelmoran", "Dateninspektor", "Hoehe", "8000");
    ShowDateninspektor(pfad_, &aufrufer_, 0, true);
    auto& r = Hauptmodul::cDateninspektoren();
    ASSERT_EQ(r.size(), 1u);
    // The stored size is the outer one, the frame included (the offscreen
    // platform frames a shown window too): closed and opened again unchanged,
    // the window keeps it.
    EXPECT_EQ(r[0]->fenster()->frameGeometry().size(), QSize(7000 / 15, 8000 / 15));
    for (int mal = 0; mal < 2; ++mal) {
        r[0]->fenster()->Okay->click();
        ASSERT_TRUE(r.empty());
        EXPECT_EQ(registry::lese("Kelmoran", "Dateninspektor", "Breite", ""), std::to_string(7000 / 15 * 15));
        EXPECT_EQ(registry::lese("Kelmoran", "Dateninspektor", "Hoehe", ""), std::to_string(8000 / 15 * 15));
        ShowDateninspektor(pfad_, &aufrufer_, 0, true);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]->fenster()->frameGeometry().size(), QSize(7000 / 15, 8000 / 15));
    }
    // Sizes outside the window's limits are brought within them.
    ClearDateninspektor(&aufrufer_);
    registry::schreibe("Kelmoran", "Dateninspektor", "Breite", "9000");
    registry::schreibe("Kelmoran", "Dateninspektor", "Hoehe", "5000");
    ShowDateninspektor(pfad_, &aufrufer_, 0, true);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->fenster()->size(), QSize(8000 / 15, 6700 / 15));
    // No number: an error, no window.
    ClearDateninspektor(&aufrufer_);
    registry::schreibe("Kelmoran", "Dateninspektor", "Breite", "breit");
    ShowDateninspektor(pfad_, &aufrufer_, 0, true);
    EXPECT_TRUE(r.empty());
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text.rfind("Fehler aufgetreten: ", 0), 0u);
    // A missing file is not created by looking at it.
    frmDatenInspektor f;
    EXPECT_FALSE(f.Initialisieren(ordner_ / "nicht.VQX", true));
    EXPECT_FALSE(dateiExistiert(ordner_ / "nicht.VQX"));
}

TEST(Platzierung, ZentriertUndAufDemBildschirm) {
    const QSize schirm(1000, 800);
    EXPECT_EQ(Hauptmodul::Platzierung({100, 100}, {400, 400}, {200, 200}, schirm), QPoint(200, 200));
    EXPECT_EQ(Hauptmodul::Platzierung({0, 0}, {100, 100}, {300, 300}, schirm), QPoint(0, 0));
    // 500 twips (33 pixels) above the lower edge at the least.
    EXPECT_EQ(Hauptmodul::Platzierung({800, 700}, {200, 200}, {300, 300}, schirm), QPoint(700, 800 - 300 - 33));
}

TEST(Meldungsbox, KnoepfeErgebnisseUndEscape) {
    // set, buttons, captions with results, the button Escape presses
    struct Fall {
        int satz;
        int anzahl;
        std::vector<std::pair<std::string, int>> knoepfe;
        int escape;
    };
    const Fall faelle[] = {
        {0, 1, {{"OK", 1}}, 0},
        {1, 2, {{"OK", 1}, {"Abbrechen", 2}}, 1},
        {2, 2, {{"Abbrechen", 3}, {"Ignorieren", 5}}, 0},
        {3, 3, {{"Ja", 6}, {"Nein", 7}, {"Abbrechen", 2}}, 2},
        {4, 2, {{"Ja", 6}, {"Nein", 7}}, 1},
        {5, 2, {{"Wiederholen", 4}, {"Abbrechen", 2}}, 1},
        {6, 1, {{"OK", 1}}, -1},
        {15, 1, {{"OK", 1}}, -1},
    };
    for (const auto& f : faelle) {
        const Knopfsatz k = knopfsatz(f.satz);
        EXPECT_EQ(k.anzahl, f.anzahl) << f.satz;
        EXPECT_EQ(k.abbruch, f.escape) << f.satz;
        for (int i = 0; i < f.anzahl; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            const char* text = k.beschriftung[idx] ? k.beschriftung[idx] : (i == 1 ? "Abbrechen" : "OK");
            EXPECT_EQ(text, f.knoepfe[idx].first) << f.satz << "/" << i;
            EXPECT_EQ(knopfErgebnis(i, f.satz), f.knoepfe[idx].second) << f.satz << "/" << i;
        }
    }
    // The second button as default: Enter answers "Nein" in the Ja/Nein set.
    EXPECT_EQ(Standardergebnis(meldung::JaNein + meldung::ZweiterStandard), meldung::ErgebnisNein);
    EXPECT_EQ(Standardergebnis(16), meldung::ErgebnisOK);
}

}  // namespace
}  // namespace vqx
