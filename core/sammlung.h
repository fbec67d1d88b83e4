#pragma once
// An ordered collection of shared objects under text keys that compare
// without regard to the case of ASCII letters (title keys such as
// "T-815-3-0-0" or "FDAX@3@201"; other bytes compare as they stand). A copy
// of the order is safe to walk while objects come and go; an object taken
// out stays alive for whoever still holds it.
//
// Looking up a key of up to 64 bytes allocates nothing: it is folded once on
// the stack. The index is an open table of hashes beside the folded keys in
// collection order, so a lookup among many keys touches two places in
// memory. Removing or renaming an object rebuilds the index (a user's
// action, not the feed's).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vqx {

// Keys are kept in their folded form (ASCII letters in upper case); a key
// looked up is folded once into `puffer` (a longer one into `lang`).
std::string_view FalteSchluessel(std::string_view schluessel, char (&puffer)[64], std::string& lang);
std::string FalteSchluessel(std::string_view schluessel);

// Equality of folded keys by 8-byte words from their start (the last word
// only as far as the keys go): a key a caller has just written a word at a
// time into a buffer is read straight from the pending writes, never
// waiting for them to reach the cache.
inline bool GleicheSchluessel(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    auto wort = [](const char* p, std::size_t n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        return w;
    };
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8)
        if (wort(a.data() + i, 8) != wort(b.data() + i, 8)) return false;
    return i == a.size() || wort(a.data() + i, a.size() - i) == wort(b.data() + i, a.size() - i);
}

template <class T>
class Sammlung {
  public:
    using Zeiger = std::shared_ptr<T>;

    // False (and nothing added) when the key is taken.
    bool fuegeAn(std::string_view schluessel, Zeiger objekt) {
        std::string gefaltet = FalteSchluessel(schluessel);
        const std::uint64_t h = hash(gefaltet);
        if (platz(gefaltet, h) >= 0) return false;
        reihe_.push_back(std::move(objekt));
        schluessel_.emplace_back(schluessel);
        gefaltet_.push_back(std::move(gefaltet));
        hashes_.push_back(h);
        if (2 * reihe_.size() > index_.size())
            baueIndex();
        else
            trageEin(h, reihe_.size() - 1);
        return true;
    }
    Zeiger finde(std::string_view schluessel) const {
        const std::ptrdiff_t i = suche(schluessel);
        return i < 0 ? nullptr : reihe_[static_cast<std::size_t>(i)];
    }
    // The object itself, without touching its count.
    T* findeZeiger(std::string_view schluessel) const {
        const std::ptrdiff_t i = suche(schluessel);
        return i < 0 ? nullptr : reihe_[static_cast<std::size_t>(i)].get();
    }
    // The object of a key folded by the caller (the hot path that builds its
    // key anyway), without touching its count.
    T* findeGefaltet(std::string_view gefaltet) const {
        const std::ptrdiff_t i = platz(gefaltet, hash(gefaltet));
        return i < 0 ? nullptr : reihe_[static_cast<std::size_t>(i)].get();
    }
    bool entferne(std::string_view schluessel) {
        const std::ptrdiff_t i = suche(schluessel);
        if (i < 0) return false;
        reihe_.erase(reihe_.begin() + i);
        schluessel_.erase(schluessel_.begin() + i);
        gefaltet_.erase(gefaltet_.begin() + i);
        hashes_.erase(hashes_.begin() + i);
        baueIndex();
        return true;
    }
    // Gives the object under `alt` the key `neu` where it stands in the
    // order. False (nothing changed) when `alt` is not there or `neu` is the
    // key of another object.
    bool benenneUm(std::string_view alt, std::string_view neu) {
        const std::ptrdiff_t i = suche(alt);
        if (i < 0) return false;
        if (const std::ptrdiff_t j = suche(neu); j >= 0 && j != i) return false;
        const auto k = static_cast<std::size_t>(i);
        schluessel_[k] = std::string(neu);
        gefaltet_[k] = FalteSchluessel(neu);
        hashes_[k] = hash(gefaltet_[k]);
        baueIndex();
        return true;
    }
    void leere() {
        reihe_.clear();
        schluessel_.clear();
        gefaltet_.clear();
        hashes_.clear();
        index_.clear();
    }
    std::size_t Count() const { return reihe_.size(); }
    bool leer() const { return reihe_.empty(); }

    // The objects in order: a copy to walk while objects come and go, or
    // the order itself.
    std::vector<Zeiger> alle() const { return reihe_; }
    const std::vector<Zeiger>& reihe() const { return reihe_; }
    const std::string& schluessel(std::size_t i) const { return schluessel_[i]; }

  private:
    struct Platz {
        std::uint64_t hash = 0;
        std::uint32_t stelle = 0;  // position in the order + 1; 0: free
    };

    static std::uint64_t hash(std::string_view gefaltet) { return std::hash<std::string_view>{}(gefaltet); }

    // The position of a folded key, -1 when it is not there.
    std::ptrdiff_t platz(std::string_view gefaltet, std::uint64_t h) const {
        if (index_.empty()) return -1;
        const std::size_t maske = index_.size() - 1;
        for (std::size_t i = h & maske;; i = (i + 1) & maske) {
            const Platz& p = index_[i];
            if (p.stelle == 0) return -1;
            if (p.hash == h && GleicheSchluessel(gefaltet_[p.stelle - 1], gefaltet))
                return static_cast<std::ptrdiff_t>(p.stelle - 1);
        }
    }
    std::ptrdiff_t suche(std::string_view schluessel) const {
        if (reihe_.empty()) return -1;
        char puffer[64];
        std::string lang;
        const std::string_view gefaltet = FalteSchluessel(schluessel, puffer, lang);
        return platz(gefaltet, hash(gefaltet));
    }
    void trageEin(std::uint64_t h, std::size_t stelle) {
        const std::size_t maske = index_.size() - 1;
        std::size_t i = h & maske;
        while (index_[i].stelle != 0) i = (i + 1) & maske;
        index_[i] = {h, static_cast<std::uint32_t>(stelle + 1)};
    }
    // At most half the places taken: short probes.
    void baueIndex() {
        std::size_t groesse = 16;
        while (groesse < 2 * reihe_.size()) groesse *= 2;
        index_.assign(groesse, Platz{});
        for (std::size_t i = 0; i < reihe_.size(); ++i) trageEin(hashes_[i], i);
    }

    std::vector<Zeiger> reihe_;
    std::vector<std::string> schluessel_;
    std::vector<std::string> gefaltet_;
    std::vector<std::uint64_t> hashes_;
    std::vector<Platz> index_;
};

}  // namespace vqx
