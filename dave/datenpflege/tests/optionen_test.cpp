// The options dialog of a user's data maintenance: its checks, its load from
// DaveUhrzeit and DaveFelder, and DaveUhrzeit stored either way.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QTimeEdit>

#include "dave/datenpflege/frmDatenpflegeOptionen.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::dave;
namespace M = vqx::dave::DaveModul;

namespace {

using Optionen = vqx::dave::test::DaveTest;

// The tests compare these texts for equality, so a changed word, umlaut or space in a message must
// be changed here too.
const std::string kVergangenheit =
    "Ungültiges Startdatum/Zeit! Geben Sie bitte ein Datum/Uhrzeit an, das in der Vergangenheit "
    "liegt.";
const std::string kKurstyp = "Wählen Sie bitte mindestens einen Kurstyp für die Datenpflege aus.";

}  // namespace

// Each row gives a start and the two price types to the check and names the message it must
// return; nullopt means the options are accepted.
TEST_F(Optionen, PruefungenInIhrerReihenfolge) {
    // The present moment is passed in as 10:00, so the rows do not depend on a clock.
    const double heute = oleDatum(2023, 11, 13), zehn = heute + oleZeit(10, 0, 0);
    struct Fall {
        double start;
        bool bezahlt, geldBrief;
        std::optional<std::string> meldung;
    } faelle[] = {
        {heute + oleZeit(9, 0, 0), true, false, std::nullopt},
        {heute + oleZeit(10, 30, 0), true, false, kVergangenheit},
        {zehn, true, true, kVergangenheit},  // exactly now
        {heute + oleZeit(9, 0, 0), false, false, kKurstyp},
        {heute + oleZeit(9, 0, 0), false, true, std::nullopt},
        {heute + oleZeit(11, 0, 0), false, false, kVergangenheit},  // the first check wins
    };
    for (const auto& f : faelle)
        EXPECT_EQ(M::PruefeDatenpflegeOptionen(f.start, zehn, f.bezahlt, f.geldBrief), f.meldung)
            << zeitText(f.start);
}

// A stored time is a fraction of a day: 0,375 times 24 gives 9:00. The stored fields add up as 1
// for optBezahlt and 2 for optGeldBrief, so 3 ticks both. Unreadable values give midnight and no
// tick.
TEST_F(Optionen, LadenAusDenEinstellungen) {
    struct Fall {
        const char* uhrzeit;
        const char* felder;
        int stunde, minute;
        bool bezahlt, geldBrief;
    } faelle[] = {
        {"0,375", "3", 9, 0, true, true},   // stored with the comma of a German locale
        {"0.375", "2", 9, 0, false, true},  // stored with "."
        {"0", "1", 0, 0, true, false},
        {"kaputt", "x", 0, 0, false, false},
    };
    for (const auto& f : faelle) {
        // Both settings are written before the dialog is built, since its fields are read straight
        // after construction.
        M::Schreibe("Datenpflege", "DaveUhrzeit", f.uhrzeit);
        M::Schreibe("Datenpflege", "DaveFelder", f.felder);
        frmDatenpflegeOptionen d;
        EXPECT_FALSE(d.Datumfeld->isEnabled());
        EXPECT_EQ(d.Datumfeld->date(), QDate(2023, 11, 13));
        EXPECT_EQ(d.Zeitfeld->time(), QTime(f.stunde, f.minute)) << f.uhrzeit;
        EXPECT_EQ(d.optBezahlt->isChecked(), f.bezahlt) << f.felder;
        EXPECT_EQ(d.optGeldBrief->isChecked(), f.geldBrief) << f.felder;
    }
    // Loading takes comma or point, but the text form has the point.
    EXPECT_EQ(M::DaveZahltext(0.375), "0.375");
}

// An empty Tag after a click shows that the input was refused; the same dialog is then corrected
// step by step until Tag reads OK.
TEST_F(Optionen, StartenPrueftUndBleibtOffen) {
    frmDatenpflegeOptionen d;
    d.Zeitfeld->setTime(QTime(10, 30));
    d.Okay_Click();
    EXPECT_TRUE(d.Tag.isEmpty());
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, kVergangenheit);
    // The time has to be valid first, or the message about the past would hide the one about the
    // price type.
    d.Zeitfeld->setTime(QTime(9, 0));
    d.optBezahlt->setChecked(false);
    d.optGeldBrief->setChecked(false);
    d.Okay_Click();
    EXPECT_TRUE(d.Tag.isEmpty());
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[1].text, kKurstyp);
    // One type is enough: optGeldBrief stays off.
    d.optBezahlt->setChecked(true);
    d.Okay_Click();
    EXPECT_EQ(d.Tag, QStringLiteral("OK"));
    // Date and time come back as one number, the day plus 0.375 for 9:00.
    EXPECT_DOUBLE_EQ(d.Datum, oleDatum(2023, 11, 13) + oleZeit(9, 0, 0));
}

TEST_F(Optionen, OhneAktiveTitelKeinDialog) {
    titel("SAP", "ETR", false);
    int dialoge = 0;
    // Stands in for the dialog and counts its calls; the empty result means no choice was made.
    M::Datenpflegeanbindung.Optionsdialog = [&] {
        ++dialoge;
        return std::optional<Datenpflegewahl>();
    };
    M::DatenpflegeAktiveTitel();
    EXPECT_EQ(dialoge, 0);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Es sind keine Titel zur Datenaufzeichnung aktiviert.");
    M::Datenpflegeanbindung = {};
}
