#pragma once
// A scripted DDE service for tests and fakes: items answered from a table,
// topics accepted from a list, the formats it takes for advise loops, and the
// faults of a real server (busy, slow). Served by ProzessinterneDDE.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quotebridge/ddetransport.h"

namespace vqx::dde {

class Tabellendienst : public quotebridge::DDEDienst {
public:
    std::set<std::string> themen;  // empty: every topic
    // Item -> answer (Windows-1252 bytes of CF_TEXT with its NUL, or a table block).
    std::map<std::string, std::vector<std::uint8_t>> items;
    std::set<std::string> formate{"CF_TEXT"};        // formats requests are answered in
    std::set<std::string> adviseFormate{"CF_TEXT"};  // formats advise loops take
    bool istBelegt = false;
    int verzoegerung = 0;

    // A CF_TEXT answer: the text and its NUL.
    void setze(const std::string& item, const std::string& text) {
        items[item] = std::vector<std::uint8_t>(text.begin(), text.end());
        items[item].push_back(0);
    }

    bool nimmtThemaAn(std::string_view thema) override {
        return themen.empty() || themen.count(std::string(thema)) > 0;
    }
    bool beantworte(std::string_view, std::string_view item, std::string_view format,
                    std::vector<std::uint8_t>& daten) override {
        auto it = items.find(std::string(item));
        if (it == items.end() || !formate.count(std::string(format))) return false;
        daten = it->second;
        return true;
    }
    bool nimmtAdviseAn(std::string_view, std::string_view item, std::string_view format) override {
        return items.count(std::string(item)) > 0 && adviseFormate.count(std::string(format)) > 0;
    }
    bool belegt() const override { return istBelegt; }
    int antwortVerzoegerungMs() const override { return verzoegerung; }
};

}  // namespace vqx::dde
