#include "core/tickfile/schreibmeldungen.h"

namespace vqx {

void Schreibmeldungen::NeueStatusMeldung(const std::string& text, bool fett) {
    gehalten_.push_back({text, fett, false});
}

void Schreibmeldungen::NeueZaehlmeldung(const std::string& text) { gehalten_.push_back({text, false, true}); }

void Schreibmeldungen::Abschluss(const std::string& pfad, bool geschrieben) {
    bool weiter = true;
    if (geschrieben) {
        if (!gescheitert_.empty()) gescheitert_.erase(pfad);
    } else {
        weiter = gescheitert_.insert(pfad).second;
    }
    if (weiter)
        for (const auto& z : gehalten_) {
            if (z.zaehlt)
                protokoll_->NeueZaehlmeldung(z.text);
            else
                protokoll_->NeueStatusMeldung(z.text, z.fett);
        }
    gehalten_.clear();
}

}  // namespace vqx
