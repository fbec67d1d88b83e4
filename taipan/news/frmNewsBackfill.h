#pragma once
// rec_taipan's news windows: the progress window "News Backfill" that the main
// window shows in its docking pane 3, the start dialog "News nachladen" and the
// options dialog "News-Aufzeichnung einstellen". The run itself is headless
// (taipan/news/backfill.h); these forms show its state and forward their events.
//
// InstalliereNewsFenster(hauptfenster) fills the run's window hooks
// (NewsFenster) for the program's main window; without it the back-fill runs
// headless.
#include <QDialog>
#include <QDockWidget>
#include <QString>
#include <QWidget>

#include "taipan/news/backfill.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vqx {

// "News Backfill": writes the queued news every 100 ms while the run asks for it.
class frmNewsBackfill : public QWidget {
    Q_OBJECT

public:
    explicit frmNewsBackfill(QWidget* parent = nullptr);
    ~frmNewsBackfill() override;

    QTimer* Zeitgeber = nullptr;  // 100 ms, off until the run starts
    QProgressBar* Fortschritt = nullptr;
    QLabel* Info1 = nullptr;
    QLabel* Info2 = nullptr;
    QLabel* Info3 = nullptr;
    QPushButton* Abbruch = nullptr;

    // Labels, bar and timer from the run's NewsBackfillAnzeige.
    void Aktualisiere();
    // Marks the form as taken down by the run, so its end drops nothing more.
    void Entladen() { entladen_ = true; }

public slots:
    void Zeitgeber_Timer();
    void Abbruch_Click();

private:
    bool entladen_ = false;
};

// Pane 3 of the main window: its close box cancels like "Abbrechen".
class NewsBackfillPane : public QDockWidget {
    Q_OBJECT

public:
    NewsBackfillPane(const QString& titel, QWidget* parent);

protected:
    void closeEvent(QCloseEvent* e) override;
};

// "News nachladen": the number of days (1 to 7) and the priority.
class frmNewsBackfillStart : public QDialog {
    Q_OBJECT

public:
    explicit frmNewsBackfillStart(QWidget* parent = nullptr);

    QComboBox* LAnzahlTage = nullptr;  // "1" to "7", the first chosen at load
    QCheckBox* optNewsBackfillPrio = nullptr;
    QPushButton* btnNewsEinstellen = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;

    QString Tag;  // "OK" after "OK", empty otherwise

public slots:
    void Okay_Click();
    void Abbruch_Click();
    void btnNewsEinstellen_Click();

protected:
    void reject() override;
};

// "News-Aufzeichnung einstellen" over the headless dialog state `d`; confirmed
// controls go back into `d` (its Tag "OK"), a cancel leaves `d`'s Tag empty.
class frmNewsEinstellungen : public QDialog {
    Q_OBJECT

public:
    explicit frmNewsEinstellungen(TaiPanRTModul::NewsEinstellungenDialog& d, QWidget* parent = nullptr);

    QCheckBox* optNewsSpeichern = nullptr;
    QCheckBox* optNewsAutoBackfill = nullptr;
    QCheckBox* optTextbodySpeichern = nullptr;
    QListWidget* LNewsAbos = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnDeSelectAll = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;

public slots:
    void optNewsSpeichern_Click();
    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override;

private:
    TaiPanRTModul::NewsEinstellungenDialog& d_;
};

// Fills TaiPanRTModul::NewsFenster for the main window: the progress window in
// pane 3 (docked at the bottom) and both dialogs shown modally over it.
void InstalliereNewsFenster(QMainWindow* hauptfenster);
// The progress window in pane 3, or nullptr.
frmNewsBackfill* NewsBackfillFenster();
QDockWidget* NewsBackfillPaneFenster();

}  // namespace vqx
