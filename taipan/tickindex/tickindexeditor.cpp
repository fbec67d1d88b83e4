/*
 * Holds the editing state for tick indices without any widgets: Indizes and Zeilen mirror
 * Tickindexsammlung, and Gewaehlt says which index the rows belong to. Choosing an index copies
 * its members into Zeilen. Adding or removing titles changes Zeilen first, and
 * UebernehmeTitelliste then rebuilds the index's members from those rows. The collection is
 * therefore current after an edit, while the definitions file is written in Schliessen.
 */
#include "taipan/tickindex/tickindexeditor.h"

#include <algorithm>

#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "taipan/modul.h"
#include "taipan/tickindex/tickindex.h"

namespace vqx::TaiPanRTModul {

TickIndizesEditor::TickIndizesEditor(TickIndexEditorDienste dienste) : d_(std::move(dienste)) {
    // Asks d_, not the parameter, which has already been moved from; an empty function converts to
    // false.
    TitelZufuegenAktiv = static_cast<bool>(d_.WaehleTitel);
}

std::string TickIndizesEditor::AnzahlText() const { return std::to_string(Zeilen.size()) + " Titel"; }

void TickIndizesEditor::Laden() {
    Indizes.clear();
    for (const auto& i : Tickindexsammlung.reihe()) Indizes.push_back(i->IndexName);
    Zeilen.clear();
    Gewaehlt = -1;
    IndexLoeschenAktiv = TitelLoeschenAktiv = false;
    // Runs after the resets above, because zeigeIndex switches the delete flags on again; with no
    // index at all they stay off.
    if (!Indizes.empty()) WaehleIndex(0);
}

void TickIndizesEditor::WaehleIndex(int position) {
    if (position < 0 || position >= static_cast<int>(Indizes.size())) return;
    Gewaehlt = position;
    zeigeIndex();
}

void TickIndizesEditor::zeigeIndex() {
    // Emptied before the lookup, so a name the collection no longer knows shows no rows instead of
    // those of the previous choice.
    Zeilen.clear();
    schritt([&] {
        const auto index = Tickindexsammlung.finde(Indizes.at(static_cast<std::size_t>(Gewaehlt)));
        if (!index) return;
        for (const auto& m : index->cTitelliste()) Zeilen.push_back({m->SymbolNr, m->Name, m->WKN, m->Börsenplatz});
    });
    TitelLoeschenAktiv = !Zeilen.empty();
    IndexLoeschenAktiv = true;
}

void TickIndizesEditor::NeuerIndex() {
    if (!d_.FrageName) return;
    std::string vorgabe;
    for (;;) {
        const std::string antwort = d_.FrageName(vorgabe);
        if (antwort.empty()) return;
        // The untrimmed answer becomes the next default, so a rejected name can be corrected
        // instead of retyped. Three spaces pass the cancel check above, trim to nothing and lead
        // to another round.
        vorgabe = antwort;
        const std::string name = trimme(antwort);
        if (name.empty()) {
            ZeigeMeldung("Leerzeichen sind kein gültiger Index-Name!", meldung::OK);
            continue;
        }
        if (Tickindexsammlung.finde(name)) {
            ZeigeMeldung("Ein Index mit diesem Namen ist bereits vorhanden!", meldung::OK);
            continue;
        }
        auto index = std::make_shared<clTickindex>();
        index->IndexName = name;
        // Must be set before fuegeAn, which otherwise picks a number from the position and looks
        // at the numbers of other indices, not at tick files left on disk.
        schritt([&] { index->Dateinummer = NeueTickIndexNummer(name); });
        Tickindexsammlung.fuegeAn(index);
        Indizes.push_back(name);
        WaehleIndex(static_cast<int>(Indizes.size()) - 1);
        return;
    }
}

void TickIndizesEditor::LoescheIndex() {
    if (Gewaehlt < 0 || Gewaehlt >= static_cast<int>(Indizes.size())) return;
    const std::string name = Indizes[static_cast<std::size_t>(Gewaehlt)];
    if (ZeigeMeldung("Möchten Sie den Index '" + name + "' wirklich löschen?", meldung::JaNein) != meldung::ErgebnisJa)
        return;
    Tickindexsammlung.entferne(name);
    Indizes.erase(Indizes.begin() + Gewaehlt);
    Zeilen.clear();
    TitelLoeschenAktiv = false;
    Gewaehlt = -1;
    if (!Indizes.empty())
        WaehleIndex(0);
    else
        IndexLoeschenAktiv = false;
}

void TickIndizesEditor::FuegeTitelZu() {
    if (!RealtimeDaten) {
        ZeigeMeldung("Es besteht keine Verbindung zu Tai-Pan RT. Starten Sie Kelmoran VQX neu, um eine Verbindung "
                     "herzustellen.",
                     meldung::OK);
        return;
    }
    if (Gewaehlt < 0) {
        ZeigeMeldung(Indizes.empty() ? "Legen Sie bitte zunächst einen Index an. Klicken Sie dazu rechts neben der "
                                       "Liste der Indizes auf 'Neu...'."
                                     : "Wählen Sie bitte zunächst einen Index aus.",
                     meldung::OK);
        return;
    }
    if (!d_.WaehleTitel) return;
    const auto wahl = d_.WaehleTitel();
    if (!wahl) return;
    int doppelt = 0;
    // Zeilen grows inside the loop, so repeats within the selection count too: rows 5 and 7 plus a
    // choice of 7, 9, 9 give 5, 7, 9 and doppelt = 2.
    for (const auto& z : *wahl) {
        const bool da = std::any_of(Zeilen.begin(), Zeilen.end(), [&](const TickIndexZeile& v) { return v.SymbolNr == z.SymbolNr; });
        if (da)
            ++doppelt;
        else
            Zeilen.push_back(z);
    }
    if (doppelt > 0) ZeigeMeldung(std::to_string(doppelt) + " Titel waren schon gewählt.", meldung::OK);
    TitelLoeschenAktiv = !Zeilen.empty();
    UebernehmeTitelliste();
}

void TickIndizesEditor::LoescheTitel(const std::vector<int>& markiert) {
    if (ZeigeMeldung("Sollen die markierten Titel aus der Liste des Index gelöscht werden?", meldung::JaNein) !=
        meldung::ErgebnisJa)
        return;
    std::vector<int> weg = markiert;
    // Descending order keeps the positions still to come valid while rows are erased. With rows A,
    // B, C, D and marks 1, 3, 1 this leaves 3, 1 and the result A, C; without unique the second 1
    // would remove C as well.
    std::sort(weg.begin(), weg.end(), std::greater<>());
    weg.erase(std::unique(weg.begin(), weg.end()), weg.end());
    for (int p : weg)
        if (p >= 0 && p < static_cast<int>(Zeilen.size())) Zeilen.erase(Zeilen.begin() + p);
    TitelLoeschenAktiv = !Zeilen.empty();
    UebernehmeTitelliste();
}

// The chosen index gets new member objects: directions from 0, no previous price.
void TickIndizesEditor::UebernehmeTitelliste() {
    if (Gewaehlt < 0 || Gewaehlt >= static_cast<int>(Indizes.size())) return;
    const auto index = Tickindexsammlung.finde(Indizes[static_cast<std::size_t>(Gewaehlt)]);
    if (!index) return;
    // Emptied first because fuegeAn refuses a symbol number that is already present. Only the
    // collection changes here; subscribing the members is a separate step.
    index->leere();
    for (const auto& z : Zeilen) {
        auto t = std::make_shared<clTickindexTitel>();
        t->SymbolNr = z.SymbolNr;
        t->Name = z.Name;
        t->WKN = z.WKN;
        t->Börsenplatz = z.Börsenplatz;
        index->fuegeAn(std::move(t));
    }
}

void TickIndizesEditor::Schliessen() {
    Tag = "OK";
    SpeichereTickIndizes();
}

void TickIndizesEditor::Hilfe() {
    if (d_.Hilfe) schritt([&] { d_.Hilfe(); });
}

}  // namespace vqx::TaiPanRTModul
