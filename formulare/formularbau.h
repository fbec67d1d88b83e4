#pragma once
// Small builders the editions' settings dialogs share: a check box with its
// tool tip, a label for a control, the columns with the button column at the
// right edge, and the time pickers with their OLE time-of-day values.
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTime>
#include <QTimeEdit>
#include <cmath>
#include <initializer_list>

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

// The dialog's columns side by side and its buttons (top down) in a column at
// the right edge; the dialog keeps the size of its contents.
inline void ordneAn(QDialog* dialog, std::initializer_list<QLayout*> spalten,
                    std::initializer_list<QPushButton*> knoepfe) {
    auto* knopfspalte = new QVBoxLayout;
    for (QPushButton* k : knoepfe) knopfspalte->addWidget(k);
    knopfspalte->addStretch();
    auto* aussen = new QHBoxLayout(dialog);
    for (QLayout* spalte : spalten) aussen->addLayout(spalte);
    aussen->addLayout(knopfspalte);
    aussen->setSizeConstraint(QLayout::SetFixedSize);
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
