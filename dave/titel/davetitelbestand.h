#pragma once
// rec_dave's titles behind the shared title manager: DaveModul's Titelsammlung
// and Katalogsammlung, the realtime socket, rec_dave's tick-file names and
// headers, "Dave_Titel.Dat" and the position files under "Kontodaten". A
// title's id is a number given at its first listing in this run (its key
// Symbol "#" Börsenplatz may change when it is edited).
#include <memory>

#include "dave/titelobjekt.h"
#include "recorder/titelbestand.h"

namespace vqx::dave {

class DaveTitelbestand : public titel::Titelbestand {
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
    // Sends the subscription; the platform needs no pacing, so none is counted.
    std::int32_t Abonniere(std::int32_t id) override;
    // "MODE=OFF", whatever the socket's state (a closed socket raises).
    std::int32_t Kuendige(std::int32_t id) override;
    void TitelInfoAktualisieren() override;

    std::string Tickdateipfad(std::int32_t id, std::int32_t kursart) override;
    std::vector<std::int32_t> Hauptkursarten() const override;
    std::vector<std::int32_t> Tiefenkursarten(std::int32_t id) const override;
    bool VerschiebeTickdatei(std::int32_t id, std::int32_t kursart,
                             const std::string& ziel) override;
    std::int32_t LoescheTickdateien(std::int32_t id) override;
    void SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) override;
    // Quelle "dave" and Kontrakt Symbol;Börsenplatz;; in the headers of the
    // existing files of kinds 1, 2, 3 and 5 (with the magic); nothing else.
    void ErneuereKopfdaten(std::int32_t id) override;
    void Speichere() override;
    void NeueStatusMeldung(const std::string& text) override;

    std::string Kontenordner() const override;
    bool KontenAufzeichnen() const override;
    bool KontotitelVorhanden() const override;

    // The title behind an id; raises Laufzeitfehler 5 when there is none.
    std::shared_ptr<clTitelobjekt> Objekt(std::int32_t id) const;
    std::int32_t IdVon(const std::shared_ptr<clTitelobjekt>& titel) const;

  private:
    mutable titel::Titelnummern<clTitelobjekt> nummern_;
};

// The one instance rec_dave's manager uses.
DaveTitelbestand& DaveTitel();

// The edit of one title after the dialog was confirmed (the values of the
// dialog): its subscription ended when it was active, the new values taken,
// its key renewed (refused, with the old values kept, when another title
// has the new symbol and exchange), the file headers rewritten, subscribed
// again when it was active, the list saved. The message when refused.
struct Titelaenderung {
    std::string Symbol, Börsenplatz;
    double StartZeit = 0;
    bool UseMarkttiefe = false, NegativeWerteErlaubt = false, KeinNullVolumen = false;
    std::int32_t ZeitkorrekturSekunden = 0;
    std::int16_t BackfillPrioritaet = 0;
};
std::optional<std::string> UebernehmeTitelaenderung(DaveTitelbestand& bestand, std::int32_t id,
                                                    const Titelaenderung& neu);

}  // namespace vqx::dave
