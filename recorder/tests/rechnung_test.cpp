#include <gtest/gtest.h>

#include "recorder/hauptfensterrechnung.h"

namespace vqx {
namespace {

TEST(Hauptlayout, InfobereichUndStatusliste) {
    struct Fall {
        int oben, unten, info;
        int erwartetInfo;
        bool statusSichtbar;
        int statusOben, statusHoehe;
    };
    const Fall faelle[] = {
        {0, 300, 70, 70, true, 70, 230},   // room for both
        {0, 60, 70, 60, false, 0, 0},      // lower than the info height: info takes all
        {0, 75, 70, 70, false, 0, 0},      // 5 pixels left: still hidden
        {0, 76, 70, 70, true, 70, 6},      // 6 pixels: the list comes back
        {30, 130, 70, 70, true, 100, 30},  // below the bars
        {0, 0, 70, 0, false, 0, 0},        // nothing free at all
    };
    for (const Fall& f : faelle) {
        const Hauptlayout l = berechneHauptlayout(0, f.oben, 500, f.unten, f.info);
        EXPECT_EQ(l.infoHoehe, f.erwartetInfo) << f.unten;
        EXPECT_EQ(l.statusSichtbar, f.statusSichtbar) << f.unten;
        if (f.statusSichtbar) {
            EXPECT_EQ(l.statusOben, f.statusOben) << f.unten;
            EXPECT_EQ(l.statusHoehe, f.statusHoehe) << f.unten;
        }
    }
}

TEST(Hauptlayout, KompakteAnsichtIst16PixelNiedriger) {
    EXPECT_EQ(infoHoeheFuerAnsicht(1, InfoDesignHoehe), InfoDesignHoehe - 16);
    EXPECT_EQ(infoHoeheFuerAnsicht(-1, InfoDesignHoehe), InfoDesignHoehe - 16);  // start-up passes -1
    EXPECT_EQ(infoHoeheFuerAnsicht(0, InfoDesignHoehe), InfoDesignHoehe);
}

TEST(Texte, TitelzeileMitRateUndDezimalkomma) {
    EXPECT_EQ(titelinfoZeile("12 Titel aktiviert, 5 mit Geld/Brief", 3.4f),
              "12 Titel aktiviert, 5 mit Geld/Brief (3,4 Ticks/s)");
    EXPECT_EQ(titelinfoZeile("0 Titel aktiviert, 0 mit Geld/Brief", 0.0f),
              "0 Titel aktiviert, 0 mit Geld/Brief (0,0 Ticks/s)");
    EXPECT_EQ(tickrateText(1234.56f), "1234,6");
    EXPECT_EQ(tickrateText(0.04f), "0,0");
}

TEST(Texte, TickzahlLeerBisZumErstenTick) {
    EXPECT_EQ(tickzahlText(0), "");
    EXPECT_EQ(tickzahlText(1), "1");
    EXPECT_EQ(tickzahlText(1234567), "1234567");
}

TEST(Monitorpane, DockKoord) {
    struct Fall {
        const char* text;
        PaneRechteck r;
    };
    const Fall faelle[] = {
        {"10\t20\t500\t400", {10, 20, 500, 400}},
        {"1.6\t2.5\t3.5\t-7", {2, 2, 4, -7}},  // rounded, halves to even
        {"", {0, 0, 480, 350}},
        {"10\t20\t500", {0, 0, 480, 350}},          // three parts
        {"10\t20\t500\t400\t9", {0, 0, 480, 350}},  // five parts
        {"10;20;500;400", {0, 0, 480, 350}},
        {"a\tb\tc\td", {0, 0, 0, 0}},  // four parts, no numbers: 0 each
    };
    for (const Fall& f : faelle) {
        const PaneRechteck r = leseDockKoord(f.text);
        EXPECT_EQ(r.links, f.r.links) << f.text;
        EXPECT_EQ(r.oben, f.r.oben) << f.text;
        EXPECT_EQ(r.rechts, f.r.rechts) << f.text;
        EXPECT_EQ(r.unten, f.r.unten) << f.text;
    }
}

// The pane opens at a useful height: half the client area the first time,
// its stored height later; the window grows only as far as it must.
TEST(Monitorpane, HoeheBeimOeffnen) {
    struct Fall {
        bool gespeichert;
        int gespeichert_, mitte, mindest, rand;
        int hoehe, wachsen;
    };
    const Fall faelle[] = {
        {false, 0, 270, 160, 30, 350, 270},  // design-size window: it grows
        {false, 0, 900, 160, 30, 450, 0},    // large window: half of it
        {true, 420, 900, 160, 30, 420, 0},   // the stored height comes back
        {true, 420, 300, 160, 30, 420, 310},
        {true, 40, 900, 160, 30, 150, 0},  // two rows stored: at least 150
    };
    for (const Fall& f : faelle) {
        const Panehoehe p =
            berechnePanehoehe(f.gespeichert, f.gespeichert_, f.mitte, f.mindest, f.rand);
        EXPECT_EQ(p.hoehe, f.hoehe) << f.mitte;
        EXPECT_EQ(p.wachsen, f.wachsen) << f.mitte;
    }
}

TEST(Startverzoegerung, BalkenLaeuftInViertelsekundenAb) {
    EXPECT_EQ(verzoegerungsMaximum(10), 40);
    EXPECT_EQ(verzoegerungsMaximum(2.5), 10);
    EXPECT_EQ(verzoegerungsWert(10, 0), 40);
    EXPECT_EQ(verzoegerungsWert(10, 3.1), 27);
    EXPECT_EQ(verzoegerungsWert(10, 10), 0);
    EXPECT_EQ(verzoegerungsWert(10, 10.2), std::nullopt);  // over: the bar keeps its value
    EXPECT_EQ(verzoegerungsText(10),
              "Kelmoran VQX erhielt mit dem Kommando /W eine Anweisung zur Verzögerung des Starts um 10 "
              "Sekunden. Bitte warten...");
    EXPECT_NE(verzoegerungsText(2.5).find(" um 2,5 Sekunden."), std::string::npos);
}

TEST(Infobox, Versionszeile) {
    EXPECT_EQ(versionszeile(3, 5, 7), "Version 3.5.7");  // 3.05.0007
    EXPECT_EQ(versionszeile(1, 0, 0), "Version 1.0.0");
}

}  // namespace
}  // namespace vqx
