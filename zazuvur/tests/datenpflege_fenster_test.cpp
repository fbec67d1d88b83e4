// The back-fill's options dialog: what it shows, kept between uses, its close
// box; the progress window, and a quit while it runs.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include "formulare/meldung.h"
#include "formulare/tests/modalhilfe.h"
#include "testhilfe.h"
#include "zazuvur/datenpflege/frmDatenpflegeFortschritt.h"
#include "zazuvur/datenpflege/frmDatenpflegeOptionen.h"
#include "zazuvur/datenpflege/optionen.h"
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

class DatenpflegeDialog : public zazuvurtest::ZazuvurTest {
  protected:
    void TearDown() override {
        delete &M::DatenpflegeOptionenDialog();
        ZazuvurTest::TearDown();
    }
};

TEST_F(DatenpflegeDialog, ZeitGespeichertBehaltenUndSchliessfeld) {
    frmDatenpflegeOptionen& d = M::DatenpflegeOptionenDialog();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Datenpflege"));
    EXPECT_EQ(d.Zeitfeld->time(), QTime(0, 0, 0));  // nothing stored
    EXPECT_TRUE(d.optBezahlt->isChecked());
    EXPECT_FALSE(d.optBrief->isChecked() || d.optGeld->isChecked());
    EXPECT_EQ(d.Datumfeld->date(), QDate(2023, 11, 13));
    EXPECT_FALSE(d.Datumfeld->isEnabled());

    // Confirmed: the caller reads the time; the dialog stays for the next use.
    test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& x) {
        x.Zeitfeld->setTime(QTime(10, 15, 0));
        x.Okay->click();
    });
    d.exec();
    EXPECT_EQ(d.Tag, QStringLiteral("OK"));
    EXPECT_DOUBLE_EQ(d.Uhrzeit(), oleZeit(10, 15, 0));
    EXPECT_EQ(&M::DatenpflegeOptionenDialog(), &d);
    test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& x) { x.reject(); });  // Esc
    d.exec();
    EXPECT_TRUE(d.Tag.isEmpty());
    EXPECT_EQ(d.Zeitfeld->time(), QTime(10, 15, 0));

    // The close box unloads it: the next use loads the stored time anew.
    M::SpeichereDatenpflegeUhrzeit(oleZeit(9, 0, 0));
    QPointer<frmDatenpflegeOptionen> alt = &d;
    test::imDialog<frmDatenpflegeOptionen>([](frmDatenpflegeOptionen& x) { x.close(); });
    d.exec();
    EXPECT_TRUE(d.Tag.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alt.isNull());
    EXPECT_EQ(M::DatenpflegeOptionenDialog().Zeitfeld->time(), QTime(9, 0, 0));
}

TEST_F(DatenpflegeDialog, ProgressWindowShowsItsLinesAsksBeforeCancellingAndRunsWhenShown) {
    auto n = std::make_shared<Nachtrag>(std::vector<std::string>{}, 0.0, false);
    {
        frmDatenpflegeFortschritt form(n);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Kelmoran VQX Datenpflege mit Zazuvur"));
        EXPECT_EQ(form.Titellabel->text(), QStringLiteral("Titel: "));
        EXPECT_EQ(form.Kursartlabel->text(), QStringLiteral("Kursart:"));
        ASSERT_TRUE(form.Label1);
        EXPECT_EQ(form.Label1->text(), QStringLiteral("Fortschritt"));
        EXPECT_FALSE(form.AktuelleTitelLabel || form.Kurselabel);
        EXPECT_EQ(n->Ansicht, &form);

        // Esc asks like the button; only Ja cancels. A close from code asks nothing.
        antworten.antworten = {meldung::ErgebnisNein};
        form.reject();
        EXPECT_FALSE(n->AbbruchGewuenscht);
        antworten.antworten = {meldung::ErgebnisJa};
        form.btnAbbruch->click();
        EXPECT_TRUE(n->AbbruchGewuenscht);
        ASSERT_EQ(antworten.fragen.size(), 2u);
        EXPECT_EQ(antworten.fragen[1].text, "Datenpflege jetzt abbrechen?");
        form.close();
        EXPECT_EQ(antworten.fragen.size(), 2u);

        n->setzeMaximum(3000);
        n->setzeWert(1000);
        n->setzeAbbruchAktiv(false);
        EXPECT_EQ(form.Fortschritt->maximum(), 3000);
        EXPECT_EQ(form.Fortschritt->value(), 1000);
        EXPECT_FALSE(form.btnAbbruch->isEnabled());
    }
    // The window gone, the back-fill reaches nothing.
    EXPECT_EQ(n->Ansicht, nullptr);
    n->setzeStatus("Status: Daten speichern");

    // Shown, it runs the back-fill; without titles that ends at once.
    test::Wachhund wache;
    auto leer = std::make_shared<Nachtrag>(std::vector<std::string>{}, 0.0, false);
    M::ZeigeDatenpflegeFortschritt(leer, nullptr);
    EXPECT_FALSE(leer->Lauf.Laeuft());
}

// Without a display the progress window is not announced as one that waits
// for an answer: it closes by itself when its run has ended.
TEST_F(DatenpflegeDialog, WithoutADisplayTheProgressWindowWaitsForNoAnswer) {
    installiereMeldungsdialog();  // the watcher of the dialogs that wait
    setzeMeldungsanzeige(&antworten);
    setzeOhneBildschirm(true);
    test::Wachhund wache;
    testing::internal::CaptureStderr();
    auto leer = std::make_shared<Nachtrag>(std::vector<std::string>{}, 0.0, true);
    M::ZeigeDatenpflegeFortschritt(leer, nullptr);
    const std::string aus = testing::internal::GetCapturedStderr();
    setzeOhneBildschirm(false);
    EXPECT_EQ(aus.find("wartet auf eine Antwort"), std::string::npos) << aus;
    EXPECT_FALSE(leer->Lauf.Laeuft());
}

TEST_F(DatenpflegeDialog, AQuitDuringTheAutomaticRunsMergeWaitsForTheRunThenUnloads) {
    meldeAn();
    titel("500000", "WKN1");
    titel("710000", "WKN3");
    const std::string erster = datei("WKN1-CONSOR-ETR.VQX"), zweiter = datei("WKN3-CONSOR-ETR.VQX");
    auto haupt = std::make_unique<Zazuvur_Hauptfenster>();
    int beendet = 0;
    haupt->Programmende = [&] { ++beendet; };
    Zazuvur_Befehle b = haupt->Befehle();
    b.VorEntladen = M::BeendeNachtragVorEntladen;
    haupt->SetzeBefehle(b);

    // A timer that fires at the first event turn of the merge: the quit.
    bool entladenImLauf = true;
    int gefeuert = 0;
    QTimer quit;
    quit.setInterval(0);
    QObject::connect(&quit, &QTimer::timeout, [&] {
        auto* form = qobject_cast<frmDatenpflegeFortschritt*>(QApplication::activeModalWidget());
        if (!form || form->Statuslabel->text() != QStringLiteral("Status: Daten speichern")) return;
        ++gefeuert;
        quit.stop();
        EXPECT_TRUE(dateiExistiert(erster + ".vqxjournal"));  // inside the merge
        haupt->Entlade();
        entladenImLauf = haupt->IstEntladen();
    });
    quit.start();
    test::Wachhund wache;
    M::DatenpflegeAktiveTitel(haupt.get());
    EXPECT_EQ(gefeuert, 1);
    EXPECT_FALSE(entladenImLauf);
    EXPECT_TRUE(haupt->IstEntladen());
    EXPECT_EQ(beendet, 1);
    EXPECT_FALSE(saetze(erster).empty());
    EXPECT_FALSE(dateiExistiert(zweiter));
    EXPECT_TRUE(M::Titeldefinitionen.leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

}  // namespace
