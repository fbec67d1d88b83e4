/*
 * Runs the restart window as a small state machine driven by a one-second timer. Each tick first
 * counts down, then waits while the old instance holds its lock, and at last starts the program
 * and closes the dialog. Cancelling and finishing both end in beende, after which further ticks do
 * nothing. The start and the lock check are replaceable functions, so the sequence can be driven
 * without real processes.
 */
#include "restarter/Form1.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/meldung.h"
#include "platform/text.h"

namespace vqx {

namespace {
// Converts twips to pixels at 15 to one, rounded to the nearest: 4632 gives 309, where plain
// division would give 308.
constexpr int px(int twips) { return (twips + 7) / 15; }
}  // namespace

Form1::Form1(const std::string& kommandozeile, const std::string& ordner, QWidget* parent)
    : QDialog(parent), ordner_(mitTrenner(ordner)) {
    setWindowTitle(QStringLiteral("restarter"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(px(4680), px(1200));
    Label1 = new QLabel(QStringLiteral("VQX für DIVO Neustart in 5 Sekunden"), this);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("QLabel { color: #0000C0; font-size: 12pt; }"));
    Label1->setGeometry(0, px(180), px(4632), px(672));
    Command1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    Command1->setGeometry(px(1440), px(720), px(1992), px(312));
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);

    // The line is put in capitals first, so "/k" counts as well, wherever it stands.
    KGesetzt = gross(kommandozeile).find("/K") != std::string::npos;
    // rec_taipan hands over its own path: with the profile elsewhere the
    // program folder holds no program.
    if (const char* p = std::getenv("VQX_NEUSTART_PROGRAMM"); p && *p)
        programm_ = p;
    else
        programm_ = ordner_ + Programm;
    Starte = [](const QString& pfad, const QStringList& argumente, const QString& ordner) {
        return QProcess::startDetached(pfad, argumente, ordner);
    };
    AlteInstanzLaeuft = [this] { return Einzelinstanz::laeuft(Programm, ordner_); };

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
    Timer1->start();
}

std::string Form1::Pfad() const { return programm_; }

void Form1::Timer1_Timer() {
    if (beendet_) return;
    // The first four ticks show 4 to 1 and return. The fifth reaches 0 and goes on below, so the
    // start needs no extra tick.
    if (Restsekunden > 0) {
        --Restsekunden;
        Label1->setText(QStringLiteral("VQX für DIVO Neustart in %1 Sekunden").arg(Restsekunden));
        if (Restsekunden != 0) return;
    }
    // The old instance saves while it unloads; a start before it has let go
    // of its lock would only be turned away as a second instance.
    if (AlteInstanzLaeuft && AlteInstanzLaeuft() && gewartet_ < WarteSekundenHoechstens) {
        // Counts only ticks spent waiting, not the countdown. With a lock that is never freed,
        // ticks 5 to 124 wait and tick 125 starts the program.
        ++gewartet_;
        Label1->setText(QStringLiteral("VQX für DIVO wartet auf das Ende des alten Programms"));
        return;
    }
    Label1->setText(QStringLiteral("VQX für DIVO wird gestartet"));
    starteProgramm();
    // Reached after a failed start too: the message has been shown and no second attempt follows.
    beende();
}

void Form1::starteProgramm() {
    const std::string pfad = Pfad();
    if (!dateiExistiert(pfad)) {
        ZeigeSystemMeldung("'rec_taipan' konnte unter " + pfad + " nicht lokalisiert werden.");
        return;
    }
    QStringList argumente;
    if (KGesetzt) argumente << QStringLiteral("/K");
    argumente << QStringLiteral("/AutoNeustart");
    if (!Starte(QString::fromStdString(pfad), argumente, QString::fromStdString(ordner_)))
        ZeigeSystemMeldung("Fehler beim Versuch 'rec_taipan' zu starten aufgetreten: " + systemFehlertext(errno));
}

void Form1::Command1_Click() { beende(); }

void Form1::beende() {
    // Set before the dialog closes, so that a tick arriving later starts nothing. done(0) then
    // ends the exec() that main waits in.
    beendet_ = true;
    Timer1->stop();
    done(0);
}

}  // namespace vqx
