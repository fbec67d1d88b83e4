#pragma once
// rec_zazuvur's program-wide collections (title definitions, title objects):
// values in arrival order under keys that compare without regard to case. A
// key that is there already is not added again, so the first one counts; an
// entry replaced keeps its place.
#include <cctype>
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text.h"

namespace vqx::zazuvur {

template <class T>
class Sammlung {
  public:
    struct Eintrag {
        std::string schluessel;
        T wert;
    };

    // At the end; false (nothing added) when the key is there already.
    bool fuegeAn(const std::string& schluessel, T wert) {
        std::string form = Vergleichsform(schluessel);
        if (index_.count(form)) return false;
        reihe_.push_back({schluessel, std::move(wert)});
        index_.emplace(std::move(form), std::prev(reihe_.end()));
        return true;
    }
    T* finde(std::string_view schluessel) {
        auto it = index_.find(Vergleichsform(schluessel));
        return it == index_.end() ? nullptr : &it->second->wert;
    }
    const T* finde(std::string_view schluessel) const {
        auto it = index_.find(Vergleichsform(schluessel));
        return it == index_.end() ? nullptr : &it->second->wert;
    }
    bool enthaelt(std::string_view schluessel) const { return finde(schluessel) != nullptr; }
    bool entferne(std::string_view schluessel) {
        auto it = index_.find(Vergleichsform(schluessel));
        if (it == index_.end()) return false;
        reihe_.erase(it->second);
        index_.erase(it);
        return true;
    }
    // The entry under the key gets the value and keeps its place; false when
    // there is none.
    bool ersetze(std::string_view schluessel, T wert) {
        T* alt = finde(schluessel);
        if (!alt) return false;
        *alt = std::move(wert);
        return true;
    }
    // Empties the collection; the values go in arrival order.
    void leere() {
        index_.clear();
        while (!reihe_.empty()) reihe_.pop_front();
    }

    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }
    // The entries in arrival order.
    std::list<Eintrag>& reihe() { return reihe_; }
    const std::list<Eintrag>& reihe() const { return reihe_; }

    // The form keys are compared in: lower case (ASCII without a detour).
    static std::string Vergleichsform(std::string_view schluessel) {
        std::string r(schluessel);
        for (char& c : r) {
            if (static_cast<unsigned char>(c) >= 0x80) return klein(schluessel);
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return r;
    }

  private:
    std::list<Eintrag> reihe_;
    std::unordered_map<std::string, typename std::list<Eintrag>::iterator> index_;
};

}  // namespace vqx::zazuvur
