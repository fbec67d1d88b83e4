/*
 * Keeps one title's state and the collection that owns the titles. Its settings travel as one
 * array: WriteAllPara packs them and ReadAllPara fills a title from them, also from an older,
 * shorter layout. NeuesAbo draws a line under the ticks cached so far, and LiveBegonnen measures
 * the present subscription against that line. The collection holds each title twice, in order and
 * by symbol number, and both containers have to change together.
 */
#include "taipan/titeldef.h"

#include <algorithm>

#include "platform/fehler.h"
#include "platform/uhr.h"
#include "taipan/modul.h"

namespace vqx {

bool clTitelDef::DoNullVolTicksZusammenfassen(float volumen) const {
    return volumen == 0 && (TaiPanRTModul::Optionen.TicksZusammenfassen || NullVolTicksZusammenfassen);
}

bool* clTitelDef::KonsistenzFlag(std::int32_t k) {
    if (k >= 0 && k <= 20) return &geprueft_[static_cast<std::size_t>(k)];
    // The range -220..-100 is shifted to start at 0: kind -220 uses slot 0 and kind -100 slot 120,
    // the last of the 121.
    if (k >= -220 && k <= -100) return &geprueftTiefe_[static_cast<std::size_t>(k + 220)];
    return nullptr;
}

bool clTitelDef::KonsistenzGecheckt(std::int32_t k) const {
    bool* f = const_cast<clTitelDef*>(this)->KonsistenzFlag(k);
    if (!f) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return *f;
}

void clTitelDef::setzeKonsistenzGecheckt(std::int32_t k, bool wert) {
    bool* f = KonsistenzFlag(k);
    if (!f) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    *f = wert;
}

Nahtstelle* clTitelDef::NahtZu(std::int32_t k) {
    return k >= 0 && k < static_cast<std::int32_t>(Naht.size()) ? &Naht[static_cast<std::size_t>(k)] : nullptr;
}

namespace {
std::size_t gecacht(const clTitelDef& t, std::int32_t k) {
    for (const auto& [art, ticks] : t.cKursspeicher)
        if (art == k) return ticks.size();
    return 0;
}
}  // namespace

void clTitelDef::NeuesAbo() {
    for (std::size_t k = 0; k < Naht.size(); ++k) {
        Naht[k].neuesAbo();
        // The ticks of the old subscription stay in the cache, so their count is noted as the mark
        // that LiveBegonnen compares with.
        VorAboGecacht[k] = gecacht(*this, static_cast<std::int32_t>(k));
        LiveBeginnHinterStandMs[k] = 0;
    }
    AboSeitMs = monotonMs();
}

bool clTitelDef::LiveBegonnen(std::int32_t k) const {
    if (k < 0 || k >= static_cast<std::int32_t>(Naht.size())) return false;
    const auto i = static_cast<std::size_t>(k);
    // A tick still in the cache counts too: with 5 ticks noted by NeuesAbo, a sixth makes this
    // true before anything is written.
    return Naht[i].liveBegonnen() || gecacht(*this, k) > VorAboGecacht[i];
}

void clTitelDef::setzeAktiv(bool wert) {
    aktiv_ = wert;
    if (!wert) {
        VorigerLast = VorigerBid = VorigerAsk = Leerwert;
        VorigesMDVorzeichen = 0;
    }
}

Wert clTitelDef::WriteAllPara() const {
    // Indexes 0 to 13. Element 7 is left unset and ReadAllPara skips it; the positions are the
    // stored format and must not move.
    Wert p = Wert::feld(0, 14);
    p[0] = Wert::ganz32(SymbolNr);
    p[1] = Wert::text(WKN);
    p[2] = Wert::text(Name);
    p[3] = Wert::text(Katalog);
    p[4] = Wert::text(Börsenplatz);
    p[5] = Wert::boolesch(aktiv_);
    p[6] = Wert::boolesch(BidAsk);
    p[8] = Wert::boolesch(MarktTiefeSpeichern);
    p[9] = Wert::boolesch(NewHeaderFormat);
    p[10] = Wert::boolesch(NoWeekEnds);
    p[11] = Wert::boolesch(NullVolTicksZusammenfassen);
    p[12] = Wert::text(ISIN);
    p[13] = Wert::feld(0, {Wert::ganz16(BackfillPrioritaet), Wert::datum(ZugefuegtAm), Wert::ganz16(0)});
    return p;
}

void clTitelDef::ReadAllPara(const Wert& p) {
    // The number is overwritten too. For a title already in a Titelsammlung_t it has to stay the
    // same, because the key in nachNr_ does not follow.
    SymbolNr = p[0].alsGanz32();
    WKN = p[1].alsText();
    Name = p[2].alsText();
    Katalog = p[3].alsText();
    Börsenplatz = p[4].alsText();
    aktiv_ = p[5].alsBool();
    BidAsk = p[6].alsBool();
    if (p.obereGrenze() <= 8) {
        // Old layout: element 8 is a flag word.
        const std::int32_t flags = p[8].alsGanz32();
        MarktTiefeSpeichern = (flags & 1) != 0;
        NewHeaderFormat = (flags & 2) != 0;
    } else {
        MarktTiefeSpeichern = p[8].alsBool();
        NewHeaderFormat = p[9].alsBool();
        NoWeekEnds = p[10].alsBool();
    }
    NullVolTicksZusammenfassen = p[11].alsBool();
    ISIN = p[12].alsText();
    if (p[13].istFeld()) {
        BackfillPrioritaet = p[13][0].alsGanz16();
        ZugefuegtAm = p[13][1].alsDoppel();
    }
    // A stored date of 0 falls back to the member's default.
    if (ZugefuegtAm == 0) ZugefuegtAm = 36526.5;
}

namespace TaiPanRTModul {

bool Titelsammlung_t::fuegeAn(Zeiger t) {
    if (nachNr_.count(t->SymbolNr)) return false;
    // The map takes its copy first, since the move into reihe_ leaves t empty.
    nachNr_[t->SymbolNr] = t;
    reihe_.push_back(std::move(t));
    return true;
}

Titelsammlung_t::Zeiger Titelsammlung_t::finde(std::int32_t nr) const {
    auto it = nachNr_.find(nr);
    return it == nachNr_.end() ? nullptr : it->second;
}

bool Titelsammlung_t::entferne(std::int32_t nr) {
    auto it = nachNr_.find(nr);
    if (it == nachNr_.end()) return false;
    // This copy outlives the map entry, whose iterator is invalid after the erase, and identifies
    // the same object in reihe_.
    Zeiger t = it->second;
    nachNr_.erase(it);
    std::erase(reihe_, t);
    return true;
}

void Titelsammlung_t::leere() {
    reihe_.clear();
    nachNr_.clear();
}

}  // namespace TaiPanRTModul
}  // namespace vqx
