/*
 * Connects the start sequence in Hauptmodul::Main to its dialogs and main window, then tells the
 * caller whether to run the event loop. Main works through the Startfenster hooks;
 * LadeHauptfenster puts the window into one shared guarded pointer, which the show hook, the quit
 * signal and the clean-up read. RaeumeAuf comes last, after a start that returned false too.
 */
#include "dde/rec_dde/start.h"

#include <QCheckBox>
#include <QPointer>

#include "core/start.h"
#include "dde/fenster/frmEchtzeittitel.h"
#include "dde/modul.h"
#include "dde/start.h"
#include "recorder/anbindung.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "viewer/DatenInspektorAPI.h"

namespace vqx::dde::Programm {

namespace {

// The QPointer turns null by itself when the window is deleted, so later callers get nullptr
// instead of a dangling address.
QPointer<frmEchtzeittitel>& ddeProgrammfenster() {
    static QPointer<frmEchtzeittitel> fenster;
    return fenster;
}

}  // namespace

frmEchtzeittitel* Hauptfenster() { return ddeProgrammfenster().data(); }

bool Starte(const std::string& kommandozeile, int& exitcode) {
    namespace H = Hauptmodul;
    IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) { vqx::ShowDateninspektor(datei, w); };

    H::Startfenster f;
    f.StartHinweis = [](bool& nichtMehrAnzeigen) {
        frmStartHinweis hinweis(nullptr, QString::fromStdString(start::OhneEndtrenner(
                                             start::ErmittleDatenordner(H::AppName, H::Programmordner))),
                                {QStringLiteral("Kelmoran VQX für DDE"), QStringLiteral("den DDE-Servern")});
        hinweis.exec();
        nichtMehrAnzeigen = hinweis.optNichtmehrAnzeigen->isChecked();
        return !hinweis.Tag.isEmpty();
    };
    f.Warte = [](double sekunden) { frmStartverzögerung::Warte(sekunden); };
    f.LadeHauptfenster = [] {
        auto* fenster = new frmEchtzeittitel;
        // Closing must not delete the window: Starte may still ask it IstEntladen, and RaeumeAuf
        // deletes it.
        fenster->setAttribute(Qt::WA_DeleteOnClose, false);
        ddeProgrammfenster() = fenster;
    };
    f.ZeigeHauptfenster = [](bool taskleiste, bool aktivierungszeile) {
        if (frmEchtzeittitel* fenster = Hauptfenster()) fenster->ZeigeStart(taskleiste, aktivierungszeile);
    };
    if (!H::Main(kommandozeile, f, exitcode)) return false;
    // A quit signal during the start's last steps unloaded the window before
    // any event loop ran to end.
    frmEchtzeittitel* fenster = Hauptfenster();
    // Returning false keeps main out of app.exec() when the window is gone or already unloaded.
    if (!fenster || fenster->IstEntladen()) {
        if (!fenster) H::BeendeDDE();
        exitcode = 0;
        return false;
    }
    return true;
}

void BeendeVonAussen() {
    if (frmEchtzeittitel* fenster = Hauptfenster()) fenster->Entlade();
}

void RaeumeAuf() {
    // Deleting nullptr does nothing, so this also serves a start that made no window.
    delete ddeProgrammfenster().data();
    Hauptmodul::GibInstanzFrei();
}

}  // namespace vqx::dde::Programm
