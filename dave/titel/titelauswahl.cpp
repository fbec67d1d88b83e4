/*
 * Validates, adds and removes titles of the shared collection, and runs a separate socket for
 * instrument searches. A new title goes through PruefeTitelangaben, then PruefeNeuenTitel, and
 * FuegeTitelHinzu files it. Adding and removing speak to the main connection from daveSock() only
 * while it is connected. Titelsuche owns its own socket: Suche sends a line, and the answer comes
 * back later through DatenEingang, is put together line by line and reaches the Antwort callback.
 */
#include "dave/titel/titelauswahl.h"

#include <algorithm>

#include "core/dateinamen.h"
#include "dave/modul.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "recorder/titelassistent.h"

namespace vqx::dave {

// The size is fixed here and in the header: a surplus entry does not compile, while a missing one
// would leave a null pointer at the end. Change both counts together with the list.
const std::array<const char*, 114> Boersenplaetze = {
    "ABN",      "ADJUST",   "AMEX",    "AMS",     "ASX",     "AUS",     "BER",      "BNP",
    "BRU",      "BUD",      "BVL",     "BVT",     "CAT",     "CAV",     "CBK",      "CBOT",
    "CHIX",     "CIT",      "CME",     "CNQ",     "CTB",     "DBK",     "DRB",      "DUS",
    "DZB",      "EUX",      "EUXO",    "FOND",    "FRA",     "FX",      "GOS",      "GPS",
    "HAM",      "HAN",      "HEX",     "HIB_AMS", "HIB_ASX", "HIB_BRU", "HIB_HEX",  "HIB_HKG",
    "HIB_JDQ",  "HIB_LSE",  "HIB_MAD", "HIB_MIB", "HIB_OSE", "HIB_PAR", "HIB_SAX",  "HIB_SGX",
    "HIB_SWX",  "HIB_TSE",  "HIB_VTX", "HKG",     "IOB",     "ISE",     "IX",       "JDQ",
    "JKA",      "JSE",      "KFX",     "KOS",     "LSE",     "LSX",     "LUS",      "LWL",
    "MAD",      "MCX",      "MIB",     "MIFID",   "MLY",     "MUN",     "MXTR",     "NEWS",
    "NNM",      "NYSE",     "NZD",     "OBX",     "OSE",     "OTC",     "PAR",      "PINK",
    "PRA",      "RBC_AMEX", "RBC_CAT", "RBC_CAV", "RBC_CNQ", "RBC_NNM", "RBC_NYSE", "RBC_OTC",
    "RBC_PINK", "RTS",      "SAL",     "SAX",     "SCO",     "SCOSWX",  "SGX",      "DAVE",
    "SOC",      "SSE",      "SSZ",     "STU",     "STUREP",  "SWX",     "SWXTC",    "TDG",
    "TEST",     "TLB",      "TPINK",   "TSE",     "TUB",     "VIE",     "VTX",      "WAR",
    "XIM",      "XTR"};

namespace DaveModul {

std::string BereinigeOrdnername(std::string_view text) {
    return vqx::BereinigeOrdnername(text, OrdnerZeichen);
}

// The symbol is trimmed only for the test, so the caller's text stays as typed. A blank symbol
// returns before ordner is touched.
std::optional<std::string> PruefeTitelangaben(std::string_view symbol, std::string& ordner) {
    if (trimme(std::string(symbol)).empty()) return "Machen Sie bitte eine Angabe zu 'Symbol'.";
    return titel::PruefeUnterordner(ordner, OrdnerZeichen);
}

// Walks the whole collection, so it must run before neu is added, or neu would be found as its own
// duplicate. A title that matches in both contract and file name is reported by its contract.
std::optional<std::string> PruefeNeuenTitel(clTitelobjekt& neu) {
    if (trimme(neu.Börsenplatz).empty()) return "Geben Sie bitte einen Börsenplatz an.";
    const std::string name = ErmittleDateiname(neu, kursart::OhneDatei);
    for (const auto& t : Titelsammlung.reihe()) {
        if (VergleicheKontrakt(*t, neu))
            return "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!";
        if (gleichOhneFall(ErmittleDateiname(*t, kursart::OhneDatei), name))
            return "Ein Titel mit diesem Dateinamen ist bereits vorhanden!";
    }
    return std::nullopt;
}

void FuegeTitelHinzu(const std::shared_ptr<clTitelobjekt>& t) {
    if (!Katalogsammlung.enthaelt(t->Katalog)) Katalogsammlung.fuegeAn(t->Katalog);
    // The collection files a title under its id, so the id has to be set before fuegeAn. Symbol
    // "ABC" on "XTR" gives "ABC#XTR".
    t->id = clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz);
    if (!Titelsammlung.fuegeAn(t))
        throw Laufzeitfehler(457,
                             "Dieser Schlüssel ist bereits einem Element dieser Auflistung "
                             "zugeordnet");
    SinoSocket* s = daveSock();
    if (s && s->State() == sockzustand::Verbunden) AbonniereKurse(*t);
}

void EntferneTitel(std::vector<std::size_t> positionen) {
    // Removing an entry shifts the ones behind it, hence the descending order without repeats.
    // Positions 1, 3, 3 become 3, 1; a second 3 would hit the title that had moved up from 4.
    std::sort(positionen.rbegin(), positionen.rend());
    positionen.erase(std::unique(positionen.begin(), positionen.end()), positionen.end());
    for (std::size_t p : positionen) {
        const auto& reihe = Titelsammlung.reihe();
        if (p >= reihe.size()) continue;
        // A copy of the shared pointer, not a reference into the list: t is still used while its
        // entry is taken out.
        const auto t = reihe[p];
        SinoSocket* s = daveSock();
        if (t->Aktiv() && s && s->State() == sockzustand::Verbunden)
            schritt([&] {
                if (auto z = qtsZeile(t->Symbol, t->Börsenplatz, "OFF")) s->SendData(*z);
            });
        t->AboBeendet();  // a run still holding it merges without a live stream
        // A title without an id is looked up by the key built from its symbol and exchange.
        Titelsammlung.entferne(t->id.empty() ? clTitelobjekt::Schluessel(t->Symbol, t->Börsenplatz)
                                             : t->id);
    }
}

}  // namespace DaveModul

// ---- The search connection ---------------------------------------------------------

Titelsuche::Titelsuche(std::unique_ptr<SinoSocket> sock)
    : sock_(sock ? std::move(sock) : NeuerTcpSocket()) {
    // The socket keeps a plain pointer to this object, one reason it must not be copied.
    sock_->setzeEreignisse(this);
}

Titelsuche::~Titelsuche() {
    // Detached before closing, so that Close cannot call back into an object being destroyed.
    sock_->setzeEreignisse(nullptr);
    if (sock_->State() != sockzustand::Geschlossen) sock_->Close();
}

void Titelsuche::Verbinde(const std::string& host, int port) {
    try {
        sock_->Connect(host, port);
    } catch (const std::exception&) {
        // Without a search connection titles are added unsearched.
    }
}

bool Titelsuche::IstVerbunden() const { return sock_->State() == sockzustand::Verbunden; }

// True means only that the line was handed to the socket; results arrive later through Antwort. No
// line from suchZeile, no connection or a failed send gives false.
bool Titelsuche::Suche(std::string_view text, std::string_view exchange) {
    const auto z = suchZeile(text, exchange);
    if (!z || !IstVerbunden()) return false;
    try {
        sock_->SendData(*z);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void Titelsuche::Verbunden() {
    try {
        sock_->SendData(ciZeile(kRevNebenverbindung, kNameSuche));
    } catch (const std::exception&) {
    }
}

void Titelsuche::DatenEingang() {
    // The answer counts once its line is complete: results in a later
    // piece of the line are not lost.
    rahmen_.fuettere(sock_->GetData(), [&](std::string_view z) {
        // Lines that are no search answer are dropped, and so are answers while no Antwort
        // callback is set; nothing is kept for later.
        if (!istSuchantwort(z) || !Antwort) return;
        Antwort(leseSuchantwort(z, MaxSuchergebnisse));
    });
}

void Titelsuche::Geschlossen() { sock_->Close(); }

}  // namespace vqx::dave
