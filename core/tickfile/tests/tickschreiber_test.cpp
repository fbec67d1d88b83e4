#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <tuple>

#include "core/statusprotokoll.h"
#include "core/tickfile/laufend.h"
#include "core/tickfile/merge.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "hilfe.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::test;

namespace {

class Tickschreiber : public ::testing::Test {
protected:
    Tickschreiber() : pfad(tmp / "ES@GLOBEX_FUT_202406-ASK.VQX") {}

    // One tick as the edition hands it over.
    void tick(const Tickdatensatz& s) {
        SchreibeTick({pfad, kopf, &geprueft, [s] { return s; }}, status);
    }

    // A table case's own file holding `gespeichert`, in a folder of its own,
    // the status lines cleared.
    std::string frischeDatei(const std::string& name, const std::vector<Tickdatensatz>& gespeichert) {
        const std::filesystem::path ordner = tmp / name;
        std::filesystem::create_directories(ordner);
        const std::string datei = ordner / "titel.VQX";
        schreibe(datei, tickdatei(kopfBytes(kopf), gespeichert));
        status.meldungen.clear();
        return datei;
    }
    // Every status line so far, one a line.
    std::string alleZeilen() const {
        std::string alle;
        for (const auto& m : status.meldungen) alle += m.text + "\n";
        return alle;
    }

    TempOrdner tmp;
    std::string pfad;
    KopfBauer kopf = testKopf();
    bool geprueft = false;
    Statusfaenger status;
    Tickdatensatz a{zeit(9, 0, 0), 101.25f, 3};
    Tickdatensatz b{zeit(9, 0, 1), 101.5f, Leerwert};
};

}  // namespace

TEST_F(Tickschreiber, FirstTickCreatesTheFileAndTheSecondRunsTheCheck) {
    tick(a);
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), {a}));  // 872 bytes
    EXPECT_FALSE(geprueft);
    tick(b);
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), {a, b}));  // 888 bytes
    EXPECT_TRUE(geprueft);
    EXPECT_TRUE(status.meldungen.empty());
}

TEST_F(Tickschreiber, FilesThatAreNotHeaderAndWholeRecordsGetNothing) {
    for (std::size_t laenge : {1u, 500u, 855u, 857u, 900u}) {
        Bytes inhalt(laenge);
        for (std::size_t i = 0; i < laenge; ++i) inhalt[i] = static_cast<std::uint8_t>(i);
        schreibe(pfad, inhalt);
        geprueft = false;
        tick(a);
        tick(b);
        EXPECT_EQ(lese(pfad), inhalt) << laenge;
    }
    // Said once per file and run, in plain type.
    ASSERT_EQ(status.meldungen.size(), 5u);
    for (const auto& m : status.meldungen) {
        EXPECT_NE(m.text.find(pfad), std::string::npos);
        EXPECT_FALSE(m.fett);
    }
}

TEST_F(Tickschreiber, WithoutARecordTheFileIsOnlyHeadedAndARefusalIsFlagged) {
    bool abgelehnt = true;
    TickZiel ohneSatz{pfad, kopf, &geprueft, {}};
    ohneSatz.abgelehnt = &abgelehnt;
    ohneSatz.pruefeKopf = [](Tickdateikopf& k) {
        return k.hatKennung() ? Kopfpruefung::Lassen : Kopfpruefung::Ablehnen;
    };
    EXPECT_TRUE(SchreibeTick(ohneSatz, status));
    EXPECT_EQ(lese(pfad), kopfBytes(kopf));
    EXPECT_FALSE(abgelehnt);

    // A length or a header of another kind: left alone, and the caller knows.
    for (const Bytes& fremd : {Bytes(100, 7), Bytes(KopfLaenge, 'x')}) {
        schreibe(pfad, fremd);
        geprueft = false;
        EXPECT_FALSE(SchreibeTick(ohneSatz, status));
        EXPECT_TRUE(abgelehnt);
        EXPECT_EQ(lese(pfad), fremd);
    }
}

TEST_F(Tickschreiber, PartialLastRecordIsCutOnceAndSaidInBold) {
    const Tickdatensatz c{zeit(9, 0, 2), 101.75f, 1};
    const Bytes ganz = tickdatei(kopfBytes(kopf), {a, b, c});
    struct Fall {
        const char* name;
        bool stapel;   // through the batch append
        Bytes inhalt;  // before the first tick
        Bytes danach;  // after both ticks
        bool fett;     // the one line said
    };
    Bytes mitRest = ganz;
    for (int i = 1; i <= 7; ++i) mitRest.push_back(static_cast<std::uint8_t>(0xA0 + i));
    Bytes fremd = mitRest;
    fremd[0] = 'X';  // no magic: not ours to touch
    const std::vector<Fall> faelle = {
        {"tick", false, mitRest, tickdatei(kopfBytes(kopf), {a, b, c, a, b}), true},
        {"batch", true, mitRest, tickdatei(kopfBytes(kopf), {a, b, c, a, b}), true},
        {"no magic", false, fremd, fremd, false},
        {"no magic, batch", true, fremd, fremd, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(pfad, f.inhalt);
        geprueft = false;
        status.meldungen.clear();
        auto schreibeEinen = [&](const Tickdatensatz& s) {
            if (f.stapel)
                SchreibeTicks({pfad, kopf, &geprueft}, &s, 1, status);
            else
                tick(s);
        };
        schreibeEinen(a);
        if (f.fett) {
            EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), {a, b, c, a}));  // 856 + 4 x 16
        }
        ASSERT_EQ(status.meldungen.size(), 1u);
        EXPECT_EQ(status.meldungen[0].fett, f.fett);
        EXPECT_NE(status.meldungen[0].text.find(pfad), std::string::npos);
        schreibeEinen(b);
        EXPECT_EQ(lese(pfad), f.danach);
        EXPECT_EQ(status.meldungen.size(), 1u);  // nothing more in this run
    }
}

TEST_F(Tickschreiber, CheckCutsRecordsThatWereNeverWritten) {
    const Tickdatensatz null{0, 0, 0};
    struct Fall {
        int gute;
        int leere;
    } faelle[] = {{7, 3}, {0, 4}};  // 968 bytes and 856 bytes before the append
    for (auto f : faelle) {
        std::vector<Tickdatensatz> saetze = reihe(32400, 32400 + f.gute - 1, 1, 50);
        std::vector<Tickdatensatz> mitLeeren = saetze;
        mitLeeren.insert(mitLeeren.end(), f.leere, null);
        schreibe(pfad, tickdatei(kopfBytes(kopf), mitLeeren));
        geprueft = false;
        tick(a);
        saetze.push_back(a);
        EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), saetze)) << f.gute;
        EXPECT_TRUE(geprueft);
    }
    // Once checked, a zero record at the end stays: the check is once per run.
    // (The writer makes none itself; one left by a crash is what it meets.)
    auto mitNull = lese(pfad);
    haengeAn(mitNull, null);
    schreibe(pfad, mitNull);
    tick(b);
    EXPECT_EQ(saetzeAus(lese(pfad)).size(), 3u);
}

TEST_F(Tickschreiber, HeaderThatWasNeverWrittenIsRewrittenOnce) {
    const auto alt = reihe(32400, 32405, 1, 70);
    schreibe(pfad, tickdatei(Bytes(856, 0), alt));
    tick(a);
    auto erwartet = alt;
    erwartet.push_back(a);
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), erwartet));

    // A name of blanks counts as written.
    Tickdateikopf leer;
    setzeFeld(leer.Titelname, "");
    auto leerBytes = leer.alsBytes();
    const Bytes mitBlanks(leerBytes.begin(), leerBytes.end());
    schreibe(pfad, tickdatei(mitBlanks, alt));
    geprueft = false;
    tick(a);
    EXPECT_EQ(lese(pfad), tickdatei(mitBlanks, erwartet));

    // An edition that only writes whole headers leaves a stored one alone.
    schreibe(pfad, tickdatei(Bytes(856, 0), alt));
    geprueft = false;
    TickZiel ziel{pfad, kopf, &geprueft, [this] { return a; }};
    ziel.kopfErneuern = false;
    SchreibeTick(ziel, status);
    EXPECT_EQ(lese(pfad), tickdatei(Bytes(856, 0), erwartet));
}

TEST_F(Tickschreiber, AFailedWriteLeavesNoPartOfARecordAndIsReported) {
    const std::string text = "Fehler Nr. 45600 beim Speichern von " + pfad +
                             " (Write Error.\r\nError 28\r\n" + systemFehlertext(ENOSPC) + ")";
    // A new file: neither a part of the header nor a header without the tick.
    for (std::int64_t budget : {0, 100, 860}) {
        io::setzeSchreibbudget(budget);
        tick(a);
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(lese(pfad).size(), 0u) << budget;
    }
    // An existing file, before and after its check.
    const Bytes vorher = tickdatei(kopfBytes(kopf), reihe(32400, 32409, 1, 70));
    schreibe(pfad, vorher);
    for (std::int64_t budget : {0, 5, 15}) {
        io::setzeSchreibbudget(budget);
        tick(a);
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(lese(pfad), vorher) << budget;
    }
    ASSERT_EQ(status.meldungen.size(), 6u);
    for (const auto& m : status.meldungen) {
        EXPECT_EQ(m.text, text);
        EXPECT_FALSE(m.fett);
    }
    tick(a);  // the next tick goes in again
    EXPECT_EQ(lese(pfad).size(), vorher.size() + 16);
}

TEST_F(Tickschreiber, FolderThatCannotBeOpenedIsReportedWithThePath) {
    const std::string fehlt = tmp / "Katalog/x.VQX";
    SchreibeTick({fehlt, kopf, &geprueft, [this] { return a; }}, status);
    ASSERT_EQ(status.meldungen.size(), 1u);
    EXPECT_EQ(status.meldungen[0].text, "Fehler Nr. 45602 beim Speichern von " + fehlt +
                                            " (Error opening '" + fehlt + "'.\r\nError 2\r\n" +
                                            systemFehlertext(ENOENT) + ")");
    EXPECT_FALSE(status.meldungen[0].fett);
}

// A record no reader could take (a time that is no date of the OLE range, a
// price that is no number) is never written, not even as a new file's header;
// the records around it in a batch are. Said once per file and run.
TEST_F(Tickschreiber, RecordsWithoutAUsableTimePriceOrVolumeAreRefusedAndMakeNoFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const double sekunde = 1.0 / 86400.0;
    struct Fall {
        const char* name;
        Tickdatensatz satz;
        bool schreibbar;
    };
    const Fall faelle[] = {
        {"time NaN", {nan, 100, 1}, false},
        {"time +inf", {inf, 100, 1}, false},
        {"time -inf", {-inf, 100, 1}, false},
        {"time 1e300", {1e300, 100, 1}, false},
        {"time 01.01.10000", {OleGroesstesDatum, 100, 1}, false},
        {"time 31.12.9999 23:59:59", {OleGroesstesDatum - sekunde, 100, 1}, true},
        {"time 01.01.0100", {OleKleinstesDatum, 100, 1}, true},
        {"time 31.12.0099", {OleKleinstesDatum - 1, 100, 1}, false},
        {"price NaN", {zeit(9, 0, 5), fnan, 1}, false},
        {"price +inf", {zeit(9, 0, 5), finf, 1}, false},
        {"price -inf", {zeit(9, 0, 5), -finf, 1}, false},
        {"price largest float", {zeit(9, 0, 5), std::numeric_limits<float>::max(), 1}, true},
        // 0 marks an empty record: the next run's end repair would cut it.
        {"time 0", {0, 100, 1}, false},
        {"volume NaN", {zeit(9, 0, 5), 100, fnan}, false},
        {"volume +inf", {zeit(9, 0, 5), 100, finf}, false},
        {"volume -inf", {zeit(9, 0, 5), 100, -finf}, false},
        {"volume Leerwert", {zeit(9, 0, 5), 100, Leerwert}, true},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = tmp / ("T" + std::to_string(++nr) + ".VQX");
        bool g = false;
        status.meldungen.clear();
        const Tickdatensatz s = f.satz;
        EXPECT_EQ(SchreibeTick({datei, kopf, &g, [s] { return s; }}, status), f.schreibbar);
        // A refused first record makes no file, not even an empty one.
        EXPECT_EQ(dateiExistiert(datei), f.schreibbar);
        EXPECT_EQ(SchreibeTicks({datei, kopf, &g}, &s, 1, status), f.schreibbar);
        EXPECT_EQ(dateiExistiert(datei), f.schreibbar);
        EXPECT_EQ(lese(datei), f.schreibbar ? tickdatei(kopfBytes(kopf), {s, s}) : Bytes{});
        const std::vector<Tickdatensatz> stapel = {a, s, b};
        EXPECT_TRUE(SchreibeTicks({datei, kopf, &g}, stapel.data(), stapel.size(), status));
        EXPECT_EQ(SchreibeTicks({datei, kopf, &g}, &s, 1, status), f.schreibbar);
        EXPECT_EQ(SchreibeTick({datei, kopf, &g, [s] { return s; }}, status), f.schreibbar);
        const auto soll = f.schreibbar ? std::vector<Tickdatensatz>{s, s, a, s, b, s, s}
                                       : std::vector<Tickdatensatz>{a, b};
        EXPECT_EQ(lese(datei), tickdatei(kopfBytes(kopf), soll));
        if (f.schreibbar) {
            EXPECT_TRUE(status.meldungen.empty());
        } else {
            ASSERT_EQ(status.meldungen.size(), 1u);
            EXPECT_NE(status.meldungen[0].text.find(datei), std::string::npos);
            EXPECT_FALSE(status.meldungen[0].fett);
        }
    }
}

// Through Schreibmeldungen a file's failure is said once until a write to it
// succeeds; a cut record of a successful write is always said.
TEST_F(Tickschreiber, FailuresAreSaidOncePerFileUntilAWriteSucceeds) {
    Schreibmeldungen einmal(status);
    auto versuch = [&](const std::string& datei, std::int64_t budget) {
        io::setzeSchreibbudget(budget);
        TickZiel ziel{datei, kopf, &geprueft, [this] { return a; }};
        const bool ok = SchreibeTick(ziel, einmal);
        io::setzeSchreibbudget(-1);
        einmal.Abschluss(datei, ok);
        return ok;
    };
    const std::string andere = tmp / "andere.VQX";
    EXPECT_FALSE(versuch(pfad, 0));
    EXPECT_FALSE(versuch(pfad, 0));
    EXPECT_FALSE(versuch(andere, 0));
    EXPECT_EQ(status.meldungen.size(), 2u);  // one for each file
    EXPECT_TRUE(versuch(pfad, -1));
    EXPECT_FALSE(versuch(pfad, 0));
    EXPECT_EQ(status.meldungen.size(), 3u);  // said again after the success

    // A partial last record: cut, said in bold, the tick written.
    auto teil = lese(pfad);
    teil.resize(teil.size() + 5, 1);
    schreibe(pfad, teil);
    geprueft = false;
    EXPECT_TRUE(versuch(pfad, -1));
    ASSERT_EQ(status.meldungen.size(), 4u);
    EXPECT_TRUE(status.meldungen.back().fett);
    EXPECT_EQ(lese(pfad).size(), teil.size() - 5 + 16);
}

// The batch form: the same file rules as the per-tick writer, one append for
// all records, and a file under merge gets the records handed over.
TEST_F(Tickschreiber, BatchAppendsInOrderAndHandsOverToARunningMerge) {
    const std::vector<Tickdatensatz> stapel = {a, b, a};
    TickStapelZiel ziel{pfad, kopf, &geprueft, false};
    EXPECT_TRUE(SchreibeTicks(ziel, stapel.data(), stapel.size(), status));
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), stapel));

    // Without the header rewrite a header whose names were never written stays.
    const auto alt = reihe(32400, 32402, 1, 70);
    schreibe(pfad, tickdatei(Bytes(856, 0), alt));
    geprueft = false;
    EXPECT_TRUE(SchreibeTicks(ziel, stapel.data(), 2, status));
    auto erwartet = alt;
    erwartet.insert(erwartet.end(), {a, b});
    EXPECT_EQ(lese(pfad), tickdatei(Bytes(856, 0), erwartet));

    // A misshapen file takes nothing and is no failure to report.
    schreibe(pfad, Bytes(900, 1));
    EXPECT_FALSE(SchreibeTicks(ziel, stapel.data(), stapel.size(), status));
    EXPECT_EQ(lese(pfad), Bytes(900, 1));

    schreibe(pfad, tickdatei(kopfBytes(kopf), alt));
    clDateiIO datei;
    datei.OpenFile(pfad, true);
    detail::MergeAnmeldung merge(datei.Zustand().schluessel, pfad);
    datei.CloseFile();
    EXPECT_TRUE(SchreibeTicks(ziel, stapel.data(), stapel.size(), status));
    EXPECT_EQ(merge.nachzuegler(), stapel);
    merge.nachzuegler().clear();
    EXPECT_EQ(lese(pfad), tickdatei(kopfBytes(kopf), alt));
    EXPECT_TRUE(status.meldungen.empty());
}

namespace {

double zf(int sekunde) { return zeit(10, 0, 0) + sekunde / 86400.0; }
Tickdatensatz zfSatz(int sekunde, float kurs, float vol = 1) { return {zf(sekunde), kurs, vol}; }

// The one line the writer said for the file (empty: none).
std::string zeitfolgeZeile(const Statusfaenger& status, const std::string& pfad) {
    std::string zeile;
    for (const auto& m : status.meldungen)
        if (m.text.find("Ticks für " + pfad + " in Zeitfolge gehalten") == 0) zeile += m.text;
    return zeile;
}

// The file holds `danach`, byte for byte, and the writer's one line for it
// says each part of `zeile` (nothing where `zeile` is empty). No line is the
// one before it again: an edition's log drops that one, and its count.
void pruefeDatei(const Statusfaenger& status, const KopfBauer& kopf, const std::string& datei,
                 const std::vector<Tickdatensatz>& danach, const std::vector<std::string>& zeile) {
    EXPECT_EQ(saetzeAus(lese(datei)), danach);
    EXPECT_EQ(lese(datei), tickdatei(kopfBytes(kopf), danach));
    const std::string gesagt = zeitfolgeZeile(status, datei);
    if (zeile.empty()) {
        EXPECT_EQ(gesagt, "");
    }
    for (const auto& teil : zeile) EXPECT_NE(gesagt.find(teil), std::string::npos) << gesagt;
    for (std::size_t i = 1; i < status.meldungen.size(); ++i)
        EXPECT_NE(status.meldungen[i].text, status.meldungen[i - 1].text);
}

}  // namespace

// Where the source's time is known, the file's end takes live records in
// time order: what the source sent again goes in once, a stamp behind the
// end or after the source's time goes in with the end's or the stream's,
// and one line per run of them says so. Both the tick and the batch road,
// with a subscription's stream that wrote the stored records itself (so it
// is past a back-fill seam's region).
TEST_F(Tickschreiber, TheFilesEndTakesLiveRecordsInTimeOrder) {
    const double herbst = oleDatum(2023, 10, 29);  // the clocks went back at 03:00
    const Tickdatensatz p = zfSatz(0, 1), q = zfSatz(1, 2), s = zfSatz(2, 3);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        std::vector<Tickdatensatz> live;
        std::vector<Tickdatensatz> danach;  // the file's records afterwards
        std::vector<std::string> zeile;     // what the one line says (none: no line)
        Quellzeitrahmen quelle = QuellzeitrahmenZu(zf(1), unixMsAusOle(zf(2)), 60000);
    };
    const std::vector<Fall> faelle = {
        {"a record behind the end goes in with the end's stamp",
         {zfSatz(0, 1), zfSatz(10, 2)},
         {zfSatz(5, 3), zfSatz(11, 4)},
         {zfSatz(0, 1), zfSatz(10, 2), zfSatz(10, 3), zfSatz(11, 4)},
         {"einer mit einer Zeit vor dem Dateiende (zuerst 15.04.2024 10:00:05) mit der Zeit des Dateiendes"}},
        // Two equal trades in the first second: each stored one matches one
        // sent again; a third is a trade of its own, as is a second one of the
        // end's second once its stored one was matched.
        {"the source sends its last seconds again",
         {p, p, q, s},
         {p, p, p, q, s, s, zfSatz(3, 5)},
         {p, p, q, s, zfSatz(2, 1), s, zfSatz(3, 5)},
         {"4 nicht noch einmal geschrieben", "einer mit einer Zeit vor dem Dateiende (zuerst 15.04.2024 10:00:00)"}},
        {"an equal trade at the end's stamp is a trade of its own", {p, q}, {q}, {p, q, q}, {}},
        // The source's time went back since the end was written: the equal
        // trade may be the end sent again or one of its own. Kept, and said
        // at once (it may be the last record of a quiet title before a stop).
        {"after the source's time went back it is kept and counted",
         {p, q},
         {q},
         {p, q, q},
         {"einer behalten, obwohl die Quelle sie vielleicht noch einmal gesendet hat"},
         QuellzeitrahmenZu(zf(0), unixMsAusOle(zf(0)), 60000)},
        // Each write says what it kept: tick by tick, two lines.
        {"after the source's time went back two are kept and counted",
         {p, q},
         {q, q},
         {p, q, q, q},
         {"behalten, obwohl die Quelle sie vielleicht noch einmal gesendet hat"},
         QuellzeitrahmenZu(zf(0), unixMsAusOle(zf(0)), 60000)},
        {"a stamp four hours after the source's time",
         {p, q},
         {{zf(1) + 4.0 / 24, 3, 1}, zfSatz(2, 4)},
         {p, q, zfSatz(1, 3), zfSatz(2, 4)},
         {"einer mit einer Zeit nach der Zeit der Quelle (zuerst 15.04.2024 14:00:01) mit der Zeit der Quelle"}},
        {"a stamp a week back",
         {p, q},
         {{zf(1) - 7, 3, 1}, zfSatz(2, 4)},
         {p, q, zfSatz(1, 3), zfSatz(2, 4)},
         {"einer mit einer Zeit vor dem Dateiende (zuerst 08.04.2024 10:00:01)"}},
        {"a file whose end lies after the source's time takes records as they come",
         {p, {zf(0) + 4.0 / 24, 2, 1}},
         {zfSatz(1, 3)},
         {p, {zf(0) + 4.0 / 24, 2, 1}, zfSatz(1, 3)},
         {}},
        {"but not one sent again",
         {p, q, {zf(0) + 4.0 / 24, 2, 1}},
         {q, zfSatz(1, 3)},
         {p, q, {zf(0) + 4.0 / 24, 2, 1}, zfSatz(1, 3)},
         {"einer nicht noch einmal geschrieben"}},
        {"without the source's time records go in as they come",
         {zfSatz(0, 1), zfSatz(10, 2)},
         {zfSatz(5, 3), zfSatz(10, 2)},
         {zfSatz(0, 1), zfSatz(10, 2), zfSatz(5, 3), zfSatz(10, 2)},
         {},
         Quellzeitrahmen{}},
        // 02:00:00 winter time comes a second after 02:59:59 summer time.
        {"the repeated hour's second pass is not behind its first",
         {{herbst + oleZeit(2, 59, 59), 1, 1}},
         {{herbst + oleZeit(2, 0, 0), 2, 1}},
         {{herbst + oleZeit(2, 59, 59), 1, 1}, {herbst + oleZeit(2, 0, 0), 2, 1}},
         {},
         QuellzeitrahmenZu(herbst + oleZeit(2, 0, 0), unixMsAusOle(herbst + oleZeit(2, 0, 1), Faltung::Spaeter),
                           60000)},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("zf" + std::to_string(nr++) + ".VQX");
            bool gesehen = false;
            Nahtstelle naht;
            {
                // Written in order by a stream whose source is past all of it:
                // the live records' source time where that is (its time going
                // back since would be a clock set back), else a day on.
                const std::int64_t ende = unixMsAusOle(f.gespeichert.back().Zeitpunkt);
                const std::int64_t spaeter =
                    f.quelle.bekannt() && ende <= f.quelle.jetztMs ? f.quelle.jetztMs : ende + 86400000;
                TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht,
                                    QuellzeitrahmenZu(f.gespeichert.back().Zeitpunkt, spaeter, 60000)};
                ASSERT_TRUE(SchreibeTicks(ziel, f.gespeichert.data(), f.gespeichert.size(), status));
                ASSERT_EQ(lese(datei), tickdatei(kopfBytes(kopf), f.gespeichert));
            }
            status.meldungen.clear();
            if (stapel) {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, f.quelle};
                EXPECT_TRUE(SchreibeTicks(ziel, f.live.data(), f.live.size(), status));
            } else {
                for (const auto& l : f.live) {
                    TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                    ziel.naht = &naht;
                    ziel.quellzeit = f.quelle;
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
            }
            pruefeDatei(status, kopf, datei, f.danach, f.zeile);
            // The junction counts what the file holds of the stream, not what
            // it left out.
            EXPECT_EQ(naht.imDatei(), f.danach.size());
        }
    }
}

// The source's clock set back to 00:00:06 after the records up to 00:00:10
// were stored: where the edition asks for it, the trades of its time now go
// in at their time, before the stored ones ahead, unless one of those is sent
// again; an equal trade after the first one's second is one of its own,
// unless a back-fill's merge has written there since: then it is that
// merge's copy. Only there: after the merge's end it is still one of its own.
TEST_F(Tickschreiber, ATradeOfTheSourcesTimeBehindStoredOnesAheadGoesInAtItsTime) {
    const Tickdatensatz p = zfSatz(0, 1), e = zfSatz(10, 2);
    const auto ms = [](int sekunde, int milli) { return zf(sekunde) + milli / 86400000.0; };
    struct Fall {
        const char* name;
        bool einfuegen;
        std::vector<Tickdatensatz> gespeichert;
        std::vector<std::vector<Tickdatensatz>> stapel;
        std::vector<Tickdatensatz> danach;
        std::vector<std::string> zeile;
        std::vector<Tickdatensatz> historie = {};  // merged after the first batch
    };
    const std::vector<Fall> faelle = {
        {"at its time", true, {p, e}, {{zfSatz(5, 3), zfSatz(6, 4), zfSatz(11, 5)}},
         {p, zfSatz(5, 3), zfSatz(6, 4), e, zfSatz(11, 5)}, {"2 an ihrer Zeit vor gespeicherten eingefügt"}},
        {"a stored one sent again stays out", true, {p, zfSatz(5, 3), e}, {{zfSatz(5, 3), zfSatz(6, 4), zfSatz(11, 5)}},
         {p, zfSatz(5, 3), zfSatz(6, 4), e, zfSatz(11, 5)},
         {"einer nicht noch einmal geschrieben", "einer an ihrer Zeit vor gespeicherten eingefügt"}},
        {"an equal trade in a later batch is one of its own", true, {p, e},
         {{zfSatz(5, 3), zfSatz(6, 4)}, {zfSatz(6, 4), zfSatz(11, 5)}},
         {p, zfSatz(5, 3), zfSatz(6, 4), zfSatz(6, 4), e, zfSatz(11, 5)}, {"3 an ihrer Zeit"}},
        {"after a back-fill's merge wrote there, an equal trade is its copy", true, {p, e},
         {{zfSatz(3, 3)}, {zfSatz(5, 4), zfSatz(11, 5)}},
         {p, zfSatz(3, 3), zfSatz(5, 4), e, zfSatz(11, 5)}, {"einer nicht noch einmal geschrieben"},
         {zfSatz(3, 3), zfSatz(5, 4)}},
        {"after a back-fill's merge ended before its second, an equal trade is one of its own", true, {p, e},
         {{zfSatz(3, 3), zfSatz(5, 4)}, {zfSatz(5, 4), zfSatz(11, 5)}},
         {p, zfSatz(3, 3), zfSatz(5, 4), zfSatz(5, 4), e, zfSatz(11, 5)}, {"an ihrer Zeit"}, {zfSatz(3, 3)}},
        // Put in at its time in a second the file holds trades of, after a
        // pass matched those: the stream's next trade equal to one of them
        // in that second is a trade of its own; the pass goes on over what
        // this writer put in.
        {"an equal trade after one put in, in a stored second, is one of its own", true,
         {p, {ms(5, 100), 3, 1}, {ms(5, 200), 4, 1}, e},
         {{{ms(5, 100), 3, 1}, {ms(5, 200), 4, 1}, {ms(5, 600), 7, 1}}, {{ms(5, 800), 4, 1}, zfSatz(11, 5)}},
         {p, {ms(5, 100), 3, 1}, {ms(5, 200), 4, 1}, {ms(5, 600), 7, 1}, {ms(5, 800), 4, 1}, e, zfSatz(11, 5)},
         {"2 nicht noch einmal geschrieben"}},
        // Once the stream has run past the stored record ahead, one put in at
        // its time is a stored record like any other: sent again (the clock
        // set back once more), it is a copy.
        {"one put in, sent again after the stream ran past, is a copy", true, {p, e, zfSatz(12, 6)},
         {{zfSatz(5, 3)}, {e, zfSatz(12, 6), zfSatz(13, 7)}, {zfSatz(5, 3)}},
         {p, zfSatz(5, 3), e, zfSatz(12, 6), zfSatz(13, 7)}, {"2 nicht noch einmal geschrieben"}},
        {"an end hours ahead takes it as it comes", true, {p, {zf(0) + 4.0 / 24, 2, 1}}, {{zfSatz(1, 3)}},
         {p, {zf(0) + 4.0 / 24, 2, 1}, zfSatz(1, 3)}, {}},
        {"not asked for: with the end's stamp", false, {p, e}, {{zfSatz(5, 3), zfSatz(11, 5)}},
         {p, e, zfSatz(10, 3), zfSatz(11, 5)}, {"einer mit einer Zeit vor dem Dateiende"}},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = tmp / ("voraus" + std::to_string(nr++) + ".VQX");
        bool gesehen = false;
        Nahtstelle naht;
        const double ende = f.gespeichert.back().Zeitpunkt;
        TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, QuellzeitrahmenZu(ende, unixMsAusOle(ende), 60000)};
        ziel.anIhrerZeitEinfuegen = f.einfuegen;
        ASSERT_TRUE(SchreibeTicks(ziel, f.gespeichert.data(), f.gespeichert.size(), status));
        status.meldungen.clear();
        ziel.quellzeit = QuellzeitrahmenZu(zf(5), unixMsAusOle(zf(6)), 60000);
        for (std::size_t i = 0; i < f.stapel.size(); ++i) {
            EXPECT_TRUE(SchreibeTicks(ziel, f.stapel[i].data(), f.stapel[i].size(), status));
            if (i == 0 && !f.historie.empty()) {
                KeineFortschrittsanzeige anzeige;
                MergeZiel m{datei, kopf, &gesehen};
                m.stempel = [](Tickdateikopf&, double) {};  // the header as the writer made it
                ASSERT_EQ(ArbeiteDatenEin(anzeige, m, f.historie, status), static_cast<std::int32_t>(f.historie.size()));
            }
        }
        pruefeDatei(status, kopf, datei, f.danach, f.zeile);
        if (f.historie.empty()) {
            EXPECT_EQ(naht.imDatei(), f.danach.size());
        }
    }
}

// The source's clock set back in the repeated autumn hour, after this writer
// stored records of its second pass: a trade of the source's time behind
// them goes in at its time, before them. Their stamps step nowhere back, yet
// the end's instant, known to the writer, names their pass; read by the
// stamps alone they were the first pass's, and the trade went in after
// them, out of order.
TEST_F(Tickschreiber, ATradeGoesInAtItsTimeBeforeStoredRecordsOfTheRepeatedHoursSecondPass) {
    const double herbst = oleDatum(2023, 10, 29);  // 03:00 summer time is 02:00 winter time
    const auto um = [&](int m, int s) { return herbst + oleZeit(2, m, s); };
    const auto quelle = [&](int m, int s, Faltung durchgang) {
        return QuellzeitrahmenZu(um(m, s), unixMsAusOle(um(m, s), durchgang), 60000);
    };
    const Tickdatensatz vorher{herbst + oleZeit(1, 59, 0), 1, 1};
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;  // written in the second pass
        Quellzeitrahmen zurueck;                 // the source's time once set back
        Tickdatensatz neu;
    };
    const std::vector<Fall> faelle = {
        {"set back within the second pass", {vorher, {um(10, 0), 2, 1}, {um(10, 5), 3, 1}},
         quelle(5, 1, Faltung::Spaeter), {um(5, 0), 4, 1}},
        {"set back into the first pass behind a lone stored record", {{um(10, 5), 3, 1}},
         quelle(55, 1, Faltung::Frueher), {um(55, 0), 4, 1}},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = tmp / ("zweiter" + std::to_string(nr++) + ".VQX");
        bool gesehen = false;
        Nahtstelle naht;
        TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, quelle(10, 6, Faltung::Spaeter)};
        ziel.anIhrerZeitEinfuegen = true;
        ASSERT_TRUE(SchreibeTicks(ziel, f.gespeichert.data(), f.gespeichert.size(), status));
        status.meldungen.clear();
        ziel.quellzeit = f.zurueck;
        EXPECT_TRUE(SchreibeTicks(ziel, &f.neu, 1, status));
        auto danach = f.gespeichert;
        danach.insert(danach.end() - (f.gespeichert.size() > 1 ? 2 : 1), f.neu);
        EXPECT_EQ(saetzeAus(lese(datei)), danach);
    }
}

// A file a run before left with its stamps running back in the repeated
// autumn hour, read afresh with the source's time in the first pass. The
// source's clock set back three minutes, past its lead, at 02:45: what came
// next was stored as it came, behind a stored record stamped after it; the
// end is where the source left it, in the first pass as on any other night,
// and a trade at the stamp of the record before the step is after the end, a
// trade of its own. The source's clock set back four minutes across the
// change: the end lies in the second pass, and the first pass's last trade
// sent again is a copy. A busy title whose second pass holds more records
// before the end than a copy is looked for among, its end written by a
// back-fill up to the source's time and past it by more than the lead once
// that clock went back: the end lies in the second pass all the same, and a
// trade of that pass sent again is a copy.
TEST_F(Tickschreiber, AStoredStepBackInTheRepeatedHourIsReadByTheSmallerSetBack) {
    const double herbst = oleDatum(2023, 10, 29), davor = oleDatum(2023, 10, 22);
    const auto um = [](double nacht, int m, int s) { return nacht + oleZeit(2, m, s); };
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        Quellzeitrahmen quelle;
        Tickdatensatz neu;
        bool geschrieben;
    };
    const auto minuten = [&](const char* name, double nacht) {
        return Fall{name,
                    {{um(nacht, 40, 0), 1, 1}, {um(nacht, 45, 0), 2, 1}, {um(nacht, 42, 30), 3, 1}},
                    QuellzeitrahmenZu(um(nacht, 45, 0), unixMsAusOle(um(nacht, 45, 1), Faltung::Frueher), 60000),
                    {um(nacht, 45, 0), 2, 1},
                    true};
    };
    const auto belebt = [&] {
        Fall f{"a busy second pass, its end past the lead",
               {{um(herbst, 58, 0), 1, 1}},
               QuellzeitrahmenZu(um(herbst, 7, 56), unixMsAusOle(um(herbst, 7, 56), Faltung::Spaeter), 60000),
               {um(herbst, 7, 55), 3, 1},
               false};
        // 02:00:00 to 02:09:28 of the second pass, evenly.
        const std::int64_t n = detail::ZeitfolgeRueckschau + 1000;
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = um(herbst, 0, 0) + oleZeit(0, 9, 28) * static_cast<double>(i) / static_cast<double>(n - 1);
            f.gespeichert.push_back({t, 2, static_cast<float>(1 + i % 7)});
        }
        f.gespeichert.push_back({um(herbst, 7, 55), 3, 1});
        std::stable_sort(f.gespeichert.begin() + 1, f.gespeichert.end(),
                         [](const Tickdatensatz& a, const Tickdatensatz& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        return f;
    };
    const std::vector<Fall> faelle = {
        minuten("set back minutes on another night", davor),
        minuten("set back minutes in the first pass", herbst),
        {"set back across the change",
         {{um(herbst, 58, 0), 1, 1}, {um(herbst, 1, 0), 2, 1}, {um(herbst, 3, 0), 3, 1}},
         QuellzeitrahmenZu(um(herbst, 59, 0), unixMsAusOle(um(herbst, 59, 1), Faltung::Frueher), 60000),
         {um(herbst, 58, 0), 1, 1},
         false},
        belebt(),
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("stufe" + std::to_string(nr++) + ".VQX");
            schreibe(datei, tickdatei(kopfBytes(kopf), f.gespeichert));
            bool gesehen = false;
            if (stapel) {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, nullptr, f.quelle};
                EXPECT_TRUE(SchreibeTicks(ziel, &f.neu, 1, status));
            } else {
                TickZiel ziel{datei, kopf, &gesehen, [&f] { return f.neu; }};
                ziel.quellzeit = f.quelle;
                EXPECT_TRUE(SchreibeTick(ziel, status));
            }
            auto danach = f.gespeichert;
            if (f.geschrieben) danach.push_back(f.neu);
            EXPECT_EQ(saetzeAus(lese(datei)), danach);
        }
    }
}

// In the repeated autumn hour a stored end names two instants; it is read
// once, as one. An end a run before left in the first pass lies before a
// stream that starts in the second pass at an earlier wall time: its trades
// are neither behind the end nor copies of the stored ones. An end this
// writer stamped ahead of the source's time (within the lead) keeps the
// instant it was written at: a later record behind it still goes in with
// the end's stamp.
TEST_F(Tickschreiber, TheFilesEndIsOneInstantAcrossTheRepeatedHour) {
    const double herbst = oleDatum(2023, 10, 29);  // 03:00 summer time is 02:00 winter time
    const auto um = [&](int m, int s) { return herbst + oleZeit(2, m, s); };
    // The source's time at 02:m:s winter time (the second pass).
    const auto quelle = [&](int m, int s) {
        return QuellzeitrahmenZu(um(m, s), unixMsAusOle(um(m, s), Faltung::Spaeter), 60000);
    };
    // A run before stopped at 02:56:52 summer time.
    const std::vector<Tickdatensatz> gespeichert = {{um(56, 50), 1, 5}, {um(56, 52), 2, 5}};
    struct Schritt {
        Quellzeitrahmen quelle;
        std::vector<Tickdatensatz> live;
    };
    const std::vector<Schritt> schritte = {
        // Winter time: 02:56:50 is a trade of its own, not the stored one.
        {quelle(56, 27), {{um(56, 26), 3, 1}, {um(56, 50), 1, 5}}},
        {quelle(57, 0), {{um(57, 30), 4, 1}}},  // 30 s ahead of the source
        {quelle(57, 5), {{um(57, 10), 5, 1}}},  // behind that end
        {quelle(57, 36), {{um(57, 35), 6, 1}}},
    };
    std::vector<Tickdatensatz> danach = gespeichert;
    danach.insert(danach.end(), {{um(56, 26), 3, 1}, {um(56, 50), 1, 5}, {um(57, 30), 4, 1}, {um(57, 30), 5, 1},
                                 {um(57, 35), 6, 1}});
    int nr = 0;
    for (const bool stapel : {false, true}) {
        SCOPED_TRACE(stapel ? "batch" : "tick");
        const std::string datei = tmp / ("falte" + std::to_string(nr++) + ".VQX");
        schreibe(datei, tickdatei(kopfBytes(kopf), gespeichert));
        bool gesehen = false;
        status.meldungen.clear();
        for (const auto& schritt : schritte) {
            if (stapel) {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, nullptr, schritt.quelle};
                EXPECT_TRUE(SchreibeTicks(ziel, schritt.live.data(), schritt.live.size(), status));
            } else {
                for (const auto& l : schritt.live) {
                    TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                    ziel.quellzeit = schritt.quelle;
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
            }
        }
        EXPECT_EQ(saetzeAus(lese(datei)), danach);
        EXPECT_EQ(zeitfolgeZeile(status, datei),
                  "Ticks für " + datei +
                      " in Zeitfolge gehalten: einer mit einer Zeit vor dem Dateiende (zuerst 29.10.2023 02:57:10) "
                      "mit der Zeit des Dateiendes geschrieben");
    }
}

// A back-fill seam decides on the records of its region (nahtstelle.h): a
// subscription's stream until it delivers a record after what the file held
// when it began (the last trade sent again, a stream's late first records),
// and whatever comes while the junction checks the stream against a merged
// back-fill, unless stamped behind where the stream stands in history.
// Those go in as the junction left them, but for the stream's first records
// behind the end that the file holds (an answer asked from the end reaches
// none of them); past the region the
// writer's rule holds. A stamp after the source's time is moved before the
// junction sees it, in the region too.
TEST_F(Tickschreiber, ASeamsRegionGoesInAsTheJunctionLeftIt) {
    const std::vector<Tickdatensatz> gespeichert = {zfSatz(0, 1), zfSatz(10, 2)};
    const Quellzeitrahmen quelle = QuellzeitrahmenZu(zf(10), unixMsAusOle(zf(11)), 60000);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> live;
        std::vector<Tickdatensatz> dazu;  // what the file holds after the stored records
        std::vector<std::string> zeile;
        bool abgleich = false;  // a merged back-fill's check runs after the first record
    };
    const std::vector<Fall> faelle = {
        {"the subscription's first records behind the end",
         {zfSatz(0, 1), zfSatz(5, 3), zfSatz(10, 2)},
         {zfSatz(5, 3), zfSatz(10, 2)},
         {"einer nicht noch einmal geschrieben"}},
        {"behind the end after one the file lacks",
         {zfSatz(5, 3), zfSatz(0, 1), zfSatz(10, 2)},
         {zfSatz(5, 3), zfSatz(0, 1), zfSatz(10, 2)},
         {}},
        {"past the end the stream is the writer's",
         {zfSatz(5, 3), zfSatz(11, 4), zfSatz(0, 1), zfSatz(7, 5), zfSatz(12, 6)},
         {zfSatz(5, 3), zfSatz(11, 4), zfSatz(11, 5), zfSatz(12, 6)},
         {"einer nicht noch einmal geschrieben", "einer mit einer Zeit vor dem Dateiende"}},
        {"a stamp after the source's time in the region",
         {{zf(1) + 4.0 / 24, 3, 1}, zfSatz(11, 4)},
         {zfSatz(10, 3), zfSatz(11, 4)},
         {"einer mit einer Zeit nach der Zeit der Quelle"}},
        {"while the junction checks the stream against a back-fill",
         {zfSatz(11, 4), zfSatz(12, 6), zfSatz(12, 7)},
         {zfSatz(11, 4), zfSatz(12, 7)},
         {},
         true},
        // Stamped behind where the stream stands in history the check cannot
        // place a record: the file's copy is left out, another is moved.
        {"behind where the stream stands in a back-fill",
         {zfSatz(11, 4), zfSatz(5, 3), zfSatz(0, 1), zfSatz(12, 7)},
         {zfSatz(11, 4), zfSatz(11, 3), zfSatz(12, 7)},
         {"einer nicht noch einmal geschrieben", "einer mit einer Zeit vor dem Dateiende"},
         true},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("naht" + std::to_string(nr++) + ".VQX");
            schreibe(datei, tickdatei(kopfBytes(kopf), gespeichert));
            bool gesehen = false;
            status.meldungen.clear();
            Nahtstelle naht;
            naht.neuesAbo();
            const auto schreibeLive = [&](std::span<const Tickdatensatz> live) {
                if (stapel) {
                    TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, quelle};
                    EXPECT_TRUE(SchreibeTicks(ziel, live.data(), live.size(), status));
                    return;
                }
                for (const auto& l : live) {
                    TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                    ziel.naht = &naht;
                    ziel.quellzeit = quelle;
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
            };
            std::span<const Tickdatensatz> live(f.live);
            if (f.abgleich) {
                schreibeLive(live.first(1));
                live = live.subspan(1);
                // History up to 12 s with a trade the stream has not delivered yet.
                std::vector<Tickdatensatz> historie = gespeichert;
                historie.push_back(zfSatz(11, 4));
                historie.push_back(zfSatz(12, 6));
                Ausrichtung a = RichteAus(historie, 0, std::span<const Tickdatensatz>(f.live).first(1), 1, 1000);
                ASSERT_TRUE(a.weiter.aktiv());
                naht.nachMerge(1, f.live[0], std::numeric_limits<double>::quiet_NaN(), a.weiter);
            }
            schreibeLive(live);
            auto danach = gespeichert;
            danach.insert(danach.end(), f.dazu.begin(), f.dazu.end());
            pruefeDatei(status, kopf, datei, danach, f.zeile);
        }
    }
}

// An earlier run's stream stored trades past where a back-fill's answer now
// ends (the source's clock was set back since), and the stream sends them
// again while the junction checks it against that answer. The check knows
// history only: it cannot say whether such a trade is history's copy or one
// made after history's end. Behind the file's end either way, the stored
// record it equals is its copy: left out, and the file stays in time order.
// A stored record is the copy of one live record at most: where the junction
// left the stream's first records out as history's copies and saw it go
// through history's last second, a trade after them in that second equal to
// one of history's there is one of its own.
TEST_F(Tickschreiber, WhatAnEarlierRunStoredPastTheAnswerIsACopyWhileTheJunctionChecks) {
    const auto ms = [](int sekunde, int milli) { return zf(sekunde) + milli / 86400000.0; };
    // History up to 10 s.
    const std::vector<Tickdatensatz> historie = {zfSatz(9, 1), zfSatz(10, 2), zfSatz(10, 3)};
    // The source stands at 10.3 s again.
    const Quellzeitrahmen quelle = QuellzeitrahmenZu(ms(10, 300), unixMsAusOle(ms(10, 300)), 60000);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        std::vector<Tickdatensatz> geliefert;  // the stream's, when the answer was merged
        std::vector<Tickdatensatz> live;
        std::vector<Tickdatensatz> dazu;  // what the file holds after the stored records
        std::vector<std::string> zeile;
    };
    const std::vector<Fall> faelle = {
        // The earlier run's stream in milliseconds after history's 9 s; the
        // answer merged before the stream delivered anything.
        {"what the file holds, sent again",
         {zfSatz(9, 1), {ms(10, 200), 2, 1}, {ms(10, 600), 3, 1}, {ms(11, 300), 4, 1}, {ms(12, 500), 5, 1}},
         {},
         {{ms(10, 200), 2, 1}, {ms(10, 600), 3, 1}, {ms(11, 300), 4, 1}, {ms(12, 500), 5, 1}, {ms(13, 100), 6, 1}},
         {{ms(13, 100), 6, 1}},
         {"4 nicht noch einmal geschrieben"}},
        {"after the stream went through history's last second",
         {zfSatz(9, 1), zfSatz(10, 2), zfSatz(10, 3), {ms(11, 300), 4, 1}, {ms(12, 500), 5, 1}},
         {zfSatz(9, 1)},
         {{ms(10, 100), 2, 1}, {ms(10, 200), 3, 1}, {ms(10, 400), 2, 1}, {ms(11, 300), 4, 1}, {ms(13, 100), 6, 1}},
         {{ms(12, 500), 2, 1}, {ms(13, 100), 6, 1}},
         {"einer nicht noch einmal geschrieben", "einer mit einer Zeit vor dem Dateiende"}},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("frueherer" + std::to_string(nr++) + ".VQX");
            schreibe(datei, tickdatei(kopfBytes(kopf), f.gespeichert));
            bool gesehen = false;
            status.meldungen.clear();
            Nahtstelle naht;
            naht.neuesAbo();
            Ausrichtung a = RichteAus(historie, 0, f.geliefert, f.geliefert.size(), 1000);
            ASSERT_TRUE(a.weiter.aktiv());
            naht.nachMerge(0, {}, std::numeric_limits<double>::quiet_NaN(), a.weiter);
            if (stapel) {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, quelle};
                EXPECT_TRUE(SchreibeTicks(ziel, f.live.data(), f.live.size(), status));
            } else {
                for (const auto& l : f.live) {
                    TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                    ziel.naht = &naht;
                    ziel.quellzeit = quelle;
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
            }
            auto danach = f.gespeichert;
            danach.insert(danach.end(), f.dazu.begin(), f.dazu.end());
            pruefeDatei(status, kopf, datei, danach, f.zeile);
        }
    }
}

// A new subscription's first records in the step of the file's end, which an
// earlier run's stream stored in milliseconds: equal to a stored one, each
// may be its copy or a trade of its own, so it is kept and counted. Once the
// stored ones were matched, one at the stream's last stamp may be the step
// sent again (the source's clock set back to it, the running time still
// going on) or a trade of its own: kept and counted as well. One after it is
// a trade of its own, equal or not: the stream sends in order. The records
// come in writes of their own, as a quiet title's do.
TEST_F(Tickschreiber, ALateStreamsRecordsInTheEndsStepAreKeptAndCountedWhereTheyEqualStoredOnes) {
    const auto ms = [](int sekunde, int milli) { return zf(sekunde) + milli / 86400000.0; };
    const Tickdatensatz x{ms(10, 280), 2, 1}, spaeter{ms(10, 500), 2, 1};
    const std::vector<Tickdatensatz> gespeichert = {zfSatz(0, 1), x};
    // The running time at a second, going on.
    const auto quelle = [](int sekunde) { return QuellzeitrahmenZu(zf(sekunde), unixMsAusOle(zf(sekunde)), 60000); };
    struct Fall {
        const char* name;
        std::vector<std::pair<Tickdatensatz, int>> live;  // each with the running time's second
        std::size_t gezaehlt;
    };
    const std::vector<Fall> faelle = {
        {"the stream's first record equal to the stored end", {{x, 10}}, 1},
        {"the step sent again once its stored record was matched", {{x, 10}, {x, 216}}, 2},
        {"an equal trade after it in the step", {{x, 10}, {spaeter, 11}}, 1},
    };
    // What the writer's lines say it kept though it may stand twice.
    const auto behalten = [&](const std::string& datei) {
        std::size_t n = 0;
        for (const auto& m : status.meldungen) {
            if (m.text.find("Ticks für " + datei + " in Zeitfolge gehalten") != 0) continue;
            const std::size_t q = m.text.find(" behalten, obwohl die Quelle");
            if (q == std::string::npos) continue;
            const std::size_t a = m.text.rfind(' ', q - 1) + 1;
            const std::string zahl = m.text.substr(a, q - a);
            n += zahl == "einer" ? 1 : std::stoul(zahl);
        }
        return n;
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("imschritt" + std::to_string(nr++) + ".VQX");
            schreibe(datei, tickdatei(kopfBytes(kopf), gespeichert));
            bool gesehen = false;
            status.meldungen.clear();
            Nahtstelle naht;
            naht.neuesAbo();
            auto danach = gespeichert;
            for (const auto& [satz, sekunde] : f.live) {
                const Tickdatensatz l = satz;
                if (stapel) {
                    TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, quelle(sekunde)};
                    EXPECT_TRUE(SchreibeTicks(ziel, &l, 1, status));
                } else {
                    TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                    ziel.naht = &naht;
                    ziel.quellzeit = quelle(sekunde);
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
                danach.push_back(l);
            }
            EXPECT_EQ(saetzeAus(lese(datei)), danach);
            EXPECT_EQ(behalten(datei), f.gezaehlt) << alleZeilen();
        }
    }
}

// A source whose clock was set back sends again trades stamped inside the gap
// still open before the subscription's first record: the file holds none of
// that stretch yet, the back-fill's merge will. Held until then, they meet
// history's copies there and go in once; a stop before any merge puts them
// in at their time, and the age bound writes them at the end, counted.
TEST_F(Tickschreiber, RecordsSentAgainIntoTheOpenGapWaitForItsMerge) {
    StellbareUhr uhr;
    UhrEinsetzen einsetzen(uhr);
    const std::vector<Tickdatensatz> gespeichert = {zfSatz(0, 1), zfSatz(1, 2)};
    const std::vector<Tickdatensatz> strom = {zfSatz(100, 10), zfSatz(101, 11)};
    // After the step: the source stands at 60 s and sends 50 s and 51 s again.
    const std::vector<Tickdatensatz> wieder = {zfSatz(50, 5), zfSatz(51, 6)};
    const std::vector<Tickdatensatz> historie = {zfSatz(50, 5), zfSatz(51, 6), zfSatz(55, 7)};
    enum class Danach { Merge, Stopp, Alter, Fehlschlag };
    struct Fall {
        const char* name;
        Danach danach;
        std::vector<Tickdatensatz> datei;  // after the stored records
        const char* zeile;
    };
    const std::vector<Fall> faelle = {
        {"the gap's merge comes", Danach::Merge,
         {zfSatz(50, 5), zfSatz(51, 6), zfSatz(55, 7), zfSatz(100, 10), zfSatz(101, 11), zfSatz(102, 12)},
         "3 nicht noch einmal geschrieben"},
        {"the run stops first", Danach::Stopp, {zfSatz(50, 5), zfSatz(51, 6), zfSatz(100, 10), zfSatz(101, 11)},
         "an ihrer Zeit eingefügt"},
        {"no merge within the bound", Danach::Alter,
         {zfSatz(100, 10), zfSatz(101, 11), zfSatz(101, 5), zfSatz(101, 6), zfSatz(102, 12)},
         "2 behalten, obwohl ein Nachtrag"},
        // The write that lets them go finds the folder gone: they are held
        // again and go with the next write.
        {"the write after the merge fails once", Danach::Fehlschlag,
         {zfSatz(50, 5), zfSatz(51, 6), zfSatz(55, 7), zfSatz(100, 10), zfSatz(101, 11), zfSatz(102, 12)},
         "3 nicht noch einmal geschrieben"},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = frischeDatei("gehalten" + std::to_string(nr++), gespeichert);
        const std::filesystem::path ordner = std::filesystem::path(datei).parent_path();
        bool gesehen = false;
        Nahtstelle naht;
        naht.neuesAbo();
        TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(101)), 60000)};
        ziel.haltenBisZumNachtrag = true;
        ASSERT_TRUE(SchreibeTicks(ziel, strom.data(), strom.size(), status));
        ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(60)), 60000);
        ASSERT_TRUE(SchreibeTicks(ziel, wieder.data(), wieder.size(), status));
        // Neither moved to the end nor written as they came: held.
        EXPECT_EQ(saetzeAus(lese(datei)).size(), gespeichert.size() + strom.size());
        switch (f.danach) {
            case Danach::Merge:
            case Danach::Fehlschlag: {
                KeineFortschrittsanzeige anzeige;
                MergeZiel m{datei, kopf, &gesehen};
                m.naht = &naht;
                m.historieBis = zf(60);
                ASSERT_EQ(ArbeiteDatenEin(anzeige, m, historie, status), 3);
                // The source goes on sending what lies behind, then what is new.
                const std::vector<Tickdatensatz> weiter = {historie[2], zfSatz(102, 12)};
                ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(61)), 60000);
                if (f.danach == Danach::Fehlschlag) {
                    const std::filesystem::path weg = ordner.string() + "-weg";
                    std::filesystem::rename(ordner, weg);
                    EXPECT_FALSE(SchreibeTicks(ziel, weiter.data(), 1, status));
                    EXPECT_TRUE(naht.haeltZurueck());
                    std::filesystem::rename(weg, ordner);
                    ASSERT_TRUE(SchreibeTicks(ziel, weiter.data(), weiter.size(), status));
                } else {
                    ASSERT_TRUE(SchreibeTicks(ziel, weiter.data(), weiter.size(), status));
                }
                break;
            }
            case Danach::Stopp:
                ASSERT_TRUE(GibGehalteneFrei(ziel, status));
                break;
            case Danach::Alter: {
                uhr.vorstellen(std::chrono::milliseconds(Nahtstelle::HoechstensGehaltenMs + 1));
                const Tickdatensatz neu = zfSatz(102, 12);
                ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(70)), 60000);
                ASSERT_TRUE(SchreibeTicks(ziel, &neu, 1, status));
                break;
            }
        }
        EXPECT_FALSE(naht.haeltZurueck());
        auto danach = gespeichert;
        danach.insert(danach.end(), f.datei.begin(), f.datei.end());
        EXPECT_EQ(saetzeAus(lese(datei)), danach);
        const std::string alle = alleZeilen();
        EXPECT_NE(alle.find(f.zeile), std::string::npos) << alle;
    }
}
// Where the edition puts a trade of the source's time in at its time (its
// clock set back runs its market again), records held for the open gap that
// no merge takes go in at their time too, never with the end's stamp in a
// second the market did not make them in; and the stream's next trade equal
// to one put in so, in the same second, is a trade of its own.
TEST_F(Tickschreiber, HeldRecordsLetGoWithoutAMergeGoInAtTheirTime) {
    StellbareUhr uhr;
    UhrEinsetzen einsetzen(uhr);
    const auto ms = [](int sekunde, int milli) { return zf(sekunde) + milli / 86400000.0; };
    const std::vector<Tickdatensatz> gespeichert = {zfSatz(0, 1), zfSatz(1, 2)};
    const std::vector<Tickdatensatz> strom = {zfSatz(100, 10), zfSatz(101, 11)};
    struct Fall {
        const char* name;
        bool keineLuecke;  // no gap is open: the edition lets go of them with each write
        std::vector<Tickdatensatz> wieder;  // after the step (the source stands at 60 s)
        std::vector<Tickdatensatz> datei;   // after the stored records
        const char* zeile;
    };
    const std::vector<Fall> faelle = {
        {"past the age bound", false, {zfSatz(50, 5), zfSatz(51, 6)},
         {zfSatz(50, 5), zfSatz(51, 6), zfSatz(100, 10), zfSatz(101, 11), zfSatz(102, 12)},
         "2 an ihrer Zeit vor gespeicherten eingefügt"},
        {"no gap open, equal trades of one second", true, {{ms(50, 200), 5, 1}, {ms(50, 700), 5, 1}},
         {{ms(50, 200), 5, 1}, {ms(50, 700), 5, 1}, zfSatz(100, 10), zfSatz(101, 11)},
         "an ihrer Zeit eingefügt"},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = frischeDatei("freigelassen" + std::to_string(nr++), gespeichert);
        bool gesehen = false;
        Nahtstelle naht;
        naht.neuesAbo();
        TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(101)), 60000)};
        ziel.haltenBisZumNachtrag = true;
        ziel.anIhrerZeitEinfuegen = true;
        ASSERT_TRUE(SchreibeTicks(ziel, strom.data(), strom.size(), status));
        ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(60)), 60000);
        for (const auto& w : f.wieder) {
            ASSERT_TRUE(SchreibeTicks(ziel, &w, 1, status));
            if (f.keineLuecke) {
                ASSERT_TRUE(GibGehalteneFrei(ziel, status));
            }
        }
        if (!f.keineLuecke) {
            uhr.vorstellen(std::chrono::milliseconds(Nahtstelle::HoechstensGehaltenMs + 1));
            const Tickdatensatz neu = zfSatz(102, 12);
            ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(70)), 60000);
            ASSERT_TRUE(SchreibeTicks(ziel, &neu, 1, status));
        }
        EXPECT_FALSE(naht.haeltZurueck());
        auto danach = gespeichert;
        danach.insert(danach.end(), f.datei.begin(), f.datei.end());
        EXPECT_EQ(saetzeAus(lese(datei)), danach);
        const std::string alle = alleZeilen();
        EXPECT_NE(alle.find(f.zeile), std::string::npos) << alle;
        EXPECT_EQ(alle.find("behalten, obwohl"), std::string::npos) << alle;
    }
}

// The source's clock set back by minutes soon after a start, before the
// stream brought its first record, the running time not yet following it:
// that record lies minutes behind the file's end and before the open gap's
// start, where no answer asked from that start reaches, so the junction
// cannot decide it. The writer does: one the file lacks goes in at its time,
// before the stored ones ahead; one it holds is left out as sent again.
TEST_F(Tickschreiber, AStreamsFirstRecordsBeforeTheOpenGapAreTheWritersToPlace) {
    const std::vector<Tickdatensatz> gespeichert = {zfSatz(0, 1), zfSatz(30, 3), zfSatz(300, 2)};
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> live;  // the stream then goes on past the end
        std::vector<Tickdatensatz> datei;
        std::vector<std::string> zeile;
    };
    const std::vector<Fall> faelle = {
        {"ones the file lacks", {zfSatz(40, 4), zfSatz(41, 5), zfSatz(305, 6)},
         {zfSatz(0, 1), zfSatz(30, 3), zfSatz(40, 4), zfSatz(41, 5), zfSatz(300, 2), zfSatz(305, 6)},
         {"2 an ihrer Zeit vor gespeicherten eingefügt"}},
        {"one the file holds, then one it lacks", {zfSatz(30, 3), zfSatz(40, 4), zfSatz(305, 6)},
         {zfSatz(0, 1), zfSatz(30, 3), zfSatz(40, 4), zfSatz(300, 2), zfSatz(305, 6)},
         {"einer nicht noch einmal geschrieben", "einer an ihrer Zeit vor gespeicherten eingefügt"}},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string datei = frischeDatei("vorDerLuecke" + std::to_string(nr++), gespeichert);
        bool gesehen = false;
        Nahtstelle naht;
        naht.neuesAbo();
        naht.setzeLueckeAb(zf(300));
        TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, QuellzeitrahmenZu(zf(300), unixMsAusOle(zf(310)), 60000)};
        ziel.haltenBisZumNachtrag = true;
        ziel.anIhrerZeitEinfuegen = true;
        ASSERT_TRUE(SchreibeTicks(ziel, f.live.data(), f.live.size(), status));
        pruefeDatei(status, kopf, datei, f.datei, f.zeile);
    }
}

// A start in the repeated autumn hour's second pass opens its gap at the
// stored end a run left in the first; its back-fill asks from that end read
// in the first pass, and the edition hands the writer that instant. The
// source's clock then set back sends a trade of the second pass stamped
// before that end by the numbers, after it as an instant: it lies in the
// gap, so it waits for the gap's merge, and never goes in among the first
// pass's stored records of its stamp.
TEST_F(Tickschreiber, ASecondPassTradeInsideAGapOpenedInTheFirstPassWaitsForItsMerge) {
    StellbareUhr uhr;
    UhrEinsetzen einsetzen(uhr);
    const double herbst = oleDatum(2026, 10, 25);
    const auto um = [&](int m, int s) { return herbst + oleZeit(2, m, s); };
    const auto zweiter = [&](int m, int s) { return unixMsAusOle(um(m, s), Faltung::Spaeter); };
    const std::vector<Tickdatensatz> gespeichert = {{um(23, 9), 1, 1}, {um(23, 10), 2, 1}, {um(24, 13), 3, 1}};
    const std::vector<Tickdatensatz> strom = {{um(26, 14), 4, 1}, {um(26, 16), 5, 1}};
    const std::string datei = frischeDatei("lueckeImErsten", gespeichert);
    bool gesehen = false;
    Nahtstelle naht;
    naht.neuesAbo();
    naht.setzeLueckeAb(um(24, 13), unixMsAusOle(um(24, 13), Faltung::Frueher));
    TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht, QuellzeitrahmenZu(um(26, 16), zweiter(26, 16), 60000)};
    ziel.haltenBisZumNachtrag = true;
    ziel.anIhrerZeitEinfuegen = true;
    ASSERT_TRUE(SchreibeTicks(ziel, strom.data(), strom.size(), status));
    // The clock set back; the running time has not followed yet.
    ziel.quellzeit = QuellzeitrahmenZu(um(26, 16), zweiter(26, 17), 60000);
    const Tickdatensatz neu{um(23, 9), 6, 1};
    ASSERT_TRUE(SchreibeTicks(ziel, &neu, 1, status));
    auto erwartet = gespeichert;
    erwartet.insert(erwartet.end(), strom.begin(), strom.end());
    EXPECT_EQ(saetzeAus(lese(datei)), erwartet);
    EXPECT_TRUE(naht.haeltZurueck());
}

// A line that counts records is a count of its own: two writes (or merges)
// in one second that say equal counts reach the edition's log twice, which
// drops a repeated line of any other kind. Through the relay that holds a
// tick's lines until its outcome, as the editions' logs get them.
TEST_F(Tickschreiber, EqualCountLinesWithinOneSecondAllReachTheLog) {
    StellbareUhr uhr(zeit(12, 0, 0));
    UhrEinsetzen einsetzen(uhr);
    const Quellzeitrahmen quelle = QuellzeitrahmenZu(zf(1), unixMsAusOle(zf(2)), 60000);
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;
        // Says the count line twice, each time after a write or merge of its own.
        std::function<void(const std::string& datei, Meldungsziel& m, const std::function<void()>& abschluss)> zweimal;
        const char* zeile;  // the count line's part after the path
    };
    const std::vector<Fall> faelle = {
        {"the time order: a record behind the end moved, in two writes",
         {zfSatz(0, 1), zfSatz(10, 2)},
         [&](const std::string& datei, Meldungsziel& m, const std::function<void()>& abschluss) {
             bool gesehen = false;
             const TickStapelZiel ziel{datei, kopf, &gesehen, false, nullptr, quelle};
             for (const float k : {3.0f, 5.0f}) {
                 const std::vector<Tickdatensatz> live = {zfSatz(5, k), zfSatz(static_cast<int>(k) + 8, k + 1)};
                 ASSERT_TRUE(SchreibeTicks(ziel, live.data(), live.size(), m));
                 abschluss();
             }
         },
         " in Zeitfolge gehalten: einer mit einer Zeit vor dem Dateiende (zuerst 15.04.2024 10:00:05) mit der Zeit "
         "des Dateiendes geschrieben"},
        {"the seam: two merges each leave out one of the stream's records",
         {zfSatz(0, 1)},
         [&](const std::string& datei, Meldungsziel& m, const std::function<void()>& abschluss) {
             bool gesehen = false, gemerged = false;
             Nahtstelle naht(AufloesungSekunde);
             KeineFortschrittsanzeige anzeige;
             for (const int s : {10, 20}) {
                 const Tickdatensatz live = zfSatz(s, static_cast<float>(s));
                 ASSERT_TRUE(SchreibeTicks({datei, kopf, &gesehen, true, &naht}, &live, 1, m));
                 abschluss();
                 MergeZiel ziel{datei, kopf, &gemerged, false};
                 ziel.naht = &naht;
                 ziel.historieBis = zf(s + 5);
                 const std::vector<Tickdatensatz> historie = {zfSatz(s - 1, 7), live};
                 ArbeiteDatenEin(anzeige, ziel, historie, m);
                 abschluss();
             }
         },
         " nicht geschrieben: der Nachtrag hatte ihn schon gespeichert"},
        {"the seam: the merge's count, then the stream's own copy of history",
         {zfSatz(0, 1)},
         [&](const std::string& datei, Meldungsziel& m, const std::function<void()>& abschluss) {
             bool gesehen = false, gemerged = false;
             Nahtstelle naht(AufloesungSekunde);
             KeineFortschrittsanzeige anzeige;
             const Tickdatensatz erster = zfSatz(10, 10), zweiter = zfSatz(11, 11);
             ASSERT_TRUE(SchreibeTicks({datei, kopf, &gesehen, true, &naht}, &erster, 1, m));
             abschluss();
             MergeZiel ziel{datei, kopf, &gemerged, false};
             ziel.naht = &naht;
             ziel.historieBis = zf(30);
             const std::vector<Tickdatensatz> historie = {erster, zweiter};
             ArbeiteDatenEin(anzeige, ziel, historie, m);
             abschluss();
             ASSERT_TRUE(SchreibeTicks({datei, kopf, &gesehen, true, &naht}, &zweiter, 1, m));
             abschluss();
         },
         " nicht geschrieben: der Nachtrag hatte ihn schon gespeichert"},
        {"records sent again into the open gap, let go at their time twice",
         {zfSatz(0, 1), zfSatz(1, 2)},
         [&](const std::string& datei, Meldungsziel& m, const std::function<void()>& abschluss) {
             bool gesehen = false;
             Nahtstelle naht;
             naht.neuesAbo();
             TickStapelZiel ziel{datei, kopf, &gesehen, false, &naht,
                                 QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(101)), 60000)};
             ziel.haltenBisZumNachtrag = true;
             const std::vector<Tickdatensatz> strom = {zfSatz(100, 10), zfSatz(101, 11)};
             ASSERT_TRUE(SchreibeTicks(ziel, strom.data(), strom.size(), m));
             abschluss();
             for (const int s : {50, 52}) {
                 ziel.quellzeit = QuellzeitrahmenZu(zf(101), unixMsAusOle(zf(s + 10)), 60000);
                 const Tickdatensatz wieder = zfSatz(s, static_cast<float>(s));
                 ASSERT_TRUE(SchreibeTicks(ziel, &wieder, 1, m));
                 abschluss();
                 ASSERT_TRUE(GibGehalteneFrei(ziel, m));
                 abschluss();
             }
         },
         " an ihrer Zeit eingefügt: die Quelle sandte sie nach dem Zurückstellen ihrer Uhr"},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::filesystem::path ordner = tmp / ("zaehlzeilen" + std::to_string(nr++));
        std::filesystem::create_directories(ordner);
        const std::string datei = ordner / "titel.VQX";
        schreibe(datei, tickdatei(kopfBytes(kopf), f.gespeichert));
        const std::string logdatei = ordner / "log.txt";
        Statusprotokoll protokoll(logdatei);
        Schreibmeldungen relais(protokoll);
        f.zweimal(datei, relais, [&] { relais.Abschluss(datei, true); });
        // The clock stands: every line is of one second.
        const std::string log = leseDatei(logdatei).value_or("");
        const std::string zeile = zuAnsi(datei + f.zeile);
        std::size_t gesagt = 0;
        for (std::size_t p = log.find(zeile); p != std::string::npos; p = log.find(zeile, p + 1)) ++gesagt;
        EXPECT_EQ(gesagt, 2u) << log;
    }
}


// What a source sends again is a copy of what the file holds on instants: a
// subscription's stream that begins behind a stored end minutes after the
// source's time (its clock set back since the run before), and the repeated
// hour's first pass sent again after its second began, which is behind the
// end though its numbers are ahead. A record sent again that the file does
// not hold is kept, with the end's stamp, and counted. An end a merge left in
// the second pass a few seconds after the source's time is read as the
// instant the merge placed it at. A stamp far ahead, written with the
// source's time after the end, ends a run of records sent again. Each step
// comes with the source's time of its own records; both roads.
TEST_F(Tickschreiber, WhatTheSourceSendsAgainIsACopyOnInstants) {
    const double herbst = oleDatum(2023, 10, 29);  // 03:00 summer time is 02:00 winter time
    const auto um = [&](int m, int s) { return herbst + oleZeit(2, m, s); };
    // The source's time at 02:m:s of the first pass (summer time) or the second.
    const auto erster = [&](int m, int s) { return unixMsAusOle(um(m, s), Faltung::Frueher); };
    const auto zweiter = [&](int m, int s) { return unixMsAusOle(um(m, s), Faltung::Spaeter); };
    struct Schritt {
        std::int64_t quelleMs;
        std::vector<Tickdatensatz> live;
    };
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> gespeichert;  // written by a stream at the source's time `bisMs`
        std::int64_t bisMs;
        std::vector<Tickdatensatz> historie;  // merged before the stream (in the order given)
        std::int64_t historieAbMs = 0;
        bool abo = false;  // a new subscription's stream (a back-fill seam)
        std::vector<Schritt> schritte;
        std::vector<Tickdatensatz> dazu;  // what the file holds after the stored and merged records
        std::string zeile;
    };
    const auto sek = [](int s) { return unixMsAusOle(zf(s)); };
    const std::vector<Fall> faelle = {
        {"a new stream behind a stored end five minutes after the source's time",
         {zfSatz(0, 1), zfSatz(100, 2), zfSatz(200, 3), zfSatz(300, 4)},
         sek(300),
         {},
         0,
         true,
         {{sek(100), {zfSatz(100, 2)}}, {sek(200), {zfSatz(200, 3)}}, {sek(300), {zfSatz(300, 4)}},
          {sek(301), {zfSatz(301, 5)}}},
         {zfSatz(301, 5)},
         "3 nicht noch einmal geschrieben (die Quelle hat gesendet, was die Datei schon hält)"},
        // The stamp four hours ahead goes in with the source's time, after
        // the end: the run of records sent again before it is over.
        {"a stamp far ahead between two runs of records sent again",
         {zfSatz(0, 1), zfSatz(1, 2), zfSatz(2, 3)},
         sek(2),
         {},
         0,
         false,
         {{sek(2), {zfSatz(1, 2), zfSatz(2, 3)}},
          {sek(3), {{zf(3) + 4.0 / 24, 7, 1}}},
          {sek(3), {zfSatz(2, 3)}},
          {sek(4), {zfSatz(4, 8)}}},
         {zfSatz(3, 7), zfSatz(4, 8)},
         "3 nicht noch einmal geschrieben (die Quelle hat gesendet, was die Datei schon hält); einer mit einer "
         "Zeit nach der Zeit der Quelle (zuerst 15.04.2024 14:00:03) mit der Zeit der Quelle geschrieben"},
        {"the first pass's last seconds sent again after the second pass began",
         {{um(59, 30), 1, 1}, {um(59, 50), 2, 1}, {um(0, 10), 3, 1}, {um(0, 30), 4, 1}},
         zweiter(0, 30),
         {},
         0,
         false,
         {{erster(59, 30), {{um(59, 30), 1, 1}}},
          {erster(59, 40), {{um(59, 40), 9, 1}}},  // not in the file
          {erster(59, 50), {{um(59, 50), 2, 1}}},
          {zweiter(0, 10), {{um(0, 10), 3, 1}}},
          {zweiter(0, 30), {{um(0, 30), 4, 1}}},
          {zweiter(0, 31), {{um(0, 31), 5, 1}}}},
         {{um(0, 30), 9, 1}, {um(0, 31), 5, 1}},
         "4 nicht noch einmal geschrieben (die Quelle hat gesendet, was die Datei schon hält); einer mit einer "
         "Zeit vor dem Dateiende (zuerst 29.10.2023 02:59:40) mit der Zeit des Dateiendes geschrieben"},
        {"a merged end in the second pass a few seconds after the source's time",
         {{um(50, 0), 1, 1}},
         erster(50, 0),
         {{um(59, 50), 2, 1}, {um(0, 10), 3, 1}, {um(0, 40), 4, 1}},
         erster(50, 0),
         false,
         {{zweiter(0, 36), {{um(0, 36), 5, 1}}}, {zweiter(0, 41), {{um(0, 41), 6, 1}}}},
         {{um(0, 40), 5, 1}, {um(0, 41), 6, 1}},
         "einer mit einer Zeit vor dem Dateiende (zuerst 29.10.2023 02:00:36) mit der Zeit des Dateiendes "
         "geschrieben"},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        for (const bool stapel : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (stapel ? ", batch" : ", tick"));
            const std::string datei = tmp / ("wieder" + std::to_string(nr++) + ".VQX");
            bool gesehen = false;
            {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, nullptr,
                                    QuellzeitrahmenZu(f.gespeichert.back().Zeitpunkt, f.bisMs, 60000)};
                ASSERT_TRUE(SchreibeTicks(ziel, f.gespeichert.data(), f.gespeichert.size(), status));
            }
            auto danach = f.gespeichert;
            ASSERT_EQ(saetzeAus(lese(datei)), danach);
            if (!f.historie.empty()) {
                KeineFortschrittsanzeige anzeige;
                MergeZiel ziel{datei, kopf, &gesehen, false};
                ziel.historieAbMs = f.historieAbMs;
                ASSERT_EQ(ArbeiteDatenEin(anzeige, ziel, f.historie, status),
                          static_cast<std::int32_t>(f.historie.size()));
                danach.insert(danach.end(), f.historie.begin(), f.historie.end());
                ASSERT_EQ(saetzeAus(lese(datei)), danach);
            }
            status.meldungen.clear();
            Nahtstelle naht;
            naht.neuesAbo();
            Nahtstelle* mit = f.abo ? &naht : nullptr;
            for (const auto& schritt : f.schritte) {
                const Quellzeitrahmen quelle = QuellzeitrahmenZu(oleAusUnixMs(schritt.quelleMs), schritt.quelleMs, 60000);
                if (stapel) {
                    TickStapelZiel ziel{datei, kopf, &gesehen, false, mit, quelle};
                    EXPECT_TRUE(SchreibeTicks(ziel, schritt.live.data(), schritt.live.size(), status));
                } else {
                    for (const auto& l : schritt.live) {
                        TickZiel ziel{datei, kopf, &gesehen, [l] { return l; }};
                        ziel.naht = mit;
                        ziel.quellzeit = quelle;
                        EXPECT_TRUE(SchreibeTick(ziel, status));
                    }
                }
            }
            danach.insert(danach.end(), f.dazu.begin(), f.dazu.end());
            EXPECT_EQ(saetzeAus(lese(datei)), danach);
            EXPECT_EQ(zeitfolgeZeile(status, datei), "Ticks für " + datei + " in Zeitfolge gehalten: " + f.zeile);
        }
    }
}

// Generated streams of a source that steps its clock back (sending its last
// seconds again, or stamping new trades behind what it sent), sends equal
// trades in one second and single odd stamps, in ticks and batches: the file
// stays in time order, holds every trade once and what was sent again not a
// second time, keeps the stamp of every record that came in order, and its
// lines count exactly what was left out and moved. VQX_ZF_SAAT and
// VQX_ZF_FAELLE replay a seed.
TEST_F(Tickschreiber, EveryTradeStandsOnceInTimeOrderWhateverTheSourcesClock) {
    const char* saatText = std::getenv("VQX_ZF_SAAT");
    const char* fallText = std::getenv("VQX_ZF_FAELLE");
    const std::uint64_t saat = saatText ? std::strtoull(saatText, nullptr, 10) : 84;
    const int faelle = fallText ? std::atoi(fallText) : 400;
    constexpr double toleranz = NahtstellenToleranz;
    using Schluessel = std::tuple<double, float, float>;
    for (int fall = 0; fall < faelle; ++fall) {
        SCOPED_TRACE("Fall " + std::to_string(fall) + " (VQX_ZF_SAAT=" + std::to_string(saat) + ")");
        std::mt19937_64 zufall(saat * 7919 + static_cast<std::uint64_t>(fall));
        auto wuerfel = [&](int n) { return static_cast<int>(zufall() % static_cast<std::uint64_t>(n)); };
        const bool ganzeSekunden = wuerfel(2) == 0;
        const auto stempel = [&](std::int64_t ms) { return oleAusUnixMs(ganzeSekunden ? ms / 1000 * 1000 : ms); };
        std::int64_t quelleMs = unixMsAusOle(zeit(10, 0, 0));
        std::int64_t jetztMs = quelleMs;  // the running time never goes back
        struct Gesendet {
            Tickdatensatz satz;
            std::int64_t ms = 0;
            bool echt = true;  // a trade of its own, else sent again
        };
        // What the file holds with the stamp it came with: what a source sends again.
        std::vector<Gesendet> unverschoben;
        std::multiset<std::pair<float, float>> handel;  // every trade, stamps aside
        double ende = 0;
        std::size_t kopien = 0, verschoben = 0;
        // Sent again while a run of records sent again is still open (no
        // record after the file's end came since), a second run would look
        // like equal trades of their own: it waits.
        bool laufOffen = false;
        float naechster = 1;
        const auto neuer = [&](std::vector<Gesendet>& stapel, double versatz) {
            jetztMs = std::max(jetztMs, quelleMs);
            const Tickdatensatz s{stempel(quelleMs) + versatz, naechster++, static_cast<float>(1 + wuerfel(3))};
            stapel.push_back({s, quelleMs, true});
            if (versatz == 0 && wuerfel(6) == 0) stapel.push_back({s, quelleMs, true});  // an equal trade
        };

        const std::string datei = tmp / ("zfg" + std::to_string(fall) + ".VQX");
        std::vector<Gesendet> anfang;
        for (int i = 3 + wuerfel(10); i > 0; --i) {
            quelleMs += wuerfel(1500);
            neuer(anfang, 0);
        }
        std::vector<Tickdatensatz> gespeichert;
        for (const auto& g : anfang) {
            gespeichert.push_back(g.satz);
            unverschoben.push_back(g);
            handel.insert({g.satz.Kurs, g.satz.Volumen});
            ende = g.satz.Zeitpunkt;
        }
        schreibe(datei, tickdatei(kopfBytes(kopf), gespeichert));
        bool gesehen = false;
        status.meldungen.clear();

        std::vector<Gesendet> stapel;
        const auto schreibeStapel = [&] {
            if (stapel.empty()) return;
            const Quellzeitrahmen rahmen = QuellzeitrahmenZu(stempel(jetztMs), jetztMs, 60000);
            // What the file is to make of it.
            for (const auto& g : stapel) {
                if (!g.echt) {
                    ++kopien;
                    continue;
                }
                handel.insert({g.satz.Kurs, g.satz.Volumen});
                if (g.satz.Zeitpunkt > rahmen.bis) {
                    ++verschoben;
                    ende = std::max(ende, rahmen.stand);
                } else if (g.satz.Zeitpunkt < ende - toleranz) {
                    ++verschoben;
                } else {
                    if (g.satz.Zeitpunkt > ende + toleranz) laufOffen = false;
                    unverschoben.push_back(g);
                    ende = g.satz.Zeitpunkt;
                }
            }
            std::vector<Tickdatensatz> saetze;
            for (const auto& g : stapel) saetze.push_back(g.satz);
            if (wuerfel(2) == 0) {
                TickStapelZiel ziel{datei, kopf, &gesehen, false, nullptr, rahmen};
                EXPECT_TRUE(SchreibeTicks(ziel, saetze.data(), saetze.size(), status));
            } else {
                for (const auto& s : saetze) {
                    TickZiel ziel{datei, kopf, &gesehen, [s] { return s; }};
                    ziel.quellzeit = rahmen;
                    EXPECT_TRUE(SchreibeTick(ziel, status));
                }
            }
            stapel.clear();
        };

        for (int schritt = 20 + wuerfel(60); schritt > 0; --schritt) {
            const int art = wuerfel(14);
            if (art == 0) {
                // The clock set back: the last seconds sent again, when they
                // reach behind the file's end (at the end alone, equal trades
                // of one second are trades of their own). What came before
                // is written first, so the file holds all that is sent again.
                schreibeStapel();
                if (laufOffen) continue;
                const std::int64_t ab = quelleMs - (1 + wuerfel(60)) * 1000;
                std::vector<Gesendet> nochmal;
                for (const auto& g : unverschoben)
                    if (g.ms > ab) nochmal.push_back(g);
                if (!nochmal.empty() && nochmal.front().satz.Zeitpunkt < ende - toleranz) {
                    laufOffen = true;
                    for (const auto& g : nochmal) {
                        stapel.push_back({g.satz, g.ms, false});
                        if (wuerfel(10) == 0) stapel.push_back({g.satz, g.ms, true});  // and one more such trade
                    }
                }
            } else if (art == 1) {  // the clock set back: new trades behind what was sent
                quelleMs -= (1 + wuerfel(30)) * 1000;
                neuer(stapel, 0);
            } else if (art == 2) {  // a single odd stamp
                neuer(stapel, wuerfel(2) == 0 ? 4.0 / 24 : -7.0);
            } else {
                quelleMs += wuerfel(1500);
                neuer(stapel, 0);
            }
            if (wuerfel(2) == 0) schreibeStapel();
        }
        // A trade after all of it closes every run's line.
        schreibeStapel();
        quelleMs = std::max(quelleMs, jetztMs) + 1000;
        neuer(stapel, 0);
        schreibeStapel();

        const std::vector<Tickdatensatz> inDatei = saetzeAus(lese(datei));
        for (std::size_t i = 1; i < inDatei.size(); ++i)
            ASSERT_LE(inDatei[i - 1].Zeitpunkt, inDatei[i].Zeitpunkt) << "record " << i;
        std::multiset<std::pair<float, float>> gelesen;
        std::multiset<Schluessel> mitStempel;
        for (const auto& s : inDatei) {
            gelesen.insert({s.Kurs, s.Volumen});
            mitStempel.insert({s.Zeitpunkt, s.Kurs, s.Volumen});
        }
        EXPECT_EQ(gelesen, handel);
        for (const auto& g : unverschoben) {
            auto it = mitStempel.find({g.satz.Zeitpunkt, g.satz.Kurs, g.satz.Volumen});
            ASSERT_NE(it, mitStempel.end()) << "a record that came in order lost its stamp: " << g.satz.Kurs;
            mitStempel.erase(it);
        }
        std::size_t gesagtKopien = 0, gesagtVerschoben = 0;
        for (const auto& m : status.meldungen) {
            const std::string kopfText = "Ticks für " + datei + " in Zeitfolge gehalten: ";
            ASSERT_EQ(m.text.find(kopfText), 0u) << m.text;
            std::string rest = m.text.substr(kopfText.size());
            for (std::size_t p = 0; p != std::string::npos;) {
                const std::size_t naechstes = rest.find("; ", p);
                const std::string teil = rest.substr(p, naechstes == std::string::npos ? naechstes : naechstes - p);
                const std::size_t zahl = teil.rfind("einer ", 0) == 0 ? 1 : std::stoul(teil);
                (teil.find("nicht noch einmal") != std::string::npos ? gesagtKopien : gesagtVerschoben) += zahl;
                p = naechstes == std::string::npos ? naechstes : naechstes + 2;
            }
        }
        EXPECT_EQ(gesagtKopien, kopien);
        EXPECT_EQ(gesagtVerschoben, verschoben);
    }
}
