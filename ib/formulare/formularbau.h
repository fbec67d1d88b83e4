#pragma once
// Small builders the editions' settings dialogs share: a check box with its
// tool tip, a label for a control, and the time pickers with their OLE
// time-of-day values.
#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <QTime>
#include <QTimeEdit>
#include <cmath>

namespace vqx::formularbau {

inline QCheckBox* schalter(const char* text, const char* tipp, QWidget* eltern) {
    auto* c = new QCheckBox(QString::fromUtf8(text), eltern);
    if (tipp) c->setToolTip(QString::fromUtf8(tipp));
    return c;
}

inline QLabel* beschriftung(const char* text, QWidget* buddy, QWidget* eltern) {
    auto* l = new QLabel(QString::fromUtf8(text), eltern);
    if (buddy) l->setBuddy(buddy);
    return l;
}

inline QTimeEdit* uhrzeitwahl(QWidget* eltern) {
    auto* t = new QTimeEdit(eltern);
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return t;
}

// The time of day of an OLE date value (its fraction), whole seconds.
inline QTime alsQTime(double ole) {
    const double anteil = ole - std::floor(ole);
    const int sekunden = static_cast<int>(std::lround(anteil * 86400.0)) % 86400;
    return QTime(0, 0).addSecs(sekunden);
}

inline double alsOle(const QTime& t) { return t.isValid() ? QTime(0, 0).secsTo(t) / 86400.0 : 0.0; }

}  // namespace vqx::formularbau
