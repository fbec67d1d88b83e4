/*
 * Carries settings from the options in memory into plain input values, checks them when the user
 * confirms, and turns accepted ones back into options and stored keys. EingabenAusOptionen fills
 * the inputs, PruefeEinstellungen tests them and on success calls UebernimmEinstellungen for the
 * new options, and SchreibeEinstellungen writes options to the store. Questions, the folder test
 * and the test for the restart program reach the checks through EinstellungsDienste, so the checks
 * need no widgets. Neither checking nor taking over changes the old options; both return new
 * objects.
 */
#include "ib/dialoge/einstellungspruefung.h"

#include <cmath>

#include "core/einstellungen/backfilltimeout.h"
#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "ib/kern/ibstart.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

// A picker's value with a date keeps only its time of day.
double nurUhrzeit(double v) { return v > 1 ? v - std::floor(v) : v; }

// The number at the start of the text, rounded to a whole number; raises
// Laufzeitfehler 6 when it does not fit.
std::int32_t ganzzahlAmAnfang(const std::string& text) { return ganzzahl32(zahlAmAnfang(text)); }

}  // namespace

std::string einstellungstext::WenigSekundenFrage(const std::string& text) {
    return "Möchten Sie wirklich, dass bereits bei " + text + " Sekunden ohne Kurse ein Neustart von VQX erfolgen soll?";
}

// The counterpart of UebernimmEinstellungen: a setting added here needs its line there and in
// SchreibeEinstellungen too, or the dialog shows a value that is not taken over or not kept.
EinstellungsEingaben EingabenAusOptionen(const IBModul::IBOptionen& o, const std::string& pauseBoersenAusSpeicher) {
    EinstellungsEingaben e;
    e.optUmsatzfilterBezahlt = o.IBBezahlt;
    e.optUmsatzfilterAndere = o.IBAndere;
    e.optDatenpflege = o.AutoDatenpflege;
    e.txtBFTimeout = std::to_string(o.BFTimeOut);
    e.optBidAskNachLast = o.BidAskWartetLast;
    e.optKontodatenAufzeichnen = o.KontenDatenAufzeichnen;
    e.txtKontoname = o.KontenDatenKontoName;
    e.optKeinKontonameVerwenden = o.KontenDatenUseNoKontoName;
    e.optPortfoliopositionen = o.PortfolioAufzeichnen;
    e.txtKontoSpeicherOrdner = o.KontenDatenSpeicherOrdner;
    e.optSystemzeitStellen = o.AutoUhrzeitStellen;
    e.optUseGesamtvolumen = o.UseGesamtvolumen;
    e.optNeustartBeiUhrzeit = o.NeuStartbeiUhrzeit;
    e.NeustartUhrzeit = o.NeustartUhrzeit;
    e.txtNeustartFehlernummern = o.NeustartFehlernummernText;
    e.optNeustartWennKeineKurse = o.NeuStartBeiFehlendenKursen;
    e.txtNeustartWennkeineKurseSekunden = std::to_string(o.NeuStartBeiFehlendenKursenSekunden);
    e.optKursaufzeichnungDeaktivieren = o.KursAufzeichnungDeaktivieren;
    e.KursAufzeichnungDeaktivStart = o.KeineAufzeichungStart;
    e.KursAufzeichnungDeaktivEnde = o.KeineAufzeichungEnde;
    e.txtAufzeichnungsPauseBoersen = trimme(pauseBoersenAusSpeicher);
    return e;
}

EinstellungsDienste Standarddienste() {
    EinstellungsDienste d;
    d.NeustartProgrammVorhanden = [] { return IBModul::StarteNeustartProgramm(true); };
    d.Frage = [](const std::string& text) { return ZeigeMeldung(text, meldung::JaNein) == meldung::ErgebnisJa; };
    d.OrdnerExistiert = [](const std::string& pfad) { return ordnerExistiert(pfad); };
    return d;
}

// On a refusal werte stays at its defaults, so angenommen has to be looked at first. A Yes is not
// remembered: if a later check refuses, the next run asks the same question again.
EinstellungsPruefung PruefeEinstellungen(const EinstellungsEingaben& e, const IBModul::IBOptionen& alt,
                                         const EinstellungsDienste& dienste) {
    namespace t = einstellungstext;
    EinstellungsPruefung p;
    auto abweisen = [&p](std::string meldung) {
        p.meldung = std::move(meldung);
        return p;
    };

    // 1. The back-fill time-out: a number that, as a whole number, lies
    // between 10 and 6000.
    if (!LeseBackfillTimeout(e.txtBFTimeout, 6000)) return abweisen(t::BFTimeout);

    // 2. and 3. A restart needs the restart program.
    if (e.optNeustartBeiUhrzeit && !dienste.NeustartProgrammVorhanden()) return abweisen(t::BeiUhrzeit);
    // A list of blanks counts as no list. As with the restart time above, the setting is tested
    // before the service is called, because the service itself reports a missing program and must
    // stay quiet when no restart is wanted.
    if (!trimme(e.txtNeustartFehlernummern).empty() && !dienste.NeustartProgrammVorhanden())
        return abweisen(t::Fehlernummern);

    // 4. A restart when no prices arrive: not too eager, and not round the clock
    // without being asked.
    if (e.optNeustartWennKeineKurse) {
        const double sekunden = zahlAmAnfang(e.txtNeustartWennkeineKurseSekunden);
        // The limits compare the unrounded number: 14.6 is refused although it would round to 15,
        // 15 to just under 60 needs a Yes, and 60 or more passes without that question.
        if (sekunden < 15) return abweisen(t::ZuWenigSekunden);
        if (sekunden < 60 && !dienste.Frage(t::WenigSekundenFrage(e.txtNeustartWennkeineKurseSekunden)))
            return abweisen("");
        // With 30 seconds and no recording restriction both questions come, one after the other,
        // and a single No refuses.
        if (!e.optKursaufzeichnungDeaktivieren && !dienste.Frage(t::RundUmDieUhr)) return abweisen("");
    }

    // 5. Several accounts into the same titles.
    if (e.optKontodatenAufzeichnen && e.txtKontoname.find(',') != std::string::npos &&
        e.optKeinKontonameVerwenden && !dienste.Frage(t::MehrereKonten))
        return abweisen("");

    // 6. The special folder for account data must exist, recorded or not.
    const std::string ordner = trimme(e.txtKontoSpeicherOrdner);
    // The path is tested in the form in which UebernimmEinstellungen stores it, trimmed and passed
    // through mitTrenner. An empty box means no special folder and skips the test.
    if (!ordner.empty() && !dienste.OrdnerExistiert(mitTrenner(ordner))) return abweisen(t::Speicherordner);

    p.angenommen = true;
    p.werte = UebernimmEinstellungen(e, alt);
    return p;
}

IBModul::IBOptionen UebernimmEinstellungen(const EinstellungsEingaben& e, const IBModul::IBOptionen& alt) {
    // Starting from a copy keeps the options that have no control in the dialog, and gives the two
    // whole numbers below an old value to fall back on when reading fails.
    IBModul::IBOptionen o = alt;
    o.UseGesamtvolumen = e.optUseGesamtvolumen;
    o.IBBezahlt = e.optUmsatzfilterBezahlt;
    o.IBAndere = e.optUmsatzfilterAndere;
    o.AutoDatenpflege = e.optDatenpflege;
    o.KontenDatenAufzeichnen = e.optKontodatenAufzeichnen;
    o.KontenDatenUseNoKontoName = e.optKeinKontonameVerwenden;
    o.KontenDatenKontoName = trimme(e.txtKontoname);
    o.PortfolioAufzeichnen = e.optPortfoliopositionen;
    o.KontenDatenSpeicherOrdner = mitTrenner(trimme(e.txtKontoSpeicherOrdner));
    try {
        // Read as the check read it: "1.000" passed the check as 1000 and must
        // not be stored as 1.
        double zahl = 0;
        const std::int32_t wert =
            leseZahl(e.txtBFTimeout, zahl) ? ganzzahl32(zahl) : ganzzahlAmAnfang(e.txtBFTimeout);
        // The assignment comes last in the try block, so a number too large for 32 bits leaves the
        // old time-out in place. The lower limit matters for a caller that skips
        // PruefeEinstellungen: 5 becomes 10. The upper limit of 6000 is not applied here.
        o.BFTimeOut = std::max<std::int32_t>(10, wert);
    } catch (...) {
    }
    o.BidAskWartetLast = e.optBidAskNachLast;
    o.NeuStartbeiUhrzeit = e.optNeustartBeiUhrzeit;
    // For example 45000.75, a date with 18:00, is stored as 0.75.
    o.NeustartUhrzeit = nurUhrzeit(e.NeustartUhrzeit);
    o.NeustartFehlernummernText = trimme(e.txtNeustartFehlernummern);
    // An emptied list switches the restarts on error numbers off; the old
    // numbers must not stay in force behind an empty setting.
    o.NeustartFehlernummern.clear();
    if (!o.NeustartFehlernummernText.empty())
        o.NeustartFehlernummern = teileText(o.NeustartFehlernummernText, ',');
    o.NeuStartBeiFehlendenKursen = e.optNeustartWennKeineKurse;
    // With the option off the box is ignored, as in the check, and the old number of seconds
    // stays. With it on, 5000000000 passes the limits of the check but does not fit 32 bits;
    // ganzzahlAmAnfang raises and the old number stays as well.
    if (e.optNeustartWennKeineKurse) {
        try {
            o.NeuStartBeiFehlendenKursenSekunden = ganzzahlAmAnfang(e.txtNeustartWennkeineKurseSekunden);
        } catch (...) {
        }
    }
    o.KursAufzeichnungDeaktivieren = e.optKursaufzeichnungDeaktivieren;
    o.KeineAufzeichungStart = nurUhrzeit(e.KursAufzeichnungDeaktivStart);
    o.KeineAufzeichungEnde = nurUhrzeit(e.KursAufzeichnungDeaktivEnde);
    o.AufzeichnungsPauseBoersen = trimme(e.txtAufzeichnungsPauseBoersen);
    o.AutoUhrzeitStellen = e.optSystemzeitStellen;
    return o;
}

void SchreibeEinstellungen(const IBModul::IBOptionen& o) {
    using IBModul::AppName;
    auto text = [](const char* sektion, const char* schluessel, const std::string& wert) {
        IBModul::SchreibeEinstellung(AppName, sektion, schluessel, wert);
    };
    // Takes the section as a parameter because the two filter flags go to UmsatzFilter, while zahl
    // and zeit write to Optionen only.
    auto flag = [&text](const char* sektion, const char* schluessel, bool wert) {
        text(sektion, schluessel, wert ? "1" : "0");
    };
    auto zahl = [&text](const char* schluessel, std::int32_t wert) {
        text("Optionen", schluessel, std::to_string(wert));
    };
    auto zeit = [&text](const char* schluessel, double wert) { text("Optionen", schluessel, zeitText(wert)); };

    flag("Optionen", "UseGesamtvolumen", o.UseGesamtvolumen);
    flag("UmsatzFilter", "IBBezahlt", o.IBBezahlt);
    flag("UmsatzFilter", "IBAndere", o.IBAndere);
    flag("Optionen", "AutoDatenpflege", o.AutoDatenpflege);
    flag("Optionen", "KontenDatenAufzeichnen", o.KontenDatenAufzeichnen);
    flag("Optionen", "KontenDatenUseNoKontoName", o.KontenDatenUseNoKontoName);
    text("Optionen", "KontenDatenKontoName", o.KontenDatenKontoName);
    flag("Optionen", "PortfolioAufzeichnen", o.PortfolioAufzeichnen);
    text("Optionen", "KontenDatenSpeicherOrdner", o.KontenDatenSpeicherOrdner);
    zahl("BFTimeOut", o.BFTimeOut);
    flag("Optionen", "BidAskWartetLast", o.BidAskWartetLast);
    flag("Optionen", "NeuStartbeiUhrzeit", o.NeuStartbeiUhrzeit);
    zeit("NeustartUhrzeit", o.NeustartUhrzeit);
    // The stored value is the text, not the split list, which can be built again from it.
    text("Optionen", "NeustartFehlernummern", o.NeustartFehlernummernText);
    flag("Optionen", "NeuStartBeiFehlendenKursen", o.NeuStartBeiFehlendenKursen);
    zahl("NeuStartBeiFehlendenKursenSekunden", o.NeuStartBeiFehlendenKursenSekunden);
    flag("Optionen", "KursAufzeichnungDeaktivieren", o.KursAufzeichnungDeaktivieren);
    zeit("KeineAufzeichungStart", o.KeineAufzeichungStart);
    zeit("KeineAufzeichungEnde", o.KeineAufzeichungEnde);
    text("Optionen", "AufzeichnungsPauseBoersen", o.AufzeichnungsPauseBoersen);
    flag("Optionen", "AutoUhrzeitStellen", o.AutoUhrzeitStellen);
}

}  // namespace vqx
