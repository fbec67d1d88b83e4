#pragma once
// The options dialog of a data-maintenance run "Datenpflege aus der
// BIS-Datenbank": the price kinds and the start (date and time of day). It
// loads the last choice (BISFelder, BISStartZeit, BISStartTage); "Starten"
// checks it (PruefeDatenpflegeOptionen), "Abbrechen" and the close box
// cancel. The starters read Tag ("OK" or empty), Datum and the boxes.
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "bis/datenpflege/starter.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace vqx::bis {

class frmDatenpflegeOptionen : public QDialog {
    Q_OBJECT

  public:
    explicit frmDatenpflegeOptionen(QWidget* parent = nullptr);

    QCheckBox* optBezahlt = nullptr;
    QCheckBox* optBrief = nullptr;
    QCheckBox* optGeld = nullptr;
    QCheckBox* optOpenInt = nullptr;
    QDateEdit* Datumfeld = nullptr;
    QTimeEdit* Zeitfeld = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    QString Tag;
    double Datum = 0;  // set on "Starten"

    // The whole days of Datumfeld plus the time of Zeitfeld, and the boxes.
    Hauptmodul::DatenpflegeWahl Wahl() const;
    // The four boxes usable or not (the active titles' command fixes them).
    void SetzeKursartenFrei(bool frei);

    void Okay_Click();
    void Abbruch_Click();

  protected:
    void reject() override;  // Escape and the close box: "Abbrechen"
};

// The dialog as the starters show it: caption, boxes free or not; nullopt
// when cancelled.
std::optional<Hauptmodul::DatenpflegeWahl> ZeigeDatenpflegeOptionen(const std::string& caption,
                                                                    bool kursartenFrei,
                                                                    QWidget* eltern);

// A run shown modally in its progress form (the title manager's way): the
// form is made, `starte` starts the run, and when it gives true the window
// stays until the run has ended. Its close box asks like "Abbrechen".
void ZeigeDatenpflegeModal(Datenpflegelauf& lauf, const std::function<bool()>& starte,
                           QWidget* eltern);

}  // namespace vqx::bis
