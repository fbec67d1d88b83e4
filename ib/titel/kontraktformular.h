#pragma once
// The IB contract fields as the title wizard and the title edit show them:
// symbol mode, symbol, exchange, type, expiry month and year, multiplier,
// strike, right and currency, laid out in a grid, filled from a title.
#include <QString>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vqx {

class clTitelobjekt;

namespace titel {

struct Kontraktformular {
    QRadioButton* optSymbolModus[2] = {nullptr, nullptr};
    QLabel* symbolLabel = nullptr;
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QPushButton* btnExchangeInfo = nullptr;  // only with `mitBoersenInfo`
    QComboBox* LTyp = nullptr;
    QLineEdit* txtMonat = nullptr;
    QLineEdit* txtJahr = nullptr;
    QLineEdit* txtMultiplikator = nullptr;
    QLineEdit* txtBasispreis = nullptr;
    QComboBox* LRecht = nullptr;
    QComboBox* LWährung = nullptr;
};

struct Kontraktformularart {
    QString symbolText = QStringLiteral("&Symbol");
    bool mitBoersenInfo = false;  // the "?" button beside the exchange
    bool mitTyphinweis = false;   // the line below the type
    bool leereAuswahl = false;    // the lists start with an empty text
};

// Adds the fields to `g` from row `zeile` on (which then points past them).
Kontraktformular BaueKontraktformular(QGridLayout* g, int& zeile, QWidget* eltern, const Kontraktformularart& art);

// The title's contract into the fields; an empty expiry empties month and year.
void FuelleKontraktformular(const Kontraktformular& f, const clTitelobjekt& t);

}  // namespace titel
}  // namespace vqx
