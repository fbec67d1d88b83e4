// The real rec_bis main window offscreen on the simulated server in process,
// prepared by rec_bis_demoprofil: command 1020 opens the selection on the
// sample course list, a title of it is activated, and its ticks are in its
// tick file within seconds. The tray's "Titelauswahl" opens the same form.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cmath>

#include "bis/fenster/BISVQX_Hauptfenster.h"
#include "bis/rec_bis/start.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "bis/titel/frmTitelauswahl.h"
#include "core/programm.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

class SzenarioTest : public test::BisUmgebung {
  protected:
    SzenarioTest() {
        Hauptmodul::ErzeugeTransport = [this] { return sim_; };
        Hauptmodul::VorEmpfang = [this] { sim_->Verarbeite(); };
        IBModul::KFlag = false;
    }
    ~SzenarioTest() override {
        if (auto* f = Hauptmodul::Laufendes().hauptfenster; f && !f->IstEntladen()) f->Entlade();
        Hauptmodul::Laufendes().raeumeAuf();
        QApplication::processEvents();
        Hauptmodul::ErzeugeTransport = nullptr;
        Hauptmodul::VorEmpfang = nullptr;
    }
    // The receive timer on the settable clock.
    void laufe(int ms) {
        for (int t = 0; t < ms; t += 20) {
            uhr_.vorstellen(std::chrono::milliseconds(20));
            Hauptmodul::Laufendes().empfang->Takt();
        }
    }

    // The profile, a program of its own, writes the sample list's contracts
    // for the real today: the server knows them for that day, not the test
    // clock's.
    std::shared_ptr<sim::SimBisTransport> sim_ = std::make_shared<sim::SimBisTransport>(
        simfeed::MarktEinstellungen{7, 3.0}, sim::SimUniversum::standard(szenarioEchtesHeute()));

  private:
    static double szenarioEchtesHeute() {
        const auto s = std::chrono::floor<std::chrono::seconds>(Systemuhr().jetzt());
        return std::floor(oleAusUnix(s.time_since_epoch().count()));
    }
};

TEST_F(SzenarioTest, Befehl1020AktiviertTitelDerBeispiellisteDerAufzeichnet) {
    // The run command's profile: sample titles, the sample course list and its folder.
    QProcess profil;
    profil.start(QStringLiteral(REC_BIS_DEMOPROFIL), {QString::fromStdString(Programmordner)});
    ASSERT_TRUE(profil.waitForFinished(30000));
    ASSERT_EQ(profil.exitCode(), 0) << profil.readAllStandardError().toStdString();
    ASSERT_TRUE(dateiExistiert(Programmordner + "Kurslisten/Beispielwerte.scr"));

    int exitcode = -1;
    ASSERT_TRUE(Hauptmodul::Main("", exitcode));
    BISVQX_Hauptfenster* f = Hauptmodul::Laufendes().hauptfenster;
    ASSERT_TRUE(f);
    f->Programmende = [] {};
    const std::size_t vorher = Titelsammlung.Count();
    const std::string schluessel = BildeTitelschluessel(840400, 3, 0, 0);
    ASSERT_FALSE(Titelsammlung.finde(schluessel));

    vqx::test::Wachhund wachhund;
    bool gezeigt = false;
    vqx::test::imDialog<frmTitelauswahl>([&](frmTitelauswahl& d) {
        gezeigt = true;
        ASSERT_GE(d.lWatchlisten->topLevelItemCount(), 1);
        QTreeWidgetItem* liste = d.lWatchlisten->topLevelItem(0);
        EXPECT_EQ(liste->text(0).toStdString(), "Beispielwerte.scr");
        d.lWatchlisten->setCurrentItem(liste);
        d.lWatchlisten_ItemClick();
        // The server answers on the receive timer's next turns.
        for (int i = 0; i < 10 && d.Auswahl().ZeitgeberAn; ++i) laufe(20);
        EXPECT_FALSE(d.Auswahl().ZeitgeberAn);
        ASSERT_EQ(d.lTitelliste->topLevelItemCount(), 7);
        for (int i = 0; i < d.lTitelliste->topLevelItemCount(); ++i) {
            QTreeWidgetItem* e = d.lTitelliste->topLevelItem(i);
            if (e->text(2) == QLatin1String("840400")) e->setSelected(true);
        }
        d.btnRealAktivieren->click();
        d.Okay->click();
    });
    f->BefehlAusfuehren(1020);
    ASSERT_TRUE(gezeigt);

    auto t = Titelsammlung.finde(schluessel);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->Aktiv());
    EXPECT_EQ(t->Katalog, "Beispielwerte.scr");
    EXPECT_EQ(Titelsammlung.Count(), vorher + 1);
    std::size_t aktive = 0;
    for (const auto& x : Titelsammlung.reihe()) aktive += x->Aktiv() ? 1 : 0;
    EXPECT_TRUE(beginntMit(f->TitelinfoLabel->text().toStdString(),
                           std::to_string(aktive) + " Titel aktiviert"));

    // Its trade prices are recorded within seconds.
    const std::string datei = pfad(*t, kursart::Bezahlt);
    int sekunden = 0;
    while (saetze(datei).empty() && sekunden < 10) {
        laufe(1000);
        ++sekunden;
    }
    EXPECT_FALSE(saetze(datei).empty()) << datei;
    EXPECT_EQ(sim_->abos().count({3, 840400, 0, 0}), 1u);

    // The tray's entry opens the same form.
    gezeigt = false;
    vqx::test::imDialog<frmTitelauswahl>([&](frmTitelauswahl& d) {
        gezeigt = true;
        d.Okay->click();
    });
    f->m_frmSysTray_MenuClick(2, QStringLiteral("Titelauswahl"));
    EXPECT_TRUE(gezeigt);
}

}  // namespace
}  // namespace vqx::bis
