#pragma once
// What the title dialogs (wizard list, manager, edit, catalogue move, delete,
// price-kind picker) need of an edition's titles, title list and feed. Every
// edition that reuses the dialogs implements it over its own title objects;
// the dialogs know a title only by its id.
//
// Errors: operations that the dialogs report or pass over raise an exception
// (Laufzeitfehler where the edition has a number); looking up an id that is
// not there is not an error (nullopt / nothing done).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/wert.h"

namespace vqx {
class clDateiIO;
}

namespace vqx::titel {

// The numbers the dialogs know an edition's title objects by, handed out
// per object for the run: a title keeps its number when it is re-keyed, and
// an object that takes the address of a freed one gets a new number.
template <class Titelobjekt>
class Titelnummern {
  public:
    std::int32_t Nummer(const std::shared_ptr<Titelobjekt>& t) {
        auto [it, neu] = ids_.emplace(t.get(), naechste_);
        if (!neu) {
            if (objekte_[it->second].lock() == t) return it->second;
            objekte_.erase(it->second);
        }
        it->second = naechste_++;
        objekte_[it->second] = t;
        return it->second;
    }
    // The object behind a number while it lives, else null.
    std::shared_ptr<Titelobjekt> Objekt(std::int32_t id) const {
        const auto it = objekte_.find(id);
        return it == objekte_.end() ? nullptr : it->second.lock();
    }

  private:
    std::unordered_map<const Titelobjekt*, std::int32_t> ids_;
    std::unordered_map<std::int32_t, std::weak_ptr<Titelobjekt>> objekte_;
    std::int32_t naechste_ = 1;
};

// One title as the lists show it.
struct Titelzeile {
    std::int32_t id = 0;
    std::string Name;     // the tick-file base name
    std::string Symbol;   // column "WKN"
    std::string Boerse;   // column "Börse"
    std::string Katalog;
    bool Aktiv = false;
    bool BidAsk = false;  // all price kinds recorded
    std::int16_t Prioritaet = 0;  // back-fill priority, -5..5
    std::string Datum;    // column "Datum" where the edition's manager has one
    std::string Symbolnummer;  // column "Symbol" where the edition's manager has one
};

class Titelbestand {
public:
    virtual ~Titelbestand() = default;

    // ---- Titles and catalogues ----
    // Ids in the order of the title list.
    virtual std::vector<std::int32_t> Titel() const = 0;
    virtual std::optional<Titelzeile> Zeile(std::int32_t id) const = 0;
    // Removes the title from the list (no files, no subscription touched).
    virtual void Entferne(std::int32_t id) = 0;
    virtual void SetzeKatalog(std::int32_t id, const std::string& katalog) = 0;
    // Catalogue names in order of first use; comparing without regard to case.
    virtual std::vector<std::string> Kataloge() const = 0;
    virtual void EntferneKatalog(const std::string& name) = 0;
    // All stored fields of a title, and back (a take-over that fails restores).
    virtual Wert Sichere(std::int32_t id) const = 0;
    virtual void StelleWiederHer(std::int32_t id, const Wert& felder) = 0;

    // ---- Recording at the data source ----
    virtual bool Verbunden() const = 0;
    // Sets the flags only; the subscription is Abonniere's.
    virtual void SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) = 0;
    // Requests the title's data; returns the number of requests sent.
    virtual std::int32_t Abonniere(std::int32_t id) = 0;
    // Cancels the title's data (and depth); returns the number of requests.
    virtual std::int32_t Kuendige(std::int32_t id) = 0;
    // The cancellation of an active title that is being deleted, where the
    // edition sends another one.
    virtual std::int32_t KuendigeZumLoeschen(std::int32_t id) { return Kuendige(id); }
    // The main window's title count line.
    virtual void TitelInfoAktualisieren() = 0;

    // ---- Tick files ----
    // Folder (created when missing) and file name of a price kind.
    virtual std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) = 0;
    // The price kinds a catalogue move carries, in order: the title's own
    // files (an abort leaves the title where it was) and its depth files (an
    // abort there still moves the title): those of the title `id`, so an
    // edition whose deletion finds more depth files than it records moves
    // them too.
    virtual std::vector<std::int32_t> Hauptkursarten() const = 0;
    virtual std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const = 0;
    // Moves one file into the folder of `ziel`; False: the user aborted.
    virtual bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) = 0;
    // Deletes the title's tick files; returns how many could not be deleted.
    virtual std::int32_t LoescheTickdateien(std::int32_t id) = 0;
    // While held, ticks the edition keeps for the title are not written: a
    // move holds them until the title's catalogue is set, so none land in the
    // folder its files are leaving. Editions that keep none ignore it.
    virtual void HalteTickdaten(std::int32_t /*id*/, bool /*halten*/) {}
    // Writes a new header of the title and price kind at the file's position.
    virtual void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) = 0;
    // Rewrites the contract fields in the headers of the title's files after
    // an edit (the records stay untouched).
    virtual void ErneuereKopfdaten(std::int32_t id) = 0;

    // ---- The title list file ----
    virtual void Speichere() = 0;

    // The folder of a catalogue's tick files, ending in "/"; empty where the
    // edition does not give it. With it, a move that the user aborts on one
    // of a title's own files takes that title's moved files back.
    virtual std::string Katalogordner(const std::string& /*katalog*/) { return {}; }

    // ---- The edition's status log ----
    virtual void NeueStatusMeldung(const std::string& /*text*/) {}

    // ---- Account files ("#Kontodaten#"), for editions that record account values ----
    // Their folder, ending in "/"; empty: the edition keeps none.
    virtual std::string Kontenordner() const { return {}; }
    // Whether account values are being recorded now.
    virtual bool KontenAufzeichnen() const { return false; }
    // Whether account titles are known in this run.
    virtual bool KontotitelVorhanden() const { return false; }
};

}  // namespace vqx::titel
