#include "core/start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx::IBModul {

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
