/*
 * Holds the state of one title, converts its settings to and from the stored parameter array, and
 * keeps the titles in a collection. Whenever the stream of a title starts or ends, its junctions
 * are reset, so a back-fill does not join onto an earlier stream. The collection has two views
 * that must change together: reihe_ in load order and nachSchluessel_ by lower-case key. A title
 * needs its id before it is added, and afterwards the id should change through benenneUm only, or
 * the key no longer matches.
 */
#include "dave/titelobjekt.h"

#include "core/titelliste.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::dave {

// Setting the same value again leaves the junctions alone, so a merge under way is not disturbed.
// Switching off clears the previous prices even if the title was off already.
void clTitelobjekt::setzeAktiv(bool wert) {
    if (wert != aktiv_) neueNahtstellen();
    aktiv_ = wert;
    if (!wert) {
        abonniert_ = false;
        VorigesMDVorzeichen = 0;
        VorigerAsk = Leerwert;
        VorigerBid = Leerwert;
        VorigerLast = Leerwert;
    }
}

void clTitelobjekt::AboGesendet() {
    abonniert_ = true;
    aboSeitMs_ = monotonMs();
    neueNahtstellen();
}

void clTitelobjekt::AboBeendet() {
    abonniert_ = false;
    neueNahtstellen();
}

void clTitelobjekt::neueNahtstellen() {
    // Reset, not erased: a merge under way may hold one.
    for (auto& [art, naht] : nahtstellen_) naht.neuesAbo();
}

Nahtstelle& clTitelobjekt::Naht(std::int32_t k) {
    // Both roads stamp a trade with its whole second: the line's
    // milliseconds rounded (oleAusMillisekunden).
    return nahtstellen_.try_emplace(k, AufloesungSekunde).first->second;
}

// Maps a kind to one of three stores. Kinds 0 to 20 are the index themselves; for depth kinds -100
// gives index 0 and -220 gives 120, the last of 121 slots. Any other kind gets a map entry,
// created as false on first use.
bool* clTitelobjekt::KonsistenzFlag(std::int32_t k) {
    if (k >= 0 && k <= 20) return &geprueft_[static_cast<std::size_t>(k)];
    if (k <= -100 && k >= -220) return &geprueftTiefe_[static_cast<std::size_t>(-100 - k)];
    return &geprueftWeitere_[k];  // node-based: the address stays valid
}

// Must use the same ranges as KonsistenzFlag. It searches the map instead of indexing it, so
// asking creates no entry and an unknown kind counts as not checked.
bool clTitelobjekt::KonsistenzGecheckt(std::int32_t k) const {
    if (k >= 0 && k <= 20) return geprueft_[static_cast<std::size_t>(k)];
    if (k <= -100 && k >= -220) return geprueftTiefe_[static_cast<std::size_t>(-100 - k)];
    auto it = geprueftWeitere_.find(k);
    return it != geprueftWeitere_.end() && it->second;
}

void clTitelobjekt::setzeKonsistenzGecheckt(std::int32_t k, bool wert) {
    *KonsistenzFlag(k) = wert;
}

// Keeps the case as given; the collection folds it when comparing.
std::string clTitelobjekt::Schluessel(std::string_view symbol, std::string_view boerse) {
    std::string s(symbol);
    s += '#';
    s += boerse;
    return s;
}

// The positions are the file layout and have to match ReadAllPara. Slots 3 to 6 are not filled but
// hold their place, so the later indices stay where they are.
Wert clTitelobjekt::WriteAllPara() const {
    Wert para = Wert::feld(0, 16);
    para[0] = Wert::text(Symbol);
    para[1] = Wert::text(Börsenplatz);
    para[2] = Wert::text(TitelName);
    para[7] = Wert::boolesch(aktiv_);
    para[8] = Wert::boolesch(BidAsk);
    para[9] = Wert::text(Katalog);
    para[10] = Wert::ganz32(Flags);
    para[11] = Wert::text(Dateiname);
    para[12] = Wert::doppel(StartZeit);
    para[13] = Wert::boolesch(UseMarkttiefe);
    para[14] = Wert::boolesch(NegativeWerteErlaubt);
    // The last slot nests further values: the time correction, an array of options whose middle
    // element is a fixed 0, and the back-fill priority.
    para[15] = Wert::feld(0, {Wert::doppel(ZeitKorrektur),
                              Wert::feld(0, {Wert::boolesch(KeinNullVolumen), Wert::ganz16(0),
                                             Wert::boolesch(UseGesamtVol)}),
                              Wert::ganz16(BackfillPrioritaet)});
    return para;
}

void clTitelobjekt::ReadAllPara(const Wert& para) {
    Symbol = para[0].alsText();
    Börsenplatz = para[1].alsText();
    TitelName = para[2].alsText();
    aktiv_ = para[7].alsBool();  // directly: a loaded title keeps its previous prices at Leerwert
    BidAsk = para[8].alsBool();
    Katalog = para[9].alsText();
    Flags = para[10].alsGanz32();
    Dateiname = para[11].alsText();
    StartZeit = titellistendatei::gespeichertesDatum(para[12].alsDoppel());
    UseMarkttiefe = para[13].alsBool();
    NegativeWerteErlaubt = para[14].alsBool();
    const Wert& erweiterung = para[15];
    // Without the nested array only the time correction is reset; the options and the priority
    // keep the values the object has.
    if (!erweiterung.istFeld()) {
        ZeitKorrektur = 0;
        return;
    }
    ZeitKorrektur = titellistendatei::gespeicherteZeitkorrektur(erweiterung[0].alsDoppel());
    if (const Wert& optionen = erweiterung[1]; optionen.istFeld()) {
        KeinNullVolumen = optionen[0].alsBool();
        // A shorter array is accepted: upper bound 1 means there is no third element, and
        // UseGesamtVol stays as it is.
        if (optionen.obereGrenze() >= 2) UseGesamtVol = optionen[2].alsBool();
    }
    if (erweiterung.obereGrenze() >= 2) BackfillPrioritaet = erweiterung[2].alsGanz16();
}

// ---- The collection ----------------------------------------------------------------

std::string Titelsammlung_t::Vergleichsform(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        // At the first non-ASCII byte the partly folded copy is dropped and klein folds the whole
        // original. The cast is needed because char may be signed, and such bytes would then
        // compare as negative.
        if (static_cast<unsigned char>(c) >= 0x80) return klein(s);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}

bool Titelsammlung_t::fuegeAn(Zeiger titel) {
    if (!titel) return false;
    // The map gets a copy of the pointer, so titel can still be moved into reihe_. A key already
    // present leaves both views unchanged.
    auto [it, neu] = nachSchluessel_.emplace(Vergleichsform(titel->id), titel);
    if (!neu) return false;
    reihe_.push_back(std::move(titel));
    return true;
}

Titelsammlung_t::Zeiger Titelsammlung_t::finde(std::string_view schluessel) const {
    auto it = nachSchluessel_.find(Vergleichsform(schluessel));
    return it == nachSchluessel_.end() ? nullptr : it->second;
}

Titelsammlung_t::Zeiger Titelsammlung_t::finde(std::string_view symbol,
                                               std::string_view boerse) const {
    return finde(clTitelobjekt::Schluessel(symbol, boerse));
}

bool Titelsammlung_t::entferne(std::string_view schluessel) {
    auto it = nachSchluessel_.find(Vergleichsform(schluessel));
    if (it == nachSchluessel_.end()) return false;
    // Taken before the map entry goes: it identifies the title in reihe_ and keeps it alive until
    // the function ends.
    Zeiger t = it->second;
    nachSchluessel_.erase(it);
    for (auto r = reihe_.begin(); r != reihe_.end(); ++r)
        if (*r == t) {
            reihe_.erase(r);
            break;
        }
    return true;
}

bool Titelsammlung_t::benenneUm(std::string_view alt, const std::string& neu) {
    auto it = nachSchluessel_.find(Vergleichsform(alt));
    if (it == nachSchluessel_.end()) return false;
    Zeiger t = it->second;
    const std::string form = Vergleichsform(neu);
    // Only another title under the new key blocks the change. Going from "abc#XTR" to "ABC#XTR"
    // finds the title itself and is allowed.
    if (auto n = nachSchluessel_.find(form); n != nachSchluessel_.end() && n->second != t)
        return false;
    // The old entry goes first: with an unchanged lower-case form it would otherwise block the
    // emplace. reihe_ is not touched, so the title keeps its place.
    nachSchluessel_.erase(it);
    nachSchluessel_.emplace(form, t);
    t->id = neu;
    return true;
}

void Titelsammlung_t::leere() {
    reihe_.clear();
    nachSchluessel_.clear();
}

}  // namespace vqx::dave
