/*
 * Carries a title's state between the list file, the feed's command text and the depth display.
 * Loading runs ReadAllPara and then ErzeugeID, because the key is not stored but rebuilt from
 * symbol, type and market; saving takes the array from WriteAllPara. Depth setters and getters
 * share four arrays and go through stufe, which turns levels 1 to 10 into indexes 0 to 9 and
 * raises before an array is touched.
 */
#include "vodidaz/titelobjekt.h"

#include <cmath>
#include <limits>

#include "core/titelliste.h"
#include "platform/fehler.h"

namespace vqx::vodidaz {

std::size_t clTitelobjekt::stufe(std::int16_t ebene) {
    if (ebene < 1 || ebene > 10)
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return static_cast<std::size_t>(ebene - 1);
}

// Returns a copy shifted by one, so level 1 is at index 1; element 0 stays 0.
std::array<float, 11> clTitelobjekt::GetKursFeld(bool volumen, bool ask) const {
    const auto& feld = volumen ? (ask ? briefVol_ : geldVol_) : (ask ? briefKurs_ : geldKurs_);
    std::array<float, 11> kopie{};
    for (std::size_t i = 0; i < 10; ++i) kopie[i + 1] = feld[i];
    return kopie;
}

std::int32_t VolumenAlsGanz(float v) {
    if (std::isnan(v)) return 0;
    // The largest 32-bit value, 2147483647, becomes 2147483648 as a float; casting that back would
    // be undefined, so it is caught here. The lower limit is exact as a float and may pass to the
    // cast.
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(std::nearbyint(v));
}

std::int32_t clTitelobjekt::GetMTVol(bool ask, std::int16_t ebene) const {
    return VolumenAlsGanz((ask ? briefVol_ : geldVol_)[stufe(ebene)]);
}

float clTitelobjekt::GetMTKurs(bool ask, std::int16_t ebene) const {
    return (ask ? briefKurs_ : geldKurs_)[stufe(ebene)];
}

void clTitelobjekt::LöscheMT() {
    geldVol_.fill(-1);
    briefVol_.fill(-1);
}

// A float holds whole numbers exactly only up to 16777216: 16777217 comes back from GetMTVol as
// 16777216.
void clTitelobjekt::SetMTVolume(bool ask, std::int16_t ebene, std::int32_t volumen) {
    (ask ? briefVol_ : geldVol_)[stufe(ebene)] = static_cast<float>(volumen);
    NeueLevelIIData = true;
}

void clTitelobjekt::SetMTKurs(bool ask, std::int16_t ebene, float kurs) {
    (ask ? briefKurs_ : geldKurs_)[stufe(ebene)] = kurs;
    NeueLevelIIData = true;
}

// Symbol "SAP.xe", type 1 and market 213 give "SAP.xe@1@213". ID does not follow later changes to
// these fields until this runs again.
void clTitelobjekt::ErzeugeID() {
    ID = Symbol + "@" + std::to_string(TypNr) + "@" + std::to_string(BörsenplatzNr);
}

std::string clTitelobjekt::TitelActivationString() const {
    return "/symbol=" + Symbol + " /mkt=" + std::to_string(BörsenplatzNr) +
           " /sec=" + std::to_string(TypNr);
}

void clTitelobjekt::Aktiv(bool wert) {
    aktiv_ = wert;
    if (!wert) {
        VorigerLast = Leerwert;
        VorigerBid = Leerwert;
        VorigerAsk = Leerwert;
        VorigesMDVorzeichen = 0;
    }
}

// Elements 5, 6 and 15 are left unset. The positions are the file format and must match those in
// ReadAllPara.
Wert clTitelobjekt::WriteAllPara() const {
    Wert para = Wert::feld(0, 16);
    para[0] = Wert::text(Symbol);
    para[1] = Wert::text(Börsenplatz);
    para[2] = Wert::text(Typ);
    para[3] = Wert::ganz32(BörsenplatzNr);
    para[4] = Wert::ganz32(TypNr);
    para[7] = Wert::boolesch(aktiv_);
    para[8] = Wert::boolesch(BidAsk);
    para[9] = Wert::text(Katalog);
    para[10] = Wert::ganz32(flags);
    para[11] = Wert::text(Dateiname);
    para[12] = Wert::text(FullName);
    para[13] = Wert::boolesch(UseMarkttiefe);
    para[14] = Wert::doppel(ZeitKorrektur);
    return para;
}

void clTitelobjekt::ReadAllPara(const Wert& para) {
    // Elements in index order; a list written by an older version may end
    // early: what it has is taken, the rest keeps its start value.
    auto da = [&](std::int32_t i) { return i >= para.untereGrenze() && i <= para.obereGrenze(); };
    if (!da(0)) return;
    Symbol = para[0].alsText();
    if (!da(1)) return;
    Börsenplatz = para[1].alsText();
    if (!da(2)) return;
    Typ = para[2].alsText();
    if (!da(3)) return;
    BörsenplatzNr = para[3].alsGanz32();
    if (!da(4)) return;
    TypNr = para[4].alsGanz32();
    // Elements 5 and 6 are passed over, as WriteAllPara puts nothing there.
    if (!da(7)) return;
    aktiv_ = para[7].alsBool();  // directly: a loaded title keeps Leerwert as its previous prices
    if (!da(8)) return;
    BidAsk = para[8].alsBool();
    if (!da(9)) return;
    Katalog = para[9].alsText();
    if (!da(10)) return;
    flags = para[10].alsGanz32();
    if (!da(11)) return;
    Dateiname = para[11].alsText();
    if (!da(12)) return;
    FullName = para[12].alsText();
    if (!da(13)) return;
    UseMarkttiefe = para[13].alsBool();
    if (!da(14)) return;
    // Added to every stamp: what is no number, or no correction of a clock,
    // is damage like a value of the wrong kind.
    const double korrektur = para[14].alsDoppel();
    // Tested before the assignment, so a refused value never reaches the field.
    if (!titellistendatei::zeitkorrekturMoeglich(korrektur))
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    ZeitKorrektur = korrektur;
}

// Depth kinds count downwards: -100 is index 0, -220 is index 120. Other kinds get an entry,
// initially false, on first request.
bool* clTitelobjekt::KonsistenzFlag(std::int32_t k) {
    if (k >= 0 && k <= 20) return &geprueft_[static_cast<std::size_t>(k)];
    if (k <= -100 && k >= -220) return &geprueftTiefe_[static_cast<std::size_t>(-100 - k)];
    return &geprueftWeitere_[k];  // node-based: the address stays valid
}

}  // namespace vqx::vodidaz
