/*
 * Lets the shared title dialogs work on rec_bis's global title and catalogue collections. A dialog
 * passes a number, Objekt turns it into the title object and checks that the collection still
 * holds it, and the method then reads or changes that object directly. Zeile and Entferne tolerate
 * an unknown number, while methods that go through pflicht throw error 5. A recording switch spans
 * several calls: Kuendige and Abonniere only take notes, and TitelInfoAktualisieren acts on them
 * and clears them. Changes to titles stay in memory until Speichere writes the list.
 */
#include "bis/verwaltung/bistitelbestand.h"

#include <algorithm>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "core/titeldateien.h"
#include "platform/fehler.h"

namespace vqx::bis {

namespace M = BIS_VQXModul;

namespace {
// A venue that cannot be read or named falls back to the name for 0, so a damaged title still gets
// its row.
std::string boerse(const clTitelDef& t) {
    try {
        return M::ErmittleHandelsplatzName(t.Handelsplatz.alsGanz32());
    } catch (const std::exception&) {
        return M::ErmittleHandelsplatzName(0);
    }
}

// A title whose key is empty gets it built from its fields and keeps it.
void mitSchluessel(clTitelDef& t) {
    if (!t.TitelIDText().empty()) return;
    // The assignment comes after all four conversions, so a field that is no number leaves TitelID
    // empty. The key under which the collection holds the title is not changed here.
    schritt([&] {
        t.TitelID = Wert::text(
            M::BildeTitelschluessel(Wert::text(t.WKN).alsGanz32(), t.Handelsplatz.alsGanz32(),
                                    t.ExpireDatum.alsGanz32(), t.ExpirePreis.alsGanz32()));
    });
}

// Compares objects, not keys: another title under the same key does not count. The search through
// the whole row finds a title whose TitelID differs from the key it is stored under.
bool imBestand(const std::shared_ptr<clTitelDef>& t) {
    if (M::Titelsammlung.finde(t->TitelIDText()) == t) return true;
    const auto& reihe = M::Titelsammlung.reihe();
    return std::find(reihe.begin(), reihe.end(), t) != reihe.end();
}
}  // namespace

std::int32_t BisTitelbestand::IdVon(const std::shared_ptr<clTitelDef>& t) const {
    return nummern_.Nummer(t);
}

std::shared_ptr<clTitelDef> BisTitelbestand::Objekt(std::int32_t id) const {
    auto t = nummern_.Objekt(id);
    // The number table can still know a title that was removed, so membership is checked on every
    // call.
    return t && imBestand(t) ? t : nullptr;
}

std::shared_ptr<clTitelDef> BisTitelbestand::pflicht(std::int32_t id) const {
    auto t = Objekt(id);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return t;
}

std::vector<std::int32_t> BisTitelbestand::Titel() const {
    std::vector<std::int32_t> ids;
    for (const auto& t : M::Titelsammlung.reihe()) {
        mitSchluessel(*t);
        ids.push_back(IdVon(t));
    }
    return ids;
}

std::optional<titel::Titelzeile> BisTitelbestand::Zeile(std::int32_t id) const {
    auto t = Objekt(id);
    if (!t) return std::nullopt;
    mitSchluessel(*t);
    titel::Titelzeile z;
    z.id = id;
    z.Name = t->Name;
    z.Symbol = t->WKN;
    z.Symbolnummer = t->SymbolNr.alsText();
    z.Boerse = boerse(*t);
    z.Katalog = t->Katalog;
    z.Aktiv = t->Aktiv();
    z.BidAsk = t->BidAsk;
    z.Prioritaet = t->BackfillPrioritaet;
    return z;
}

void BisTitelbestand::Entferne(std::int32_t id) {
    auto t = Objekt(id);
    if (!t) return;
    if (!M::Titelsammlung.entferne(t->TitelIDText())) {
        const auto& reihe = M::Titelsammlung.reihe();
        // For a title stored under another key than its TitelID, the position yields the key to
        // remove. The loop must stop there, because the removal changes the row it walks through.
        for (std::size_t i = 0; i < reihe.size(); ++i)
            if (reihe[i] == t) {
                M::Titelsammlung.entferne(M::Titelsammlung.schluessel(i));
                break;
            }
    }
}

void BisTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) {
    // Comes first, so an unknown number throws before a catalogue is added for it.
    pflicht(id)->Katalog = katalog;
    if (!M::Katalogsammlung.enthaelt(katalog)) M::Katalogsammlung.fuegeAn(katalog);
}

std::vector<std::string> BisTitelbestand::Kataloge() const { return M::Katalogsammlung.namen(); }

void BisTitelbestand::EntferneKatalog(const std::string& name) {
    M::Katalogsammlung.entferne(name);
}

Wert BisTitelbestand::Sichere(std::int32_t id) const { return pflicht(id)->WriteAllPara(); }

void BisTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) {
    auto t = pflicht(id);
    // The present recording state outlives the restore: a title switched off since the backup was
    // taken stays off.
    const bool aktiv = t->Aktiv();
    t->ReadAllPara(felder);
    t->Aktiv(aktiv);
}

bool BisTitelbestand::Verbunden() const { return static_cast<bool>(M::Transport); }

void BisTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    auto t = pflicht(id);
    t->Aktiv(aktiv);
    t->BidAsk = bidAsk;
}

std::int32_t BisTitelbestand::Abonniere(std::int32_t id) {
    auto t = pflicht(id);
    // A title that was on is already subscribed: no new request.
    if (auto it = std::find(warenAktiv_.begin(), warenAktiv_.end(), id); it != warenAktiv_.end()) {
        warenAktiv_.erase(it);
        return 0;
    }
    neuAktiv_.push_back(t);
    return 0;
}

// Must come before Abonniere in the same switch, or the title counts as new and is subscribed
// again.
std::int32_t BisTitelbestand::Kuendige(std::int32_t id) {
    warenAktiv_.push_back(id);
    return 0;
}

void BisTitelbestand::TitelInfoAktualisieren() {
    // Titles that were cancelled and not switched on again must be forgotten here, or a later
    // switch would take them for still subscribed.
    warenAktiv_.clear();
    if (!neuAktiv_.empty()) {
        // Emptied before the request is sent, so a call that arrives while it is being sent cannot
        // subscribe the same titles twice.
        const auto titel = std::move(neuAktiv_);
        neuAktiv_.clear();
        schritt([&] { M::InitialisiereDatenstrom(titel, false); });
    }
    // Needed for a switch that only deactivates, as no InitialisiereDatenstrom refreshes the
    // display then.
    if (M::Hauptfenster.TitelInfoAktualisieren) M::Hauptfenster.TitelInfoAktualisieren(false);
}

std::string BisTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t kursart) {
    auto t = pflicht(id);
    return M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart);
}

std::vector<std::int32_t> BisTitelbestand::Hauptkursarten() const {
    return {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::OpenInterest,
            kursart::BAVolumen};
}

// Bid and ask alternate from level 1 to 10, which gives 20 kinds, the same for every title.
std::vector<std::int32_t> BisTitelbestand::Tiefenkursarten(std::int32_t) const {
    std::vector<std::int32_t> arten;
    for (int n = 1; n <= 10; ++n) {
        arten.push_back(kursart::BidTiefe(n));
        arten.push_back(kursart::AskTiefe(n));
    }
    return arten;
}

std::string BisTitelbestand::Katalogordner(const std::string& katalog) {
    // The shared function takes a folder and a catalogue; the one in M starts from a title.
    return vqx::ErmittleTitelordner(M::Datenordner, katalog);
}

bool BisTitelbestand::VerschiebeTickdatei(std::int32_t id, std::int32_t kursart,
                                          const std::string& ziel) {
    auto t = pflicht(id);
    const std::string name = M::ErmittleDateiname(*t, kursart);
    // A kind without a file name has nothing to move and counts as success.
    if (name.empty()) return true;
    // The shared mover skips a file whose target is itself (the same
    // catalogue under "Alle Titel", or another spelling of its folder).
    return vqx::VerschiebeTickdatei(M::ErmittleTitelordner(*t), Katalogordner(ziel), name,
                                    " (" + t->Name + ")");
}

std::int32_t BisTitelbestand::LoescheTickdateien(std::int32_t id) {
    return M::LoescheTickdateien(*pflicht(id));
}

void BisTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) {
    auto t = pflicht(id);
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, *t, kursart); });
}

void BisTitelbestand::Speichere() { M::SpeichereTitelliste(); }

void BisTitelbestand::NeueStatusMeldung(const std::string& text) { M::NeueStatusMeldung(text); }

BisTitelbestand& BisTitel() {
    // Created at the first call and kept until the program ends, so all callers share the same
    // numbers and pending switch.
    static BisTitelbestand bestand;
    return bestand;
}

}  // namespace vqx::bis
