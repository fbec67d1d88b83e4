#include "zazuvur/datenpflege/tagesnachtrag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/tickfile/nahtstelle.h"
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

// A price a record can hold: a number within the range of a float.
bool preisPasst(double preis) {
    return std::isfinite(preis) && std::fabs(preis) <= std::numeric_limits<float>::max();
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
            if (uhrzeit >= ab && preisPasst(handel->Price)) {
                const Tickdatensatz satz{tag + uhrzeit, static_cast<float>(handel->Price),
                                         static_cast<float>(handel->Volume)};
                // A time beyond the calendar is no record either.
                if (ZazuvurModul::SatzSchreibbar(satz)) Datensaetze.push_back(satz);
            }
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
    const std::string titelschluessel = BildeTitelschluessel(*t);
    anzeige_.setzeTitel("Titel: " + Element(*t, titeldef::Name));
    anzeige_.setzeStatus("Status: Daten laden, bitte warten...");
    anzeige_.setzeDatum("Datum: " + datumZeitText(oleHeute() + AktualisierungAb));
    ereignisse().einmal();

    // The live stream owns the trades from the fetch on; its stamps are
    // whole seconds, so it owns the fetch's whole second (it delivers that
    // second whole) and the list goes in only before it. Until the merge has
    // ended the title's live trades are held: in the file the merge would
    // erase those inside the fetched span. After a merge the core writer
    // leaves out those before the moment, which the list brought already.
    const double liveAb = GanzeSekundeVon(oleJetzt());
    HalteHandel halt(titelschluessel);
    struct Freigabe {
        Tagesnachtraglauf& lauf;
        HalteHandel& halt;
        const std::string& schluessel;
        ~Freigabe() { lauf.gibFrei(halt.Halt(), schluessel); }
    } freigabe{*this, halt, schluessel};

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
    // The list holds every trade of its day from the start time on: that
    // span is replaced whole, also a live record stamped at the whole second
    // before the list's first trade of that second.
    const double tag = std::floor(saetze.front().Zeitpunkt);
    const Zeitspanne abgerufen{tag + AktualisierungAb - NachtragToleranz, tag + 1};
    ArbeiteDatenEin(anzeige_, *titel, saetze, Melde, liveAb, {&abgerufen, 1});
}

void Tagesnachtraglauf::gibFrei(const ZazuvurModul::Handelshalt& halt,
                                const std::string& schluessel) {
    try {
        // A title removed meanwhile records nothing, as on the live road.
        if (Wert* t = ZazuvurModul::Titeldefinitionen.finde(schluessel); t && !halt.Saetze.empty())
            ZazuvurModul::SchreibeSaetze(*t, ZazuvurModul::kursart::Bezahlt, halt.Key, halt.Saetze);
        if (halt.Verworfen == 0) return;
        const std::string text =
            "Während der Datenpflege wurden " + std::to_string(halt.Verworfen) +
            " Bezahlt-Kurse von " + halt.Key + " nicht aufgezeichnet (mehr als " +
            std::to_string(ZazuvurModul::HoechsteGehalteneHandel) + " zurückgehalten).";
        if (Melde)
            Melde(text);
        else
            ZeigeMeldung(text, 0);
    } catch (...) {
        // Out of memory for the copy: what was held is lost.
    }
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
                                           const std::function<void(const std::string&)>& melde,
                                           double liveAb, std::span<const Zeitspanne> spannen) {
    if (Datensaetze.empty()) return 0;
    std::int32_t geschrieben = 0;
    NachtragMeldung meldung;
    // The header first: a title that cannot fill it gets no file at all.
    std::optional<Tickdateikopf> neuerKopf;
    try {
        Tickdateikopf k;
        BaueTickdateikopf(k, TitelDef, kursart::Bezahlt);
        neuerKopf = k;
    } catch (const std::exception& e) {
        std::string titel;
        schritt([&] { titel = BildeTitelschluessel(TitelDef) + " "; });
        meldung.NeueStatusMeldung(
            "Der Titel " + titel + "kann nicht aufgezeichnet werden: " + Fehlertext(e), true);
    }
    if (neuerKopf) {
        try {
            MergeZiel ziel;
            ziel.pfad =
                ErmittleTitelordner(TitelDef) + ErmittleDateiname(TitelDef, kursart::Bezahlt);
            // A copy: the merge lets events run, and an unload empties the definitions.
            ziel.kopf = [kopf = *neuerKopf](Tickdateikopf& k) { k = kopf; };
            ziel.volumenFilter = Optionen.ZazuvurBezahlt;
            ziel.stempel = SetzePflegedatum;
            ziel.liveAb = liveAb;
            ziel.spannen = spannen;
            geschrieben = vqx::ArbeiteDatenEin(Fortschrittsfenster, ziel, Datensaetze, meldung);
        } catch (const std::exception& e) {
            // The file's name or folder could not be made.
            meldung.NeueStatusMeldung("Fehler aufgetreten: " + Fehlertext(e), true);
        }
    }
    if (meldung.texte.empty()) return geschrieben;
    if (melde)
        melde(meldung.texte);
    else
        ZeigeMeldung(meldung.texte, 0);
    return geschrieben;
}

}  // namespace vqx::zazuvur
