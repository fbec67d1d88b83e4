#include "dde/ddelink.h"

#include "platform/text.h"

namespace vqx::dde {

DDELink::DDELink(Wert wert) : wert_(std::move(wert)) {
    if (!wert_.istFeld()) return;
    try {
        if (wert_.untereGrenze() > 0 || wert_.obereGrenze() < 2) return;
        server_ = wert_[0].alsText();
        thema_ = wert_[1].alsText();
        item_ = wert_[2].alsText();
        itemKlein_ = klein(item_);
    } catch (...) {
        // An array that does not hold three texts is a link to nowhere.
        server_.clear();
        thema_.clear();
        item_.clear();
        itemKlein_.clear();
    }
}

DDELink DDELink::aus(const std::string& server, const std::string& thema, const std::string& item) {
    return DDELink(Wert::feld(0, {Wert::text(server), Wert::text(thema), Wert::text(item)}));
}

}  // namespace vqx::dde
