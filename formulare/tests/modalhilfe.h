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
