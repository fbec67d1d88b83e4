#pragma once
// rec_dave's options dialog "Datenpflege" before a run the user starts: the
// start date (today, fixed), the start time (from DaveUhrzeit) and the price
// kinds (from DaveFelder; bid/ask cannot be back-filled from sino MX-PRO).
// "Starten" checks (PruefeDatenpflegeOptionen) and sets Tag "OK".
#include <QDialog>
#include <QString>
#include <optional>

#include "dave/datenpflege.h"

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace vqx::dave {

class frmDatenpflegeOptionen : public QDialog {
    Q_OBJECT

  public:
    explicit frmDatenpflegeOptionen(QWidget* parent = nullptr);

    QDateEdit* Datumfeld = nullptr;
    QTimeEdit* Zeitfeld = nullptr;
    QCheckBox* optBezahlt = nullptr;
    QCheckBox* optGeldBrief = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    QString Tag;
    double Datum = 0;  // the start "Starten" checked

    // The dialog's values as the caller takes them.
    Datenpflegewahl Wahl() const;

    void Okay_Click();
    void Abbruch_Click();
};

// Shows the dialog modally with the caption; `kursartenAn` enables the two
// boxes. nullopt when cancelled.
std::optional<Datenpflegewahl> ZeigeDatenpflegeOptionen(QWidget* eltern, const QString& titel,
                                                        bool kursartenAn);

}  // namespace vqx::dave
