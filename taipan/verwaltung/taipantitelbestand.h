#pragma once
// rec_taipan's titles behind the shared title dialogs: TaiPanRTModul's
// Titelsammlung and Katalogsammlung, the realtime object RealtimeDaten, the
// tick cache, rec_taipan's tick-file naming and headers and "DIVO_Titel.Dat".
// A title's id is its SymbolNr.
#include <memory>

#include "recorder/titelbestand.h"
#include "taipan/titeldef.h"

namespace vqx::titel {

class TaiPanTitelbestand : public Titelbestand {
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
    // Subscribes on RealtimeDaten (negative number: without market depth);
    // Tai-Pan RT needs no pacing, so no request is counted.
    std::int32_t Abonniere(std::int32_t id) override;
    std::int32_t Kuendige(std::int32_t id) override;
    void TitelInfoAktualisieren() override;

    std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) override;
    // Every kind of a move is the title's own: an abort anywhere leaves the
    // title in its catalogue.
    std::vector<std::int32_t> Hauptkursarten() const override;
    std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const override;
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) override;
    // The title's cached ticks are dropped first: the next cache run would
    // otherwise make the deleted files again.
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void HalteTickdaten(std::int32_t id, bool halten) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    void ErneuereKopfdaten(std::int32_t id) override;

    void Speichere() override;

    // The title behind an id; raises Laufzeitfehler 5 when there is none.
    static std::shared_ptr<clTitelDef> Objekt(std::int32_t id);

private:
    std::vector<std::shared_ptr<clTitelDef>> gehalten_;
};

// The one instance rec_taipan's dialogs use.
TaiPanTitelbestand& TaiPanTitel();

// "yyyy.mm.dd hh:nn:ss", the manager's column "Datum".
std::string ZugefuegtText(double ole);

}  // namespace vqx::titel
