// The back-fill's options dialog: what it shows, kept between uses, its close box.
#include <QCheckBox>
#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>

#include "formulare/tests/modalhilfe.h"
#include "testhilfe.h"
#include "zazuvur/datenpflege/frmDatenpflegeOptionen.h"
#include "zazuvur/datenpflege/optionen.h"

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

}  // namespace
