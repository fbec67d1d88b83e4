#pragma once
// The info box "Über Kelmoran VQX": product title, the version of this build,
// the rights notice; closed with "OK" (Enter or Escape).
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace vqx {

class frmKelmoranInfo : public QDialog {
    Q_OBJECT

public:
    explicit frmKelmoranInfo(QWidget* parent = nullptr);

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
