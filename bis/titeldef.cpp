/*
 * Keeps the running state of one title and converts it to and from the parameter array used for
 * storage. Two flags gate the live side, one set by the subscription and one by activation, and
 * the seams to the back-fill are handed out only while both hold. Switching off and subscribing
 * anew both reset these seams and the size-1 quotes kept beside them. Depth levels exist only
 * while depth is switched on, and their getters and setters share one range check. Loading sets
 * the active flag directly, so it resets neither seams nor previous prices.
 */
#include "bis/titeldef.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include "core/titelliste.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx::bis {
namespace {

[[noreturn]] void ausserhalb() {
    throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
}

// Brings a value that may be held as text or number to text, so a loaded title has one form for
// it.
Wert textWert(const Wert& w) { return Wert::text(w.alsText()); }

}  // namespace

// Floors instead of truncating, so second 59 gives 0, second 60 gives 1, and a time just before
// 1970 gives -1.
std::int64_t Minute(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::minutes>(t.time_since_epoch()).count();
}

clTitelDef::clTitelDef() = default;

std::string clTitelDef::TitelIDText() const { return TitelID.alsText(); }
std::string clTitelDef::WKNIDText() const { return WKNID.alsText(); }

void clTitelDef::Aktiv(bool wert) {
    aktiv_ = wert;
    // Only switching off resets anything. The subscription flag stays set, so a title switched on
    // again gets its seams back, now in their fresh state.
    if (!wert) {
        VorigesMDVorzeichen = 0;
        VorigerAsk = Leerwert;
        VorigerBid = Leerwert;
        VorigerLast = Leerwert;
        for (auto& n : naehte_) n.neuesAbo();
        for (auto& e : einerkurse_) e = {};
    }
}

void clTitelDef::NeuesAbo() {
    abonniert_ = true;
    for (auto& n : naehte_) n.neuesAbo();
    for (auto& e : einerkurse_) e = {};
}

// Kinds 2 and 3 map to slots 0 and 1. Unlike the seam itself, the list is returned even while the
// title is inactive or not subscribed.
std::vector<Tickdatensatz>* clTitelDef::EinerkurseDerNaht(std::int32_t k) {
    if (k != 2 && k != 3) return nullptr;
    return &einerkurse_[static_cast<std::size_t>(k - 2)];
}

Nahtstelle* clTitelDef::Naht(std::int32_t k) {
    if (k < 1 || k > 4 || !abonniert_ || !aktiv_) return nullptr;
    return &naehte_[static_cast<std::size_t>(k - 1)];
}

bool clTitelDef::LiveBegonnen() const {
    if (!abonniert_ || !aktiv_) return false;
    for (const auto& n : naehte_)
        if (n.liveBegonnen()) return true;
    return false;
}

void clTitelDef::UseMarkttiefe(bool wert) {
    if (wert)
        tiefe_ = std::make_unique<Tiefe>();
    else
        tiefe_.reset();
}

// Checks before the callers index with level - 1, so level 1 is slot 0 and level 9 is slot 8. It
// is const yet returns a writable reference because the levels sit behind a pointer; the setters
// rely on that.
clTitelDef::Tiefe& clTitelDef::tiefe(std::int32_t level) const {
    if (!tiefe_ || level < 1 || level > 9) ausserhalb();
    return *tiefe_;
}

void clTitelDef::GetAskLevel(std::int32_t level, float& kurs, float& volumen) const {
    const auto& t = tiefe(level);
    kurs = t.askKurs[static_cast<std::size_t>(level - 1)];
    volumen = t.askVolumen[static_cast<std::size_t>(level - 1)];
}

void clTitelDef::GetBidLevel(std::int32_t level, float& kurs, float& volumen) const {
    const auto& t = tiefe(level);
    kurs = t.bidKurs[static_cast<std::size_t>(level - 1)];
    volumen = t.bidVolumen[static_cast<std::size_t>(level - 1)];
}

void clTitelDef::SetAskLevel(std::int32_t level, float kurs, float volumen) {
    auto& t = tiefe(level);
    if (kurs != -1.0f) t.askKurs[static_cast<std::size_t>(level - 1)] = kurs;
    if (volumen != -1.0f) t.askVolumen[static_cast<std::size_t>(level - 1)] = volumen;
}

void clTitelDef::SetBidLevel(std::int32_t level, float kurs, float volumen) {
    auto& t = tiefe(level);
    if (kurs != -1.0f) t.bidKurs[static_cast<std::size_t>(level - 1)] = kurs;
    if (volumen != -1.0f) t.bidVolumen[static_cast<std::size_t>(level - 1)] = volumen;
}

bool clTitelDef::PruefeHeader(std::int32_t k, const std::string& dateiname) const {
    // The flag starts as false, so the first question for such a kind is answered with true; the
    // file name plays no part here.
    if (k >= 1 && k <= 5) return !kopfGeprueft_[static_cast<std::size_t>(k - 1)];
    struct stat st {};
    if (::stat(dateiname.c_str(), &st) != 0) return false;
    const auto geschrieben = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // Counts minute boundaries, not elapsed time: a file written at 10:00:59 gives 2 at 10:02:59
    // and needs no check, but 3 at 10:03:00 and is checked.
    return Minute(uhr().jetzt()) - Minute(geschrieben) > 2;
}

void clTitelDef::PruefeHeader(std::int32_t k, const std::string&, bool wert) {
    // The argument means "still to be checked" while the array holds "already checked", hence the
    // negation. Other kinds store nothing, as their answer comes from the file's time.
    if (k >= 1 && k <= 5) kopfGeprueft_[static_cast<std::size_t>(k - 1)] = !wert;
}

bool* clTitelDef::KopfGeprueft(std::int32_t k) {
    return k >= 1 && k <= 5 ? &kopfGeprueft_[static_cast<std::size_t>(k - 1)] : nullptr;
}

bool* clTitelDef::MergeGeprueft(std::int32_t k) {
    return k >= 1 && k <= 5 ? &mergeGeprueft_[static_cast<std::size_t>(k - 1)] : nullptr;
}

void clTitelDef::ReadAllPara(const Wert& p) {
    SymbolNr = textWert(p[0]);
    WKN = p[1].alsText();
    Name = p[2].alsText();
    Katalog = p[3].alsText();
    Handelsplatz = textWert(p[4]);
    aktiv_ = p[5].alsBool();
    BidAsk = p[6].alsBool();
    zweiterSchalter_ = p[7].alsBool();
    // The contract codes keep their stored type, because their text form later depends on whether
    // they are floating-point numbers.
    ExpireDatum = p[8];
    ExpirePreis = p[9];
    TitelID = p[10];
    WKNID = p[11];
    // The server clock's offset (seconds), the day's volume so far and the
    // last update: a stored value that cannot be one (NaN, infinities,
    // 1e300) is damaged and reads as 0.
    const double versatz = p[12].alsDoppel();
    // One day has 86400 seconds. NaN fails the comparison and so also ends up as 0.
    TimeDiff = std::fabs(versatz) <= 86400 ? versatz : 0;
    const float umsatz = p[14].alsEinzel();
    LetzterGesamtUmsatz = std::isfinite(umsatz) ? umsatz : 0;
    LetzteAktualisierung = titellistendatei::gespeichertesDatum(p[15].alsDoppel());
    Dateiname = p[18].alsText();
    Format256 = p[19].alsBool();
    // Loading with depth on creates new, zeroed levels, so prices held before the call are lost.
    UseMarkttiefe(p[20].alsBool());
    // If element 21 is not an array, the priority the title already has stays.
    if (p[21].istFeld()) BackfillPrioritaet = p[21][0].alsGanz16();
}

Wert clTitelDef::WriteAllPara() const {
    Wert p = Wert::feld(0, 22);
    p[0] = SymbolNr;
    p[1] = Wert::text(WKN);
    p[2] = Wert::text(Name);
    p[3] = Wert::text(Katalog);
    p[4] = Handelsplatz;
    p[5] = Wert::boolesch(aktiv_);
    p[6] = Wert::boolesch(BidAsk);
    p[7] = Wert::boolesch(zweiterSchalter_);
    p[8] = ExpireDatum;
    p[9] = ExpirePreis;
    p[10] = TitelID;
    p[11] = WKNID;
    p[12] = Wert::doppel(TimeDiff);
    // A back-fill stored trades after the live road's last record: the next
    // start goes on from the last of them, so the day's next live trade is
    // not taken for its first (whose volume is the day's total).
    const auto& n = NachgetragenerHandel;
    // With a last update of 100.5 and a back-filled trade at 100.75 with day total 1200, the array
    // gets 1200 and 100.75. If that trade carried no total, the time still moves on but the old
    // volume is kept. The title's own members do not change.
    const bool nachgetragen = n.zeit > LetzteAktualisierung;
    p[14] = Wert::einzel(nachgetragen && n.gesamt > 0 ? n.gesamt : LetzterGesamtUmsatz);
    p[15] = Wert::doppel(nachgetragen ? n.zeit : LetzteAktualisierung);
    p[18] = Wert::text(Dateiname);
    p[19] = Wert::boolesch(Format256);
    p[20] = Wert::boolesch(UseMarkttiefe());
    p[21] = Wert::feld(0, {Wert::ganz16(BackfillPrioritaet), Wert::ganz16(0), Wert::ganz16(0)});
    return p;
}

namespace {
std::string kontraktcode(const Wert& w) {
    // Text and whole-number types pass through unchanged; only floating-point values are rounded,
    // so 12.7 becomes "13".
    if (w.typ() != Wert::Typ::Einzel && w.typ() != Wert::Typ::Doppel) return w.alsText();
    const double x = rundeHalbGerade(w.alsDoppel());
    // No number, or none a 64-bit whole number holds: the conversion would
    // be undefined.
    if (!(x >= -9.2e18 && x <= 9.2e18)) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return std::to_string(static_cast<long long>(x));
}
}  // namespace

std::string clTitelDef::ExpireDatumText() const { return kontraktcode(ExpireDatum); }
std::string clTitelDef::ExpirePreisText() const { return kontraktcode(ExpirePreis); }

}  // namespace vqx::bis
