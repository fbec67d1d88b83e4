#include "core/einstellungen/einstellungen.h"

#include "core/programm.h"
#include "platform/deutsch.h"
#include "platform/dateien.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::IBModul {
namespace {

// The profile functions fill a buffer of 500 characters first; a full one may
// have cut the value, so it is read again into the largest buffer.
constexpr std::size_t kKleinerPuffer = 500;
constexpr std::size_t kGrosserPuffer = 32000;

bool benutzeIni(bool erzwingeRegistry, bool erzwingeIni) {
    return (LokalSettings && !erzwingeRegistry) || erzwingeIni;
}

}  // namespace

std::string IniDatei() {
    std::string ordner = Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner);
    return ordner + "VQX_IB_Para.ini";
}

std::string LeseEinstellung(const std::string& app, const std::string& sektion,
                            const std::string& schluessel, const std::string& vorgabe,
                            bool erzwingeRegistry, bool erzwingeIni) {
    std::string ergebnis;
    try {
        if (benutzeIni(erzwingeRegistry, erzwingeIni)) {
            std::string datei = IniDatei();
            auto w = ini::leseProfilText(datei, sektion, schluessel, vorgabe, kKleinerPuffer);
            if (w.zeichen >= kKleinerPuffer - 1)
                w = ini::leseProfilText(datei, sektion, schluessel, vorgabe, kGrosserPuffer);
            ergebnis = std::move(w.text);
        } else {
            ergebnis = registry::lese(app, sektion, schluessel, vorgabe);
        }
    } catch (...) {
        // A failing backend leaves what was gathered so far.
    }
    if (gleichOhneFall(ergebnis, "falsch")) return "False";
    if (gleichOhneFall(ergebnis, "wahr")) return "True";
    return ergebnis;
}

bool SchreibeEinstellung(const std::string& app, const std::string& sektion,
                         const std::string& schluessel, const std::string& wert,
                         bool erzwingeRegistry, bool erzwingeIni) {
    try {
        if (benutzeIni(erzwingeRegistry, erzwingeIni))
            return ini::schreibeProfilText(IniDatei(), sektion, schluessel, wert);
        return registry::schreibe(app, sektion, schluessel, wert);
    } catch (...) {
        return false;
    }
}

std::string LeseRegistry(const std::string& app, const std::string& sektion,
                         const std::string& schluessel, const std::string& vorgabe) {
    try {
        return registry::lese(app, sektion, schluessel, vorgabe);
    } catch (...) {
        return std::string();
    }
}

bool SchreibeRegistry(const std::string& app, const std::string& sektion,
                      const std::string& schluessel, const std::string& wert) {
    try {
        return registry::schreibe(app, sektion, schluessel, wert);
    } catch (...) {
        return false;
    }
}

bool LoescheRegistry(const std::string& app, const std::string& sektion,
                     const std::string& schluessel) {
    try {
        return registry::loesche(app, sektion, schluessel);
    } catch (...) {
        return false;
    }
}

bool IstAn(const std::string& text) {
    std::string_view t = trimmeLeer(text);
    if (gleichOhneFall(t, "True") || gleichOhneFall(t, "wahr")) return true;
    if (gleichOhneFall(t, "False") || gleichOhneFall(t, "falsch")) return false;
    // Stored switches are read as the number at the start of the text.
    return zahlAmAnfang(t) != 0;
}

}  // namespace vqx::IBModul
