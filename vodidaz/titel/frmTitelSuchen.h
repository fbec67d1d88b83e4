#pragma once
// rec_vodidaz's symbol search "Titel suchen": the master data of one
// QuoteSpeed symbol, asked for at the feed; the answers come through the
// main window's read loop while VodidazModul::SymbolsucheAktiv is set (the
// dialog hooks itself into the loop for its life). The title selection shows
// it modally and copies the four result fields when the tag is "OK", then
// clears the search flag. Its rules are Titelsuche (titelauswahl.h).
#include <QDialog>
#include <QString>
#include <functional>

#include "vodidaz/titel/titelauswahl.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vqx::vodidaz {

class Vodidaz_Leseschleife;

class frmTitelSuchen : public QDialog {
    Q_OBJECT

  public:
    // `schleife`: the main read loop that hands over the answers (none in
    // tests that call WertpapierSymbolAuswerten themselves).
    explicit frmTitelSuchen(QWidget* parent = nullptr, Vodidaz_Leseschleife* schleife = nullptr);
    ~frmTitelSuchen() override;

    QGroupBox* Frame2 = nullptr;
    QLineEdit* txtQuoteSpeedKürzel = nullptr;
    QPushButton* btnSuchen = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtFullName = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QString Tag;

    void btnSuchen_Click();
    void WertpapierSymbolAuswerten(const Datensatz& satz);
    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override;
    bool eventFilter(QObject* objekt, QEvent* e) override;

  private:
    Titelsuche suche_;
    Vodidaz_Leseschleife* schleife_ = nullptr;
    std::function<void(const Datensatz&)> vorher_;  // the loop's hook before the dialog
};

}  // namespace vqx::vodidaz
