// restarter.exe: rec_taipan's restart program (see Form1.h).
#include <QApplication>
#include <QCoreApplication>
#include <string>

#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "restarter/Form1.h"

int main(int argc, char** argv) {
    // Without a display, or at one where no X server answers, it runs offscreen.
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    // Without a display a message goes to standard error instead of waiting
    // for a click nobody can make.
    if (!vqx::OhneBildschirm()) vqx::installiereMeldungsdialog();
    // Ctrl+C, TERM and a hang-up end it without the start.
    vqx::installiereBeendeSignale([] { QCoreApplication::exit(0); });
    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);
    vqx::Form1 form(kommandozeile, vqx::programmOrdner());
    form.show();
    form.exec();
    return 0;
}
