#pragma once
// The viewer's work on a tick file without any widget: the tick-file test and
// record count, the lookups by date, the targets of the step buttons and the
// start-date search, the texts of the grid's cells and its write-back of one
// edited cell. The window (frmDatenInspektor) and the operations call these.
//
// Rows are records counted from 0; row r is the 16 bytes at 856 + 16 r. A
// trailing fragment of fewer than 16 bytes is no row: nothing here reads or
// writes beyond the last whole record.
#include <cstdint>
#include <functional>
#include <string>

#include "core/tickfile/format.h"

namespace vqx::Hauptmodul {

// Whole records of a file of this length; 0 for a file without its header.
inline std::int64_t AnzahlSaetze(std::int64_t laenge) {
    return laenge < KopfLaenge ? 0 : (laenge - KopfLaenge) / SatzLaenge;
}

// The tick-file test on an open descriptor: at least the header (or, with
// `mitSaetzen`, more than the header) and the magic in its first 36 bytes.
// `anzahl` gets the whole records. Shows nothing.
bool IstTickdatei(int fd, bool mitSaetzen, std::int64_t* anzahl = nullptr);

// Record i into `satz`; false when fewer than 16 bytes are there.
bool LeseSatz(int fd, std::int64_t i, Tickdatensatz& satz);

// The index of the last non-empty record dated before D (1e-6 day of
// tolerance), searched back from the end in steps of 10,000; 0 when none.
std::int64_t AnzahlNachDatum(int fd, std::int64_t n, double D);

// From row s: forward the first row reaching D, backward the last row before
// D (steps of 50,000, then a walk record by record).
std::int64_t SucheZeileZuDatum(int fd, std::int64_t n, double D, std::int64_t s, bool vorwaerts);

// ---- Navigation --------------------------------------------------------------

enum class Zeiteinheit { Stunde = 0, Tag = 1, Woche = 2, Monat = 3 };

// The moment a step button aims at from a record dated d.
double Sprungziel(double d, Zeiteinheit einheit, bool vorwaerts);

// Where a step button leads from row `zeile`. `zeile` is -1 when the step
// finds no target and nothing moves: no usable date in the row (0, or outside
// the range of dates), no record before the moment backward, none at or
// after it forward, a read error. `neuLaden`: a forward step reached the last
// row, so the window first takes in the records appended meanwhile.
struct Zeitsprungziel {
    std::int64_t zeile = -1;
    bool neuLaden = false;
};
Zeitsprungziel Zeitsprung(int fd, std::int64_t n, std::int64_t zeile, Zeiteinheit einheit,
                          bool vorwaerts);

// The first row at or after D, probing every 250,000 records and then reading
// one block: -1 when nothing moves. `abbruch` is asked before each probe;
// when it says yes, `abgebrochen` is set and the search ends.
inline constexpr std::int64_t StartSuchschritt = 250000;
std::int64_t SucheStartZeile(int fd, double D, const std::function<bool()>& abbruch,
                             bool& abgebrochen);

// ---- Texts of the window -----------------------------------------------------

// "0", "0.0" ... "0.000000": the price pattern with that many decimals.
std::string Zahlenformat(int nachkomma);
int NachkommaVon(const std::string& zahlenformat);
// The "+" (mehr) and "-" buttons.
std::string NaechstesZahlenformat(const std::string& zahlenformat, bool mehr);

// Decimals a price shows in its shortest text (7 significant digits).
int Nachkommastellen(float kurs);
// The pattern for the file's prices, from its first and last 5,000 records.
std::string BerechneZahlenFormat(int fd);

// "dd.MM.yyyy HH:mm:ss"; a time outside the range of dates (a damaged
// record) shows UngueltigesDatum.
inline constexpr const char* UngueltigesDatum = "Ungültiges Datum";
std::string ZelleDatum(double zeitpunkt);
// "K/A" for Leerwert, else the price with the pattern's decimals.
std::string ZelleKurs(float kurs, const std::string& zahlenformat);
// "K/A" for Leerwert, thousands separated from 1,000 on, else the number.
std::string ZelleVolumen(float volumen);
// The text of a cell (column 0 date, 1 price, 2 volume) of a record.
std::string ZellenText(const Tickdatensatz& satz, int spalte, const std::string& zahlenformat);

// A whole number with "." between thousands, at least `mindestStellen` digits.
std::string Tausender(std::int64_t wert, int mindestStellen = 1);
// "12.345 Kurse (193,8KB)"
std::string DateiInfoText(std::int64_t anzahl, std::int64_t groesse);
// The path shortened for the window's title line.
std::string Anzeigepfad(const std::string& pfad);

// ---- Editing one cell ----------------------------------------------------------

// The check before an edited cell is taken: a date for column 0, a number
// that fits a 32-bit float for columns 1 and 2.
bool PruefeZelle(int spalte, const std::string& text);

// Writes the edited cell of row r (0 <= r < n) into its 16-byte slot and
// nowhere else. False when nothing was written.
bool SchreibeZelle(int fd, std::int64_t n, std::int64_t r, int spalte, const std::string& text);

}  // namespace vqx::Hauptmodul
