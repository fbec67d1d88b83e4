/*
 * Turns headers and records into the bytes of a tick file and back, so that tests can compare
 * whole files. kopfBytes runs a builder such as testKopf's, tickdatei puts records behind that
 * header, schreibe stores the result, and lese with saetzeAus fetches the records again. zeit and
 * reihe supply stamps and records on one fixed day.
 */
#pragma once
// Small fixtures for the tick-file tests: a header builder filled the way
// rec_ib fills it, a status sink that keeps the messages, file helpers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/oledate.h"

namespace vqx::test {

inline KopfBauer testKopf(const std::string& name = "ES@GLOBEX_FUT_202406-ASK",
                          const std::string& kursart = "Brief") {
    // Captures by copy, since the builder outlives the arguments, which may be temporaries.
    return [=](Tickdateikopf& k) {
        setzeFeld(k.Kennung, Dateikennung);
        k.MitVolumen = -1;
        setzeFeld(k.Titelname, name);
        setzeFeld(k.Kurzname, name);
        setzeFeld(k.Beschreibung, "Datenfeed Interactive Brokers\r\n" + name);
        setzeFeld(k.LangnamenGueltig, "Ja");
        setzeFeld(k.Langname, name);
        setzeFeld(k.Langkurzname, name);
        setzeFeld(k.Quelle, "IB");
        setzeFeld(k.Kontrakt, "ES;FUT;202406;0;;;GLOBEX;;USD;50;0");
        if (!kursart.empty()) setzeFeld(k.KursartName, kursart);
    };
}

struct Meldung {
    std::string text;
    bool fett;
};

class Statusfaenger : public Meldungsziel {
public:
    void NeueStatusMeldung(const std::string& text, bool fett) override {
        meldungen.push_back({text, fett});
    }
    std::vector<Meldung> meldungen;
};

using Bytes = std::vector<std::uint8_t>;

inline Bytes lese(const std::string& pfad) {
    auto inhalt = leseDatei(pfad);
    // A file that could not be read looks like an empty one here; a test that must tell them apart
    // checks for existence itself.
    if (!inhalt) return {};
    return Bytes(inhalt->begin(), inhalt->end());
}

inline void schreibe(const std::string& pfad, const Bytes& b) {
    int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed set-up ends the whole test program, not just the running test.
    if (fd < 0 || !io::schreibeAlles(fd, b.data(), b.size(), 0)) std::abort();
    ::close(fd);
}

inline Bytes kopfBytes(const KopfBauer& bauer) {
    Tickdateikopf k;
    bauer(k);
    auto a = k.alsBytes();
    return Bytes(a.begin(), a.end());
}

inline void haengeAn(Bytes& b, const Tickdatensatz& s) {
    auto a = s.alsBytes();
    b.insert(b.end(), a.begin(), a.end());
}

inline Bytes tickdatei(const Bytes& kopf, const std::vector<Tickdatensatz>& saetze) {
    Bytes b = kopf;
    for (const auto& s : saetze) haengeAn(b, s);
    return b;
}

inline std::vector<Tickdatensatz> saetzeAus(const Bytes& datei) {
    std::vector<Tickdatensatz> v;
    // A partial record at the end is left out, and a file shorter than the header gives none: 877
    // bytes yield one record.
    for (std::size_t p = KopfLaenge; p + SatzLaenge <= datei.size(); p += SatzLaenge)
        v.push_back(Tickdatensatz::ausBytes(datei.data() + p));
    return v;
}

// A trading day to stamp records with.
inline double zeit(int h, int m, int s) { return oleDatum(2024, 4, 15) + oleZeit(h, m, s); }

// Records from `von` to `bis` (seconds of the day), one every `schritt` seconds.
inline std::vector<Tickdatensatz> reihe(int von, int bis, int schritt, float kurs, float vol = 1) {
    std::vector<Tickdatensatz> v;
    // bis is included only when a step lands on it: 10:00:00 to 10:30:00 by 7 s ends at 10:29:59.
    // Stamps are computed from t, so rounding does not add up.
    for (int t = von; t <= bis; t += schritt)
        v.push_back({zeit(0, 0, 0) + t / 86400.0, kurs + static_cast<float>(t % 97), vol});
    return v;
}

}  // namespace vqx::test
