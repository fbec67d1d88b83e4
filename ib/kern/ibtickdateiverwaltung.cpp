#include "ib/kern/ibtickdateiverwaltung.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>
#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "ib/kern/titelobjekt.h"
#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx::IBModul {
namespace {

// The kinds whose files go with a deleted title. The position files (kind 6)
// are named after an account, not only after the title, and stay.
std::vector<std::int32_t> loeschKursarten() {
    std::vector<std::int32_t> arten = {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen};
    for (int ebene = 1; ebene <= 10; ++ebene) arten.push_back(kursart::AskTiefe(ebene));
    for (int ebene = 1; ebene <= 10; ++ebene) arten.push_back(kursart::BidTiefe(ebene));
    return arten;
}

}  // namespace

std::int32_t LoescheTickdateien(clTitelobjekt& titel) {
    std::int32_t geblieben = 0;
    std::string ordner;
    try {
        ordner = ErmittleTitelordner(titel);
    } catch (...) {
        return 0;
    }
    for (std::int32_t art : loeschKursarten()) {
        try {
            if (LoescheTickdatei(ordner, ErmittleDateiname(titel, art))) ++geblieben;
        } catch (...) {
        }
    }
    if (!ordner.empty()) syncOrdner(ordner);
    return geblieben;
}

bool VerschiebeTickdatei(clTitelobjekt& titel, std::int32_t kursart, const std::string& zielKatalog) {
    std::string name, zielOrdner, quellOrdner;
    try {
        name = ErmittleDateiname(titel, kursart);
        const std::string katalog = titel.Katalog;
        titel.Katalog = zielKatalog;
        try {
            zielOrdner = ErmittleTitelordner(titel);
        } catch (...) {
            titel.Katalog = katalog;
            throw;
        }
        titel.Katalog = katalog;
        quellOrdner = ErmittleTitelordner(titel);
    } catch (...) {
        return true;
    }

    return vqx::VerschiebeTickdatei(quellOrdner, zielOrdner, name, "");
}

}  // namespace vqx::IBModul
