/*
 * Reads the master data of one security and turns it into labelled text rows. LeseStammdaten goes
 * through the table Felder, fetches each member, formats it by its Art and passes it to
 * AddEintrag, which asks ZeigeStammdatum whether the row is worth showing. The order of the table
 * is the order of the rows.
 */
#include "taipan/titel/stammdaten.h"

#include <memory>
#include <string_view>

#include "core/wert.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"

namespace vqx::taipan {

// An empty value is dropped even with immer set. Otherwise immer keeps everything, and without it
// dates and numbers must be above 0, so "0" disappears while plain text stays.
bool ZeigeStammdatum(const std::string& wert, bool immer) {
    if (wert.empty()) return false;
    if (immer) return true;
    // A date first: "30.12.1899" would read as a number with thousands dots.
    double x = 0;
    // As a number, "30.12.1899" would become 30121899 and be shown; as a date it is day zero and
    // stays hidden.
    if (leseDatumZeit(wert, x)) return x > 0;
    if (leseZahl(wert, x)) return x > 0;
    return true;
}

void Stammdatenliste::AddEintrag(const std::string& Bezeichnung, const std::string& Wert, bool Immer) {
    if (ZeigeStammdatum(Wert, Immer)) Zeilen.push_back({Bezeichnung, Wert});
}

namespace {

enum class Art { Text, Zahl, Ganz, Datum };

// member is the number passed to Eigenschaft; immer is handed through to ZeigeStammdatum.
struct Feld {
    const char* bezeichnung;
    int member;
    Art art;
    bool immer;
};

// In display order; "Laufzeit" and "Branche" each come from two members.
constexpr Feld Felder[] = {
    {"Name", 1, Art::Text, true},
    {"Wertpapier-Art", 9, Art::Text, true},
    {"Symbol", 3, Art::Text, true},
    {"WPK", 18, Art::Text, true},
    {"ISIN", 4, Art::Text, true},
    {"Börsenkürzel", 7, Art::Text, true},
    {"Börse", 43, Art::Text, true},
    {"Emittent", 22, Art::Text, true},
    {"KAG", 37, Art::Text, true},
    {"Produkt-Name", 34, Art::Text, true},
    {"Produkt-Beschreibung", 35, Art::Text, true},
    {"Währung", 5, Art::Text, true},
    {"Optionsschein-Art", 19, Art::Text, true},
    {"Options-Art", 25, Art::Text, true},
    {"Bezugspreis", 20, Art::Zahl, false},
    {"Bezugsverhältnis", 21, Art::Text, true},
    {"Kurs-Faktor", 16, Art::Ganz, false},
    {"Knock-In", 30, Art::Text, true},
    {"Knock-Out", 31, Art::Text, true},
    {"Laufzeit", 17, Art::Datum, false},
    {"Laufzeit", 40, Art::Datum, false},
    {"Zinssatz", 41, Art::Zahl, false},
    {"Min. Handelseinheit", 26, Art::Text, true},
    {"Land", 6, Art::Text, true},
    {"Segment", 36, Art::Text, true},
    {"Branche", 10, Art::Text, true},
    {"Branche", 39, Art::Text, true},
    {"HV-Datum", 11, Art::Datum, false},
    {"Gewinn (Schätzung)", 12, Art::Zahl, true},
    {"Dividende (Schätzung)", 13, Art::Zahl, true},
    {"Split-Datum", 15, Art::Datum, false},
    {"Cash-Flow", 14, Art::Zahl, false},
    {"Cap.", 24, Art::Text, false},
    {"Range-Low", 32, Art::Text, false},
    {"Range-High", 33, Art::Text, false},
    {"Spread-Schwelle", 29, Art::Text, false},
    {"Max. Spread", 28, Art::Text, false},
};

std::string alsText(const Wert& w, Art art) {
    switch (art) {
        case Art::Text: return w.alsText();
        case Art::Zahl: return zahlText(w.alsEinzel(), 7);
        case Art::Ganz: return std::to_string(w.alsGanz32());
        case Art::Datum: return datumZeitText(w.alsDoppel());
    }
    return {};
}

}  // namespace

void LeseStammdaten(TPAnwendung& server, std::int32_t symbolNr, Stammdatenliste& liste) {
    // Numbers of 0 or below leave the list untouched and the server unasked.
    if (symbolNr <= 0) return;
    std::shared_ptr<TPWertpapier> wp;
    schritt([&] {
        wp = server.NeuesWertpapier();
        // Binding comes before the loop, because the properties are read from the bound security.
        wp->Binde(symbolNr);
    });
    if (!wp) return;
    for (const Feld& f : Felder) {
        // One step per field: the return inside leaves out this field only, and the loop goes on
        // with the next.
        schritt([&] {
            const Wert w = wp->Eigenschaft(f.member);
            const std::string text = alsText(w, f.art);
            // Estimates of a share show even when they are 0.
            if (f.member == 12 || f.member == 13) {
                // Both estimates carry immer, so a 0 would pass the later check. It is stopped
                // here unless the kind is "Aktien": a share shows 0, another security only a value
                // above 0.
                const std::string typ = wp->Eigenschaft(9).alsText();
                if (typ != "Aktien" && !(w.alsEinzel() > 0)) return;
            }
            liste.AddEintrag(f.bezeichnung, text, f.immer);
        });
    }
}

}  // namespace vqx::taipan
