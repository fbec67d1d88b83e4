#pragma once
// The start hint of rec_ib. Start-up shows it and reads its answer in Tag.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vqx {

// "Hinweis": shown modally at the start until the user ticks the box.
class frmStartHinweis : public QDialog {
    Q_OBJECT

public:
    explicit frmStartHinweis(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QCheckBox* optNichtmehrAnzeigen = nullptr;
    QPushButton* btnAbbrechen = nullptr;  // Escape
    QPushButton* Okay = nullptr;          // Enter

    // "OK" after "OK"; empty after "Abbrechen".
    QString Tag;

public slots:
    void Okay_Click();
    void btnAbbrechen_Click();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;
};

}  // namespace vqx
