#pragma once
// rec_bis's general settings, "Allgemeine Einstellungen". ZeigeEinstellungen
// fills the dialog, shows it modally and on "OK" takes the values over and
// writes the keys; a cancelled or closed dialog changes nothing.
#include <QDialog>
#include <QString>
#include <array>

#include "bis/dialoge/einstellungen.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vqx::bis::Hauptmodul {

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

  public:
    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    // Sets every control (the click rule of optUseTPBackfill included).
    void Lade(const Einstellungseingaben& e);
    Einstellungseingaben Eingaben() const;

    QCheckBox* optDatenpflege = nullptr;
    QCheckBox* optUseTPBackfill = nullptr;
    QLineEdit* txtLoginName = nullptr;
    QLineEdit* txtPasswort = nullptr;
    std::array<QCheckBox*, 2> optUmsatzfilter{};
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // "OK" after a confirmation that passed the checks, empty otherwise.
    QString Tag;

  public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();
    void optUseTPBackfill_Click();

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* ereignis) override;
};

// Shows the dialog modally; on "OK" takes its values over and saves them.
void ZeigeEinstellungen();

}  // namespace vqx::bis::Hauptmodul
