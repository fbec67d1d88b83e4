#include "recorder/frmKelmoranInfo.h"

#include <QApplication>
#include <algorithm>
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

frmKelmoranInfo::frmKelmoranInfo(const QString& fenstertitel, const QString& produkt, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(fenstertitel);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Load: the title first, since the box is as wide as the title needs.
    lblTitle = new QLabel(this);
    QFont titelSchrift = lblTitle->font();
    titelSchrift.setPointSizeF(9.6);
    titelSchrift.setBold(true);
    lblTitle->setFont(titelSchrift);
    lblTitle->move(twipsInPx(1080), twipsInPx(360));
    lblTitle->setText(QStringLiteral("Kelmoran    ") + produkt);
    lblTitle->adjustSize();
    const int rand = twipsInPx(240);
    const int breite = std::max(twipsInPx(5484), lblTitle->x() + lblTitle->width() + rand);
    // Its height is set once, at the end, when it is known.
    int hoehe = twipsInPx(5076);
    // The mark stands right after the name, a little raised.
    auto* registriert = new QLabel(QStringLiteral("®"), this);
    registriert->move(lblTitle->x() + QFontMetrics(titelSchrift).horizontalAdvance(QStringLiteral("Kelmoran")) + 1,
                      lblTitle->y() - 4);

    Image1 = new QLabel(this);
    Image1->setGeometry(twipsInPx(240), twipsInPx(360), twipsInPx(384), twipsInPx(384));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(twipsInPx(384), twipsInPx(384)));

    lblVersion = new QLabel(this);
    lblVersion->move(twipsInPx(1080), twipsInPx(780));
    lblVersion->setText(QString::fromStdString(
        versionszeile(VQX_VERSION_MAJOR, VQX_VERSION_MINOR, VQX_VERSION_PATCH)));
    lblVersion->adjustSize();
    crfeld = new QLabel(this);
    crfeld->setGeometry(twipsInPx(2820), twipsInPx(780), breite - twipsInPx(2820) - 8, twipsInPx(900));
    crfeld->setWordWrap(true);
    crfeld->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    crfeld->setText(QStringLiteral("© Kelmoran. Alle Rechte vorbehalten."));

    linie_ = new QFrame(this);
    linie_->setFrameShape(QFrame::HLine);
    linie_->setFrameShadow(QFrame::Sunken);
    linie_->setGeometry(0, twipsInPx(2460), breite, 2);

    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setGeometry(twipsInPx(180), twipsInPx(2580), breite - 2 * twipsInPx(180), twipsInPx(888));
    lblDisclaimer->setWordWrap(true);

    Picture1 = new QLabel(this);
    Picture1->setGeometry(twipsInPx(180), twipsInPx(3480), 0, 0);  // sized by its picture; there is none
    Picture1->setAutoFillBackground(true);
    QPalette weiss = Picture1->palette();
    weiss.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(weiss);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(breite - twipsInPx(1464), twipsInPx(4320), twipsInPx(960), twipsInPx(408));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);  // Escape rejects: closes as well

    // Without a disclaimer and a product picture the band between the line
    // and "OK" stays empty: the button moves up under the line, the box
    // takes only the height it needs.
    if (lblDisclaimer->text().isEmpty() && Picture1->pixmap().isNull()) {
        cmdOK->move(cmdOK->x(), linie_->y() + linie_->height() + rand);
        hoehe = cmdOK->y() + cmdOK->height() + rand;
    }
    setFixedSize(breite, hoehe);
}

void frmKelmoranInfo::StartSysInfo() {
    ZeigeMeldung("System Information Is Unavailable At This Time", meldung::OK, 0);
}

}  // namespace vqx
