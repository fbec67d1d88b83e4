// rec_taipan's options: the reader, the checks of the settings dialog, its
// tick-index part, what a confirmation saves and subscribes anew, and the
// dialog offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <clocale>

#include "platform/oledate.h"
#include "platform/registry.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/fenster/frmVQXEinstellungen.h"
#include "taipan/tests/testhilfe.h"
#include "taipan/tickindex/tickindex.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

// Records what is asked of a realtime object: abos keeps number and bid/ask flag in call order,
// beendet the single cancellations, beendeAlle the count of full ones. The number keeps its sign,
// which the market depth test relies on.
class EinstellungsRealtime : public taipan::TPRealtime {
public:
    int beendeAlle = 0;
    std::vector<std::int32_t> beendet;
    std::vector<std::pair<std::int32_t, bool>> abos;
    void Abonniere(std::int32_t nr, bool ba) override { abos.emplace_back(nr, ba); }
    void BeendeAbo(std::int32_t nr) override { beendet.push_back(nr); }
    void BeendeAlle() override { ++beendeAlle; }
    void Verbinde(taipan::RealtimeEreignisse*) override {}
};

using Abos = std::vector<std::pair<std::int32_t, bool>>;

// Replaces the dialog's services by members of the fixture, so a test sets what the services
// answer and reads what they were told. zeitgeberMs plays the timer here: above 0 it counts as
// running, 0 means stopped.
class EinstellungenTest : public test::ModulTest {
protected:
    EinstellungenTest() {
        dienste.NeustartProgrammVorhanden = [this] { return neustartVorhanden; };
        dienste.TickIndexZeitgeberAktiv = [this] { return zeitgeberMs > 0; };
        dienste.StarteTickIndexZeitgeber = [this](int ms) {
            zeitgeberMs = ms;
            ++zeitgeberStarts;
        };
        dienste.StoppeTickIndexZeitgeber = [this] { zeitgeberMs = 0; };
        Hauptfenster.TitelInfoAktualisieren = [this](bool) { ++titelzeilen; };
    }
    ~EinstellungenTest() override { TickIndexNeuerLauf(); }

    // The default "fehlt" tells a key that was not written from one saved as "0".
    std::string lese(const char* s, const char* k) { return registry::lese(AppName, s, k, "fehlt"); }
    // One index with the members 7 and 8 on a counting second object.
    std::shared_ptr<EinstellungsRealtime> indexMitZweiTiteln() {
        auto index = std::make_shared<clTickindex>();
        index->IndexName = "DAX-Breite";
        for (std::int32_t nr : {7, 8}) {
            auto t = std::make_shared<clTickindexTitel>();
            t->SymbolNr = nr;
            index->fuegeAn(t);
        }
        // Both globals have to be filled: Tickindexsammlung holds the members to subscribe,
        // RealtimeDaten2 receives the calls.
        Tickindexsammlung.fuegeAn(index);
        auto rt = std::make_shared<EinstellungsRealtime>();
        RealtimeDaten2 = rt;
        return rt;
    }
    // Built from default options and not from Optionen, so it does not depend on what a test
    // changed before.
    static Einstellungseingaben gueltig() { return EingabenAusOptionen(Optionen_t{}); }

    Einstellungsdienste dienste;
    bool neustartVorhanden = true;
    int zeitgeberMs = 0;
    int zeitgeberStarts = 0;
    int titelzeilen = 0;
};

TEST_F(EinstellungenTest, ReaderTakesAnyNonZeroNumberAsOn) {
    // -1 counts as on too, and text without a number counts as off rather than as an error. The
    // three keys lie in different sections.
    for (auto [text, an] : {std::pair{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"abc", false}, {"", false}}) {
        registry::schreibe(AppName, "Optionen", "Markttiefe", text);
        registry::schreibe(AppName, "UmsatzFilter", "DIVOAndere", text);
        registry::schreibe(AppName, "Tick-Index", "Berechnen", text);
        LeseOptionen();
        EXPECT_EQ(Optionen.Markttiefe, an) << text;
        EXPECT_EQ(Optionen.DIVOAndere, an) << text;
        EXPECT_EQ(Optionen.TickIndexBerechnen, an) << text;
    }
    // Defaults of missing keys.
    NeuerLauf();
    LeseOptionen();
    EXPECT_EQ(Optionen.NeustartBackfillTage, 1);
    EXPECT_EQ(Optionen.TickIndexIntervall, 2.0f);
    EXPECT_FALSE(Optionen.IndiKurseAufzeichnen);
}

// Each text goes through both readers, as their ranges and results differ. "2,5" gives 2 days and
// "3,5" gives 4, since halves go to the even number, while the interval keeps 2.5 and 3.5. "600,4"
// rounds to 600 and passes with its fraction; "600,6" rounds to 601 and fails.
TEST_F(EinstellungenTest, TextChecks) {
    struct Fall {
        const char* text;
        bool tageOk;
        std::int32_t tage;
        bool intervallOk;
        float sekunden;
    };
    // German number format, as the user types it.
    for (const Fall& f : {Fall{"0", true, 0, false, 0}, Fall{"20", true, 20, true, 20}, Fall{"21", false, 0, true, 21},
                          Fall{"-1", false, 0, false, 0}, Fall{"", false, 0, false, 0}, Fall{"abc", false, 0, false, 0},
                          Fall{"2,5", true, 2, true, 2.5f}, Fall{"3,5", true, 4, true, 3.5f},
                          Fall{"0,4", true, 0, false, 0}, Fall{"1", true, 1, true, 1},
                          Fall{"600", false, 0, true, 600}, Fall{"600,4", false, 0, true, 600.4f},
                          Fall{"600,6", false, 0, false, 0}}) {
        // -99 lies outside both ranges, so a reader that reports success without writing its
        // output is caught.
        std::int32_t tage = -99;
        float sekunden = -99;
        EXPECT_EQ(LeseBackfillTage(f.text, tage), f.tageOk) << f.text;
        if (f.tageOk) {
            EXPECT_EQ(tage, f.tage) << f.text;
        }
        EXPECT_EQ(LeseTickindexIntervall(f.text, sekunden), f.intervallOk) << f.text;
        if (f.intervallOk) {
            EXPECT_EQ(sekunden, f.sekunden) << f.text;
        }
    }
}

// Three confirmations in a row on the same options and registry: a missing restart program, days
// out of range, then a refused interval. Each builds on what the one before has left in memory and
// in the keys.
TEST_F(EinstellungenTest, OkChecksInOrderAndAlwaysSavesTheTickIndexKeys) {
    // Even with a locale that uses the decimal comma, the interval must be saved as "600.4" with a
    // point.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    Einstellungseingaben e = gueltig();
    e.optTickindizesBerechnen = true;
    e.txtTickindexIntervall = "600,4";
    e.optNeustartBeiUhrzeit = true;
    neustartVorhanden = false;
    // This service shows a message of its own before it answers, so two messages are expected, the
    // dialog's being the second.
    dienste.NeustartProgrammVorhanden = [this] {
        if (!neustartVorhanden) ZeigeSystemMeldung("restarter.exe fehlt");  // the tool's own message
        return neustartVorhanden;
    };
    EXPECT_FALSE(BestaetigeEinstellungen(e, dienste));
    ASSERT_EQ(antworten_.fragen.size(), 2u);
    EXPECT_EQ(antworten_.fragen[0].text, "restarter.exe fehlt");
    EXPECT_EQ(antworten_.fragen[1].text, einstellungstext::BeiUhrzeit);
    // The tick-index part is applied and saved even though the dialog stays open.
    EXPECT_EQ(lese("Tick-Index", "Berechnen"), "1");
    EXPECT_EQ(lese("Tick-Index", "Intervall"), "600.4");
    std::setlocale(LC_ALL, "C");

    antworten_.fragen.clear();
    neustartVorhanden = true;
    e.txtAutoBackfillTage = "21";
    EXPECT_FALSE(BestaetigeEinstellungen(e, dienste));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, einstellungstext::BackfillTage);

    // A refused interval does not hold the dialog: the old settings stay and are saved.
    antworten_.fragen.clear();
    e.txtAutoBackfillTage = "20";
    // Rounds to 0 and is refused before anything is taken over, so the switch turned off on the
    // next line has no effect either.
    e.txtTickindexIntervall = "0,4";
    e.optTickindizesBerechnen = false;
    // True although a message was shown: the days and the restart program are in order, and the
    // interval does not count here.
    EXPECT_TRUE(BestaetigeEinstellungen(e, dienste));
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text, einstellungstext::Intervall);
    EXPECT_TRUE(Optionen.TickIndexBerechnen);
    EXPECT_EQ(Optionen.TickIndexIntervall, 600.4f);
    EXPECT_EQ(lese("Tick-Index", "Berechnen"), "1");
    EXPECT_EQ(lese("Tick-Index", "Intervall"), "600.4");
}

// NeuerLauf followed by LeseOptionen plays a program restart: the interval has to come back as the
// same float after its way through the registry text.
TEST_F(EinstellungenTest, IntervalKeptAcrossARestart) {
    for (auto [eingabe, gespeichert, gelesen] :
         {std::tuple{"600,4", "600.4", 600.4f}, {"2", "2", 2.0f}, {"1,25", "1.25", 1.25f}}) {
        Einstellungseingaben e = gueltig();
        e.txtTickindexIntervall = eingabe;
        ASSERT_TRUE(BestaetigeEinstellungen(e, dienste));
        EXPECT_EQ(lese("Tick-Index", "Intervall"), gespeichert);
        NeuerLauf();
        LeseOptionen();
        EXPECT_EQ(Optionen.TickIndexIntervall, gelesen);
    }
    // A value an older version wrote in the German format reads as before: its whole part.
    registry::schreibe(AppName, "Tick-Index", "Intervall", "600,4");
    // Reading ends at the comma, because the saved form uses a point.
    LeseOptionen();
    EXPECT_EQ(Optionen.TickIndexIntervall, 600.0f);
}

// One sequence through the cases of UebernehmeTickIndexEingaben. Each step depends on the timer
// state and the interval left by the step before, so the steps cannot be reordered.
TEST_F(EinstellungenTest, TickIndexSwitching) {
    auto rt = indexMitZweiTiteln();
    Einstellungseingaben e = gueltig();
    e.optTickindizesBerechnen = true;
    e.txtTickindexIntervall = "2";

    // On: the members subscribed (trades only) and the timer started.
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, true, dienste));
    // zeitgeberMs was 0, so neu came out true and the members were subscribed although the dialog
    // counted as confirmed.
    EXPECT_TRUE(Optionen.TickIndexBerechnen);
    EXPECT_EQ(rt->abos, (Abos{{7, false}, {8, false}}));
    EXPECT_EQ(zeitgeberMs, 2000);
    EXPECT_EQ(titelzeilen, 1);

    // Confirmed again while running: nothing subscribed anew, the timer left alone.
    rt->abos.clear();
    const int starts = zeitgeberStarts;
    // The timer runs and the interval is still 2, so neither condition for
    // StarteTickIndexZeitgeber holds.
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, true, dienste));
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(zeitgeberStarts, starts);

    // A new interval while running applies at once, still without subscribing.
    e.txtTickindexIntervall = "2,5";
    // neu stays false here; the change from 2 to 2.5 alone restarts the timer, with 2500 ms.
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, true, dienste));
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(zeitgeberMs, 2500);

    // After the editor: everything subscribed anew.
    const int beendet = rt->beendeAlle;
    // bestaetigt false makes neu true even with a running timer: the old subscriptions end as a
    // whole, then both members are subscribed again.
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, false, dienste));
    EXPECT_EQ(rt->beendeAlle, beendet + 1);
    EXPECT_EQ(rt->abos, (Abos{{7, false}, {8, false}}));

    // Off: subscriptions ended, timer stopped.
    e.optTickindizesBerechnen = false;
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, true, dienste));
    EXPECT_FALSE(Optionen.TickIndexBerechnen);
    EXPECT_EQ(rt->beendeAlle, beendet + 2);
    EXPECT_EQ(zeitgeberMs, 0);

    // A refused interval changes nothing.
    e.optTickindizesBerechnen = true;
    e.txtTickindexIntervall = "601";
    rt->abos.clear();
    // The interval is checked before anything else, so the switch set to on above is not taken
    // either.
    EXPECT_FALSE(UebernehmeTickIndexEingaben(e, true, dienste));
    EXPECT_FALSE(Optionen.TickIndexBerechnen);
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(zeitgeberMs, 0);
}

// The switch alone must not create a realtime object. The timer starts with the default of 2
// seconds, but its tick finds no index and leaves WartendeTitel empty.
TEST_F(EinstellungenTest, TickIndicesOnWithoutAnyIndexSubscribeAndWriteNothing) {
    Einstellungseingaben e = gueltig();
    e.optTickindizesBerechnen = true;
    ASSERT_TRUE(UebernehmeTickIndexEingaben(e, true, dienste));
    EXPECT_EQ(RealtimeDaten2, nullptr);
    EXPECT_EQ(zeitgeberMs, 2000);
    TickIndexZeitgeber_Timer();
    EXPECT_TRUE(WartendeTitel.empty());
}

// Calls UebernimmEinstellungen without the checks of "OK" and looks at memory, then at the keys,
// then at a new start from those keys. The tick-index keys are absent from the list because this
// function does not write them.
TEST_F(EinstellungenTest, ConfirmationSavesEveryKey) {
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    Einstellungseingaben e = gueltig();
    e.optIndiKurseAufzeichnen = e.optTicksZusammenfassen = e.optUmsatzfilterAndere = e.optNeustartBeiUhrzeit = true;
    e.NeustartUhrzeit = oleDatum(2026, 3, 10) + oleZeit(3, 15, 0);  // a value with a date keeps its time
    e.txtAutoBackfillTage = "2,5";
    UebernimmEinstellungen(e);
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(Optionen.IndiKurseAufzeichnen && Optionen.TicksZusammenfassen && Optionen.DIVOAndere);
    EXPECT_FALSE(Optionen.DIVOBezahlt || Optionen.NurBAVSpeichern || Optionen.Markttiefe);
    EXPECT_DOUBLE_EQ(Optionen.AutoNeustartUhrzeit, oleZeit(3, 15, 0));
    EXPECT_EQ(Optionen.NeustartBackfillTage, 2);
    const std::vector<std::tuple<const char*, const char*, const char*>> erwartet{
        {"Optionen", "NurBAVSpeichern", "0"},      {"Optionen", "TicksZusammenfassen", "1"},
        {"Optionen", "IndiKurseAufzeichnen", "1"}, {"UmsatzFilter", "DIVOBezahlt", "0"},
        {"UmsatzFilter", "DIVOAndere", "1"},       {"Optionen", "AutoDatenpflege", "0"},
        {"Optionen", "Markttiefe", "0"},           {"Optionen", "DoAutoNeustart", "1"},
        {"Optionen", "AutoNeustartUhrzeit", "03:15:00"}, {"Optionen", "NeustartBackfillTage", "2"}};
    for (auto [s, k, w] : erwartet) EXPECT_EQ(lese(s, k), w) << k;
    // What was saved is what start-up reads.
    const Optionen_t vorher = Optionen;
    NeuerLauf();
    LeseOptionen();
    // Runs after LeseOptionen, which fills DoAutoNeustart; false means that the saved "03:15:00"
    // was readable.
    ASSERT_FALSE(LeseNeustartOptionen());
    EXPECT_EQ(Optionen.DoAutoNeustart, vorher.DoAutoNeustart);
    EXPECT_DOUBLE_EQ(Optionen.AutoNeustartUhrzeit, vorher.AutoNeustartUhrzeit);
    EXPECT_EQ(Optionen.NeustartBackfillTage, 2);
}

// Four titles cover the filter: 11 and 14 are active with bid/ask, 12 is inactive, 13 has no
// bid/ask. Only 11 and 14 may appear in the records.
TEST_F(EinstellungenTest, DepthChangeResubscribesOnlyActiveBidAskTitles) {
    auto rt = std::make_shared<EinstellungsRealtime>();
    RealtimeDaten = rt;
    for (auto [nr, aktiv, ba] : {std::tuple{11, true, true}, {12, false, true}, {13, true, false}, {14, true, true}}) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->setzeAktiv(aktiv);
        t->BidAsk = ba;
        Titelsammlung.fuegeAn(t);
    }
    // Taken from the current options, so the market depth cannot differ on the first call; the
    // keys are written all the same.
    Einstellungseingaben e = EingabenAusOptionen(Optionen);
    UebernimmEinstellungen(e);  // unchanged: nobody subscribed anew
    EXPECT_TRUE(rt->abos.empty());
    EXPECT_EQ(lese("Optionen", "Markttiefe"), "0");

    e.optMarkttiefe = true;
    UebernimmEinstellungen(e);
    EXPECT_EQ(rt->beendet, (std::vector<std::int32_t>{11, 14}));
    EXPECT_EQ(rt->abos, (Abos{{11, true}, {14, true}}));  // with depth now

    rt->abos.clear();
    e.optMarkttiefe = false;
    UebernimmEinstellungen(e);
    // Without market depth the number arrives negated.
    EXPECT_EQ(rt->abos, (Abos{{-11, true}, {-14, true}}));
}

// ---- the dialog offscreen ----------------------------------------------------------

class DialogTest : public EinstellungenTest {
protected:
    // Runs `tue` on the modal dialog once it is open.
    void beimDialog(std::function<void(frmVQXEinstellungen&)> tue) {
        // The zero timer fires once the dialog's own event loop runs, so beimDialog has to be
        // called before the dialog opens, as opening blocks until it closes. tue is captured by
        // value because this function has returned by then.
        QTimer::singleShot(0, [tue] {
            auto* d = qobject_cast<frmVQXEinstellungen*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            tue(*d);
        });
    }
};

TEST_F(DialogTest, LoadSetsTheControlsAndTheirEnabling) {
    frmVQXEinstellungen d;
    EXPECT_FALSE(d.btnTitelIndizesBearbeiten->isEnabled());  // no editor yet
    Optionen.Markttiefe = Optionen.DIVOBezahlt = true;
    Optionen.TickIndexIntervall = 600.4f;
    Optionen.NeustartBackfillTage = 3;
    Optionen.AutoNeustartUhrzeit = oleZeit(1, 2, 3);
    d.Lade(EingabenAusOptionen(Optionen));
    EXPECT_TRUE(d.optMarkttiefe->isChecked());
    EXPECT_TRUE(d.optUmsatzfilter[0]->isChecked());
    EXPECT_FALSE(d.optUmsatzfilter[1]->isChecked());
    EXPECT_EQ(d.txtTickindexIntervall->text(), QStringLiteral("600,4"));
    EXPECT_EQ(d.txtAutoBackfillTage->text(), QStringLiteral("3"));
    EXPECT_EQ(d.NeustartUhrzeit->time(), QTime(1, 2, 3));
    EXPECT_FALSE(d.txtTickindexIntervall->isEnabled());
    EXPECT_FALSE(d.NeustartUhrzeit->isEnabled());
    EXPECT_FALSE(d.txtAutoBackfillTage->isEnabled());
    // setChecked works without a mouse click, so the enabling has to follow the state of the box.
    d.optTickindizesBerechnen->setChecked(true);
    d.optNeustartBeiUhrzeit->setChecked(true);
    EXPECT_TRUE(d.txtTickindexIntervall->isEnabled());
    EXPECT_TRUE(d.NeustartUhrzeit->isEnabled());
    EXPECT_TRUE(d.txtAutoBackfillTage->isEnabled());
    EXPECT_EQ(d.Eingaben().NeustartUhrzeit, oleZeit(1, 2, 3));
}

// Goes the whole way from the main window's command to the registry: one showing is cancelled, the
// next is refused, corrected and confirmed without closing in between.
TEST_F(DialogTest, CommandOpensItConfirmTakesOverCancelChangesNothing) {
    registry::schreibe(AppName, "Hauptfenster", "Taskbar", "1");
    DIVO_Hauptfenster fenster;
    fenster.Programmende = [] {};
    EXPECT_FALSE(fenster.Befehl(1028)->isEnabled());
    DIVO_Befehle b = fenster.Befehle();
    b.ZeigeEinstellungen = ZeigeEinstellungen;
    fenster.SetzeBefehle(b);
    ASSERT_TRUE(fenster.Befehl(1028)->isEnabled());

    beimDialog([](frmVQXEinstellungen& d) {
        d.optNurBAVTitel->setChecked(true);
        d.Abbruch->click();
    });
    // Returns when the dialog has closed, so the function handed to beimDialog has run by the next
    // line.
    fenster.BefehlAusfuehren(1028);
    EXPECT_FALSE(Optionen.NurBAVSpeichern);
    EXPECT_EQ(lese("Optionen", "NurBAVSpeichern"), "fehlt");

    beimDialog([](frmVQXEinstellungen& d) {
        // Replaces the check for the restart program, whose file need not exist where the tests
        // run.
        d.Dienste.NeustartProgrammVorhanden = [] { return true; };
        d.optNurBAVTitel->setChecked(true);
        d.optTickindizesBerechnen->setChecked(true);
        d.txtTickindexIntervall->setText(QStringLiteral("5"));
        d.optNeustartBeiUhrzeit->setChecked(true);
        d.txtAutoBackfillTage->setText(QStringLiteral("-1"));
        // The tick-index part has already been applied with 5 seconds at this point; only the days
        // are refused.
        d.Okay->click();  // refused: stays open
        EXPECT_TRUE(d.isVisible());
        d.txtAutoBackfillTage->setText(QStringLiteral("4"));
        d.Okay->click();
    });
    fenster.BefehlAusfuehren(1028);
    EXPECT_TRUE(Optionen.NurBAVSpeichern);
    EXPECT_EQ(Optionen.NeustartBackfillTage, 4);
    EXPECT_EQ(lese("Optionen", "NurBAVSpeichern"), "1");
    EXPECT_EQ(lese("Tick-Index", "Intervall"), "5");
    // The main window's timer runs with the interval.
    EXPECT_TRUE(fenster.TickIndexZeitgeber->isActive());
    EXPECT_EQ(fenster.TickIndexZeitgeber->interval(), 5000);
    EXPECT_NE(antworten_.fragen.end(),
              std::find_if(antworten_.fragen.begin(), antworten_.fragen.end(),
                           [](const auto& f) { return f.text == einstellungstext::BackfillTage; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    fenster.Entlade();
}

TEST_F(DialogTest, EditorButtonAppliesTheTickIndicesEvenWhenCancelled) {
    auto rt = indexMitZweiTiteln();
    int editor = 0;
    // Has to be set before the dialog opens, since the button is disabled without an editor. This
    // one just counts its calls.
    ZeigeTickIndexEditor = [&] { ++editor; };
    beimDialog([](frmVQXEinstellungen& d) {
        ASSERT_TRUE(d.btnTitelIndizesBearbeiten->isEnabled());
        d.optTickindizesBerechnen->setChecked(true);
        d.btnTitelIndizesBearbeiten->click();
        d.Abbruch->click();
    });
    ZeigeEinstellungen();
    // The variable is global and its function refers to the local counter, so it must be emptied
    // before the test ends; the load test also expects the button disabled.
    ZeigeTickIndexEditor = nullptr;
    EXPECT_EQ(editor, 1);
    EXPECT_TRUE(Optionen.TickIndexBerechnen);  // applied...
    // Subscribed by the button, which applies the inputs with bestaetigt false; Abbruch does not
    // take that back.
    EXPECT_EQ(rt->abos, (Abos{{7, false}, {8, false}}));
    EXPECT_EQ(lese("Tick-Index", "Berechnen"), "fehlt");  // ...but saved only by OK
}

}  // namespace
