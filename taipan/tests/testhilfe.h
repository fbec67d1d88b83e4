#pragma once
// Shared by rec_taipan's tests: a recording receiver of realtime events, a
// fixed day on a settable clock, a fresh module state per test, and tick
// records compared with a ledger or with the simulated market's trades.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/zeitpunkt.h"
#include "simfeed/markt.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "taipan/modul.h"
#include "taipan/server/taipanserver.h"

namespace vqx::test {

// The 16 bytes of one tick record.
inline std::string satz(double zeit, float kurs, float volumen) {
    std::string b(16, '\0');
    std::memcpy(b.data(), &zeit, 8);
    std::memcpy(b.data() + 8, &kurs, 4);
    std::memcpy(b.data() + 12, &volumen, 4);
    return b;
}

// Tick records against the ledger: "" when equal, else the counts and the
// first record that differs (a whole file would bury it).
inline std::string ersteAbweichung(const std::string& ist, const std::string& soll) {
    if (ist == soll) return "";
    auto text = [](const std::string& b, std::size_t i) -> std::string {
        if (i * 16 + 16 > b.size()) return "(keiner)";
        const Tickdatensatz s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(b.data()) + i * 16);
        const long long ms = std::llround((s.Zeitpunkt - std::floor(s.Zeitpunkt)) * 86400000.0);
        char zeit[32];
        std::snprintf(zeit, sizeof zeit, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                      ms % 1000);
        return std::string(zeit) + ", " + std::to_string(s.Kurs) + ", " + std::to_string(s.Volumen);
    };
    std::size_t i = 0;
    while (i * 16 + 16 <= std::min(ist.size(), soll.size()) && ist.compare(i * 16, 16, soll, i * 16, 16) == 0) ++i;
    return std::to_string(ist.size() / 16) + " records, the ledger " + std::to_string(soll.size() / 16) + "; record " +
           std::to_string(i) + " is " + text(ist, i) + ", the ledger's " + text(soll, i);
}

// A trade as it stands: the second of the instant it happened at, price and
// volume.
using Handelssekunde = std::tuple<std::int64_t, float, float>;

// The trades of a file from `vonMs` to `bisMs` (instants), in the file's
// order: a stamp stepping back inside the hour the clocks go back begins that
// hour's second pass.
inline std::vector<Handelssekunde> handelDerDatei(const std::string& pfad, std::int64_t vonMs, std::int64_t bisMs) {
    const std::string b = leseDatei(pfad).value_or("");
    std::vector<Handelssekunde> r;
    std::int64_t vorher = std::numeric_limits<std::int64_t>::min();
    for (std::size_t pos = 856; pos + 16 <= b.size(); pos += 16) {
        const auto s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(b.data()) + pos);
        std::int64_t ms = unixMsAusOle(s.Zeitpunkt, Faltung::Frueher);
        if (ms < vorher) ms = std::max(ms, unixMsAusOle(s.Zeitpunkt, Faltung::Spaeter));
        vorher = std::max(vorher, ms);
        if (ms >= vonMs && ms <= bisMs) r.emplace_back(ms / 1000 * 1000, s.Kurs, static_cast<float>(std::llround(s.Volumen)));
    }
    return r;
}

// "" when the file of `kursart` (0 trades, 1 ask, 2 bid) holds the market's
// records from `vonMs` to `bisMs` each once, in the order they happened; else
// the first that differs.
inline std::string jederSatzEinmal(const simfeed::Markt& markt, const simfeed::Instrument& instrument,
                                     const std::string& pfad, std::int64_t vonMs, std::int64_t bisMs,
                                     int kursart = 0) {
    std::vector<Handelssekunde> soll;
    for (const auto& e : markt.ereignisse(instrument, vonMs / 1000 * 1000 - 1, bisMs)) {
        const bool handel = e.art == simfeed::Ereignisart::Handel;
        if (handel != (kursart == 0)) continue;
        const double kurs = kursart == 0 ? e.preis : kursart == 1 ? e.kurs.brief : e.kurs.geld;
        const double vol = kursart == 0 ? e.groesse : kursart == 1 ? e.kurs.briefGroesse : e.kurs.geldGroesse;
        soll.emplace_back(e.zeitMs / 1000 * 1000, static_cast<float>(kurs), static_cast<float>(std::llround(vol)));
    }
    const auto ist = handelDerDatei(pfad, vonMs / 1000 * 1000, bisMs);
    if (ist == soll) return "";
    std::size_t i = 0;
    while (i < ist.size() && i < soll.size() && ist[i] == soll[i]) ++i;
    auto text = [](const std::vector<Handelssekunde>& v, std::size_t i) -> std::string {
        if (i >= v.size()) return "(none)";
        const auto& [ms, kurs, vol] = v[i];
        return datumZeitText(oleAusUnixMs(ms)) + (unixMsAusOle(oleAusUnixMs(ms), Faltung::Frueher) == ms ? "" : " (2nd)") +
               ", " + std::to_string(kurs) + ", " + std::to_string(vol);
    };
    return std::to_string(ist.size()) + " records, the market " + std::to_string(soll.size()) + "; record " +
           std::to_string(i) + " is " + text(ist, i) + ", the market's " + text(soll, i);
}

struct RtEreignis {
    std::string art;
    std::int32_t ebene = 0;
    std::int32_t nr = 0;
    float kurs = 0;
    float volumen = 0;
    double zeit = 0;
};

class RtProtokoll : public taipan::RealtimeEreignisse {
public:
    std::vector<RtEreignis> e;
    std::function<void(const RtEreignis&)> bei;  // runs inside the event
    void merke(RtEreignis x) {
        e.push_back(x);
        if (bei) bei(e.back());
    }
    void Bezahlt(std::int32_t n, float k, float v, double z) override { merke({"Bezahlt", 0, n, k, v, z}); }
    void Brief(std::int32_t n, float k, float v, double z) override { merke({"Brief", 0, n, k, v, z}); }
    void Geld(std::int32_t n, float k, float v, double z) override { merke({"Geld", 0, n, k, v, z}); }
    void BriefMT(std::int32_t l, std::int32_t n, float k, float v, double z) override { merke({"BriefMT", l, n, k, v, z}); }
    void GeldMT(std::int32_t l, std::int32_t n, float k, float v, double z) override { merke({"GeldMT", l, n, k, v, z}); }
    void IndiKurs(std::int32_t n, float k, float v, double z) override { merke({"IndiKurs", 0, n, k, v, z}); }
    void Status(std::int32_t s) override { merke({"Status", 0, s, 0, 0, 0}); }
    std::size_t zahl(const std::string& art) const {
        std::size_t n = 0;
        for (const auto& x : e) n += x.art == art;
        return n;
    }
};

// Tuesday 2026-03-10, at the given local time.
inline double dienstag(int stunde, int minute = 0, int sekunde = 0) {
    return oleDatum(2026, 3, 10) + oleZeit(stunde, minute, sekunde);
}

// Damaged tick-index definitions behind the valid magic, byte for byte.
namespace kaputteTickIndizes {
inline const std::string kennung = "Kelmoran VQX DIVODefs 01.00.00";
// The index list: an array of one empty element whose lower (and upper)
// bound is the highest 32-bit index.
inline std::string listeObenOffen() {
    return kennung + std::string("\x0c\x20\x01\x00\x01\x00\x00\x00\xff\xff\xff\x7f\x00\x00", 14);
}
// One index "I" whose member list is such an array.
inline std::string mitgliederObenOffen() {
    return kennung + std::string(
                         "\x0c\x20\x01\x00\x01\x00\x00\x00\x01\x00\x00\x00"  // list
                         "\x0c\x20\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00"  // index
                         "\x08\x00\x01\x00\x49"                              // "I"
                         "\x0c\x20\x01\x00\x01\x00\x00\x00\xff\xff\xff\x7f"  // members
                         "\x00\x00",
                         43);
}
// An array that claims five elements where the data ends.
inline std::string abgeschnitten() {
    return kennung + std::string("\x0c\x20\x01\x00\x05\x00\x00\x00\x01\x00\x00\x00", 12);
}
}  // namespace kaputteTickIndizes

// Module state reset, program and data folder in a temporary folder, a
// settable clock and an answerer for every message.
class ModulTest : public ::testing::Test {
protected:
    ModulTest() : uhr_(dienstag(10)), einsetzen_(uhr_) {
        TaiPanRTModul::NeuerLauf();
        TaiPanRTModul::Programmordner = ordner_.ordner();
        TaiPanRTModul::Datenordner = ordner_.ordner() + "RealtimeData/";
        std::filesystem::create_directories(TaiPanRTModul::Datenordner);
    }
    ~ModulTest() override { TaiPanRTModul::NeuerLauf(); }

    TempOrdner ordner_;
    StellbareUhr uhr_;
    UhrEinsetzen einsetzen_;
    Beantworter antworten_;
};

}  // namespace vqx::test
