#pragma once
// The message form behind ZeigeMeldung. Each message gets its own instance;
// Vorbereiten lays it out for text, style and countdown, Zeigen shows it modally
// and returns the code of the button pressed (0 when the countdown closed it).
#include <QDialog>
#include <QString>
#include <array>
#include <chrono>

class QLabel;
class QPushButton;
class QTimer;

namespace vqx {

class frmMessageDialog : public QDialog {
    Q_OBJECT

public:
    explicit frmMessageDialog(QWidget* parent = nullptr);

    // The button set, stil & 15.
    int MeldungsTyp = 0;
    // When the countdown closes the dialog (whole seconds).
    std::chrono::system_clock::time_point CloseZeit{};
    // The result code as decimal text; empty when no button was pressed.
    QString Tag;

    void Vorbereiten(const QString& text, int stil, int sekunden);
    int Zeigen();
    // Tag as a number; empty or unreadable gives 0.
    int Ergebnis() const;

    // The button that Esc presses, nullptr for none.
    QPushButton* abbruchKnopf() const;

    QLabel* Image1 = nullptr;
    QLabel* Meldung = nullptr;
    std::array<QPushButton*, 3> btn{};
    QWidget* Picture1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Zeitgeber = nullptr;

public slots:
    void btn_Click(int index);
    void Zeitgeber_Timer();

protected:
    void reject() override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void zeigeRestzeit();
    void legeStreifenAn();
    int abbruch_ = -1;
};

}  // namespace vqx
