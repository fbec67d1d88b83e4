#pragma once
// "Vodidaz": the server and login options (addresses, port, login name,
// password), shown modally by VodidazModul::ZeigeBrokerOptionen (start-up
// without a login name, the main window's button "Server"). Its rules live
// apart in vodidaz/optionen.h. The password box is masked. The hidden button
// "Konverter" is the tick converter's only entry.
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "vodidaz/optionen.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vqx::vodidaz {

class frmVodidazOptionen : public QDialog {
    Q_OBJECT

  public:
    explicit frmVodidazOptionen(QWidget* parent = nullptr);

    QLineEdit* txtPort = nullptr;
    std::array<QLineEdit*, 3> txtIPAdresse{};
    QLineEdit* txtLoginName = nullptr;
    QLineEdit* txtPasswort = nullptr;
    QCheckBox* optPasswortSpeichern = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* btnTickKonverter = nullptr;  // never visible

    // "OK" after a confirmed dialog, empty otherwise.
    QString Tag;

    // The controls to and from the rules' form.
    void setzeEingaben(const VodidazModul::Optionseingaben& e);
    VodidazModul::Optionseingaben eingaben() const;

  public slots:
    void Okay_Click();
    void Abbruch_Click();
    void btnTickKonverter_Click();

  protected:
    void reject() override;
};

namespace VodidazModul {

// The tick converter, shown modally over the options dialog (filled by the
// converter's room; empty: nothing happens).
inline std::function<void(QWidget* eltern)> ZeigeTickkonverter;

// Shows the dialog filled from memory; when confirmed takes the values into
// memory and the settings (UebernimmOptionen) and returns true. False after
// "Abbrechen", the close box, or a failure ("Fehler aufgetreten: " and its
// description). The open connection is not touched.
bool ZeigeBrokerOptionen();

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
