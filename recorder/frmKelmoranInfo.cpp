#include "recorder/frmKelmoranInfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "recorder/hauptfensterrechnung.h"
#include "platform/meldung.h"

#ifndef VQX_VERSION_MAJOR
#define VQX_VERSION_MAJOR 0
#define VQX_VERSION_MINOR 0
#define VQX_VERSION_PATCH 0
#endif

namespace vqx {

namespace {
constexpr int twipsInPx(int twips) { return twips / 15; }
}  // namespace

frmKelmoranInfo::frmKelmoranInfo(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Über Kelmoran VQX"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Its size is set once, at the end, when the height is known.
    const int breite = twipsInPx(5484);
    int hoehe = twipsInPx(5076);
    setModal(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(twipsInPx(240), twipsInPx(360), twipsInPx(384), twipsInPx(384));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(twipsInPx(384), twipsInPx(384)));

    lblTitle = new QLabel(this);
    QFont titelSchrift = lblTitle->font();
    titelSchrift.setPointSizeF(9.6);
    titelSchrift.setBold(true);
    lblTitle->setFont(titelSchrift);
    lblTitle->move(twipsInPx(1080), twipsInPx(360));
    auto* registriert = new QLabel(QStringLiteral("®"), this);

    lblVersion = new QLabel(this);
    lblVersion->move(twipsInPx(1080), twipsInPx(780));
    crfeld = new QLabel(this);
    crfeld->setGeometry(twipsInPx(2820), twipsInPx(780), breite - twipsInPx(2820) - 8, twipsInPx(900));
    crfeld->setWordWrap(true);
    crfeld->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    linie_ = new QFrame(this);
    auto* linie = linie_;
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Sunken);
    linie->setGeometry(0, twipsInPx(2460), breite, 2);

    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setGeometry(twipsInPx(180), twipsInPx(2580), twipsInPx(5196), twipsInPx(888));
    lblDisclaimer->setWordWrap(true);

    Picture1 = new QLabel(this);
    Picture1->setGeometry(twipsInPx(180), twipsInPx(3480), 0, 0);  // sized by its picture; there is none
    Picture1->setAutoFillBackground(true);
    QPalette weiss = Picture1->palette();
    weiss.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(weiss);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(twipsInPx(4020), twipsInPx(4320), twipsInPx(960), twipsInPx(408));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);  // Escape rejects: closes as well

    // Load: each step on its own.
    lblTitle->setText(QStringLiteral("Kelmoran    VQX für Interactive Brokers"));
    lblTitle->adjustSize();
    // The mark stands right after the name, a little raised.
    registriert->move(lblTitle->x() + QFontMetrics(titelSchrift).horizontalAdvance(QStringLiteral("Kelmoran")) + 1,
                      lblTitle->y() - 4);
    lblVersion->setText(QString::fromStdString(
        versionszeile(VQX_VERSION_MAJOR, VQX_VERSION_MINOR, VQX_VERSION_PATCH)));
    lblVersion->adjustSize();
    crfeld->setText(QStringLiteral("© Kelmoran. Alle Rechte vorbehalten."));

    // Without a disclaimer and a product picture the band between the line
    // and "OK" stays empty: the button moves up under the line, the box
    // takes only the height it needs.
    if (lblDisclaimer->text().isEmpty() && Picture1->pixmap().isNull()) {
        const int abstand = twipsInPx(240);
        cmdOK->move(cmdOK->x(), linie_->y() + linie_->height() + abstand);
        hoehe = cmdOK->y() + cmdOK->height() + abstand;
    }
    setFixedSize(breite, hoehe);
}

void frmKelmoranInfo::StartSysInfo() {
    ZeigeMeldung("System Information Is Unavailable At This Time", meldung::OK, 0);
}

}  // namespace vqx
