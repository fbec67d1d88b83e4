#pragma once
// The tick-index editor "Tick-Indizes bearbeiten" (its rules in
// tickindexeditor.h). The settings dialog's "Einrichten..." opens it through
// ZeigeTickIndizesBearbeiten(); the program fills TickIndexEditorVorgaben with
// the title selection and its help at start.
#include <QDialog>

#include "taipan/tickindex/tickindexeditor.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vqx {

class frmTickIndizesBearbeiten : public QDialog {
    Q_OBJECT

public:
    // An empty FrageName asks with Qt's input box.
    explicit frmTickIndizesBearbeiten(TaiPanRTModul::TickIndexEditorDienste dienste, QWidget* parent = nullptr);

    TaiPanRTModul::TickIndizesEditor& Logik() { return logik_; }

    QComboBox* LIndizes = nullptr;
    QPushButton* btnIndexNeu = nullptr;
    QPushButton* btnIndexLöschen = nullptr;
    QTreeWidget* LTitelliste = nullptr;  // row data: the symbol number
    QPushButton* btnTitelZufügen = nullptr;
    QPushButton* btnTitelLöschen = nullptr;
    QLabel* TitelAnzahllabel = nullptr;
    QPushButton* Okay = nullptr;
    QPushButton* Hilfe = nullptr;

    // The event handlers (plain members: moc reads no umlauts).
    void LIndizes_Click(int position);
    void btnIndexNeu_Click();
    void btnIndexLöschen_Click();
    void btnTitelZufügen_Click();
    void btnTitelLöschen_Click();
    void Okay_Click();
    void Hilfe_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void zeige();
    TaiPanRTModul::TickIndizesEditor logik_;
    bool geschlossen_ = false;
};

namespace TaiPanRTModul {
inline TickIndexEditorDienste TickIndexEditorVorgaben;
// Shows the editor modally over `eltern` (default: the active window); it
// saves "DIVO_Tickindizes.Dat" when it closes.
void ZeigeTickIndizesBearbeiten(QWidget* eltern = nullptr);
}  // namespace TaiPanRTModul

}  // namespace vqx
