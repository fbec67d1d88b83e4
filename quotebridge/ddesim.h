#pragma once
// The simulated DDE servers of qbddesim, on simfeed's market (seeded by
// VQX_SIM_SEED). Every service and topic name ignores case; values come from
// the market at the moment they are asked for (platform's clock), so an advise
// loop sends whenever the market moved.
//
//   "DDESIM"    German texts: "1.234,56" followed by CR LF and a NUL;
//               dates "dd.MM.yyyy HH:mm:ss", times "HH:mm:ss".
//   "DDESIMEN"  English texts padded with blanks: "  1,234.56  ";
//               dates "dd/MM/yyyy HH.mm.ss", times "HH.mm.ss".
//   "DDESIMXL"  "XlTable" blocks of one cell (numbers as float cells, texts as
//               string cells); advise in CF_TEXT is refused, CF_TEXT requests
//               are answered in German.
//   These three take any instrument symbol as topic (letters, digits, ".",
//   "_", "-", at most 32) and the items, German or English:
//     "Kurs"/"Last", "Geld"/"Bid", "Brief"/"Ask"  prices
//     "Stueck"/"LastSize"                        size of the last trade
//     "Umsatz"/"Volume"   the day's volume so far; it falls by a tenth in every
//                         seventh minute (a correction) and rises again after
//     "Datum"/"Date"      date and time of the last trade in one text
//     "Tag"/"Day"         its date, "Zeit"/"Time" its time of day
//     "Name"              the instrument's name
//   a TWS-like service (its name is the user name, "demo" unless given):
//     topic "tik": "id<n>?req?<contract>" (or "req2") starts the data of ticker
//     id n ("IBM_STK_NYSE", "EUR_CASH_IDEALPRO_USD", ...); then "id<n>?last",
//     "?bid", "?ask", "?lastsize", "?bidsize", "?asksize" give plain numbers
//     ("123.45"), empty before the id was started;
//     topic "refreshRate": "millisec?<n>".
//   "TaipanKursStamm": quotebridge's own requests (text "<Thema>|<Item>",
//   price series "TP_SVR_KursReiheLuecke").
// Faults: each service can be made busy, slow, or to send 1E+39 for every
// number; DDESimServer stops and starts a service's socket.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quotebridge/ddesocket.h"
#include "quotebridge/ddetransport.h"
#include "simfeed/markt.h"

namespace vqx::quotebridge::ddesim {

// The registered format of table blocks.
inline constexpr std::string_view XlTable = "XlTable";

struct Stoerungen {
    bool belegt = false;     // every request and advise start answered "busy"
    int verzoegerungMs = 0;  // every answer held back so long
    bool riesig = false;     // every number "1E+39", beyond a 32-bit float
};

class Simdienst : public DDEDienst {
public:
    explicit Simdienst(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    Stoerungen stoerungen;
    bool belegt() const override { return stoerungen.belegt; }
    int antwortVerzoegerungMs() const override { return stoerungen.verzoegerungMs; }

private:
    std::string name_;
};

// One block of one cell: a float cell, or a string cell (at most 255 bytes).
std::vector<std::uint8_t> xlTabelleZahl(double wert);
std::vector<std::uint8_t> xlTabelleText(std::string_view ansi);

// The three market services; `schreibweise` picks the texts.
enum class Schreibweise { Deutsch, Englisch, Tabelle };

class Kursdienst final : public Simdienst {
public:
    Kursdienst(std::string name, Schreibweise s, const simfeed::Markt& markt);
    bool nimmtThemaAn(std::string_view thema) override;
    bool beantworte(std::string_view thema, std::string_view item, std::string_view format,
                    std::vector<std::uint8_t>& daten) override;
    bool nimmtAdviseAn(std::string_view thema, std::string_view item, std::string_view format) override;

private:
    Schreibweise schreibweise_;
    const simfeed::Markt& markt_;
};

class TWSDienst final : public Simdienst {
public:
    TWSDienst(std::string name, const simfeed::Markt& markt);
    bool nimmtThemaAn(std::string_view thema) override;
    bool beantworte(std::string_view thema, std::string_view item, std::string_view format,
                    std::vector<std::uint8_t>& daten) override;
    bool nimmtAdviseAn(std::string_view thema, std::string_view item, std::string_view format) override;

private:
    const simfeed::Markt& markt_;
    std::map<long, simfeed::Instrument> ids_;  // started ticker ids
};

class Kursstammdienst final : public Simdienst {
public:
    explicit Kursstammdienst(std::string name = "TaipanKursStamm") : Simdienst(std::move(name)) {}
    bool nimmtThemaAn(std::string_view) override { return true; }
    bool beantworte(std::string_view thema, std::string_view item, std::string_view format,
                    std::vector<std::uint8_t>& daten) override;
};

// Every service of qbddesim on one market.
class DDESimulator {
public:
    explicit DDESimulator(simfeed::MarktEinstellungen e = simfeed::MarktEinstellungen::ausUmgebung(),
                          std::string twsName = "demo");
    const std::vector<Simdienst*>& dienste() const { return dienste_; }
    // The service of that name ignoring case; nullptr when there is none.
    Simdienst* dienst(std::string_view name) const;
    const simfeed::Markt& markt() const { return markt_; }

private:
    simfeed::Markt markt_;
    std::vector<std::unique_ptr<Simdienst>> eigene_;
    std::vector<Simdienst*> dienste_;
};

// The services on their sockets, served in the calling thread.
class DDESimServer {
public:
    explicit DDESimServer(DDESimulator& sim) : sim_(sim) {}
    // Opens every service; false with the first failure's reason.
    bool oeffne(std::string& fehler);
    // One turn of every service, waiting up to `wartenMs` for the first.
    void einmal(int wartenMs);
    // A service's socket goes (its clients see their conversations end) or
    // comes back.
    bool stoppe(std::string_view name);
    bool starte(std::string_view name, std::string& fehler);
    std::size_t gespraeche() const;
    // Every advise frame sent: service, item, format, data.
    std::function<void(const std::string&, std::string_view, std::string_view, std::span<const std::uint8_t>)>
        gesendet;

private:
    DDESimulator& sim_;
    std::map<std::string, std::unique_ptr<DDESocketServer>> server_;  // by service name
};

// A script line of qbddesim's standard input (see `qbddesim --hilfe`); the
// German answer to print, empty for an unknown line.
std::string FuehreSkriptzeileAus(DDESimulator& sim, DDESimServer& server, std::string_view zeile);
extern const char* const Skripthilfe;

}  // namespace vqx::quotebridge::ddesim
