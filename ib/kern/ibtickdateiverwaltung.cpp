#include "ib/kern/ibtickdateiverwaltung.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "ib/kern/titelobjekt.h"
#include "ib/kern/uhrbuch.h"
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
            const std::string name = ErmittleDateiname(titel, art);
            if (LoescheTickdatei(ordner, name)) ++geblieben;
            // The clock book of a file that is gone tells nothing of a new one.
            else
                std::remove(Uhrbuchpfad(ordner + name).c_str());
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

    const bool weiter = vqx::VerschiebeTickdatei(quellOrdner, zielOrdner, name, "");
    // The file's clock book goes with it; where it cannot, it goes.
    const std::string buch = Uhrbuchpfad(quellOrdner + name);
    if (quellOrdner != zielOrdner && dateiExistiert(buch) && !dateiExistiert(quellOrdner + name) &&
        dateiExistiert(zielOrdner + name) && std::rename(buch.c_str(), Uhrbuchpfad(zielOrdner + name).c_str()) != 0)
        std::remove(buch.c_str());
    return weiter;
}

}  // namespace vqx::IBModul
