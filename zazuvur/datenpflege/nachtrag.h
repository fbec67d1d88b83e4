#pragma once
// One back-fill with its progress window, without the widgets: the run, the
// user's cancel and the window as a view that the window sets and clears as
// it goes, so a window freed by a nested event is never touched. The
// starter holds the back-fill by shared_ptr for as long as it runs; a quit
// meanwhile cancels it and waits for its end (the merge under way
// completes), and the unload follows.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/tickfile/merge.h"
#include "zazuvur/datenpflege/tagesnachtrag.h"

namespace vqx::zazuvur {

// What the progress window shows.
class Pflegeansicht : public Fortschrittsanzeige {
  public:
    virtual void ZeigeTitel(std::string_view text) = 0;
    virtual void ZeigeDatum(std::string_view text) = 0;
    virtual void ZeigeStatus(std::string_view text) = 0;
    virtual void ZeigeKursart(std::string_view text) = 0;
    // The run has ended: the window hides, which ends its modal show.
    virtual void Verstecke() = 0;
};

class Nachtrag final : public Pflegeanzeige {
  public:
    // `automatisch`: the start-up's run; nobody may be there to answer a
    // box, so its errors are collected and said once it has ended (the main
    // window's status line and the error output). `anschluesse`: the
    // unattended run of the spans whose stream began after their list
    // (Tagesnachtraglauf::NurAnschluesse).
    Nachtrag(std::vector<std::string> titel, double aktualisierungAb, bool automatisch,
             bool anschluesse = false);
    Nachtrag(const Nachtrag&) = delete;
    Nachtrag& operator=(const Nachtrag&) = delete;

    Pflegeansicht* Ansicht = nullptr;  // the window while it exists
    bool AbbruchGewuenscht = false;
    Tagesnachtraglauf Lauf{*this};
    const bool Automatisch;
    const bool Anschluesse;
    std::vector<std::string> Fehler;  // an automatic run's, in their order

    // The window's activation: the whole run (a second call while it runs,
    // or after a cancel, does nothing).
    void Aktivierung() { Lauf.Aktivierung(); }
    // What waits for the run's end (the unload); runs once the starter is done.
    void NachEnde(std::function<void()> danach) { danach_.push_back(std::move(danach)); }

    // ---- Pflegeanzeige ----
    void setzeMaximum(float maximum) override { weiter_.setzeMaximum(maximum); }
    void setzeWert(float wert) override { weiter_.setzeWert(wert); }
    void setzeAbbruchAktiv(bool aktiv) override { weiter_.setzeAbbruchAktiv(aktiv); }
    void setzeTitel(std::string_view text) override;
    void setzeDatum(std::string_view text) override;
    void setzeStatus(std::string_view text) override;
    void setzeKursart(std::string_view text) override;
    bool abbruchGewuenscht() const override { return AbbruchGewuenscht; }
    void verstecke() override;

  private:
    friend void FuehreNachtragAus(const std::shared_ptr<Nachtrag>&, const std::function<void()>&);
    Fortschrittsweiterleitung<Pflegeansicht> weiter_{Ansicht};
    std::vector<std::function<void()>> danach_;
};

// The frame of every back-fill: the back-fill is the module's running one
// while `zeige` shows its window (whose activation runs it); then what
// waited for its end runs.
void FuehreNachtragAus(const std::shared_ptr<Nachtrag>& nachtrag, const std::function<void()>& zeige);

namespace ZazuvurModul {
// The back-fill under way, or nullptr.
std::shared_ptr<Nachtrag> LaufenderNachtrag();
// Before the unload: a back-fill under way is cancelled and `danach` runs
// after its end; false when none runs (nothing is kept).
bool BeendeNachtragVorEntladen(std::function<void()> danach);
// Where an automatic back-fill's lines go, once it has ended (its errors and
// what the seam with the stream left out or kept): one text, "Datenpflege
// beim Programmstart: " (or "Datenpflege bei Beginn des Datenstroms: " for
// `anschluesse`; with more than one line, "(<n> Meldungen)" before the
// colon) and the lines, one a line (rec_zazuvur keeps no status log); empty:
// MeldeStatus.
inline std::function<void(const std::string&)> Nachtragsprotokoll;
void ProtokolliereNachtrag(const std::vector<std::string>& fehler, bool anschluesse = false);
}  // namespace ZazuvurModul

}  // namespace vqx::zazuvur
