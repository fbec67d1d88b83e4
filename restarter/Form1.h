#pragma once
// restarter's one window: counts down five seconds, then waits until the old
// rec_taipan has let go of its single-instance lock (at most two minutes), and
// starts rec_taipan again with "/AutoNeustart" ("/K" passed on), in the
// program folder: the executable that asked for the restart (its path in
// VQX_NEUSTART_PROGRAMM), wherever it lies, else rec_taipan in the program
// folder. "Abbrechen" ends it without a start. Timer1_Timer is the one-second tick.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace vqx {

class Form1 : public QDialog {
    Q_OBJECT

public:
    // The program started, and how long the old instance may hold its lock.
    static constexpr const char* Programm = "rec_taipan";
    static constexpr int WarteSekundenHoechstens = 120;

    // kommandozeile: restarter's arguments joined by blanks; ordner: its
    // program folder (where a profile elsewhere lies, VQX_PROGRAM_DIR).
    Form1(const std::string& kommandozeile, const std::string& ordner, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
    QTimer* Timer1 = nullptr;

    long Restsekunden = 5;
    bool KGesetzt = false;
    // Starts the program detached (default QProcess::startDetached); false on failure.
    std::function<bool(const QString& pfad, const QStringList& argumente, const QString& ordner)> Starte;
    // Whether the old instance still runs (default: its lock in the settings area).
    std::function<bool()> AlteInstanzLaeuft;

    // The path of the program started.
    std::string Pfad() const;
    bool Beendet() const { return beendet_; }

public slots:
    void Timer1_Timer();
    void Command1_Click();

private:
    void starteProgramm();
    void beende();

    std::string ordner_;
    std::string programm_;
    int gewartet_ = 0;
    bool beendet_ = false;
};

}  // namespace vqx
