#pragma once
// The info box of every edition: caption and product title of the edition
// (rec_ib: "Über Kelmoran VQX", "Kelmoran    VQX für Interactive Brokers"),
// the version of this build, the rights notice; closed with "OK" (Enter or
// Escape). The box is as wide as its title needs.
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace vqx {

class frmKelmoranInfo : public QDialog {
    Q_OBJECT

public:
    // `produkt` follows "Kelmoran" and four blanks, e.g. "VQX für BIS".
    frmKelmoranInfo(const QString& fenstertitel, const QString& produkt, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* crfeld = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* Picture1 = nullptr;
    QPushButton* cmdOK = nullptr;

    // The Windows system-information program has no counterpart on this
    // platform: this only says that it is not available.
    void StartSysInfo();

private:
    QFrame* linie_ = nullptr;
};

}  // namespace vqx
