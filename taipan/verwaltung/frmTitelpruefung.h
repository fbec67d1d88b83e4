#pragma once
// The title manager's two checks against Tai-Pan RT as dialogs:
// frmTitelNamenAktualisieren ("Titelnamen aktualisieren") and
// frmTitelBereinigen ("Titel überprüfen"). The manager sets LTitelliste to
// its list, shows the dialog modally and frees it; the rows found stay
// marked in the list. "Abbrechen" closes an idle dialog and asks before it
// cancels a running check.
#include <QDialog>
#include <QString>

#include "taipan/verwaltung/titelpruefung.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vqx {

class frmTitelpruefung : public QDialog {
    Q_OBJECT

public:
    frmTitelpruefung(TaiPanRTModul::Pruefart art, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QCheckBox* optNurAktive = nullptr;
    QProgressBar* Fortschritt = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;

    QTreeWidget* LTitelliste = nullptr;  // the manager's list
    bool PruefungAbgebrochen = false;
    QString Tag;

    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override { Abbruch_Click(); }

private:
    TaiPanRTModul::Pruefart art_;
};

class frmTitelNamenAktualisieren : public frmTitelpruefung {
    Q_OBJECT
public:
    explicit frmTitelNamenAktualisieren(QWidget* parent = nullptr)
        : frmTitelpruefung(TaiPanRTModul::Pruefart::Namen, parent) {}
};

class frmTitelBereinigen : public frmTitelpruefung {
    Q_OBJECT
public:
    explicit frmTitelBereinigen(QWidget* parent = nullptr)
        : frmTitelpruefung(TaiPanRTModul::Pruefart::Bereinigen, parent) {}
};

}  // namespace vqx
