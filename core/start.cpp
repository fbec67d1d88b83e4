#include "core/start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::start {

Kommandozeile LeseKommandozeile(const std::string& zeile) {
    const std::string g = gross(zeile);
    Kommandozeile k;
    k.Quit = g.find("/QUIT") != std::string::npos;
    k.Restart = g.find("/RESTART") != std::string::npos;
    k.K = g.find("/K") != std::string::npos;
    k.AutoNeustart = g.find("/AUTONEUSTART") != std::string::npos;
    if (auto p = g.find("/W"); p != std::string::npos)
        k.WSekunden = std::min(32000.0, zahlAmAnfang(std::string_view(zeile).substr(p + 2)));
    return k;
}

std::string ErmittleDatenordner(const std::string& anwendung, const std::string& programmordner) {
    std::string pfad = registry::lese(anwendung, "Optionen", "Datenpfad", "");
    if (pfad.empty()) pfad = mitTrenner(programmordner.empty() ? programmOrdner() : programmordner) + "RealtimeData";
    return mitTrenner(pfad);
}

bool LegeDatenordnerAn(const std::string& ordner) {
    if (ordnerExistiert(ordner)) return true;
    std::string ohne = ordner;
    while (ohne.size() > 1 && ohne.back() == '/') ohne.pop_back();
    ::mkdir(ohne.c_str(), 0755);
    return ordnerExistiert(ordner);
}

bool PruefeFreienSpeicher(const std::string& ordner, std::int32_t grenzeKB) {
    auto frei = freierSpeicherKB(ordner.empty() ? programmOrdner() : ordner);
    return !(frei && *frei < grenzeKB);
}

bool StarteNeustartProgramm(const std::string& programmordner, const std::string& name, bool k,
                            bool checkOnly) {
    const std::string ordner = mitTrenner(programmordner.empty() ? programmOrdner() : programmordner);
    const std::string pfad = ordner + name;
    if (!dateiExistiert(pfad)) {
        if (checkOnly)
            ZeigeSystemMeldung(name +
                               " wurde im Programmordner von VQX nicht gefunden. Kein "
                               "automatischer Neustart möglich!");
        return false;
    }
    if (checkOnly) return true;
    QStringList argumente;
    if (k) argumente << "/K";
    return QProcess::startDetached(QString::fromStdString(pfad), argumente, QString::fromStdString(ordner));
}

}  // namespace vqx::start

namespace vqx::IBModul {

std::string ErmittleDatenordner() { return start::ErmittleDatenordner(AppName, Programmordner); }

bool PruefeFreienSpeicher(std::int32_t grenzeKB) { return start::PruefeFreienSpeicher(Programmordner, grenzeKB); }

bool StarteNeustartProgramm(bool checkOnly) {
    return start::StarteNeustartProgramm(Programmordner, NeustartProgrammName, KFlag, checkOnly);
}

}  // namespace vqx::IBModul
