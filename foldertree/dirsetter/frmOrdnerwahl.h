#pragma once
// "Ordner wählen": the folder tree of dirsetter's chooser with OK and
// Abbrechen. Its result is its Tag: "OK" after OK, empty otherwise. Every
// opening builds the tree afresh.
#include <QDialog>
#include <QString>

class QPushButton;

namespace vqx {

class FolderTreeView;

class frmOrdnerwahl : public QDialog {
    Q_OBJECT

public:
    explicit frmOrdnerwahl(QWidget* parent = nullptr);

    // The tree reports unreadable folders in message boxes.
    FolderTreeView* Ordnerliste = nullptr;
    QPushButton* btnAbbrechen = nullptr;
    QPushButton* btnOK = nullptr;

    QString Tag;

public slots:
    // Refuses the root "Arbeitsplatz" and an empty selection: neither is a
    // folder.
    void btnOK_Click();
    void btnAbbrechen_Click();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
};

}  // namespace vqx
