/*
 * Holds one value of a fixed set of types, from empty and null through numbers, date, text and
 * truth value to an array of further values. The conversions to numbers and to bool meet in
 * alsDoppel, so its rules for null, text and truth values hold for them too. An array is owned by
 * its value and copied in depth, so two values never share elements. Conversions and array
 * accesses that do not fit raise Laufzeitfehler instead of returning a substitute.
 */
#include "core/wert.h"

#include <cmath>
#include <limits>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx {
namespace {

[[noreturn]] void typenkonflikt() {
    throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
}

[[noreturn]] void nullVerwendet() {
    throw Laufzeitfehler(fehlernr::NullVerwendet, "Unzulässige Verwendung von Null");
}

}  // namespace

Wert Wert::null() { return Wert(NullWert{}); }
Wert Wert::datum(double ole) { return Wert(DatumWert{ole}); }
Wert Wert::text(std::string utf8) { return Wert(std::move(utf8)); }
Wert Wert::boolesch(bool v) { return Wert(v); }

// The elements start out empty (Typ::Leer) and are filled through operator[].
Wert Wert::feld(std::int32_t untergrenze, std::size_t anzahl) {
    return feld(untergrenze, std::vector<Wert>(anzahl));
}

Wert Wert::feld(std::int32_t untergrenze, std::vector<Wert> elemente) {
    Wert w;
    auto f = std::make_unique<WertFeld>();
    f->untergrenze = untergrenze;
    f->elemente = std::move(elemente);
    w.inhalt_ = FeldZeiger{std::move(f)};
    return w;
}

Wert::Wert(const Wert& o) {
    // The array sits behind a unique pointer, so it is copied by building a new WertFeld; its
    // elements pass through this constructor again, down to any depth.
    if (auto* f = std::get_if<FeldZeiger>(&o.inhalt_))
        inhalt_ = FeldZeiger{std::make_unique<WertFeld>(*f->p)};
    else
        inhalt_ = std::visit(
            [](const auto& v) -> Inhalt {
                // Never reached at run time, but std::visit instantiates the lambda for every
                // alternative, and a FeldZeiger cannot be copied by returning it.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, FeldZeiger>)
                    return Inhalt{};
                else
                    return v;
            },
            o.inhalt_);
}

Wert& Wert::operator=(const Wert& o) {
    if (this != &o) {
        // The copy is complete before the old content goes. This keeps w = w[1] working, where the
        // source lies inside the array being replaced, and leaves the target unchanged if copying
        // throws.
        Wert kopie(o);
        *this = std::move(kopie);
    }
    return *this;
}

Wert::Typ Wert::typ() const {
    // Indexed by the variant's position, so the order must match the alternatives of Inhalt; a new
    // type has to be added at the same place in both.
    static constexpr Typ typen[] = {Typ::Leer,   Typ::Null,  Typ::Ganz16, Typ::Ganz32,
                                    Typ::Einzel, Typ::Doppel, Typ::Datum, Typ::Text,
                                    Typ::Bool,   Typ::Feld};
    return typen[inhalt_.index()];
}

std::string Wert::alsText() const {
    switch (typ()) {
        case Typ::Leer: return {};
        case Typ::Null: nullVerwendet();
        case Typ::Ganz16: return std::to_string(std::get<std::int16_t>(inhalt_));
        case Typ::Ganz32: return std::to_string(std::get<std::int32_t>(inhalt_));
        case Typ::Einzel:  // a single float shows its 7 significant digits
            return zahlText(std::get<float>(inhalt_), 7);
        case Typ::Doppel: return zahlText(std::get<double>(inhalt_));
        case Typ::Datum: return datumZeitText(std::get<DatumWert>(inhalt_).ole);
        case Typ::Text: return std::get<std::string>(inhalt_);
        case Typ::Bool: return std::get<bool>(inhalt_) ? "Wahr" : "Falsch";
        case Typ::Feld: break;
    }
    typenkonflikt();
}

// Empty counts as 0 and true as -1, while null and arrays raise. Text is tried as a number first
// and then as a truth word, trimmed and in any letter case: " Wahr " gives -1.
double Wert::alsDoppel() const {
    switch (typ()) {
        case Typ::Leer: return 0;
        case Typ::Null: nullVerwendet();
        case Typ::Ganz16: return std::get<std::int16_t>(inhalt_);
        case Typ::Ganz32: return std::get<std::int32_t>(inhalt_);
        case Typ::Einzel: return std::get<float>(inhalt_);
        case Typ::Doppel: return std::get<double>(inhalt_);
        case Typ::Datum: return std::get<DatumWert>(inhalt_).ole;
        case Typ::Bool: return std::get<bool>(inhalt_) ? -1 : 0;
        case Typ::Text: {
            const auto& s = std::get<std::string>(inhalt_);
            double v;
            if (leseZahl(s, v)) return v;
            std::string t = klein(trimme(s));
            if (t == "wahr" || t == "true") return -1;
            if (t == "falsch" || t == "false") return 0;
            typenkonflikt();
        }
        case Typ::Feld: break;
    }
    typenkonflikt();
}

float Wert::alsEinzel() const {
    double d = alsDoppel();
    // Only finite values can overflow: 1e39 raises, whereas infinities and NaN pass through to the
    // cast.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return static_cast<float>(d);
}

std::int32_t Wert::alsGanz32() const { return ganzzahl32(alsDoppel()); }
std::int16_t Wert::alsGanz16() const { return ganzzahl16(alsDoppel()); }

// Any number other than 0 is true. Text takes the way through alsDoppel, so "falsch" gives 0 and
// thus false, and text that is neither number nor truth word raises.
bool Wert::alsBool() const {
    if (typ() == Typ::Bool) return std::get<bool>(inhalt_);
    if (typ() == Typ::Feld) typenkonflikt();
    return alsDoppel() != 0;
}

const WertFeld& Wert::feldInhalt() const {
    auto* f = std::get_if<FeldZeiger>(&inhalt_);
    if (!f) typenkonflikt();
    return *f->p;
}

std::int32_t Wert::untereGrenze() const { return feldInhalt().untergrenze; }

std::int32_t Wert::obereGrenze() const {
    const auto& f = feldInhalt();
    // Lower bound 1 with 3 elements gives 3; an empty array gives one less than its lower bound,
    // so a loop from lower to upper bound does not run.
    return static_cast<std::int32_t>(f.untergrenze + static_cast<std::int64_t>(f.elemente.size()) - 1);
}

const Wert& Wert::operator[](std::int32_t index) const {
    const auto& f = feldInhalt();
    // Computed in 64 bits, so an extreme index cannot overflow the subtraction. With lower bound
    // 1, index 3 becomes position 2 and index 0 becomes -1, which is refused.
    std::int64_t i = static_cast<std::int64_t>(index) - f.untergrenze;
    if (i < 0 || i >= static_cast<std::int64_t>(f.elemente.size()))
        throw Laufzeitfehler(fehlernr::IndexAusserhalb, "Index außerhalb des gültigen Bereichs");
    return f.elemente[static_cast<std::size_t>(i)];
}

Wert& Wert::operator[](std::int32_t index) {
    // Casting const away is allowed because this overload runs only on a non-const value, which
    // owns the element.
    return const_cast<Wert&>(static_cast<const Wert&>(*this)[index]);
}

bool Wert::operator==(const Wert& o) const {
    // No conversion takes place: a 16-bit 5 and a 32-bit 5 are unequal. The std::get below relies
    // on both sides having the same type.
    if (typ() != o.typ()) return false;
    if (istFeld()) {
        const auto &a = feldInhalt(), &b = o.feldInhalt();
        // The lower bound counts as well, so equal elements starting at 0 and at 1 make different
        // arrays.
        return a.untergrenze == b.untergrenze && a.elemente == b.elemente;
    }
    return std::visit(
        [&](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, FeldZeiger>)
                return false;
            else
                return v == std::get<T>(o.inhalt_);
        },
        inhalt_);
}

}  // namespace vqx
