#pragma once
// The price-kind dialog "Kursart für Dateninspektor wählen": which of a
// title's tick files to open. One instance for the whole run, hidden rather
// than closed, so it keeps the last choice.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace vqx {

class frmKursartWahl : public QDialog {
    Q_OBJECT

public:
    explicit frmKursartWahl(QWidget* parent = nullptr);

    QGroupBox* Rahmen = nullptr;
    // " Be&zahlt", " &Brief", " &Geld", and " &OpenInt" where the edition
    // offers it (ZeigeOpenInt).
    std::array<QRadioButton*, 4> optKursart{};
    QPushButton* OK = nullptr;
    QPushButton* Abbrechen = nullptr;

    // "OK" once confirmed, empty when cancelled.
    QString Tag;

    // 1 Bezahlt, 2 Brief, 3 Geld; with the fourth option shown, 4 when none
    // of the first three is set.
    std::int32_t GewaehlteKursart() const;
    // Shows or hides the fourth option (hidden unless an edition asks).
    void ZeigeOpenInt(bool zeigen);

public slots:
    void OK_Click();
    void Abbrechen_Click();

protected:
    void reject() override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;
};

// The dialog of this run, made at its first use.
frmKursartWahl& KursartWahlDialog();

class clDateiIO;

// Opens a tick file in the viewer over `fenster` (the monitor's and the title
// manager's way). A missing or empty file asks whether to create it: No
// leaves no file made by this look behind; Yes writes the header with `kopf`
// at the start. Any other file opens as it is (a short one is never
// overwritten). Without `kopf` (an account file has no title to build a
// header from) nothing is asked and the file opens as it is. With
// `leereBehalten` a missing file is made empty before the question and stays
// on No (editions whose files are made by looking). Errors show
// "Fehler aufgetreten: ...".
void ZeigeTickdatei(const std::string& pfad, const std::function<void(clDateiIO&)>& kopf, QWidget* fenster,
                    bool leereBehalten = false);

}  // namespace vqx
