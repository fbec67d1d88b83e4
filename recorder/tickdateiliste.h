#pragma once
// The rows of the tick-file chooser: one per tick file of a folder, named from
// the file's own header rather than from its file name. Without widgets, so
// every edition's chooser and sifter list a folder the same way.
#include <string>
#include <vector>

namespace vqx {

struct Tickdateikopf;

struct Tickdateizeile {
    std::string Titel;  // display name from the header, trimmed of blanks
    std::string WKN;    // short name from the header, trimmed of blanks
    std::string Key;    // the file name without folder, exactly as listed
    std::string Tag;    // the header's description field, untrimmed
};

struct Tickdateiliste {
    // False when the path is no folder (the tree's root "Arbeitsplatz/", a
    // folder that has gone): nothing was listed.
    bool ordnerGefunden = false;
    std::string pfad;  // the folder with a trailing "/"
    std::vector<Tickdateizeile> zeilen;
    // Not empty when a file failed: the listing stopped there, the rows read
    // before it stay.
    std::string fehler;
};

// Lists every file of the folder whose name ends in ".vqx" in any letter case
// and that is at least one header long (with `nurMitSaetzen`, longer than a
// header: rec_bis lists no file without records), in file-name order. Only
// absolute paths are folders here; a trailing "/" does not matter.
Tickdateiliste LeseTickdateiliste(const std::string& ordner, bool nurMitSaetzen = false);

// The row of a file of that name with this header: the long names when the
// header marks them valid ("Ja"), else the short ones.
Tickdateizeile TickdateizeileAusKopf(const Tickdateikopf& kopf, const std::string& name);

}  // namespace vqx
