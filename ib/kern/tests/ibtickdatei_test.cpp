#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/programm.h"
#include "core/tickfile/journal.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/kern/ibprotokoll.h"
#include "platform/dateien.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/uhr.h"

using namespace vqx;
using namespace vqx::IBModul;

namespace {

std::string feld(const std::string& text, std::size_t breite) {
    std::string s = text.substr(0, breite);
    s.resize(breite, ' ');
    return s;
}

clTitelobjekt option() {
    clTitelobjekt t;
    t.Symbol = "ODAX";
    t.Börsenplatz = "EUREX";
    t.Typ = "OPT";
    t.Laufzeit = "202606";
    t.Basispreis = 18250.5;
    t.Ausübungsrecht = "Call";
    t.Währung = "EUR";
    t.Multiplikator = "5";
    t.Katalog = "Optionen";
    return t;
}

}  // namespace

TEST(IBTickdatei, HeaderOfATitleLaidOutByHand) {
    clTitelobjekt t = option();
    Tickdateikopf k;
    BaueTickdateikopf(k, t, kursart::Geld);
    auto b = k.alsBytes();
    std::string bytes(reinterpret_cast<const char*>(b.data()), b.size());
    const std::string n = "ODAX@EUREX_OPT_202606_18250,5_Call_EUR-BID";
    EXPECT_EQ(bytes.substr(0, 36), "PNW QuoteCatcher-Datei Version 01.00");
    EXPECT_EQ(bytes.substr(36, 2), std::string("\xFF\xFF", 2));
    EXPECT_EQ(bytes.substr(38, 50), feld(n, 50));
    EXPECT_EQ(bytes.substr(88, 18), n.substr(0, 18));
    EXPECT_EQ(bytes.substr(106, 250), feld("Datenfeed Interactive Brokers\r\n" + n, 250));
    EXPECT_EQ(bytes.substr(356, 2), "Ja");
    EXPECT_EQ(bytes.substr(358, 130), feld(n, 130));
    EXPECT_EQ(bytes.substr(488, 68), feld(n, 68));
    EXPECT_EQ(bytes.substr(556, 10), feld("IB", 10));
    EXPECT_EQ(bytes.substr(566, 100), feld("ODAX;OPT;202606;18250,5;Call;;EUREX;;EUR;5;0", 100));
    EXPECT_EQ(bytes.substr(666, 8), std::string(8, '\0'));
    EXPECT_EQ(bytes.substr(674, 12), feld("Geld", 12));
    EXPECT_EQ(bytes.substr(686, 170), std::string(170, '\0'));

    clTitelobjekt ohne;  // no right, no currency: still eleven values
    ohne.Symbol = "DAX";
    ohne.Typ = "IND";
    ohne.Börsenplatz = "EUREX";
    Tickdateikopf k2;
    BaueTickdateikopf(k2, ohne, kursart::BidTiefe(10));
    EXPECT_EQ(leseFeld(k2.Kontrakt), feld("DAX;IND;;0;;;EUREX;;;;0", 100));
    EXPECT_EQ(leseFeld(k2.Titelname), feld("DAX@EUREX_IND-BIDMT10", 50));
    EXPECT_EQ(leseFeld(k2.KursartName), "");
}

// A data folder of its own and a settable clock; the module's folders and
// options as before once the test ends.
struct Datenumgebung {
    explicit Datenumgebung(double jetzt) : uhr(jetzt), u(uhr) {
        Programmordner = tmp.ordner();
        Datenordner = tmp / "daten/";
        std::filesystem::create_directory(Datenordner);
    }
    ~Datenumgebung() {
        Optionen = {};
        Programmordner.clear();
        Datenordner.clear();
    }
    test::TempOrdner tmp;
    StellbareUhr uhr;
    UhrEinsetzen u;
};

TEST(IBTickdatei, TicksFindTheirFolderAgainWhenItVanished) {
    Datenumgebung umgebung(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0));
    const auto& tmp = umgebung.tmp;
    clTitelobjekt t = option();
    SchreibeTick(t, kursart::Bezahlt, 12.5f, 3, false);
    const std::string pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, kursart::Bezahlt);
    EXPECT_EQ(*dateiGroesse(pfad), 872u);
    std::filesystem::remove_all(tmp / "daten/Optionen");
    SchreibeTick(t, kursart::Bezahlt, 12.75f, 3, false);
    EXPECT_EQ(*dateiGroesse(pfad), 872u);  // a new file with the tick
    EXPECT_FALSE(dateiExistiert(tmp / "IBVQXLog.txt"));  // nothing to report

    // Account values go into the account folder when one is set.
    Optionen.KontenDatenSpeicherOrdner = tmp / "konten/";
    std::filesystem::create_directory(Optionen.KontenDatenSpeicherOrdner);
    clTitelobjekt konto;
    konto.Symbol = "NetLiquidation";
    konto.Typ = "EUR";
    konto.Katalog = "Kontodaten";
    SchreibeTick(konto, kursart::Bezahlt, 1000, 0, true);
    EXPECT_TRUE(dateiExistiert(tmp / "konten/NetLiquidation@_EUR.VQX"));
}

// A tick tried again in the folder made anew keeps what its first try
// counted: the writer tells of a file's unwritable ticks once, in the try
// that found no folder, and never again.
TEST(IBTickdatei, ATickTriedAgainInAFolderMadeAnewKeepsTheFirstTrysCount) {
    Datenumgebung umgebung(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0));
    const auto& tmp = umgebung.tmp;
    clTitelobjekt t = option();
    SchreibeTick(t, kursart::Bezahlt, 12.5f, 3, false);
    const std::string pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, kursart::Bezahlt);
    std::filesystem::remove_all(tmp / "daten/Optionen");
    SchreibeTick(t, kursart::Bezahlt, std::numeric_limits<float>::quiet_NaN(), 3, false);
    SchreibeTick(t, kursart::Bezahlt, 12.75f, 3, false);
    EXPECT_EQ(*dateiGroesse(pfad), 872u);
    const std::string log = leseDatei(tmp / "IBVQXLog.txt").value_or("");
    const std::string zeile = pfad + " mit ung";
    const auto erste = log.find(zeile);
    EXPECT_NE(erste, std::string::npos) << log;
    EXPECT_EQ(log.find(zeile, erste + 1), std::string::npos) << log;
}

// A subscribed title's tick tried again in the folder made anew passes the
// junction once: it counts what the stream delivered, and a tick counted
// twice would let a back-fill's merge take one more stored record of that
// second for the stream's.
TEST(IBTickdatei, ATickTriedAgainPassesTheJunctionOnce) {
    Datenumgebung umgebung(oleDatum(2026, 12, 15) + oleZeit(12, 0, 0));
    clTitelobjekt t = option();
    t.setzeAktiv(true);
    t.Abonniert();
    ASSERT_NE(t.Naht(kursart::Bezahlt), nullptr);
    SchreibeTick(t, kursart::Bezahlt, 12.5f, 3, false);
    std::filesystem::remove_all(umgebung.tmp / "daten/Optionen");
    SchreibeTick(t, kursart::Bezahlt, 12.75f, 2, false);
    EXPECT_EQ(LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 100).size(), 1u);
    EXPECT_EQ(t.Naht(kursart::Bezahlt)->geliefertImErstenSchritt(), 2u);
    EXPECT_EQ(t.LiveHandel().size(), 2u);
    EXPECT_GT(t.FruehesterLiveStempel(kursart::Bezahlt), 0);
}

// The night the clocks go back the file holds the repeated hour twice, its
// stamps stepping back where the second pass begins: records asked from a
// time of that hour begin with the first pass's (as a gap's start is read),
// wherever halving the file by stamps would land.
TEST(IBTickdatei, StoredRecordsOfTheRepeatedHourBeginInItsFirstPass) {
    Datenumgebung umgebung(oleDatum(2026, 10, 25) + oleZeit(1, 30, 0));
    auto& uhr = umgebung.uhr;
    clTitelobjekt t = option();
    // Every ten minutes from 01:30 summer time to 03:30 winter time.
    for (int i = 0; i < 19; ++i) {
        SchreibeTick(t, kursart::Bezahlt, 12.5f + static_cast<float>(i), 1, false);
        uhr.vorstellen(std::chrono::minutes(10));
    }
    const std::vector<Tickdatensatz> alle = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 100);
    ASSERT_EQ(alle.size(), 19u);
    for (const auto& [minute, erster] : {std::pair{25, 6}, std::pair{30, 6}, std::pair{55, 15}}) {
        const std::vector<Tickdatensatz> ab =
            LeseGespeicherte(t, kursart::Bezahlt, oleDatum(2026, 10, 25) + oleZeit(2, minute, 0), 1e9, 100);
        ASSERT_EQ(ab.size(), alle.size() - static_cast<std::size_t>(erster)) << "from 02:" << minute;
        EXPECT_TRUE(std::equal(ab.begin(), ab.end(), alle.begin() + erster)) << "from 02:" << minute;
    }
    // Bounded by `bis` within the first pass, and from a time before the hour.
    EXPECT_EQ(LeseGespeicherte(t, kursart::Bezahlt, oleDatum(2026, 10, 25) + oleZeit(2, 25, 0),
                               oleDatum(2026, 10, 25) + oleZeit(2, 45, 0), 100)
                  .size(),
              2u);
    EXPECT_EQ(LeseGespeicherte(t, kursart::Bezahlt, oleDatum(2026, 10, 25) + oleZeit(1, 45, 0), 1e9, 100).size(), 17u);
}

// A merge killed part way leaves the trade file half rewritten beside its
// journal. What the seam and the subscription read of it is the file as it
// was, not the half: the journal is played back before either looks.
TEST(IBTickdatei, ReadersSeeTheFileAKilledMergeLeftAsItWas) {
    Datenumgebung umgebung(oleDatum(2026, 3, 10) + oleZeit(10, 0, 0));
    clTitelobjekt t = option();
    for (int i = 0; i < 4; ++i) {
        SchreibeTick(t, kursart::Bezahlt, 12.5f + static_cast<float>(i), static_cast<float>(1 + i), false);
        umgebung.uhr.vorstellen(std::chrono::seconds(1));
    }
    const std::vector<Tickdatensatz> vorher = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 100);
    ASSERT_EQ(vorher.size(), 4u);
    const std::string pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, kursart::Bezahlt);
    const std::pair<const char*, std::function<std::optional<Tickdatensatz>()>> leser[] = {
        {"stored records",
         [&]() -> std::optional<Tickdatensatz> {
             const auto r = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 100);
             EXPECT_EQ(r, vorher);
             if (r.empty()) return std::nullopt;
             return r.back();
         }},
        {"last live trade", [&] { return LetzterLiveHandel(t); }},
    };
    for (const auto& [name, lies] : leser) {
        SCOPED_TRACE(name);
        const std::string bytes = leseDatei(pfad).value_or("");
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(KopfLaenge + 4 * SatzLaenge));
        {
            // It saved the last two records, wrote one new one over them and died.
            detail::Rueckrolljournal journal;
            const std::size_t ab = bytes.size() - 2 * SatzLaenge;
            journal.anlegen(pfad, static_cast<std::int64_t>(bytes.size()), static_cast<std::int64_t>(ab),
                            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + KopfLaenge),
                            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(ab), bytes.end()));
            std::string halb = bytes.substr(0, ab);
            std::uint8_t neu[SatzLaenge];
            Tickdatensatz{vorher[1].Zeitpunkt, 99.0f, 7}.schreibeNach(neu);
            halb.append(reinterpret_cast<const char*>(neu), SatzLaenge);
            std::ofstream(pfad, std::ios::binary | std::ios::trunc) << halb;
        }
        ASSERT_TRUE(dateiExistiert(Journalpfad(pfad)));
        const std::optional<Tickdatensatz> letzter = lies();
        ASSERT_TRUE(letzter);
        EXPECT_EQ(*letzter, vorher.back());
        EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
        EXPECT_EQ(leseDatei(pfad).value_or(""), bytes);
    }
}

// This PC's clock set back while the stream wrote: the file's stamps step
// back, and records stamped at or after a time stand before the step as well
// as after it. Stored records asked from that time begin with the first such
// record in the file, where the merge begins to rewrite: halving the file by
// stamps may land behind the step, and the plan then never saw the records
// before it that the merge's spans replaced (history an earlier back-fill
// wrote there, the stream's trades before the step), so they were lost.
TEST(IBTickdatei, StoredRecordsAfterAClockSetBackBeginBeforeTheStep) {
    struct Fall {
        int vorher, nachher;  // trades before and after the step, one a second
        int zurueck;          // seconds the clock was set back
        int ab;               // asked from this second after the first trade
    } faelle[] = {
        {60, 90, 40, 40},        // halving lands behind the step
        {1500, 600, 300, 1300},  // so too in a file longer than the merge's look back
        {1500, 300, 100, 1450},  // halving lands before it
        {60, 90, 40, 10},        // asked from before where the step went back to
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(testing::Message() << f.vorher << " trades, set back " << f.zurueck << " s, " << f.nachher
                                        << " trades, from " << f.ab << " s");
        const double anfang = oleDatum(2026, 3, 10) + oleZeit(10, 0, 0);
        Datenumgebung umgebung(anfang);
        clTitelobjekt t = option();
        for (int i = 0; i < f.vorher + f.nachher; ++i) {
            if (i == f.vorher) umgebung.uhr.setze(umgebung.uhr.jetzt() - std::chrono::seconds(f.zurueck));
            SchreibeTick(t, kursart::Bezahlt, 12.5f + static_cast<float>(i % 7), static_cast<float>(1 + i), false);
            umgebung.uhr.vorstellen(std::chrono::seconds(1));
        }
        const std::vector<Tickdatensatz> alle = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 100000);
        ASSERT_EQ(alle.size(), static_cast<std::size_t>(f.vorher + f.nachher));
        const double von = anfang + f.ab / 86400.0 - NahtstellenToleranz;
        const auto erster = std::find_if(alle.begin(), alle.end(), [&](const auto& s) { return s.Zeitpunkt >= von; });
        const std::vector<Tickdatensatz> erwartet(erster, alle.end());
        const std::vector<Tickdatensatz> ab = LeseGespeicherte(t, kursart::Bezahlt, von, 1e9, 100000);
        EXPECT_EQ(ab.size(), erwartet.size());
        EXPECT_TRUE(ab == erwartet);
    }
}

// A back-fill cut at the stream keeps the stream's records wherever they
// stand: the records it plans over are the file's up to where the stream's
// begin, though this PC's clock, set back before the subscription, stamped
// the stream's records among theirs.
TEST(IBTickdatei, StoredRecordsBeforeTheStreamLeaveItsRecordsOut) {
    const double anfang = oleDatum(2026, 3, 10) + oleZeit(10, 0, 0);
    Datenumgebung umgebung(anfang);
    clTitelobjekt t = option();
    // 60 trades, the clock set back 40 s, then the stream's 30.
    for (int i = 0; i < 90; ++i) {
        if (i == 60) {
            umgebung.uhr.setze(umgebung.uhr.jetzt() - std::chrono::seconds(40));
            t.Abonniert();
        }
        SchreibeTick(t, kursart::Bezahlt, 12.5f + static_cast<float>(i % 7), static_cast<float>(1 + i), false);
        umgebung.uhr.vorstellen(std::chrono::seconds(1));
    }
    ASSERT_EQ(t.Naht(kursart::Bezahlt)->imDatei(), 30u);
    const std::vector<Tickdatensatz> alle = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 1000);
    ASSERT_EQ(alle.size(), 90u);
    const double von = anfang + 30 / 86400.0 - NahtstellenToleranz;
    // From the 31st trade, the stream's from its 11th on stamped past it as well.
    const std::vector<Tickdatensatz> mitStrom = LeseGespeicherte(t, kursart::Bezahlt, von, 1e9, 1000);
    EXPECT_TRUE(mitStrom == std::vector<Tickdatensatz>(alle.begin() + 30, alle.end()));
    const std::vector<Tickdatensatz> ohne = LeseGespeicherte(t, kursart::Bezahlt, von, 1e9, 1000, false, true);
    EXPECT_TRUE(ohne == std::vector<Tickdatensatz>(alle.begin() + 30, alle.begin() + 60));
    // Not subscribed, nothing is the stream's.
    t.EndeAbo();
    EXPECT_EQ(LeseGespeicherte(t, kursart::Bezahlt, von, 1e9, 1000, false, true).size(), 60u);
}

// The same with a stream of more records than the merge's search step (a
// busy title, this PC's clock set back 40 s): looked for back from the file's
// end, the first record from `von` lay among the stream's, which are left
// out, and none of the stored records before the stream was read (the plan
// took them for none and left history beside them). They are looked for back
// from where the stream begins, and the merge looks from there too.
TEST(IBTickdatei, StoredRecordsBeforeALongStreamAreFoundBeforeIt) {
    const double anfang = oleDatum(2026, 3, 10) + oleZeit(10, 0, 0);
    Datenumgebung umgebung(anfang);
    clTitelobjekt t = option();
    for (int i = 0; i < 1260; ++i) {
        if (i == 60) {
            umgebung.uhr.setze(umgebung.uhr.jetzt() - std::chrono::seconds(40));
            t.Abonniert();
        }
        SchreibeTick(t, kursart::Bezahlt, 12.5f + static_cast<float>(i % 7), static_cast<float>(1 + i), false);
        umgebung.uhr.vorstellen(i < 60 ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(10));
    }
    ASSERT_EQ(t.Naht(kursart::Bezahlt)->imDatei(), 1200u);
    const std::vector<Tickdatensatz> alle = LeseGespeicherte(t, kursart::Bezahlt, 0, 1e9, 5000);
    ASSERT_EQ(alle.size(), 1260u);
    const double von = anfang + 30 / 86400.0 - NahtstellenToleranz;
    std::int64_t saetze = 0;
    const std::vector<Tickdatensatz> ohne =
        LeseGespeicherte(t, kursart::Bezahlt, von, 1e9, 5000, false, true, &saetze);
    EXPECT_TRUE(ohne == std::vector<Tickdatensatz>(alle.begin() + 30, alle.begin() + 60)) << ohne.size();
    EXPECT_EQ(saetze, 60);
}
