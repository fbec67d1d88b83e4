#pragma once
// The viewer's operations on the session's tick file, without any widget:
// correction, deletion, row insertion, import, search and export. The dialogs
// collect the input and call these; each shows its own messages (through
// vqx::ZeigeMeldung / ZeigeSystemMeldung) and never raises.
//
// Whatever rewrites the whole file goes through SchreibeTickdateiUm
// (umschreiben.h). The in-place changes (the cut of the deletion, appending
// rows or imported records) hold the file against other writers as the
// rewrite does (Vorgangssperre); appending writes behind the last whole
// record and behind whatever another program appended meanwhile, and takes
// back its own records when a write fails.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vqx::Dateninspektor {

// ---- Correction -------------------------------------------------------------------

enum Korrekturart { Multiplizieren = 0, Dividieren = 1, Addieren = 2, Subtrahieren = 3 };
enum Preisfeld { Kurse = 0, Umsaetze = 1, DatumErsetzen = 2 };

// Every record with Startzeit <= date <= Endzeit: price or volume (Leerwert
// stays) changed by the kind and value, or its day replaced by the whole days
// of the value (time of day kept). A result beyond the 32-bit float range
// stops the correction with the file as it was.
void Datenkorrektur(const std::string& pfad, double Startzeit, double Endzeit, int Korrekturart,
                    double Korrekturwert, int Preisfeld);

// ---- Deletion ---------------------------------------------------------------------

// Kind 0: the rows `markiert`; 1: all but the newest Data1 records; 2: every
// record with Data1 <= date <= Data2; 3: the file is cut at row Data1 (in
// place). Kinds 0 to 2 drop empty records too.
void LoescheZeilen(const std::string& pfad, int Loeschart, double Data1, double Data2,
                   const std::vector<std::int64_t>& markiert);

// ---- Insertion --------------------------------------------------------------------

// `Anzahl` copies of row StartZeile in front of it (VorAktZeile) or behind
// it, or (AmEnde) copies of the last record appended; a file of the header
// alone gets records of now, price 1000, volume 0.
void ZeilenEinfuegen(const std::string& pfad, std::int64_t StartZeile, std::int32_t Anzahl, bool VorAktZeile,
                     bool AmEnde);

// ---- Import -----------------------------------------------------------------------

enum class Importplatz { Ende, Anfang, Ersetzen, Zeitblock };

// A name ending in ".vqx" (any case) is a tick file, every other a text file.
bool IstTickdateiName(const std::string& name);

// Reads the records of `QuellDatei` into the tick file at `platz`. Returns
// the number of records imported (0 also when the file was left alone).
// Records a tick file may not take (istSchreibbar) are left out; their
// number is said in one message after the import.
std::int64_t Importieren(const std::string& pfad, const std::string& QuellDatei, Importplatz platz);

// ---- Search -----------------------------------------------------------------------

struct Sucheinstellungen {
    int Suchart = 0;      // 0 Datum ... 6 Volumenänderung
    int Relation = 0;     // 0 gleich, 1 größer, 2 kleiner
    std::string Suchwert; // as typed
    double Suchdatum = 0;
    int Suchbereich = 0;  // 0 from the first record, 1 from the row after AktZeile
};

struct Suchergebnis {
    std::int64_t Zeile = -1;   // the hit, or -1
    bool abgebrochen = false;  // Escape
    bool nullDatum = false;    // stopped at a record dated 0
};

// Records between two looks at `escape`.
inline constexpr std::int64_t Escapeabstand = 2000;

// The look at Escape during a long read as the window takes it: events run
// (so that a key press reaches the application's filter) when the search
// asks, but not more often than every 10 ms of the monotonic clock, since
// letting events run costs as much as reading thousands of records;
// `gedrueckt` then says whether Escape came.
class Escapeblick {
public:
    static constexpr std::chrono::milliseconds Abstand{10};
    explicit Escapeblick(std::function<bool()> gedrueckt);
    bool operator()();

private:
    std::function<bool()> gedrueckt_;
    std::chrono::steady_clock::time_point letzte_;
};

// Reads the file from the start or from AktZeile + 1 for the first record
// that meets the condition. `escape` is asked every 2000 records; true ends
// the search. Errors show "Fehler beim Suchen aufgetreten: ".
Suchergebnis SucheDaten(const std::string& pfad, const Sucheinstellungen& e, std::int64_t AktZeile,
                        const std::function<bool()>& escape);

// The relation test of the search: 0 equal, 1 greater, 2 less.
bool VergleicheSuchwert(int relation, float suchwert, float wert);

// ---- Export -----------------------------------------------------------------------

// Writes the records dated within [Startzeit, Endzeit] (1e-7 day of
// tolerance) into the text file `Datei`, which is replaced only when it is
// complete; says how many were written. Returns that count (0 after an error).
std::int64_t Exportieren(const std::string& pfad, const std::string& Datei, double Startzeit, double Endzeit);

// "Export_" and the tick file's name, a ".vqx" (any case) at its end
// becoming ".txt".
std::string ExportVorschlag(const std::string& tickpfad);
// The chosen path, with ".txt" appended when its file name holds no ".".
std::string MitTextendung(const std::string& pfad);

// True when both paths name one existing file.
bool SelbeDatei(const std::string& a, const std::string& b);

namespace detail {
// Test seam: called after each block appended in place.
inline std::function<void()> g_nachAnhaengeblock;
}  // namespace detail

}  // namespace vqx::Dateninspektor
