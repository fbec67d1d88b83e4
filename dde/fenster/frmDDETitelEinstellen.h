#pragma once
// The title settings dialog "Echtzeit-DDE-Titel einstellen": six pages of
// one title's settings (naming, date and time, prices and volumes, number
// formats, update method and working hours, validity limits), the link test
// and the TWS assistant. Its rules live in dde/titeleingabe.h; the form only
// shows entries, checks a field when the focus leaves it, and shows the page
// and field a failed check names. The result is Tag: the title's WKN after
// OK, empty after cancelling.
#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <string>

#include "dde/titeleingabe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

namespace vqx::dde {

class clDDETitelObjekt;

class frmDDETitelEinstellen : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* Titel = "Echtzeit-DDE-Titel einstellen";

    explicit frmDDETitelEinstellen(QWidget* parent = nullptr);

    QTabWidget* Karteikasten = nullptr;
    // Page 0
    QLineEdit* TitelName = nullptr;
    QLineEdit* TitelWKN = nullptr;
    QPlainTextEdit* TitelInfo = nullptr;
    QLineEdit* DDEInitLink = nullptr;
    QPushButton* btnInitLinkAssi = nullptr;
    QLabel* DuplizierenLabel = nullptr;
    // Page 1
    QComboBox* optZeitaufzeichnung = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Datumlabel = nullptr;
    QLineEdit* DDEDatumLink = nullptr;
    QPushButton* btnDatumBearbeiten = nullptr;
    QLineEdit* DDEZeitLink = nullptr;
    QPushButton* btnZeitBearbeiten = nullptr;
    QLineEdit* Verzögerung = nullptr;
    // Page 2
    QLineEdit* DDECloseLink = nullptr;
    QPushButton* btnCloseBearbeiten = nullptr;
    QCheckBox* OptUseVolume = nullptr;
    QLineEdit* DDEVolumeLink = nullptr;
    QPushButton* btnVolumeBearbeiten = nullptr;
    QCheckBox* OptGesamtUmsatz = nullptr;
    QCheckBox* OptNullUmsätze = nullptr;
    // Page 3: decimal, thousands, date, time
    std::array<QLineEdit*, 4> Trennzeichen{};
    // Page 4
    QComboBox* AktualMethode = nullptr;
    QLineEdit* PrüfIntervall = nullptr;
    std::array<QTimeEdit*, 2> Arbeitszeit{};
    // Page 5: close low, close high, volume low, volume high, change per tick
    std::array<QLineEdit*, 5> Gültigkeitsgrenze{};

    QPushButton* btnTesten = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* btnHilfe = nullptr;

    // "" for a new or duplicated title, the WKN of the edited one; after OK
    // the title's WKN, after cancelling empty.
    QString Tag;

    // The entries as the controls hold them, and the controls from entries.
    Titeleingabe::Eingaben Eingabe() const;
    void Zeige(const Titeleingabe::Eingaben& e);

    // Shows a title's settings (edit and duplicate).
    void SetzeEinstellungen(const clDDETitelObjekt& t);
    // Writes the controls into a title.
    void ÜbertrageTitelEinstellungen(clDDETitelObjekt& t);
    // The link checks with their messages; false shows the page and field.
    bool CheckeDDEInfos();

    // Plain members, not slots: the meta-object compiler reads no umlauts.
    void Okay_Click();
    void Abbruch_Click();
    void btnTesten_Click();
    void btnInitLinkAssi_Click();
    // A link field's "...": the link dialog with the field's text.
    void BearbeiteLinkfeld(QLineEdit* feld);
    // The enabled controls after a choice changed.
    void AbhaengigeSteuerelemente();

protected:
    void closeEvent(QCloseEvent* ereignis) override;
    void reject() override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void zeigeFehlerstelle(int seite, Titeleingabe::Feld fokus);
    bool pruefeFeldBeimVerlassen(QLineEdit* feld);
    bool prueftFeld_ = false;
};

// The dialog modal as the main window opens it: `tag` "" for a new title or
// a copy of `titel` (`duplikat`), else the edited title's WKN. Returns its Tag.
std::string ZeigeTitelEinstellungen(const std::string& tag, const std::shared_ptr<clDDETitelObjekt>& titel,
                                    bool duplikat, QWidget* eltern);

}  // namespace vqx::dde
