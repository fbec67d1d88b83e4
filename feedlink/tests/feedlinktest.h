#pragma once
// For feedlink's tests: the session as at load before every test, channels
// that record what the library sends and serve what a test queues, a
// settable clock, and the diagnostic lines caught in a string.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "feedlink/feedlink.h"
#include "feedlink/kodierer.h"
#include "feedlink/sitzung.h"
#include "feedlink/tests/stellbareuhr.h"
#include "feedlink/transport.h"
#include "feedlink/uhr.h"
#include "platform/testhilfe.h"

namespace vqx::feedlink::test {

// What both test channels share: sent blocks, queued blocks.
struct Kanalprotokoll {
    std::vector<Bytes> gesendet;
    std::deque<Bytes> eingang;
    int verbindungen = 0, trennungen = 0;
    bool kaputt = false;  // every call reports a broken channel
    std::function<void()> vorLieferung;  // runs before each receive

    int nimm(const std::uint8_t* b, std::size_t n) {
        if (kaputt) return -1;
        gesendet.emplace_back(b, b + n);
        return 1;
    }
    long liefere(std::uint8_t* ziel, std::size_t kapazitaet) {
        if (kaputt) return -1;
        if (vorLieferung) vorLieferung();
        if (eingang.empty()) return 0;
        Bytes b = std::move(eingang.front());
        eingang.pop_front();
        if (b.size() > kapazitaet) return 0;
        std::copy(b.begin(), b.end(), ziel);
        return long(b.size());
    }
};

class Testlokal final : public Lokalverbindung {
  public:
    explicit Testlokal(Kanalprotokoll& p) : p_(p) {}
    bool feedServer = false, datenprogramm = false, verbindbar = true;
    bool letzteVerbindungDatenprogramm = false;

    bool feedServerVorhanden() override { return feedServer; }
    bool datenprogrammVorhanden() override { return datenprogramm; }
    bool verbinde(bool dp) override {
        letzteVerbindungDatenprogramm = dp;
        if (!verbindbar) return false;
        ++p_.verbindungen;
        return true;
    }
    void trenne() override { ++p_.trennungen; }
    int sende(const std::uint8_t* b, std::size_t n) override { return p_.nimm(b, n); }
    long empfange(std::uint8_t* ziel, std::size_t kapazitaet) override {
        return p_.liefere(ziel, kapazitaet);
    }

  private:
    Kanalprotokoll& p_;
};

class Testfern final : public Fernverbindung {
  public:
    explicit Testfern(Kanalprotokoll& p) : p_(p) {}
    bool annehmen = true;
    int anmeldungen = 0, schliessungen = 0;

    bool anmelden(const char*, const char*, const char*, std::int32_t) override {
        ++anmeldungen;
        fehler_ = annehmen ? "" : "Login Error: 3";
        return annehmen;
    }
    void schliesse() override { ++schliessungen; }
    const char* letzterFehler() const override { return fehler_.c_str(); }
    int sende(const std::uint8_t* b, std::size_t n) override { return p_.nimm(b, n); }
    long empfange(std::uint8_t* ziel, std::size_t kapazitaet) override {
        return p_.liefere(ziel, kapazitaet);
    }

  private:
    Kanalprotokoll& p_;
    std::string fehler_;
};

// The diagnostic lines of the library, formatted.
inline std::string& spurtext() {
    static std::string s;
    return s;
}
inline int fangeSpur(const char* format, ...) {
    char puffer[8192];
    va_list a;
    va_start(a, format);
    int n = std::vsnprintf(puffer, sizeof puffer, format, a);
    va_end(a);
    spurtext() += puffer;
    return n;
}

// Every test: a private current folder, the session as at load, test
// channels in place, the settable clock.
class FeedlinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        alterOrdner_ = std::filesystem::current_path();
        std::filesystem::current_path(ordner_.pfad());
        // The real local channel looks for its sockets here, not in the
        // user's runtime folder.
        ::setenv("VQX_FEEDLINK_DIR", ordner_.pfad().c_str(), 1);
        setzeZurueck();
        auto l = std::make_unique<Testlokal>(kanal);
        lokal = l.get();
        setzeLokalverbindung(std::move(l));
        auto f = std::make_unique<Testfern>(kanal);
        fern = f.get();
        setzeFernverbindung(std::move(f));
        setzeUhr(&uhr);
        spurtext().clear();
    }
    void TearDown() override {
        setzeZurueck();
        setzeUhr(nullptr);
        std::filesystem::current_path(alterOrdner_);
        ::unsetenv("VQX_FEEDLINK_DIR");
    }

    // A local session replaying nothing: open, connected, sends recorded.
    void oeffneLokal(std::int32_t groesse = 0) {
        lokal->feedServer = true;
        ASSERT_EQ(TApiInitialize(groesse), 1);
        kanal.gesendet.clear();
    }

    std::string pfad(const std::string& name) const { return ordner_ / name; }

    vqx::test::TempOrdner ordner_;
    std::filesystem::path alterOrdner_;
    Kanalprotokoll kanal;
    Testlokal* lokal = nullptr;
    Testfern* fern = nullptr;
    Stellbareuhr uhr;
};

// A caller's record buffer of the record size, followed by guard bytes that
// nothing may touch.
struct Satzpuffer {
    static constexpr std::size_t Waechter = 64;
    explicit Satzpuffer(std::size_t groesse = 4096)
        : bytes(groesse + Waechter, 0xCC), groesse(groesse) {}
    TApiRecord* satz() { return reinterpret_cast<TApiRecord*>(bytes.data()); }
    const TApiRecord* satz() const { return reinterpret_cast<const TApiRecord*>(bytes.data()); }
    bool waechterHeil() const {
        for (std::size_t i = groesse; i < bytes.size(); ++i)
            if (bytes[i] != 0xCC) return false;
        return true;
    }
    // Decodes a block as TApiConvertRecord does.
    std::int32_t dekodiere(const Bytes& b) {
        return TApiConvertRecord(satz(), b.data(), std::int32_t(b.size()));
    }
    const TApiField* feld(std::size_t i) const {
        return reinterpret_cast<const TApiField*>(bytes.data() + 30 + 7 * i);
    }
    std::string symbol() const {
        char s[20];
        TApiGetSymbol(satz(), s);
        return s;
    }
    std::vector<std::uint8_t> bytes;
    std::size_t groesse;
};

// An entry as the tests compare it.
struct Feldbild {
    int id, typ;
    std::string wert;  // integers and fractions in decimal, texts as they are
    bool operator==(const Feldbild&) const = default;
};
inline void PrintTo(const Feldbild& f, std::ostream* os) {
    *os << "{" << f.id << "," << f.typ << ",\"" << f.wert << "\"}";
}

inline std::vector<Feldbild> felder(const TApiRecord* r) {
    std::vector<Feldbild> v;
    for (const TApiField* f = TApiGetNextField(r, nullptr); f; f = TApiGetNextField(r, f)) {
        Feldbild b{TApiGetFieldId(f), TApiGetValueType(f), {}};
        char text[4096];
        if (b.typ == TAPI_TYPE_STRING) {
            TApiFieldToString(f, text);
            b.wert = text;
        } else if (b.typ == TAPI_TYPE_FRACTION || b.typ == TAPI_TYPE_FLOAT ||
                   b.typ == TAPI_TYPE_DOUBLE) {
            std::snprintf(text, sizeof text, "%.9g", TApiFieldToDouble(f));
            b.wert = text;
        } else if (b.typ == TAPI_TYPE_BINARY) {
            std::uint8_t d[512];
            int n = TApiFieldToBinary(f, d, sizeof d);
            for (int i = 0; i < n; ++i) {
                std::snprintf(text, sizeof text, "%02X", d[i]);
                b.wert += text;
            }
        } else {
            b.wert = std::to_string(TApiFieldToLong(f));
        }
        v.push_back(b);
    }
    return v;
}

inline Bytes bytesAus(std::initializer_list<int> b) {
    Bytes r;
    for (int x : b) r.push_back(std::uint8_t(x));
    return r;
}

}  // namespace vqx::feedlink::test
