#pragma once
// FrmPNWRealtimeTitel, "Kelmoran Realtime-Titel wählen": the folder tree beside
// the tick files of the chosen folder, listed under the names in their
// headers. The caller sets KatalogListe's path (which lists the folder),
// chooses single or multiple selection, shows it modally and, when Tag is
// "OK", reads KatalogListe->Path() and the selected rows. Every edition's
// viewer command and sifter use it.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "recorder/tickdateiliste.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace vqx {

class FolderTreeView;

class FrmPNWRealtimeTitel : public QDialog {
    Q_OBJECT
public:
    explicit FrmPNWRealtimeTitel(QWidget* parent = nullptr);
    ~FrmPNWRealtimeTitel() override;  // keeps window state and column widths

    // True: several rows may be selected.
    void SetzeMehrfachauswahl(bool mehrere);
    // sifter's chooser shows a "Hilfe" button that does nothing; the
    // editions' have none.
    void SetzeHilfeknopf(bool zeigen);
    // The selected rows in list order.
    std::vector<Tickdateizeile> AusgewaehlteZeilen() const;
    // The row at a list position (as shown, after sorting).
    Tickdateizeile Zeile(int position) const;
    // The smallest window in pixels; the window is made at least that large.
    void SetzeKleinsteGroesse(int breite, int hoehe);

    void Okay_Click();
    void Abbruch_Click();

    QString Tag;
    // Lists only files with records (longer than a header), set before the path.
    bool NurMitSaetzen = false;
    QLabel* Label1 = nullptr;
    QLabel* PfadFeld = nullptr;
    FolderTreeView* KatalogListe = nullptr;
    QTreeWidget* Titelliste = nullptr;
    QWidget* RahmenUnten = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Hilfe = nullptr;

    void reject() override;  // Escape: "Abbrechen"

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void KatalogListe_PathChanged(const QString& Pfad);
    void ordne();
    // The tree scrolled sideways so the chosen folder's name shows, however
    // deep it lies.
    void zeigeGewaehltenOrdner();
};

// The viewer command of an edition: the chooser on `letzterOrdner` (the data
// folder when empty), one row, and on "OK" the chosen file opened through
// `zeige` over `fenster`; `letzterOrdner` then holds the chosen folder.
// Errors are told as "Fehler aufgetreten: ...". A smallest size given is the
// edition's (the window never becomes smaller, also when restored).
void OeffneTickdateiAusOrdner(QWidget* fenster, std::string& letzterOrdner, const std::string& datenordner,
                              const std::function<void(const std::string& datei, QWidget* fenster)>& zeige,
                              bool nurMitSaetzen = false, int mindestBreite = 0, int mindestHoehe = 0);

}  // namespace vqx
