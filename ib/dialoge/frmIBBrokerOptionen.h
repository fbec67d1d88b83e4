#pragma once
// rec_ib's connection options: port, network address and client id of the
// TWS. ZeigeBrokerOptionen fills the dialog with the values in use, shows it
// modally and on "OK" takes the values over (IBModul::Optionen) and stores them
// under section "IBConnect". It does not reconnect: the new values apply from
// the next connection.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QLineEdit;
class QPushButton;

namespace vqx {

// The checks of "OK", without widgets: texts in, verdict out.
struct BrokerPruefung {
    enum Art { Annehmen, Fragen, Abweisen };
    Art art = Abweisen;
    std::string meldung;       // Abweisen: the message; Fragen: the question (Yes/No)
    std::string clientIdText;  // the texts trimmed, as they go back into the boxes
    std::string portText;
};

BrokerPruefung PruefeBrokerEingaben(const std::string& clientIdText, const std::string& portText,
                                    std::int32_t clientIdInGebrauch);

class frmIBBrokerOptionen : public QDialog {
    Q_OBJECT

public:
    explicit frmIBBrokerOptionen(QWidget* parent = nullptr);

    QLineEdit* txtPort = nullptr;
    QLineEdit* txtIPAdresse = nullptr;
    QLineEdit* txtIBClientID = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    // The answer: "OK" when confirmed, empty when cancelled.
    QString Tag;

public slots:
    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override;
};

namespace IBModul {
// True when the user confirmed and the values were taken over and stored.
bool ZeigeBrokerOptionen();
}  // namespace IBModul

}  // namespace vqx
