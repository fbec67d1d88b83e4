/*
 * Picks the start switches out of the command line text, derives names and folders from the paths
 * passed in, and checks for and launches the restart program. The functions keep no state between
 * calls; they work from their arguments, the settings and the file system. An empty program folder
 * means programmOrdner() throughout. StarteNeustartProgramm relies on NeustartProgrammPfad for the
 * search, and an empty path from it means not found.
 */
#include "core/start.h"

#include <sys/stat.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::start {

namespace {
// The switches are ASCII: found in the text itself, so a position is one in
// the text whatever bytes stand around it (upper-casing may change lengths).
std::size_t findeSchalter(std::string_view zeile, std::string_view schalter) {
    // Adding on the left keeps the unsigned sizes from wrapping when the line is shorter than the
    // switch.
    for (std::size_t i = 0; i + schalter.size() <= zeile.size(); ++i) {
        std::size_t j = 0;
        // Only capitals in `schalter` match both cases, so callers pass switches in upper case.
        while (j < schalter.size() &&
               (zeile[i + j] == schalter[j] || (schalter[j] >= 'A' && schalter[j] <= 'Z' &&
                                                zeile[i + j] == schalter[j] + ('a' - 'A'))))
            ++j;
        if (j == schalter.size()) return i;
    }
    return std::string_view::npos;
}
}  // namespace

Kommandozeile LeseKommandozeile(const std::string& zeile) {
    Kommandozeile k;
    k.Quit = findeSchalter(zeile, "/QUIT") != std::string_view::npos;
    k.Restart = findeSchalter(zeile, "/RESTART") != std::string_view::npos;
    k.K = findeSchalter(zeile, "/K") != std::string_view::npos;
    k.AutoNeustart = findeSchalter(zeile, "/AUTONEUSTART") != std::string_view::npos;
    if (auto p = findeSchalter(zeile, "/W"); p != std::string_view::npos) {
        double sekunden = 0;
        try {
            // The match covers two characters, so p + 2 is at most the length and substr cannot
            // throw; "/W" at the very end leaves an empty text.
            sekunden = zahlAmAnfang(std::string_view(zeile).substr(p + 2));
        } catch (const Laufzeitfehler&) {
            // Beyond every number: as long as the delay goes, or none for a
            // negative one.
            const auto rest = trimmeLeer(std::string_view(zeile).substr(p + 2));
            sekunden = !rest.empty() && rest[0] == '-' ? 0 : 32000;
        }
        // Only the upper end is bounded: 40000 becomes 32000, while a negative number stays as it
        // is.
        k.WSekunden = std::min(32000.0, sekunden);
    }
    if (auto p = findeSchalter(zeile, "/A"); p != std::string_view::npos) {
        try {
            k.ASekunden = zahlAmAnfang(std::string_view(zeile).substr(p + 2));
        } catch (const Laufzeitfehler&) {
            // Beyond every number: its sign decides, the caller bounds it.
            const auto rest = trimmeLeer(std::string_view(zeile).substr(p + 2));
            k.ASekunden = !rest.empty() && rest[0] == '-' ? -1 : 1e9;
        }
    }
    return k;
}

std::string Anwendungsname(std::string_view pfad, const std::string& vorgabe) {
    if (auto p = pfad.rfind('/'); p != std::string_view::npos) pfad = pfad.substr(p + 1);
    // "/opt/rec_ib.EXE" gives "rec_ib"; a file called just ".exe" has only four characters and
    // keeps its name.
    if (pfad.size() > 4 && gleichOhneFall(pfad.substr(pfad.size() - 4), ".exe"))
        pfad.remove_suffix(4);
    return pfad.empty() ? vorgabe : std::string(pfad);
}

std::string ErmittleDatenordner(const std::string& anwendung, const std::string& programmordner) {
    std::string pfad = registry::lese(anwendung, "Optionen", "Datenpfad", "");
    if (pfad.empty())
        pfad =
            mitTrenner(programmordner.empty() ? programmOrdner() : programmordner) + "RealtimeData";
    return mitTrenner(pfad);
}

// The length test spares the root and also guards back() against an empty text: "/data//" becomes
// "/data", "/" stays.
std::string OhneEndtrenner(std::string ordner) {
    while (ordner.size() > 1 && ordner.back() == '/') ordner.pop_back();
    return ordner;
}

bool LegeDatenordnerAn(const std::string& ordner) {
    if (ordnerExistiert(ordner)) return true;
    std::string ohne = ordner;
    while (ohne.size() > 1 && ohne.back() == '/') ohne.pop_back();
    ::mkdir(ohne.c_str(), 0755);
    // The folder itself decides, not mkdir's result, so one that another process created in the
    // meantime counts as success.
    return ordnerExistiert(ordner);
}

bool PruefeFreienSpeicher(const std::string& ordner, std::int32_t grenzeKB) {
    auto frei = freierSpeicherKB(ordner.empty() ? programmOrdner() : ordner);
    // An unknown amount of free space passes, and so does exactly the limit.
    return !(frei && *frei < grenzeKB);
}

void WarneBeiWenigSpeicher(const std::string& datenordner) {
    if (PruefeFreienSpeicher(datenordner, 20000)) return;
    ZeigeMeldung("Warnung: der verwendete Datenträger (Laufwerk " + OhneEndtrenner(datenordner) +
                     ") hat weniger als 20 MB freien Speichernplatz! Sorgen Sie wenn möglich für "
                     "mehr freien Speicherplatz auf dem Laufwerk, um einen sicheren Betrieb von "
                     "Kelmoran VQX zu gewährleisten.",
                 meldung::OK);
}

std::string NeustartProgrammPfad(const std::string& programmordner, const std::string& name,
                                 const std::string& ausfuehrungsordner) {
    const std::string ordner =
        mitTrenner(programmordner.empty() ? programmOrdner() : programmordner);
    // The first hit wins, so a copy in the program folder goes before one beside the executable.
    for (const std::string& pfad : {ordner + name, mitTrenner(ausfuehrungsordner) + name})
        if (dateiExistiert(pfad)) return pfad;
    return {};
}

bool StarteNeustartProgramm(const std::string& programmordner, const std::string& name, bool k,
                            bool checkOnly) {
    // Serves as the working directory even when the program is found beside the executable.
    const std::string ordner =
        mitTrenner(programmordner.empty() ? programmOrdner() : programmordner);
    const std::string pfad = NeustartProgrammPfad(programmordner, name);
    if (pfad.empty()) {
        // Without checkOnly a missing program is reported through the return value alone.
        if (checkOnly)
            ZeigeSystemMeldung(name +
                               " wurde im Programmordner von VQX nicht gefunden. Kein "
                               "automatischer Neustart möglich!");
        return false;
    }
    if (checkOnly) return true;
    QStringList argumente;
    if (k) argumente << "/K";
    // Which program to start again: the one running, wherever it lies and
    // whatever it is called.
    QProcess prozess;
    prozess.setProgram(QString::fromStdString(pfad));
    prozess.setArguments(argumente);
    prozess.setWorkingDirectory(QString::fromStdString(ordner));
    // setProcessEnvironment replaces the whole environment, so the copy starts from the current
    // one and the child keeps variables such as PATH.
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QStringLiteral("VQX_NEUSTART_PROGRAMM"),
                    QString::fromStdString(ausfuehrbareDatei()));
    prozess.setProcessEnvironment(umgebung);
    // Detached, the child lives on after this process ends; true says only that it was launched.
    return prozess.startDetached();
}

}  // namespace vqx::start
