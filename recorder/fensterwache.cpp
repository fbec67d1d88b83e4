#include "recorder/fensterwache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vqx {

Fensterwache::Fensterwache(QWidget& fenster) : fenster_(fenster) { fenster_.installEventFilter(this); }

Fensterwache::Aufruf::Aufruf(Fensterwache& wache) : wache_(&wache) { ++wache.aufrufe_; }

Fensterwache::Aufruf::~Aufruf() {
    if (!wache_) return;
    if (--wache_->aufrufe_ == 0 && wache_->freigegeben_) wache_->loeschenSpaeter();
}

bool Fensterwache::Aufruf::FensterBleibt() const { return wache_ && !wache_->freigegeben_; }

void Fensterwache::Freigeben() {
    freigegeben_ = true;
    if (aufrufe_ == 0) loeschenSpaeter();
}

void Fensterwache::loeschenSpaeter() {
    // Posted anew rather than through deleteLater, which newer Qt versions
    // let pass only once per object, the held-back time included.
    QCoreApplication::postEvent(&fenster_, new QDeferredDeleteEvent());
}

bool Fensterwache::eventFilter(QObject* o, QEvent* e) {
    if (o == &fenster_ && e->type() == QEvent::DeferredDelete) {
        freigegeben_ = true;
        // Held back: the last handler's return posts it again.
        if (aufrufe_ > 0) return true;
    }
    return QObject::eventFilter(o, e);
}

}  // namespace vqx
