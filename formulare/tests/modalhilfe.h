#pragma once
// Driving modal windows in tests: the step runs once the modal window is up,
// and a watchdog hides every modal window after a few seconds, so a broken
// test fails instead of hanging.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace vqx::test {

inline QWidget* fokusZiel(QWidget& w) { return w.focusWidget() ? w.focusWidget() : &w; }

inline void imModalenFenster(std::function<void(QWidget*)> schritt) {
    QTimer::singleShot(0, [schritt] { schritt(QApplication::activeModalWidget()); });
}

namespace modalhilfe_intern {
// One look per timer: each timer owns a copy of the step, so nothing holds
// itself and nothing is left behind once the step has run or the looks ran out.
template <class T>
void suche(std::function<void(T&)> schritt, int verzoegerung, int uebrig) {
    QTimer::singleShot(verzoegerung, [schritt = std::move(schritt), uebrig] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
            schritt(*d);
            return;
        }
        if (uebrig > 0) suche<T>(schritt, 10, uebrig - 1);
    });
}
}  // namespace modalhilfe_intern

// Runs `schritt` once a modal window of type T is up (a form that pumps
// events while it loads is up only later); looks every 10 ms for as long as
// the watchdog waits, then gives up.
template <class T>
void imDialog(std::function<void(T&)> schritt) {
    modalhilfe_intern::suche<T>(std::move(schritt), 0, 500);
}

class Wachhund {
public:
    Wachhund() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            abgelaufen_ = true;
            while (QWidget* w = QApplication::activeModalWidget()) w->hide();
        });
        timer_.start(5000);
    }
    ~Wachhund() { EXPECT_FALSE(abgelaufen_) << "a modal window was left open"; }
    Wachhund(const Wachhund&) = delete;
    Wachhund& operator=(const Wachhund&) = delete;

private:
    QTimer timer_;
    bool abgelaufen_ = false;
};

}  // namespace vqx::test
