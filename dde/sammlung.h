#pragma once
// rec_dde's collections: items in order of arrival under keys that compare
// without regard to case, held shared, so an operation that lets events run
// keeps what it works on even when a nested event takes it out.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/fehler.h"
#include "platform/text.h"

namespace vqx::dde {

template <class T>
class Sammlung {
public:
    std::shared_ptr<T> finde(std::string_view schluessel) const {
        auto it = index_.find(klein(schluessel));
        return it == index_.end() ? nullptr : it->second;
    }
    bool enthaelt(std::string_view schluessel) const { return index_.count(klein(schluessel)) > 0; }
    // Raises Laufzeitfehler 457 when the key is taken.
    void fuegeAn(const std::string& schluessel, std::shared_ptr<T> objekt) {
        const std::string k = klein(schluessel);
        if (index_.count(k))
            throw Laufzeitfehler(457, "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet");
        index_[k] = objekt;
        gehalten_.insert(objekt.get());
        reihe_.push_back({schluessel, std::move(objekt)});
    }
    std::shared_ptr<T> entferne(std::string_view schluessel) {
        const std::string k = klein(schluessel);
        auto it = index_.find(k);
        if (it == index_.end()) return nullptr;
        auto objekt = it->second;
        index_.erase(it);
        gehalten_.erase(objekt.get());
        for (auto r = reihe_.begin(); r != reihe_.end(); ++r)
            if (r->second == objekt) {
                reihe_.erase(r);
                break;
            }
        return objekt;
    }
    // The items now, in order: a copy, so the collection may change meanwhile.
    std::vector<std::shared_ptr<T>> reihe() const {
        std::vector<std::shared_ptr<T>> r;
        r.reserve(reihe_.size());
        for (const auto& [k, o] : reihe_) r.push_back(o);
        return r;
    }
    // The i-th item (0-based) or nullptr.
    std::shared_ptr<T> an(std::size_t i) const { return i < reihe_.size() ? reihe_[i].second : nullptr; }
    bool haelt(const std::shared_ptr<T>& objekt) const { return gehalten_.count(objekt.get()) > 0; }
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }
    // Gives the items up; they stay alive while someone holds them.
    std::vector<std::shared_ptr<T>> leere() {
        auto r = reihe();
        reihe_.clear();
        index_.clear();
        gehalten_.clear();
        return r;
    }

private:
    std::vector<std::pair<std::string, std::shared_ptr<T>>> reihe_;
    std::map<std::string, std::shared_ptr<T>> index_;  // lower-case key
    std::unordered_set<const T*> gehalten_;
};

}  // namespace vqx::dde
