#pragma once
// sifter's window "sifter": the list of tick files to work on, one tab per
// correction (spike filter, time correction, volume correction), the status
// box and the progress bar. Files enter the list through the shell's chooser
// FrmPNWRealtimeTitel; the runs themselves live in engine/laeufe.h and
// report through this window's Laufanzeige side.
//
// Run frame: while a run works, its button reads "Abbrechen" (a click only
// asks it to stop) and the other three run buttons are disabled; the list
// buttons and the tabs stay usable. A run works on the paths the list held at
// its start. Closing the window during a run stops the run first.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sifter/engine/werkbank.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QSlider;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vqx::sifter {

class Hauptfenster : public QWidget, private Laufanzeige {
    Q_OBJECT
public:
    explicit Hauptfenster(QWidget* parent = nullptr);
    ~Hauptfenster() override;

    // The start: "vor" in the list, the last folder from the settings, the
    // warning. False when the user cancels the warning: the program ends
    // before the window appears.
    bool Form_Load();

    QTreeWidget* LDateiAuswahl = nullptr;
    QPushButton* btnDateiZufügen = nullptr;
    QPushButton* btnDateienentfernen = nullptr;
    QTabWidget* Karteikasten = nullptr;
    std::array<QWidget*, 3> Optionenrahmen{};
    QSlider* sFilterStufe = nullptr;
    QCheckBox* optUhrzeitfilter = nullptr;
    QPushButton* btnTesten = nullptr;
    QPushButton* btnFiltern = nullptr;
    QComboBox* LVorNach = nullptr;
    QDateTimeEdit* Datumsfeld = nullptr;
    QTimeEdit* Zeitfeld = nullptr;
    QPushButton* btnAddSub = nullptr;
    QTimeEdit* Korrekturzeit = nullptr;
    QPushButton* btnZeitkorrektur = nullptr;
    QPushButton* btnEurexKorrektur = nullptr;
    QPlainTextEdit* txtstatus = nullptr;
    QProgressBar* Fortschritt = nullptr;

    void btnDateiZufügen_Click();
    void btnDateienentfernen_Click();
    void btnAddSub_Click();
    void btnFiltern_Click();
    void btnTesten_Click();
    void btnZeitkorrektur_Click();
    void btnEurexKorrektur_Click();

    // True when no row has the path as its key.
    bool DateiNichtVorhanden(const std::string& pfad) const;
    // One file into the list (name: its file name): a file already listed,
    // missing, at most a header long or without the magic is passed over.
    enum class Aufnahme { Aufgenommen, Vorhanden, Uebersprungen, KeineHandles };
    Aufnahme NimmDateiAuf(const std::string& pfad, const std::string& name);
    // The keys (full paths) of the rows, in list order.
    std::vector<std::string> Dateien() const;
    // The time correction as the controls set it.
    Zeitkorrektur EingestellteZeitkorrektur() const;
    // The folder the chooser starts in ("" until one was confirmed or read).
    const std::string& LetzterOrdner() const { return letzterOrdner_; }
    bool LaeuftEinLauf() const;

    // Tests: the memory budget of the runs.
    void setzeSpeicherbudget(std::uint64_t budget) { budget_ = budget; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    enum Knopf { KnopfFiltern, KnopfTesten, KnopfZeit, KnopfEurex };

    // The run frame around a run button's work; `fragen` asks the button's
    // own questions first (false: no run).
    void laufknopf(Knopf knopf, const std::function<bool()>& fragen,
                   const std::function<void(const std::vector<std::string>&)>& lauf);
    QTreeWidgetItem* zeileZu(const std::string& pfad) const;

    // Laufanzeige
    void Status(const std::string& text) override;
    void Banner(const std::string& titel) override;
    void SetzeFortschrittMaximum(std::int64_t maximum) override;
    void SetzeFortschritt(std::int64_t wert) override;
    void Piep() override;
    void ZeigeDatei(const std::string& pfad) override;
    bool AbbruchVerlangt() override { return abbruch_; }

    std::array<QPushButton*, 4> laufknoepfe_{};
    std::array<bool, 4> laeuft_{};
    bool abbruch_ = false;
    bool schliessenNachLauf_ = false;
    std::int64_t skala_ = 1;  // progress values above the bar's int range are divided
    std::string letzterOrdner_;
    std::uint64_t budget_ = StandardSpeicherbudget;
};

}  // namespace vqx::sifter
