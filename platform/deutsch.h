#pragma once
// The German number, date and time texts of the suite, pinned here and never
// taken from the process environment: the strike of an option title appears in
// file names and headers, so these bytes must not change with the machine.
//   decimal comma, no thousands separator when writing
//   short date "dd.MM.yyyy", long time "HH:mm:ss"
#include <string>
#include <string_view>

namespace vqx {

// The separators of these forms, for readers that take them as a parameter.
inline constexpr char DezimalTrennzeichen = ',';
inline constexpr char TausenderTrennzeichen = '.';
inline constexpr char DatumTrennzeichen = '.';
inline constexpr char ZeitTrennzeichen = ':';

// A number as text (the original's CStr of a double): shortest form with at
// most 15 significant digits, decimal comma, scientific form ("1E+15",
// "1,5E-05") for very large and very small values.
// `stellen` significant digits: 15 for a double, 7 for a single float.
std::string zahlText(double x, int stellen = 15);
// A fixed number of decimals, decimal comma ("12,50").
std::string zahlTextMitStellen(double x, int nachkomma);

// Reads a number written the German way (the original's CDbl): blanks around
// it, optional sign, "." as thousands separator (ignored), "," as decimal
// separator, optional exponent. False when the text is no number.
bool leseZahl(std::string_view text, double& wert);

std::string datumText(double ole);      // "dd.MM.yyyy"
std::string zeitText(double ole);       // "HH:mm:ss"
// The original's CStr of a date: only the date when the time is 00:00:00,
// only the time when the date part is 0, else "dd.MM.yyyy HH:mm:ss".
std::string datumZeitText(double ole);

// Reads a date and/or time text the German way (the original's CDate):
// "H:mm", "H:mm:ss", "d.M.yyyy", "d.M.yy" (00-29 → 20xx, 30-99 → 19xx) and a
// date followed by a blank and a time. A time alone gives a value below 1.
// False when the text is no valid date or time.
bool leseDatumZeit(std::string_view text, double& wert);

}  // namespace vqx
