// The title settings dialog's rules: a new title's entries, the controls the
// choices enable, the focus checks, the link checks, OK's checks and the
// settings the TWS assistant gives.
#include <gtest/gtest.h>

#include "dde/tests/hilfe.h"

#include "core/einstellungen/einstellungen.h"
#include "dde/titeleingabe.h"
#include "dde/titelobjekt.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"

namespace {

using namespace vqx;
using namespace vqx::dde::Titeleingabe;

// Checks the dialog's rules on plain Eingaben values, without a window or a DDE server. Each case
// starts from entries known to pass and changes only what it is about, so the result can be put
// down to that change. The checking functions answer with a Befund holding the message, the page
// and the field to show, while an unreadable limit ends in an exception.
class TiteleingabeTest : public ::testing::Test {
protected:
    // A new title that passes every check.
    static Eingaben titeleingabeGut() {
        // The defaults of a new title already pass in their limits and time source; only name, WKN
        // and close link have to be filled in.
        Eingaben e = NeueEingaben();
        e.TitelName = "Bund";
        e.TitelWKN = "FGBL";
        e.CloseLink = "Srv|Thema!Kurs";
        return e;
    }
    vqx::test::TempOrdner tmp;
};

TEST_F(TiteleingabeTest, NewTitleAndTheControlsItsChoicesEnable) {
    // Written before NeueEingaben is called, which takes the separators from these settings.
    // Thousands and date are not stored here and therefore come out empty.
    IBModul::SchreibeEinstellung("rec_dde", "Einstellungen", "Dezimal", ",");
    IBModul::SchreibeEinstellung("rec_dde", "Einstellungen", "Zeit", ":");
    const Eingaben neu = NeueEingaben();
    EXPECT_EQ(neu.Trennzeichen, (std::array<std::string, 4>{",", "", "", ":"}));
    EXPECT_EQ(neu.Grenze, (std::array<std::string, 5>{"0,001", "1000000", "0", "1000000000", "10000"}));
    EXPECT_EQ(neu.Verzoegerung, "0");
    EXPECT_EQ(neu.Pruefintervall, "60");
    EXPECT_EQ(neu.Startzeit, 0);
    // Times are fractions of a day, so this is 86399/86400, the last second before midnight.
    EXPECT_EQ(neu.Endzeit, oleZeit(23, 59, 59));
    EXPECT_FALSE(neu.UseVolume);
    EXPECT_TRUE(neu.NullUmsaetze);

    const std::string datumUhrzeit = "&Verbindungsinformation für Datum/Uhrzeit";
    // The first row takes its choices from the new title itself and so shows that it starts with
    // every dependent control disabled.
    const struct {
        int zeitquelle;
        bool volumen;
        int methode;
        bool datum, zeit, volumenLink, intervall;
        std::string label;
    } faelle[] = {
        {neu.Zeitquelle, neu.UseVolume, neu.AktualMethode, false, false, false, false, datumUhrzeit},
        {DatumUndZeitPerDDE, true, 1, true, true, true, true, datumUhrzeit},
        {NurZeitPerDDE, false, 0, true, false, false, false, "&Verbindungsinformation für Uhrzeit"},
    };
    for (const auto& f : faelle) {
        // Empty entries are enough, because the expected result follows from the three choices
        // alone.
        Eingaben e;
        e.Zeitquelle = f.zeitquelle;
        e.UseVolume = f.volumen;
        e.AktualMethode = f.methode;
        const Freigaben g = Abhaengige(e);
        EXPECT_EQ(g.DatumLink, f.datum) << f.zeitquelle;
        EXPECT_EQ(g.ZeitLink, f.zeit) << f.zeitquelle;
        EXPECT_EQ(g.VolumeLink, f.volumenLink) << f.zeitquelle;
        EXPECT_EQ(g.Pruefintervall, f.intervall) << f.zeitquelle;
        EXPECT_EQ(g.Datumlabel, f.label) << f.zeitquelle;
    }
}

TEST_F(TiteleingabeTest, FocusChecks) {
    // The bounds are tried from both sides: the interval allows 1 to 32000, the delay also 0, and
    // "32000,5" is already too much. Limits may be negative and may have thousands points. A
    // separator may be empty or one character that is not a digit; "ä" passes although it is two
    // bytes in UTF-8, so characters count, not bytes.
    const struct {
        Feldart art;
        const char* text;
        bool gut;
    } faelle[] = {
        {Feldart::Grenze, "0,001", true},        {Feldart::Grenze, "1.000.000", true},
        {Feldart::Grenze, "-5", true},           {Feldart::Grenze, "", false},
        {Feldart::Grenze, "abc", false},         {Feldart::Pruefintervall, "1", true},
        {Feldart::Pruefintervall, "32000", true}, {Feldart::Pruefintervall, "0", false},
        {Feldart::Pruefintervall, "32001", false}, {Feldart::Pruefintervall, "", false},
        {Feldart::Verzoegerung, "0", true},      {Feldart::Verzoegerung, "-1", false},
        {Feldart::Verzoegerung, "32000,5", false}, {Feldart::Trennzeichen, "", true},
        {Feldart::Trennzeichen, ".", true},      {Feldart::Trennzeichen, "ä", true},
        {Feldart::Trennzeichen, "5", false},     {Feldart::Trennzeichen, ",,", false},
    };
    // An empty return means the field is fine; otherwise it is the message to show.
    for (const auto& f : faelle) EXPECT_EQ(PruefeFeld(f.art, f.text).empty(), f.gut) << int(f.art) << " " << f.text;
    EXPECT_EQ(PruefeFeld(Feldart::Pruefintervall, "0"),
              "Geben Sie für das Intervall bitte einen Wert zwischen 1 und 32000 (Sekunden) ein.");
}

TEST_F(TiteleingabeTest, LinkChecks) {
    // Applies a change to a fresh copy of the good entries. The parameter is auto because every
    // lambda has its own type.
    const auto mit = [](auto aendern) {
        Eingaben e = titeleingabeGut();
        aendern(e);
        return e;
    };
    // A link needs both signs but not in a fixed order: "Srv!Thema|Kurs" passes, "Srv|Kurs" does
    // not. With close and date link both bad, the close link is reported. The volume link counts
    // only with UseVolume on. Apostrophes give a warning, not a failure, and only in a link that
    // is looked at. Passing entries give page -1 and no field.
    const struct {
        Eingaben e;
        const char* feldname;  // empty: passes
        int seite;
        Feld fokus;
        bool warnung;
    } faelle[] = {
        {titeleingabeGut(), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.CloseLink = "Srv!Thema|Kurs"; }), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.CloseLink = "Srv|Kurs"; }), "Closefeld", Kurse, Feld::CloseLink, false},
        {mit([](Eingaben& e) { e.CloseLink = ""; e.DatumLink = "x"; }), "Closefeld", Kurse, Feld::CloseLink, false},
        // The system clock: date and time fields are not looked at.
        {mit([](Eingaben& e) { e.DatumLink = "x'"; e.ZeitLink = "y"; }), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.Zeitquelle = DatumUndZeitPerDDE; e.DatumLink = "S|T!D"; }), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.Zeitquelle = DatumUndZeitPerDDE; e.DatumLink = "S|T"; }), "Datumfeld", Datum, Feld::DatumLink, false},
        {mit([](Eingaben& e) { e.Zeitquelle = DatumUndZeitPerDDE; e.DatumLink = "S|T!D"; e.ZeitLink = "Z"; }),
         "Zeitfeld", Datum, Feld::ZeitLink, false},
        // Time only: the date field holds the time link; the time field is not looked at.
        {mit([](Eingaben& e) { e.Zeitquelle = NurZeitPerDDE; e.DatumLink = "S|T!Z"; e.ZeitLink = "Z'"; }), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.Zeitquelle = NurZeitPerDDE; e.ZeitLink = "S|T!Z"; }), "Datumfeld", Datum, Feld::DatumLink, false},
        {mit([](Eingaben& e) { e.VolumeLink = "kaputt"; }), "", -1, Feld::Keins, false},
        {mit([](Eingaben& e) { e.UseVolume = true; e.VolumeLink = "S!U"; }), "Umsatzfeld", Kurse, Feld::VolumeLink, false},
        {mit([](Eingaben& e) { e.CloseLink = "Srv|'Thema'!Kurs"; }), "", -1, Feld::Keins, true},
        {mit([](Eingaben& e) { e.UseVolume = true; e.VolumeLink = "S|'T'!U"; }), "", -1, Feld::Keins, true},
        {mit([](Eingaben& e) { e.InitLink = "S|'T'!I"; }), "", -1, Feld::Keins, false},  // not checked
    };
    for (const auto& f : faelle) {
        const Befund b = CheckeDDEInfos(f.e);
        const std::string feldname = f.feldname;
        EXPECT_EQ(b.gut, feldname.empty()) << f.e.CloseLink << " " << f.e.DatumLink;
        if (!feldname.empty()) {
            EXPECT_EQ(b.meldung, "Ungültige Verbindungsinformation für das " + feldname +
                                     "! Das Format für DDE-Verbindungen lautet: \rSERVER|THEMA!ELEMENT");
        }
        EXPECT_EQ(b.seite, f.seite) << feldname;
        EXPECT_EQ(b.fokus, f.fokus) << feldname;
        // Tested apart from gut, since entries can pass and still carry a warning.
        EXPECT_EQ(!b.warnung.empty(), f.warnung) << f.e.CloseLink << " " << f.e.VolumeLink;
    }
}

// Several cases break two things at once to fix the order: name before WKN, WKN before link, link
// before limits.
TEST_F(TiteleingabeTest, OkChecksInOrder) {
    const auto mit = [](auto aendern) {
        Eingaben e = titeleingabeGut();
        aendern(e);
        return e;
    };
    const std::string grenzen = "Der größte zulässige Wert";
    const std::string aenderung = "Die maximal erlaubte Wertänderung";
    // A WKN may have 68 characters, not 69. The upper limit must be greater than the lower, so 5
    // and 5 fail. "1.000" is read as one thousand, which is why 999 is too small as its upper
    // limit; read as 1 it would pass. The largest change must be above zero, and 0,01 is enough.
    // Failures of the limits name the page but no field.
    const struct {
        Eingaben e;
        std::string meldungsanfang;  // empty: passes
        int seite;
        Feld fokus;
    } faelle[] = {
        {titeleingabeGut(), "", -1, Feld::Keins},
        {mit([](Eingaben& e) { e.TitelName.clear(); e.TitelWKN.clear(); }), "Geben Sie bitte einen Namen", Benennung, Feld::Name},
        {mit([](Eingaben& e) { e.TitelWKN.clear(); e.CloseLink.clear(); }), "Geben Sie bitte eine gültige WKN", Benennung, Feld::WKN},
        {mit([](Eingaben& e) { e.TitelWKN = "A?B"; }), "Geben Sie bitte eine gültige WKN", Benennung, Feld::WKN},
        {mit([](Eingaben& e) { e.TitelWKN = std::string(69, 'W'); }), "Geben Sie bitte eine gültige WKN", Benennung, Feld::WKN},
        {mit([](Eingaben& e) { e.TitelWKN = std::string(68, 'W'); }), "", -1, Feld::Keins},
        {mit([](Eingaben& e) { e.CloseLink.clear(); e.Grenze[1] = "0"; }), "Ungültige Verbindungsinformation", Kurse, Feld::CloseLink},
        {mit([](Eingaben& e) { e.Grenze[0] = "5"; e.Grenze[1] = "5"; }), grenzen, Gueltigkeit, Feld::Keins},
        {mit([](Eingaben& e) { e.Grenze[2] = "1.000"; e.Grenze[3] = "999"; }), grenzen, Gueltigkeit, Feld::Keins},
        {mit([](Eingaben& e) { e.Grenze[0] = "0,5"; e.Grenze[1] = "0,6"; }), "", -1, Feld::Keins},
        {mit([](Eingaben& e) { e.Grenze[4] = "0"; }), aenderung, Gueltigkeit, Feld::Keins},
        {mit([](Eingaben& e) { e.Grenze[4] = "-1"; }), aenderung, Gueltigkeit, Feld::Keins},
        {mit([](Eingaben& e) { e.Grenze[4] = "0,01"; }), "", -1, Feld::Keins},
    };
    for (const auto& f : faelle) {
        const Befund b = PruefeVorOk(f.e);
        EXPECT_EQ(b.gut, f.meldungsanfang.empty()) << b.meldung;
        // Only the beginning is compared. For passing cases this compares two empty texts, so the
        // line on gut is what tests them.
        EXPECT_EQ(b.meldung.substr(0, f.meldungsanfang.size()), f.meldungsanfang);
        EXPECT_EQ(b.seite, f.seite) << b.meldung;
        EXPECT_EQ(b.fokus, f.fokus) << b.meldung;
    }

    // The apostrophe warning comes also when a later check fails.
    Eingaben warnung = titeleingabeGut();
    warnung.CloseLink = "S|'T'!K";
    warnung.Grenze[4] = "0";
    const Befund b = PruefeVorOk(warnung);
    EXPECT_FALSE(b.gut);
    EXPECT_EQ(b.meldung.substr(0, aenderung.size()), aenderung);
    EXPECT_NE(b.warnung, "");

    // A limit that is no number ends OK as a run-time error.
    Eingaben keineZahl = titeleingabeGut();
    keineZahl.Grenze[3] = "viel";
    // The caller gets an exception here, not a Befund with gut false, and has to handle both ways
    // out.
    EXPECT_THROW(PruefeVorOk(keineZahl), Laufzeitfehler);
}

TEST_F(TiteleingabeTest, WhatTheTwsAssistantSets) {
    // The entries are set against what the assistant should leave behind: total volume on, zero
    // volumes off, time by DDE, decimal comma. A setting it failed to touch would therefore show.
    Eingaben e = titeleingabeGut();
    e.Zeitquelle = DatumUndZeitPerDDE;
    e.DatumLink = "S|T!D";
    e.ZeitLink = "S|T!Z";
    e.GesamtUmsatz = true;
    e.NullUmsaetze = false;
    e.Trennzeichen = {",", ".", "/", "-"};
    // The three links come in the order request, price, volume and go to InitLink, CloseLink and
    // VolumeLink.
    SetzeTWSVorgaben(e, {"u|tik!id5?req?IBM_STK_NYSE", "u|tik!id5?last", "u|tik!id5?lastsize"});
    EXPECT_EQ(e.InitLink, "u|tik!id5?req?IBM_STK_NYSE");
    EXPECT_EQ(e.CloseLink, "u|tik!id5?last");
    EXPECT_EQ(e.VolumeLink, "u|tik!id5?lastsize");
    EXPECT_TRUE(e.UseVolume);
    EXPECT_TRUE(e.NullUmsaetze);
    EXPECT_FALSE(e.GesamtUmsatz);
    EXPECT_EQ(e.Zeitquelle, ZeitAusSystem);
    // The point becomes the decimal sign, so the thousands separator, which was the point, is
    // emptied. Date and time separators stay as they were.
    EXPECT_EQ(e.Trennzeichen, (std::array<std::string, 4>{".", "", "/", "-"}));
    // The date and time links stay for a later switch back.
    EXPECT_EQ(e.DatumLink, "S|T!D");
    EXPECT_EQ(e.ZeitLink, "S|T!Z");
    EXPECT_EQ(e.TitelWKN, "FGBL");
    EXPECT_TRUE(PruefeVorOk(e).gut);
}

}  // namespace

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::Titeleingabe;

// Covers the way between a title object and the dialog's entries in both directions. The titles
// are built directly and are not put into the title list; the transfer also writes settings.
class TiteleingabeUebertragTest : public ::testing::Test {
protected:
    vqx::test::TempOrdner tmp;
};

TEST_F(TiteleingabeUebertragTest, ATitleShownAndWrittenBackStaysTheSame) {
    // Values such as 15 seconds instead of 60 differ from a new title's entries, so that a field
    // lost on the way there or back would show in the comparison.
    clDDETitelObjekt quelle;
    quelle.TitelName = "Bund Future";
    quelle.TitelWKN = "FGBL";
    quelle.TitelInfo = "Zeile 1\r\nZeile 2";
    quelle.CloseLink = DDELink::aus("Srv", "[Mappe]T", "Z1S1");
    quelle.VolumeLink = DDELink::aus("Srv", "T", "Vol");
    quelle.DateLink = DDELink::aus("Srv", "T", "Datum");
    quelle.TimeLink = DDELink::aus("Srv", "T", "Zeit");
    quelle.InitLink = DDELink::aus("tws", "tik", "id5?req?X");
    quelle.UseDate = DatumUndZeitPerDDE;
    // Has to agree with the time source and the time link, since the transfer derives it from
    // them: date and time by DDE plus a time link give true.
    quelle.UseTime = true;
    quelle.TimeDiff = 900;
    quelle.UseVolume = true;
    quelle.CalcVolumeDiff = true;
    quelle.SaveNullUmsätze = false;
    quelle.Dezimalzeichen = ".";
    quelle.Tausenderzeichen = ",";
    quelle.Datumzeichen = "/";
    quelle.Zeitzeichen = "";
    quelle.AktualisierungsMethode = 1;
    quelle.PrüfIntervall = 15;
    quelle.AktStartzeit = oleZeit(8, 0, 0);
    quelle.AktEndzeit = oleZeit(22, 0, 0);
    quelle.CloseUntergrenze = 0.25;
    quelle.CloseObergrenze = 250.5;
    quelle.VolumeUntergrenze = 1;
    quelle.VolumeObergrenze = 1e12;
    quelle.MaxÄnderungProTick = 7.5f;

    const Eingaben e = SetzeEinstellungen(quelle);
    EXPECT_EQ(e.CloseLink, "Srv|[Mappe]T!Z1S1");
    // The limits are written with a decimal comma although this title's own decimal sign is the
    // point, which concerns the server's data. 1e12 appears in full digits, without exponent or
    // thousands points.
    EXPECT_EQ(e.Grenze, (std::array<std::string, 5>{"0,25", "250,5", "1", "1000000000000", "7,5"}));
    EXPECT_EQ(e.Verzoegerung, "900");
    EXPECT_EQ(e.Pruefintervall, "15");

    clDDETitelObjekt ziel;
    UebertrageTitelEinstellungen(e, ziel);
    // Comparing the written properties covers them all in one step; UseTime is looked at
    // separately below.
    EXPECT_EQ(ziel.WriteAllProperties(), quelle.WriteAllProperties());
    EXPECT_EQ(ziel.UseTime, true);
    // The separators become the next new title's.
    const char* const schluessel[4] = {"Dezimal", "Tausender", "Datum", "Zeit"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IBModul::LeseEinstellung("rec_dde", "Einstellungen", schluessel[i], "(keins)"), e.Trennzeichen[i]);
    EXPECT_EQ(NeueEingaben().Trennzeichen, e.Trennzeichen);
}

TEST_F(TiteleingabeUebertragTest, WhatTheEntriesBecome) {
    // Halves are rounded to the even number: "2,5" becomes 2 and "3,5" becomes 4. From a start
    // value with a date only the part of the day remains, so 5 March 2024 plus 0.25 gives 0.25,
    // that is 06:00. UseTime needs both the source for date and time and a time link that is not
    // empty.
    const struct {
        int zeitquelle;
        const char* zeitLink;
        const char* initLink;
        const char* verzoegerung;
        double start;
        bool useTime;
        bool initFeld;
        std::int32_t timeDiff;
        double aktStart;
    } faelle[] = {
        {DatumUndZeitPerDDE, "S|T!Z", "", "2,5", oleDatum(2024, 3, 5) + 0.25, true, false, 2, 0.25},
        {DatumUndZeitPerDDE, "", "S|T!I", "3,5", 0.5, false, true, 4, 0.5},
        {NurZeitPerDDE, "S|T!Z", "", "0", 0, false, false, 0, 0},
        {ZeitAusSystem, "S|T!Z", "", "32000", 0, false, false, 32000, 0},
    };
    for (const auto& f : faelle) {
        Eingaben e = NeueEingaben();
        e.CloseLink = "S|T!K";
        e.Zeitquelle = f.zeitquelle;
        e.ZeitLink = f.zeitLink;
        e.InitLink = f.initLink;
        e.Verzoegerung = f.verzoegerung;
        e.Startzeit = f.start;
        clDDETitelObjekt t;
        UebertrageTitelEinstellungen(e, t);
        EXPECT_EQ(t.UseTime, f.useTime) << f.verzoegerung;
        EXPECT_EQ(t.InitLink.istFeld(), f.initFeld) << f.verzoegerung;
        if (!f.initFeld) {
            // An empty init link does not stay empty: it becomes the constant 1 as a 32-bit
            // integer.
            EXPECT_EQ(t.InitLink.wert(), Wert::ganz32(1));
        }
        EXPECT_EQ(t.TimeDiff, f.timeDiff) << f.verzoegerung;
        // The time of day is taken out of a number with a day part, hence the tolerance; 1e-9 of a
        // day is under a tenth of a millisecond.
        EXPECT_NEAR(t.AktStartzeit, f.aktStart, 1e-9) << f.verzoegerung;
        // The time link is carried over even where the time source does not use it.
        EXPECT_EQ(t.TimeLink.server(), std::string(f.zeitLink).empty() ? "" : "S") << f.verzoegerung;
        EXPECT_EQ(t.CloseUntergrenze, 0.001);
        EXPECT_EQ(t.MaxÄnderungProTick, 10000.0f);
    }

    // A number field that is no number ends the transfer as a run-time error.
    for (int i = 0; i < 5; ++i) {
        // Fresh entries in each round, so that exactly one of the five limits is unreadable.
        Eingaben e = NeueEingaben();
        e.Grenze[i] = "viel";
        clDDETitelObjekt t;
        EXPECT_THROW(UebertrageTitelEinstellungen(e, t), Laufzeitfehler) << i;
    }
    Eingaben e = NeueEingaben();
    // A readable number this time, but the largest change is kept as a float, which ends near
    // 3.4e38. The overflow is reported like an unreadable entry.
    e.Grenze[4] = "1e300";
    clDDETitelObjekt t;
    EXPECT_THROW(UebertrageTitelEinstellungen(e, t), Laufzeitfehler);
}

}  // namespace

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
using namespace vqx::dde::Titeleingabe;
namespace TeHaupt = vqx::dde::Hauptmodul;

// Tests Okay and Linktest, which work on the title list, the links and the files as well as on the
// entries. Their second argument is the WKN of the title being edited, or empty for a new one.
class TiteleingabeOkTest : public DDETest {
protected:
    // Entries of a new title on "Srv".
    static Eingaben titeleingabeNeu(const std::string& wkn, const std::string& link = "Srv|Thema!Kurs") {
        Eingaben e = NeueEingaben();
        e.TitelName = "Titel " + wkn;
        e.TitelWKN = wkn;
        e.CloseLink = link;
        return e;
    }
    // Returns void because ASSERT_TRUE needs that; a failure leaves only this helper, not the
    // calling test.
    static void titeleingabeDatei(const std::string& pfad, const std::string& inhalt) {
        ASSERT_TRUE(schreibeAtomar(pfad, inhalt));
    }
    // A title with a row, as the window shows it.
    std::shared_ptr<clDDETitelObjekt> titeleingabeZeile(const std::string& wkn) {
        // The row is entered by hand with its WKN alone; a test that needs a status in it has to
        // set or cause it.
        auto t = titel(wkn);
        zeilen[TeHaupt::Zeilenschluessel(wkn)][1] = wkn;
        return t;
    }
    // The placeholder keeps a missing file apart from an empty one.
    static std::string titeleingabeInhalt(const std::string& pfad) { return leseDatei(pfad).value_or("(fehlt)"); }
};

TEST_F(TiteleingabeOkTest, NewTitles) {
    // One answer for each of the two attempts on the unreachable server, used in this order: No
    // drops the title, Yes keeps it.
    antworten.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    // Not reachable, not kept; then kept inactive.
    EXPECT_FALSE(Okay(titeleingabeNeu("W1", "Weg|T!K"), "").fertig);
    EXPECT_FALSE(TeHaupt::Titel.enthaelt("W1"));
    EXPECT_TRUE(Okay(titeleingabeNeu("W1", "Weg|T!K"), "").fertig);
    ASSERT_TRUE(TeHaupt::Titel.enthaelt("W1"));
    EXPECT_FALSE(TeHaupt::Titel.finde("W1")->Aktiv);
    // A title kept inactive still has its link registered.
    EXPECT_TRUE(TeHaupt::Links.enthaelt("Weg|T!K"));

    const OkErgebnis gut = Okay(titeleingabeNeu("N1"), "");
    EXPECT_TRUE(gut.fertig);
    EXPECT_EQ(gut.wkn, "N1");
    ASSERT_TRUE(TeHaupt::Titel.enthaelt("N1"));
    EXPECT_TRUE(TeHaupt::Titel.finde("N1")->Aktiv);
    EXPECT_TRUE(TeHaupt::Titel.finde("N1")->WriteToFile());

    // The same WKN in another case is taken.
    const std::size_t vorher = antworten.fragen.size();
    // An empty second argument makes this a new title, so N1 counts as a stranger and not as the
    // title being edited.
    const OkErgebnis doppelt = Okay(titeleingabeNeu("n1"), "");
    EXPECT_FALSE(doppelt.fertig);
    EXPECT_EQ(doppelt.fokus, Feld::WKN);
    ASSERT_EQ(antworten.fragen.size(), vorher + 1);
    EXPECT_EQ(antworten.fragen.back().text.rfind("Ein Echtzeit-Titel mit dieser WKN", 0), 0u);
    // W1 and N1; the refused attempt added nothing.
    EXPECT_EQ(TeHaupt::Titel.Count(), 2u);
}

TEST_F(TiteleingabeOkTest, InactiveEditsAndTheirFiles) {
    // A case-only change renames the file; the title stays under its key.
    auto t = titel("T1");
    // Gives the title a file of exactly one header, so its length can show below that the file was
    // moved and no second header added.
    ASSERT_TRUE(t->SchreibeKopf());
    Eingaben e = SetzeEinstellungen(*t);
    e.TitelWKN = "t1";
    ASSERT_TRUE(Okay(e, "T1").fertig);
    // This needs a file system that tells upper from lower case; elsewhere the old name would
    // still open the renamed file.
    EXPECT_EQ(titeleingabeInhalt(pfad("T1")), "(fehlt)");
    EXPECT_EQ(titeleingabeInhalt(pfad("t1")).size(), std::size_t(KopfLaenge));
    // The lookup ignores case: the old spelling finds the same object, and the next edit names it
    // "t1".
    EXPECT_EQ(TeHaupt::Titel.finde("T1"), t);
    EXPECT_FALSE(t->Aktiv);

    // Onto a file of the new WKN: refused, nothing changed, nothing overwritten.
    titeleingabeDatei(pfad("T9"), "fremd");
    e.TitelWKN = "T9";
    // A second change beside the WKN, so that the link checks below can show that the refusal came
    // before anything was taken over.
    e.CloseLink = "Srv|Thema!Anders";
    const OkErgebnis weg = Okay(e, "t1");
    EXPECT_FALSE(weg.fertig);
    EXPECT_EQ(weg.fokus, Feld::WKN);
    EXPECT_EQ(titeleingabeInhalt(pfad("T9")), "fremd");
    EXPECT_EQ(t->TitelWKN, "t1");
    EXPECT_TRUE(TeHaupt::Links.enthaelt("Srv|Thema!Kurs"));
    EXPECT_FALSE(TeHaupt::Links.enthaelt("Srv|Thema!Anders"));

    // An edit heads a missing file and leaves a foreign one alone (with a message).
    auto ohne = titel("T2");
    // Nothing is edited; OK alone creates the missing file with its header.
    ASSERT_TRUE(Okay(SetzeEinstellungen(*ohne), "T2").fertig);
    EXPECT_EQ(titeleingabeInhalt(pfad("T2")).size(), std::size_t(KopfLaenge));
    EXPECT_FALSE(ohne->Aktiv);
    auto fremd = titel("T3");
    titeleingabeDatei(pfad("T3"), "fremd");
    const std::size_t vorher = antworten.fragen.size();
    Eingaben neuerName = SetzeEinstellungen(*fremd);
    neuerName.TitelName = "Neu";
    // The foreign file does not stop the edit: it ends as done and the new name is taken over.
    ASSERT_TRUE(Okay(neuerName, "T3").fertig);
    EXPECT_EQ(titeleingabeInhalt(pfad("T3")), "fremd");
    EXPECT_EQ(fremd->TitelName, "Neu");
    EXPECT_GT(antworten.fragen.size(), vorher);
}

TEST_F(TiteleingabeOkTest, ActiveEditThatCannotReconnect) {
    auto t = titel("A1");
    // Entered through the display hook and not straight into the map, so that zeilenzahl counts it
    // and a second row after the failed edit would be noticed.
    TeHaupt::Anzeige.ZeileZufuegen(TeHaupt::Zeilenschluessel("A1"), t->TitelName, "A1");  // its row
    ASSERT_TRUE(t->DDEVerbinden());
    t->WriteToFile(true);
    // Both the server and the WKN change, so the way back has to restore the link, the list key
    // and the recording together.
    Eingaben e = SetzeEinstellungen(*t);
    e.CloseLink = "Weg|T!K";
    e.TitelWKN = "A2";

    // No to the question first: nothing happens.
    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(Okay(e, "A1").fertig);
    EXPECT_TRUE(t->Aktiv);

    // Yes, then the failed activation not kept: all back as it was.
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    EXPECT_FALSE(Okay(e, "A1").fertig);
    EXPECT_TRUE(t->Aktiv);
    EXPECT_TRUE(t->WriteToFile());
    EXPECT_EQ(t->TitelWKN, "A1");
    EXPECT_EQ(TeHaupt::BildeLinktext(t->CloseLink), "Srv|Thema!Kurs");
    EXPECT_TRUE(TeHaupt::Links.enthaelt("Srv|Thema!Kurs"));
    // The link of the failed attempt must be gone as well, or it would stay registered without a
    // title.
    EXPECT_FALSE(TeHaupt::Links.enthaelt("Weg|T!K"));
    EXPECT_EQ(TeHaupt::Titel.finde("A1"), t);
    // Still one row, showing it active and recording.
    EXPECT_EQ(zeilenzahl[TeHaupt::Zeilenschluessel("A1")], 1);
    EXPECT_EQ(zeilen[TeHaupt::Zeilenschluessel("A1")][spalte::DDEStatus], "Aktiv");
    EXPECT_EQ(zeilen[TeHaupt::Zeilenschluessel("A1")][spalte::Datenstrom], "Aktiv");

    // Kept inactive: the new settings under the new WKN, the old file left where it is.
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    EXPECT_TRUE(Okay(e, "A1").fertig);
    EXPECT_FALSE(t->Aktiv);
    // The same object is now listed under the new key; it was moved, not replaced.
    EXPECT_EQ(TeHaupt::Titel.finde("A2"), t);
    EXPECT_FALSE(TeHaupt::Titel.enthaelt("A1"));
    EXPECT_TRUE(TeHaupt::Links.enthaelt("Weg|T!K"));
    EXPECT_FALSE(TeHaupt::Links.enthaelt("Srv|Thema!Kurs"));
    // Unlike the inactive edit, where the file is renamed along with the WKN, the file of A1 stays
    // under its old name.
    EXPECT_NE(titeleingabeInhalt(pfad("A1")), "(fehlt)");
}

TEST_F(TiteleingabeOkTest, LinkTest) {
    // A title with an active row whose WKN the entries carry: the test never touches it.
    auto b1 = titeleingabeZeile("B1");
    ASSERT_TRUE(b1->DDEVerbinden());
    // Marked by hand, so that a test wrongly writing its outcome into the row of this WKN would
    // change a visible value.
    zeilen[TeHaupt::Zeilenschluessel("B1")][spalte::DDEStatus] = "Aktiv";
    Eingaben e = titeleingabeNeu("B1");
    // The point as date separator serves the last check, which finds it in the settings although
    // OK was never pressed.
    e.Trennzeichen = {",", "", ".", ":"};
    // The test needs a link of its own for a while; the count must be the same again afterwards.
    const std::size_t links = TeHaupt::Links.Count();

    const std::string fehlt = DDEModul::ErmittleDDEFehlertext(ddeml::DMLERR_NO_CONV_ESTABLISHED);
    const struct {
        const char* link;
        std::string meldung;
    } faelle[] = {
        {"Srv|Thema!Kurs", "Kein Fehler aufgetreten."},
        {"Weg|T!K", "Die DDE-Verbindung konnte nicht hergestellt werden: \r\n" + fehlt +
                        ".\r\nÜberprüfen Sie bitte die Verbindungsinformationen, ob der Server bereitsteht oder ob "
                        "die angegebene Verbindung bereits verwendet wird."},
        {"Weg", "Ungültige Verbindungsinformation für das Closefeld!"},
    };
    for (const auto& f : faelle) {
        antworten.fragen.clear();
        e.CloseLink = f.link;
        // True means that the entries passed their check, not that the server answered: "Weg|T!K"
        // gives true with a failure message, and only the malformed "Weg" gives false.
        EXPECT_EQ(Linktest(e, "").gut, f.meldung.rfind("Ung", 0) != 0);
        ASSERT_EQ(antworten.fragen.size(), 1u) << f.link;  // a new title: no question
        // Compared up to the length of the expected text, so the message may go on after it.
        EXPECT_EQ(antworten.fragen[0].text.substr(0, f.meldung.size()), f.meldung);
        EXPECT_EQ(zeilen[TeHaupt::Zeilenschluessel("B1")][spalte::DDEStatus], "Aktiv") << f.link;
        EXPECT_TRUE(b1->Aktiv);
        EXPECT_EQ(TeHaupt::Links.Count(), links);
        EXPECT_EQ(TeHaupt::Titel.Count(), 1u);
    }
    EXPECT_EQ(IBModul::LeseEinstellung("rec_dde", "Einstellungen", "Datum", ""), ".");
}

TEST_F(TiteleingabeOkTest, LinkTestPausesTheEditedTitle) {
    auto a1 = titeleingabeZeile("A1");
    ASSERT_TRUE(a1->DDEVerbinden());
    a1->WriteToFile(true);
    // Taken from the running title, so its own link is tested while it is in use, which is why the
    // title has to be paused.
    Eingaben e = SetzeEinstellungen(*a1);

    // With No the test is not run at all, so no result message follows.
    antworten.antworten = {meldung::ErgebnisNein};
    Linktest(e, "A1");
    EXPECT_EQ(antworten.fragen.size(), 1u);  // only the question
    EXPECT_TRUE(a1->Aktiv);

    // Started again, recording again, its own row marked; also after a run-time error.
    for (const char* grenze : {"0,001", "viel"}) {
        antworten.antworten = {meldung::ErgebnisJa};
        e.Grenze[0] = grenze;
        if (std::string(grenze) == "viel")
            EXPECT_THROW(Linktest(e, "A1"), Laufzeitfehler);
        else
            EXPECT_TRUE(Linktest(e, "A1").gut);
        // Reached in the second round too, because EXPECT_THROW has caught the exception.
        EXPECT_TRUE(a1->Aktiv) << grenze;
        EXPECT_TRUE(a1->WriteToFile()) << grenze;
        EXPECT_EQ(zeilen[TeHaupt::Zeilenschluessel("A1")][spalte::DDEStatus], "Aktiv") << grenze;
    }
}

}  // namespace
