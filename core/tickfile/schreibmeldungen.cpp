/*
 * Lines collect in zeilen_ in arrival order until Abschluss settles them, with gescheitert_
 * remembering between ticks which names have already failed.
 */
#include "core/tickfile/schreibmeldungen.h"

#include <algorithm>

namespace vqx {

const std::string& GehalteneMeldungen::letzte(std::size_t ab) const {
    // A static empty string gives the returned reference something that outlives the call.
    static const std::string keine;
    return zeilen_.size() <= ab ? keine : zeilen_.back().text;
}

void GehalteneMeldungen::nochmalVersuchen(std::size_t ab) {
    // Without this return, begin() + ab could point past the end.
    if (ab >= zeilen_.size()) return;
    zeilen_.erase(std::remove_if(zeilen_.begin() + static_cast<std::ptrdiff_t>(ab), zeilen_.end(),
                                 [](const Zeile& z) { return !z.zaehlt; }),
                  zeilen_.end());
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
        // insert reports false for a name already present, so a repeated failure drops its held
        // lines, counts included.
        weiter = gescheitert_.insert(pfad).second;
    }
    if (weiter)
        gehalten_.weiterAn(*protokoll_);
    else
        gehalten_.verwerfen();
}

}  // namespace vqx
