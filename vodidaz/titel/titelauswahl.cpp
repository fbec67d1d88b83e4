/*
 * Keeps the logic behind the symbol search and the title selection, working directly on the shared
 * lists in VodidazModul. A search runs in two halves: Suchen sends the request, and
 * WertpapierSymbolAuswerten later fills the result fields from the answer, which Okay then tests.
 * A new title goes through PruefeEingaben first and FuegeTitelZu second, because the latter no
 * longer asks about missing entries. Rows are plain positions in M::Titel, so a row number holds
 * only until the collection changes.
 */
#include "vodidaz/titel/titelauswahl.h"

#include <algorithm>

#include "core/dateinamen.h"
#include "platform/ansi.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "recorder/titelassistent.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

// ---- Symbol search ------------------------------------------------------------------------

bool Titelsuche::Suchen(std::string_view kuerzel) {
    // Returns before the fields are cleared, so without a connection an earlier result stays and
    // Okay() still accepts it.
    if (!M::Verbunden) return false;
    const std::string symbol = trimme(kuerzel);
    // The outer blanks are already trimmed, so only inner ones are refused. The cast matters where
    // char is signed: the bytes of an umlaut would be negative there and count as control
    // characters.
    if (std::any_of(symbol.begin(), symbol.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; })) {
        ZeigeMeldung("Das Quotespeed-Kürzel darf keine Leer- oder Steuerzeichen enthalten.", meldung::OK);
        return false;
    }
    // With the symbol empty, Okay() refuses until an answer arrives. Market and type keep their
    // last values and change only when an answer names a known one.
    felder.symbol.clear();
    felder.name.clear();
    // Set before sending, so that an answer coming back at once already finds the search active.
    M::SymbolsucheAktiv = true;
    M::SendeKommando("symbolrequest /qsymbol=" + symbol + " /reqfund");
    return true;
}

// When several answers arrive, each one with a symbol overwrites the one before. An answer without
// a symbol leaves all fields as they were.
void Titelsuche::WertpapierSymbolAuswerten(const Datensatz& satz) {
    const std::string symbol = ausAnsi(satz.Symbol());
    if (symbol.empty()) return;
    std::string name;
    schritt([&] {
        // This count hides the member of the same name inside the lambda, so the name is collected
        // in a local and stored afterwards.
        const std::int32_t felder = satz.Feldzahl();
        for (std::int32_t i = 0; i < felder; ++i)
            if (satz.Id(i) == 12) {
                // The fields follow the record header at a fixed size: field 0 starts right behind
                // the header, field 2 two field lengths further on. If the number 12 occurs twice,
                // the later field wins.
                const Wert w = M::ErmittleFeldwert(satz, TAPI_RECORD_HEADER_BYTES + TAPI_FIELD_BYTES * i);
                name = w.istLeer() ? std::string() : w.alsText();
            }
    });
    felder.symbol = symbol;
    if (const std::string* markt = M::Marktnamen.finde(satz.Boerse())) felder.boersenplatz = *markt;
    if (const std::string* typ = M::Wertpapiertypnamen.finde(satz.Wertpapiertyp())) felder.typ = *typ;
    felder.name = name;
}

bool Titelsuche::Okay() const {
    if (!felder.symbol.empty()) return true;
    ZeigeMeldung("Noch kein Symbol gefunden!", meldung::OK);
    return false;
}

// ---- Title selection ----------------------------------------------------------------------

bool PruefeEingaben(Titeleingabe& e) {
    // Only trimmed copies are tested here. The entries keep their blanks, and FuegeTitelZu trims
    // them again when it stores them.
    if (trimme(e.symbol).empty() || trimme(e.boersenplatz).empty() || trimme(e.typ).empty()) {
        ZeigeMeldung("Machen Sie bitte Angaben zu 'Symbol', 'Börsenplatz' und 'Typ'.", meldung::OK);
        return false;
    }
    // A symbol such as "ABC.ex" brings up the question, and every answer other than yes ends the
    // check.
    if (e.symbol.find('.') != std::string::npos &&
        ZeigeMeldung("Soll das angegebene Symbol zugefügt werden, obwohl es einen Punkt enthält?\r\n"
                     "Hinweis: Symbole sollten ohne QuoteSpeed-Endung (wie z.B. '.ex') angegeben werden. "
                     "Möchten Sie das Symbol in dieser Form zufügen?",
                     meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    if (trimme(e.name).empty() &&
        ZeigeMeldung("Möchten Sie wirklich keinen Namen für den Titel angeben?", meldung::JaNein) !=
            meldung::ErgebnisJa)
        return false;
    // The result is the message to show; no value means the folder is accepted.
    if (auto fehler = titel::PruefeUnterordner(e.ordner)) {
        ZeigeMeldung(*fehler, meldung::OK);
        return false;
    }
    return true;
}

std::shared_ptr<clTitelobjekt> FuegeTitelZu(const Titeleingabe& e, bool& katalogNeu) {
    auto t = std::make_shared<clTitelobjekt>();
    t->FullName = trimme(e.name);
    t->Symbol = trimme(e.symbol);
    t->Börsenplatz = trimme(e.boersenplatz);
    t->Typ = trimme(e.typ);
    // A market or type missing from the tables keeps the number the new object started with. Both
    // are set before the title is compared and gets its ID.
    if (const auto* m = M::Marktliste.finde(t->Börsenplatz)) t->BörsenplatzNr = m->nummer;
    if (const auto* w = M::Wertpapiertypliste.finde(t->Typ)) t->TypNr = w->nummer;
    t->Katalog = BereinigeOrdnername(e.ordner);
    // Must be asked before the catalogue is appended, otherwise it would always be found and
    // katalogNeu would never be true.
    katalogNeu = !M::Kataloge.enthaelt(t->Katalog);
    if (katalogNeu) M::Kataloge.fuegeAn(t->Katalog);
    t->BidAsk = e.bidAsk;
    t->Aktiv(true);

    const std::string basis = M::ErmittleDateiname(*t, kursart::OhneDatei);
    // Both tests run for one title before the next is looked at, so the first clashing title
    // decides which message appears. Names differing only in case count as the same file.
    for (const auto& x : M::Titel.alle()) {
        if (M::VergleicheKontrakt(*t, *x)) {
            ZeigeMeldung("Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!", meldung::OK);
            return nullptr;
        }
        if (gleichOhneFall(M::ErmittleDateiname(*x, kursart::OhneDatei), basis)) {
            ZeigeMeldung("Ein Titel mit diesem Dateinamen ist bereits vorhanden!", meldung::OK);
            return nullptr;
        }
    }
    // The ID is the key in the collection, so it has to exist before the title is added. A key
    // that is refused gives nullptr without a message.
    t->ErzeugeID();
    if (!M::Titel.fuegeAn(t->ID, t)) return nullptr;
    if (M::Verbunden)
        schritt([&] {
            // Only 0 counts as refused, and the title then stays in the list switched off. Without
            // a connection nothing is sent and the title stays active.
            if (M::SendeTitelKommando(*t, " /actreal /flt") == 0) t->Aktiv(false);
        });
    return t;
}

void LoescheTitel(std::vector<std::size_t> zeilen) {
    // Working from the highest row down keeps the remaining row numbers valid. Rows 2, 5, 2 become
    // 5, 2, 2 and then 5, 2; without dropping the duplicate, the title that moved up into row 2
    // would be deleted too.
    std::sort(zeilen.rbegin(), zeilen.rend());
    zeilen.erase(std::unique(zeilen.begin(), zeilen.end()), zeilen.end());
    for (std::size_t i : zeilen) {
        if (i >= M::Titel.Count()) continue;
        const auto t = M::Titel.reihe()[i];
        // The host's market depth of the key runs on the same subscription.
        if (t->Aktiv() && M::Verbunden && !M::Markttiefentitel.findeZeiger(t->ID))
            schritt([&] { M::SendeTitelKommando(*t, " /deactreal"); });
        // Removes by the key stored at this position, so it hits the right entry even if the
        // title's ID differs from its key.
        schritt([&] { M::Titel.entferne(M::Titel.schluessel(i)); });
    }
}

// LoescheTitel and TitelAnZeile take positions in this list as row numbers, so it must not be
// sorted or filtered here.
std::vector<std::string> Titelzeilen() {
    std::vector<std::string> zeilen;
    for (const auto& t : M::Titel.alle()) zeilen.push_back(M::ErmittleDateiname(*t, kursart::OhneDatei));
    return zeilen;
}

// With the names "A" and "B" and "b" stored, the result is 1. A stored name that is no longer in
// the list falls back to 0.
int GemerkterOrdner(const std::vector<std::string>& namen) {
    if (namen.empty()) return -1;
    const std::string gemerkt = M::Lese(titel::AssistentSektion, titel::AssistentOrdnerSchluessel, "");
    if (!gemerkt.empty())
        for (std::size_t i = 0; i < namen.size(); ++i)
            if (gleichOhneFall(namen[i], gemerkt)) return static_cast<int>(i);
    return 0;
}

void MerkeOrdner(const std::string& name) {
    schritt([&] { M::Schreibe(titel::AssistentSektion, titel::AssistentOrdnerSchluessel, name); });
}

// The folder already entered stays when the title has no catalogue, and bidAsk is not touched.
bool TitelAnZeile(std::size_t zeile, Titeleingabe& e) {
    if (zeile >= M::Titel.Count()) return false;
    const clTitelobjekt& t = *M::Titel.reihe()[zeile];
    e.name = t.FullName;
    e.symbol = t.Symbol;
    e.boersenplatz = t.Börsenplatz;
    e.typ = t.Typ;
    if (!t.Katalog.empty()) e.ordner = t.Katalog;
    return true;
}

}  // namespace vqx::vodidaz
