#pragma once
// The TWS link assistant's rules without its window: the checks of OK, the
// three links of the Trader Workstation's DDE server (topic "tik") built from
// the contract, and the ticker id's question, asked again until it is valid
// and stored as "IBIDNummer".
#include <functional>
#include <optional>
#include <string>

namespace vqx::dde::IBAssistent {

enum class Kursart { Bezahlt, Bid, Ask };

// The assistant's fields as entered.
struct Angaben {
    std::string UserName, Symbol, Boersenplatz, Typ, Monat, Jahr, Basispreis, Recht, Waehrung;
    Kursart Art = Kursart::Bezahlt;
};

// The last user name confirmed with OK; never stored.
inline std::string TWSBenutzername;

// The first failing check's message; empty: the entries are taken.
std::string PruefeAngaben(const Angaben& a);
// OK: the checks, then the user name is remembered. The message that keeps
// the assistant open, or empty.
std::string Okay(const Angaben& a);

// The contract in upper case: symbol, type, year and two-digit month,
// strike, right, exchange, currency, joined by "_", empty fields left out.
std::string Kontrakt(const Angaben& a);
// "req2" for futures and options without a year, "req" otherwise.
std::string Anfrage(const Angaben& a);

struct Links {
    std::string Init, Kurs, Volumen;
    bool operator==(const Links&) const = default;
};
Links BildeLinks(const Angaben& a, int id);

inline constexpr int KleinsteID = 1;
inline constexpr int GroessteID = 32000;
inline constexpr const char* IDTitel = "ID für Titel angeben";

// The input box: title, prompt and proposal in, the answer out (empty also
// when it was cancelled).
using IDEingabe = std::function<std::string(const std::string& titel, const std::string& text, const std::string& vorschlag)>;

// Asks for the ticker id, proposing the one stored last plus 1 (or 1), until
// the answer lies in 1 to 32000 (a message between the questions); stores
// it. Nothing when the answer is empty.
std::optional<int> ErfrageID(const IDEingabe& eingabe);

}  // namespace vqx::dde::IBAssistent
