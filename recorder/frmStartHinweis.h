#pragma once
// The start hint of rec_ib. Start-up shows it and reads its answer in Tag.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vqx {

// What the start hint names: the program and where its prices come from.
struct StartHinweisHerkunft {
    QString programm = QStringLiteral("Kelmoran VQX für Interactive Brokers");
    QString quelle = QStringLiteral("der Trader Workstation (TWS)");
};

// "Hinweis": shown modally at the start until the user ticks the box.
class frmStartHinweis : public QDialog {
    Q_OBJECT

public:
    // datenordner: where the ticks are recorded, named in the hint.
    explicit frmStartHinweis(QWidget* parent = nullptr, const QString& datenordner = QString(),
                             const StartHinweisHerkunft& herkunft = {});

    // What the program does, where it records and what "Abbrechen" does.
    static QString Hinweistext(const QString& datenordner, const StartHinweisHerkunft& herkunft = {});

    QLabel* Image1 = nullptr;
    QLabel* Text = nullptr;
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
