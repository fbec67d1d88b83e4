#pragma once
// The dialog "Datenpflege": start and end of a manual back-fill, the price
// kinds and regular trading hours. Its callers set the caption and which
// price-kind boxes are enabled, show it modally and read Tag ("OK" when
// started) and the controls afterwards. It is loaded once and then kept,
// hidden, with its last values; closing it by its close box unloads it.
#include <QDialog>
#include <QString>
#include <string>

class QCheckBox;
class QLabel;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace vqx {

// The values "Starten" checks, as OLE numbers.
struct DatenpflegeOptionenEingabe {
    double startTag = 0;   // whole days of Datumfeld(0)
    double startZeit = 0;  // time of day of Zeitfeld(0)
    double endeTag = 0;    // whole days of Datumfeld(1)
    double endeZeit = 0;   // time of day of Zeitfeld(1)
    bool bisAktuell = true;
    bool bezahlt = false;
    bool geldBrief = false;
};

struct DatenpflegeOptionenPruefung {
    enum Art { Annehmen, Fragen, Abweisen };
    Art art = Annehmen;
    // Abweisen: the message; Fragen: the question (OK / Abbrechen).
    std::string meldung;
    double datum = 0;  // start date and time
};

// The checks of "Starten" in their order, without widgets. `jetzt` is the
// local date and time. Fragen comes for a start more than seven days back
// unless the user has agreed already (siebenTageBestaetigt); the checks
// after it run only then.
DatenpflegeOptionenPruefung PruefeDatenpflegeOptionen(const DatenpflegeOptionenEingabe& e, double jetzt,
                                                      bool siebenTageBestaetigt);

class frmDatenpflegeOptionen : public QDialog {
    Q_OBJECT

public:
    explicit frmDatenpflegeOptionen(QWidget* parent = nullptr);

    QDateEdit* Datumfeld[2] = {nullptr, nullptr};
    QTimeEdit* Zeitfeld[2] = {nullptr, nullptr};
    QCheckBox* optUseRTH = nullptr;
    QCheckBox* optBezahlt = nullptr;
    QCheckBox* optGeldBrief = nullptr;
    // Shown while both boxes are disabled: the run chooses per title.
    QLabel* JeTitelHinweis = nullptr;
    QCheckBox* optAktualBisAktuell = nullptr;
    QPushButton* Hilfe = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;

    // The start checked by "Starten".
    double Datum = 0;
    // "OK" when started, empty when cancelled.
    QString Tag;

    // Fills the controls from the settings of section "Datenpflege".
    void Lade();
    DatenpflegeOptionenEingabe Eingabe() const;
    // Whole days of a date field and time of day of a time field (OLE).
    double TagVon(int i) const;
    double ZeitVon(int i) const;
    void setzeTag(int i, double ole);
    void setzeZeit(int i, double ole);
    // Closed by its close box: freed soon, the next use loads a new one.
    bool Entladen() const { return entladen_; }

public slots:
    void Okay_Click();
    void Abbruch_Click();
    void Hilfe_Click();
    void optAktualBisAktuell_Click();

protected:
    void reject() override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool entladen_ = false;
};

namespace IBModul {
// The one dialog, loaded (and filled from the settings) on first use.
frmDatenpflegeOptionen& DatenpflegeOptionenDialog();
}  // namespace IBModul

}  // namespace vqx
