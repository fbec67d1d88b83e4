#pragma once
// rec_ib's general settings, "Allgemeine Einstellungen". ZeigeEinstellungen
// fills the dialog from the options in memory, shows it modally and on "OK"
// takes the values over, brings every title's derived flags up to date,
// writes the keys and asks the TWS for the account data again. Cancelling
// changes nothing.
#include <QDialog>
#include <QString>
#include <array>

#include "ib/dialoge/einstellungspruefung.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace vqx {

class frmVQXEinstellungen : public QDialog {
    Q_OBJECT

public:
    explicit frmVQXEinstellungen(QWidget* parent = nullptr);

    // Sets every control and applies the enabling rules.
    void Lade(const EinstellungsEingaben& e);
    // What the controls hold now.
    EinstellungsEingaben Eingaben() const;

    // The checks of "OK" ask through these (Standarddienste unless a test
    // puts others in).
    EinstellungsDienste Dienste = Standarddienste();

    std::array<QCheckBox*, 2> optUmsatzfilter{};
    QCheckBox* optDatenpflege = nullptr;
    QLineEdit* txtBFTimeout = nullptr;
    QCheckBox* optBidAskNachLast = nullptr;
    QCheckBox* optKontodatenAufzeichnen = nullptr;
    QLineEdit* txtKontoname = nullptr;
    QCheckBox* optKeinKontonameVerwenden = nullptr;
    QCheckBox* optPortfoliopositionen = nullptr;
    QLineEdit* txtKontoSpeicherOrdner = nullptr;
    QCheckBox* optSystemzeitStellen = nullptr;
    QCheckBox* optUseGesamtvolumen = nullptr;
    QCheckBox* optNeustartBeiUhrzeit = nullptr;
    QTimeEdit* NeustartUhrzeit = nullptr;
    QLineEdit* txtNeustartFehlernummern = nullptr;
    QCheckBox* optNeustartWennKeineKurse = nullptr;
    QLineEdit* txtNeustartWennkeineKurseSekunden = nullptr;
    QCheckBox* optKursaufzeichnungDeaktivieren = nullptr;
    QTimeEdit* KursAufzeichnungDeaktivStart = nullptr;
    QTimeEdit* KursAufzeichnungDeaktivEnde = nullptr;
    QLineEdit* txtAufzeichnungsPauseBoersen = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    // The answer: "OK" after a confirmation that passed the checks, empty
    // otherwise.
    QString Tag;

public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void SetzeFreigaben();
};

namespace IBModul {
void ZeigeEinstellungen();
}  // namespace IBModul

}  // namespace vqx
