#pragma once
// The texts a DDE server delivers, read as numbers and dates. First the
// source's own separators (a title's Dezimalzeichen and Tausenderzeichen, or
// Datumzeichen and Zeitzeichen) become this PC's, scanning left to right
// (where both match, the decimal and the date separator win); carriage
// return, line feed and tab are dropped, and blanks too except in a date.
// Then the text must be one of these forms, with this PC's separators
// (German: "," "." "." ":"), nothing before or after:
//   number   an optional "+" or "-"; digits, in groups of three after the
//            first one to three when a thousands separator is used ("1.234.567",
//            not "1.2345"); a decimal separator and digits (".5" and "5," too);
//            an exponent "E" or "e" with an optional sign and digits
//            ("1,5E-3"). Beyond the range of a 32-bit float: no value.
//   date     "d.M.yyyy" or "d.M.yy" (00-29: 20xx, 30-99: 19xx), day, month,
//            year in this order whatever the separator; ISO "yyyy-MM-dd"
//   time     "H:mm" or "H:mm:ss" (hours 0-23, one or two digits each)
//   both     a date, blanks (or "T" after an ISO date), a time
// A date is whole days, a time alone the fraction of a day (as of 30.12.1899).
// A text longer than LaengsterWerttext characters is no value. No locale and
// no allocation per call.
#include <string>
#include <string_view>

#include "platform/deutsch.h"

namespace vqx::dde {

// This PC's separators: the pinned German ones; tests swap them.
struct Ortstrennzeichen {
    char dezimal = DezimalTrennzeichen;
    char tausender = TausenderTrennzeichen;
    char datum = DatumTrennzeichen;
    char zeit = ZeitTrennzeichen;
};

inline constexpr std::size_t LaengsterWerttext = 100;

bool LeseZahlwert(std::string_view text, std::string_view dezimal, std::string_view tausender,
                  const Ortstrennzeichen& ort, float& wert);

// `ohneLeerzeichen`: blanks are dropped too (a time alone).
bool LeseDatumwert(std::string_view text, std::string_view datum, std::string_view zeit, bool ohneLeerzeichen,
                   const Ortstrennzeichen& ort, double& wert);

// A number as this PC writes it: at most 15 significant digits, its decimal
// separator, no thousands separator, "1E+15" for large and small ones.
std::string ZahlAlsOrtstext(double x, const Ortstrennzeichen& ort);

}  // namespace vqx::dde
