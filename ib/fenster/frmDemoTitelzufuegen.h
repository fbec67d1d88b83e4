#pragma once
// The first-start dialog "VQX für IB - Titelverknüpfungen zufügen": offers
// four groups of sample titles while the title list is empty.
// (No Q_OBJECT: the meta-object compiler cannot read the class name.)
#include <QDialog>

class QListWidget;
class QPushButton;

namespace vqx {

class frmDemoTitelzufügen : public QDialog {
public:
    explicit frmDemoTitelzufügen(QWidget* parent = nullptr);

    QListWidget* LBereiche = nullptr;  // " Forex", " Futures", " Indizes", " Nasdaq"
    QPushButton* btnWeiter = nullptr;

    bool Bereich(int index) const;  // the entry's check box

public:
    void btnWeiter_Click();
};

}  // namespace vqx
