#pragma once
// rec_zazuvur's titles behind the shared title manager: the module's title
// definitions ("K" + title key), catalogues and title objects. A title's id
// is a number given at its first listing in this run. Switching recording
// goes through the title objects (a deactivated title keeps its object and
// subscription, it only records no more); deleting removes the definition
// alone: its tick files and its object stay.
#include <cstdint>
#include <map>
#include <string>

#include "recorder/titelbestand.h"

namespace vqx::zazuvur {

class ZazuvurTitelbestand final : public titel::Titelbestand {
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
    // Through the title's object; the API is a library in the process, so
    // no request is counted for pacing. A refused subscription raises.
    std::int32_t Abonniere(std::int32_t id) override;
    std::int32_t Kuendige(std::int32_t id) override;
    void TitelInfoAktualisieren() override;

    std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) override;
    std::vector<std::int32_t> Hauptkursarten() const override;
    std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const override;
    // The manager offers no move and deletes no files: these do nothing.
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) override;
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    void ErneuereKopfdaten(std::int32_t id) override;
    void Speichere() override;

    // The key of the title definitions ("K" + title key) behind an id; empty
    // when there is none.
    std::string Schluessel(std::int32_t id) const;

  private:
    std::int32_t idVon(const std::string& schluessel) const;
    Wert& titelDef(std::int32_t id) const;
    mutable std::map<std::string, std::int32_t> ids_;  // by the key's compared form
    mutable std::map<std::int32_t, std::string> schluessel_;
    mutable std::int32_t naechste_ = 1;
};

// The one instance rec_zazuvur's manager uses.
ZazuvurTitelbestand& ZazuvurTitel();

}  // namespace vqx::zazuvur
