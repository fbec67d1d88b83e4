#pragma once
// The main window's title commands without the window: the rows the user
// marked come in as their WKNs (first to last), what the rows show goes out
// through Hauptmodul::Anzeige, messages are plain message boxes. A run-time
// failure inside a command shows "Fehler aufgetreten: " and ends it.
#include <string>
#include <vector>

namespace vqx::dde::Titelbefehle {

// The lead line of the activation's failure message.
std::string Aktivierungskopf(int versucht, int gescheitert);

// Connects the marked inactive titles and switches recording on for all of
// them; below 1000 KB free only the data folder's message. One message for
// every failure (the last failure's DDE error text).
void Aktiviere(const std::vector<std::string>& wkns);
// Disconnects the marked active titles.
void Deaktiviere(const std::vector<std::string>& wkns);
// After the question: disconnects, unregisters and removes the marked
// titles and their rows, saves the title list; the tick files stay. A title
// whose activation waits for its server is not deleted (with a message;
// before the question nothing is). False when nothing was asked or the user
// said no.
bool Loesche(const std::vector<std::string>& wkns);

// Every title's GetProtokoll in the rows' order, each followed by two line
// breaks; empty when no title gives text.
std::string Uebersicht(const std::vector<std::string>& wknsInZeilenfolge);

// A click on a column header: the same column flips the order, another
// sorts ascending; the first click switches sorting on.
struct Sortierung {
    bool an = false;
    int spalte = 0;
    bool absteigend = false;
    void klick(int geklickt);
};

}  // namespace vqx::dde::Titelbefehle
