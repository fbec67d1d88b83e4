#include "recorder/titelverwaltung.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/anfragetakt.h"
#include "core/programm.h"
#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx::titel {

namespace {
bool endetAufVqx(const std::string& n) {
    if (n.size() < 4) return false;
    std::string e = n.substr(n.size() - 4);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == ".vqx";
}
}  // namespace

int Symbolnummer(bool aktiv, bool bidAsk) { return !aktiv ? 1 : (bidAsk ? 3 : 2); }

void SchalteAufzeichnung(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool aktivieren,
                         bool bidAsk, const std::function<void(std::int32_t, int)>& eintrag) {
    Anfragetakt takt;
    for (std::int32_t id : ids) {
        schritt([&] {
            auto zeile = bestand.Zeile(id);
            if (!zeile) return;
            takt.vorTitel();
            // A cancellation that fails (no connection) does not keep the
            // title from being switched.
            if (zeile->Aktiv) schritt([&] { takt.zaehle(bestand.Kuendige(id)); });
            bestand.SetzeAufzeichnung(id, aktivieren, bidAsk);
            int symbol = 1;
            if (aktivieren) {
                try {
                    takt.zaehle(bestand.Abonniere(id));
                    symbol = Symbolnummer(true, bidAsk);
                } catch (...) {
                    bestand.SetzeAufzeichnung(id, false, false);
                }
            }
            if (eintrag) eintrag(id, symbol);
        });
    }
    schritt([&] { bestand.TitelInfoAktualisieren(); });
}

bool VerschiebeTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, const std::string& ziel) {
    for (std::int32_t id : ids) {
        if (!bestand.Zeile(id)) continue;
        bestand.HalteTickdaten(id, true);
        struct Freigabe {
            Titelbestand& b;
            std::int32_t id;
            ~Freigabe() {
                schritt([&] { b.HalteTickdaten(id, false); });
            }
        } freigabe{bestand, id};
        // Kinds that share a file (rec_ib's 4 is its 1) move it once: a second
        // turn would ask the same question again.
        std::vector<std::string> erledigt;
        for (std::int32_t k : bestand.Hauptkursarten()) {
            const std::string pfad = bestand.Tickdateipfad(id, k);
            if (std::find(erledigt.begin(), erledigt.end(), pfad) != erledigt.end()) continue;
            erledigt.push_back(pfad);
            if (!bestand.VerschiebeTickdatei(id, k, ziel)) return false;
        }
        bool abgebrochen = false;
        for (std::int32_t k : bestand.Tiefenkursarten())
            if (!bestand.VerschiebeTickdatei(id, k, ziel)) {
                abgebrochen = true;
                break;
            }
        bestand.SetzeKatalog(id, ziel);
        if (abgebrochen) return false;
    }
    return true;
}

std::int32_t LoescheTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool mitDateien) {
    std::int32_t fehler = 0;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const std::int32_t id = *it;
        auto zeile = bestand.Zeile(id);
        if (!zeile) continue;
        if (zeile->Aktiv) schritt([&] { bestand.Kuendige(id); });
        // The files go while the title still names them.
        if (mitDateien) schritt([&] { fehler += bestand.LoescheTickdateien(id); });
        schritt([&] { bestand.Entferne(id); });
    }
    return fehler;
}

std::string Kontenordner(const Titelbestand& bestand) { return bestand.Kontenordner(); }

std::vector<Kontodatei> Kontodateien(const std::string& ordner) {
    std::vector<Kontodatei> dateien;
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return dateien;
    std::vector<std::string> namen;
    while (dirent* e = ::readdir(d))
        if (endetAufVqx(e->d_name)) namen.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(namen.begin(), namen.end());
    for (const auto& n : namen) {
        schritt([&] {
            clDateiIO datei;
            datei.OpenFile(ordner + n, true);
            if (datei.FileSize() <= KopfLaenge) return;
            const auto bytes = datei.ReadHeader(static_cast<std::int32_t>(KopfLaenge));
            const Tickdateikopf kopf = Tickdateikopf::ausBytes(bytes.data(), bytes.size());
            dateien.push_back({n, leseFeld(kopf.Langkurzname), leseFeld(kopf.Kurzname)});
        });
    }
    return dateien;
}

bool KontodatenVorhanden(const Titelbestand& bestand) {
    if (bestand.KontenAufzeichnen() || bestand.KontotitelVorhanden()) return true;
    const std::string ordner = Kontenordner(bestand);
    if (ordner.empty()) return false;
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return false;
    bool gefunden = false;
    while (dirent* e = ::readdir(d))
        if (endetAufVqx(e->d_name)) {
            gefunden = true;
            break;
        }
    ::closedir(d);
    return gefunden;
}

}  // namespace vqx::titel
