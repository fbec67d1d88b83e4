#pragma once
// rec_taipan's general settings, "Allgemeine Einstellungen". ZeigeEinstellungen
// fills the dialog from the options in memory, shows it modally and on "OK"
// takes the values over, writes the keys and, when market depth was switched,
// subscribes the titles with bid/ask anew. The tick-index part takes effect
// at once (also when the editor was open and the dialog is then cancelled);
// its keys are written by "OK" only.
#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "taipan/fenster/frmVQXEinstellungenLogik.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace vqx::TaiPanRTModul {

// The tick-index editor: loads it, enables adding titles, shows it modally
// and unloads it. Empty until the editor exists; the dialog's "Einrichten..."
// stays disabled meanwhile.
inline std::function<void()> ZeigeTickIndexEditor;

// The restart program of rec_taipan and the running main window's
// TickIndexZeitgeber.
Einstellungsdienste Standarddienste();

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

public:
    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    // Sets every control (the click rules included).
    void Lade(const Einstellungseingaben& e);
    Einstellungseingaben Eingaben() const;

    Einstellungsdienste Dienste = Standarddienste();

    QCheckBox* optIndiKurseAufzeichnen = nullptr;
    QCheckBox* optNurBAVTitel = nullptr;
    QCheckBox* optTicksZusammenfassen = nullptr;
    QCheckBox* optMarkttiefe = nullptr;
    QCheckBox* optDatenpflege = nullptr;
    std::array<QCheckBox*, 2> optUmsatzfilter{};
    QCheckBox* optNeustartBeiUhrzeit = nullptr;
    QTimeEdit* NeustartUhrzeit = nullptr;
    QLineEdit* txtAutoBackfillTage = nullptr;
    QCheckBox* optTickindizesBerechnen = nullptr;
    QLineEdit* txtTickindexIntervall = nullptr;
    QPushButton* btnTitelIndizesBearbeiten = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    // "OK" after a confirmation that passed the checks, empty otherwise.
    QString Tag;

public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();
    void btnTitelIndizesBearbeiten_Click();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* ereignis) override;

private:
    void optNeustartBeiUhrzeit_Click();
    void optTickindizesBerechnen_Click();
};

// Shows the dialog modally; on "OK" takes its values over and saves them.
void ZeigeEinstellungen();

}  // namespace vqx::TaiPanRTModul
