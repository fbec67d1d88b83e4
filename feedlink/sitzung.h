#pragma once
// The process-wide session and the routines the library's parts call among
// themselves. Nothing here is exported from libfeedlink.so; the library's
// tests reach it through the static library.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "feedlink/feedlink.h"
#include "feedlink/transport.h"

namespace vqx::feedlink {

inline constexpr std::int32_t StandardSatzgroesse = 4096;
// Below this not even one entry fits (the decoder clears 37 bytes anyway).
inline constexpr std::int32_t MinSatzgroesse = 44;
inline constexpr std::size_t StatistikBytes = 65;

// Which side the open transport was connected on: a switch of the replay
// setting during a session leaves it there until it is disconnected.
enum class Weg { Live, Wiedergabe };

// Recording of decoded blocks into a feed dump file.
struct Aufzeichnung {
    bool ein = false;
    std::string pfad = "feedout.dat";
    int fd = -1;  // the open recording file
};

// A file a server may push (SApiAcceptFile): the name as a path below the
// current folder, "/"-separated, and the most bytes it may have.
struct Dateiannahme {
    std::string ziel;
    std::int64_t hoechstens = 0;
};
inline constexpr std::size_t MaxDateiannahmen = 16;

// Replay of a feed dump file.
struct Wiedergabe {
    std::string pfad = "feedin.dat";
    std::FILE* datei = nullptr;
    bool kopfGelesen = false;
    std::uint32_t ersterBlock = 0;  // offset of the first block
    std::uint32_t flags = 0;
    std::int32_t leseverzoegerung = 0;  // ms, 0: none
    std::int64_t letzterLesezeitpunkt = 0;
};

struct TApiSession {
    bool open = false;
    bool dataProgramMode = false;
    bool remoteMode = false;
    bool replayWaiver = false;
    std::int32_t recordLimit = StandardSatzgroesse;
    TApiPrintf printCallback = nullptr;

    bool connected = false;
    Weg verbundenUeber = Weg::Live;
    bool replaySwitch = false;
    Weg connectRoutine = Weg::Live;

    // The last raw block, with room for a terminating zero behind the
    // longest block a transport delivers.
    alignas(8) std::uint8_t rawBlock[MaxBlock + 1] = {};

    // Filter tables: one flag per id, every id a byte can carry.
    std::array<std::uint8_t, 256> marketFilter{};
    std::array<std::uint8_t, 256> newsFilter{};
    std::array<std::uint8_t, 256> messageFilter{};
    std::array<std::uint8_t, 256> securityFilter{};
    std::array<std::uint8_t, 1024> fieldFilter{};

    // Counters since load or the last statistics record.
    std::uint32_t bloecke = 0, bytes = 0, trades = 0, quotes = 0, typ3 = 0;
    std::uint8_t letzteStatistik[StatistikBytes] = {};
    char feedServerVersion[8] = "N/A";

    Aufzeichnung aufzeichnung;
    Wiedergabe wiedergabe;

    std::unique_ptr<Lokalverbindung> lokal;
    std::unique_ptr<Fernverbindung> fern;

    // Set by the caller, kept through logins and shutdowns.
    std::vector<Dateiannahme> dateiannahmen;
    SApiCancelCheck abbruchPruefung = nullptr;
    void* abbruchKontext = nullptr;

    TApiSession();
};

TApiSession& sitzung();

// A diagnostic line through the caller's callback, when one is set.
template <class... A>
inline void spur(const char* format, A... werte) {
    if (TApiPrintf cb = sitzung().printCallback) cb(format, werte...);
}

Lokalverbindung& lokal();
Fernverbindung& fern();

// The caller's cancel check (SApiSetCancelCheck) says the login under way
// is to end; false without one.
bool LoginAbbrechen();

// Transport switch.
bool ConnectTransport();
void DisconnectTransport();
int SendBlock(const std::uint8_t* block, std::size_t laenge);  // 16-bit result
std::size_t ReceiveBlock();                                    // into rawBlock

// Decoder.
std::int32_t DecodeBlock(std::uint8_t* record, const std::uint8_t* block, std::size_t laenge);

// Recording and replay.
std::size_t WriteDumpBlock(const std::uint8_t* block, std::size_t laenge);
void SchliesseAufzeichnung();
bool SwitchReplay(bool ein, const char* pfad);
bool OpenDumpFile();
std::size_t ReadDumpBlock(std::uint8_t* ziel);
void CloseDumpFile();
void SchliesseWiedergabedatei();

// For tests: everything as at load (filters on, counters 0, no session,
// no recording or replay, the channels a process starts with).
void setzeZurueck();

// The 16-bit results of the exports.
inline std::int32_t ergebnis16(long wert) { return std::int32_t(std::uint16_t(wert)); }

}  // namespace vqx::feedlink
