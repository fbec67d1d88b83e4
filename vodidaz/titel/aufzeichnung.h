#pragma once
// Switching rec_vodidaz's titles on and off and deleting them, by key, for
// every dialog of this edition (the manager's marked rows, the selection's
// new and deleted rows). The work is the shell's (recorder/titelverwaltung.h)
// over VodidazTitel(): an active title is cancelled with " /deactreal"
// unless the host's market-depth server holds its key; switched on it gets
// "symbolrequest <activation> /actreal /flt", and a request the library
// does not take (result other than 1) leaves it off. Each title's new icon
// (1 off, 2 trades, 3 all kinds) goes to `eintrag`; the main window's title
// line is refreshed after the last one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vqx::vodidaz::titel {

void SchalteAufzeichnung(const std::vector<std::string>& schluessel, bool aktiv, bool bidAsk,
                         const std::function<void(const std::string& schluessel, int symbol)>& eintrag = {});

// Removes the titles from the collection, the last first; an active one is
// cancelled with " /deactreal /flt" unless the host holds its key. Tick
// files stay. The main window's title line is refreshed.
void LoescheTitel(const std::vector<std::string>& schluessel);

}  // namespace vqx::vodidaz::titel
