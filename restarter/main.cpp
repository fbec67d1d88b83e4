// restarter.exe: rec_taipan's restart program (see Form1.h).
#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/dateien.h"
#include "restarter/Form1.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    // Without a display a message goes to standard error instead of waiting
    // for a click nobody can make.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) vqx::installiereMeldungsdialog();
    std::string kommandozeile;
    for (int i = 1; i < argc; ++i) kommandozeile += (i > 1 ? " " : "") + std::string(argv[i]);
    vqx::Form1 form(kommandozeile, vqx::programmOrdner());
    form.show();
    form.exec();
    return 0;
}
