#include "zazuvur/datenpflege/tagesnachtrag.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/tickfile/nahtstelle.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "platform/zahlen.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur {

namespace {

constexpr double NachtragToleranz = 0.0000001;  // of a day: 8.64 ms
// How far a list the API hands out of order strays back from the latest
// trade before it.
constexpr std::int64_t StreuungMs = 60000;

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

std::int64_t NachtragAugenblick(double ole, std::int64_t nichtVorMs) {
    const std::int64_t frueher = unixMsAusOle(ole, Faltung::Frueher);
    return frueher >= nichtVorMs ? frueher : unixMsAusOle(ole, Faltung::Spaeter);
}

std::int64_t NachtragAbMs(double ole) {
    const std::int64_t ms = unixMsAusOle(ole, Faltung::Frueher);
    // Only a day shorter than 24 hours skips a time.
    const double tag = std::floor(ole);
    if (unixMsAusOle(tag + 1) - unixMsAusOle(tag) >= 86400000) return ms;
    // A time the clocks skip is read with the offset before the change, as
    // much after the change as the clocks skipped: the first instant whose
    // local time is not before it lies between that reading and the same
    // time read with the offset after the change.
    const std::int64_t zurueck = std::llround((oleAusUnixMs(ms) - ole) * 86400000.0);
    if (zurueck <= 0) return ms;
    std::int64_t unten = ms - zurueck, oben = ms;
    while (oben - unten > 1) {
        const std::int64_t mitte = unten + (oben - unten) / 2;
        (oleAusUnixMs(mitte) >= ole ? oben : unten) = mitte;
    }
    return oben;
}

bool BaueTickdatensaetze(const api::DayTrades& Handelsliste, std::vector<Tickdatensatz>& Datensaetze,
                         double AktualisierungAb, Pflegeanzeige& anzeige, std::vector<std::int64_t>* augenblicke) {
    Datensaetze.clear();
    if (augenblicke) augenblicke->clear();
    const std::int32_t anzahl = std::min(Handelsliste.Count(), HoechsteHandelszahl);
    if (anzahl <= 0) return false;
    anzeige.setzeStatus("Status: Daten abfragen");
    if (anzeige.abbruchGewuenscht()) return false;
    anzeige.setzeKursart("Kursart: Bezahlt");
    anzeige.setzeMaximum(static_cast<float>(anzahl));
    anzeige.setzeWert(0);
    Datensaetze.reserve(static_cast<std::size_t>(anzahl));
    std::vector<std::int64_t> ms;
    ms.reserve(static_cast<std::size_t>(anzahl));

    const double tag = nachtragTag(Handelsliste);
    // Each local time is read once, as the instant it names next to the
    // trades before it: the day from its midnight on, the hour the clocks go
    // back in its first pass until the list steps back into it.
    const double ab = tag + AktualisierungAb - NachtragToleranz;
    const std::int64_t abMs = NachtragAbMs(ab);
    const std::int64_t tagMs = unixMsAusOle(tag);
    // A day the clocks do not change on reads every time of day by one offset.
    const bool einVersatz = unixMsAusOle(tag + 1) - tagMs == 86400000;
    std::int64_t bisher = tagMs;
    for (std::int32_t i = 1; i <= anzahl; ++i) {
        const auto handel = Handelsliste.Item(i - 1);
        if (handel && handel->Time) {
            const Tickdatensatz satz{tag + ZazuvurModul::WandleUhrzeitUm(*handel->Time),
                                     static_cast<float>(handel->Price), static_cast<float>(handel->Volume)};
            // A time beyond the calendar is no record either.
            if (preisPasst(handel->Price) && ZazuvurModul::SatzSchreibbar(satz)) {
                const double uhrzeit = satz.Zeitpunkt - tag;
                const std::int64_t augenblick = einVersatz && uhrzeit >= 0 && uhrzeit < 1
                                                    ? tagMs + std::llround(uhrzeit * 86400000.0)
                                                    : NachtragAugenblick(satz.Zeitpunkt, bisher - StreuungMs);
                bisher = std::max(bisher, augenblick);
                // Within the start's millisecond its local time decides, as
                // for the span the merge replaces.
                if (augenblick > abMs || (augenblick == abMs && satz.Zeitpunkt >= ab)) {
                    Datensaetze.push_back(satz);
                    ms.push_back(augenblick);
                }
            }
        }
        if (i % 50 == 0) anzeige.setzeWert(static_cast<float>(i));
        // Events every 1000 trades, as the merge lets them run every 1000
        // records: a turn of the event loop costs as much as 50 trades.
        if (i % 1000 == 0) ereignisse().einmal();
    }
    // The merge needs the order the trades happened in; the API promises it,
    // nothing checks it. Sorted by the local stamps, the two passes of the
    // hour the clocks go back would mix.
    if (!std::is_sorted(ms.begin(), ms.end())) {
        std::vector<std::size_t> reihe(ms.size());
        for (std::size_t i = 0; i < reihe.size(); ++i) reihe[i] = i;
        std::stable_sort(reihe.begin(), reihe.end(), [&](std::size_t a, std::size_t b) { return ms[a] < ms[b]; });
        std::vector<Tickdatensatz> saetze;
        std::vector<std::int64_t> zeiten;
        saetze.reserve(reihe.size());
        zeiten.reserve(reihe.size());
        for (const std::size_t i : reihe) {
            saetze.push_back(Datensaetze[i]);
            zeiten.push_back(ms[i]);
        }
        Datensaetze = std::move(saetze);
        ms = std::move(zeiten);
    }
    Datensaetze.shrink_to_fit();
    if (augenblicke) *augenblicke = std::move(ms);
    anzeige.setzeWert(0);
    return !Datensaetze.empty();
}

Tagesnachtraglauf::~Tagesnachtraglauf() = default;

void Tagesnachtraglauf::Aktivierung() {
    if (anzeige_.abbruchGewuenscht() || laeuft_) return;
    laeuft_ = true;
    stromBis_ = monotonMs() + WarteAufDenStrom.count();
    offen_.clear();
    nichtGeschlossen_.clear();
    std::string fehler, ohneStromText, lueckeText;
    try {
        // A copy: an event turn may change the list the caller gave.
        const std::vector<std::string> titel = Pflegetitel;
        for (const std::string& schluessel : titel) {
            if (NurAnschluesse)
                anschluss(schluessel);
            else
                nachtrag(schluessel);
            if (anzeige_.abbruchGewuenscht()) break;
        }
        // Streams that began during a later title: what lay between their
        // lists and their first trades, now.
        std::vector<std::string> ohneStrom;
        for (const Offen& o : std::exchange(offen_, {})) {
            if (anzeige_.abbruchGewuenscht()) break;
            if (schliesseLuecke(o) || o.stromLief) continue;
            // The span from the list's end to the stream's first trade stays
            // open: asked for once the stream begins.
            o.objekt->ListeBis = o.abgedeckt.ole;
            o.objekt->ListeBisMs = o.abgedeckt.ms;
            ohneStrom.push_back(o.objekt->Key());
        }
        if (!ohneStrom.empty()) ohneStromText = OhneStromText(ohneStrom);
        if (!nichtGeschlossen_.empty()) lueckeText = LueckeOffenText(nichtGeschlossen_);
    } catch (const std::exception& e) {
        fehler = "Fehler bei Kurspflege aufgetreten: " + Fehlertext(e);
    }
    // The title objects go with the run: an unload after it frees them.
    offen_.clear();
    anzeige_.verstecke();
    laeuft_ = false;
    if (!ohneStromText.empty()) meldeText(ohneStromText);
    if (!lueckeText.empty()) meldeText(lueckeText);
    if (!fehler.empty()) meldeText(fehler);
}

namespace {
// The titles of a line: ten by name, the rest counted.
std::string titelnamen(const std::vector<std::string>& titel) {
    std::string namen;
    constexpr std::size_t Hoechstens = 10;
    for (std::size_t i = 0; i < titel.size() && i < Hoechstens; ++i) namen += (i ? ", " : "") + titel[i];
    if (titel.size() > Hoechstens) namen += " und " + std::to_string(titel.size() - Hoechstens) + " weitere";
    return namen;
}
}  // namespace

std::string Tagesnachtraglauf::OhneStromText(const std::vector<std::string>& titel) {
    return "Der Datenstrom von " + titelnamen(titel) + " lieferte in " + std::to_string(WarteAufDenStrom.count() / 1000) +
           " Sekunden keinen Kurs: Handel zwischen dem Abruf der Tageskurse und dem ersten Kurs wird "
           "abgerufen, sobald der Datenstrom beginnt.";
}

std::string Tagesnachtraglauf::LueckeOffenText(const std::vector<std::string>& titel) {
    return "Der Handel von " + titelnamen(titel) +
           " zwischen dem Abruf der Tageskurse und dem ersten Kurs des Datenstroms konnte nicht abgerufen "
           "werden: die Lücke bleibt offen.";
}

void Tagesnachtraglauf::meldeText(const std::string& text) {
    if (Melde)
        Melde(text);
    else
        ZeigeMeldung(text, 0);
}

void Tagesnachtraglauf::nachtrag(const std::string& schluessel) {
    using namespace ZazuvurModul;
    const Wert* t = Titeldefinitionen.finde(schluessel);
    if (!t) return;
    const std::string titelschluessel = BildeTitelschluessel(*t);
    anzeige_.setzeTitel("Titel: " + Element(*t, titeldef::Name));
    anzeige_.setzeStatus("Status: Daten laden, bitte warten...");
    anzeige_.setzeDatum("Datum: " + datumZeitText(oleHeute() + AktualisierungAb));
    ereignisse().einmal();

    // The stream of a recording title: its junction is taken from its data
    // (its first trade in the file). The object is held, so an unload during
    // the run frees nothing the run uses.
    std::shared_ptr<clTitelObjekt> objekt;
    if (const auto* o = Titelobjekte.finde(titelschluessel); o && *o && (*o)->Abonniert) objekt = *o;
    Nahtstelle* naht = objekt ? &objekt->NahtBezahlt : nullptr;

    if (GanzeAntwort) {
        // The list replaces what its span holds, the stream's records too:
        // live trades that come meanwhile are held, else the merge would
        // replace those after the fetch, and written after it (the writer
        // leaves out those the list brought already).
        HalteHandel halt(titelschluessel);
        struct Freigabe {
            Tagesnachtraglauf& lauf;
            HalteHandel& halt;
            const std::string& schluessel;
            ~Freigabe() { lauf.gibFrei(halt.Halt(), schluessel); }
        } freigabe{*this, halt, schluessel};
        const std::optional<Stand> bis = holeUndArbeiteEin(schluessel, naht);
        // A span a stream waits for (from an earlier list's end) that this
        // list held from its start: written now. Asked again from there, the
        // catch-up would merge this list's trades a second time, beside the
        // stream's records it replaced.
        if (const auto* o = Titelobjekte.finde(titelschluessel); bis && o && *o && (*o)->ListeBis > 0 &&
                                                                 bis->abMs <= (*o)->ListeBisMs + 1 &&
                                                                 bis->ms > (*o)->ListeBisMs) {
            (*o)->ListeBis = bis->ole;
            (*o)->ListeBisMs = bis->ms;
        }
        return;
    }
    if (naht) {
        const auto rest = std::chrono::milliseconds(std::max<std::int64_t>(0, stromBis_ - monotonMs()));
        ereignisse().warteBis(
            [&] { return naht->liveBegonnen() || !objekt->Abonniert || anzeige_.abbruchGewuenscht(); },
            rest);
        if (anzeige_.abbruchGewuenscht()) return;
    }
    const bool vorDemStrom = naht && objekt->Abonniert && !naht->liveBegonnen();
    const bool stromLief = objekt && objekt->Geliefert;
    std::optional<Abruf> abruf = hole(schluessel, naht);
    if (!abruf) return;
    // The title switched off and on while the list was turned into records:
    // the earlier subscription's stream may have delivered meanwhile, and
    // the new one's first trade is no junction for those records.
    const bool erneuert = vorDemStrom && abruf->stand && naht->anfrageGesendet().abo != abruf->stand->abo;
    if (vorDemStrom && objekt->Abonniert && (naht->liveBegonnen() || erneuert) && !abruf->saetze.empty()) {
        // The stream began while the list was turned into records: its first
        // trades may be the list's last ones or came after them, which only a
        // list asked after them tells. What lies after this list's last trade
        // is asked now and goes in with it as one list asked now (of the same
        // day only: after midnight the catch-up below says what stays open).
        const bool stromBegonnen = naht->liveBegonnen();
        const Nachfrage danach{{std::nextafter(abruf->saetze.back().Zeitpunkt, HUGE_VAL), naht->liveAb()},
                               abruf->ms.back() + 1};
        std::optional<Abruf> rest = hole(schluessel, naht, danach);
        if (anzeige_.abbruchGewuenscht()) return;
        if (rest && rest->vonMs == abruf->vonMs) {
            abruf->saetze.insert(abruf->saetze.end(), rest->saetze.begin(), rest->saetze.end());
            abruf->ms.insert(abruf->ms.end(), rest->ms.begin(), rest->ms.end());
            abruf->stand = rest->stand;
            // Asked after the new stream's first trade, it reaches it; else
            // what lies between stays to be asked below.
            if (stromBegonnen) {
                arbeiteEin(schluessel, naht, *abruf);
                return;
            }
        }
    }
    const std::optional<Stand> abgedeckt = arbeiteEin(schluessel, naht, *abruf);
    if (!vorDemStrom || !abgedeckt) return;
    Offen offen{schluessel, objekt, *abgedeckt, stromLief};
    if (!anzeige_.abbruchGewuenscht() && !schliesseLuecke(offen)) offen_.push_back(std::move(offen));
}

void Tagesnachtraglauf::anschluss(const std::string& schluessel) {
    using namespace ZazuvurModul;
    const Wert* t = Titeldefinitionen.finde(schluessel);
    if (!t) return;
    const auto* o = Titelobjekte.finde(BildeTitelschluessel(*t));
    if (!o || !*o) return;
    // Held: an unload during the run frees nothing the run uses.
    const std::shared_ptr<clTitelObjekt> objekt = *o;
    if (!(objekt->ListeBis > 0) || !objekt->Abonniert || !objekt->NahtBezahlt.liveBegonnen()) return;
    anzeige_.setzeTitel("Titel: " + Element(*t, titeldef::Name));
    anzeige_.setzeStatus("Status: Daten laden, bitte warten...");
    anzeige_.setzeDatum("Datum: " + datumZeitText(oleHeute() + AktualisierungAb));
    const double bis = std::exchange(objekt->ListeBis, 0.0);
    const std::int64_t bisMs = std::exchange(objekt->ListeBisMs, 0);
    const Offen offen{schluessel, objekt, {bis, bisMs != 0 ? bisMs : unixMsAusOle(bis)}, false};
    schliesseLuecke(offen);
}

bool Tagesnachtraglauf::schliesseLuecke(const Offen& offen) {
    if (!offen.objekt->Abonniert) return true;
    Nahtstelle& naht = offen.objekt->NahtBezahlt;
    if (!naht.liveBegonnen()) return false;
    // Decided on instants: across the hour the clocks go back the stream's
    // first stamp may read earlier than the list's end by its number. It
    // came after the list was asked, so it is read not before the list's
    // last trade's step.
    const std::int64_t stufe = std::max<std::int64_t>(1, naht.stufeMs());
    const auto stufeVon = [stufe](std::int64_t ms) { return ms >= 0 ? ms / stufe : -((-ms + stufe - 1) / stufe); };
    const double erster = naht.liveAb();
    const std::int64_t ersterMs = NachtragAugenblick(erster, stufeVon(offen.abgedeckt.ms) * stufe);
    // Only a list that reached past the junction's step is complete.
    if (stufeVon(offen.abgedeckt.ms) > stufeVon(ersterMs)) return true;
    // What came after the list's last trade, up to the junction and of the
    // junction's own second what the stream did not bring. Asked after the
    // first trade, the list reaches it: once is enough.
    const Nachfrage luecke{{std::nextafter(offen.abgedeckt.ole, HUGE_VAL), erster}, offen.abgedeckt.ms + 1};
    const std::optional<Stand> bis = holeUndArbeiteEin(offen.schluessel, &naht, luecke);
    if (!bis || bis->abMs > luecke.abMs || stufeVon(bis->ms) < stufeVon(ersterMs)) {
        // Not fetched (the API refused, a cancel), a list of a later day
        // (midnight came between: no list holds the day before any more), or
        // one that ended before the stream: said, and what is still to be had
        // stays open for the next catch-up, from where a list reached. A
        // later day's list that reached the stream leaves nothing a list
        // still holds: a catch-up after a renewal would ask again for what
        // the earlier stream brought.
        const Stand& offenAb = bis ? *bis : offen.abgedeckt;
        const bool nochZuHaben = !bis || stufeVon(bis->ms) < stufeVon(ersterMs);
        offen.objekt->ListeBis = nochZuHaben ? offenAb.ole : 0.0;
        offen.objekt->ListeBisMs = nochZuHaben ? offenAb.ms : 0;
        nichtGeschlossen_.push_back(offen.objekt->Key());
    }
    return true;
}

std::optional<Tagesnachtraglauf::Stand> Tagesnachtraglauf::holeUndArbeiteEin(const std::string& schluessel,
                                                                             Nahtstelle* naht,
                                                                             std::optional<Nachfrage> nur) {
    const std::optional<Abruf> abruf = hole(schluessel, naht, nur);
    if (!abruf) return std::nullopt;
    return arbeiteEin(schluessel, naht, *abruf, nur);
}

std::optional<Tagesnachtraglauf::Abruf> Tagesnachtraglauf::hole(const std::string& schluessel, Nahtstelle* naht,
                                                                const std::optional<Nachfrage>& nur) {
    using namespace ZazuvurModul;
    const Wert* t = Titeldefinitionen.finde(schluessel);
    if (!t) return std::nullopt;
    clZazuvurSession* sitzung = Sitzung();
    const std::shared_ptr<api::TradingApi> sf = sitzung ? sitzung->SF() : nullptr;
    if (!sf) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    const auto anfrage = sf->NewDayTradesRequest();
    if (!anfrage) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    anfrage->Id = Element(*t, titeldef::SymbolNr);
    anfrage->TradingPlace = Element(*t, titeldef::Handelsplatz);

    Abruf abruf;
    std::shared_ptr<api::DayTrades> liste;
    if (naht) abruf.stand = naht->anfrageGesendet();
    try {
        liste = sf->GetDayTrades(*anfrage);
    } catch (const std::exception&) {
        return std::nullopt;  // a title the API does not serve: the next one
    }
    if (!liste) return std::nullopt;
    const bool mitSaetzen = BaueTickdatensaetze(*liste, abruf.saetze, AktualisierungAb, anzeige_, &abruf.ms);
    if (anzeige_.abbruchGewuenscht()) return std::nullopt;
    // The list holds every trade of its day from the start time on (from its
    // earliest reading where the clocks name it twice or skip it).
    abruf.tag = mitSaetzen ? std::floor(abruf.saetze.front().Zeitpunkt) : nachtragTag(*liste);
    abruf.von = abruf.tag + AktualisierungAb - NachtragToleranz;
    abruf.vonMs = NachtragAbMs(abruf.von);
    if (nur) {
        // What the list holds from the span's first instant on.
        const auto ab = std::lower_bound(abruf.ms.begin(), abruf.ms.end(), nur->abMs);
        abruf.saetze.erase(abruf.saetze.begin(), abruf.saetze.begin() + (ab - abruf.ms.begin()));
        abruf.ms.erase(abruf.ms.begin(), ab);
    }
    return abruf;
}

std::optional<Tagesnachtraglauf::Stand> Tagesnachtraglauf::arbeiteEin(const std::string& schluessel, Nahtstelle* naht,
                                                                      const Abruf& abruf,
                                                                      const std::optional<Nachfrage>& nur) {
    using namespace ZazuvurModul;
    const auto& saetze = abruf.saetze;
    if (saetze.empty())
        return nur ? Stand{nur->spanne.von, nur->abMs, abruf.vonMs} : Stand{abruf.von, abruf.vonMs, abruf.vonMs};
    const Stand bis{saetze.back().Zeitpunkt, abruf.ms.back(), abruf.vonMs};
    Wert* titel = Titeldefinitionen.finde(schluessel);  // events ran: look again
    if (!titel) return std::nullopt;
    anzeige_.setzeStatus("Status: Daten speichern");
    anzeige_.setzeKursart("Kursart: Bezahlt");
    // That span is replaced whole, also a live record stamped at the whole
    // second before the list's first trade of that second; for the start's
    // run what lies from the junction on stays the stream's (the core cuts
    // the span there). The merge reads the hour the clocks go back by the
    // list's order and the instant it was asked from.
    const Zeitspanne abgerufen = nur ? nur->spanne : Zeitspanne{abruf.von, abruf.tag + 1};
    ArbeiteDatenEin(anzeige_, *titel, saetze, Melde, {&abgerufen, 1}, naht, GanzeAntwort, abruf.stand,
                    nur ? nur->abMs : abruf.vonMs);
    return bis;
}

void Tagesnachtraglauf::gibFrei(const ZazuvurModul::Handelshalt& halt,
                                const std::string& schluessel) {
    try {
        // A title removed meanwhile records nothing, as on the live road.
        if (Wert* t = ZazuvurModul::Titeldefinitionen.finde(schluessel); t && !halt.Saetze.empty())
            ZazuvurModul::SchreibeSaetze(*t, ZazuvurModul::kursart::Bezahlt, halt.Key, halt.Saetze);
        if (halt.Verworfen == 0) return;
        meldeText("Während der Datenpflege wurden " + std::to_string(halt.Verworfen) +
                  " Bezahlt-Kurse von " + halt.Key + " nicht aufgezeichnet (mehr als " +
                  std::to_string(ZazuvurModul::HoechsteGehalteneHandel) + " zurückgehalten).");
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

std::vector<std::string> ZazuvurModul::Anschlusstitel() {
    std::vector<std::string> r;
    if (Titelobjekte.leer()) return r;
    for (const auto& e : Titeldefinitionen.reihe()) {
        const auto* o = Titelobjekte.finde(BildeTitelschluessel(e.wert));
        if (o && *o && (*o)->ListeBis > 0 && (*o)->Abonniert && (*o)->NahtBezahlt.liveBegonnen())
            r.push_back(e.schluessel);
    }
    return r;
}

void ZazuvurModul::SetzePflegedatum(Tickdateikopf& kopf, double jetzt) {
    setzeFeld(kopf.Pflegedatum, datumZeitText(jetzt).substr(0, 8));
}

std::int32_t ZazuvurModul::ArbeiteDatenEin(Fortschrittsanzeige& Fortschrittsfenster, Wert& TitelDef,
                                           const std::vector<Tickdatensatz>& Datensaetze,
                                           const std::function<void(const std::string&)>& melde,
                                           std::span<const Zeitspanne> spannen, Nahtstelle* naht,
                                           bool ganzeAntwort,
                                           std::optional<Nahtstelle::Anfragestand> anfrage,
                                           std::int64_t historieAbMs) {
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
            ziel.spannen = spannen;
            ziel.naht = naht;
            ziel.ganzeAntwort = ganzeAntwort;
            ziel.anfrage = anfrage;
            ziel.historieAbMs = historieAbMs;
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
