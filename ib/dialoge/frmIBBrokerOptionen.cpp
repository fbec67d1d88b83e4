/*
 * Lets the user edit the port, address and client ID for the TWS connection, then takes the values
 * over. ZeigeBrokerOptionen creates the dialog, fills it and waits in exec; Okay_Click passes port
 * and client ID to PruefeBrokerEingaben, which returns a verdict without touching a widget. An
 * accepted or confirmed entry sets Tag and hides the dialog, which ends exec. ZeigeBrokerOptionen
 * then reads the boxes again, so it relies on Okay_Click having put the checked texts back, and on
 * Tag to tell OK from cancel.
 */
#include "ib/dialoge/frmIBBrokerOptionen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <limits>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/text.h"

namespace vqx {
namespace {

const char* const kClientIdFormat =
    "Ungültiges Format für die Client-ID. Geben Sie bitte einen ganzzahligen Wert an.";
const char* const kPortFormat = "Ungültiges Format für den Port. Geben Sie bitte einen ganzzahligen Wert an.";
const char* const kPortBereich = "Geben Sie als Port bitte einen Wert zwischen 1 und 65535 an.";
const char* const kClientIdBereich = "Geben Sie als Client-ID bitte einen Wert zwischen 10000 und 900000000 an.";
const char* const kFrage =
    "Möchten Sie die Client-ID von VQX für die TWS wirklich ändern? Dies ist nur nötig, wenn Sie mit VQX auf "
    "mehreren Rechnern arbeiten und (über das Netzwerk) auf die selbe TWS zugreifen möchten.\r\n"
    "Die Änderung wird erst nach einer Neuverbindung mit der TWS wirksam.";

// True when the text is exactly the decimal text of a 32-bit whole number:
// optional minus, no leading zeros, no blanks, no fraction, not empty.
bool ganzzahlText(const std::string& t, std::int32_t& wert) {
    if (t.empty()) return false;
    std::size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size()) return false;
    if (t[i] == '0' && (t.size() > i + 1 || i == 1)) return false;  // "007", "-0"
    // Also keeps out a plus sign, a thousands separator and inner blanks, as in "+5" or "1.000".
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // The wide type lets 2147483648 be read and then refused by the 32-bit range below, while a
    // number too long even for long long ends in an error from from_chars.
    long long v = 0;
    auto [ende, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ende != t.data() + t.size()) return false;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    wert = static_cast<std::int32_t>(v);
    return true;
}

QLabel* erklaerung(const QString& text, QWidget* eltern) {
    auto* l = new QLabel(text, eltern);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// Both formats are checked before either range: -5 as port passes the format and fails on the
// range, while 007 already fails on the format. art starts as Abweisen, so a refusal sets only its
// message. Both trimmed texts are set before the first return and so come with each verdict.
BrokerPruefung PruefeBrokerEingaben(const std::string& clientIdText, const std::string& portText,
                                    std::int32_t clientIdInGebrauch) {
    BrokerPruefung p;
    p.clientIdText = trimme(clientIdText);
    p.portText = trimme(portText);
    std::int32_t clientId = 0, port = 0;
    if (!ganzzahlText(p.clientIdText, clientId)) {
        p.meldung = kClientIdFormat;
        return p;
    }
    if (!ganzzahlText(p.portText, port)) {
        p.meldung = kPortFormat;
        return p;
    }
    // No port outside the TCP range gets past the dialog: the connection could
    // never be made with it.
    if (port < 1 || port > 65535) {
        p.meldung = kPortBereich;
        return p;
    }
    // An unchanged client ID is accepted before its range is looked at: with 1 in use, 1 stays
    // allowed, while changing from 20000 to 1 is refused. Changing 20000 to 30000 leads to the
    // question. A new port alone raises no question.
    if (clientId == clientIdInGebrauch) {
        p.art = BrokerPruefung::Annehmen;
        return p;
    }
    if (clientId < 10000 || clientId > 900000000) {
        p.meldung = kClientIdBereich;
        return p;
    }
    p.art = BrokerPruefung::Fragen;
    p.meldung = kFrage;
    return p;
}

frmIBBrokerOptionen::frmIBBrokerOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Interactive Brokers"));

    auto* rahmen = new QGroupBox(QStringLiteral("Verbindungseinstellungen"), this);
    auto* raster = new QGridLayout(rahmen);

    // This default stays in the box when ZeigeBrokerOptionen finds no port above 0 in the options.
    txtPort = new QLineEdit(QStringLiteral("7496"), rahmen);
    txtPort->setToolTip(QStringLiteral("Port-Einstellung gemäss TWS/Configure/Socket"));
    txtIPAdresse = new QLineEdit(rahmen);
    txtIPAdresse->setToolTip(QStringLiteral(
        "Adresse im lokalen Netz - Keine Angabe, wenn die TWS auf dem selben Rechner läuft"));
    txtIBClientID = new QLineEdit(rahmen);
    txtIBClientID->setToolTip(QStringLiteral(
        "Die Client-ID, mit der sich Kelmoran bei der TWS anmeldet (nur ändern, wenn mehrere Kelmoran-Programme "
        "über das Netzwerk auf dieselbe TWS zugreifen)"));

    struct Zeile {
        const char* beschriftung;
        QLineEdit* feld;
        QString erklaerung;
    };
    const Zeile zeilen[] = {
        {"&Port", txtPort,
         QStringLiteral("Der Standardwert für den Port ist 7496 - siehe in der TWS das Menü "
                        "\"Einstellungen / API / Socket Port\".")},
        {"&IP-Adresse", txtIPAdresse,
         QStringLiteral("Eine Adresse ist nur nötig, wenn die TWS nicht nur lokale Verbindungen annimmt "
                        "(lokal: 127.0.0.1).")},
        {"&Client-ID", txtIBClientID,
         QStringLiteral("Die Client-ID sollte nur verändert werden, wenn mehrere VQX-Instanzen über ein Netzwerk "
                        "auf die TWS zugreifen.")},
    };
    int r = 0;
    for (const Zeile& z : zeilen) {
        auto* l = new QLabel(QString::fromUtf8(z.beschriftung), rahmen);
        // The buddy makes the letter after & in the label a shortcut that moves the focus to the
        // box, such as Alt+P for the port.
        l->setBuddy(z.feld);
        raster->addWidget(l, r, 0);
        raster->addWidget(z.feld, r, 1);
        raster->addWidget(erklaerung(z.erklaerung, rahmen), r, 2);
        ++r;
    }
    // After the loop r is 3, the row below the three entries; the note spans all three columns.
    raster->addWidget(
        erklaerung(QStringLiteral("Beim Verbindungsaufbau verlangt die TWS eine Bestätigung. Das lässt sich "
                                  "vermeiden, indem Sie in der TWS unter \"Einstellungen / API / Trusted IB "
                                  "Addresses\" eine passende vertrauenswürdige Adresse eintragen (für denselben "
                                  "Rechner 127.0.0.1)."),
                   rahmen),
        r, 0, 1, 3);
    raster->setColumnMinimumWidth(1, 140);
    raster->setColumnMinimumWidth(2, 260);

    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    Abbruch->setToolTip(QStringLiteral("Schließt den Dialog und verwirft alle Angaben"));
    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setToolTip(QStringLiteral("Schließt den Dialog und speichert alle Einstellungen ab"));
    Okay->setDefault(true);
    connect(Okay, &QPushButton::clicked, this, &frmIBBrokerOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmIBBrokerOptionen::Abbruch_Click);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    knoepfe->addWidget(Abbruch);
    knoepfe->addWidget(Okay);
    auto* aussen = new QVBoxLayout(this);
    aussen->addWidget(rahmen);
    aussen->addLayout(knoepfe);
    aussen->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs inside Qt's event handling, through which exceptions must not pass, so the catch-all below
// turns a failure into a message.
void frmIBBrokerOptionen::Okay_Click() {
    try {
        const BrokerPruefung p = PruefeBrokerEingaben(txtIBClientID->text().toStdString(),
                                                      txtPort->text().toStdString(), IBModul::Optionen.IBLoginID);
        // Both texts go back before the verdict is acted on: after a refusal the user sees what
        // was checked, and an accepted text has no outer blanks when ZeigeBrokerOptionen reads it.
        txtIBClientID->setText(QString::fromStdString(p.clientIdText));
        txtPort->setText(QString::fromStdString(p.portText));
        switch (p.art) {
            case BrokerPruefung::Abweisen:
                ZeigeMeldung(p.meldung, meldung::OK, 0);
                return;
            case BrokerPruefung::Fragen:
                // Returning without hide keeps the dialog open with its entries, so after a No the
                // user can correct the client ID.
                if (ZeigeMeldung(p.meldung, meldung::JaNein, 0) != meldung::ErgebnisJa) return;
                break;
            case BrokerPruefung::Annehmen:
                break;
        }
        Tag = QStringLiteral("OK");
        hide();
    } catch (...) {
        ZeigeMeldung(kClientIdFormat, meldung::OK, 0);
    }
}

void frmIBBrokerOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
}

// QDialog calls reject for Escape and for the window's close button; both thus count as cancel and
// leave Tag empty.
void frmIBBrokerOptionen::reject() { Abbruch_Click(); }

namespace IBModul {

bool ZeigeBrokerOptionen() {
    bool ergebnis = false;
    // Becomes null if the dialog is destroyed while exec runs. The test after exec and the delete
    // at the end rely on that; deleting null does nothing.
    QPointer<frmIBBrokerOptionen> dlg;
    try {
        dlg = new frmIBBrokerOptionen;
        dlg->txtIPAdresse->setText(QString::fromStdString(Optionen.IBIPAdr));
        if (Optionen.IBPort > 0) dlg->txtPort->setText(QString::number(Optionen.IBPort));
        dlg->txtIBClientID->setText(QString::number(Optionen.IBLoginID));

        DialogOffen = true;
        dlg->exec();
        if (dlg && !dlg->Tag.isEmpty()) {
            // All three values are read before the first assignment, so an exception from
            // std::stoi leaves the options and the store unchanged. The address goes through no
            // check and may be empty.
            const std::string adresse = dlg->txtIPAdresse->text().toStdString();
            const std::int32_t port = std::stoi(dlg->txtPort->text().toStdString());
            const std::int32_t clientId = std::stoi(dlg->txtIBClientID->text().toStdString());
            Optionen.IBIPAdr = adresse;
            Optionen.IBPort = port;
            Optionen.IBLoginID = clientId;
            SchreibeEinstellung(AppName, "IBConnect", "IBIPAdr", adresse);
            SchreibeEinstellung(AppName, "IBConnect", "IBPort", std::to_string(port));
            SchreibeEinstellung(AppName, "IBConnect", "IBLoginID", std::to_string(clientId));
            ergebnis = true;
        }
    } catch (const Laufzeitfehler& e) {
        ZeigeMeldung("Fehler aufgetreten: " + e.beschreibung(), meldung::OK, 0);
        ergebnis = false;
    } catch (const std::exception& e) {
        ZeigeMeldung(std::string("Fehler aufgetreten: ") + e.what(), meldung::OK, 0);
        ergebnis = false;
    }
    // Stands after the handlers so that it runs on OK, on cancel and after a reported error alike.
    DialogOffen = false;
    delete dlg.data();
    return ergebnis;
}

}  // namespace IBModul
}  // namespace vqx
