#include "platform/meldung.h"

#include <cstdio>

namespace vqx {
namespace {
Meldungsanzeige* g_anzeige = nullptr;

int ohneAnzeige(const std::string& text, int stil) {
    std::fprintf(stderr, "Kelmoran VQX: %s\n", text.c_str());
    return Standardergebnis(stil);
}
}  // namespace

int Standardergebnis(int stil) {
    static const int ergebnisse[6][3] = {
        {1, 1, 1}, {1, 2, 2}, {3, 5, 5}, {6, 7, 2}, {6, 7, 2}, {4, 2, 2}};
    int satz = stil & 15;
    int knopf = (stil & meldung::ZweiterStandard) ? 1 : (stil & meldung::DritterStandard) ? 2 : 0;
    if (satz > 5) return meldung::ErgebnisOK;
    return ergebnisse[satz][knopf];
}

int ZeigeMeldung(const std::string& text, int stil, int sekunden) {
    return g_anzeige ? g_anzeige->zeige(text, stil, sekunden) : ohneAnzeige(text, stil);
}

int ZeigeSystemMeldung(const std::string& text, int stil) {
    return g_anzeige ? g_anzeige->zeigeSystem(text, stil) : ohneAnzeige(text, stil);
}

void setzeMeldungsanzeige(Meldungsanzeige* anzeige) { g_anzeige = anzeige; }
Meldungsanzeige* meldungsanzeige() { return g_anzeige; }

}  // namespace vqx
