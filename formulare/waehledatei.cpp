/*
 * Turns a request for a file into a Dateidialogauftrag, shows it, and hands the chosen path back
 * through the caller's string. WaehleDatei splits folder from name, converts the filter once, then
 * calls zeigeDialog until the user cancels or the answer is accepted. zeigeDialog asks the test
 * hook if one is set, otherwise a Qt dialog. The caller's string changes only on success.
 */
#include "formulare/waehledatei.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "formulare/uebersetzung.h"
#include "platform/dateien.h"
#include "platform/meldung.h"

namespace vqx {
namespace {

// Keeps empty parts, so "a||b" gives three and an empty text gives one. QtDateifilter relies on
// this to keep descriptions and patterns in step.
std::vector<std::string> teile(const std::string& s, char trenner) {
    std::vector<std::string> r;
    std::size_t a = 0;
    for (;;) {
        const auto b = s.find(trenner, a);
        r.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) return r;
        a = b + 1;
    }
}

// The cast to unsigned char matters: toupper and tolower are undefined for negative values, which
// bytes of an umlaut can be.
std::string inBuchstaben(std::string s, bool gross) {
    for (char& c : s)
        c = static_cast<char>(gross ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::string> zeigeDialog(const detail::Dateidialogauftrag& a) {
    if (detail::g_dateidialog) return detail::g_dateidialog(a);
    QFileDialog d(QApplication::activeWindow(), QString::fromStdString(a.titel), QString::fromStdString(a.ordner),
                  QString::fromStdString(a.filter));
    // Its dates and sizes the German way, whatever the machine's locale.
    d.setOption(QFileDialog::DontUseNativeDialog);
    // The proxy works only with Qt's own dialog, so the option above has to be set first. The
    // dialog is its parent and deletes it.
    d.setProxyModel(DeutscheDateiliste(&d));
    d.setAcceptMode(a.oeffnen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    d.setFileMode(!a.oeffnen ? QFileDialog::AnyFile
                             : (a.mehrfach ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    if (!a.name.empty()) d.selectFile(QString::fromStdString(a.name));
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList gewaehlt = d.selectedFiles();
    if (gewaehlt.isEmpty()) return std::nullopt;
    // A single file comes back as its full path, even when several were allowed.
    if (gewaehlt.size() == 1) return gewaehlt.front().toStdString();
    // Several: the folder, then the names.
    std::string r = d.directory().absolutePath().toStdString();
    // Files a and b chosen in /d give "/d", NUL, "a", NUL, "b".
    for (const QString& g : gewaehlt) {
        r.push_back('\0');
        r += QFileInfo(g).fileName().toStdString();
    }
    return r;
}

}  // namespace

std::string QtDateifilter(const std::string& filter) {
    const auto t = teile(filter, '|');
    std::string r;
    // Parts are taken in pairs, and a last description without patterns is dropped.
    // "Text|*.txt;*.CSV|Alle|*.*" becomes "Text (*.txt *.TXT *.csv *.CSV);;Alle (*)".
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
        std::string muster;
        for (const std::string& m : teile(t[i + 1], ';')) {
            if (m.empty()) continue;
            if (!muster.empty()) muster += ' ';
            // As a Qt wildcard "*.*" demands a dot and would hide names without one.
            if (m == "*.*" || m == "*") {
                muster += '*';
                continue;
            }
            const std::string klein = inBuchstaben(m, false), gross = inBuchstaben(m, true);
            muster += klein;
            // A pattern without letters, such as "*.7", is the same in both cases and is listed
            // once.
            if (gross != klein) muster += ' ' + gross;
        }
        if (!r.empty()) r += ";;";
        r += t[i] + " (" + muster + ")";
    }
    return r;
}

bool WaehleDatei(int modus, std::string& dateiname, const std::string& titel, const std::string& filter,
                 const std::string& startordner, bool mehrfach) {
    try {
        detail::Dateidialogauftrag a;
        a.oeffnen = modus == 1;
        a.titel = titel;
        a.filter = QtDateifilter(filter);
        a.mehrfach = a.oeffnen && mehrfach;
        // "/d/kurse.vqx" splits into "/d/" and "kurse.vqx"; a trailing "/" leaves the name empty,
        // and nothing is preselected.
        const auto p = dateiname.rfind('/');
        if (p != std::string::npos) {
            a.ordner = dateiname.substr(0, p + 1);
            a.name = dateiname.substr(p + 1);
        } else {
            // A remembered file path stands for its folder.
            a.ordner = startordner;
            if (!a.ordner.empty() && !ordnerExistiert(a.ordner)) {
                const auto q = a.ordner.rfind('/');
                // Cuts the last component only, without checking that the remaining folder exists.
                // A text without "/" becomes empty.
                a.ordner = q == std::string::npos ? std::string() : a.ordner.substr(0, q + 1);
            }
            a.name = dateiname;
        }
        for (;;) {
            const auto gewaehlt = zeigeDialog(a);
            // An empty answer counts as cancel.
            if (!gewaehlt || gewaehlt->empty()) return false;
            if (!a.oeffnen) {
                const auto q = gewaehlt->rfind('/');
                const std::string name = q == std::string::npos ? *gewaehlt : gewaehlt->substr(q + 1);
                if (!name.empty() && name[0] == '.') {
                    ZeigeMeldung("Ungültiger Dateiname! Der Name darf nicht mit einem Punkt anfangen!", meldung::OK);
                    // The dialog reopens in the folder the user had moved to, and the refused name
                    // is not proposed again.
                    a.ordner = q == std::string::npos ? a.ordner : gewaehlt->substr(0, q + 1);
                    a.name.clear();
                    continue;
                }
            }
            dateiname = *gewaehlt;
            return true;
        }
    } catch (const std::exception& e) {
        // Reached before dateiname is assigned, so the caller still holds the old name.
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + e.what(), meldung::OK);
    }
    return false;
}

}  // namespace vqx
