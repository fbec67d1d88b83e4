#pragma once
// rec_ib's title registry (titles keyed "#" + id, catalogues, the id counter)
// and its title list file "IB_Titel.Dat": a 28-character magic followed by one
// tagged value, an array (lower index 1) of the titles' parameter arrays.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/titelliste.h"
#include "ib/kern/titelobjekt.h"

namespace vqx {

// Ordered titles with the key "#" + id. Titles are shared: whoever works with a
// title across a wait keeps it alive, so a title deleted meanwhile (by a dialog
// or an event) is never freed under the feet of a lower frame.
class TitelRegister {
public:
    using Zeiger = std::shared_ptr<clTitelobjekt>;

    void fuegeAn(Zeiger titel);  // at the end, under "#" + its id
    Zeiger finde(std::int32_t id) const;
    Zeiger finde(std::string_view schluessel) const;  // "#17"
    bool entferne(std::int32_t id);
    void leere();
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }
    // A copy of the order: safe to walk while titles come and go.
    std::vector<Zeiger> alle() const { return reihe_; }
    const std::vector<Zeiger>& reihe() const { return reihe_; }

    static std::string Schluessel(std::int32_t id) { return "#" + std::to_string(id); }

private:
    std::vector<Zeiger> reihe_;
    std::unordered_map<std::int32_t, Zeiger> nachId_;
};

namespace IBModul {

inline constexpr std::string_view TitellistenKennung = "Kelmoran VQX IBDefs 01.00.00";
inline constexpr const char* TitellistenName = "IB_Titel.Dat";

inline TitelRegister Titelsammlung;
inline KatalogRegister Katalogsammlung;
inline std::int32_t Titelzaehler = 0;

// What loading and registering need of the feed and the main window; each
// hook may be empty (then: not connected, no display).
struct Titellistenanbindung {
    std::function<bool()> TwsVerbunden;
    std::function<std::int16_t(clTitelobjekt&)> AbonniereKurse;
    std::function<void(const std::string&)> Startinfo;
    std::function<void(int)> FortschrittMaximum;
    std::function<void(int)> Fortschritt;
    std::function<void(bool)> TitelInfoAktualisieren;
    std::function<void(bool)> Sanduhr;
};
inline Titellistenanbindung Anbindung;

std::string TitellistenPfad();

// Set when the list file held something that could not be loaded; a save then
// asks before it replaces the file, so the user's titles are not lost.
inline bool TitellisteNichtGeladen = false;

void LadeTitelliste();
void SpeichereTitelliste();
// Registers a new title: next id, key, catalogue, subscription when connected
// and active, and the main window's title line updated.
void RegistriereTitel(const TitelRegister::Zeiger& titel);
void FuegeTitelHinzu(const std::string& symbol, const std::string& boerse, const std::string& typ,
                     const std::string& waehrung, const std::string& laufzeit,
                     const std::string& katalog, bool lokalesSymbol,
                     const std::string& multiplikator, const std::string& basispreis,
                     const std::string& recht);
bool VergleicheKontrakt(const clTitelobjekt& a, const clTitelobjekt& b);
void FuegeBeispieltitelHinzu(bool devisen, bool futures, bool indizes, bool usAktien);
// The front-quarter expiry of the sample futures: today + 30 days, "yyyy" and
// the last month of that quarter.
std::string FrontQuartal(double heute);

}  // namespace IBModul

}  // namespace vqx
