#pragma once
// The title manager's work apart from its window, over any edition's titles
// (Titelbestand): switching recording with paced requests, moving titles and
// their files into another catalogue, deleting titles, the account files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recorder/titelbestand.h"

namespace vqx::titel {

// A time correction of the edit dialogs: whole seconds shown, days stored.
double SekundenInTage(double sekunden);
std::int32_t TageInSekunden(double tage);  // rounded, halves to even
// The check of a typed correction: the message when it is no number or lies
// outside -32000 to 32000 seconds, else empty (and `sekunden` holds it).
std::string PruefeZeitkorrektur(const std::string& text, double& sekunden);

// The list icon of a title: 1 not recorded, 2 trade prices, 3 all price kinds.
int Symbolnummer(bool aktiv, bool bidAsk);

// Switches the recording of the titles in list order. Before each title, once
// more than 30 requests (cancellations and subscriptions) went out, it waits
// with events running until a second has passed since the batch began. An
// active title is cancelled first; a failed subscription leaves the title off.
// `eintrag` gets each title's new icon. The title count line is refreshed.
void SchalteAufzeichnung(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool aktivieren,
                         bool bidAsk, const std::function<void(std::int32_t id, int symbol)>& eintrag = {});

// Moves the titles into catalogue `ziel` with their files, in order: the
// title's own files, then its depth files; the title's catalogue changes after
// its files, and the edition holds the title's pending ticks until then. An
// abort on one of its own files leaves that title and the later ones where
// they were (where the edition gives Katalogordner, the title's files that
// had moved go back, and what cannot is named in the status log); an abort
// on a depth file leaves that title's remaining depth files and moves the
// title, then stops when `tiefenabbruchEndet`, else goes on with the next.
// Returns false when the move stopped before the last title.
bool VerschiebeTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, const std::string& ziel,
                     bool tiefenabbruchEndet = true);

// Removes the titles (last first), cancelling the data of active ones;
// failures are passed over. With `mitDateien` their tick files go too.
// Returns how many files could not be deleted.
std::int32_t LoescheTitel(Titelbestand& bestand, const std::vector<std::int32_t>& ids, bool mitDateien);

// The folder of the edition's account tick files, ending in "/".
std::string Kontenordner(const Titelbestand& bestand);

// An account tick file as the list shows it.
struct Kontodatei {
    std::string datei;  // name without folder
    std::string Name;   // Langkurzname
    std::string Symbol; // Kurzname
};
// The account files with records (longer than the header), sorted by name.
std::vector<Kontodatei> Kontodateien(const std::string& ordner);
// Whether the catalogue box offers "#Kontodaten#".
bool KontodatenVorhanden(const Titelbestand& bestand);

}  // namespace vqx::titel
