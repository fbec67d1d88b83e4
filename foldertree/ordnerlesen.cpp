#include "foldertree/ordnerlesen.h"

#include <QCollator>
#include <QLocale>
#include <QStorageInfo>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/text.h"

namespace vqx::ordnerbaum {

const char* bildSchluessel(Bild bild) {
    switch (bild) {
        case Bild::Computer: return "Computer";
        case Bild::Floppy: return "Floppy";
        case Bild::Removable: return "Removable";
        case Bild::Harddisk: return "Harddisk";
        case Bild::CDRom: return "CDRom";
        case Bild::ClosedFolder: return "ClosedFolder";
        case Bild::OpenFolder: return "OpenFolder";
    }
    return "";
}

Unterordner fehlerAusErrno(int fehlernummer) {
    Unterordner u;
    switch (fehlernummer) {
        // The medium or the device behind the folder is gone (no disc, a
        // stick pulled, a network share lost): Windows' "drive not ready".
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
        case EIO:
        case ESTALE:
        case EHOSTDOWN:
        case ENOTCONN:
            u.fehlerNr = fehlernr::GeraetNichtVerfuegbar;
            u.fehlerText = "Gerät nicht verfügbar";
            break;
        case EACCES:
        case EPERM:
            u.fehlerNr = fehlernr::ZugriffVerweigert;
            u.fehlerText = "Zugriff verweigert";
            break;
        case ENOENT:
        case ENOTDIR:
            u.fehlerNr = fehlernr::PfadNichtGefunden;
            u.fehlerText = "Pfad nicht gefunden";
            break;
        default:
            u.fehlerNr = fehlernr::DateiEAFehler;
            u.fehlerText = "Fehler beim Zugriff auf Pfad/Datei";
            break;
    }
    return u;
}

Unterordner leseUnterordner(const std::string& pfad) {
    DIR* dir = io::oeffneOrdner(pfad.empty() ? "/" : pfad);
    if (!dir) return fehlerAusErrno(errno);
    Unterordner u;
    u.ok = true;
    const int fd = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        bool ordner = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            ordner = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (ordner) u.namen.push_back(name);
    }
    ::closedir(dir);
    // German order without regard to case, as a folder list shows it; the
    // bytes decide between names that differ only in case.
    QCollator deutsch{QLocale(QLocale::German, QLocale::Germany)};
    deutsch.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(u.namen.begin(), u.namen.end(), [&](const std::string& a, const std::string& b) {
        const int c = deutsch.compare(QString::fromStdString(a), QString::fromStdString(b));
        return c != 0 ? c < 0 : a < b;
    });
    return u;
}

std::optional<std::string> leseSysDatei(const std::string& pfad) {
    std::ifstream f(pfad);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return trimme(ersetzeAlle(s.str(), "\n", ""));
}

Bild laufwerksart(const std::string& geraet, const std::string& dateisystem, const SysLeser& leser) {
    const std::string fs = klein(dateisystem);
    const auto schraeg = geraet.rfind('/');
    const std::string name = schraeg == std::string::npos ? geraet : geraet.substr(schraeg + 1);
    if (fs == "iso9660" || fs == "udf" || beginntMit(name, "sr") || beginntMit(name, "scd"))
        return Bild::CDRom;
    if (!beginntMit(geraet, "/dev/") || name.empty()) return Bild::Harddisk;
    if (beginntMit(name, "fd")) return Bild::Floppy;
    // A partition has no mark of its own; its disk (the folder above it in
    // the kernel's tree) has.
    const std::string basis = "/sys/class/block/" + name;
    auto wert = leser(basis + "/removable");
    if (!wert) wert = leser(basis + "/../removable");
    return wert && *wert == "1" ? Bild::Removable : Bild::Harddisk;
}

std::vector<Laufwerk> laufwerke() {
    std::vector<Laufwerk> liste;
    std::set<std::string> gesehen;
    Laufwerk wurzel{"/", Bild::Harddisk};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const std::string mount = v.rootPath().toStdString();
        if (mount.empty() || !gesehen.insert(mount).second) continue;
        std::string geraet = v.device().toStdString();
        if (char echt[PATH_MAX]; beginntMit(geraet, "/dev/") && ::realpath(geraet.c_str(), echt))
            geraet = echt;
        const Laufwerk l{mount, laufwerksart(geraet, v.fileSystemType().toStdString())};
        if (mount == "/")
            wurzel = l;
        else
            liste.push_back(l);
    }
    std::sort(liste.begin(), liste.end(), [](const Laufwerk& a, const Laufwerk& b) { return a.wurzel < b.wurzel; });
    liste.insert(liste.begin(), wurzel);
    return liste;
}

}  // namespace vqx::ordnerbaum
