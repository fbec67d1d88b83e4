#pragma once
// The starts of rec_dave's data maintenance: the unattended run from the end
// of the last recording (after start-up and after a reconnection) and the
// run over all active titles with the options dialog. The run itself is the
// progress form's (frmDatenpflegeFortschritt with its history connection),
// reached through Datenpflegefenster; both starts put it into the main
// window's docking pane 2 and go on when it reports its end.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/aufzeichnungsende.h"
#include "dave/titelobjekt.h"

namespace vqx::dave {

// What a run is given (the progress form's public members).
struct Datenpflegeauftrag {
    bool IsManuelleDatenpflege = false;
    double AutoDatenPflegeStart = 0;                           // OLE date
    std::vector<std::shared_ptr<clTitelobjekt>> cAktualTitel;  // in back-fill priority order
    bool AlleAktivenTitelAktualisieren = false;
    bool KursBezahlt = false;
    bool KursGeldBrief = false;
    double Startdatum = 0;  // OLE date
    bool Rahmenlos = true;  // the automatic run's form has no border
    // The automatic run's hold on the gaps of the stored end (0: none).
    Aufzeichnungsende::Lauf Luecken = 0;
};

// What a run reports as it ends.
struct Datenpflegebilanz {
    // History lines for another symbol or exchange than the request under
    // way (late lines of an earlier request among them): dropped, counted.
    std::size_t fremdeZeilen = 0;
};
using Datenpflegeende = std::function<void(const Datenpflegebilanz&)>;

// The progress form and its engine.
class Datenpflegefenster {
  public:
    virtual ~Datenpflegefenster() = default;
    virtual bool Sichtbar() const = 0;
    // Starts the run: DatenpflegeLaeuft is set while it runs; `ende` is
    // called once when the run has ended, on every path (also when the
    // window is unloaded).
    virtual void StarteBackfill(const Datenpflegeauftrag& auftrag, Datenpflegeende ende) = 0;
};

// The choices of the options dialog frmDatenpflegeOptionen.
struct Datenpflegewahl {
    bool Bezahlt = true;
    bool GeldBrief = false;
    double Datum = 0;  // Datumfeld (its date counts)
    double Zeit = 0;   // Zeitfeld (its time of day counts)
};

namespace DaveModul {

struct Datenpflegeanbindung_t {
    // A new progress form; empty while this program has none.
    std::function<std::shared_ptr<Datenpflegefenster>()> ErzeugeFenster;
    // Docking pane 2 ("Datenpflege") of the main window: created when
    // missing, showing the form; and removed.
    std::function<void(Datenpflegefenster&)> ZeigeInPane;
    std::function<void()> EntfernePane;
    // The options dialog, caption "Datenpflege der aktiven Titel", its two
    // price-kind boxes disabled; nullopt when cancelled.
    std::function<std::optional<Datenpflegewahl>()> Optionsdialog;
};
inline Datenpflegeanbindung_t Datenpflegeanbindung;

// The progress form of the run under way (nullptr between runs).
Datenpflegefenster* LaufendesDatenpflegefenster();
// The main window unloads: a run under way ends where it stands and its
// form goes.
void EntladeDatenpflege();

// A run's end line: `zeile` and, when there were any, how many history lines
// of other titles it dropped.
std::string Endzeile(const std::string& zeile, const Datenpflegebilanz& bilanz);

// The unattended run from `Startzeit` (0: from DaveLastEnd, which then also
// becomes LetzterLivestempel). False when nothing was started: a run is under way,
// there is no end of recording, or an error stopped it (said with "Fehler
// aufgetreten: "). True when started; `fertig` gets true once the run has
// ended and its window is gone. The run takes over the open gaps from
// `Startzeit` on (Aufzeichnungsstand); a gap closes once every title of the
// run has been answered to its end and merged.
bool StarteAutoDatenpflege(double Startzeit, std::function<void(bool)> fertig = {});

// The unattended run for titles whose history ended before their stream
// began (clTitelobjekt::HistorieVorDemStrom) and whose stream has begun now:
// from the earliest answer's end, for the titles of one gap, whose gap it
// closes. Nothing while a run is under way (its end plans this again) or
// no such title waits. Errors go to the status log.
void StarteAnschlussdatenpflege();
// StarteAnschlussdatenpflege once the event loop has the control back (a
// live trade's handler, a run's end call this); once however often called.
void PlaneAnschlussdatenpflege();

// At start, with the automatic data maintenance on: the gap from the stored
// end of recording to this start opens, before anything can save the end.
void OeffneLueckeBisZumStart();
// The start's back-fill when the platform is reached: at once while it is,
// else it waits (DatenpflegeDesStartsOffen) for the main window's timer to
// find the connection made, without a restart. A run under way lets it wait.
void StarteDatenpflegeDesStarts(bool verbunden);
// Saves DaveLastEnd: the platform's stamp of the last tick (as history is
// asked for), or the start of the oldest gap whose back-fill has not run to
// its end; nothing while there is neither.
void SpeichereAufzeichnungsende();

// The run over all active titles from the main window's command bar.
void DatenpflegeAktiveTitel();

// The options dialog's stored choices (section "Datenpflege"): the time of
// day of DaveUhrzeit (read with "." or ","), the boxes from DaveFelder.
Datenpflegewahl LeseDatenpflegeWahl();
// The checks of the options dialog's "Starten", in order: the start must lie
// before `jetzt`, at least one price kind must be ticked. The message of the
// first that fails; nullopt when both pass.
std::optional<std::string> PruefeDatenpflegeOptionen(double datum, double jetzt, bool bezahlt,
                                                     bool geldBrief);

// Decimal texts of the "Datenpflege" section (DaveLastEnd, DaveUhrzeit):
// written with "." whatever the locale, read with "." or ",", so values
// stored either way keep working.
std::string DaveZahltext(double wert);
double LeseDaveZahl(std::string_view text);

}  // namespace DaveModul
}  // namespace vqx::dave
