#include "core/titeldateien.h"

#include "core/dateinamen.h"
#include "core/tickdateiverwaltung.h"
#include "platform/dateien.h"

namespace vqx {

std::string ErmittleTitelordner(const std::string& datenordner, std::string_view katalog) {
    return ErmittleKatalogordner(datenordner, katalog);
}

std::int32_t LoescheTickdateien(const std::string& ordner, std::span<const std::int32_t> kursarten,
                                const std::function<std::string(std::int32_t)>& dateiname) {
    std::int32_t geblieben = 0;
    for (std::int32_t art : kursarten) {
        try {
            const std::string name = dateiname(art);
            if (!name.empty() && LoescheTickdatei(ordner, name)) ++geblieben;
        } catch (...) {
        }
    }
    if (!ordner.empty()) syncOrdner(ordner);
    return geblieben;
}

}  // namespace vqx
