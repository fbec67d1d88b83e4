#pragma once
// The dialogs of the viewer's operations. Each only collects input: the
// opener shows it modally and reads its controls afterwards. "Okay" sets
// `Tag` (to "OK", or to the chosen kind as text) and closes it; "Abbrechen",
// Escape and the close box leave `Tag` empty.
#include <QDateTime>
#include <QDialog>
#include <array>
#include <string>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vqx {

// OLE date <-> the pickers' date and time (local calendar, milliseconds).
QDateTime alsQDateTime(double ole);
double alsOle(const QDateTime& t);

// A date-and-time picker preset with an exact OLE date: as long as the user
// leaves it as it was, it gives back that exact value, not the value cut to
// what the picker shows.
class Zeitwahl {
public:
    explicit Zeitwahl(QDateTimeEdit* feld = nullptr) : feld_(feld) {}
    void setze(double ole);
    double wert() const;
    QDateTimeEdit* feld() const { return feld_; }

private:
    QDateTimeEdit* feld_;
    double genau_ = 0;
    QDateTime angezeigt_;
};

class ViewerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ViewerDialog(QWidget* parent);
    std::string Tag;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* btnHilfe = nullptr;

    void Abbruch_Click();
    virtual void Okay_Click() = 0;

protected:
    // Okay, Abbrechen and Hilfe in one row at the bottom.
    void knoepfe(QBoxLayout* unten, const char* okayText, const char* okayTipp, const char* abbruchTipp,
                 bool hilfe = true);
    void reject() override { Abbruch_Click(); }
    void schliesseMit(const std::string& tag);
};

// ---- Correction --------------------------------------------------------------------------

class frmDatenkorrektur : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmDatenkorrektur(QWidget* parent = nullptr);
    QComboBox* KorrekturPreisfeld = nullptr;
    QComboBox* Korrekturart = nullptr;
    std::array<QLabel*, 2> Label4{};
    QLineEdit* Korrekturwert = nullptr;
    QDateEdit* DatumErsetzen = nullptr;
    std::array<QDateTimeEdit*, 2> BereichsZeit{};
    std::array<Zeitwahl, 2> Bereich;

    void Korrekturart_Click();
    void KorrekturPreisfeld_Click();
    void Okay_Click() override;
};

// ---- Deletion ------------------------------------------------------------------------------

class frmDatenloeschen : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmDatenloeschen(QWidget* parent = nullptr);
    std::array<QRadioButton*, 4> Loeschart{};
    std::array<QGroupBox*, 4> LoeschangabenFeld{};
    QLineEdit* Kursanzahl = nullptr;
    std::array<QDateTimeEdit*, 2> BereichsZeit{};

    void ButtonCheck();
    // The check of Kursanzahl; false (with its message) when it is refused.
    bool Kursanzahl_Validate();
    void Okay_Click() override;
};

// ---- Insertion -----------------------------------------------------------------------------

class frmZeilenEinfuegen : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmZeilenEinfuegen(QWidget* parent = nullptr);
    QLineEdit* Zeilenanzahl = nullptr;
    std::array<QRadioButton*, 3> OptWoEinfuegen{};

    bool Zeilenanzahl_Validate();
    void Okay_Click() override;
};

// ---- Import ----------------------------------------------------------------------------------

class frmDatenimport : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmDatenimport(QWidget* parent = nullptr);
    QRadioButton* OptEndeAnhaengen = nullptr;
    QRadioButton* optAnfangeinfuegen = nullptr;
    QRadioButton* optErsetzen = nullptr;
    QRadioButton* optZeitblockEinfuegen = nullptr;

    void Okay_Click() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;  // a double click on an option is Okay
};

// ---- Search -----------------------------------------------------------------------------------

class frmSuchen : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmSuchen(QWidget* parent = nullptr);
    QComboBox* LSuchoptionen = nullptr;
    QDateTimeEdit* Zeitfeld = nullptr;
    QComboBox* LGroesserKleiner = nullptr;
    QLineEdit* txtWert = nullptr;
    QComboBox* LSuchbereich = nullptr;
    QPlainTextEdit* Text1 = nullptr;

    void LSuchoptionen_Click();
    void Okay_Click() override;
};

// ---- Export ------------------------------------------------------------------------------------

class frmDatenexport : public ViewerDialog {
    Q_OBJECT
public:
    explicit frmDatenexport(QWidget* parent = nullptr);
    QDateTimeEdit* Startzeit = nullptr;
    QDateTimeEdit* Endzeit = nullptr;
    Zeitwahl Start, Ende;

    void Okay_Click() override;
};

}  // namespace vqx
