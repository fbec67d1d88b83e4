#pragma once
// The rows of the tick monitor, without widgets and without an edition (what
// differs between the editions is a Monitorart). Two modes:
//   log (statisch false): every tick appends a row, newest last; past the
//     edition's limit the oldest rows go in one cut;
//   quote list (statisch true): one row per title, found by its key; a tick
//     only writes the next texts into hidden cell tags, and Aktualisiere (the
//     300 ms refresh) makes them visible in one pass, so a burst of ticks costs
//     no repainting.
// A Beobachter (the table model) hears of every change of the row set.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vqx {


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

// What a row shows of its title.
struct Monitortitel {
    std::string schluessel;  // the quote list's row key
    std::string name;        // column "Name"
    std::string wkn;         // cell 1
    std::string boerse;      // cell 2
};

// Where the values of a price kind go: cells 1 to 9, 0 for none.
struct Kursartspalten {
    std::int16_t kursart = 0;
    int logKurs = 0;       // log: the price
    int listeKurs = 0;     // quote list: the price...
    int listeVolumen = 0;  // ...and the volume
    std::string logVolumenZusatz = {};  // log: after the volume (" (OI)")
};

// What the editions' monitors do differently. Market depth is the same
// everywhere: kinds -100 - n (ask row n) and -200 - n (bid row n) go to the
// log's "Brief" and "Geld" and never into the quote list.
struct Monitorart {
    std::vector<Kursartspalten> kursarten;  // kinds not listed show no price
    int logGrenze = 2000;   // more rows than this...
    int logEntfernen = 0;   // ...drop this many oldest
    bool logZeitMitDatum = false;  // the log's "Zeit": date and time, else the time
    std::string logZeitSpalte = "Zeit";  // the caption of the log's time column
    // The log's volume: with thousands dots from 1000 on (volumenText), else
    // the plain text of the float (einzelText).
    bool logVolumenTausender = true;
    // "Name" and cell 1 of a new log row (the depth row, a tick not stored).
    std::function<void(Monitorzeile&, const Monitortitel&, std::int16_t kursart, bool nichtGespeichert)>
        logBeschriftung;
    // The quote list's rows: the active titles in list order.
    std::function<std::vector<Monitortitel>()> aktiveTitel;
    // Settings under "Kelmoran": the mode (key "Statisch") and the column widths.
    std::string sektion;
    std::string listenSektion;
};

// The text form of a 32-bit float (up to 7 significant digits, decimal comma).
std::string einzelText(float x);
// A price with exactly d decimals ("101,50").
std::string kursMitStellen(float kurs, int stellen);
// A volume: from 1000 on with thousands dots and no decimals, else plain.
std::string volumenText(float volumen);
// The key column of a log row: the title's number, for a depth level with
// its rank (kinds -200 - n: " (Bid n)", -100 - n: " (Ask n)").
std::string schluesselMitRang(const std::string& wkn, std::int16_t kursart);

class Monitorliste {
public:
    explicit Monitorliste(Monitorart art);
    const Monitorart& art() const { return art_; }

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
    // every active title of the edition.
    void RefreshListe(bool statisch);

    // One tick stamped `zeit` (OLE date).
    void Protokolleintrag(const Monitortitel& titel, std::int16_t kursart, float kurs, float volumen,
                          double zeit, bool wirdNichtGespeichert);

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

    Monitorart art_;
    bool statisch_ = false;
    std::deque<Monitorzeile> zeilen_;
    std::unordered_map<std::string, int> nachSchluessel_;
    Beobachter* beobachter_ = nullptr;
};

}  // namespace vqx
