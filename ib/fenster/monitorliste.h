#pragma once
// The rows of the tick monitor, without widgets. Two modes:
//   log (statisch false): every tick appends a row, newest last; past 2000
//     rows the oldest 1000 go at once;
//   quote list (statisch true): one row per title, keyed "#" + id; a tick
//     only writes the next texts into hidden cell tags, and Aktualisiere (the
//     300 ms refresh) makes them visible in one pass, so a burst of ticks costs
//     no repainting.
// A Beobachter (the table model) hears of every change of the row set.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace vqx {

class clTitelobjekt;

struct Monitorzelle {
    std::string text;
    std::string tag;  // quote list: the next text, shown at the refresh
};

struct Monitorzeile {
    std::string text;        // column "Name": the tick-file base name
    std::string schluessel;  // quote list: "#" + id; log: empty
    std::string tag;         // "!" after every update; the refresh clears it
    std::vector<Monitorzelle> zellen;  // zellen[0] is cell 1 ("WKN")
    int nachkommastellen = 0;          // quote list: most decimals seen in the row
};

// The text form of a 32-bit float (up to 7 significant digits, decimal comma).
std::string einzelText(float x);
// A price with exactly d decimals ("101,50").
std::string kursMitStellen(float kurs, int stellen);
// A volume: from 1000 on with thousands dots and no decimals, else plain.
std::string volumenText(float volumen);

class Monitorliste {
public:
    static constexpr int LogGrenze = 2000;     // more rows than this...
    static constexpr int LogEntfernen = 1000;  // ...drop this many oldest

    class Beobachter {
    public:
        virtual ~Beobachter() = default;
        virtual void vorEinfuegen(int zeile) = 0;  // one row at `zeile`
        virtual void nachEinfuegen() = 0;
        virtual void vorEntfernen(int von, int bis) = 0;  // rows von..bis
        virtual void nachEntfernen() = 0;
        virtual void vorZuruecksetzen() = 0;
        virtual void nachZuruecksetzen() = 0;
        virtual void geaendert(int von, int bis) = 0;  // visible texts of rows von..bis
    };

    void setzeBeobachter(Beobachter* b) { beobachter_ = b; }

    // The locale's decimal separator; this program pins the German comma.
    std::string Dezimaltrenner = ",";

    bool statisch() const { return statisch_; }
    // Column count of a mode: "Name" and the cells.
    static int spaltenzahl(bool statisch) { return statisch ? 10 : 8; }

    // Empties the list and switches the mode; the quote list gets a row for
    // every active title of IBModul::Titelsammlung.
    void RefreshListe(bool statisch);

    // One tick (Kursart: 1 Bezahlt, 2 Brief, 3 Geld, 5 BAV, 6 position,
    // -100 - n ask depth row n, -200 - n bid depth row n).
    void Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volumen,
                          bool wirdNichtGespeichert);

    // The quote list's refresh: tags of cells 3 to 9 become their texts.
    // Returns the number of rows refreshed; nothing happens in log mode.
    int Aktualisiere();

    int ErmittleNachkommastellen(float kurs) const;

    const std::deque<Monitorzeile>& zeilen() const { return zeilen_; }
    int zeilenzahl() const { return static_cast<int>(zeilen_.size()); }
    // Row of a key, -1 when there is none.
    int finde(const std::string& schluessel) const;

private:
    void fuegeAn(Monitorzeile zeile);
    static void ergaenzeZellen(Monitorzeile& z, bool statisch);

    bool statisch_ = false;
    std::deque<Monitorzeile> zeilen_;
    std::unordered_map<std::string, int> nachSchluessel_;
    Beobachter* beobachter_ = nullptr;
};

}  // namespace vqx
