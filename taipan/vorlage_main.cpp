// Writes "DIVO_Titel-Vorlage.dat" with the sample titles (run by the build).
#include <cstdio>

#include "core/titelliste.h"
#include "platform/fehler.h"
#include "taipan/modul.h"
#include "taipan/vorlage.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: taipan_vorlage <Datei>\n");
        return 2;
    }
    try {
        vqx::taipan::SimTaiPan server(vqx::simfeed::MarktEinstellungen{});
        vqx::titellistendatei::schreibe(argv[1], vqx::TaiPanRTModul::TitellistenKennung,
                                        vqx::TaiPanRTModul::Beispieltitel(server.universum()));
    } catch (const vqx::Laufzeitfehler& f) {
        std::fprintf(stderr, "%s\n", f.beschreibung().c_str());
        return 1;
    }
    return 0;
}
