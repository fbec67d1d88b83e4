// The settings dialog offscreen: the time-out's bounds, the two boxes
// without an option, and what a confirmed dialog takes over and writes.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "formulare/tests/modalhilfe.h"
#include "platform/registry.h"
#include "vodidaz/dialoge/frmVQXEinstellungen.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

// Options and registry values belong to the process, not to a dialog, so NeuerLauf brackets each
// case on both sides and the program folder is a temporary one.
class VodidazEinstellungsdialog : public ::testing::Test {
  protected:
    VodidazEinstellungsdialog() {
        M::NeuerLauf();
        M::Programmordner = ordner.ordner();
    }
    ~VodidazEinstellungsdialog() override { M::NeuerLauf(); }
    vqx::test::TempOrdner ordner;
    vqx::test::Beantworter antworten;
};

TEST_F(VodidazEinstellungsdialog, TimeoutFromTenToSixHundredSeconds) {
    struct Fall {
        const char* text;
        bool angenommen;
    };
    // The bounds apply to the rounded number: "600,4" passes because it becomes 600, "9,4" fails
    // because it becomes 9. Text that is no number and an empty box are refused like a number out
    // of range.
    for (const Fall& f : {Fall{"9", false}, Fall{"601", false}, Fall{"abc", false}, Fall{"", false},
                          Fall{"10", true}, Fall{"600", true}, Fall{"600,4", true},
                          Fall{"9,4", false}, Fall{"10,5", true}}) {
        SCOPED_TRACE(f.text);
        // A new dialog for each row, so that an "OK" left in Tag by an accepted row cannot colour
        // the next one.
        frmVQXEinstellungen d;
        d.txtBFTimeout->setText(QString::fromUtf8(f.text));
        antworten.fragen.clear();
        d.Okay->click();
        EXPECT_EQ(d.Tag == QStringLiteral("OK"), f.angenommen);
        if (!f.angenommen) {
            // ASSERT rather than EXPECT, since the next line reads element 0, which an empty list
            // does not have.
            ASSERT_EQ(antworten.fragen.size(), 1u);
            EXPECT_EQ(antworten.fragen[0].text,
                      "Geben Sie für das Backfill-Timeout bitte einen Wert zwischen 10 und 600 "
                      "Sekunden an.");
            EXPECT_EQ(d.txtBFTimeout->text(), QString::fromUtf8(f.text));  // kept as entered
        }
    }
}

TEST_F(VodidazEinstellungsdialog, ShowsTheOptionsAndTakesAConfirmedDialogOver) {
    M::Optionen.VodidazAndere = true;
    M::Optionen.Markttiefe = true;
    M::Optionen.BFTimeOut = 45;
    vqx::test::Wachhund wachhund;
    // The steps are handed over before ZeigeEinstellungen is called, because that call is modal
    // and returns only once the dialog is closed.
    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) {
        EXPECT_FALSE(d.optUmsatzfilter[0]->isChecked());
        EXPECT_TRUE(d.optUmsatzfilter[1]->isChecked());
        EXPECT_TRUE(d.optMarkttiefe->isChecked());
        EXPECT_EQ(d.txtBFTimeout->text(), QStringLiteral("45"));
        d.optUmsatzfilter[0]->setChecked(true);
        d.optMarkttiefe->setChecked(false);
        // This box and the next are ticked only so that the second opening can show that their
        // ticks were not kept.
        d.optBidAskNachLast->setChecked(true);
        d.optEurexVolumen->setChecked(true);
        d.txtBFTimeout->setText(QStringLiteral("120,5"));
        d.Okay->click();
    });
    EXPECT_TRUE(M::ZeigeEinstellungen());
    EXPECT_TRUE(M::Optionen.VodidazBezahlt);
    EXPECT_FALSE(M::Optionen.Markttiefe);
    EXPECT_EQ(M::Optionen.BFTimeOut, 120);  // halves to even
    // With an empty default, a key that was never written reads as "" and fails against both "1"
    // and "0".
    EXPECT_EQ(M::Lese("UmsatzFilter", "VodidazBezahlt", ""), "1");
    EXPECT_EQ(M::Lese("UmsatzFilter", "VodidazAndere", ""), "1");
    EXPECT_EQ(M::Lese("Optionen", "Markttiefe", ""), "0");
    EXPECT_EQ(M::Lese("Optionen", "BFTimeOut", ""), "120");

    // The next opening: the two boxes without an option unticked again; the
    // close box takes nothing over.
    vqx::test::imDialog<frmVQXEinstellungen>([](frmVQXEinstellungen& d) {
        EXPECT_FALSE(d.optBidAskNachLast->isChecked());
        EXPECT_FALSE(d.optEurexVolumen->isChecked());
        // The change makes the close box provable: had it been taken over, the option would be
        // false and the stored value "0" below.
        d.optUmsatzfilter[0]->setChecked(false);
        d.close();
    });
    EXPECT_FALSE(M::ZeigeEinstellungen());
    EXPECT_TRUE(M::Optionen.VodidazBezahlt);
    EXPECT_EQ(M::Lese("UmsatzFilter", "VodidazBezahlt", ""), "1");
}

}  // namespace
}  // namespace vqx::vodidaz::test
