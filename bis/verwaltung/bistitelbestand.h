#pragma once
// rec_bis's titles behind the shared title dialogs: BIS_VQXModul's
// Titelsammlung and Katalogsammlung, rec_bis's tick-file names and headers
// and "DAZID_Titel.Dat". The collection is keyed by text; the dialogs know a
// title by a number, which this store hands out per title object for the
// run (a re-keyed title keeps its number).
//
// Recording: only titles that were inactive are subscribed, together in one
// request when the switch is over (TitelInfoAktualisieren ends every switch);
// deactivating and deleting send nothing, the quote evaluation ignores
// inactive titles.
#include <memory>
#include <vector>

#include "bis/titeldef.h"
#include "recorder/titelbestand.h"

namespace vqx::bis {

class BisTitelbestand : public titel::Titelbestand {
  public:
    std::vector<std::int32_t> Titel() const override;
    std::optional<titel::Titelzeile> Zeile(std::int32_t id) const override;
    void Entferne(std::int32_t id) override;
    void SetzeKatalog(std::int32_t id, const std::string& katalog) override;
    std::vector<std::string> Kataloge() const override;
    void EntferneKatalog(const std::string& name) override;
    Wert Sichere(std::int32_t id) const override;
    void StelleWiederHer(std::int32_t id, const Wert& felder) override;

    bool Verbunden() const override;
    void SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) override;
    std::int32_t Abonniere(std::int32_t id) override;
    std::int32_t Kuendige(std::int32_t id) override;
    void TitelInfoAktualisieren() override;

    std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) override;
    std::vector<std::int32_t> Hauptkursarten() const override;
    std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const override;
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart,
                             const std::string& ziel) override;
    std::string Katalogordner(const std::string& katalog) override;
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    // The properties dialog renews its headers itself (PruefeHeader).
    void ErneuereKopfdaten(std::int32_t) override {}

    void Speichere() override;
    void NeueStatusMeldung(const std::string& text) override;

    // The title behind a number, or none (also once it left the collection).
    std::shared_ptr<clTitelDef> Objekt(std::int32_t id) const;
    // The number of a title of the collection.
    std::int32_t IdVon(const std::shared_ptr<clTitelDef>& titel) const;

  private:
    std::shared_ptr<clTitelDef> pflicht(std::int32_t id) const;

    mutable titel::Titelnummern<clTitelDef> nummern_;
    std::vector<std::int32_t> warenAktiv_;  // cancelled in this switch: no new request
    std::vector<std::shared_ptr<clTitelDef>> neuAktiv_;
};

// The one instance rec_bis's manager uses.
BisTitelbestand& BisTitel();

}  // namespace vqx::bis
