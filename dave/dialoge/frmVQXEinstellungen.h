#pragma once
// "Allgemeine Einstellungen" of rec_dave (command 1028, the title manager):
// the connection to the platform (forced disconnection, reconnection, login),
// the recording pause, the volume filters, account data, automatic data
// maintenance and the back-fill time-out. Its OK takes a time-out of 10 to
// 6000 seconds and checks nothing else; DaveModul::ZeigeEinstellungen shows
// it and takes the values over.
#include <QDialog>
#include <QString>
#include <optional>
#include <string_view>

#include "dave/einstellungen.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace vqx::dave {

// The back-fill time-out as typed: a number (German form) whose whole value
// (halves to even) lies between 10 and 6000; nullopt otherwise.
std::optional<double> LeseBFTimeout(std::string_view text);

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

  public:
    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    QTimeEdit* ServerdownZeit[2] = {};
    QCheckBox* optAutoReconnect = nullptr;
    QCheckBox* optAutoLogin = nullptr;
    QCheckBox* optKursaufzeichnungDeaktivieren = nullptr;
    QTimeEdit* KursAufzeichnungDeaktivStart = nullptr;
    QTimeEdit* KursAufzeichnungDeaktivEnde = nullptr;
    QLineEdit* txtAufzeichnungsPauseBoersen = nullptr;
    QCheckBox* optUmsatzfilter[2] = {};
    QCheckBox* optKontodatenAufzeichnen = nullptr;
    QCheckBox* optDatenpflege = nullptr;
    QLineEdit* txtBFTimeout = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // "OK" after a valid confirmation, empty otherwise.
    QString Tag;

    void Lade(const Einstellungswerte& werte);
    Einstellungswerte Werte() const;

  public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();
    void optKursaufzeichnungDeaktivieren_Click();

  protected:
    void reject() override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

namespace DaveModul {
// The form as DaveModul::Einstellungsdialog: modal, nullopt when cancelled.
std::optional<Einstellungswerte> ZeigeEinstellungsformular(const Einstellungswerte& werte);
}  // namespace DaveModul

}  // namespace vqx::dave
