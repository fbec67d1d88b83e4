#pragma once
// rec_dave's settings dialog as its driver sees it: the values the form
// frmVQXEinstellungen shows and returns, and what a confirmed dialog does
// with them (options taken over, the recording pause of every title
// recomputed, every option stored, net-position updates switched).
#include <functional>
#include <optional>
#include <string>

namespace vqx::dave {

struct Einstellungswerte {
    bool DaveBezahlt = false;
    bool DaveAndere = false;
    bool AutoDatenpflege = false;
    bool KontenDatenAufzeichnen = false;
    double BFTimeOut = 15;  // seconds, as the form read them
    bool DaveReconnect = true;
    bool DaveAutoLogin = true;
    double DaveTrennStart = 0;  // OLE times; a value with a date counts by its time of day
    double DaveTrennEnde = 0;
    bool KursAufzeichnungDeaktivieren = false;
    double KeineAufzeichungStart = 0;
    double KeineAufzeichungEnde = 0;
    std::string AufzeichnungsPauseBoersen;
};

namespace DaveModul {

// What the form's loading shows: the option values in use, the exchange
// list as stored.
Einstellungswerte AktuelleEinstellungswerte();

// A confirmed dialog: the values become the options, the titles' pause flags
// follow, every option is stored, and NPR goes out. Failures are passed over.
void UebernimmEinstellungen(const Einstellungswerte& werte);

// The form, shown modally with the current values; nullopt when cancelled.
// Empty while this program has no form.
inline std::function<std::optional<Einstellungswerte>(const Einstellungswerte&)> Einstellungsdialog;

// The settings command: the form, then UebernimmEinstellungen when confirmed.
void ZeigeEinstellungen();

}  // namespace DaveModul
}  // namespace vqx::dave
