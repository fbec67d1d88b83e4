#include "core/start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>

#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx::IBModul {

Kommandozeile LeseKommandozeile(const std::string& zeile) {
    const std::string g = gross(zeile);
    Kommandozeile k;
    k.Quit = g.find("/QUIT") != std::string::npos;
    k.Restart = g.find("/RESTART") != std::string::npos;
    k.K = g.find("/K") != std::string::npos;
    if (auto p = g.find("/W"); p != std::string::npos)
        k.WSekunden = std::min(32000.0, zahlAmAnfang(std::string_view(zeile).substr(p + 2)));
    return k;
}

std::string ErmittleDatenordner() {
    std::string pfad = LeseRegistry(AppName, "Optionen", "Datenpfad", "");
    if (pfad.empty()) {
        std::string ordner = Programmordner.empty() ? programmOrdner() : Programmordner;
        pfad = mitTrenner(ordner) + "RealtimeData";
    }
    return mitTrenner(pfad);
}

bool LegeDatenordnerAn(const std::string& ordner) {
    if (ordnerExistiert(ordner)) return true;
    std::string ohne = ordner;
    while (ohne.size() > 1 && ohne.back() == '/') ohne.pop_back();
    ::mkdir(ohne.c_str(), 0755);
    return ordnerExistiert(ordner);
}

bool PruefeFreienSpeicher(std::int32_t grenzeKB) {
    std::string ordner = Programmordner.empty() ? programmOrdner() : Programmordner;
    auto frei = freierSpeicherKB(ordner);
    return !(frei && *frei < grenzeKB);
}

bool StarteNeustartProgramm(bool checkOnly) {
    std::string ordner = mitTrenner(Programmordner.empty() ? programmOrdner() : Programmordner);
    std::string pfad = ordner + NeustartProgrammName;
    if (!dateiExistiert(pfad)) {
        if (checkOnly)
            ZeigeSystemMeldung(std::string(NeustartProgrammName) +
                               " wurde im Programmordner von VQX nicht gefunden. Kein "
                               "automatischer Neustart möglich!");
        return false;
    }
    if (checkOnly) return true;
    QStringList argumente;
    if (KFlag) argumente << "/K";
    return QProcess::startDetached(QString::fromStdString(pfad), argumente,
                                   QString::fromStdString(ordner));
}

}  // namespace vqx::IBModul
