#include "zazuvur/datenpflege/tagesnachtrag.h"

#include <algorithm>
#include <cmath>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur {

namespace {

constexpr double NachtragToleranz = 0.0000001;  // of a day: 8.64 ms

// The list's own day when it carries a real one, else today.
double nachtragTag(const api::DayTrades& liste) {
    if (liste.HasDate && liste.Year >= 100 && liste.Year <= 9999 && liste.Month >= 1 &&
        liste.Month <= 12 && liste.Day >= 1 && liste.Day <= 31)
        return oleDatum(liste.Year, liste.Month, liste.Day);
    return oleHeute();
}

// A failed merge and a failed undo may say the same twice: each text is
// shown once, in one message after the merge.
struct NachtragMeldung final : Meldungsziel {
    std::string texte;
    void NeueStatusMeldung(const std::string& text, bool) override {
        if (texte.find(text) != std::string::npos) return;
        if (!texte.empty()) texte += "\r\n";
        texte += text;
    }
};

}  // namespace

bool BaueTickdatensaetze(const api::DayTrades& Handelsliste, std::vector<Tickdatensatz>& Datensaetze,
                         double AktualisierungAb, Pflegeanzeige& anzeige) {
    Datensaetze.clear();
    const std::int32_t anzahl = std::min(Handelsliste.Count(), HoechsteHandelszahl);
    if (anzahl <= 0) return false;
    anzeige.setzeStatus("Status: Daten abfragen");
    if (anzeige.abbruchGewuenscht()) return false;
    anzeige.setzeKursart("Kursart: Bezahlt");
    anzeige.setzeMaximum(static_cast<float>(anzahl));
    anzeige.setzeWert(0);
    Datensaetze.reserve(static_cast<std::size_t>(anzahl));

    const double tag = nachtragTag(Handelsliste);
    const double ab = AktualisierungAb - NachtragToleranz;
    for (std::int32_t i = 1; i <= anzahl; ++i) {
        const auto handel = Handelsliste.Item(i - 1);
        if (handel && handel->Time) {
            const double uhrzeit = ZazuvurModul::WandleUhrzeitUm(*handel->Time);
            if (uhrzeit >= ab)
                Datensaetze.push_back(Tickdatensatz{tag + uhrzeit, static_cast<float>(handel->Price),
                                                    static_cast<float>(handel->Volume)});
        }
        if (i % 50 == 0) anzeige.setzeWert(static_cast<float>(i));
        // Events every 1000 trades, as the merge lets them run every 1000
        // records: a turn of the event loop costs as much as 50 trades.
        if (i % 1000 == 0) ereignisse().einmal();
    }
    // The merge needs ascending times; the API promises them, nothing checks it.
    if (!std::is_sorted(Datensaetze.begin(), Datensaetze.end(),
                        [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; }))
        std::stable_sort(Datensaetze.begin(), Datensaetze.end(),
                         [](const auto& a, const auto& b) { return a.Zeitpunkt < b.Zeitpunkt; });
    Datensaetze.shrink_to_fit();
    anzeige.setzeWert(0);
    return !Datensaetze.empty();
}

void Tagesnachtraglauf::Aktivierung() {
    if (anzeige_.abbruchGewuenscht() || laeuft_) return;
    laeuft_ = true;
    std::string fehler;
    try {
        // A copy: an event turn may change the list the caller gave.
        const std::vector<std::string> titel = Pflegetitel;
        for (const std::string& schluessel : titel) {
            nachtrag(schluessel);
            if (anzeige_.abbruchGewuenscht()) break;
        }
    } catch (const std::exception& e) {
        fehler = "Fehler bei Kurspflege aufgetreten: " + Fehlertext(e);
    }
    anzeige_.verstecke();
    laeuft_ = false;
    if (fehler.empty()) return;
    if (Melde)
        Melde(fehler);
    else
        ZeigeMeldung(fehler, 0);
}

void Tagesnachtraglauf::nachtrag(const std::string& schluessel) {
    using namespace ZazuvurModul;
    const Wert* t = Titeldefinitionen.finde(schluessel);
    if (!t) return;
    clZazuvurSession* sitzung = Sitzung();
    const std::shared_ptr<api::TradingApi> sf = sitzung ? sitzung->SF() : nullptr;
    if (!sf) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    const auto anfrage = sf->NewDayTradesRequest();
    if (!anfrage) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    anfrage->Id = Element(*t, titeldef::SymbolNr);
    anfrage->TradingPlace = Element(*t, titeldef::Handelsplatz);
    anzeige_.setzeTitel("Titel: " + Element(*t, titeldef::Name));
    anzeige_.setzeStatus("Status: Daten laden, bitte warten...");
    anzeige_.setzeDatum("Datum: " + datumZeitText(oleHeute() + AktualisierungAb));
    ereignisse().einmal();

    std::shared_ptr<api::DayTrades> liste;
    try {
        liste = sf->GetDayTrades(*anfrage);
    } catch (const std::exception&) {
        return;  // a title the API does not serve: the next one
    }
    if (!liste) return;
    std::vector<Tickdatensatz> saetze;
    if (!BaueTickdatensaetze(*liste, saetze, AktualisierungAb, anzeige_) || anzeige_.abbruchGewuenscht())
        return;
    Wert* titel = Titeldefinitionen.finde(schluessel);  // events ran: look again
    if (!titel) return;
    anzeige_.setzeStatus("Status: Daten speichern");
    anzeige_.setzeKursart("Kursart: Bezahlt");
    ArbeiteDatenEin(anzeige_, *titel, saetze, Melde);
}

std::vector<std::string> ZazuvurModul::AktiveTitelschluessel() {
    std::vector<std::string> r;
    for (const auto& e : Titeldefinitionen.reihe())
        if (Schalter(e.wert, titeldef::Aktiv)) r.push_back(e.schluessel);
    return r;
}

void ZazuvurModul::SetzePflegedatum(Tickdateikopf& kopf, double jetzt) {
    setzeFeld(kopf.Pflegedatum, datumZeitText(jetzt).substr(0, 8));
}

std::int32_t ZazuvurModul::ArbeiteDatenEin(Fortschrittsanzeige& Fortschrittsfenster, Wert& TitelDef,
                                           const std::vector<Tickdatensatz>& Datensaetze,
                                           const std::function<void(const std::string&)>& melde) {
    if (Datensaetze.empty()) return 0;
    std::int32_t geschrieben = 0;
    NachtragMeldung meldung;
    try {
        MergeZiel ziel;
        ziel.pfad = ErmittleTitelordner(TitelDef) + ErmittleDateiname(TitelDef, kursart::Bezahlt);
        // A copy: the merge lets events run, and an unload empties the definitions.
        ziel.kopf = [titelDef = TitelDef](Tickdateikopf& kopf) {
            BaueTickdateikopf(kopf, titelDef, kursart::Bezahlt);
        };
        ziel.volumenFilter = Optionen.ZazuvurBezahlt;
        ziel.stempel = SetzePflegedatum;
        geschrieben = vqx::ArbeiteDatenEin(Fortschrittsfenster, ziel, Datensaetze, meldung);
    } catch (const std::exception& e) {
        // The file's name or folder could not be made.
        meldung.NeueStatusMeldung("Fehler aufgetreten: " + Fehlertext(e), true);
    }
    if (meldung.texte.empty()) return geschrieben;
    if (melde)
        melde(meldung.texte);
    else
        ZeigeMeldung(meldung.texte, 0);
    return geschrieben;
}

}  // namespace vqx::zazuvur
