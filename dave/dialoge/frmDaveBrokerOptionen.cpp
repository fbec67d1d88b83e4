/*
 * A modal dialog for the address and port of the sino connection, with the check of the port text
 * and the function that runs it. ZeigeBrokerOptionen fills the fields from DaveIPAdr and DavePort,
 * blocks in exec and reads the fields back only if Tag is set. The button slots just hide the
 * form, which ends exec, so Tag and not the result code of exec carries the answer.
 */
#include "dave/dialoge/frmDaveBrokerOptionen.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dave/modul.h"
#include "formulare/formularbau.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::dave {

// Reads the number at the start of the text, writes it back and compares: "40411a" gives 40411,
// whose text differs, so it is refused. "70000" survives that and falls to the range check.
std::optional<int> LesePorttext(std::string_view text) {
    const double wert = zahlAmAnfang(text);
    if (zahlText(wert) != text) return std::nullopt;
    // A larger number would be cut to another port.
    if (wert < 0 || wert > 65535) return std::nullopt;
    return static_cast<int>(wert);
}

frmDaveBrokerOptionen::frmDaveBrokerOptionen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dave Verbindungseinstellungen"));
    auto* rahmen = new QGroupBox(QStringLiteral("Verbindungseinstellungen"), this);
    txtsinoAdresse = new QLineEdit(rahmen);
    txtPort = new QLineEdit(QStringLiteral("40411"), rahmen);
    auto* raster = new QGridLayout(rahmen);
    raster->addWidget(formularbau::beschriftung("&IP-Adresse", txtsinoAdresse, rahmen), 0, 0);
    raster->addWidget(txtsinoAdresse, 0, 1);
    raster->addWidget(new QLabel(QStringLiteral("Lokal = 127.0.0.1"), rahmen), 0, 2);
    raster->addWidget(formularbau::beschriftung("&Port", txtPort, rahmen), 1, 0);
    raster->addWidget(txtPort, 1, 1);
    raster->addWidget(new QLabel(QStringLiteral("Standardwert = 40411"), rahmen), 1, 2);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    connect(Okay, &QPushButton::clicked, this, &frmDaveBrokerOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmDaveBrokerOptionen::Abbruch_Click);
    auto* spalte = new QVBoxLayout;
    spalte->addWidget(rahmen);
    formularbau::ordneAn(this, {spalte}, {Okay, Abbruch});
}

void frmDaveBrokerOptionen::Okay_Click() {
    const QString port = QString::fromStdString(trimme(txtPort->text().toStdString()));
    // Written back trimmed, because ZeigeBrokerOptionen reads the field again after exec and must
    // see the text that was checked here.
    txtPort->setText(port);
    if (!LesePorttext(port.toStdString())) {
        ZeigeMeldung("Ungültiges Format für den Port. Geben Sie bitte einen ganzzahligen Wert an.",
                     meldung::OK);
        return;
    }
    Tag = QStringLiteral("OK");
    hide();
}

void frmDaveBrokerOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// Escape and the close box count as "Abbrechen".
void frmDaveBrokerOptionen::reject() {
    Tag.clear();
    QDialog::reject();
}

namespace DaveModul {

bool ZeigeBrokerOptionen() {
    bool ergebnis = false;
    try {
        frmDaveBrokerOptionen dialog(QApplication::activeWindow());
        dialog.txtsinoAdresse->setText(QString::fromStdString(DaveIPAdr));
        // With 0 in DavePort the field keeps its design text 40411 instead of offering 0.
        if (DavePort > 0) dialog.txtPort->setText(QString::number(DavePort));
        dialog.exec();
        if (!dialog.Tag.isEmpty()) {
            const std::string adresse = dialog.txtsinoAdresse->text().toStdString();
            // Okay_Click has let only a port from 0 to 65535 through, so the conversion to 32 bits
            // cuts nothing.
            const std::int32_t port =
                ganzzahl32(zahlAmAnfang(dialog.txtPort->text().toStdString()));
            DaveIPAdr = adresse;
            DavePort = port;
            Schreibe("DaveConnect", "DaveIPAdr", adresse);
            Schreibe("DaveConnect", "DavePort", std::to_string(port));
            // Set last: an exception before this is shown to the user and the function returns
            // false.
            ergebnis = true;
        }
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    return ergebnis;
}

}  // namespace DaveModul
}  // namespace vqx::dave
