// The edit dialog behind the manager's edit command: filled from the
// template, grey boxes for several titles, the values read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include "taipan/titel/frmTitelBearbeiten.h"
#include "taipan/verwaltung/titelbearbeitung.h"

namespace vqx {
namespace {

namespace M = TaiPanRTModul;

// Runs `was` on the edit dialog once it is shown.
void imDialog(std::function<void(taipan::frmTitelBearbeiten&)> was) {
    // The zero timer fires only when an event loop runs, so this has to be queued before the
    // dialog is opened; the modal loop then runs the lambda. `was` is copied because this call has
    // returned by then.
    QTimer::singleShot(0, [was] {
        auto* d = qobject_cast<taipan::frmTitelBearbeiten*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        was(*d);
    });
}

// The dialog is driven through its own widgets, and the returned settings must mirror them: a
// click turns KeinWochenende from 0 into 1, the slider takes the priority from 3 to -1, and the
// two untouched boxes come back as 1.
TEST(Bearbeitungsdialog, OneTitleShowsItsValuesAndGivesTheChangedOnes) {
    M::Bearbeitungsvorlage v;
    v.info = {{"Name:", "Daimler"}, {"WKN:", "710000"}, {"Börse:", "Xetra"}, {"Symbol:", "12"}, {"Ordner:", "/d/"}};
    // The order is Markttiefe, KeinWochenende, TicksZusammenfassen, Prioritaet.
    v.werte = {1, 0, 1, 3};
    imDialog([](taipan::frmTitelBearbeiten& d) {
        EXPECT_EQ(d.LInfo->columnCount(), 2);
        ASSERT_EQ(d.LInfo->topLevelItemCount(), 5);
        EXPECT_EQ(d.LInfo->topLevelItem(1)->text(1), "710000");
        EXPECT_EQ(d.optMarkttiefe->checkState(), Qt::Checked);
        EXPECT_FALSE(d.optKeinWochenende->isTristate());
        EXPECT_EQ(d.BackfillPrioInfo->text(), QString::fromUtf8("(Noch höher)"));
        d.optKeinWochenende->click();
        d.BackFillPrioSchieber->setValue(-1);
        d.Okay_Click();
    });
    const auto w = M::ZeigeTitelBearbeiten(v);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Markttiefe, 1);
    EXPECT_EQ(w->KeinWochenende, 1);
    EXPECT_EQ(w->TicksZusammenfassen, 1);
    EXPECT_EQ(w->Prioritaet, -1);
}

TEST(Bearbeitungsdialog, SeveralTitlesStartGreyAndCancelGivesNothing) {
    M::Bearbeitungsvorlage v;
    v.mehrere = true;
    v.info = {{"Alle in der Titelliste", ""}, {"markierten Titel bearbeiten!", ""}};
    // For several titles 2 stands for a grey box. A box nobody clicks comes back as 2, which tells
    // the caller to leave that setting alone; the priority has no such value and always comes back
    // as a number.
    v.werte = {2, 2, 2, 0};
    imDialog([](taipan::frmTitelBearbeiten& d) {
        EXPECT_EQ(d.LInfo->columnCount(), 1);
        EXPECT_EQ(d.LInfo->topLevelItem(0)->text(0), "Alle in der Titelliste");
        EXPECT_EQ(d.optTicksZusammenfassen->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(d.BackfillPrioInfo->text(), "(Normal)");
        d.optKeinWochenende->click();  // grey -> set
        d.Okay_Click();
    });
    const auto w = M::ZeigeTitelBearbeiten(v);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Markttiefe, 2);
    EXPECT_EQ(w->KeinWochenende, 1);
    EXPECT_EQ(w->TicksZusammenfassen, 2);
    EXPECT_EQ(w->Prioritaet, 0);

    // Cancelling yields an empty optional, which differs from settings that were confirmed
    // unchanged.
    imDialog([](taipan::frmTitelBearbeiten& d) { d.Abbruch_Click(); });
    EXPECT_FALSE(M::ZeigeTitelBearbeiten(v));
}

}  // namespace
}  // namespace vqx
