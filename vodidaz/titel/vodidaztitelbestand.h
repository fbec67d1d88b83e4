#pragma once
// rec_vodidaz's titles behind the shared title manager: VodidazModul's Titel
// and Kataloge, this edition's tick-file names and headers, its text
// commands and "Vodidaz_Titel.Dat". The collection is keyed by the title's
// ID (symbol "@" type "@" market), which an edit changes; the dialogs know
// a title by a number handed out per title object for the run.
//
// Recording: a subscription is "symbolrequest <activation> /actreal /flt"
// and counts only when the library answers 1; a cancellation sends
// " /deactreal" (" /deactreal /flt" when the title is being deleted), unless
// the host's market-depth server holds the title's key, whose book must go
// on. No request pacing: the server takes them as they come.
#include <cstdint>
#include <memory>
#include <vector>

#include "recorder/titelbestand.h"
#include "vodidaz/titelobjekt.h"

namespace vqx::vodidaz {

class VodidazTitelbestand : public vqx::titel::Titelbestand {
  public:
    std::vector<std::int32_t> Titel() const override;
    std::optional<vqx::titel::Titelzeile> Zeile(std::int32_t id) const override;
    void Entferne(std::int32_t id) override;
    void SetzeKatalog(std::int32_t id, const std::string& katalog) override;
    std::vector<std::string> Kataloge() const override;
    void EntferneKatalog(const std::string& name) override;
    Wert Sichere(std::int32_t id) const override;
    void StelleWiederHer(std::int32_t id, const Wert& felder) override;

    bool Verbunden() const override;
    void SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) override;
    // Raises Laufzeitfehler when the library does not answer 1.
    std::int32_t Abonniere(std::int32_t id) override;
    std::int32_t Kuendige(std::int32_t id) override;
    std::int32_t KuendigeZumLoeschen(std::int32_t id) override;
    void TitelInfoAktualisieren() override;

    std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) override;
    std::vector<std::int32_t> Hauptkursarten() const override;
    std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const override;
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) override;
    std::string Katalogordner(const std::string& katalog) override;
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    // Quelle "Vodidaz" and Kontrakt (the title's key) in the headers of the
    // existing files of kinds 1, 2, 3 and 5; nothing else, no depth file.
    void ErneuereKopfdaten(std::int32_t id) override;

    void Speichere() override;
    void NeueStatusMeldung(const std::string& text) override;

    // The title behind a number, or none (also once it left the collection).
    std::shared_ptr<clTitelobjekt> Objekt(std::int32_t id) const;
    std::int32_t IdVon(const std::shared_ptr<clTitelobjekt>& titel) const;
    // The number of the title under a key; 0 when there is none.
    std::int32_t IdVonSchluessel(const std::string& schluessel) const;

  private:
    std::shared_ptr<clTitelobjekt> pflicht(std::int32_t id) const;
    std::int32_t kuendige(std::int32_t id, const char* zusatz);

    mutable vqx::titel::Titelnummern<clTitelobjekt> nummern_;
};

// The one instance rec_vodidaz's dialogs use.
VodidazTitelbestand& VodidazTitel();

}  // namespace vqx::vodidaz
