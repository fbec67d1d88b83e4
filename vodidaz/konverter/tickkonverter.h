#pragma once
// The tick converter's work without widgets: comma-separated tick history
// files of the Vodidaz feed (".dat") into tick files, one append per record
// through the core writer with this edition's names and headers.
//
// A file: a header line whose first name is "type" (names compared in lower
// case) maps its price columns ("last" 1, "ask" 2, "bid" 3, with level II
// "ask"/"bid" and a level 1..99 as -100 - n and -200 - n; each followed by
// its volume column; "tind" marks rows "ind" to skip). Data rows: type "T"
// or "Q" (exact case), symbol, market, security type, unused, date
// ("dd.MM.yyyy" or "yyyy-MM-dd"), time ("HH:mm:ss"), then the mapped
// columns. A "T" row writes only its trade price, a "Q" row all but that;
// a price must be above 0, a volume above 0 unless zero volumes are kept.
// The stamp (date, time and the signed correction) must lie within the
// window's times of day. Numbers are read with a decimal point, whatever the
// user's regional settings, and with an exponent; a price as far as it reads
// as a number (as Val reads it). A price or volume that is no finite number
// or lies beyond a float's range is none: no record ever holds one.
//
// Rows that cannot be read (fewer than seven fields, a date, time, market or
// type that is no such thing, a price without its volume or with an
// unreadable one, a line over Zeilengrenze bytes) are skipped and counted;
// so is the row of an instrument beyond Titelgrenze in one file. Memory
// does not grow with a file's size: it is read in blocks, a line at most
// Zeilengrenze bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqx::vodidaz::konverter {

inline constexpr std::size_t Zeilengrenze = 64 * 1024;
inline constexpr std::size_t Titelgrenze = 100000;
// The fixed target folder below the program folder.
inline constexpr const char* Zielordnername = "VodidazTicks";

struct Spalte {
    std::size_t position = 0;
    std::int32_t kursart = 0;
};

struct Kopfzeile {
    bool typErkannt = false;  // the first name is "type"
    std::vector<Spalte> karte;
    std::optional<std::size_t> tind;  // the last "tind" column
};
Kopfzeile LeseKopfzeile(std::string_view zeile, bool mitLII);

// A date "dd.MM.yyyy" or "yyyy-MM-dd" and a time "HH:mm:ss" as an OLE date;
// nullopt when either is not such a valid date or time.
std::optional<double> LeseZeitpunkt(std::string_view datum, std::string_view zeit);
// A price: the number at the start of the text as Val reads it (blanks
// before it skipped, "1.5E2" is 150), 0 when there is none or it is beyond
// a float's range.
float LesePreis(std::string_view text);
// A volume: the whole field a number with a decimal point and an optional
// exponent, within a float's range; nullopt otherwise.
std::optional<float> LeseVolumen(std::string_view text);

struct Einstellungen {
    double start = 0;          // time of day (fraction of a day), "Börsenstart"
    double ende = 59.0 / 1440;  // "Börsenende"; set by the caller
    double korrektur = 0;       // signed, days
    bool mitNullVolumen = false;
    bool mitLII = false;
    std::string zielordner;  // ending in "/"
};

struct Dateiergebnis {
    bool kopfOk = false;        // header readable, with "type" and a known column
    std::int64_t geschrieben = 0;
    std::int64_t uebersprungen = 0;  // unreadable rows (see above)
    std::string fehler;         // the file could not be read
    bool abgebrochen = false;   // the run was ended from outside
    bool ok() const { return geschrieben > 0; }
};

// Called every `Meldeabstand` lines with the bytes read so far; false ends
// the file there (the user quit, the window went).
inline constexpr std::int64_t Meldeabstand = 100;
using Fortschritt = std::function<bool(std::int64_t bytesGelesen)>;

// Converts one file; the target folder is made when missing. Each record is
// appended on its own (open, append, close). The edition's status log gets
// one line naming the file, the records written and the rows skipped.
Dateiergebnis KonvertiereDatei(const std::string& pfad, const Einstellungen& e, const Fortschritt& fortschritt = {});

// The target folder: the program folder's "VodidazTicks/".
std::string Zielordner();

// The ".dat" files of a folder (any letter case), in the order the folder
// lists them; at most 10000.
std::vector<std::string> ListeDateien(const std::string& ordner, std::string* fehler = nullptr);

}  // namespace vqx::vodidaz::konverter
