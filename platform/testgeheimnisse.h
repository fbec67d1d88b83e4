#pragma once
// For tests: a keyring in memory in place of the Secret Service; with
// `erreichbar` false it plays a desktop without one.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geheimnisse.h"

namespace vqx::test {

struct Testkeyring : geheimnisse::Ablage {
    bool erreichbar = true;
    std::map<std::string, std::string> eintraege;  // "<app>/<key>"

    bool lese(std::string_view app, std::string_view k, std::optional<std::string>& w) override {
        if (!erreichbar) return false;
        auto it = eintraege.find(std::string(app) + "/" + std::string(k));
        w = it == eintraege.end() ? std::nullopt : std::optional<std::string>(it->second);
        return true;
    }
    bool schreibe(std::string_view app, std::string_view k, std::string_view w) override {
        if (!erreichbar) return false;
        eintraege[std::string(app) + "/" + std::string(k)] = std::string(w);
        return true;
    }
    bool loesche(std::string_view app, std::string_view k) override {
        if (!erreichbar) return false;
        eintraege.erase(std::string(app) + "/" + std::string(k));
        return true;
    }
};

}  // namespace vqx::test
