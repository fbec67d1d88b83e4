#pragma once
// rec_ib's titles behind the title dialogs: IBModul::Titelsammlung and
// Katalogsammlung, the main window's TWS control, rec_ib's tick-file naming
// and headers, and the title list file "IB_Titel.Dat".
#include <memory>

#include "ib/kern/titelobjekt.h"
#include "recorder/titelbestand.h"

namespace vqx::titel {

class IBTitelbestand : public Titelbestand {
public:
    std::vector<std::int32_t> Titel() const override;
    std::optional<Titelzeile> Zeile(std::int32_t id) const override;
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
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) override;
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    // All or nothing: when one file fails, those rewritten before it get
    // their old contract bytes back, and the error is raised.
    void ErneuereKopfdaten(std::int32_t id) override;

    void Speichere() override;

    void NeueStatusMeldung(const std::string& text) override;
    std::string Kontenordner() const override;
    bool KontenAufzeichnen() const override;
    bool KontotitelVorhanden() const override;

    // The title object behind an id; raises Laufzeitfehler 5 when there is none.
    static std::shared_ptr<clTitelobjekt> Objekt(std::int32_t id);
};

// The one instance rec_ib's dialogs use.
IBTitelbestand& IBTitel();

}  // namespace vqx::titel
