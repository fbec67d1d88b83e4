/*
 * Holds one title's state: its stored options, its per-kind check flags and the data of its
 * running subscription. Abonniert() opens a subscription by first clearing the previous one
 * through EndeAbo(), and setzeAktiv(false) ends it the same way. In between, the Merke methods
 * collect live trades and stamps, and ignore calls while no subscription runs. WriteAllPara and
 * ReadAllPara carry the options through a nested array whose element positions both must agree on.
 */
#include "ib/kern/titelobjekt.h"

#include <chrono>

#include "core/titelliste.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/uhr.h"

namespace vqx {

// Shifts the lower range by 220 to get an index from 0 to 120. The pointer leads into the title
// itself, so it must not be used after the title is gone.
bool* clTitelobjekt::KonsistenzFlag(std::int32_t k) {
    if (k >= 0 && k <= 20) return &geprueft_[static_cast<std::size_t>(k)];
    if (k >= -220 && k <= -100) return &geprueftTiefe_[static_cast<std::size_t>(k + 220)];
    return nullptr;
}

bool clTitelobjekt::KonsistenzGecheckt(std::int32_t k) const {
    // The cast only reuses the range check of the non-const method; the flag is read and never
    // written through it.
    bool* f = const_cast<clTitelobjekt*>(this)->KonsistenzFlag(k);
    if (!f) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return *f;
}

void clTitelobjekt::setzeKonsistenzGecheckt(std::int32_t k, bool wert) {
    bool* f = KonsistenzFlag(k);
    if (!f) throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    *f = wert;
}

void clTitelobjekt::Abonniert() {
    // Must come first: it clears aboLaeuft_ and restarts the junctions, so called later it would
    // undo the start made below.
    EndeAbo();
    // The live road stamps a tick with the second it arrives in.
    for (auto& n : naht_) n.stempeltBeiAnkunft();
    aboLaeuft_ = true;
    // Counts starts only and isn't reset by EndeAbo(), so a number noted with earlier work tells
    // whether it belongs to the present subscription.
    ++abonnements_;
}

// Can be called repeatedly or with no subscription running. The clock books, the check flags and
// the Nachtrag entries are left alone because they outlast a subscription.
void clTitelobjekt::EndeAbo() {
    aboLaeuft_ = false;
    for (auto& n : naht_) n.neuesAbo();
    liveHandel_.clear();
    // clear() alone keeps the capacity, so this asks for the memory of up to 512 trades back from
    // a title that may stay idle.
    liveHandel_.shrink_to_fit();
    liveHandelUhr_.clear();
    liveHandelUhr_.shrink_to_fit();
    fruehesterLive_ = {};
    ersterLive_ = {};
    Uhrversatz.reset();
}

Nahtstelle* clTitelobjekt::Naht(std::int32_t k) {
    // Kinds count from 1 and the array from 0: kind 1 is entry 0 and kind 3 is entry 2. Callers
    // must check for nullptr.
    if (k < 1 || k > static_cast<std::int32_t>(naht_.size())) return nullptr;
    return &naht_[static_cast<std::size_t>(k - 1)];
}

Uhrbuch* clTitelobjekt::Uhrbuecher(std::int32_t k) {
    if (k < 1 || k > static_cast<std::int32_t>(uhrbuch_.size())) return nullptr;
    return &uhrbuch_[static_cast<std::size_t>(k - 1)];
}

std::string* clTitelobjekt::UhrbuchGelesenAus(std::int32_t k) {
    if (k < 1 || k > static_cast<std::int32_t>(uhrbuchDatei_.size())) return nullptr;
    return &uhrbuchDatei_[static_cast<std::size_t>(k - 1)];
}

void clTitelobjekt::MerkeLiveHandel(const Tickdatensatz& s) {
    if (!aboLaeuft_ || liveHandel_.size() >= HoechsteLiveHandel) return;
    liveHandel_.push_back(s);
    // Pushed together with the trade, so both lists have the same length and an index means the
    // same trade in each. The difference stays about constant while the clock runs normally:
    // 1000000 - 400000 gives 600000, and a clock set back 5 seconds then gives 595000.
    liveHandelUhr_.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count() - monotonMs());
}

void clTitelobjekt::MerkeLiveStempel(std::int32_t k, double zeitpunkt) {
    if (!aboLaeuft_ || k < 1 || k > static_cast<std::int32_t>(fruehesterLive_.size())) return;
    double& f = fruehesterLive_[static_cast<std::size_t>(k - 1)];
    // A stored 0 means no record yet. This has to run before the minimum is updated, which ends
    // that state. With stamps 10, 12 and 9 the first record stays 10, while the earliest goes from
    // 10 to 9.
    if (f == 0)
        ersterLive_[static_cast<std::size_t>(k - 1)] = {
            zeitpunkt,
            std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count(),
            monotonMs()};
    if (f == 0 || zeitpunkt < f) f = zeitpunkt;
}

clTitelobjekt::ErsterLive clTitelobjekt::ErsterLiveSatz(std::int32_t k) const {
    // An unknown kind gives the same all-zero record as a kind with no live record yet, so callers
    // can't tell the two apart.
    if (k < 1 || k > static_cast<std::int32_t>(ersterLive_.size())) return {};
    return ersterLive_[static_cast<std::size_t>(k - 1)];
}

double clTitelobjekt::FruehesterLiveStempel(std::int32_t k) const {
    if (k < 1 || k > static_cast<std::int32_t>(fruehesterLive_.size())) return 0;
    return fruehesterLive_[static_cast<std::size_t>(k - 1)];
}

void clTitelobjekt::setzeAktiv(bool wert) {
    aktiv_ = wert;
    if (!wert) {
        // Only the previous values are reset after this; LastPrice, BidPrice and AskPrice keep the
        // last quote. Switching on clears nothing.
        EndeAbo();
        VorigerLast = Leerwert;
        VorigerBid = Leerwert;
        VorigerAsk = Leerwert;
        VorigesMDVorzeichen = 0;
    }
}

std::string clTitelobjekt::GetTitelInfo() const {
    if (IstLokalesSymbol)
        return "Lokales Symbol: " + Symbol + "," + Typ + "," + Börsenplatz + "," + Währung;
    // The currency appears twice, after the exchange and again before the multiplier. Tests
    // compare the whole text, so the order is fixed.
    return "Underlying: " + Symbol + "," + Typ + "," + Börsenplatz + "," + Währung + "," +
           Laufzeit + "," + zahlText(Basispreis) + "," + Ausübungsrecht + "," + Währung + "," +
           Multiplikator;
}

Wert clTitelobjekt::WriteAllPara() const {
    Wert p = Wert::feld(0, 18);
    p[0] = Wert::text(Symbol);
    p[1] = Wert::text(Börsenplatz);
    p[2] = Wert::text(Typ);
    p[3] = Wert::text(Laufzeit);
    p[4] = Wert::doppel(Basispreis);
    p[5] = Wert::text(Ausübungsrecht);
    p[6] = Wert::text(Währung);
    p[7] = Wert::boolesch(aktiv_);
    p[8] = Wert::boolesch(BidAsk);
    p[9] = Wert::text(Katalog);
    p[10] = Wert::ganz32(Flags);
    p[11] = Wert::text(Dateiname);
    p[12] = Wert::doppel(StartZeit);
    p[13] = Wert::boolesch(UseMarkttiefe);
    p[14] = Wert::boolesch(NegativeWerteErlaubt);
    // Sits at [15][1], between the time correction and the priority. The multiplier and the
    // local-symbol flag are stored nowhere else.
    Wert kontrakt = Wert::feld(0, 3);
    kontrakt[0] = Wert::text(Multiplikator);
    kontrakt[1] = Wert::boolesch(IstLokalesSymbol);
    kontrakt[2] = Wert::boolesch(UseGesamtVol);
    Wert e15 = Wert::feld(0, 3);
    e15[0] = Wert::doppel(ZeitKorrektur);
    e15[1] = std::move(kontrakt);
    e15[2] = Wert::ganz16(BackfillPrioritaet);
    p[15] = std::move(e15);
    p[16] = Wert::boolesch(DontUseGesamtVol);
    return p;  // element 17 stays empty
}

// Assigns field by field, so an exception leaves a mix of new and old values; a caller that needs
// all or nothing must load into a separate title. UseGesamtVol isn't touched.
void clTitelobjekt::ReadAllPara(const Wert& p) {
    Symbol = p[0].alsText();
    Börsenplatz = p[1].alsText();
    Typ = p[2].alsText();
    Laufzeit = p[3].alsText();
    Basispreis = p[4].alsDoppel();
    Ausübungsrecht = p[5].alsText();
    Währung = p[6].alsText();
    aktiv_ = p[7].alsBool();  // directly: no reset of the live state
    BidAsk = p[8].alsBool();
    Katalog = p[9].alsText();
    Flags = p[10].alsGanz32();
    Dateiname = p[11].alsText();
    StartZeit = titellistendatei::gespeichertesDatum(p[12].alsDoppel());
    UseMarkttiefe = p[13].alsBool();
    NegativeWerteErlaubt = p[14].alsBool();

    // Reset before element 15 is accessed, so these defaults hold when that element is missing, is
    // no array or has no contract array inside.
    Multiplikator.clear();
    IstLokalesSymbol = false;
    const Wert& e15 = p[15];
    if (e15.istFeld()) {
        ZeitKorrektur = titellistendatei::gespeicherteZeitkorrektur(e15[0].alsDoppel());
        const Wert& kontrakt = e15[1];
        if (kontrakt.istFeld()) {
            Multiplikator = kontrakt[0].alsText();
            IstLokalesSymbol = kontrakt[1].alsBool();
        }
        // Needs an upper bound of at least 2. With a shorter array, or none, the title keeps the
        // priority it had, unlike the correction, which becomes 0 when element 15 is no array.
        if (e15.obereGrenze() > 1) BackfillPrioritaet = e15[2].alsGanz16();
    } else {
        ZeitKorrektur = 0;
    }
    // An upper bound of 15 means 16 elements and no stored option, hence false. From 17 elements
    // on, index 16 exists and is read.
    if (p.obereGrenze() <= 15)
        DontUseGesamtVol = false;
    else
        DontUseGesamtVol = p[16].alsBool();
}

}  // namespace vqx
