#pragma once
// "Dave Verbindungseinstellungen": address and port of the sino platform's
// API. Shown modally by DaveModul::ZeigeBrokerOptionen (start-up with port 0,
// command 1024); its OK button takes only a port written as a plain whole
// number from 0 to 65535.
#include <QDialog>
#include <QString>
#include <optional>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace vqx::dave {

// The port of a text (already trimmed): the text must be the decimal text of
// its own number ("040411", "40411a", "" are not), and a port (0 to 65535).
std::optional<int> LesePorttext(std::string_view text);

class frmDaveBrokerOptionen : public QDialog {
    Q_OBJECT

  public:
    explicit frmDaveBrokerOptionen(QWidget* parent = nullptr);

    QLineEdit* txtsinoAdresse = nullptr;
    QLineEdit* txtPort = nullptr;  // design text "40411"
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;

    // "OK" after a confirmed dialog, empty otherwise.
    QString Tag;

  public slots:
    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override;
};

namespace DaveModul {
// Shows the dialog with DaveIPAdr and DavePort; when confirmed takes both
// into memory and the settings (DaveConnect) and returns true. The open
// connection is not touched.
bool ZeigeBrokerOptionen();
}  // namespace DaveModul

}  // namespace vqx::dave
