#pragma once
// For tests: answers messages from a prepared list and records what was asked,
// so no test ever waits for a window.
#include <deque>
#include <string>
#include <vector>

#include "platform/meldung.h"

namespace vqx::test {

class Beantworter : public Meldungsanzeige {
public:
    struct Frage {
        std::string text;
        int stil;
        int sekunden;
        bool system;
    };

    Beantworter() : vorher_(meldungsanzeige()) { setzeMeldungsanzeige(this); }
    ~Beantworter() override { setzeMeldungsanzeige(vorher_); }
    Beantworter(const Beantworter&) = delete;
    Beantworter& operator=(const Beantworter&) = delete;

    // Answers given in order; when they run out, the default button answers.
    std::deque<int> antworten;
    std::vector<Frage> fragen;

    int zeige(const std::string& text, int stil, int sekunden) override {
        fragen.push_back({text, stil, sekunden, false});
        return naechste(stil);
    }
    int zeigeSystem(const std::string& text, int stil) override {
        fragen.push_back({text, stil, 0, true});
        return naechste(stil);
    }

private:
    int naechste(int stil) {
        if (antworten.empty()) return Standardergebnis(stil);
        int a = antworten.front();
        antworten.pop_front();
        return a;
    }
    Meldungsanzeige* vorher_;
};

// Without a display for as long as it lives.
class OhneBildschirm {
public:
    OhneBildschirm() : vorher_(vqx::OhneBildschirm()) { setzeOhneBildschirm(true); }
    ~OhneBildschirm() { setzeOhneBildschirm(vorher_); }
    OhneBildschirm(const OhneBildschirm&) = delete;
    OhneBildschirm& operator=(const OhneBildschirm&) = delete;

private:
    bool vorher_;
};

}  // namespace vqx::test
