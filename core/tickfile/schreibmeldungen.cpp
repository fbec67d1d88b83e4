#include "core/tickfile/schreibmeldungen.h"

namespace vqx {

const std::string& GehalteneMeldungen::letzte() const {
    static const std::string keine;
    return zeilen_.empty() ? keine : zeilen_.back().text;
}

void GehalteneMeldungen::weiterAn(Meldungsziel& ziel) {
    for (const auto& z : zeilen_) {
        if (z.zaehlt)
            ziel.NeueZaehlmeldung(z.text);
        else
            ziel.NeueStatusMeldung(z.text, z.fett);
    }
    zeilen_.clear();
}

void Schreibmeldungen::Abschluss(const std::string& pfad, bool geschrieben) {
    bool weiter = true;
    if (geschrieben) {
        if (!gescheitert_.empty()) gescheitert_.erase(pfad);
    } else {
        weiter = gescheitert_.insert(pfad).second;
    }
    if (weiter)
        gehalten_.weiterAn(*protokoll_);
    else
        gehalten_.verwerfen();
}

}  // namespace vqx
