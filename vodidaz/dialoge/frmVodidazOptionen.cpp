/*
 * Dialog for the connection: port, login, password and three addresses. The values travel as one
 * Optionseingaben: ZeigeBrokerOptionen fills the fields from memory, Okay_Click checks a copy and
 * writes it back, and after a confirmed exec the fields are read once more and taken over. Tag,
 * not the result of exec, says whether the dialog was confirmed.
 */
#include "vodidaz/dialoge/frmVodidazOptionen.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "formulare/formularbau.h"
#include "platform/fehler.h"
#include "platform/meldung.h"

namespace vqx::vodidaz {

namespace {

// Both conversions use UTF-8, so umlauts survive the way into the fields and back.
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string s(const QLineEdit* feld) { return feld->text().toStdString(); }

}  // namespace

// Builds the widgets and leaves the inputs empty; setzeEingaben has to run before the dialog is
// shown.
frmVodidazOptionen::frmVodidazOptionen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    using namespace formularbau;
    setWindowTitle(QStringLiteral("Vodidaz"));

    auto* verbindung = new QGroupBox(QStringLiteral("Verbindungseinstellungen"), this);
    txtPort = new QLineEdit(verbindung);
    // The main address is index 0 and sits in this group, the two alternatives in the next; one
    // array lets the loops below treat all three alike.
    txtIPAdresse[0] = new QLineEdit(verbindung);
    txtLoginName = new QLineEdit(verbindung);
    txtPasswort = new QLineEdit(verbindung);
    // Never shown in clear.
    txtPasswort->setEchoMode(QLineEdit::Password);
    optPasswortSpeichern = schalter(" &Speichern", nullptr, verbindung);
    auto* raster = new QGridLayout(verbindung);
    raster->addWidget(beschriftung("&Port", txtPort, verbindung), 0, 0);
    raster->addWidget(txtPort, 0, 1);
    raster->addWidget(beschriftung("&IP-Adresse", txtIPAdresse[0], verbindung), 1, 0);
    raster->addWidget(txtIPAdresse[0], 1, 1);
    raster->addWidget(beschriftung("&Login-Name", txtLoginName, verbindung), 2, 0);
    raster->addWidget(txtLoginName, 2, 1);
    raster->addWidget(beschriftung("&Passwort", txtPasswort, verbindung), 3, 0);
    raster->addWidget(txtPasswort, 3, 1);
    raster->addWidget(optPasswortSpeichern, 4, 1);

    auto* alternativ = new QGroupBox(QStringLiteral("Alternative IP-Adressen (optional)"), this);
    txtIPAdresse[1] = new QLineEdit(alternativ);
    txtIPAdresse[2] = new QLineEdit(alternativ);
    auto* raster2 = new QGridLayout(alternativ);
    raster2->addWidget(beschriftung("Alternative 1", txtIPAdresse[1], alternativ), 0, 0);
    raster2->addWidget(txtIPAdresse[1], 0, 1);
    raster2->addWidget(beschriftung("Alternative 2", txtIPAdresse[2], alternativ), 1, 0);
    raster2->addWidget(txtIPAdresse[2], 1, 1);

    Okay = new QPushButton(QStringLiteral("OK"), this);
    Okay->setDefault(true);
    Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnTickKonverter = new QPushButton(QStringLiteral("Konverter"), this);
    btnTickKonverter->setVisible(false);
    connect(Okay, &QPushButton::clicked, this, &frmVodidazOptionen::Okay_Click);
    connect(Abbruch, &QPushButton::clicked, this, &frmVodidazOptionen::Abbruch_Click);
    connect(btnTickKonverter, &QPushButton::clicked, this, &frmVodidazOptionen::btnTickKonverter_Click);

    auto* spalte = new QVBoxLayout;
    spalte->addWidget(verbindung);
    spalte->addWidget(alternativ);
    // Takes up spare height, so the groups stay at the top.
    spalte->addStretch();
    ordneAn(this, {spalte}, {Okay, Abbruch, btnTickKonverter});
    // Runs after both groups are built, when all three address fields exist.
    for (auto* feld : txtIPAdresse) feld->setMinimumWidth(180);
}

// Counterpart of eingaben. Both must cover the same fields: Okay_Click sends the values through
// both, so one missing in eingaben would be overwritten with its default.
void frmVodidazOptionen::setzeEingaben(const VodidazModul::Optionseingaben& e) {
    for (std::size_t i = 0; i < 3; ++i) txtIPAdresse[i]->setText(q(e.txtIPAdresse[i]));
    txtPort->setText(q(e.txtPort));
    txtLoginName->setText(q(e.txtLoginName));
    txtPasswort->setText(q(e.txtPasswort));
    optPasswortSpeichern->setChecked(e.optPasswortSpeichern);
}

VodidazModul::Optionseingaben frmVodidazOptionen::eingaben() const {
    VodidazModul::Optionseingaben e;
    for (std::size_t i = 0; i < 3; ++i) e.txtIPAdresse[i] = s(txtIPAdresse[i]);
    e.txtPort = s(txtPort);
    e.txtLoginName = s(txtLoginName);
    e.txtPasswort = s(txtPasswort);
    e.optPasswortSpeichern = optPasswortSpeichern->isChecked();
    return e;
}

void frmVodidazOptionen::Okay_Click() {
    // PruefeOptionen works on this copy and may change it, so the fields keep the typed text until
    // the next step.
    VodidazModul::Optionseingaben e = eingaben();
    const bool ok = VodidazModul::PruefeOptionen(e);
    setzeEingaben(e);  // trimmed, whatever the checks said
    // The dialog stays open for another try, now with the trimmed texts.
    if (!ok) return;
    // Set before hide, which ends exec in ZeigeBrokerOptionen.
    Tag = QStringLiteral("OK");
    hide();
}

void frmVodidazOptionen::Abbruch_Click() {
    Tag.clear();
    hide();
}

void frmVodidazOptionen::btnTickKonverter_Click() {
    // The converter's entry point can be unset, so it is tested before the call; the button then
    // does nothing.
    if (VodidazModul::ZeigeTickkonverter) VodidazModul::ZeigeTickkonverter(this);
}

// Escape and the close box count as "Abbrechen".
void frmVodidazOptionen::reject() {
    // Cleared first, so ZeigeBrokerOptionen sees a cancelled dialog once exec returns.
    Tag.clear();
    QDialog::reject();
}

namespace VodidazModul {

// An exception from loading, from the dialog or from taking the values over ends in a message and
// false. False can therefore also follow a press on OK.
bool ZeigeBrokerOptionen() {
    try {
        // Belongs to whatever window is active; with none active the dialog simply has no parent.
        frmVodidazOptionen dialog(QApplication::activeWindow());
        dialog.setzeEingaben(EingabenAusSpeicher());
        dialog.exec();
        if (dialog.Tag.isEmpty()) return false;
        // Reads the hidden fields again. They hold the checked values, because Okay_Click wrote
        // them back before it set Tag.
        UebernimmOptionen(dialog.eingaben());
        return true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
        return false;
    }
}

}  // namespace VodidazModul
}  // namespace vqx::vodidaz
