#pragma once
// A title's DDE link: an array (0..2) of server, topic and item, as the title
// definitions file stores it. Any other stored value (Empty, the number 1 of
// "no init link") is no link and is kept as it was, so the file reads back
// the same.
#include <string>

#include "core/wert.h"

namespace vqx::dde {

class DDELink {
public:
    DDELink() = default;
    // Any stored value.
    explicit DDELink(Wert wert);
    static DDELink aus(const std::string& server, const std::string& thema, const std::string& item);

    const Wert& wert() const { return wert_; }
    // The value is an array (what the title's steps ask before they use it).
    bool istFeld() const { return wert_.istFeld(); }
    // Its three texts; empty when the array does not hold them.
    const std::string& server() const { return server_; }
    const std::string& thema() const { return thema_; }
    const std::string& item() const { return item_; }
    const std::string& itemKlein() const { return itemKlein_; }  // for comparing items

private:
    Wert wert_;
    std::string server_, thema_, item_, itemKlein_;
};

}  // namespace vqx::dde
