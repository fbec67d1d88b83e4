#pragma once
// rec_vodidaz's title selection "Titelassistent für Vodidaz" (the main
// window's "Titel&auswahl..." and the tray's entry): symbol, market, type,
// name, folder and bid/ask of a new title, added and activated at once; the
// symbol search (frmTitelSuchen), the symbol lists (with the main read loop
// stopped) and the list of every title with deletion. Its rules are in
// titelauswahl.h.
//
// Entry point: ZeigeTitelauswahl(eltern, schleife, schalteLesetimer).
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vqx::vodidaz {

class Vodidaz_Leseschleife;

class FrmTitelauswahl : public QDialog {
    Q_OBJECT

  public:
    // `schleife`: the main read loop (the search's answers, and the symbol
    // lists wait while it reads); `schalteLesetimer`: the main window's
    // feedlinkTimer on or off. Both optional.
    FrmTitelauswahl(QWidget* parent, Vodidaz_Leseschleife* schleife,
                    std::function<void(bool)> schalteLesetimer);
    ~FrmTitelauswahl() override;

    QLineEdit* txtSymbol = nullptr;
    QComboBox* LBörsenplatz = nullptr;
    QComboBox* LTyp = nullptr;
    QLineEdit* txtFullName = nullptr;
    QComboBox* LOrdner = nullptr;
    QCheckBox* optBidAsk = nullptr;
    QPushButton* btnSucheQuicksymbol = nullptr;
    QPushButton* btnHilfe = nullptr;
    QPushButton* btnZufügen = nullptr;
    QListWidget* lTitelliste = nullptr;
    QPushButton* btnLöschen = nullptr;
    QPushButton* btnSymbollistenZufügen = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Okay = nullptr;
    QString Tag;

    void ZeigeOrdner();
    void btnZufuegen_Click();
    void btnLoeschen_Click();
    void lTitelliste_DblClick(int zeile);
    void btnSucheQuicksymbol_Click();
    void btnSymbollistenZufuegen_Click();
    void btnHilfe_Click();
    void Okay_Click();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* objekt, QEvent* e) override;

  private:
    void fuelleTitelliste();
    void zeigeSymbollisten();

    Vodidaz_Leseschleife* schleife_ = nullptr;
    std::function<void(bool)> schalteLesetimer_;
};

// The dialog, modal over `eltern`; afterwards, however it was closed, the
// title list is saved and the main window's title line refreshed
// (VodidazModul::Anzeige.TitelInfoAktualisieren).
void ZeigeTitelauswahl(QWidget* eltern, Vodidaz_Leseschleife* schleife,
                       std::function<void(bool)> schalteLesetimer);

}  // namespace vqx::vodidaz
