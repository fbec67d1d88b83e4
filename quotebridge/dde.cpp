// The two DDE requests. Each opens and closes its own client and
// conversation; only the registered price-series format stays for the life
// of the process.
#include <cstring>
#include <mutex>

#include "quotebridge/ddesocket.h"
#include "quotebridge/intern.h"
#include "quotebridge/quotebridge.h"

namespace vqx::quotebridge {

namespace {

constexpr const char* KursDienst = "TaipanKursStamm";
constexpr const char* KursFormat = "TP_SVR_KursReiheLuecke";
constexpr int KursZeitlimitMs = 3000, TextZeitlimitMs = 2000;
constexpr std::uint32_t Tagesversatz = 693960;
constexpr std::size_t Satzgroesse = 8;

struct Zustand {
    std::mutex m;                      // one request at a time
    bool gestartet = false;            // set by the start-up routine
    std::uint32_t kursformat = 0;      // registered on first use
    DDETransport* transport = nullptr; // tests; else the local sockets
};

Zustand& zustand() {
    static Zustand* z = new Zustand;  // lives as long as the process: no order of destruction at exit
    return *z;
}

__attribute__((constructor)) void beimLaden() { Startroutine(); }

// Disconnects and ends whatever way the request leaves.
struct Ende {
    DDETransport& t;
    ~Ende() {
        t.trenne();
        t.beende();
    }
};

// The common frame; `werteAus` turns non-empty data into the result.
template <class Auswertung>
std::int32_t fordereAn(const char* dienst, const char* thema, const char* item, bool kursreihe,
                       Auswertung&& werteAus) noexcept {
    try {
        Zustand& z = zustand();
        std::lock_guard lock(z.m);
        if (!z.gestartet) return QB_DDE_NICHT_GESTARTET;
        DDESocketTransport sockets;
        DDETransport& t = z.transport ? *z.transport : sockets;
        Ende ende{t};
        if (!t.initialisiere()) return QB_DDE_INITIALISIERUNG;
        if (!t.verbinde(dienst ? dienst : "", thema ? thema : "")) return QB_DDE_VERBINDUNG;
        std::uint32_t format = CF_TEXT;
        if (kursreihe) {
            if (!z.kursformat) z.kursformat = t.registriereFormat(KursFormat);
            if (!z.kursformat) return QB_DDE_FORMAT;
            format = z.kursformat;
        }
        std::vector<std::uint8_t> daten;
        if (!t.fordereAn(item ? item : "", format, kursreihe ? KursZeitlimitMs : TextZeitlimitMs, daten))
            return QB_DDE_ANFRAGE;
        if (daten.empty()) return QB_DDE_LEER;
        return werteAus(daten);
    } catch (...) {
        return QB_DDE_ANFRAGE;
    }
}

}  // namespace

void Startroutine() {
    Zustand& z = zustand();
    std::lock_guard lock(z.m);
    z.gestartet = true;
}

void VergesseStart() {
    Zustand& z = zustand();
    std::lock_guard lock(z.m);
    z.gestartet = false;
}

void SetzeDDETransport(DDETransport* transport) {
    Zustand& z = zustand();
    std::lock_guard lock(z.m);
    z.transport = transport;
    z.kursformat = 0;
}

}  // namespace vqx::quotebridge

using namespace vqx::quotebridge;

extern "C" {

std::int32_t DDEGetKursDaten(const char* thema, const char* item, void* saetze, std::int16_t* anzahl) {
    return fordereAn(KursDienst, thema, item, true, [&](const std::vector<std::uint8_t>& d) -> std::int32_t {
        // A block shorter than its own record count is not a price series.
        if (d.size() < 2) return QB_DDE_ANFRAGE;
        const std::size_t n = std::size_t(d[0]) | std::size_t(d[1]) << 8;
        if (d.size() < 2 + n * Satzgroesse) return QB_DDE_ANFRAGE;
        const std::size_t platz = saetze && anzahl && *anzahl > 0 ? std::size_t(*anzahl) : 0;
        if (n > platz) return -std::int32_t(n * Satzgroesse);
        auto* ziel = static_cast<std::uint8_t*>(saetze);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* satz = d.data() + 2 + i * Satzgroesse;
            std::uint32_t tag;
            std::memcpy(&tag, satz, 4);
            tag -= Tagesversatz;
            std::memcpy(ziel + i * Satzgroesse, &tag, 4);
            std::memcpy(ziel + i * Satzgroesse + 4, satz + 4, 4);
        }
        if (anzahl) *anzahl = static_cast<std::int16_t>(n);
        return QB_DDE_OK;
    });
}

std::int32_t DDEGetTextBlock(const char* dienst, const char* thema, const char* item, void* puffer,
                             std::int32_t groesse) {
    return fordereAn(dienst, thema, item, false, [&](const std::vector<std::uint8_t>& d) -> std::int32_t {
        // The caller gets a zero-terminated text: an answer without its zero
        // needs one byte more, and the zero is added.
        if (d.empty()) return QB_DDE_LEER;
        const bool mitNull = d.back() == 0;
        const std::size_t platz = puffer && groesse > 0 ? std::size_t(groesse) : 0;
        if (mitNull ? d.size() > platz : d.size() >= platz) {
            const std::size_t noetig = d.size() + (mitNull ? 0 : 1);
            return noetig > INT32_MAX ? -INT32_MAX : -std::int32_t(noetig);
        }
        std::memcpy(puffer, d.data(), d.size());
        if (!mitNull) static_cast<std::uint8_t*>(puffer)[d.size()] = 0;
        return QB_DDE_OK;
    });
}

}  // extern "C"
