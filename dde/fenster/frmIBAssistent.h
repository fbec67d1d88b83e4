#pragma once
// The TWS link assistant "Einstellungsassistent für Interactive Broker": the
// user name of the Trader Workstation session and the contract. Its rules
// live in dde/ibassistent.h; the form only gathers the fields.
#include <QDialog>
#include <QString>
#include <optional>

#include "dde/ibassistent.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vqx::dde {

class FrmIBAssistent : public QDialog {
    Q_OBJECT

public:
    explicit FrmIBAssistent(QWidget* parent = nullptr);

    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtMonat = nullptr;
    QLineEdit* txtJahr = nullptr;
    QLineEdit* txtBasispreis = nullptr;
    QComboBox* LRecht = nullptr;
    QComboBox* LWährung = nullptr;
    QComboBox* LKursart = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    // "OK" after OK; empty after Cancel or the close box.
    QString Tag;

    IBAssistent::Angaben Angaben() const;

public slots:
    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

// The title dialog's "..." beside the init link: the assistant, then the
// ticker id (an input box); the three links, or nothing when either was
// cancelled. The form is dropped in every case.
std::optional<IBAssistent::Links> ErfrageTWSLinks(QWidget* eltern);

}  // namespace vqx::dde
