/*
 * Builds a modal message box with an icon, a word-wrapped text, up to three buttons and an
 * optional countdown that closes it. The constructor creates the widgets once, with the buttons
 * hidden; Vorbereiten then measures the text, takes the button set from the style value, places
 * everything and starts the timer; Zeigen runs the box and returns the result. Button clicks, Esc
 * and the timer all end in hide(), and the outcome travels through Tag, not through the return
 * value of exec(). Vorbereiten has to run before Zeigen, since until then no button is visible.
 */
#include "formulare/frmMessageDialog.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "formulare/meldung.h"
#include "platform/uhr.h"

namespace vqx {
namespace {

// The form was designed in twips; 15 twips are one pixel at 96 dpi.
constexpr int px(int twips) { return (twips + 7) / 15; }

// px() adds 7 before the integer division, which rounds to the nearest pixel: 180 twips give 187 /
// 15 = 12, 1332 give 1339 / 15 = 89.
constexpr int kBildLinks = px(180), kBildOben = px(180), kBildGroesse = px(192);
constexpr int kMeldungLinks = px(840), kMeldungOben = px(240);
constexpr int kKnopfBreite = px(1332), kKnopfHoehe = px(324);
constexpr int kStreifenHoehe = px(252);

// Deadline and current time both pass through here, so their difference is a whole number of
// seconds. Prepared at 12:00:00.7 with 5 seconds, the box is due at 12:00:05.0.
std::chrono::system_clock::time_point ganzeSekunde(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t);
}

}  // namespace

frmMessageDialog::frmMessageDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Kelmoran VQX"));

    Image1 = new QLabel(this);
    Image1->setGeometry(kBildLinks, kBildOben, kBildGroesse, kBildGroesse);
    Image1->setScaledContents(true);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    Meldung = new QLabel(this);
    Meldung->setTextFormat(Qt::PlainText);
    Meldung->setWordWrap(true);
    Meldung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Meldung->move(kMeldungLinks, kMeldungOben);

    const char* anfang[3] = {"OK", "Abbrechen", "OK"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(anfang[i]), this);
        b->setAutoDefault(true);
        b->resize(kKnopfBreite, kKnopfHoehe);
        b->setVisible(false);
        // i is captured by value because the loop variable is gone by the time a click arrives.
        connect(b, &QPushButton::clicked, this, [this, i] { btn_Click(i); });
        btn[static_cast<std::size_t>(i)] = b;
    }
    btn[0]->setDefault(true);

    Picture1 = new QWidget(this);
    Picture1->setVisible(false);
    auto* streifen = new QHBoxLayout(Picture1);
    streifen->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(Picture1);
    Label1->setAlignment(Qt::AlignCenter);
    streifen->addWidget(Label1);
    legeStreifenAn();

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(1000);
    connect(Zeitgeber, &QTimer::timeout, this, &frmMessageDialog::Zeitgeber_Timer);
}

void frmMessageDialog::Vorbereiten(const QString& roh, int stil, int sekunden) {
    // Line breaks may come as CR LF or CR; the label wants "\n".
    QString text = roh;
    // CR LF has to be replaced first; the other way round each pair would turn into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');

    const bool countdown = sekunden > 0;
    if (countdown) {
        Zeitgeber->start();
        CloseZeit = ganzeSekunde(uhr().jetzt()) + std::chrono::seconds(sekunden);
    }

    // The low four bits choose the button set; the default-button flags are tested on the full
    // stil further down.
    MeldungsTyp = stil & 15;
    const Knopfsatz satz = knopfsatz(MeldungsTyp);
    for (std::size_t i = 0; i < 3; ++i)
        if (satz.beschriftung[i]) btn[i]->setText(QString::fromUtf8(satz.beschriftung[i]));
    abbruch_ = satz.abbruch;

    // Width of the widest line, rounded up so the label never wraps a text
    // that was measured to fit.
    const QFontMetricsF fm(Meldung->font());
    double breitesteZeile = 0;
    for (const QString& zeile : text.split(u'\n'))
        breitesteZeile = std::max(breitesteZeile, fm.horizontalAdvance(zeile));

    MeldungsMasse m;
    m.textBreite = static_cast<int>(std::ceil(breitesteZeile));
    m.knopfBreite = btn[0]->width();
    m.knopfHoehe = btn[0]->height();
    m.anzahlKnoepfe = satz.anzahl;
    m.meldungOben = Meldung->y();
    // Before the first show the window may have no frame yet, in which case both differences are
    // 0.
    m.rahmenBreite = frameGeometry().width() - width();
    m.rahmenHoehe = frameGeometry().height() - height();
    m.countdown = countdown;

    const int breite = meldungsBreite(m.textBreite);
    Meldung->setText(text);
    m.meldungHoehe = Meldung->heightForWidth(breite);
    // heightForWidth() answers -1 when a widget's height doesn't depend on its width.
    if (m.meldungHoehe < 0) m.meldungHoehe = Meldung->sizeHint().height();
    Meldung->resize(breite, m.meldungHoehe);

    const MeldungsLayout l = berechneMeldungsLayout(m);
    setFixedSize(l.innenBreite, l.innenHoehe);
    legeStreifenAn();  // a hidden form gets its resize event only when shown
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        move(g.x() + (g.width() - l.aussenBreite) / 2, g.y() + (g.height() - l.aussenHoehe) / 2);
    }

    // Filled in before the box is shown, otherwise the strip would stay hidden until the first
    // tick a second later.
    if (countdown) zeigeRestzeit();

    for (int i = 0; i < satz.anzahl; ++i) {
        QPushButton* b = btn[static_cast<std::size_t>(i)];
        b->move(l.knopfLinks[static_cast<std::size_t>(i)], l.knopfOben);
        b->setVisible(true);
    }

    // Applied even to a hidden button, as the style asks.
    if (stil & meldung::ZweiterStandard)
        btn[1]->setDefault(true);
    else if (stil & meldung::DritterStandard)
        btn[2]->setDefault(true);
}

int frmMessageDialog::Zeigen() {
    // exec() runs an event loop in which the dialog can be destroyed; the guard then turns null
    // and 0 is returned without touching a member.
    QPointer<frmMessageDialog> selbst(this);
    setWindowModality(Qt::ApplicationModal);
    exec();
    if (!selbst) return 0;
    Zeitgeber->stop();
    return Ergebnis();
}

// An empty or non-numeric Tag counts as 0, the same result as a countdown that ran out.
int frmMessageDialog::Ergebnis() const {
    bool ok = false;
    const int v = Tag.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QPushButton* frmMessageDialog::abbruchKnopf() const {
    return abbruch_ >= 0 ? btn[static_cast<std::size_t>(abbruch_)] : nullptr;
}

void frmMessageDialog::btn_Click(int index) {
    Tag = QString::number(knopfErgebnis(index, MeldungsTyp));
    hide();
}

void frmMessageDialog::Zeitgeber_Timer() {
    // The clock decides, not a count of ticks, so late timer events don't add up to a longer wait.
    if (ganzeSekunde(uhr().jetzt()) >= CloseZeit) {
        hide();  // Tag stays empty: the result is 0
        return;
    }
    zeigeRestzeit();
}

void frmMessageDialog::zeigeRestzeit() {
    const auto rest = std::chrono::duration_cast<std::chrono::seconds>(CloseZeit - ganzeSekunde(uhr().jetzt()));
    Label1->setText(QString::fromStdString(countdownText(rest.count())));
    Picture1->setVisible(true);
}

// QDialog also routes a close request here. As the base reject() isn't called, a set without a
// cancel button stays open.
void frmMessageDialog::reject() {
    // Esc presses the set's cancel button; sets without one ignore it.
    if (QPushButton* b = abbruchKnopf()) b->click();
}

void frmMessageDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    QPushButton* ziel = nullptr;
    for (QPushButton* b : btn)
        if (b->isVisibleTo(this) && b->isDefault()) {
            ziel = b;
            break;
        }
    if (!ziel)
        for (QPushButton* b : btn)
            if (b->isVisibleTo(this)) {
                ziel = b;
                break;
            }
    if (ziel) ziel->setFocus(Qt::ActiveWindowFocusReason);
}

void frmMessageDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    legeStreifenAn();
}

// Keeps the countdown strip on the bottom edge at full width: px(252) is 17, so an inner height of
// 150 puts its top at 133.
void frmMessageDialog::legeStreifenAn() {
    Picture1->setGeometry(0, height() - kStreifenHoehe, width(), kStreifenHoehe);
}

}  // namespace vqx
