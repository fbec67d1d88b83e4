#pragma once
// The Tai-Pan RT automation server as rec_taipan uses it: the application
// object and what it hands out (realtime, news, securities database with
// catalogues, watch lists, exchanges, security types and search, security
// master data, connection status, intraday charts with their series of
// Intradaysatz records, history and multi-day history). Only the members the
// program calls exist; the member numbers of the original interfaces are
// noted beside them.
//
// Calls are plain in-process calls: a failing call raises vqx::Laufzeitfehler.
// Events (realtime, news) are never raised inside a call; they arrive on a
// later turn of the event loop, one at a time.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/wert.h"

namespace vqx::taipan {

// --- realtime ---------------------------------------------------------------

// Events of a realtime object. Times are OLE dates; a value below 1.0 is a
// time of day without a date.
class RealtimeEreignisse {
public:
    virtual ~RealtimeEreignisse() = default;
    virtual void Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    virtual void Brief(std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    virtual void Geld(std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    virtual void BriefMT(std::int32_t ebene, std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    virtual void GeldMT(std::int32_t ebene, std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    virtual void IndiKurs(std::int32_t symbolNr, float kurs, float volumen, double zeit) = 0;
    // 0 online; -1, -4 connection lost; -3 lost without reconnection; -5 server switch.
    virtual void Status(std::int32_t status) = 0;
};

class TPRealtime {
public:
    virtual ~TPRealtime() = default;
    // 1: a negative symbol number subscribes without market depth; the flag
    // switches the Brief and Geld events on.
    virtual void Abonniere(std::int32_t symbolNr, bool bidAsk) = 0;
    virtual void BeendeAbo(std::int32_t symbolNr) = 0;  // 2
    virtual void BeendeAlle() = 0;                      // 3
    // The receiver of the events (the object's event interface); nullptr: none.
    virtual void Verbinde(RealtimeEreignisse* empfaenger) = 0;
};

// --- news -------------------------------------------------------------------

class TPNewsEintrag {
public:
    virtual ~TPNewsEintrag() = default;
    virtual double Datum() const = 0;             // 1: date part
    virtual double Uhrzeit() const = 0;           // 2: time-of-day part
    virtual std::int32_t Nummer() const = 0;      // 3
    virtual std::string Ueberschrift() const = 0; // 4: headline
    virtual std::string Zweittext() const = 0;    // 5
    virtual std::string Text() const = 0;         // 6: body
};

class TPNewsListe {
public:
    virtual ~TPNewsListe() = default;
    virtual void Anfordern(std::int32_t modus, std::int32_t filter, const std::string& text) = 0;  // 5
    virtual void Abrufen() = 0;                                                                  // 4
    virtual std::int32_t Anzahl() const = 0;                                                     // 3
    virtual std::shared_ptr<TPNewsEintrag> Eintrag(std::int32_t index) const = 0;  // 2, 1-based
};

struct TPNewsKategorie {
    std::string Name;
    std::int32_t ID = 0;
};

class NewsEreignisse {
public:
    virtual ~NewsEreignisse() = default;
    virtual void News(std::int32_t nummer) = 0;
};

class TPNews {
public:
    virtual ~TPNews() = default;
    virtual std::shared_ptr<TPNewsListe> NewsListe() = 0;                      // 1
    virtual std::shared_ptr<TPNewsEintrag> EintragNr(std::int32_t nummer) = 0;  // 2
    virtual std::vector<TPNewsKategorie> Kategorien() = 0;                      // 3
    virtual void Abonniere(std::int32_t maske, const std::string& text) = 0;    // 4
    virtual void Beende() = 0;                                                  // 5
    virtual void Verbinde(NewsEreignisse* empfaenger) = 0;
};

// --- securities database ----------------------------------------------------

// An entry of a catalogue, a watch list or a search result.
class TPEintrag {
public:
    virtual ~TPEintrag() = default;
    virtual std::int32_t SymbolNr() const = 0;        // 1
    virtual std::string WKN() const = 0;              // 2
    virtual std::string Name() const = 0;             // 3
    virtual std::string Waehrung() const = 0;         // 7
    virtual std::string Boerse() const = 0;           // 8: exchange name
    virtual double ErsterHistorientag() const = 0;    // 14: 0 when unknown
};

class TPKatalog {
public:
    virtual ~TPKatalog() = default;
    virtual std::string Name() const = 0;  // 7
    virtual void Updaten() = 0;            // refresh before listing
    virtual std::int32_t Count() const = 0;
    virtual std::shared_ptr<TPEintrag> Item(std::int32_t index) const = 0;  // 1-based
};

class TPKatalogListe {
public:
    virtual ~TPKatalogListe() = default;
    virtual std::shared_ptr<TPKatalog> Element(std::int32_t index) const = 0;  // 2, 1-based
    virtual std::int32_t Anzahl() const = 0;                                  // 3
};

struct TPBoerse {
    std::int32_t Nummer = 0;  // 1
    std::string Name;         // 2
};
struct TPWertpapierArt {
    std::int32_t Nummer = 0;  // 1
    std::string Name;         // 2
};

class TPWatchliste {
public:
    virtual ~TPWatchliste() = default;
    virtual std::shared_ptr<TPEintrag> Element(std::int32_t index) const = 0;  // 2, 1-based
    virtual std::int32_t Anzahl() const = 0;                                  // 3
    virtual void Aktualisieren() = 0;                                          // 4
    virtual std::string Name() const = 0;                                      // 6
};

class TPSuchergebnis {
public:
    virtual ~TPSuchergebnis() = default;
    virtual std::shared_ptr<TPEintrag> Treffer(std::int32_t index) const = 0;  // 2, 1-based
    virtual std::int32_t Anzahl() const = 0;                                  // 3
};

// The raw record of an intraday series (12 bytes, little-endian).
struct Intradaysatz {
    std::int32_t sekunden = 0;  // since midnight of the series' day
    float kurs = 0;
    std::int32_t volumen = 0;
    friend bool operator==(const Intradaysatz&, const Intradaysatz&) = default;
};
static_assert(sizeof(Intradaysatz) == 12);

class TPReihe {
public:
    virtual ~TPReihe() = default;
    virtual std::int32_t Anzahl() const = 0;                  // 1
    // 2, in time order: the series' array, valid while the series lives.
    virtual std::span<const Intradaysatz> Daten() const = 0;
    virtual double Tag() const = 0;                           // 3
};

class TPIntradayChart {
public:
    virtual ~TPIntradayChart() = default;
    virtual std::int32_t Datenmenge() const = 0;  // 3: above 0 when the day has data
    // 5: 0 trades, 1 ask, 2 bid.
    virtual std::shared_ptr<TPReihe> Reihe(std::int32_t kursart) const = 0;
    virtual double Tag() const = 0;  // member 3 of its series interface
};

class TPWertpapierDB {
public:
    virtual ~TPWertpapierDB() = default;
    virtual std::shared_ptr<TPKatalogListe> KatalogListe() = 0;
    virtual std::vector<TPBoerse> Boersen() = 0;
    virtual std::vector<TPWertpapierArt> WertpapierArten() = 0;
    virtual std::int32_t WatchListenAnzahl() = 0;                              // WatchListen.Count
    virtual std::shared_ptr<TPWatchliste> WatchListe(std::int32_t index) = 0;  // WatchListen(i), 1-based
    // Kind 6 with "<symbol>,<symbol>" finds one title by its number.
    virtual std::shared_ptr<TPSuchergebnis> Suchen(std::int16_t art, const std::string& begriff,
                                                   std::int32_t boerse, std::int32_t wertpapierArt) = 0;
    virtual std::shared_ptr<TPIntradayChart> IntradayChart(std::int32_t symbolNr, bool bidAsk, double tag) = 0;
};

// Master data of one security, read by member number (text, 32-bit float,
// 32-bit integer or date). A symbol number the server does not know gives
// empty properties.
class TPWertpapier {
public:
    virtual ~TPWertpapier() = default;
    virtual void Binde(std::int32_t symbolNr) = 0;  // 2
    virtual Wert Eigenschaft(int member) const = 0;
};

class TPVerbindungsstatus {
public:
    virtual ~TPVerbindungsstatus() = default;
    virtual std::int32_t Unterbrochen() const = 0;    // 1: not 0 while the server connection is broken
    virtual double NaechsterVersuch() const = 0;      // 2
};

class TPHistorie {
public:
    virtual ~TPHistorie() = default;
    virtual void Lade(std::int32_t symbolNr, std::int32_t a, std::int32_t b) = 0;  // 5, called first
    virtual std::int32_t Anzahl() const = 0;                                     // 3
    virtual std::vector<double> Zeitachse(std::int32_t art) const = 0;           // 6
};

class TPMehrtagesHistorie {
public:
    virtual ~TPMehrtagesHistorie() = default;
    // 4: one chart per day from the first day on.
    virtual std::vector<std::shared_ptr<TPIntradayChart>> Charts(std::int32_t symbolNr, double ersterTag,
                                                                 bool bidAsk) = 0;
};

// --- application ------------------------------------------------------------

class TPAnwendung {
public:
    virtual ~TPAnwendung() = default;
    virtual void Beenden() = 0;                                       // 5, at unload only
    virtual std::shared_ptr<TPWertpapierDB> Wertpapierdatenbank() = 0;  // 6
    virtual std::shared_ptr<TPRealtime> NeuesRealtime() = 0;          // 7
    // Objects the program creates by class.
    virtual std::shared_ptr<TPNews> NeueNews() = 0;
    virtual std::shared_ptr<TPWertpapier> NeuesWertpapier() = 0;
    virtual std::shared_ptr<TPVerbindungsstatus> NeuerVerbindungsstatus() = 0;
    virtual std::shared_ptr<TPHistorie> NeueHistorie() = 0;
    virtual std::shared_ptr<TPMehrtagesHistorie> NeueMehrtagesHistorie() = 0;
};

}  // namespace vqx::taipan
