#include "bis/datenpflege/frmDatenpflegeFortschritt.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "bis/datenpflege/datenpflege.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"

namespace vqx::bis {

frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(Datenpflegelauf& lauf, QWidget* parent)
    : QWidget(parent), lauf_(lauf.shared_from_this()) {
    setWindowTitle(QStringLiteral("Kelmoran VQX Datenpflege mit BIS"));
    auto* l = new QVBoxLayout(this);
    Titellabel = new QLabel(QStringLiteral("Titel: "), this);
    Datumlabel = new QLabel(QStringLiteral("Datum:"), this);
    Statuslabel = new QLabel(QStringLiteral("Status:"), this);
    auto* label1 = new QLabel(QStringLiteral("Fortschritt"), this);
    Fortschritt = new QProgressBar(this);
    Fortschritt->setRange(0, 100);
    Fortschritt->setValue(0);
    btnAbbruch = new QPushButton(QStringLiteral("&Abbrechen"), this);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Titellabel, Datumlabel, Statuslabel, label1, Fortschritt})
        l->addWidget(w);
    l->addWidget(btnAbbruch, 0, Qt::AlignRight);

    QPointer<frmDatenpflegeFortschritt> f(this);
    auto setze = [f](QLabel* frmDatenpflegeFortschritt::*label) {
        return [f, label](const std::string& text) {
            if (f) (f->*label)->setText(QString::fromStdString(text));
        };
    };
    lauf.anzeige.Titel = setze(&frmDatenpflegeFortschritt::Titellabel);
    lauf.anzeige.Datum = setze(&frmDatenpflegeFortschritt::Datumlabel);
    lauf.anzeige.Status = setze(&frmDatenpflegeFortschritt::Statuslabel);
    lauf.anzeige.NachrichtenLaufen = [] { ereignisse().einmal(); };
    lauf.anzeige.Fortschritt = [f](int prozent) {
        if (f) f->Fortschritt->setValue(prozent);
    };

    Zeitgeber = new QTimer(this);
    Zeitgeber->setInterval(1000);
    connect(Zeitgeber, &QTimer::timeout, this, [this] {
        // Off while it works: a message inside must not let it run twice.
        // The step may end the run and so unload this form: the guard keeps
        // it until the step is back, and then it stays off.
        Fensterwache::Aufruf aufruf(wache_);
        Zeitgeber->stop();
        auto lauf = lauf_;
        schritt([&] { lauf->Zeitgeber(); });
        if (aufruf.FensterBleibt()) Zeitgeber->start();
    });
    Zeitgeber->start();
    connect(btnAbbruch, &QPushButton::clicked, this,
            [this] {
                Fensterwache::Aufruf aufruf(wache_);
                auto lauf = lauf_;
                schritt([&] { lauf->FrageAbbruch(); });
            });
}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    Zeitgeber->stop();
    lauf_->anzeige = {};
    // Only its own run's flag: the form of an ended run may go after the
    // next run has started.
    if (lauf_->Laeuft()) BIS_VQXModul::DatenpflegeLaeuft = false;
}

}  // namespace vqx::bis
