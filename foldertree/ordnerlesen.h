#pragma once
// What the folder tree reads from the file system, apart from its widget: the
// sub-folders of one folder (or why they cannot be read) and the mounted
// volumes that stand at the top of the tree where Windows had its drives.
// Paths are UTF-8 with "/" and keep their letter case.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vqx::ordnerbaum {

// The images of the tree, with the keys the hosts know them by.
enum class Bild { Computer, Floppy, Removable, Harddisk, CDRom, ClosedFolder, OpenFolder };
const char* bildSchluessel(Bild bild);

struct Unterordner {
    bool ok = false;
    // When !ok: the run-time error number (68 device unavailable, 70 access
    // denied, 76 path not found, 75 any other) and its German description.
    int fehlerNr = 0;
    std::string fehlerText;
    // Names (not paths) of the sub-folders, in listing order: German order
    // without regard to case, then by their bytes ("Daten" before "daten").
    // Hidden folders (a leading ".") are left out; links to folders count.
    std::vector<std::string> namen;
};
// Tests make a folder fail through the platform's io::setzeOeffnungsfehler.
Unterordner leseUnterordner(const std::string& pfad);

// The error number and text of an errno value from reading a folder.
Unterordner fehlerAusErrno(int fehlernummer);

// Reads a small file of the kernel's device information; nullopt when absent.
using SysLeser = std::function<std::optional<std::string>(const std::string& pfad)>;
std::optional<std::string> leseSysDatei(const std::string& pfad);

// The image of a volume from its device (a /dev path, links resolved) and its
// file system: optical media "CDRom", floppy disks "Floppy", other media the
// kernel marks removable "Removable", everything else "Harddisk".
Bild laufwerksart(const std::string& geraet, const std::string& dateisystem,
                  const SysLeser& leser = leseSysDatei);

struct Laufwerk {
    std::string wurzel;  // mount point: "/", "/media/anna/STICK"
    Bild bild = Bild::Harddisk;
};
// "/" first, then every other mounted volume by its mount point.
std::vector<Laufwerk> laufwerke();

}  // namespace vqx::ordnerbaum
