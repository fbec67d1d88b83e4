#pragma once
// An ordered collection of shared objects under text keys that compare
// without regard to the case of ASCII letters (title keys such as
// "T-815-3-0-0" or "FDAX@3@201"; other bytes compare as they stand). A copy
// of the order is safe to walk while objects come and go; an object taken
// out stays alive for whoever still holds it. Looking up a key allocates
// nothing: the key is folded while it is hashed and compared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqx {

// Hash and equality of keys without regard to the case of ASCII letters.
struct OhneFallHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
};
struct OhneFallGleich {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

template <class T>
class Sammlung {
  public:
    using Zeiger = std::shared_ptr<T>;

    // False (and nothing added) when the key is taken.
    bool fuegeAn(std::string_view schluessel, Zeiger objekt) {
        if (nachSchluessel_.find(schluessel) != nachSchluessel_.end()) return false;
        nachSchluessel_.emplace(std::string(schluessel), objekt);
        reihe_.push_back(std::move(objekt));
        schluessel_.emplace_back(schluessel);
        return true;
    }
    Zeiger finde(std::string_view schluessel) const {
        if (nachSchluessel_.empty()) return nullptr;
        auto it = nachSchluessel_.find(schluessel);
        return it == nachSchluessel_.end() ? nullptr : it->second;
    }
    // The object itself, without touching its count (the hot path).
    T* findeZeiger(std::string_view schluessel) const {
        if (nachSchluessel_.empty()) return nullptr;
        auto it = nachSchluessel_.find(schluessel);
        return it == nachSchluessel_.end() ? nullptr : it->second.get();
    }
    bool entferne(std::string_view schluessel) {
        auto it = nachSchluessel_.find(schluessel);
        if (it == nachSchluessel_.end()) return false;
        for (std::size_t i = 0; i < reihe_.size(); ++i)
            if (reihe_[i] == it->second) {
                reihe_.erase(reihe_.begin() + static_cast<std::ptrdiff_t>(i));
                schluessel_.erase(schluessel_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        nachSchluessel_.erase(it);
        return true;
    }
    // Gives the object under `alt` the key `neu` where it stands in the
    // order. False (nothing changed) when `alt` is not there or `neu` is the
    // key of another object.
    bool benenneUm(std::string_view alt, std::string_view neu) {
        auto it = nachSchluessel_.find(alt);
        if (it == nachSchluessel_.end()) return false;
        const Zeiger objekt = it->second;
        if (auto anderes = nachSchluessel_.find(neu);
            anderes != nachSchluessel_.end() && anderes->second != objekt)
            return false;
        nachSchluessel_.erase(it);
        nachSchluessel_.emplace(std::string(neu), objekt);
        for (std::string& s : schluessel_)
            if (OhneFallGleich{}(s, alt)) {
                s = std::string(neu);
                break;
            }
        return true;
    }
    void leere() {
        reihe_.clear();
        schluessel_.clear();
        nachSchluessel_.clear();
    }
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }

    // The objects in order: a copy to walk while objects come and go, or
    // the order itself.
    std::vector<Zeiger> alle() const { return reihe_; }
    const std::vector<Zeiger>& reihe() const { return reihe_; }
    const std::string& schluessel(std::size_t i) const { return schluessel_[i]; }

  private:
    std::vector<Zeiger> reihe_;
    std::vector<std::string> schluessel_;
    std::unordered_map<std::string, Zeiger, OhneFallHash, OhneFallGleich> nachSchluessel_;
};

}  // namespace vqx
