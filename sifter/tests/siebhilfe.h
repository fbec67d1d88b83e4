#pragma once
// For sifter's tests: tick files built in the test, a run display that keeps
// what the run reports, and an event pump that lets a test act at every turn
// (a recorder appending, the user asking to stop).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "sifter/engine/werkbank.h"

namespace vqx::test {

// A header with the magic and names; `muster` fills the other fields' bytes.
inline std::string siebKopf(unsigned char muster = 0) {
    Tickdateikopf k;
    setzeFeld(k.Kennung, Dateikennung);
    auto b = k.alsBytes();
    if (muster)
        for (std::size_t i = Dateikennung.size(); i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(muster + i * 31);
    b[MarkenOffset] = 0;
    Tickdateikopf n = Tickdateikopf::ausBytes(b.data());
    setzeFeld(n.Titelname, "Testtitel");
    setzeFeld(n.Kurzname, "TT");
    const auto c = n.alsBytes();
    return std::string(c.begin(), c.end());
}

inline std::string siebSaetze(const std::vector<Tickdatensatz>& saetze) {
    std::string s;
    for (const auto& r : saetze) {
        const auto b = r.alsBytes();
        s.append(b.begin(), b.end());
    }
    return s;
}

inline std::string siebBytes(const std::vector<Tickdatensatz>& saetze, std::size_t fragment = 0,
                             const std::string& kopf = siebKopf()) {
    return kopf + siebSaetze(saetze) + std::string(fragment, '\x5a');
}

inline void schreibeSiebdatei(const std::string& pfad, const std::string& bytes) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    io::schreibeAlles(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
}

inline std::vector<Tickdatensatz> siebSaetzeAus(const std::string& bytes) {
    std::vector<Tickdatensatz> v;
    for (std::size_t p = KopfLaenge; p + SatzLaenge <= bytes.size(); p += SatzLaenge)
        v.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + p));
    return v;
}

// Trades `schritt` seconds apart from 10:00:00 of a day in 2024, the price
// moving by small, irregular steps around 100 (no two steps alike, none far
// from the others), volume 100.
inline std::vector<Tickdatensatz> handelstag(std::size_t n, double schritt = 1.0,
                                             double start = oleDatum(2024, 3, 12) + oleZeit(10, 0, 0)) {
    std::vector<Tickdatensatz> v(n);
    double kurs = 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double welle = std::sin(static_cast<double>(i) * 0.7) + 0.5 * std::sin(static_cast<double>(i) * 1.9);
        kurs = 100.0 + 0.05 * welle;
        v[i] = {start + static_cast<double>(i) * schritt / 86400.0, static_cast<float>(kurs), 100.0f};
    }
    return v;
}

// What a run reported.
class SiebAnzeige : public sifter::Laufanzeige {
public:
    std::vector<std::string> zeilen;  // status lines
    std::vector<std::string> banner;
    std::vector<std::string> gezeigt;  // files whose row was shown
    int pieps = 0;
    std::int64_t maximum = 0, wert = 0;
    bool abbruch = false;

    void Status(const std::string& text) override { zeilen.push_back(text); }
    void Banner(const std::string& titel) override { banner.push_back(titel); }
    void SetzeFortschrittMaximum(std::int64_t m) override { maximum = m; }
    void SetzeFortschritt(std::int64_t w) override { wert = w; }
    void Piep() override { ++pieps; }
    void ZeigeDatei(const std::string& pfad) override { gezeigt.push_back(pfad); }
    bool AbbruchVerlangt() override { return abbruch; }

    bool hat(const std::string& zeile) const {
        for (const auto& z : zeilen)
            if (z == zeile) return true;
        return false;
    }
};

// Calls `beiJedemMal` at every "let events run".
class SiebPumpe final : public Ereignisschleife {
public:
    std::function<void()> beiJedemMal;
    int runden = 0;
    void einmal() override {
        ++runden;
        if (beiJedemMal) beiJedemMal();
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        einmal();
        return b();
    }
};

}  // namespace vqx::test
