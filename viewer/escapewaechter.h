#pragma once
// Watches the Escape key while a search of the viewer reads (there is no
// global key query here): installed on the application, it holds every key
// and mouse input back from the windows and notes Escape, and whether it is
// still held down. The searches let events run at their intervals so the
// filter sees the keys.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>

namespace vqx {

// Lets the window system's input reach the watch and nothing else: no timer
// and no socket of the calling program runs, so a recorder's ticks wait until
// the reading ends.
inline void schaueNachEingaben() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                        QEventLoop::ExcludeSocketNotifiers);
}

class Escapewaechter : public QObject {
public:
    Escapewaechter() { qApp->installEventFilter(this); }
    ~Escapewaechter() override { qApp->removeEventFilter(this); }
    bool gedrueckt = false;  // pressed since the watch began
    bool gehalten = false;   // pressed and not yet released

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) gedrueckt = gehalten = true;
                return true;
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                if (k->key() == Qt::Key_Escape && !k->isAutoRepeat()) gehalten = false;
                return true;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace vqx
