#include "core/tickfile/schreibmeldungen.h"

namespace vqx {

void Schreibmeldungen::NeueStatusMeldung(const std::string& text, bool fett) {
    gehalten_.emplace_back(text, fett);
}

void Schreibmeldungen::Abschluss(const std::string& pfad, bool geschrieben) {
    bool weiter = true;
    if (geschrieben) {
        if (!gescheitert_.empty()) gescheitert_.erase(pfad);
    } else {
        weiter = gescheitert_.insert(pfad).second;
    }
    if (weiter)
        for (const auto& [text, fett] : gehalten_) protokoll_->NeueStatusMeldung(text, fett);
    gehalten_.clear();
}

}  // namespace vqx
