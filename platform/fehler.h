#pragma once
// Numbered run-time errors. The recorder's routines trap errors at their own
// boundary and report number and description; this is the one type they throw.
#include <stdexcept>
#include <string>

namespace vqx {

class Laufzeitfehler : public std::runtime_error {
public:
    Laufzeitfehler(int nummer, std::string beschreibung, std::string quelle = {})
        : std::runtime_error(beschreibung),
          nummer_(nummer),
          beschreibung_(std::move(beschreibung)),
          quelle_(std::move(quelle)) {}

    int nummer() const noexcept { return nummer_; }
    const std::string& beschreibung() const noexcept { return beschreibung_; }
    const std::string& quelle() const noexcept { return quelle_; }

private:
    int nummer_;
    std::string beschreibung_;
    std::string quelle_;
};

// The description the user sees of any error: a Laufzeitfehler's own, else
// what() of the standard error.
inline std::string Fehlertext(const std::exception& e) {
    if (const auto* l = dynamic_cast<const Laufzeitfehler*>(&e)) return l->beschreibung();
    return e.what();
}

// Runs one step of a routine whose steps fail on their own: an error skips
// this step and the next one runs (event handlers, the unload, loading).
template <class F>
void schritt(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// The common numbers of the original runtime that the programs report.
namespace fehlernr {
inline constexpr int Ueberlauf = 6;           // "Überlauf"
inline constexpr int IndexAusserhalb = 9;     // "Index außerhalb des gültigen Bereichs"
inline constexpr int Typenkonflikt = 13;      // "Typen unverträglich"
inline constexpr int DateiEAFehler = 75;      // "Fehler beim Zugriff auf Pfad/Datei"
inline constexpr int DateiNichtGefunden = 53; // "Datei nicht gefunden"
inline constexpr int Datentraegervoll = 61;   // "Datenträger voll"
inline constexpr int GeraetNichtVerfuegbar = 68;  // "Gerät nicht verfügbar"
inline constexpr int ZugriffVerweigert = 70;  // "Zugriff verweigert"
inline constexpr int PfadNichtGefunden = 76;  // "Pfad nicht gefunden"
inline constexpr int NullVerwendet = 94;      // "Unzulässige Verwendung von Null"
}  // namespace fehlernr

}  // namespace vqx
