#pragma once
// The file dialog of every edition that lets the user pick one file to read
// or a file to write.
#include <functional>
#include <optional>
#include <string>

namespace vqx {

// Modus 1 shows the open dialog (the file must exist; with `mehrfach`
// several may be chosen), any other the save dialog (asks before
// overwriting). A `dateiname` with a "/" starts in its folder and proposes
// the rest as the name; otherwise the dialog starts in `startordner` (a file
// path there stands for its folder) and proposes the name as it is. Filter:
// "Beschreibung|*.a;*.b|Alle Dateien|*.*". In the save dialog a name that
// begins with "." is refused with a message and the dialog shown again.
// True with the chosen full path in `dateiname` (several: the folder, then
// each name, separated by NUL characters); false on cancel or failure (a
// failure is reported as "Fehler aufgetreten: ").
bool WaehleDatei(int modus, std::string& dateiname, const std::string& titel, const std::string& filter,
                 const std::string& startordner, bool mehrfach = false);

// The filter as the Qt dialog takes it: "Beschreibung (*.a *.A *.b *.B)",
// entries separated by ";;"; "*.*" becomes "*". File names on this platform
// differ by case, so each pattern comes in lower and upper case.
std::string QtDateifilter(const std::string& filter);

namespace detail {
struct Dateidialogauftrag {
    bool oeffnen = true;
    std::string ordner;  // where the dialog starts
    std::string name;    // the proposed name
    std::string titel;
    std::string filter;  // in the Qt form
    bool mehrfach = false;
};
// Test seam: stands in for the dialog; nullopt is cancel.
inline std::function<std::optional<std::string>(const Dateidialogauftrag&)> g_dateidialog;
}  // namespace detail

}  // namespace vqx
