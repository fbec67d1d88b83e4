/*
 * Works on strings alone: one function checks the sub-folder name typed for a new title and
 * returns the message to show, the other words the hint that tells where such a folder would lie.
 */
#include "recorder/titelassistent.h"

#include "platform/text.h"

namespace vqx::titel {

std::optional<std::string> PruefeUnterordner(std::string& ordner, std::string_view zeichen) {
    ordner = trimme(ordner);
    if (ordner.empty())
        return "Legen Sie bitte einen Unterordner fest, in dem die Daten des Titel gespeichert werden sollen. "
               "Wählen Sie hierzu einen Ordner aus der Dropdownliste (falls vorhanden) oder geben Sie einen "
               "neuen Ordnernamen an. Sobald Sie Titel zugefügt haben, werden die verwendeten Ordner auch in "
               "der Dropdownliste angeboten. Klicken Sie 'Hilfe' für weitere Informationen.";
    // A name that the cleaning would alter is refused rather than silently changed, so the user
    // sees which folder is really used.
    if (BereinigeOrdnername(ordner, zeichen) != ordner)
        return "Der angegebene Ordnername enthält ungültige Zeichen. Geben Sie bitte nur den Namen des "
               "gewünschten Unterordners an (nicht den gesamten Pfad) und verwenden Sie keines der folgenden "
               "Zeichen: /\\:*?\"<>|";
    return std::nullopt;
}

std::string UnterordnerHinweis(std::string datenordner, std::string_view beispiel) {
    // Doubled and trailing slashes go before the folder is joined: "/vqx//daten/" with "DAX" reads
    // "/vqx/daten/DAX", and "/" alone gives "/DAX".
    datenordner = ersetzeAlle(std::move(datenordner), "//", "/");
    while (!datenordner.empty() && datenordner.back() == '/') datenordner.pop_back();
    return "Geben Sie hier den Namen des Unterorders an, in dem Kelmoran alle empfangenen Daten für diesen "
           "Titel speichern soll.\r\nWenn Sie z.B. '" +
           std::string(beispiel) + "' angeben, speichert VQX die Daten für diesen Titel im Ordner '" +
           datenordner + "/" + std::string(beispiel) + "'.";
}

}  // namespace vqx::titel
