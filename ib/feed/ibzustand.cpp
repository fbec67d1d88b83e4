#include "ib/feed/ibzustand.h"

#include <charconv>

#include "platform/oledate.h"
#include "platform/zeitpunkt.h"

namespace vqx::IBModul {

void SetzeZustandZurueck() {
    LetzteTickzeit = 0;
    LetzteTickzeitMs = 0;
    Programmstart = 0;
    ProgrammstartGelaufenMs = 0;
    NeustartAngefordert = false;
    BeendenAngefordert = false;
    Minutenmarke = 0;
    Inspektorordner.clear();
    StartDatenpflegeZaehler = 0;
    BackfillLaeuft = false;
    Datenpflegewarteschlange.clear();
    Aufzeichnung = {};
    TwsUhr = {};
    GespeicherteEndeUhr = {};
    UhrNachDemEnde.reset();
    UhrDerVerbindungsluecke.clear();
    UhrenVorDerVerbindungsluecke.clear();
    LetzteTickUhrMs.reset();
    LetzteTickUhren.leeren();
    LetzteTickMonotonMs = 0;
}

std::int64_t LueckenrandVor(std::int64_t ms) { return teileAusOle(oleAusUnixMs(ms)).stunde > 1 ? LueckenrandMs : 0; }

std::string UhrDesEndesText(double ende, std::int64_t vonMs) {
    return Aufzeichnungsende::alsText(ende) + " " + std::to_string(vonMs);
}

std::optional<std::int64_t> UhrDesEndesAus(std::string_view text, double ende) {
    if (!(ende > 0)) return std::nullopt;
    const std::string endeText = Aufzeichnungsende::alsText(ende) + " ";
    if (text.substr(0, endeText.size()) != endeText) return std::nullopt;
    const char* const a = text.data() + endeText.size();
    const char* const z = text.data() + text.size();
    std::int64_t ms = 0;
    const auto [e, f] = std::from_chars(a, z, ms);
    if (f != std::errc{} || e != z || a == z) return std::nullopt;
    return ms;
}

}  // namespace vqx::IBModul
