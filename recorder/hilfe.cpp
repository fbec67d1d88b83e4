/*
 * Takes the set program folder, or asks the platform for it when none is set, and hands the help
 * file there to the desktop.
 */
#include "recorder/hilfe.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "core/programm.h"
#include "platform/dateien.h"

namespace vqx::titel {

void ZeigeHilfethema(int thema, const std::function<void(const std::string&)>& melde) {
    const std::string ordner = mitTrenner(IBModul::Programmordner.empty() ? programmOrdner() : IBModul::Programmordner);
    const char* datei = "KelmoranVQX.CHM";
    const auto name = findeEintragOhneFall(ordner, datei);
    // The path uses the name the lookup returned, whose spelling on disk can differ from `datei`.
    if (name && QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ordner + *name)))) return;
    if (melde)
        melde("Hilfe (Thema " + std::to_string(thema) + "): Die Hilfedatei " + ordner + datei +
              " ist nicht vorhanden.");
}

}  // namespace vqx::titel
