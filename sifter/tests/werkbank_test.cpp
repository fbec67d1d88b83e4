// sifter's engine on small tick files built here: reading, the spike filter,
// the two corrections, both ways through memory, and the rewrite's safety
// (failures, a killed run, recorders appending meanwhile).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>

#include "core/tickfile/tickschreiber.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "sifter/engine/laeufe.h"
#include "siebhilfe.h"
#include "viewer/engine/umschreiben.h"

namespace vqx::sifter {
namespace {

using test::handelstag;
using test::siebBytes;

// Runs the engine on small files and compares the bytes on disk, the status lines and the
// questions asked with what the test works out itself. Single steps are called on a Werkbank in
// the order read, statistics, filter or correction, write; whole runs go through FiltereDateien,
// ZeitKorrektur and EurexKorrektur. The memory budget decides between two ways of working: this
// largest value keeps the file in memory, 0 makes the Werkbank work from the disk, and both have
// to give the same result.
constexpr std::uint64_t Gross = std::numeric_limits<std::uint64_t>::max();

// Holds one folder, one queue of answers and one recording display per test. The display collects
// lines over several runs, so tests that loop set it back to {} before they look at it again.
class Sieb : public ::testing::Test {
protected:
    // A missing file gives "<fehlt>", which matches no tick file, so a lost original shows up as a
    // failed comparison.
    std::string inhalt(const std::string& p) const { return leseDatei(p).value_or("<fehlt>"); }
    bool gibt(const std::string& p) const { return ::access(p.c_str(), F_OK) == 0; }
    // Works on its own copy of the bytes; the caller's string stays unmarked.
    std::string markiert(std::string bytes) const {
        bytes[MarkenOffset] = static_cast<char>(Konvertierungsmarke);
        return bytes;
    }
    // The texts of all questions and messages so far, in order, for comparison in one piece.
    std::vector<std::string> texte() const {
        std::vector<std::string> t;
        for (const auto& f : antwort_.fragen) t.push_back(f.text);
        return t;
    }
    // The statistics a Werkbank computes for the file.
    Statistik statistik(const std::string& p) {
        // A display of its own, so the lines of this extra reading do not mix with those of the
        // run under test.
        test::SiebAnzeige still;
        Werkbank w(still);
        Statistik s;
        // The third argument is true wherever BerechneStatistik follows. EXPECT and not ASSERT,
        // because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(w.LeseTickdatei(p, false, true));
        EXPECT_TRUE(w.BerechneStatistik(s));
        return s;
    }

    // A trading day of n ticks with one outlier (record 5000), written to
    // pfad_: its bytes.
    std::string tagMitAusreisser(std::vector<Tickdatensatz>& tag, std::size_t n) {
        // The caller gets the records through the reference as well, so it can build the expected
        // file by erasing record 5000.
        tag = handelstag(n);
        tag[5000].Kurs *= 1.01f;
        std::string bytes = siebBytes(tag);
        test::schreibeSiebdatei(pfad_, bytes);
        return bytes;
    }

    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    test::SiebAnzeige anzeige_;
    // Built from ordner_, so it must stay declared after it.
    std::string pfad_ = ordner_ / "ABC.VQX";
};

// ---- Reading ---------------------------------------------------------------------

TEST_F(Sieb, LiestGanzeSaetze) {
    // One length of file and what reading has to make of it: whether it is accepted and how many
    // whole records it holds.
    struct Fall {
        std::size_t saetze, fragment;
        bool gelesen;
        std::int64_t anzahl;
    };
    // A record has 16 bytes and the header 856, so 871 bytes are one short of the first record. At
    // 10 records, 8 or 9 bytes more change nothing.
    const Fall faelle[] = {
        {0, 15, false, 0},   // 871 bytes
        {1, 0, true, 1},     // 872
        {10, 8, true, 10},   // a part of a record is none
        {10, 9, true, 10},
        {0, 0, false, 0},    // the header alone
    };
    // The lengths have to be judged alike in memory and from the disk.
    for (const std::uint64_t budget : {Gross, std::uint64_t{0}}) {
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::to_string(f.saetze) + "+" + std::to_string(f.fragment));
            test::schreibeSiebdatei(pfad_, siebBytes(handelstag(f.saetze), f.fragment));
            Werkbank w(anzeige_, budget);
            EXPECT_EQ(w.LeseTickdatei(pfad_, false), f.gelesen);
            if (f.gelesen) {
                EXPECT_EQ(w.Anzahl(), f.anzahl);
                // Makes sure the budget really chose the way that is meant to be tested.
                EXPECT_EQ(w.ImSpeicher(), budget == Gross);
            }
        }
    }
    // A missing file is a plain false: the reading is announced, no message box appears, and the
    // attempt must not create the file.
    Werkbank w(anzeige_);
    EXPECT_FALSE(w.LeseTickdatei(ordner_ / "fehlt.VQX", true));
    EXPECT_FALSE(gibt(ordner_ / "fehlt.VQX"));
    EXPECT_EQ(anzeige_.zeilen.back(), "Daten lesen...");
    EXPECT_TRUE(antwort_.fragen.empty());
}

// The mark leads to a question only if the file carries it and the caller wants to be asked; the
// four cases cover both conditions.
TEST_F(Sieb, FragtNachDerMarkeNurWennGewuenscht) {
    const std::string frage = "Das Volumen der Datei " + pfad_ +
                              " wurde offenbar bereits schon einmal konvertiert. Die Konvertierung sollte nur "
                              "einmal durchgeführt werden. Dennoch jetzt fortfahren?";
    struct Fall {
        bool marke, fragen;
        std::deque<int> antworten;
        bool gelesen, gefragt;
    };
    // Marked but not to be asked: read. Marked and asked: "yes" reads, "no" refuses. Unmarked:
    // read without a question.
    const Fall faelle[] = {
        {true, false, {}, true, false},
        {true, true, {meldung::ErgebnisJa}, true, true},
        {true, true, {meldung::ErgebnisNein}, false, true},
        {false, true, {}, true, false},
    };
    for (const auto& f : faelle) {
        std::string bytes = siebBytes(handelstag(3));
        if (f.marke) bytes = markiert(bytes);
        test::schreibeSiebdatei(pfad_, bytes);
        // Both queue and record are set anew in each case; the number of questions is checked per
        // case.
        antwort_.fragen.clear();
        antwort_.antworten = f.antworten;
        Werkbank w(anzeige_);
        EXPECT_EQ(w.LeseTickdatei(pfad_, f.fragen), f.gelesen);
        ASSERT_EQ(antwort_.fragen.size(), f.gefragt ? 1u : 0u);
        if (f.gefragt) {
            EXPECT_EQ(antwort_.fragen[0].text, frage);
            EXPECT_EQ(antwort_.fragen[0].stil, meldung::JaNein);
            EXPECT_TRUE(antwort_.fragen[0].system);
        }
    }
}

// Any header and any length: the rewrite keeps the header as it is on disk
// when it saves, with the mark as its only change, and drops a trailing part
// of a record.
TEST_F(Sieb, BeliebigeKoepfeUndLaengen) {
    // A fixed seed, so a failing case comes back the same in the next run.
    std::mt19937 zufall(4711);
    for (int fall = 0; fall < 12; ++fall) {
        SCOPED_TRACE(fall);
        // 1 to 250 and so not 0: with 0 siebKopf would leave the other header fields unfilled.
        const std::string kopf = test::siebKopf(static_cast<unsigned char>(1 + zufall() % 250));
        const std::size_t n = 1 + zufall() % 70;
        // 0 to 15 bytes, at most one byte short of a whole record.
        const std::size_t fragment = zufall() % 16;
        const auto saetze = handelstag(n);
        test::schreibeSiebdatei(pfad_, siebBytes(saetze, fragment, kopf));

        // Odd cases work in memory, even ones from the disk.
        Werkbank w(anzeige_, fall % 2 ? Gross : 0);
        // Blocks of 1 to 12 records against files of up to 70, so the last block is sometimes full
        // and sometimes not.
        w.setzeBlocksaetze(1 + fall);
        ASSERT_TRUE(w.LeseTickdatei(pfad_, false));
        // The boundary lies in 2030 and the trades in 2024, so every record moves by one second
        // and there is something to save.
        const Zeitkorrektur k{false, oleDatum(2030, 1, 1), oleZeit(0, 0, 1)};
        ASSERT_TRUE(w.KorrigiereZeitstempel(k));
        // Someone changes the description after reading.
        std::string neuerKopf = kopf;
        // Nine bytes replace nine bytes; the header keeps its length and the records their places.
        neuerKopf.replace(106, 9, "geaendert");
        {
            std::string jetzt = inhalt(pfad_);
            // Only the header is exchanged, between the correction and the saving; the records on
            // disk are still the old ones.
            jetzt.replace(0, KopfLaenge, neuerKopf);
            test::schreibeSiebdatei(pfad_, jetzt);
        }
        ASSERT_TRUE(w.SchreibeTickdatei());
        auto verschoben = saetze;
        for (auto& s : verschoben) s.Zeitpunkt += k.verschiebung;
        // Expected are the header as it was changed meanwhile, the moved records, no trailing
        // fragment and the mark.
        EXPECT_EQ(inhalt(pfad_), markiert(siebBytes(verschoben, 0, neuerKopf)));
    }
    // The working copy beside the file has to be gone after all twelve saves.
    EXPECT_FALSE(gibt(TempKopiePfad(pfad_)));
}

// ---- Spike filter ----------------------------------------------------------------

TEST_F(Sieb, ZuWenigeDatenLassenDieDateiStehen) {
    // Files the filter must turn down, for two different reasons: too few usable pairs of ticks,
    // or a mean change that cannot serve as a measure.
    auto gleicherKurs = handelstag(60);
    for (auto& s : gleicherKurs) s.Kurs = 100;
    auto winzigerKurs = handelstag(200);
    // Seen from this price, 100 is 1e40 times as much, beyond the largest float of about 3.4e38.
    winzigerKurs[100].Kurs = 1e-38f;
    const std::string zuWenige = "Die gewählte Datei enthält zu wenige Daten für die Analyse!";
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> saetze;
        std::string meldung;
    };
    // 200 ticks that lie 100 s apart fare like 29 ticks: a pair with so wide a gap does not count
    // for the analysis.
    const Fall faelle[] = {
        {"29 Ticks", handelstag(29), zuWenige},
        {"Lücken ab 90 s", handelstag(200, 100.0), zuWenige},
        {"ein Kurs", gleicherKurs, "Die gewählte Datei konnte nicht analysiert werden!"},
        // A change from it overflows the float: the mean change is infinite.
        {"Kurs nahe 0", winzigerKurs, "Die gewählte Datei konnte nicht analysiert werden!"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string vorher = siebBytes(f.saetze);
        test::schreibeSiebdatei(pfad_, vorher);
        antwort_.fragen.clear();
        antwort_.antworten = {meldung::ErgebnisJa};
        // The whole run, saving wanted, so that the file could be overwritten if the refusal did
        // not hold.
        FiltereDateien({pfad_}, false, {}, anzeige_);
        ASSERT_EQ(antwort_.fragen.size(), 2u);  // the overwrite question, then the message
        EXPECT_EQ(antwort_.fragen[1].text, f.meldung);
        EXPECT_EQ(inhalt(pfad_), vorher);
        EXPECT_FALSE(anzeige_.hat("Daten speichern..."));
    }
}

// A day of 2,000 quiet ticks, one a second; `aendern` puts in what the
// filter is to find. Checks first that the changes stand out as meant:
// above the threshold, below the jump threshold.
class SiebFilter : public Sieb {
protected:
    // The day each test bends to its needs; the helpers below read it at the moment they are
    // called.
    std::vector<Tickdatensatz> tag_ = handelstag(2000);

    // Checks that a relative change e reaches the drop threshold but not the jump threshold, for
    // the file as tag_ stands now. Without this a test could pass because its outlier was too
    // small or too large for the rule it is about. Changes to tag_ therefore have to be made
    // before the call.
    void pruefeGroesse(double e, int stufe = 5) {
        test::schreibeSiebdatei(pfad_, siebBytes(tag_));
        const Filterkonstanten k = BerechneKonstanten(statistik(pfad_), stufe);
        ASSERT_GE(e, k.schwelle);
        ASSERT_LT(e, k.sprungSchwelle);
    }
    // The filter saving; the kept records.
    std::vector<Tickdatensatz> filtere(Filtereinstellungen e = {}) {
        // Writes tag_ afresh, so what an earlier step left in the file does not matter.
        test::schreibeSiebdatei(pfad_, siebBytes(tag_));
        antwort_.antworten = {meldung::ErgebnisJa};
        FiltereDateien({pfad_}, false, e, anzeige_);
        // Read back from the disk and not from the engine. If the run saves nothing, the result is
        // tag_ unchanged.
        return test::siebSaetzeAus(inhalt(pfad_));
    }
    // The day without the given records, as the expected result. The indices refer to tag_ as it
    // is at the call.
    std::vector<Tickdatensatz> ohne(std::initializer_list<std::size_t> weg) const {
        std::vector<Tickdatensatz> v;
        for (std::size_t i = 0; i < tag_.size(); ++i)
            if (std::find(weg.begin(), weg.end(), i) == weg.end()) v.push_back(tag_[i]);
        return v;
    }
};

TEST_F(SiebFilter, EinzelnerAusreisserGehtBestaetigterSprungBleibt) {
    // Record 701 is back at the old level, so nothing confirms this price.
    tag_[700].Kurs *= 1.01f;  // alone
    // From 1500 on all prices are 1 % higher. The change at 1500 is as large as the one at 700,
    // but the ticks behind it stay at the new level, so it has to be kept.
    for (std::size_t i = 1500; i < tag_.size(); ++i) tag_[i].Kurs *= 1.01f;  // a new level
    pruefeGroesse(0.01);
    EXPECT_EQ(filtere(), ohne({700}));
    EXPECT_TRUE(anzeige_.hat("1 Trades gefiltert"));
    EXPECT_EQ(static_cast<unsigned char>(inhalt(pfad_)[MarkenOffset]), Konvertierungsmarke);
}

// The two records are a new level for each other, but the file ends there; with too little behind
// them both count as outliers.
TEST_F(SiebFilter, DieLetztenZweiKandidatenGehen) {
    tag_[1998].Kurs *= 1.01f;  // a new level, but nothing behind it confirms it
    tag_[1999].Kurs *= 1.01f;
    pruefeGroesse(0.01);
    EXPECT_EQ(filtere(), ohne({1998, 1999}));
    EXPECT_TRUE(anzeige_.hat("2 Trades gefiltert"));
}

// Level 10: near and jump gap are 0, so only a tick stamped no later than the
// last kept one can go.
TEST_F(SiebFilter, StufeZehnKenntNurLueckenNull) {
    // Level 10 is tried with a longer day than the 2,000 ticks of the other tests.
    tag_ = handelstag(10000);
    tag_[3000].Kurs *= 1.02f;  // a second later: stays
    tag_[6000].Kurs *= 1.02f;  // at the same second as the tick before: goes
    tag_[6000].Zeitpunkt = tag_[5999].Zeitpunkt;
    // If this tick were a second later, it would come back to the old price at a new time; with
    // the same stamp all three lie in one instant and 6000 stands alone.
    tag_[6001].Zeitpunkt = tag_[5999].Zeitpunkt;  // and the tick after confirms no new level
    test::schreibeSiebdatei(pfad_, siebBytes(tag_));
    const Filterkonstanten k = BerechneKonstanten(statistik(pfad_), 10);
    EXPECT_EQ(k.nahLuecke, 0.0f);
    EXPECT_EQ(k.sprungLuecke, 0.0f);
    // The 2 % reach the threshold at this level too, so record 3000 stays because of its gap of
    // one second and not because of its size.
    ASSERT_GE(0.02, k.schwelle);
    EXPECT_EQ(filtere({10, false}), ohne({6000}));
    EXPECT_TRUE(anzeige_.hat("1 Trades gefiltert"));
}

TEST_F(SiebFilter, SpaeteTicksAb2006) {
    const double tag = oleDatum(2024, 3, 12);
    // 181 ticks from 20:04:00 to 20:07:00, both ends included.
    tag_ = handelstag(181, 1.0, tag + oleZeit(20, 4, 0));  // up to 20:07:00
    // The first record is never dropped, late as it is.
    tag_.insert(tag_.begin(), Tickdatensatz{tag - 1 + oleZeit(21, 0, 0), 100, 1});
    const auto kept = filtere({5, true});
    // The first record and the 120 ticks from 20:04:00 to 20:05:59; the 61 from 20:06:00 to
    // 20:07:00 go.
    ASSERT_EQ(kept.size(), 1u + 120u);
    EXPECT_EQ(kept.front(), tag_.front());
    const Datumsteile letzter = teileAusOle(kept.back().Zeitpunkt);
    // Hour, minute and second as one number, here 20:05:59.
    EXPECT_EQ(letzter.stunde * 10000 + letzter.minute * 100 + letzter.sekunde, 200559);
    EXPECT_TRUE(anzeige_.hat("0 Trades gefiltert"));
    EXPECT_TRUE(anzeige_.hat("61 Trades nach 20:05 gelöscht"));
    // The limit goes by the minute: all of 20:05 is still in time, late begins at 20:06:00.
    EXPECT_TRUE(IstSpaeterTick(tag + oleZeit(20, 6, 0)));
    EXPECT_FALSE(IstSpaeterTick(tag + oleZeit(20, 5, 59)));
}

// All 100 ticks after the first are late, from 20:10:00 on. The first record is left alone, which
// counts as nothing left, so the file must not be replaced by it.
TEST_F(SiebFilter, NichtsUebrigLaesstDieDateiStehen) {
    const double tag = oleDatum(2024, 3, 12);
    tag_ = handelstag(100, 1.0, tag + oleZeit(20, 10, 0));
    tag_.insert(tag_.begin(), Tickdatensatz{tag + oleZeit(19, 0, 0), 100, 1});
    const std::string vorher = siebBytes(tag_);
    filtere({5, true});
    EXPECT_EQ(inhalt(pfad_), vorher);
    EXPECT_TRUE(anzeige_.hat("Es wurde nichts gefiltert, da nach dem Filtern keine Daten übrig bleiben würden..."));
    EXPECT_FALSE(anzeige_.hat("Daten speichern..."));
}

// A price of 0 gives no relative change: no pair with it as reference enters
// the statistics or makes the filter drop.
TEST_F(SiebFilter, NullkursEntscheidetNichts) {
    // The tick behind it has 0 as its reference, where a division would give infinity.
    tag_[0].Kurs = 0;
    // The next day opens at 0 too.
    auto morgen = handelstag(100, 1.0, oleDatum(2024, 3, 13) + oleZeit(10, 0, 0));
    morgen[0].Kurs = 0;
    tag_.insert(tag_.end(), morgen.begin(), morgen.end());
    // A lambda called on the spot, so the file is written before its statistics are taken.
    const Statistik s = [&] {
        test::schreibeSiebdatei(pfad_, siebBytes(tag_));
        return statistik(pfad_);
    }();
    EXPECT_TRUE(std::isfinite(s.mittlereAenderung));
    // The usual steps are far below 1 %; a single pair with reference 0 would have pushed the mean
    // above it.
    EXPECT_LT(s.mittlereAenderung, 0.01);
    // The records with price 0 stay as well: such a price is a finite number and not treated as a
    // spike for its value alone.
    EXPECT_EQ(filtere(), tag_);
    EXPECT_TRUE(anzeige_.hat("0 Trades gefiltert"));
}

// Thresholds and changes at the float's edge: a tick goes exactly when its
// relative change, computed in floats (inf when the division or the
// subtraction overflows), reaches the threshold. One tick p between ticks at
// r, a second apart; the threshold is the mean change of the statistics. A
// threshold that is no number filters nothing: the file is refused.
TEST_F(SiebFilter, SchwellenUndAenderungenAmRandDesFloats) {
    constexpr float Max = std::numeric_limits<float>::max();
    constexpr double Unendlich = std::numeric_limits<double>::infinity();
    // The four records have the prices r, p, r, r. weg says whether p has to go, laeuft whether
    // the filter accepts the threshold at all.
    struct Fall {
        const char* name;
        double schwelle;
        float r, p;
        bool weg;
        bool laeuft = true;
    };
    // 1e10 / 1e-30 is 1e40 and becomes inf, which reaches even an infinite threshold. 1e30 / 1
    // stays finite and does not. -3e38 - 3e38 overflows before any division. With the largest
    // float, about 3.4e38, as threshold, 1e38 remains just under it.
    const Fall faelle[] = {
        {"unendliche Schwelle, Quotient läuft über", Unendlich, 1e-30f, 1e10f, true},
        {"unendliche Schwelle, endliche Änderung", Unendlich, 1.0f, 1e30f, false},
        {"unendliche Schwelle, Differenz läuft über", Unendlich, 3e38f, -3e38f, true},
        {"größte Schwelle, Quotient läuft über", Max, 1e-30f, 1e10f, true},
        {"größte Schwelle, Änderung knapp darunter", Max, 1.0f, 1e38f, false},
        {"Schwelle keine Zahl", std::numeric_limits<double>::quiet_NaN(), 1e-30f, 1e10f, false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto saetze = handelstag(4);
        for (auto& s : saetze) s.Kurs = f.r;
        saetze[1].Kurs = f.p;
        test::schreibeSiebdatei(pfad_, siebBytes(saetze));
        anzeige_ = {};
        antwort_.fragen.clear();
        Werkbank w(anzeige_);
        ASSERT_TRUE(w.LeseTickdatei(pfad_, false));
        // Made by hand, since no file yields such means: a gap of one second, then the threshold
        // as mean change.
        const Statistik stat{1.0 / 86400.0, f.schwelle, 0.0};
        EXPECT_EQ(w.FiltereTicks(stat, {}), f.laeuft);
        if (!f.laeuft) {
            EXPECT_EQ(texte(), std::vector<std::string>{"Die gewählte Datei konnte nicht analysiert werden!"});
            EXPECT_FALSE(anzeige_.hat("0 Trades gefiltert"));
            // After a refusal there is no result to save, so the write has to fail too instead of
            // putting the records back unfiltered.
            EXPECT_FALSE(w.SchreibeTickdatei());
            continue;
        }
        EXPECT_TRUE(antwort_.fragen.empty());
        // The sum of both counters, because the case is about whether p goes and not about which
        // of the two rules removes it.
        EXPECT_EQ(w.Zaehler().spruenge + w.Zaehler().spitzen, f.weg ? 1 : 0);
        EXPECT_EQ(w.Zaehler().behalten, f.weg ? 3 : 4);
    }
}

// A price that is no finite number says nothing of how prices move: the
// statistics leave it out, and the filter drops it as a spike, on whatever
// day, beside a true spike it still finds.
TEST_F(SiebFilter, KursOhneEndlichenWertGehtAlsSpitze) {
    tag_[700].Kurs *= 1.01f;  // a spike
    // Checked before any non-finite price is put in, so the spike at 700 is known to be large
    // enough by ordinary statistics.
    pruefeGroesse(0.01);
    auto morgen = handelstag(50, 1.0, oleDatum(2024, 3, 13) + oleZeit(10, 0, 0));
    const std::vector<Tickdatensatz> heute = tag_;
    for (const float kein : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(kein);
        // Each kind of value starts from the same day; the appended morning and the earlier
        // replacements are undone here.
        tag_ = heute;
        tag_.insert(tag_.end(), morgen.begin(), morgen.end());
        // The index of the first record of the next day, 2000, right behind today's last one.
        const std::size_t morgenErster = heute.size();
        tag_[1200].Kurs = kein;
        tag_[1201].Kurs = kein;  // two in a row
        tag_[morgenErster].Kurs = kein;  // a new day's first
        tag_[morgenErster + 30].Kurs = kein;
        // Without this, the line with the count could still be there from the round before.
        anzeige_ = {};
        const auto behalten = filtere();
        // Five records: the spike at 700 and the four without a finite price. The neighbours of
        // those four have to stay.
        EXPECT_EQ(behalten, ohne({700, 1200, 1201, morgenErster, morgenErster + 30}));
        EXPECT_TRUE(anzeige_.hat("5 Trades gefiltert"));
    }
}

// Nor in the file's first records: they go as spikes, and the first record
// with a price takes the first one's place, kept even as a late tick. Read
// in memory and from the file in blocks that end among them.
TEST_F(SiebFilter, ErsteSaetzeOhneEndlichenKursGehen) {
    const double gestern = oleDatum(2024, 3, 11) + oleZeit(21, 0, 0);
    // Four records of the evening before, at 21:00, go in front: late ticks, of which just the
    // first kept one is spared. The old indices move up by four.
    tag_.insert(tag_.begin(), 4, Tickdatensatz{gestern, 100, 1});
    const std::vector<Tickdatensatz> vorlage = tag_;
    struct Weg {
        std::uint64_t budget;
        std::int64_t block;
    };
    for (const float kein : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        // Blocks of one and two records put a block end between and right behind the two bad
        // records, so the search for the first good one has to go on across blocks.
        for (const Weg weg : {Weg{Gross, 1 << 18}, Weg{0, 1}, Weg{0, 2}}) {
            SCOPED_TRACE(std::to_string(kein) + "/" + std::to_string(weg.block));
            tag_ = vorlage;
            // Records 0 and 1 go as spikes, 2 becomes the first record and stays although late, 3
            // goes as a late tick.
            tag_[0].Kurs = kein;
            tag_[1].Kurs = kein;
            tag_[700].Kurs *= 1.01f;
            test::schreibeSiebdatei(pfad_, siebBytes(tag_));
            Statistik s;
            {
                // The statistics come from a Werkbank of their own with its preset block size, so
                // all three ways filter with the same constants.
                test::SiebAnzeige still;
                Werkbank w(still, weg.budget);
                ASSERT_TRUE(w.LeseTickdatei(pfad_, false, true));
                ASSERT_TRUE(w.BerechneStatistik(s));
            }
            // Cleared here, so the lines checked below come from the filter and not from the round
            // before.
            anzeige_ = {};
            Werkbank w(anzeige_, weg.budget);
            w.setzeBlocksaetze(weg.block);
            ASSERT_TRUE(w.LeseTickdatei(pfad_, false));
            ASSERT_TRUE(w.FiltereTicks(s, {5, true}));
            // Records 0, 1 and 700. Record 3 is counted in the other line, so no record is counted
            // twice.
            EXPECT_TRUE(anzeige_.hat("3 Trades gefiltert"));
            EXPECT_TRUE(anzeige_.hat("1 Trades nach 20:05 gelöscht"));  // the first kept is not
            ASSERT_TRUE(w.SchreibeTickdatei());
            // The late and the filtered records together: four of them are missing from the saved
            // file.
            EXPECT_EQ(test::siebSaetzeAus(inhalt(pfad_)), ohne({0, 1, 3, 700}));
        }
    }
}

// Test mode and saving are run on the same day with one outlier up and one down. They must agree
// up to the count; after it one reports that nothing is saved, the other saves and says it is
// done.
TEST_F(SiebFilter, TestmodusZaehltWieSpeichernUndLaesstDieDatei) {
    tag_[300].Kurs *= 1.01f;
    tag_[900].Kurs *= 0.99f;
    pruefeGroesse(0.01);
    const std::string vorher = siebBytes(tag_);
    test::schreibeSiebdatei(pfad_, vorher);
    FiltereDateien({pfad_}, true, {}, anzeige_);
    EXPECT_EQ(inhalt(pfad_), vorher);
    EXPECT_TRUE(antwort_.fragen.empty());  // no overwrite question in test mode
    EXPECT_EQ(anzeige_.banner, std::vector<std::string>{"Dateien prüfen (kein Speichern)"});
    // Copied, because the display is emptied before the second run.
    const std::vector<std::string> getestet = anzeige_.zeilen;
    EXPECT_EQ(getestet, (std::vector<std::string>{"Datei: " + pfad_ + "\n", "Daten lesen...",
                                                  "Daten analysieren...", "Daten filtern...", "2 Trades gefiltert",
                                                  "Kein Speichern (Testmodus)!!", Sternzeile}));
    EXPECT_EQ(anzeige_.pieps, 3);

    anzeige_ = {};
    // Writes the file again and then filters it with saving, so this run starts from the same
    // bytes as the test run.
    filtere();
    EXPECT_EQ(anzeige_.banner, std::vector<std::string>{"Dateien filtern"});
    EXPECT_EQ(anzeige_.zeilen, (std::vector<std::string>{"Datei: " + pfad_ + "\n", "Daten lesen...",
                                                         "Daten analysieren...", "Daten filtern...",
                                                         "2 Trades gefiltert", "Daten speichern...", "FERTIG!!!!!!!!",
                                                         Sternzeile}));
    // The complete file, header included: the mark is the one difference beside the two missing
    // records.
    EXPECT_EQ(inhalt(pfad_), markiert(siebBytes(ohne({300, 900}))));
}

// The filter saves even with nothing to remove, since the mark has to be set. The corrections
// behave differently: without a change they leave the file alone.
TEST_F(SiebFilter, DateiOhneTrefferWirdTrotzdemMarkiert) {
    EXPECT_EQ(filtere(), tag_);
    EXPECT_TRUE(anzeige_.hat("0 Trades gefiltert"));
    EXPECT_EQ(inhalt(pfad_), markiert(siebBytes(tag_)));
}

// Each step a file cannot pass is reported, and the run goes on with the next.
TEST_F(SiebFilter, UnlesbareDateiUndWeiter) {
    tag_[300].Kurs *= 1.01f;
    const std::string zweite = ordner_ / "DEF.VQX";
    test::schreibeSiebdatei(zweite, siebBytes(tag_));
    // Header and ten bytes, less than one record, so reading fails.
    test::schreibeSiebdatei(pfad_, siebBytes({}, 10));
    antwort_.antworten = {meldung::ErgebnisJa};
    FiltereDateien({pfad_, zweite}, false, {}, anzeige_);
    // Message 0 is the overwrite question; at() throws if the second one did not come.
    EXPECT_EQ(texte().at(1), "Daten können nicht gelesen werden.");
    EXPECT_EQ(test::siebSaetzeAus(inhalt(zweite)), ohne({300}));
    // The second file was reached although the first could not be read.
    EXPECT_EQ(anzeige_.gezeigt, (std::vector<std::string>{pfad_, zweite}));

    antwort_.fragen.clear();
    // An empty list ends with a message before any question, here in test mode.
    FiltereDateien({}, true, {}, anzeige_);
    EXPECT_EQ(texte(), std::vector<std::string>{"Noch keine Dateien gewählt!"});
    antwort_.fragen.clear();
    antwort_.antworten = {meldung::ErgebnisNein};
    const std::string vorher = inhalt(zweite);
    FiltereDateien({zweite}, false, {}, anzeige_);
    EXPECT_EQ(texte(), std::vector<std::string>{"Die gewählten Dateien werden bei diesem Vorgang überschrieben "
                                                "(Sicherheitskopien anlegen!). Filtervorgang jetzt starten?"});
    // A "no" to the overwrite question leaves the file exactly as the run before had saved it.
    EXPECT_EQ(inhalt(zweite), vorher);
}

// A cancel request seen inside a step ends the run there: nothing saved.
TEST_F(SiebFilter, AbbruchImSchrittSpeichertNichts) {
    tag_ = handelstag(60000);
    tag_[300].Kurs *= 1.01f;
    const std::string vorher = siebBytes(tag_);
    // Events run at every 10,000th record: reading with the statistics' first
    // pass (turns 2 to 7), the second pass (8 to 13), the filter (14 to 19).
    for (int runde : {2, 7, 8, 14, 19}) {
        SCOPED_TRACE(runde);
        test::schreibeSiebdatei(pfad_, vorher);
        test::SiebPumpe pumpe;
        pumpe.beiJedemMal = [&] {
            // The request is made inside the event turn, as a click would do it; the engine learns
            // of it when it next asks the display.
            if (pumpe.runden == runde) anzeige_.abbruch = true;
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        // Also takes back the cancel flag of the round before, without which the next run would
        // stop at once.
        anzeige_ = {};
        antwort_.antworten = {meldung::ErgebnisJa};
        // The same file twice: if the cancel ended just the current file, the second entry would
        // be shown and the count of rows below would be 2.
        FiltereDateien({pfad_, pfad_}, false, {}, anzeige_);
        EXPECT_EQ(inhalt(pfad_), vorher);
        EXPECT_EQ(anzeige_.gezeigt.size(), 1u);
        EXPECT_FALSE(anzeige_.hat("Daten speichern..."));
        // No turn comes after the one with the request, so the step did not go on to its next
        // stretch of 10,000 records.
        EXPECT_EQ(pumpe.runden, runde);
    }
}

// ---- Both ways through memory ----------------------------------------------------

TEST_F(Sieb, ImSpeicherUndVonDerPlatteGleich) {
    // Outliers at and around block edges, volumes to join, a shift that
    // moves ticks past others.
    auto tag = handelstag(3000);
    // With blocks of 7 records, 6 is the last of the first block, 14 the first of the third, and
    // 699 and 700 lie on both sides of an edge.
    for (std::size_t i : {6u, 13u, 14u, 699u, 700u, 1401u, 2998u}) tag[i].Kurs *= 1.01f;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        // Volumes go round 100, 150, 200, so most neighbours have a rising volume as the volume
        // correction needs it.
        tag[i].Volumen = static_cast<float>(100 + (i % 3) * 50);
        // The volume correction also needs two equal prices in a row: record 1 takes the price of
        // record 0 and its 150 then follows on 100.
        if (i % 4 == 1) tag[i].Kurs = tag[i - 1].Kurs;
    }
    const std::string bytes = siebBytes(tag, 5);
    // Records 0 to 1499 move two minutes on, past the first ticks that stay, so the records have
    // to be put back in order across many blocks.
    const Zeitkorrektur zeit{false, tag[1500].Zeitpunkt, oleZeit(0, 2, 0)};

    struct Weg {
        std::uint64_t budget;
        std::int64_t block;
    };
    // 1 << 18 is more than the 3,000 records, so there the whole file is one block; with 7 a block
    // ends every few records.
    const Weg wege[] = {{Gross, 1 << 18}, {Gross, 7}, {0, 7}, {0, 1000}, {0, 1 << 18}};
    // 0 is the filter, 1 the time correction, 2 the volume correction.
    for (int art = 0; art < 3; ++art) {
        std::string erstesErgebnis;
        std::vector<std::string> ersteZeilen;
        for (const Weg& weg : wege) {
            SCOPED_TRACE(std::to_string(art) + "/" + std::to_string(weg.budget) + "/" + std::to_string(weg.block));
            test::schreibeSiebdatei(pfad_, bytes);
            test::SiebAnzeige a;
            Werkbank w(a, weg.budget);
            w.setzeBlocksaetze(weg.block);
            // Only the filter needs the statistics, so only its reading prepares them.
            ASSERT_TRUE(w.LeseTickdatei(pfad_, false, art == 0));
            EXPECT_EQ(w.ImSpeicher(), weg.budget == Gross);
            bool geaendert = false;
            if (art == 0) {
                Statistik s;
                ASSERT_TRUE(w.BerechneStatistik(s));
                geaendert = w.FiltereTicks(s, {5, false});
            } else if (art == 1) {
                geaendert = w.KorrigiereZeitstempel(zeit);
            } else {
                geaendert = w.KorrigiereVolumina();
            }
            ASSERT_TRUE(geaendert);
            ASSERT_TRUE(w.SchreibeTickdatei());
            // The first way sets the measure; the other four have to match its file and its status
            // lines.
            if (erstesErgebnis.empty()) {
                erstesErgebnis = inhalt(pfad_);
                ersteZeilen = a.zeilen;
                // Guards against five equal files in which nothing was done: the result has to
                // differ from the input with just the fragment cut off and the mark set.
                EXPECT_NE(erstesErgebnis, markiert(bytes.substr(0, bytes.size() - 5)));
            } else {
                EXPECT_EQ(inhalt(pfad_), erstesErgebnis);
                EXPECT_EQ(a.zeilen, ersteZeilen);
            }
        }
    }
}

// ---- Time correction -------------------------------------------------------------

TEST_F(Sieb, ZeitkorrekturVorDerGrenze) {
    const double tag = oleDatum(2024, 3, 12);
    std::vector<Tickdatensatz> saetze;
    for (int s : {58, 59}) saetze.push_back({tag + oleZeit(9, 59, s), 100, 1});
    for (int s : {0, 1}) saetze.push_back({tag + oleZeit(10, 0, s), 100, 1});
    test::schreibeSiebdatei(pfad_, siebBytes(saetze));
    antwort_.antworten = {meldung::ErgebnisJa};
    // "vor" 10:00:00 with a shift of minus one hour. 9:59:58 and 9:59:59 become 8:59:58 and
    // 8:59:59, the other two are not touched.
    ZeitKorrektur({pfad_}, {false, tag + oleZeit(10, 0, 0), -oleZeit(1, 0, 0)}, anzeige_);
    EXPECT_EQ(texte(), std::vector<std::string>{"Die gewählten Daten werden bei diesem Vorgang überschrieben "
                                                "(Sicherheitskopien anlegen!). Vorgang jetzt starten?"});
    EXPECT_EQ(anzeige_.banner, std::vector<std::string>{"Zeitkorrektur durchführen"});
    EXPECT_TRUE(anzeige_.hat("2 Zeitstempel korrigiert."));
    const auto neu = test::siebSaetzeAus(inhalt(pfad_));
    ASSERT_EQ(neu.size(), 4u);
    // Hour, minute and second as one number: 85958 is 8:59:58.
    const int erwartet[] = {85958, 85959, 100000, 100001};
    for (std::size_t i = 0; i < neu.size(); ++i) {
        const Datumsteile t = teileAusOle(neu[i].Zeitpunkt);
        EXPECT_EQ(t.stunde * 10000 + t.minute * 100 + t.sekunde, erwartet[i]) << i;
        EXPECT_EQ(t.tag, 12);
    }
    // Compared as exact doubles: an unmoved stamp must not even go through a calculation that
    // rounds.
    EXPECT_EQ(neu[2].Zeitpunkt, saetze[2].Zeitpunkt);  // the boundary itself never moves
}

// A shift that moves ticks past others leaves the file in time order, each
// group in its own order.
TEST_F(Sieb, VerschiebungHaeltDieZeitfolge) {
    const double tag = oleDatum(2024, 3, 12);
    std::vector<Tickdatensatz> saetze;
    // One tick a minute from 9:00 to 10:59; the price is the running number, so the order can be
    // checked afterwards.
    for (int m = 0; m < 120; ++m) saetze.push_back({tag + oleZeit(9, m, 0), static_cast<float>(m), 1});
    saetze.push_back(saetze.back());  // two ticks in the same second
    // The second tick at 10:59 gets a price of its own, to show whether two ticks with one stamp
    // keep their order.
    saetze.back().Kurs = 999;
    struct Fall {
        Zeitkorrektur k;
        std::size_t geaendert;
    };
    // First, 9:00 to 9:59 become 10:30 to 11:29 and mix with the ticks that stay. Second, 10:30 to
    // 10:59 are 30 ticks, with the double one 31, and go back to between 9:45 and 10:14. Third,
    // 10:01 to 10:59 are 59 and the double one; 10:00 is the boundary and stays.
    const Fall faelle[] = {
        {{false, tag + oleZeit(10, 0, 0), oleZeit(1, 30, 0)}, 60},   // "vor" 10:00, + 1:30
        {{true, tag + oleZeit(10, 29, 30), -oleZeit(0, 45, 0)}, 31},  // "nach" 10:29:30, - 0:45
        {{true, tag + oleZeit(10, 0, 0), oleZeit(14, 30, 0)}, 60},   // into the next day
    };
    for (const auto& f : faelle) {
        test::schreibeSiebdatei(pfad_, siebBytes(saetze));
        anzeige_ = {};
        antwort_.antworten = {meldung::ErgebnisJa};
        ZeitKorrektur({pfad_}, f.k, anzeige_);
        EXPECT_TRUE(anzeige_.hat(std::to_string(f.geaendert) + " Zeitstempel korrigiert."));
        // The expected file is made the simple way, by shifting and then sorting everything
        // stably. Where a moved and an unmoved tick meet at the same time, the one that came first
        // in the file stays first.
        std::vector<Tickdatensatz> erwartet = saetze;
        for (auto& s : erwartet)
            if (f.k.nach ? s.Zeitpunkt > f.k.grenze : s.Zeitpunkt < f.k.grenze) s.Zeitpunkt += f.k.verschiebung;
        std::stable_sort(erwartet.begin(), erwartet.end(),
                         [](const Tickdatensatz& a, const Tickdatensatz& b) { return a.Zeitpunkt < b.Zeitpunkt; });
        EXPECT_EQ(test::siebSaetzeAus(inhalt(pfad_)), erwartet);
    }
}

TEST_F(Sieb, ZeitkorrekturOhneAenderungUndUnlesbar) {
    const auto saetze = handelstag(5);
    const std::string vorher = siebBytes(saetze);
    test::schreibeSiebdatei(pfad_, vorher);
    const std::string kaputt = ordner_ / "kurz.VQX";
    // 15 bytes behind the header, one short of a record.
    test::schreibeSiebdatei(kaputt, siebBytes({}, 15));
    const std::string danach = ordner_ / "danach.VQX";
    test::schreibeSiebdatei(danach, vorher);
    antwort_.antworten = {meldung::ErgebnisJa};
    // Nothing before the boundary: nothing written; then an unreadable file
    // ends the run before the third.
    ZeitKorrektur({pfad_, kaputt, danach}, {false, oleDatum(2000, 1, 1), oleZeit(1, 0, 0)}, anzeige_);
    // No tick lies before the year 2000, so the file is neither rewritten nor marked.
    EXPECT_TRUE(anzeige_.hat("Es wurde nichts korrigiert."));
    EXPECT_EQ(inhalt(pfad_), vorher);
    EXPECT_EQ(texte().back(), "Daten können nicht gelesen werden.");
    // An unreadable file ends a correction run, while the filter goes on with the next one; the
    // third file is not even shown.
    EXPECT_EQ(anzeige_.gezeigt, (std::vector<std::string>{pfad_, kaputt}));
    EXPECT_EQ(inhalt(danach), vorher);
}

// ---- Volume correction -----------------------------------------------------------

TEST_F(Sieb, VolumenkorrekturEntkumuliert) {
    const double t = oleDatum(2024, 3, 12) + oleZeit(10, 0, 0);
    const double s = 1.0 / 86400;
    // The volumes are running totals. Each is reduced by the one before as it was read: 250 - 100
    // = 150 and 400 - 250 = 150. Taking the corrected 150 instead would wrongly give 250 for the
    // last.
    test::schreibeSiebdatei(pfad_, siebBytes({{t, 5, 100}, {t + 60 * s, 5, 250}, {t + 120 * s, 5, 400}}));
    antwort_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisJa};
    EurexKorrektur({pfad_}, anzeige_);
    EXPECT_EQ(anzeige_.banner, std::vector<std::string>{"Volumenkorrektur durchführen"});
    EXPECT_TRUE(anzeige_.hat("2 Volumina korrigiert."));
    EXPECT_EQ(inhalt(pfad_),
              markiert(siebBytes({{t, 5, 100}, {t + 60 * s, 5, 150}, {t + 120 * s, 5, 150}})));

    struct Fall {
        const char* name;
        Tickdatensatz a, b;
        bool geaendert;
    };
    // One change per case against a pair that is corrected: same price, both volumes present, the
    // second larger, at most about three minutes apart. The gap is tested at 179 s and 181 s.
    const Fall faelle[] = {
        {"179 s", {t, 5, 100}, {t + 179 * s, 5, 250}, true},
        {"anderer Kurs", {t, 5, 100}, {t + s, 6, 250}, false},
        {"vorher Leerwert", {t, 5, Leerwert}, {t + s, 5, 250}, false},
        {"jetzt Leerwert", {t, 5, 100}, {t + s, 5, Leerwert}, false},
        {"gleich", {t, 5, 250}, {t + s, 5, 250}, false},
        {"kleiner", {t, 5, 250}, {t + s, 5, 100}, false},
        {"181 s", {t, 5, 100}, {t + 181 * s, 5, 250}, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string vorher = siebBytes({f.a, f.b});
        test::schreibeSiebdatei(pfad_, vorher);
        anzeige_ = {};
        antwort_.antworten = {meldung::ErgebnisJa};
        EurexKorrektur({pfad_}, anzeige_);
        if (f.geaendert) {
            EXPECT_TRUE(anzeige_.hat("1 Volumina korrigiert."));
            // 250 - 100; the first record of the pair keeps its volume.
            EXPECT_EQ(test::siebSaetzeAus(inhalt(pfad_)).back().Volumen, 150.0f);
        } else {
            EXPECT_TRUE(anzeige_.hat("Es wurde nichts korrigiert."));
            // Without a mark a later run can still work on the file without asking.
            EXPECT_EQ(inhalt(pfad_), vorher);  // not rewritten, not marked
        }
    }
}

TEST_F(Sieb, MarkierteDateiAbgelehntBeendetDenLauf) {
    const double t = oleDatum(2024, 3, 12) + oleZeit(10, 0, 0);
    const std::string bytes = siebBytes({{t, 5, 100}, {t + 1.0 / 86400, 5, 250}});
    test::schreibeSiebdatei(pfad_, markiert(bytes));
    const std::string zweite = ordner_ / "DEF.VQX";
    test::schreibeSiebdatei(zweite, bytes);
    // "Yes" starts the run, "no" answers the question about the mark of the first file.
    antwort_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    EurexKorrektur({pfad_, zweite}, anzeige_);
    const auto t2 = texte();
    // The start question, the question about the mark, and then the same message as for a file
    // that cannot be read.
    ASSERT_EQ(t2.size(), 3u);
    EXPECT_EQ(t2[1].rfind("Das Volumen der Datei " + pfad_, 0), 0u);
    EXPECT_EQ(t2[2], "Daten können nicht gelesen werden.");
    EXPECT_EQ(inhalt(pfad_), markiert(bytes));
    // Refusing the first file ended the run, so the second, unmarked one keeps its running totals.
    EXPECT_EQ(inhalt(zweite), bytes);

    // The time correction does not ask about the mark.
    antwort_.fragen.clear();
    // One answer is enough, for the start question; the mark from above is still in the file.
    antwort_.antworten = {meldung::ErgebnisJa};
    // The boundary is the second tick's own time, so just the first one moves.
    ZeitKorrektur({pfad_}, {false, t + 1.0 / 86400, oleZeit(0, 0, 1)}, anzeige_);
    EXPECT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_TRUE(anzeige_.hat("1 Zeitstempel korrigiert."));
}

// ---- Safety ----------------------------------------------------------------------

TEST_F(Sieb, SchreibfehlerLaesstDasOriginal) {
    std::vector<Tickdatensatz> tag;
    const std::string vorher = tagMitAusreisser(tag, 200000);
    antwort_.antworten = {meldung::ErgebnisJa};
    // The file has 200,000 records of 16 bytes, about 3.2 million bytes, so writing breaks off
    // before the half. Set only now, since building the file above needs to write as well.
    io::setzeSchreibbudget(1500000);  // the disk fills in the middle of the copy
    FiltereDateien({pfad_}, false, {}, anzeige_);
    // Taken off before the checks, so the limit does not reach into later writing.
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(inhalt(pfad_), vorher);
    // The half-written copy is removed by the run that failed.
    EXPECT_FALSE(gibt(TempKopiePfad(pfad_)));
    ASSERT_EQ(antwort_.fragen.size(), 2u);
    EXPECT_EQ(antwort_.fragen[1].text.rfind("Fehler aufgetreten: ", 0), 0u) << antwort_.fragen[1].text;
    EXPECT_TRUE(antwort_.fragen[1].system);
    // The closing line comes after a failed save too, so it says that the file is finished with
    // and not that it was saved.
    EXPECT_TRUE(anzeige_.hat("FERTIG!!!!!!!!"));
}

// Killed while saving: the original stays whole; the next run clears the
// copy the killed one left and saves.
TEST_F(Sieb, GetoeteterLaufLaesstDasOriginal) {
    std::vector<Tickdatensatz> tag;
    const std::string vorher = tagMitAusreisser(tag, 200000);
    // The child has its own copy of the fixture and works on the same file. It has to leave by the
    // kill or by _exit, so that it does not clear away the folder the parent still needs.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        test::SiebAnzeige a;
        test::SiebPumpe pumpe;
        int imSpeichern = 0;
        pumpe.beiJedemMal = [&] {
            // Counting starts when the saving has been announced, because the second half is not
            // evaluated before that. The fifth turn then lies in the middle of writing the copy.
            if (a.hat("Daten speichern...") && ++imSpeichern == 5) ::raise(SIGKILL);
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        antwort_.antworten = {meldung::ErgebnisJa};
        FiltereDateien({pfad_}, false, {}, a);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    // An orderly end would mean that the kill never happened and the checks below would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(inhalt(pfad_), vorher);
    // A killed process cannot tidy up, so the copy is still there; this is the state the second
    // run has to cope with.
    EXPECT_TRUE(gibt(TempKopiePfad(pfad_)));

    antwort_.antworten = {meldung::ErgebnisJa};
    FiltereDateien({pfad_}, false, {}, anzeige_);
    // Just the overwrite question: the left-over copy is cleared without asking or complaining.
    EXPECT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_FALSE(gibt(TempKopiePfad(pfad_)));
    auto erwartet = tag;
    erwartet.erase(erwartet.begin() + 5000);
    EXPECT_EQ(inhalt(pfad_), markiert(siebBytes(erwartet)));
}

// For the recorder in the test's own process: a tick that cannot be written is reported here and
// fails the test.
struct SiebMeldungen : Meldungsziel {
    void NeueStatusMeldung(const std::string& t, bool) override { ADD_FAILURE() << t; }
};

// This program's recorder writes a tick at every turn of events, from reading
// to saving: every tick ends in the file, behind the kept records, in order.
TEST_F(Sieb, AufzeichnungImEigenenProzess) {
    auto tag = handelstag(100000);
    tag[5000].Kurs *= 1.01f;
    // With the large budget the records are held in memory while the file on disk grows; with 0
    // they are read from it while it grows.
    for (const std::uint64_t budget : {Gross, std::uint64_t{0}}) {
        SCOPED_TRACE(budget);
        test::schreibeSiebdatei(pfad_, siebBytes(tag));
        bool geprueft = false;
        SiebMeldungen meldungen;
        int geschrieben = 0;
        test::SiebPumpe pumpe;
        pumpe.beiJedemMal = [&] {
            // Behind all trades of the day and 0.864 s apart, so the appended ticks are in order
            // among themselves.
            const double zeit = 50000 + geschrieben * 1e-5;
            ++geschrieben;
            // The time goes in by value, so the record keeps the number it was given although the
            // counter has already moved on.
            SchreibeTick({pfad_, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 7, 1}; }}, meldungen);
        };
        EreignisschleifeEinsetzen einsetzen(pumpe);
        anzeige_ = {};
        antwort_.antworten = {meldung::ErgebnisJa};
        FiltereDateien({pfad_}, false, {}, anzeige_, budget);
        // Proves that the recorder really wrote during the run; with a few turns only, the
        // comparison would say little.
        ASSERT_GT(geschrieben, 20);

        auto neu = test::siebSaetzeAus(inhalt(pfad_));
        // The first tick came before reading and was filtered with the file.
        auto erwartet = tag;
        // The kept records come first and then every tick ever written, whether it arrived before,
        // during or after the reading.
        erwartet.erase(erwartet.begin() + 5000);
        for (int i = 0; i < geschrieben; ++i) erwartet.push_back({50000 + i * 1e-5, 7, 1});
        EXPECT_EQ(neu, erwartet);
        bool uebernommen = false;
        // The run has to report at least once that it took over ticks that came in meanwhile.
        for (const auto& z : anzeige_.zeilen)
            uebernommen |= z.find(" inzwischen angehängte Ticks übernommen") != std::string::npos;
        EXPECT_TRUE(uebernommen);
    }
}

// A recorder in another process appends the whole time: no tick is lost.
TEST_F(Sieb, AufzeichnungImZweitenProzess) {
    // A long file, so that the other process has time to append during all steps.
    auto tag = handelstag(400000);
    tag[5000].Kurs *= 1.01f;
    test::schreibeSiebdatei(pfad_, siebBytes(tag));
    // The file's appearance tells the child to stop; the pipe brings back how many ticks it wrote.
    const std::string halt = ordner_ / "halt";
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::close(rohr[0]);
        // True from the start, unlike in the test with one process.
        bool geprueft = true;
        struct : Meldungsziel {
            // Messages are dropped here, because a failure recorded in the child would not reach
            // the parent's test result.
            void NeueStatusMeldung(const std::string&, bool) override {}
        } still;
        int n = 0;
        while (!gibt(halt)) {
            const double zeit = 50000 + n * 1e-5;
            // Counted only when the write reports success; otherwise the same time is tried again.
            // So n is the number of ticks that must be found later, without a gap.
            if (SchreibeTick({pfad_, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 7, 1}; }}, still)) ++n;
            ::usleep(300);
        }
        (void)!::write(rohr[1], &n, sizeof n);
        ::_exit(0);
    }
    ::close(rohr[1]);
    ::usleep(20000);
    // The child has had 20 ms to begin by now, and gets as long again after the run, so ticks also
    // go to the file once it has been replaced.
    antwort_.antworten = {meldung::ErgebnisJa};
    FiltereDateien({pfad_}, false, {}, anzeige_);
    ::usleep(20000);
    schreibeAtomar(halt, "");
    int n = -1;
    // Waits until the child has sent its count. The parent has closed its own writing end, so a
    // child that died would end the wait with 0 bytes and not block it.
    ASSERT_EQ(::read(rohr[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    ::close(rohr[0]);
    ::waitpid(kind, nullptr, 0);
    ASSERT_GT(n, 0);

    const auto neu = test::siebSaetzeAus(inhalt(pfad_));
    // The appended ticks are recognised by their day, 50000 or later; the trades of 2024 lie well
    // below.
    std::vector<Tickdatensatz> angehaengt;
    for (const auto& s : neu)
        if (s.Zeitpunkt >= 50000) angehaengt.push_back(s);
    ASSERT_EQ(angehaengt.size(), static_cast<std::size_t>(n));
    // Exact times in the order of writing: none missing, none twice, none out of place.
    for (int i = 0; i < n; ++i) EXPECT_EQ(angehaengt[i].Zeitpunkt, 50000 + i * 1e-5);
    // The day less its one outlier and all n ticks, so nothing else was lost or added.
    EXPECT_EQ(neu.size(), tag.size() - 1 + static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace vqx::sifter
