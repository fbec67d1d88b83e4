// VQXIBAutoNeustart.exe: rec_ib's restart program. rec_ib starts it when it
// restarts itself (by clock, for missing prices, on an error number or on
// "/Restart") and then ends. This program waits until that instance has
// really ended (its single-instance lock is free), then starts rec_ib again
// from the same folder, passing "/K" on.
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "ib/kern/ibstart.h"

#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/text.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string ordner = vqx::programmOrdner();
    // The program that asked for the restart, wherever it lies and whatever
    // it is called; without it, rec_ib in the program folder.
    std::string programmPfad = ordner + vqx::IBModul::AppName;
    if (const char* p = std::getenv("VQX_NEUSTART_PROGRAMM"); p && *p) programmPfad = p;
    vqx::IBModul::AppName = vqx::IBModul::Anwendungsname(programmPfad);
    bool k = false;
    for (int i = 1; i < argc; ++i)
        if (vqx::gleichOhneFall(argv[i], "/K")) k = true;

    // The old instance saves its state while it unloads; give it two minutes.
    for (int i = 0; i < 600 && vqx::Einzelinstanz::laeuft(vqx::IBModul::AppName, ordner); ++i)
        QThread::msleep(200);
    if (vqx::Einzelinstanz::laeuft(vqx::IBModul::AppName, ordner)) {
        std::fprintf(stderr, "VQXIBAutoNeustart: rec_ib läuft noch, kein Neustart.\n");
        return 1;
    }
    QStringList argumente;
    if (k) argumente << "/K";
    const QString programm = QString::fromStdString(programmPfad);
    if (!QProcess::startDetached(programm, argumente, QString::fromStdString(ordner))) {
        std::fprintf(stderr, "VQXIBAutoNeustart: %s konnte nicht gestartet werden.\n",
                     programm.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
