// datascope FILE [DATUM]: opens a tick file in the viewer, modally; with a
// date (dd.MM.yyyy [HH:mm:ss]) the window opens at the first record of that
// moment. The program ends when the window is closed.
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "formulare/meldung.h"
#include "formulare/uebersetzung.h"
#include "platform/deutsch.h"
#include "platform/meldung.h"
#include "viewer/DatenInspektorAPI.h"
#include "viewer/Hauptmodul.h"

int main(int argc, char** argv) {
    vqx::PruefeBildschirm();
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    QApplication::setApplicationName(QStringLiteral("datascope"));
    vqx::installiereMeldungsdialog("datascope");

    // Ctrl+C, TERM and a hang-up end every event loop, the modal window's too; edits are
    // on disk already and a rewrite never lets events run half way.
    vqx::installiereBeendeSignale([] { QCoreApplication::exit(1); });

    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: datascope DATEI [DATUM]\n");
        return 2;
    }
    const std::string datei = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath().toStdString();
    double datum = 0;
    if (argc >= 3) {
        std::string text = argv[2];
        for (int i = 3; i < argc; ++i) text += std::string(" ") + argv[i];
        if (!vqx::leseDatumZeit(text, datum)) {
            std::fprintf(stderr, "Kein gültiges Datum: %s\n", text.c_str());
            return 2;
        }
    }

    // The viewer centres itself on its calling window: here one the size of
    // the screen, never shown.
    QWidget anker;
    if (QScreen* s = QGuiApplication::primaryScreen()) anker.setGeometry(s->availableGeometry());

    // Without a display the message would wait for an answer nobody can give.
    if (vqx::OhneBildschirm()) {
        if (!vqx::Hauptmodul::FindetDatei(datei)) {
            std::fprintf(stderr, "%s (%s)\n", vqx::Hauptmodul::DateiFehltText, datei.c_str());
            return 1;
        }
        // An interrupted rewrite is finished first, as the viewer would.
        try {
            vqx::StelleTickdateiWiederHer(datei);
        } catch (...) {
        }
        if (QFileInfo(QString::fromStdString(datei)).size() < vqx::KopfLaenge) {
            std::fprintf(stderr, "%s (%s)\n", vqx::Hauptmodul::KeineTickdateiText, datei.c_str());
            return 1;
        }
    }
    if (datum <= 0) {
        const bool gezeigt = vqx::ShowDateninspektor(datei, &anker, 0, false);
        // Found but no tick file (empty, cut inside its header): the viewer
        // opens none without a word, the program says why it shows nothing.
        if (!gezeigt && !vqx::Beendet() && vqx::Hauptmodul::FindetDatei(datei))
            vqx::ZeigeMeldung(std::string(vqx::Hauptmodul::KeineTickdateiText) + " (" + datei + ")", vqx::meldung::OK);
        // A file that is not there or no tick file, or the window closed by a
        // quit signal.
        return gezeigt && !vqx::Beendet() ? 0 : 1;
    }
    if (!vqx::ShowDateninspektor(datei, &anker, datum, true)) {
        if (!vqx::Beendet() && vqx::Hauptmodul::FindetDatei(datei))
            vqx::ZeigeMeldung(std::string(vqx::Hauptmodul::KeineTickdateiText) + " (" + datei + ")", vqx::meldung::OK);
        return 1;
    }
    if (vqx::Hauptmodul::cDateninspektoren().empty()) return 1;
    QTimer wache;
    QObject::connect(&wache, &QTimer::timeout, [] {
        if (vqx::Hauptmodul::cDateninspektoren().empty()) QCoreApplication::quit();
    });
    wache.start(200);
    return app.exec();
}
