/*
 * Keeps the order books of the subscribed instruments: quote records fill them, and GetData hands
 * out a copy with derived figures. A depth field number becomes a base venue and a level, and
 * WerteMarkttiefeAus then writes the record's prices and volumes to the slots of that level,
 * counted outward from the middle pair 9 and 10. Level 0 also feeds the last trade and the best
 * quotes. The field table is shared state and stays empty until LegeMarkttiefeFelderAn has run.
 */
#include "bis/markttiefe.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "bis/handelsvolumen.h"
#include "bis/modul.h"
#include "bis/serverzeit.h"
#include "bis/titeldef.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "recorder/marktiefe/tiefendaten.h"

namespace vqx::bis {
namespace {

// Per base venue ("#" + number) its depth fields, in the order they are
// subscribed (not level order).
std::unordered_map<std::string, std::vector<std::int16_t>>& tiefenfelder() {
    // Created at first use, so the start-up order of source files does not matter.
    static std::unordered_map<std::string, std::vector<std::int16_t>> t;
    return t;
}

// A whole number for a book slot; the platform rounds halves to even.
std::int32_t alsLong(float x) {
    // The negated comparison also catches NaN, which ends as the smallest number; casting NaN or a
    // value out of range would be undefined.
    if (!(x > -2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    // As a float this bound is 2147483648, so whatever passes the test fits the cast.
    if (!(x < 2147483647.0f)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(x));
}

// from_chars accepts no leading plus, so one is skipped first. The number must fill the whole
// trimmed text: with a 16-bit type "03" gives 3, "99999" raises Ueberlauf, and "x" or an empty
// text raises Typenkonflikt.
template <class T>
T zahl(const std::string& text) {
    const std::string t = trimme(text);
    T wert{};
    const char* anfang = t.data() + (!t.empty() && t.front() == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(anfang, t.data() + t.size(), wert);
    if (ec == std::errc::result_out_of_range) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    if (ec != std::errc() || p != t.data() + t.size() || anfang == t.data() + t.size())
        throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    return wert;
}

}  // namespace

namespace BIS_VQXModul {

void LegeMarkttiefeFelderAn() {
    auto& t = tiefenfelder();
    t.clear();
    t["#3"] = {99, 100, 101, 102, 103, 104, 105, 106, 107};
    t["#1"] = {180, 181, 182, 183, 257, 258, 259, 260, 261};
    t["#343"] = {250, 251, 252, 253, 254};
    t["#291"] = {267, 268, 269, 270, 271, 292, 293, 294, 295};
    t["#48"] = {376, 377, 378, 379, 380, 381, 382, 383, 384};
    t["#23"] = {272, 273, 274, 275};
    t["#284"] = {276, 277, 278, 279, 280, 287, 288, 289, 290};
}

// The pointer leads into the table itself and is valid only until LegeMarkttiefeFelderAn clears
// and refills it.
const std::vector<std::int16_t>* Markttiefefelder(std::int32_t handelsplatz) {
    const auto& t = tiefenfelder();
    auto it = t.find("#" + std::to_string(handelsplatz));
    return it == t.end() ? nullptr : &it->second;
}

void WerteMarkttiefeAus(clLevelIITitel& b, BISKursdaten& d, std::int16_t ebene) {
    float uhrzeit = d[BISKursdaten::Uhrzeit];
    const double zeit = Serverzeitstempel(uhrzeit, b.TimeDiff, 0);
    // The stamp call may have filled in a missing time, so the local value goes back into the
    // caller's record.
    d[BISKursdaten::Uhrzeit] = uhrzeit;
    b.LastDate = zeit;

    constexpr float N = NichtGesendet;
    if (ebene == 0) {
        const float letzter = d[BISKursdaten::Letzter];
        if (letzter != N) {
            const float umsatz = d[BISKursdaten::Umsatz];
            const float gesamt = d[BISKursdaten::Gesamtumsatz];
            // The rule compares with the previous trade, so the book's trade fields may be
            // overwritten only after this call. The last argument tells whether a new day began:
            // the whole part of a stamp is its day, so 45000.9 followed by 45001.1 gives true.
            const float v =
                Handelsvolumen({b.LastBezahlt, b.LetzterGesamtUmsatz, b.LetzterBezahltVol,
                                std::floor(b.LetzteAktualisierung) < std::floor(zeit)},
                               letzter, umsatz, gesamt);
            if (gesamt > 0) b.LetzterGesamtUmsatz = gesamt;
            b.LetzterBezahltVol = v;
            b.LastBezahltVol = alsLong(v);
            b.LastBezahlt = letzter;
        }
        if (d[BISKursdaten::Geld] != N) {
            b.LastGeld = d[BISKursdaten::Geld];
            b.SetKurs(9, b.LastGeld);
        }
        if (d[BISKursdaten::GeldVolumen] != N) {
            // The best volumes are rounded before they enter the book, so slot 9 and LastGeldVol
            // agree: 300.4 becomes 300 in both. Deeper levels keep the value as sent.
            b.LastGeldVol = alsLong(d[BISKursdaten::GeldVolumen]);
            b.SetVolume(9, static_cast<float>(b.LastGeldVol));
        }
        if (d[BISKursdaten::Brief] != N) {
            b.LastBrief = d[BISKursdaten::Brief];
            b.SetKurs(10, b.LastBrief);
        }
        if (d[BISKursdaten::BriefVolumen] != N) {
            b.LastBriefVol = alsLong(d[BISKursdaten::BriefVolumen]);
            b.SetVolume(10, static_cast<float>(b.LastBriefVol));
        }
    } else if (ebene > 0) {
        // Level 1 goes to ask slot 11 and bid slot 8, level 9 to the outer slots 19 and 0. A value
        // that was not sent leaves its slot as it was.
        if (d[BISKursdaten::Brief] != N) b.SetKurs(10 + ebene, d[BISKursdaten::Brief]);
        if (d[BISKursdaten::BriefVolumen] != N)
            b.SetVolume(10 + ebene, d[BISKursdaten::BriefVolumen]);
        if (d[BISKursdaten::Geld] != N) b.SetKurs(9 - ebene, d[BISKursdaten::Geld]);
        if (d[BISKursdaten::GeldVolumen] != N) b.SetVolume(9 - ebene, d[BISKursdaten::GeldVolumen]);
    }
    b.HasChanged = true;
    // Set last, because the day comparison above needs the time of the previous record.
    b.LetzteAktualisierung = zeit;
}

}  // namespace BIS_VQXModul

namespace AnfragenUndAuswertungen {

std::int16_t OrdneMarkttiefeFeldZu(std::int16_t& f) {
    const auto z = TiefenfeldZuordnung(f);
    if (!z) return 0;
    f = z->basis;
    return z->ebene;
}

}  // namespace AnfragenUndAuswertungen

// Leaves HasChanged as it is; resetting it is up to the caller.
Level2Daten clLevelIITitel::GetData() const {
    // The derived figures are the shell's, shared with every edition that
    // serves depth; they were worked out in Singles, so narrowing is exact.
    const marktiefe::Tiefendaten k = marktiefe::BuchKennzahlen(kurse_, volumen_);
    Level2Daten d;
    d.MaxVol = k.MaxVol;
    d.MinDiff = static_cast<float>(k.MinDiff);
    d.MaxKurs = static_cast<float>(k.MaxKurs);
    d.MinKurs = static_cast<float>(k.MinKurs);
    d.MaxVolBid = static_cast<float>(k.MaxVolBid);
    d.MaxVolAsk = static_cast<float>(k.MaxVolAsk);
    d.MaxKumVol = static_cast<float>(k.MaxKumVol);
    d.LastDatum = LastDate;
    d.L2Kurse = kurse_;
    d.L2Vol = volumen_;
    d.LBezahlt = LastBezahlt;
    d.LBezahltVol = LastBezahltVol;
    d.LGeld = LastGeld;
    d.LGeldVol = LastGeldVol;
    d.LBrief = LastBrief;
    d.LBriefVol = LastBriefVol;
    return d;
}

std::string clLevelIITitel::ParseSymbol(clTitelDef& t, const std::string& SymbolDef) {
    const auto teile = teileText(SymbolDef, ',');
    if (teile.size() < 4)
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    // All four numbers are converted before the first assignment, so a part that raises leaves
    // both objects unchanged. Parts after the fourth are ignored.
    const auto wkn = zahl<std::int32_t>(teile[1]);
    const auto hp = zahl<std::int16_t>(teile[0]);
    const auto k1 = zahl<std::int16_t>(teile[2]);
    const auto k2 = zahl<std::int16_t>(teile[3]);
    Symbol = SymbolDef;
    t.WKN = teile[1];
    t.Handelsplatz = Wert::text(teile[0]);
    t.ExpireDatum = Wert::text(teile[2]);
    t.ExpirePreis = Wert::text(teile[3]);
    t.UseMarkttiefe(true);
    // The key is built from the numbers, not the text: "3,846959,0,0" and "03,+846959,0,0" both
    // give "T-846959-3-0-0" and so mean one book, while Symbol keeps the spelling passed in.
    TitelID = BIS_VQXModul::BildeTitelschluessel(wkn, hp, k1, k2);
    return {};
}

void clLevelIITitel::SetAllData(bool WhichData, const std::array<float, 11>& KursData,
                                const std::array<float, 11>& VolData) {
    for (int k = 1; k <= 10; ++k) {
        // Element 1 is the best quote: ask slot 10 or bid slot 9. Element 10 is slot 19 or 0, and
        // element 0 is not read.
        const std::size_t slot = static_cast<std::size_t>(WhichData ? 9 + k : 10 - k);
        if (KursData[static_cast<std::size_t>(k)] >= 0)
            kurse_[slot] = KursData[static_cast<std::size_t>(k)];
        if (VolData[static_cast<std::size_t>(k)] >= 0)
            volumen_[slot] = VolData[static_cast<std::size_t>(k)];
    }
}

// A position outside 0 to 19 is ignored, so a level 10, which would mean slots 20 and -1, cannot
// write past the array.
void clLevelIITitel::SetKurs(std::int32_t Pos, float AktKurs) {
    if (Pos >= 0 && Pos <= 19) kurse_[static_cast<std::size_t>(Pos)] = AktKurs;
}

void clLevelIITitel::SetVolume(std::int32_t Pos, float AktVol) {
    if (Pos >= 0 && Pos <= 19) volumen_[static_cast<std::size_t>(Pos)] = AktVol;
}

}  // namespace vqx::bis
