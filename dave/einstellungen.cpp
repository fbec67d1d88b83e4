/*
 * Takes the settings from the running options to the dialog and, once confirmed, back into the
 * options and the store. ZeigeEinstellungen hands a snapshot to the dialog function and passes a
 * returned set to UebernimmEinstellungen. That fills the shared Optionen first, because the pause
 * flags, the stored texts and the position updates that follow all work from there.
 */
#include "dave/einstellungen.h"

#include <algorithm>
#include <cmath>

#include "dave/modul.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::dave::DaveModul {

namespace {
const char* schalter(bool an) { return an ? "1" : "0"; }
}  // namespace

Einstellungswerte AktuelleEinstellungswerte() {
    const Optionen_t& o = Optionen;
    Einstellungswerte w;
    w.DaveBezahlt = o.DaveBezahlt;
    w.DaveAndere = o.DaveAndere;
    w.AutoDatenpflege = o.AutoDatenpflege;
    w.KontenDatenAufzeichnen = o.KontenDatenAufzeichnen;
    w.BFTimeOut = o.BFTimeOut;
    w.DaveReconnect = o.DaveReconnect;
    w.DaveAutoLogin = o.DaveAutoLogin;
    w.DaveTrennStart = o.DaveTrennStart;
    w.DaveTrennEnde = o.DaveTrennEnde;
    w.KursAufzeichnungDeaktivieren = o.KursAufzeichnungDeaktivieren;
    w.KeineAufzeichungStart = o.KeineAufzeichungStart;
    w.KeineAufzeichungEnde = o.KeineAufzeichungEnde;
    // Read from the store, not from Optionen like the values above; if the read fails, the list
    // stays empty.
    schritt(
        [&] { w.AufzeichnungsPauseBoersen = Lese("Optionen", "AufzeichnungsPauseBoersen", ""); });
    return w;
}

void UebernimmEinstellungen(const Einstellungswerte& w) {
    Optionen_t& o = Optionen;
    o.DaveBezahlt = w.DaveBezahlt;
    o.DaveAndere = w.DaveAndere;
    o.AutoDatenpflege = w.AutoDatenpflege;
    o.KontenDatenAufzeichnen = w.KontenDatenAufzeichnen;
    // The whole number is held at 10 or more: 3 becomes 10, 15 stays 15. A conversion that throws
    // leaves the previous time-out in force.
    schritt([&] { o.BFTimeOut = std::max<std::int32_t>(10, ganzzahl32(w.BFTimeOut)); });
    o.DaveReconnect = w.DaveReconnect;
    o.DaveAutoLogin = w.DaveAutoLogin;
    // A whole-day part would spoil later comparisons of times: 45000.75 is kept as 0.75, which is
    // 18:00.
    o.DaveTrennStart = NurUhrzeit(w.DaveTrennStart);
    o.DaveTrennEnde = NurUhrzeit(w.DaveTrennEnde);
    o.KursAufzeichnungDeaktivieren = w.KursAufzeichnungDeaktivieren;
    o.KeineAufzeichungStart = NurUhrzeit(w.KeineAufzeichungStart);
    o.KeineAufzeichungEnde = NurUhrzeit(w.KeineAufzeichungEnde);
    o.AufzeichnungsPauseBoersen = trimme(w.AufzeichnungsPauseBoersen);

    // The rule a subscription applies, at once for every title.
    for (const auto& t : Titelsammlung.reihe()) schritt([&] { SetzePausenflag(*t); });

    // Each write is a step of its own, so one key that fails does not keep the following ones from
    // being stored.
    auto speichere = [](const char* sektion, const char* schluessel, const std::string& wert) {
        schritt([&] { Schreibe(sektion, schluessel, wert); });
    };
    // Written from o, not from w, so that the store gets the limited time-out, the bare times and
    // the trimmed list.
    speichere("UmsatzFilter", "DaveBezahlt", schalter(o.DaveBezahlt));
    speichere("UmsatzFilter", "DaveAndere", schalter(o.DaveAndere));
    speichere("Optionen", "AutoDatenpflege", schalter(o.AutoDatenpflege));
    speichere("Optionen", "DaveReconnect", schalter(o.DaveReconnect));
    speichere("Optionen", "DaveAutoLogin", schalter(o.DaveAutoLogin));
    speichere("Optionen", "DaveTrennStart", zeitText(o.DaveTrennStart));
    speichere("Optionen", "DaveTrennEnde", zeitText(o.DaveTrennEnde));
    speichere("Optionen", "KontenDatenAufzeichnen", schalter(o.KontenDatenAufzeichnen));
    speichere("Optionen", "KontenDatenUseNoKontoName", "0");
    speichere("Optionen", "KontenDatenKontoName", "");
    // Not a value of the dialog: the option in use is written back as it is.
    speichere("Optionen", "PortfolioAufzeichnen", schalter(o.PortfolioAufzeichnen));
    speichere("Optionen", "BFTimeOut", std::to_string(o.BFTimeOut));
    speichere("Optionen", "KursAufzeichnungDeaktivieren", schalter(o.KursAufzeichnungDeaktivieren));
    speichere("Optionen", "KeineAufzeichungStart", zeitText(o.KeineAufzeichungStart));
    speichere("Optionen", "KeineAufzeichungEnde", zeitText(o.KeineAufzeichungEnde));
    speichere("Optionen", "AufzeichnungsPauseBoersen", o.AufzeichnungsPauseBoersen);

    schritt([] { SetzePositionsUpdates(); });
}

void ZeigeEinstellungen() {
    if (!Einstellungsdialog) return;
    std::optional<Einstellungswerte> werte;
    // A dialog that throws leaves werte empty, which then counts as cancelled.
    schritt([&] { werte = Einstellungsdialog(AktuelleEinstellungswerte()); });
    if (werte) UebernimmEinstellungen(*werte);
}

}  // namespace vqx::dave::DaveModul
