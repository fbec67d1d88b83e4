/*
 * Looks up the help file under its actual spelling, hands the full path to the given opener or the
 * desktop, and turns a failure into one text that goes to the log on each call but to the user
 * only while the flag behind hinweisGegeben is unset.
 */
#include "formulare/hilfe.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx {

namespace {
bool& hinweisGegeben() {
    static bool gegeben = false;
    return gegeben;
}
}  // namespace

bool ZeigeHilfedatei(const std::string& programmordner,
                     const std::function<void(const std::string&)>& melde,
                     const std::function<bool(const std::string&)>& oeffne) {
    const std::string ordner =
        mitTrenner(programmordner.empty() ? programmOrdner() : programmordner);
    const auto name = findeEintragOhneFall(ordner, Hilfedateiname);
    const std::string pfad = ordner + (name ? *name : std::string(Hilfedateiname));
    std::string text;
    if (!name || !dateiExistiert(pfad)) {
        text = "Die Hilfedatei " + pfad + " ist nicht vorhanden.";
    } else {
        const bool offen =
            oeffne ? oeffne(pfad)
                   : QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(pfad)));
        if (offen) return true;
        text = "Die Hilfedatei " + pfad + " konnte nicht geöffnet werden.";
    }
    if (melde) melde(text);
    if (!hinweisGegeben()) {
        // Set before the message opens, because its modal loop can deliver another help request,
        // which would otherwise stack a second message on the first.
        hinweisGegeben() = true;
        ZeigeMeldung(text, meldung::OK);
    }
    return false;
}

void VergissHilfehinweis() { hinweisGegeben() = false; }

}  // namespace vqx
