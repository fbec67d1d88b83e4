#pragma once
// The link dialog "DDE-Verbindung definieren": program, topic and item of one
// link, taken from a link text or the clipboard. One instance for the run,
// hidden rather than closed; its rules live in dde/linkeingabe.h.
#include <QDialog>
#include <QString>
#include <string>

class QLineEdit;
class QPushButton;

namespace vqx::dde {

class frmStandardDDELink : public QDialog {
    Q_OBJECT

public:
    explicit frmStandardDDELink(QWidget* parent = nullptr);

    QLineEdit* DDEServer = nullptr;
    QLineEdit* DDETopic = nullptr;
    QLineEdit* DDEItem = nullptr;
    QPushButton* btnEinfügen = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* btnHilfe = nullptr;

    // "OK" after OK, empty after Cancel; kept until the next closing.
    QString Tag;

    void FülleFelder(const std::string& linktext);
    // The three fields as one link text.
    std::string Linktext() const;

    // Plain members, not slots: the meta-object compiler reads no umlauts.
    void btnEinfügen_Click();
    void Okay_Click();
    void Abbruch_Click();

protected:
    void closeEvent(QCloseEvent* ereignis) override;
    void reject() override;
};

// The dialog of this run, made at its first use.
frmStandardDDELink& DDELinkDialog();

// A title settings field's "...": the dialog with the field's text; the new
// link text after OK, otherwise the old one.
std::string BearbeiteLink(const std::string& linktext, QWidget* eltern);

}  // namespace vqx::dde
