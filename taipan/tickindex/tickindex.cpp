/*
 * Computes tick indices from the trades of their members and keeps their definitions on disk.
 * Trades come in through RealtimeDaten2 and set a direction per member; the timer sums the
 * directions of each index that traded and puts the result into the tick cache as the tick of a
 * pseudo title. The Dateinummer of an index decides which tick file it continues, so the
 * collection, NeueTickIndexNummer() and the loader all work to keep it unique and stable. Loading
 * fills the shared Tickindexsammlung and, with computation on, subscribes the members; a failed
 * load is remembered in TickIndizesNichtGeladen for the next save.
 */
#include "taipan/tickindex/tickindex.h"

#include <algorithm>

#include "core/dateinamen.h"
#include "core/tickfile/format.h"
#include "core/titelliste.h"
#include "core/wertcodec.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"

namespace vqx {

// Leerwert means "no trade seen yet", so the first trade only sets the price to compare with and
// no direction.
clTickindexTitel::clTickindexTitel() : VorigerKurs(Leerwert) {}

// The map decides: a null pointer or a symbol number already present is refused before the list is
// touched, so list and map hold the same members. The list keeps the order of adding.
bool clTickindex::fuegeAn(Zeiger titel) {
    if (!titel || !nachNr_.emplace(titel->SymbolNr, titel).second) return false;
    titel_.push_back(std::move(titel));
    return true;
}

// The pointer belongs to the index and is valid only as long as the member stays in it; null means
// the number is no member.
clTickindexTitel* clTickindex::finde(std::int32_t symbolNr) const {
    auto it = nachNr_.find(symbolNr);
    return it == nachNr_.end() ? nullptr : it->second.get();
}

void clTickindex::leere() {
    titel_.clear();
    nachNr_.clear();
}

namespace TaiPanRTModul {

namespace {

std::string programmordner() { return Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner); }

void sanduhr(bool an) {
    if (Hauptfenster.Sanduhr) schritt([&] { Hauptfenster.Sanduhr(an); });
}

void startinfo(const std::string& text) {
    if (Hauptfenster.Startinfo) schritt([&] { Hauptfenster.Startinfo(text); });
}

}  // namespace

// Refuses null and a name already present in any case of letters. A file number that is out of
// range or taken is replaced in the passed object, by the next position if that is free: an index
// with number 0 added to an empty collection gets 1.
bool Tickindexsammlung_t::fuegeAn(Zeiger index) {
    if (!index || finde(index->IndexName)) return false;
    const std::int32_t nr = index->Dateinummer;
    const bool vergeben = std::any_of(reihe_.begin(), reihe_.end(),
                                      [&](const Zeiger& i) { return i->Dateinummer == nr; });
    if (nr < 1 || nr > HoechsteDateinummer || vergeben)
        index->Dateinummer = FreieDateinummer(static_cast<std::int32_t>(reihe_.size()) + 1);
    reihe_.push_back(std::move(index));
    return true;
}

// Returns the wished number if it is in range and neither used nor in `gesperrt`, else the lowest
// free one. With 2 and 3 in use, a wish of 3 gives 1. It throws when all numbers are taken, and it
// reserves nothing: the number counts as used only once its index is in the collection.
std::int32_t Tickindexsammlung_t::FreieDateinummer(
    std::int32_t wunsch, const std::vector<std::int32_t>& gesperrt) const {
    std::vector<bool> belegt(static_cast<std::size_t>(HoechsteDateinummer) + 1, false);
    for (const auto& i : reihe_)
        if (i->Dateinummer >= 1 && i->Dateinummer <= HoechsteDateinummer)
            belegt[static_cast<std::size_t>(i->Dateinummer)] = true;
    for (std::int32_t n : gesperrt)
        if (n >= 1 && n <= HoechsteDateinummer) belegt[static_cast<std::size_t>(n)] = true;
    if (wunsch >= 1 && wunsch <= HoechsteDateinummer && !belegt[static_cast<std::size_t>(wunsch)])
        return wunsch;
    for (std::int32_t n = 1; n <= HoechsteDateinummer; ++n)
        if (!belegt[static_cast<std::size_t>(n)]) return n;
    throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
}

// Ignores case, so "MIT" finds "Mit".
Tickindexsammlung_t::Zeiger Tickindexsammlung_t::finde(std::string_view name) const {
    for (const auto& i : reihe_)
        if (gleichOhneFall(i->IndexName, name)) return i;
    return nullptr;
}

// One hit is enough because fuegeAn() lets no name in twice. The remaining indices keep their file
// numbers and so their tick files.
bool Tickindexsammlung_t::entferne(std::string_view name) {
    for (auto it = reihe_.begin(); it != reihe_.end(); ++it)
        if (gleichOhneFall((*it)->IndexName, name)) {
            reihe_.erase(it);
            return true;
        }
    return false;
}

std::string TickIndizesPfad() { return programmordner() + TickIndizesName; }

// Builds a new title on each call. The file number goes in as symbol number and from there into
// the file name, as in "Drei-TP3.VQX" for number 3.
std::shared_ptr<clTitelDef> TickIndexTitel(const clTickindex& index) {
    auto titel = std::make_shared<clTitelDef>();
    titel->setzeAktiv(true);
    titel->WKN = titel->Name = index.IndexName;
    titel->Börsenplatz = TickIndexBoerse;
    titel->Katalog = TickIndexKatalog;
    titel->SymbolNr = index.Dateinummer;
    return titel;
}

// Takes the lowest number free in the collection and passes over it if a tick file of that name
// and number already lies in the folder. With 2 and 3 in use and "A-B-TP1.VQX" on disk, "A|B" gets
// 4: number 1 is blocked by the file. Without a data folder only the collection counts. The number
// is not reserved, so the index should be added before the next call.
std::int32_t NeueTickIndexNummer(const std::string& indexName) {
    clTickindex neu;
    neu.IndexName = indexName;
    const std::string ordner =
        Datenordner.empty() ? std::string() : ErmittleKatalogordner(Datenordner, TickIndexKatalog);
    std::vector<std::int32_t> vorhanden;
    for (;;) {
        neu.Dateinummer = Tickindexsammlung.FreieDateinummer(1, vorhanden);
        if (ordner.empty()) return neu.Dateinummer;
        auto titel = TickIndexTitel(neu);
        if (!findeEintragOhneFall(ordner, ErmittleDateiname(*titel, kursart::Bezahlt)))
            return neu.Dateinummer;
        vorhanden.push_back(neu.Dateinummer);
    }
}

// --- computation ------------------------------------------------------------------

void TickIndexEmpfang::Bezahlt(std::int32_t symbolNr, float kurs, float volumen, double zeit) {
    RealtimeDaten2_Bezahlt(symbolNr, kurs, volumen, zeit);
}

void RealtimeDaten2_Bezahlt(std::int32_t symbolNr, float kurs, float, double) {
    // A title may belong to several indices, and each of them keeps its own previous price and
    // direction for it.
    for (const auto& index : Tickindexsammlung.reihe()) {
        clTickindexTitel* m = index->finde(symbolNr);
        if (!m) continue;
        if (m->VorigerKurs != Leerwert) {
            // A move below 0.0005 percent keeps the direction.
            const auto oben = static_cast<float>(static_cast<double>(m->VorigerKurs) * 1.000005);
            const auto unten = static_cast<float>(static_cast<double>(m->VorigerKurs) * 0.999995);
            // From 100.0 the limits are about 100.0005 and 99.9995: 100.0006 sets 1, 99.9994 sets
            // -1, and 100.0004 leaves the direction as it was.
            if (oben < kurs)
                m->AktTick = 1;
            else if (unten > kurs)
                m->AktTick = -1;
        }
        // Counts the first trade and trades without a change of direction too, since the timer
        // asks only whether there was any trade.
        ++index->RundenZähler;
        // The comparison price follows every trade, so a slow drift in steps below the limit never
        // changes the direction.
        m->VorigerKurs = kurs;
    }
}

void TickIndexZeitgeber_Timer() {
    if (!Optionen.TickIndexBerechnen) return;
    for (const auto& index : Tickindexsammlung.alle()) {
        schritt([&] {
            // Cleared before the check for trades, so an index that did not trade shows 0 and not
            // its last value. The return below leaves only this index's step; the loop goes on.
            index->AktTickwert = 0;
            if (index->RundenZähler == 0) return;
            // Members that did not trade in this interval still count with their last direction:
            // 1, 1 and -1 give 1.
            for (const auto& m : index->cTitelliste()) index->AktTickwert += m->AktTick;
            // A pseudo title per tick: the cache keeps it apart from a real
            // title with the same symbol number, since it keys by object. Its
            // number is the index's own, not its position: the ticks of every
            // cycle go into the one file of the index.
            auto titel = TickIndexTitel(*index);
            const auto wert = static_cast<float>(index->AktTickwert);
            const double jetzt = oleJetzt();
            if (Hauptfenster.Protokolleintrag)
                schritt([&] { Hauptfenster.Protokolleintrag(*titel, kursart::Bezahlt, 0, wert, wert, jetzt, false); });
            SpeichereTickImCache(titel, kursart::Bezahlt, wert, wert, jetzt);
            // Reset last: if storing the tick throws, the count remains and the next timer run
            // tries this index again.
            index->RundenZähler = 0;
        });
    }
}

// --- second realtime object -----------------------------------------------------------

void AbonniereTickIndexTitel(std::int32_t symbolNr) {
    // The second realtime object is made at the first subscription, and its receiver is connected
    // before anything is subscribed. One already present is used as it is.
    if (!RealtimeDaten2) {
        if (!DIVOAnwendung) throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
        RealtimeDaten2 = DIVOAnwendung->NeuesRealtime();
        RealtimeDaten2->Verbinde(&TickIndexEmpfaenger);
    }
    // The number as it is and mode 0 (no quotes); the receiver takes trades only.
    RealtimeDaten2->Abonniere(symbolNr, false);
}

void AbonniereAlleTickIndexTitel() {
    // Every member is a step of its own. A number that belongs to two indices is passed on twice.
    for (const auto& index : Tickindexsammlung.alle())
        for (const auto& m : index->cTitelliste()) schritt([&] { AbonniereTickIndexTitel(m->SymbolNr); });
}

void BeendeTickIndizes() {
    if (!RealtimeDaten2) return;
    // Ends the subscriptions but keeps the object and its receiver, so a later subscription can go
    // on with it.
    schritt([] { RealtimeDaten2->BeendeAlle(); });
}

std::int32_t AnzahlTickIndizes() { return static_cast<std::int32_t>(Tickindexsammlung.Count()); }

// Turns seconds into whole milliseconds, so 2.5 gives 2500. Zero, negative or too large values
// give 0, which TickIndexZeitgeberAktiv() takes as "no timer".
std::int32_t TickIndexZeitgeberIntervall() {
    const double ms = rundeHalbGerade(static_cast<double>(Optionen.TickIndexIntervall) * 1000.0);
    return ms > 0 && ms < 2147483647.0 ? static_cast<std::int32_t>(ms) : 0;
}

bool TickIndexZeitgeberAktiv() {
    return Optionen.TickIndexBerechnen && Tickindexsammlung.Count() > 0 && TickIndexZeitgeberIntervall() > 0;
}

// Changes the running state only; SpeichereTickIndexEinstellungen() writes it to the registry.
// Subscribing anew ends the old subscriptions first, so they do not pile up. With computation on
// and `neuAbonnieren` false the subscriptions stay as they are.
void UebernehmeTickIndexEinstellungen(bool berechnen, float intervall, bool neuAbonnieren) {
    Optionen.TickIndexIntervall = intervall;
    Optionen.TickIndexBerechnen = berechnen;
    if (!berechnen) {
        BeendeTickIndizes();
    } else if (neuAbonnieren) {
        BeendeTickIndizes();
        AbonniereAlleTickIndexTitel();
    }
}

// Puts a point in place of a decimal comma, so half a second is stored as "0.5".
std::string IntervallText(float sekunden) { return ersetzeAlle(zahlText(sekunden, 7), ",", "."); }

void SpeichereTickIndexEinstellungen() {
    registry::schreibe(AppName, "Tick-Index", "Berechnen", Optionen.TickIndexBerechnen ? "1" : "0");
    registry::schreibe(AppName, "Tick-Index", "Intervall", IntervallText(Optionen.TickIndexIntervall));
}

void TickIndexNeuerLauf() {
    // The receiver is taken off first, because someone else may still hold the object after the
    // reset and it would go on delivering trades.
    if (RealtimeDaten2) schritt([] { RealtimeDaten2->Verbinde(nullptr); });
    RealtimeDaten2.reset();
    Tickindexsammlung.leere();
    TickIndizesNichtGeladen = false;
}

// --- definitions file ---------------------------------------------------------------

void LadeTickIndizes() {
    // The collection is emptied only after the file was read, so every early return below leaves
    // the indices in memory as they were.
    Wert liste;
    try {
        const auto ergebnis = titellistendatei::lese(TickIndizesPfad(), TitellistenKennung, liste);
        if (ergebnis == titellistendatei::Ergebnis::Leer) {
            if (!dateiExistiert(TickIndizesPfad())) schreibeAtomar(TickIndizesPfad(), "");
            return;
        }
        if (ergebnis == titellistendatei::Ergebnis::FremdeKennung) {
            TickIndizesNichtGeladen = true;  // never overwritten unasked
            return;
        }
    } catch (const std::exception& e) {
        TickIndizesNichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Tick-Index-Titel aufgetreten: " + Fehlertext(e), meldung::OK);
        return;
    }
    // Cleared only after a successful read; from here on a save may replace the file without
    // asking.
    TickIndizesNichtGeladen = false;
    startinfo("Die Tick-Indizes werden geladen. Bitte warten...");
    Tickindexsammlung.leere();
    sanduhr(true);
    if (liste.istFeld()) {
        startinfo("Die Tick-Indizes werden initialisiert. Bitte warten...");
        if (Hauptfenster.Fortschritt) schritt([] { Hauptfenster.Fortschritt(0); });
        // Every loop runs over the elements the data holds: a damaged bound
        // (up to the highest 32-bit index) never wraps a counter.
        const auto& indizes = liste.feldInhalt();
        // The file numbers the file gives: the first index that names one
        // keeps it. An index without one (written by an older version) gets
        // its position, as its ticks were filed by position then, or else the
        // lowest free number.
        std::vector<std::int32_t> gespeichert(indizes.elemente.size(), 0);
        std::vector<bool> belegt(static_cast<std::size_t>(HoechsteDateinummer) + 1, false);
        // A pass of its own, before any new number is given out. Otherwise an index without a
        // number could take one that a later index names: with stored numbers 0 and 1, the first
        // index must get 2.
        for (std::size_t i = 0; i < indizes.elemente.size(); ++i)
            schritt([&] {
                const Wert& el = indizes.elemente[i];
                if (!el.istFeld()) return;
                const std::int32_t nr = el[2].alsGanz32();
                if (nr < 1 || nr > HoechsteDateinummer || belegt[static_cast<std::size_t>(nr)])
                    return;
                gespeichert[i] = nr;
                belegt[static_cast<std::size_t>(nr)] = true;
            });
        std::size_t freieAb = 1;
        // The search position only moves forward, which is enough because no number becomes free
        // again during a load and keeps the search short for long lists.
        auto vergib = [&](std::size_t wunsch) -> std::int32_t {  // 0: none left
            if (wunsch > static_cast<std::size_t>(HoechsteDateinummer) || belegt[wunsch]) {
                while (freieAb <= static_cast<std::size_t>(HoechsteDateinummer) && belegt[freieAb])
                    ++freieAb;
                if (freieAb > static_cast<std::size_t>(HoechsteDateinummer)) return 0;
                wunsch = freieAb;
            }
            belegt[wunsch] = true;
            return static_cast<std::int32_t>(wunsch);
        };
        // No more indices than file numbers.
        for (std::size_t i = 0;
             i < indizes.elemente.size() &&
             Tickindexsammlung.Count() < static_cast<std::size_t>(HoechsteDateinummer);
             ++i) {
            const Wert& el = indizes.elemente[i];
            if (!el.istFeld()) continue;
            schritt([&] {
                auto index = std::make_shared<clTickindex>();
                index->IndexName = el[0].alsText();
                if (el[1].istFeld()) {
                    const auto& mitglieder = el[1].feldInhalt();
                    for (std::size_t j = 0; j < mitglieder.elemente.size(); ++j)
                        schritt([&] {
                            const Wert& m = mitglieder.elemente[j];
                            auto t = std::make_shared<clTickindexTitel>();
                            t->SymbolNr = m[0].alsGanz32();
                            t->Name = m[1].alsText();
                            t->WKN = m[2].alsText();
                            t->Börsenplatz = m[3].alsText();
                            if (!index->fuegeAn(t)) return;  // a second member with the number
                            if (Optionen.TickIndexBerechnen)
                                schritt([&] { AbonniereTickIndexTitel(t->SymbolNr); });
                            // The member's position as the list counts it, from its lower bound.
                            const std::int64_t position =
                                static_cast<std::int64_t>(mitglieder.untergrenze) +
                                static_cast<std::int64_t>(j);
                            // Shows progress at every twentieth position; with a lower bound of 1
                            // the first is j = 19. The sum is formed in 64 bits because a damaged
                            // lower bound could overflow 32.
                            if (position % 20 == 0 && Hauptfenster.Fortschritt)
                                schritt(
                                    [&] { Hauptfenster.Fortschritt(static_cast<int>(position)); });
                        });
                }
                if (Tickindexsammlung.finde(index->IndexName))
                    return;  // a repeated name is dropped
                // The position counts the indices taken over so far, not skipped elements. Three
                // old indices without numbers get 1, 2 and 3.
                index->Dateinummer =
                    gespeichert[i] != 0 ? gespeichert[i] : vergib(Tickindexsammlung.Count() + 1);
                if (index->Dateinummer != 0) Tickindexsammlung.fuegeAn(index);
            });
        }
    }
    if (Hauptfenster.TitelInfoAktualisieren) schritt([] { Hauptfenster.TitelInfoAktualisieren(false); });
    sanduhr(false);
}

namespace {
// The definitions file's value: per index its name, members, file number.
Wert tickIndexListe() {
    // Without indices the value stays empty, and the file then holds just its signature and two
    // zero bytes.
    Wert liste;
    if (Tickindexsammlung.Count() == 0) return liste;
    std::vector<Wert> indizes;
    for (const auto& index : Tickindexsammlung.reihe()) {
        Wert mitglieder = Wert::ganz32(1);  // no members
        // An array is written only if there are members; the loader takes anything else in this
        // place as an empty member list.
        if (!index->cTitelliste().empty()) {
            std::vector<Wert> m;
            for (const auto& t : index->cTitelliste())
                m.push_back(Wert::feld(0, {Wert::ganz32(t->SymbolNr), Wert::text(t->Name), Wert::text(t->WKN),
                                           Wert::text(t->Börsenplatz), Wert(), Wert()}));
            mitglieder = Wert::feld(1, std::move(m));
        }
        // Element 2 keeps the index's file number; a reader that ignores it loses nothing.
        indizes.push_back(Wert::feld(0, {Wert::text(index->IndexName), std::move(mitglieder),
                                         Wert::ganz16(static_cast<std::int16_t>(index->Dateinummer)),
                                         Wert::ganz16(0), Wert::ganz16(0)}));
    }
    return Wert::feld(1, std::move(indizes));
}
}  // namespace

void SpeichereTickIndizes() {
    sanduhr(true);
    try {
        // Replaced whole: a failed save keeps the old definitions; one that
        // could not be read is replaced only when the user agrees.
        titellistendatei::speichere(TickIndizesPfad(), TitellistenKennung, TickIndizesNichtGeladen,
                                    tickIndexListe, {"Tick-Indizes", "Tick-Indizes"});
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Speichern der Tick-Indizes aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    // Reached after a failed save too, as the handler above shows the error and does not pass it
    // on.
    sanduhr(false);
}

}  // namespace TaiPanRTModul
}  // namespace vqx
