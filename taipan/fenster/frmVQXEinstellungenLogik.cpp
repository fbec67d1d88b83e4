/*
 * Carries the settings dialog's rules on plain values, so they run without widgets.
 * EingabenAusOptionen turns the options into dialog inputs, BestaetigeEinstellungen runs the
 * checks of "OK", and UebernimmEinstellungen then moves the inputs into Optionen and the registry.
 * The tick-index part stands apart: it is applied and saved before the other checks, so it holds
 * even when the dialog stays open. Services that are empty are skipped.
 */
#include "taipan/fenster/frmVQXEinstellungenLogik.h"

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/zahlen.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx::TaiPanRTModul {

namespace {

// The whole value of a German number text, halves to even; false when the
// text is no number.
bool ganzerWert(const std::string& text, double& wert, double& ganz) {
    // Callers test the range on ganz, while the interval stores wert with its fraction.
    if (!leseZahl(text, wert)) return false;
    ganz = rundeHalbGerade(wert);
    return true;
}

const char* schalterText(bool an) { return an ? "1" : "0"; }

}  // namespace

Einstellungseingaben EingabenAusOptionen(const Optionen_t& o) {
    Einstellungseingaben e;
    e.optIndiKurseAufzeichnen = o.IndiKurseAufzeichnen;
    e.optNurBAVTitel = o.NurBAVSpeichern;
    e.optTicksZusammenfassen = o.TicksZusammenfassen;
    e.optMarkttiefe = o.Markttiefe;
    e.optDatenpflege = o.AutoDatenpflege;
    e.optUmsatzfilterBezahlt = o.DIVOBezahlt;
    e.optUmsatzfilterAndere = o.DIVOAndere;
    e.optNeustartBeiUhrzeit = o.DoAutoNeustart;
    e.NeustartUhrzeit = o.AutoNeustartUhrzeit;
    e.txtAutoBackfillTage = std::to_string(o.NeustartBackfillTage);
    e.optTickindizesBerechnen = o.TickIndexBerechnen;
    // Seven significant digits hide the rounding of the float: 600.4f is really 600.4000244 and
    // still shows as "600,4".
    e.txtTickindexIntervall = zahlText(o.TickIndexIntervall, 7);
    return e;
}

bool LeseBackfillTage(const std::string& text, std::int32_t& tage) {
    double wert = 0, ganz = 0;
    // The range is tested after rounding, so "20,5" becomes 20 and passes while "20,6" becomes 21
    // and is refused; tage is written only on success.
    if (!ganzerWert(text, wert, ganz) || ganz < 0 || ganz > 20) return false;
    tage = static_cast<std::int32_t>(ganz);
    return true;
}

bool LeseTickindexIntervall(const std::string& text, float& sekunden) {
    double wert = 0, ganz = 0;
    // "0,6" rounds to 1 and passes as 0.6 seconds; "0,5" rounds to 0 and is refused.
    if (!ganzerWert(text, wert, ganz) || ganz < 1 || ganz > 600) return false;
    sekunden = static_cast<float>(wert);
    return true;
}

bool UebernehmeTickIndexEingaben(const Einstellungseingaben& e, bool bestaetigt, const Einstellungsdienste& d) {
    float intervall = 0;
    if (!LeseTickindexIntervall(e.txtTickindexIntervall, intervall)) {
        ZeigeMeldung(einstellungstext::Intervall, meldung::OK);
        return false;
    }
    const bool laeuft = d.TickIndexZeitgeberAktiv && d.TickIndexZeitgeberAktiv();
    // Read before the new value goes into Optionen; afterwards a changed interval could not be
    // recognised.
    const float vorher = Optionen.TickIndexIntervall;
    if (!e.optTickindizesBerechnen) {
        schritt([&] { UebernehmeTickIndexEinstellungen(false, intervall, false); });
        if (d.StoppeTickIndexZeitgeber) schritt([&] { d.StoppeTickIndexZeitgeber(); });
    } else {
        // False only for a confirmed dialog with a running timer; a stopped timer or a visit to
        // the editor makes it true.
        const bool neu = !laeuft || !bestaetigt;
        schritt([&] { UebernehmeTickIndexEinstellungen(true, intervall, neu); });
        // A changed interval takes effect at once, also while the timer runs;
        // the members are subscribed anew only when they may have changed.
        if ((neu || intervall != vorher) && d.StarteTickIndexZeitgeber)
            schritt([&] { d.StarteTickIndexZeitgeber(TickIndexZeitgeberIntervall()); });
    }
    if (Hauptfenster.TitelInfoAktualisieren) schritt([] { Hauptfenster.TitelInfoAktualisieren(false); });
    return true;
}

bool BestaetigeEinstellungen(const Einstellungseingaben& e, const Einstellungsdienste& d) {
    // The result is not used: after a refused interval the old tick-index settings are saved and
    // the checks go on.
    UebernehmeTickIndexEingaben(e, true, d);
    schritt([] { SpeichereTickIndexEinstellungen(); });
    if (e.optNeustartBeiUhrzeit && d.NeustartProgrammVorhanden && !d.NeustartProgrammVorhanden()) {
        ZeigeMeldung(einstellungstext::BeiUhrzeit, meldung::OK);
        return false;
    }
    std::int32_t tage = 0;
    if (!LeseBackfillTage(e.txtAutoBackfillTage, tage)) {
        ZeigeMeldung(einstellungstext::BackfillTage, meldung::OK);
        return false;
    }
    return true;
}

void UebernimmEinstellungen(const Einstellungseingaben& e) {
    Optionen_t& o = Optionen;
    o.TicksZusammenfassen = e.optTicksZusammenfassen;
    o.IndiKurseAufzeichnen = e.optIndiKurseAufzeichnen;
    o.DIVOBezahlt = e.optUmsatzfilterBezahlt;
    o.DIVOAndere = e.optUmsatzfilterAndere;
    o.AutoDatenpflege = e.optDatenpflege;
    // Compared before the assignment below, which would make both sides equal.
    const bool tiefeGeaendert = o.Markttiefe != e.optMarkttiefe;
    o.Markttiefe = e.optMarkttiefe;
    o.NurBAVSpeichern = e.optNurBAVTitel;
    o.DoAutoNeustart = e.optNeustartBeiUhrzeit;
    // A value with a date part keeps only its time: 2.25 becomes 0.25.
    o.AutoNeustartUhrzeit = e.NeustartUhrzeit > 1 ? oleTagesanteil(e.NeustartUhrzeit) : e.NeustartUhrzeit;
    // Text that fails the check leaves the old number. The key below is written from Optionen, so
    // "2,5" is saved as "2".
    schritt([&] { LeseBackfillTage(e.txtAutoBackfillTage, o.NeustartBackfillTage); });

    auto schreibe = [](const char* sektion, const char* schluessel, const std::string& wert) {
        schritt([&] { registry::schreibe(AppName, sektion, schluessel, wert); });
    };
    schreibe("Optionen", "NurBAVSpeichern", schalterText(e.optNurBAVTitel));
    schreibe("Optionen", "TicksZusammenfassen", schalterText(e.optTicksZusammenfassen));
    schreibe("Optionen", "IndiKurseAufzeichnen", schalterText(e.optIndiKurseAufzeichnen));
    schreibe("UmsatzFilter", "DIVOBezahlt", schalterText(e.optUmsatzfilterBezahlt));
    schreibe("UmsatzFilter", "DIVOAndere", schalterText(e.optUmsatzfilterAndere));
    schreibe("Optionen", "AutoDatenpflege", schalterText(e.optDatenpflege));
    schreibe("Optionen", "Markttiefe", schalterText(e.optMarkttiefe));
    schreibe("Optionen", "DoAutoNeustart", schalterText(o.DoAutoNeustart));
    schreibe("Optionen", "AutoNeustartUhrzeit", zeitText(o.AutoNeustartUhrzeit));
    schreibe("Optionen", "NeustartBackfillTage", std::to_string(o.NeustartBackfillTage));

    if (!tiefeGeaendert) return;
    // Runs after Optionen.Markttiefe is set, so the new subscriptions go out with the new depth.
    for (const auto& titel : Titelsammlung.alle())
        if (titel->Aktiv() && titel->BidAsk) schritt([&] { AbonniereKurse(*titel); });
}

}  // namespace vqx::TaiPanRTModul
