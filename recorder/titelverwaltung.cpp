/*
 * Carries out the title manager's batch work through the Titelbestand interface: switching
 * recording, moving titles with their files, deleting them and listing account files. Titles are
 * handled one at a time by id, and an id that has no row is skipped. Steps that may fail run
 * inside schritt, so that one failure does not end the batch, while a user's abort comes back as
 * false and is acted on. The order inside each title matters, since files are found through the
 * title's current catalogue and list entry.
 */
#include "recorder/titelverwaltung.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/anfragetakt.h"
#include "core/programm.h"
#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/zahlen.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "viewer/engine/umschreiben.h"

namespace vqx::titel {

namespace {
// The length check comes first because size() - 4 would wrap around for a shorter name. The cast
// to unsigned char keeps tolower defined for bytes above 127, as in UTF-8 umlauts.
bool endetAufVqx(const std::string& n) {
    if (n.size() < 4) return false;
    std::string e = n.substr(n.size() - 4);
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e == ".vqx";
}
}  // namespace

namespace {
// One minute as a fraction of a day, divided by 60; 90 seconds thus become about 0.00104 days.
constexpr double SekundeInTagen = 0.000694444444444442 / 60;
}  // namespace

double SekundenInTage(double sekunden) { return sekunden * SekundeInTagen; }

// Rounding instead of cutting off matters here: 90 seconds stored as days may divide back to
// 89.9999999, which must show as 90 again.
std::int32_t TageInSekunden(double tage) { return static_cast<std::int32_t>(rundeHalbGerade(tage / SekundeInTagen)); }

std::string PruefeZeitkorrektur(const std::string& text, double& sekunden) {
    if (!leseZahl(text, sekunden)) return "Geben Sie für die Zeitkorrektur bitte einen gültigen Wert an.";
    // Both limits are themselves allowed. A value out of range has already been written to
    // `sekunden`, so the caller may use it only when the returned text is empty.
    if (sekunden < -32000 || sekunden > 32000)
        return "Geben Sie für die Zeitkorrektur bitte einen Wert zwischen -32000 und 32000 an.";
    return {};
}

// Without recording the price kinds do not count: (false, true) still gives 1.
int Symbolnummer(bool aktiv, bool bidAsk) { return !aktiv ? 1 : (bidAsk ? 3 : 2); }

void SchalteAufzeichnung(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool aktivieren,
                         bool bidAsk, const std::function<void(std::int32_t, int)>& eintrag) {
    // One pacer serves the whole batch, so the requests of all titles add up towards its limit.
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
            // The icon stays 1 until the subscription has gone through, so `eintrag` reports a
            // failed one as not recorded.
            int symbol = 1;
            if (aktivieren) {
                try {
                    takt.zaehle(bestand.Abonniere(id));
                    symbol = Symbolnummer(true, bidAsk);
                } catch (...) {
                    // The flags were set before the request went out and are taken back here, or
                    // the title would count as recorded without receiving data.
                    bestand.SetzeAufzeichnung(id, false, false);
                }
            }
            if (eintrag) eintrag(id, symbol);
        });
    }
    schritt([&] { bestand.TitelInfoAktualisieren(); });
}

namespace {
// Keeps the closing slash, so that ordnerTeil and nameTeil joined give the path again: "a/b.vqx"
// splits into "a/" and "b.vqx". Without a slash the folder is empty and the name is the whole
// path.
std::string ordnerTeil(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    return p == std::string::npos ? std::string() : pfad.substr(0, p + 1);
}
std::string nameTeil(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

// Takes the files of an aborted title's move back into its own folder; what
// stays in the target folder is named in the status log.
void holeZurueck(Titelbestand& bestand, const std::vector<std::string>& bewegt, const std::string& zielOrdner,
                 const std::string& zusatz) {
    // `bewegt` holds the paths from before the move, so each entry names the folder its file has
    // to return to. The last file moved goes back first.
    for (auto it = bewegt.rbegin(); it != bewegt.rend(); ++it) {
        const std::string quellOrdner = ordnerTeil(*it), name = nameTeil(*it);
        bool zurueck = false;
        schritt([&] {
            // The result of the move alone is not enough: the file counts as back only when it has
            // left the target folder and is found in its old one. An exception leaves `zurueck`
            // false and leads to the status message too.
            zurueck = VerschiebeTickdatei(zielOrdner, quellOrdner, name, zusatz) &&
                      !FindeTickdatei(zielOrdner, name) && FindeTickdatei(quellOrdner, name).has_value();
        });
        if (!zurueck)
            schritt([&] {
                bestand.NeueStatusMeldung("Die Datei '" + name + "'" + zusatz +
                                          " konnte nicht zurückverschoben werden und liegt weiter im Ordner '" +
                                          zielOrdner + "'.");
            });
    }
}
}  // namespace

bool VerschiebeTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, const std::string& ziel,
                     bool tiefenabbruchEndet) {
    for (std::int32_t id : ids) {
        const auto zeile = bestand.Zeile(id);
        if (!zeile) continue;
        // Where the edition names the target folder, an abort takes back what
        // already moved: the title keeps its catalogue, so its files must too.
        std::string zielOrdner;
        schritt([&] { zielOrdner = bestand.Katalogordner(ziel); });
        const std::string zusatz = " (" + zeile->Name + ")";
        std::vector<std::string> bewegt;
        bestand.HalteTickdaten(id, true);
        // Releases the ticks on every way out of this turn: the normal end, an abort or an
        // exception. As a local of the loop body it is destroyed after SetzeKatalog or holeZurueck
        // has run, so no held tick is written while the files are still between folders.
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
            // Notes whether the file existed before the move, so that a file already lying in the
            // target under the same name is not mistaken for one moved from here.
            const bool vorher = !zielOrdner.empty() && FindeTickdatei(ordnerTeil(pfad), nameTeil(pfad));
            if (!bestand.VerschiebeTickdatei(id, k, ziel)) {
                // Titles earlier in `ids` keep their new catalogue. With three titles and an abort
                // on the second, the first stays moved, the second is taken back and the third is
                // not touched.
                if (!zielOrdner.empty()) holeZurueck(bestand, bewegt, zielOrdner, zusatz);
                return false;
            }
            // Moved: gone from its folder and now in the target's (a file that
            // was its own target, or one the user kept, stays out of it).
            if (vorher && !FindeTickdatei(ordnerTeil(pfad), nameTeil(pfad)) &&
                FindeTickdatei(zielOrdner, nameTeil(pfad)))
                bewegt.push_back(pfad);
        }
        bool abgebrochen = false;
        for (std::int32_t k : bestand.Tiefenkursarten(id))
            if (!bestand.VerschiebeTickdatei(id, k, ziel)) {
                abgebrochen = true;
                break;
            }
        // Set even after an abort on a depth file, because the title's own files already lie in
        // the target folder by now.
        bestand.SetzeKatalog(id, ziel);
        if (abgebrochen && tiefenabbruchEndet) return false;
    }
    return true;
}

std::int32_t LoescheTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool mitDateien) {
    std::int32_t fehler = 0;
    // Going backwards removes the titles from the end of the selection. For each, the cancellation
    // and the file deletion need the title's entry, so Entferne comes last.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const std::int32_t id = *it;
        auto zeile = bestand.Zeile(id);
        if (!zeile) continue;
        if (zeile->Aktiv) schritt([&] { bestand.KuendigeZumLoeschen(id); });
        // The files go while the title still names them.
        if (mitDateien) schritt([&] { fehler += bestand.LoescheTickdateien(id); });
        schritt([&] { bestand.Entferne(id); });
    }
    return fehler;
}

std::string Kontenordner(const Titelbestand& bestand) { return bestand.Kontenordner(); }

// A folder that cannot be opened gives an empty list. The file name is appended to `ordner`
// directly, so the folder must end in "/".
std::vector<Kontodatei> Kontodateien(const std::string& ordner) {
    std::vector<Kontodatei> dateien;
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return dateien;
    std::vector<std::string> namen;
    while (dirent* e = ::readdir(d))
        if (endetAufVqx(e->d_name) && !IstTempKopie(e->d_name)) namen.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(namen.begin(), namen.end());
    for (const auto& n : namen) {
        // Each file is read in its own step: one that cannot be opened or read loses only its own
        // row. The early return passes over files without records.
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

// The two flags are asked first, which saves reading the folder. Otherwise the names alone decide,
// without opening a file, and the first match ends the search.
bool KontodatenVorhanden(const Titelbestand& bestand) {
    if (bestand.KontenAufzeichnen() || bestand.KontotitelVorhanden()) return true;
    const std::string ordner = Kontenordner(bestand);
    if (ordner.empty()) return false;
    DIR* d = ::opendir(ordner.c_str());
    if (!d) return false;
    bool gefunden = false;
    while (dirent* e = ::readdir(d))
        if (endetAufVqx(e->d_name) && !IstTempKopie(e->d_name)) {
            gefunden = true;
            break;
        }
    ::closedir(d);
    return gefunden;
}

}  // namespace vqx::titel
