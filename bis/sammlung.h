#pragma once
// An ordered collection of shared objects under text keys that compare
// without regard to letter case (the keys are title keys such as
// "T-815-3-0-0"). A copy of the order is safe to walk while objects come and
// go; an object taken out stays alive for whoever still holds it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vqx::bis {

template <class T>
class Sammlung {
  public:
    using Zeiger = std::shared_ptr<T>;

    // False (and nothing added) when the key is taken.
    bool fuegeAn(std::string_view schluessel, Zeiger objekt) {
        auto [it, neu] = nachSchluessel_.try_emplace(normal(schluessel), objekt);
        if (!neu) return false;
        reihe_.push_back(std::move(objekt));
        schluessel_.emplace_back(schluessel);
        return true;
    }
    Zeiger finde(std::string_view schluessel) const {
        if (nachSchluessel_.empty()) return nullptr;
        auto it = nachSchluessel_.find(normal(schluessel));
        return it == nachSchluessel_.end() ? nullptr : it->second;
    }
    bool entferne(std::string_view schluessel) {
        auto it = nachSchluessel_.find(normal(schluessel));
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
        auto it = nachSchluessel_.find(normal(alt));
        if (it == nachSchluessel_.end()) return false;
        const Zeiger objekt = it->second;
        if (auto anderes = nachSchluessel_.find(normal(neu));
            anderes != nachSchluessel_.end() && anderes->second != objekt)
            return false;
        const std::string altNormal = normal(alt);
        nachSchluessel_.erase(it);
        nachSchluessel_[normal(neu)] = objekt;
        for (std::string& s : schluessel_)
            if (normal(s) == altNormal) {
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
    // Title keys are ASCII; upper case is their one spelling.
    static std::string normal(std::string_view s) {
        std::string r(s);
        for (char& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return r;
    }

    std::vector<Zeiger> reihe_;
    std::vector<std::string> schluessel_;
    std::unordered_map<std::string, Zeiger> nachSchluessel_;
};

}  // namespace vqx::bis
