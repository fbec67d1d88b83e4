#pragma once
// The two small dialogs of the title manager's move and delete commands:
// frmKatalogWahl picks the target catalogue, frmTitelLoeschen confirms the
// deletion and whether the tick files go too. Both: "OK" in Tag when
// confirmed, empty when cancelled; the caller reads the hidden dialog.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace vqx {

class frmKatalogWahl : public QDialog {
    Q_OBJECT

public:
    explicit frmKatalogWahl(QWidget* parent = nullptr);
    QLabel* Katalog = nullptr;
    QListWidget* LKatalogListe = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;
    QString Tag;
    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override { Abbruch_Click(); }
};

class frmTitelLoeschen : public QDialog {
    Q_OBJECT

public:
    explicit frmTitelLoeschen(QWidget* parent = nullptr);
    QLabel* Label2 = nullptr;
    QCheckBox* optVQXDateienLoeschen = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Abbruch = nullptr;
    QPushButton* Okay = nullptr;
    QString Tag;
    void Okay_Click();
    void Abbruch_Click();

protected:
    void reject() override { Abbruch_Click(); }
};

}  // namespace vqx
