#pragma once
// rec_ib's settings store: (application, section, key) text values, kept in
// the per-user settings area under the application name, or, with
// LokalSettings, in "VQX_IB_Para.ini" in the program folder, where the
// application name is not part of the address (all applications share the
// file's sections). Nothing is cached; every call reads or writes the backend.
#include <string>

namespace vqx::IBModul {

// True: the INI backend "VQX_IB_Para.ini" in the program folder. Start-up sets
// it (LeseLokalSettings) before any other use; the switch command flips it.
inline bool LokalSettings = false;

// The stored text, or `vorgabe` when the key is missing. The INI file is used
// when LokalSettings is on and the registry is not forced, or when the INI file
// is forced. "wahr" / "falsch" (any case) come back as "True" / "False".
std::string LeseEinstellung(const std::string& app, const std::string& sektion,
                            const std::string& schluessel, const std::string& vorgabe,
                            bool erzwingeRegistry = false, bool erzwingeIni = false);

// True when the value was stored; false when the backend could not store it.
bool SchreibeEinstellung(const std::string& app, const std::string& sektion,
                         const std::string& schluessel, const std::string& wert,
                         bool erzwingeRegistry = false, bool erzwingeIni = false);

// The registry whatever LokalSettings says: the Kommando mailbox, Datenpfad,
// DontShowStartUpTitel and Kelmoran's VQXPfad.
std::string LeseRegistry(const std::string& app, const std::string& sektion,
                         const std::string& schluessel, const std::string& vorgabe);
bool SchreibeRegistry(const std::string& app, const std::string& sektion,
                      const std::string& schluessel, const std::string& wert);
// Deleting a value that does not exist is no error.
bool LoescheRegistry(const std::string& app, const std::string& sektion,
                     const std::string& schluessel);

// A stored switch: "True" / "False" in any case (so also "wahr" / "falsch"),
// otherwise the number at the start of the text, non-zero being on.
bool IstAn(const std::string& text);

// Path of "VQX_IB_Para.ini": Programmordner (or the platform's program folder
// while that is empty) followed by the file name.
std::string IniDatei();

}  // namespace vqx::IBModul
