#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include "core/tickfile/laufend.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "hilfe.h"
#include "platform/testhilfe.h"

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
