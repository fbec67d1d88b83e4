/*
 * Lets the shared title manager address the module's title definitions by number. Listing the
 * titles gives out the ids, and the other methods turn an id back into its key and look the
 * definition up afresh. Nothing is cached but the two id maps, so changes made elsewhere in the
 * module show at once. For an id without a definition, row and key queries and removal do nothing
 * or return empty, while access through titelDef raises error 5.
 */
#include "zazuvur/verwaltung/zazuvurtitelbestand.h"

#include "core/tickfile/dateiio.h"
#include "platform/fehler.h"
#include "zazuvur/modul.h"
#include "zazuvur/sammlung.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;
namespace T = titeldef;

// Searches by the compared form but stores the key as first spelled. Entries are never erased: if
// the first key got 1 and the second 2, removing and adding the first again gives 1, not 3.
std::int32_t ZazuvurTitelbestand::idVon(const std::string& schluessel) const {
    const std::string form = Sammlung<Wert>::Vergleichsform(schluessel);
    auto it = ids_.find(form);
    if (it != ids_.end()) return it->second;
    const std::int32_t id = naechste_++;
    ids_.emplace(form, id);
    schluessel_.emplace(id, schluessel);
    return id;
}

// A known id is not enough, since the maps outlast a deletion; the key must still be in the
// definitions.
std::string ZazuvurTitelbestand::Schluessel(std::int32_t id) const {
    auto it = schluessel_.find(id);
    if (it == schluessel_.end() || !M::Titeldefinitionen.enthaelt(it->second)) return {};
    return it->second;
}

// The reference leads into the module's list, so assigning through it changes the definition
// itself. Don't keep it past a removal.
Wert& ZazuvurTitelbestand::titelDef(std::int32_t id) const {
    auto it = schluessel_.find(id);
    Wert* t = it == schluessel_.end() ? nullptr : M::Titeldefinitionen.finde(it->second);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return *t;
}

std::vector<std::int32_t> ZazuvurTitelbestand::Titel() const {
    std::vector<std::int32_t> r;
    for (const auto& e : M::Titeldefinitionen.reihe()) r.push_back(idVon(e.schluessel));
    return r;
}

std::optional<titel::Titelzeile> ZazuvurTitelbestand::Zeile(std::int32_t id) const {
    const std::string k = Schluessel(id);
    if (k.empty()) return std::nullopt;
    // Schluessel has just confirmed the key, so the result of finde is dereferenced without a null
    // check.
    const Wert& t = *M::Titeldefinitionen.finde(k);
    // A row shows what it can: an element that is no text stays empty.
    auto text = [&t](std::int32_t i) {
        std::string r;
        schritt([&] { r = M::Element(t, i); });
        return r;
    };
    titel::Titelzeile z;
    z.id = id;
    z.Name = text(T::Name);
    z.Symbol = text(T::WKN);
    z.Boerse = text(T::Handelsplatz);
    z.Katalog = text(T::Katalog);
    z.Aktiv = M::Schalter(t, T::Aktiv);
    // Shown only for an active title: Aktiv false with BidAsk true gives false here, while the
    // stored BidAsk stays true.
    z.BidAsk = z.Aktiv && M::Schalter(t, T::BidAsk);
    return z;
}

void ZazuvurTitelbestand::Entferne(std::int32_t id) {
    const std::string k = Schluessel(id);
    if (!k.empty()) M::Titeldefinitionen.entferne(k);
}

void ZazuvurTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) {
    titelDef(id)[T::Katalog] = Wert::text(katalog);
}

std::vector<std::string> ZazuvurTitelbestand::Kataloge() const { return M::Kataloge.namen(); }

void ZazuvurTitelbestand::EntferneKatalog(const std::string& name) { M::Kataloge.entferne(name); }

Wert ZazuvurTitelbestand::Sichere(std::int32_t id) const { return titelDef(id); }

// Overwrites the whole definition of a title still listed; a deleted one is not added again but
// raises error 5.
void ZazuvurTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) { titelDef(id) = felder; }

bool ZazuvurTitelbestand::Verbunden() const {
    clZazuvurSession* s = M::Sitzung();
    // Without a session, or with any status other than 1, the answer is false.
    return s && s->Status() == 1;
}

void ZazuvurTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    // In place: the definition keeps its position in the list.
    Wert& t = titelDef(id);
    t[T::Aktiv] = Wert::boolesch(aktiv);
    t[T::BidAsk] = Wert::boolesch(bidAsk);
}

// Bid and ask follow the stored definition, so SetzeAufzeichnung must run first for a new choice
// to count. AbonniereTitel reports failure as false, which becomes an error here.
std::int32_t ZazuvurTitelbestand::Abonniere(std::int32_t id) {
    const Wert t = titelDef(id);
    if (!M::AbonniereTitel(t, M::Schalter(t, T::BidAsk)))
        throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return 0;
}

// Leaves Aktiv in the definition unchanged; SetzeAufzeichnung is what stores that.
std::int32_t ZazuvurTitelbestand::Kuendige(std::int32_t id) {
    M::StoppeAufzeichnung(titelDef(id));
    return 0;
}

void ZazuvurTitelbestand::TitelInfoAktualisieren() {
    if (Hauptfensteranzeige* f = M::Hauptfenster()) f->TitelInfoAktualisieren();
}

std::string ZazuvurTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t kursart) {
    Wert& t = titelDef(id);
    // No separator is added between the parts, so the folder must already end with one.
    return M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, kursart);
}

std::vector<std::int32_t> ZazuvurTitelbestand::Hauptkursarten() const {
    // Bid comes before ask here, unlike in the price-kind dialog's list.
    return {M::kursart::Bezahlt, M::kursart::Geld, M::kursart::Brief};
}

std::vector<std::int32_t> ZazuvurTitelbestand::Tiefenkursarten(std::int32_t) const { return {}; }

bool ZazuvurTitelbestand::VerschiebeTickdatei(std::int32_t, std::int32_t, const std::string&) { return false; }

std::int32_t ZazuvurTitelbestand::LoescheTickdateien(std::int32_t) { return 0; }

void ZazuvurTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) {
    const Wert t = titelDef(id);
    // The lambda refers to locals, so it must run before WriteNewHeader returns.
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, t, kursart); });
}

void ZazuvurTitelbestand::ErneuereKopfdaten(std::int32_t) {}

void ZazuvurTitelbestand::Speichere() { M::SpeichereTitelliste(); }

ZazuvurTitelbestand& ZazuvurTitel() {
    // Built at the first call and kept until the program ends, so ids stay valid when the manager
    // is opened again.
    static ZazuvurTitelbestand bestand;
    return bestand;
}

}  // namespace vqx::zazuvur
