// The session frame: the three modes, the transport switch, commands and
// requests, the callback and the version texts.
#include "feedlink/sitzung.h"

#include <cstring>
#include <string>
#include <vector>

#include "feedlink/uhr.h"

namespace vqx::feedlink {

// setzeZurueck() fills the filters with the same value; a changed default has to be changed in
// both places.
TApiSession::TApiSession() {
    marketFilter.fill(1);
    newsFilter.fill(1);
    messageFilter.fill(1);
    securityFilter.fill(1);
    fieldFilter.fill(1);
}

namespace {

// The one session that the exported functions and the transport functions share.
TApiSession g;

const std::uint8_t StartBlock[] = {0x0A, 0x01, 0x00};
const std::uint8_t StopBlock[] = {0x0A, 0x02, 0x00};

// No exception leaves an export: what could throw (allocation) ends the call
// with its failure result.
template <class R, class F>
R sicher(R fehlwert, F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return fehlwert;
    }
}

// 0 is accepted and stands for StandardSatzgroesse; other values need at least MinSatzgroesse.
bool groesseGueltig(std::int32_t groesse) { return groesse == 0 || groesse >= MinSatzgroesse; }
std::int32_t groesseOderStandard(std::int32_t groesse) {
    return groesse == 0 ? StandardSatzgroesse : groesse;
}

// A channel broke under a call: it counts as not connected from now on.
void kanalVerloren() {
    // Only the local channel is cut here; the remote object stays until it is closed or replaced.
    // g.open is untouched, so the session stays initialised while live sends and reads yield 0.
    if (g.verbundenUeber == Weg::Live && !g.remoteMode) lokal().trenne();
    g.connected = false;
}

// What the server held back from an earlier session is dropped on
// connecting, up to this many blocks or this long: a busy feed never runs dry.
constexpr int MaxVerworfeneBloecke = 4096;
constexpr std::int64_t VerwerfenMs = 2000;

bool liveVerbinden() {
    // In remote mode there is nothing to open or drain: SApiInitialize has logged in before it
    // gets here.
    if (!g.remoteMode) {
        if (!lokal().verbinde(g.dataProgramMode)) return false;
        const std::int64_t frist = uhr().monotonMs() + VerwerfenMs;
        for (int verworfen = 0;; ++verworfen) {
            // Tested before each read, so at most 4096 blocks are dropped. Reaching a limit is no
            // failure; connecting goes on with whatever is still queued.
            if (verworfen == MaxVerworfeneBloecke || uhr().monotonMs() > frist) {
                spur("Verbindungsaufbau: nach %d verworfenen Blöcken wird nicht weiter geleert\n",
                     verworfen);
                break;
            }
            long n = lokal().empfange(g.rawBlock, MaxBlock);
            // 0 means nothing is waiting and ends the draining; a negative value means the channel
            // failed, and so does the connect.
            if (n == 0) break;
            if (n < 0) {
                lokal().trenne();
                return false;
            }
        }
    }
    // Both must be set before the start block goes out, because SendBlock sends nothing while the
    // session is not connected.
    g.connected = true;
    g.verbundenUeber = Weg::Live;
    SendBlock(StartBlock, sizeof StartBlock);
    return true;
}

// The connect step of the three initialisations.
bool verbindeSchritt() { return ConnectTransport(); }

std::int32_t sendeSteuerblock(std::uint8_t art, const void* daten, std::size_t laenge) {
    // Room for three head bytes and at most 28 data bytes; laenge is not checked, so a caller with
    // a longer request must enlarge this.
    std::uint8_t block[3 + 28];
    block[0] = 0xFF;
    block[1] = 0xFA;
    block[2] = art;
    std::memcpy(block + 3, daten, laenge);
    return SendBlock(block, 3 + laenge);
}

}  // namespace

TApiSession& sitzung() { return g; }

Lokalverbindung& lokal() {
    // Created on first use. After setzeLokalverbindung(nullptr) the next call creates the default
    // connection again.
    if (!g.lokal) g.lokal = erzeugeLokalverbindung();
    return *g.lokal;
}

Fernverbindung& fern() {
    if (!g.fern) g.fern = erzeugeFernverbindung();
    return *g.fern;
}

bool LoginAbbrechen() {
    // Without a callback a login is not cancelled; a callback that throws counts as "go on".
    if (!g.abbruchPruefung) return false;
    try {
        return g.abbruchPruefung(g.abbruchKontext) != 0;
    } catch (...) {
        return false;  // nothing crosses the library's boundary
    }
}

void setzeLokalverbindung(std::unique_ptr<Lokalverbindung> v) {
    // The old channel is cut before the pointer changes, since lokal() must still reach the old
    // object.
    if (g.connected && g.verbundenUeber == Weg::Live && !g.remoteMode) {
        lokal().trenne();
        g.connected = false;
    }
    g.lokal = std::move(v);
}

void setzeFernverbindung(std::unique_ptr<Fernverbindung> v) {
    // Closed even when not connected, because a login exists before the session counts as
    // connected.
    if (g.fern) g.fern->schliesse();
    if (g.connected && g.verbundenUeber == Weg::Live && g.remoteMode) g.connected = false;
    g.fern = std::move(v);
}

bool ConnectTransport() {
    // A repeated initialisation ends here and sends no second start block.
    if (g.connected) return true;
    if (g.connectRoutine == Weg::Wiedergabe) return OpenDumpFile();
    if (g.replaySwitch) {
        // Replay chosen but its file could not be opened: reads give nothing
        // and sends count as sent until the live feed is chosen again.
        g.connected = true;
        g.verbundenUeber = Weg::Wiedergabe;
        return true;
    }
    return liveVerbinden();
}

void DisconnectTransport() {
    if (!g.connected) return;
    if (g.verbundenUeber == Weg::Wiedergabe) {
        CloseDumpFile();
        return;
    }
    // The stop block needs the channel still open. If sending it fails, kanalVerloren() has
    // already cut the channel, which is why g.connected is tested again below. A remote connection
    // stays logged in until SApiShutDown.
    SendBlock(StopBlock, sizeof StopBlock);
    if (g.connected && !g.remoteMode) lokal().trenne();
    g.connected = false;
}

int SendBlock(const std::uint8_t* block, std::size_t laenge) {
    // While connected, the way the connection was made decides, so flipping replaySwitch does not
    // redirect a running session; otherwise the switch decides.
    bool wiedergabe = g.connected ? g.verbundenUeber == Weg::Wiedergabe : g.replaySwitch;
    if (wiedergabe) return ergebnis16(long(laenge));
    if (!g.connected) return 0;
    Transport& t = g.remoteMode ? static_cast<Transport&>(fern()) : lokal();
    int r = t.sende(block, laenge);
    if (r < 0) {
        kanalVerloren();
        return 0;
    }
    return ergebnis16(r);
}

std::size_t ReceiveBlock() {
    bool wiedergabe = g.connected ? g.verbundenUeber == Weg::Wiedergabe : g.replaySwitch;
    if (wiedergabe) return ReadDumpBlock(g.rawBlock);
    if (!g.connected) return 0;
    Transport& t = g.remoteMode ? static_cast<Transport&>(fern()) : lokal();
    // The block lands in g.rawBlock and is overwritten by the next read; the return value is its
    // length, 0 for none.
    long n = t.empfange(g.rawBlock, MaxBlock);
    if (n < 0) {
        kanalVerloren();
        return 0;
    }
    // A length beyond the buffer counts as no block, so callers cannot be led past the end of
    // rawBlock.
    return std::size_t(n) > MaxBlock ? 0 : std::size_t(n);
}

void setzeZurueck() {
    // Files are closed before their state is replaced with fresh objects further down.
    CloseDumpFile();
    SchliesseAufzeichnung();
    // The pointers are tested directly, since lokal() and fern() would create a connection just to
    // close it.
    if (g.lokal) g.lokal->trenne();
    if (g.fern) g.fern->schliesse();
    g.lokal.reset();
    g.fern.reset();
    g.open = g.dataProgramMode = g.remoteMode = g.replayWaiver = false;
    g.recordLimit = StandardSatzgroesse;
    g.printCallback = nullptr;
    g.connected = false;
    g.verbundenUeber = Weg::Live;
    g.replaySwitch = false;
    g.connectRoutine = Weg::Live;
    std::memset(g.rawBlock, 0, sizeof g.rawBlock);
    g.marketFilter.fill(1);
    g.newsFilter.fill(1);
    g.messageFilter.fill(1);
    g.securityFilter.fill(1);
    g.fieldFilter.fill(1);
    g.bloecke = g.bytes = g.trades = g.quotes = g.typ3 = 0;
    std::memset(g.letzteStatistik, 0, sizeof g.letzteStatistik);
    std::strcpy(g.feedServerVersion, "N/A");
    g.aufzeichnung = Aufzeichnung{};
    g.wiedergabe = Wiedergabe{};
    g.dateiannahmen.clear();
    g.abbruchPruefung = nullptr;
    g.abbruchKontext = nullptr;
}

}  // namespace vqx::feedlink

using namespace vqx::feedlink;

extern "C" {

int32_t TApiInitialize(int32_t recordSize) {
    // A repeated call in the local feed mode passes and can change the record size; a session open
    // in another mode refuses it.
    if (g.open && (g.dataProgramMode || g.remoteMode)) return 0;
    if (!groesseGueltig(recordSize)) return 0;
    return sicher<int32_t>(0, [&] {
        // The waiver allows initialising for replay with no feed server present.
        if (!lokal().feedServerVorhanden() && !g.replayWaiver) {
            g.open = false;
            return 0;
        }
        if (!verbindeSchritt()) {
            g.open = false;
            return 0;
        }
        g.recordLimit = groesseOderStandard(recordSize);
        g.open = true;
        return 1;
    });
}

int32_t CApiInitialize(int32_t recordSize) {
    if (g.open && !g.dataProgramMode) return 0;
    if (!groesseGueltig(recordSize)) return 0;
    return sicher<int32_t>(0, [&] {
        if (!lokal().datenprogrammVorhanden() && !g.replayWaiver) {
            g.dataProgramMode = false;
            return 0;
        }
        // Set before connecting, because liveVerbinden() passes it to lokal().verbinde(); undone
        // if connecting fails.
        g.dataProgramMode = true;
        if (!verbindeSchritt()) {
            g.dataProgramMode = false;
            return 0;
        }
        g.open = true;
        g.recordLimit = groesseOderStandard(recordSize);
        return 1;
    });
}

int32_t SApiInitialize(const char* user, const char* password, const char* address, int32_t port,
                       int32_t recordSize) {
    if (g.open || !groesseGueltig(recordSize)) return 0;
    return sicher<int32_t>(0, [&] {
        // A failed login leaves the remote mode: nothing of it is left open,
        // and a local initialisation after it must reach its own transport.
        g.remoteMode = true;
        if (!fern().anmelden(user, password, address, port)) {
            g.dataProgramMode = g.remoteMode = false;
            return 0;
        }
        g.dataProgramMode = true;
        if (!verbindeSchritt()) {
            // The login succeeded but the connect did not, so the connection is closed here.
            fern().schliesse();
            g.dataProgramMode = g.remoteMode = false;
            return 0;
        }
        g.open = true;
        g.recordLimit = groesseOderStandard(recordSize);
        TApiSendCommand("qsinternal/handshake");
        return 1;
    });
}

int32_t TApiShutDown(void) {
    return sicher<int32_t>(0, [] {
        // Uses g.remoteMode to pick the channel for the stop block, so the flag is left alone here
        // and SApiShutDown clears it afterwards.
        DisconnectTransport();
        // Recording stays on: the next decoded block starts a new file.
        SchliesseAufzeichnung();
        g.recordLimit = StandardSatzgroesse;
        g.dataProgramMode = g.open = g.replayWaiver = false;
        return 0;
    });
}

int32_t CApiShutDown(void) { return TApiShutDown(); }

int32_t SApiShutDown(void) {
    // Order matters: the stop block goes out over the remote connection first, then that is
    // closed, then the mode is cleared.
    TApiShutDown();
    sicher<int32_t>(0, [] {
        fern().schliesse();
        return 0;
    });
    g.remoteMode = false;
    return 1;
}

void SApiSetCancelCheck(SApiCancelCheck check, void* context) {
    g.abbruchPruefung = check;
    g.abbruchKontext = check ? context : nullptr;
}

const char* SApiGetLastError(void) {
    return sicher<const char*>("", [] { return fern().letzterFehler(); });
}

int32_t TApiSendCommand(const char* command) {
    if (!command || !*command) return 0;
    // Reads at most 256 bytes, so 255 characters pass and 256 are refused. "qsinternal/handshake"
    // has 20 and makes a block of 3 + 20 + 1 = 24 bytes.
    std::size_t n = strnlen(command, 256);
    if (n > 255) return 0;
    std::uint8_t block[3 + 255 + 1];
    block[0] = 0xFF;
    block[1] = 0xFA;
    block[2] = 0x08;
    std::memcpy(block + 3, command, n);
    block[3 + n] = 0;
    // The send result is dropped: 1 means the command was acceptable, not that it went out.
    sicher<int>(0, [&] { return SendBlock(block, n + 4); });
    return 1;
}

void TApiLoadFeedFile(const char* path) {
    if (!path || !*path) return;
    sicher<int>(0, [&] {
        std::size_t n = std::strlen(path);
        // Two head bytes, the path and its closing zero: a path of 5 characters makes 8 bytes. The
        // allocation may throw, so it sits inside sicher().
        std::vector<std::uint8_t> block(n + 3);
        block[0] = 0x3C;
        block[1] = 0x07;
        std::memcpy(block.data() + 2, path, n);
        block[n + 2] = 0;
        return SendBlock(block.data(), block.size());
    });
}

// request must point to 28 readable bytes, copied unchecked; with the head the block has 31. Works
// after CApiInitialize or SApiInitialize, which set dataProgramMode.
int32_t CApiSymbolRequest(const void* request) {
    if (!g.open || !g.dataProgramMode || !request) return 0;
    return sicher<int32_t>(0, [&] { return sendeSteuerblock(0x06, request, 28); });
}

// As above, but with 26 bytes, a block of 29.
int32_t CApiDbaseRequest(const void* request) {
    if (!g.open || !g.dataProgramMode || !request) return 0;
    return sicher<int32_t>(0, [&] { return sendeSteuerblock(0x07, request, 26); });
}

// Returns the callback just set, not the previous one; null clears it.
TApiPrintf TApiSetPrintf(TApiPrintf callback) {
    g.printCallback = callback;
    return callback;
}

const char* TApiGetVersion(void) { return "1.17/31.03.04"; }
const char* TApiGetEag2TfVersion(void) { return "1.50/03.07.03"; }
const char* TApiGetRpcVersion(void) { return "1.30/12.05.00"; }

}  // extern "C"
