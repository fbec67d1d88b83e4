#pragma once
// The in-process DDE road of the tests: servers registered by name, a count
// of what was opened and closed, and switches for each step's failure.
#include <map>
#include <string>

#include "quotebridge/ddetransport.h"

namespace vqx::quotebridge::test {

// A server that answers from a table of items.
class TabellenDienst : public DDEDienst {
public:
    std::string thema = "Thema";
    std::map<std::string, std::vector<std::uint8_t>> items;  // item -> answer
    std::string format = "CF_TEXT";                          // the one format it serves

    bool nimmtThemaAn(std::string_view t) override { return t == thema; }
    bool beantworte(std::string_view, std::string_view item, std::string_view f,
                    std::vector<std::uint8_t>& daten) override {
        auto it = items.find(std::string(item));
        if (f != format || it == items.end()) return false;
        daten = it->second;
        return true;
    }
};

class TestTransport : public DDETransport {
public:
    std::map<std::string, DDEDienst*> dienste;
    bool initialisierungScheitert = false, formatScheitert = false;
    int initialisiert = 0, beendet = 0, verbunden = 0, getrennt = 0, registriert = 0, angefragt = 0;
    std::string letzterDienst;
    int letztesZeitlimit = 0;

    bool initialisiere() override {
        ++initialisiert;
        return !initialisierungScheitert;
    }
    void beende() override { ++beendet; }
    bool verbinde(std::string_view d, std::string_view thema) override {
        letzterDienst = d;
        auto it = dienste.find(std::string(d));
        if (it == dienste.end() || !it->second->nimmtThemaAn(thema)) return false;
        offen_ = it->second;
        thema_ = thema;
        ++verbunden;
        return true;
    }
    void trenne() override {
        if (offen_) ++getrennt;
        offen_ = nullptr;
    }
    std::uint32_t registriereFormat(std::string_view name) override {
        ++registriert;
        if (formatScheitert) return 0;
        name_ = name;
        return 0xC123;
    }
    bool fordereAn(std::string_view item, std::uint32_t format, int zeitlimitMs,
                   std::vector<std::uint8_t>& daten) override {
        ++angefragt;
        letztesZeitlimit = zeitlimitMs;
        if (!offen_) return false;
        const std::string f = format == CF_TEXT ? std::string(CF_TEXT_NAME) : format == 0xC123 ? name_ : "";
        return offen_->beantworte(thema_, item, f, daten);
    }

    // Everything opened was closed again.
    bool ausgeglichen() const { return initialisiert == beendet && verbunden == getrennt && !offen_; }

private:
    DDEDienst* offen_ = nullptr;
    std::string thema_, name_;
};

}  // namespace vqx::quotebridge::test
