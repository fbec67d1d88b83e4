// The TWS assistant's form: what it shows on opening, OK that keeps it open
// with a message or closes it with "OK", and Cancel and the close box.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "dde/fenster/frmIBAssistent.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace {

using namespace vqx;
using namespace vqx::dde;

class IBAssistentFensterTest : public ::testing::Test {
protected:
    void TearDown() override { IBAssistent::TWSBenutzername.clear(); }
    vqx::test::TempOrdner tmp;
    vqx::test::Beantworter ibFensterAntworten;
};

TEST_F(IBAssistentFensterTest, OkAndCancel) {
    IBAssistent::TWSBenutzername = "vorher";
    FrmIBAssistent form;
    form.show();
    EXPECT_EQ(form.txtUserName->text(), "vorher");
    EXPECT_EQ(form.LKursart->currentText(), "Bezahlt");
    EXPECT_EQ(form.LBörsenplatz->currentText(), "");
    EXPECT_TRUE(form.Okay->isDefault());

    // Without symbol, exchange and type: the message, the form stays.
    form.Okay->click();
    ASSERT_EQ(ibFensterAntworten.fragen.size(), 1u);
    EXPECT_EQ(ibFensterAntworten.fragen[0].text.rfind("Machen Sie bitte mindestens Angaben", 0), 0u);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Tag, "");

    form.txtUserName->setText("tws1");
    form.txtSymbol->setText("ibm");
    form.LBörsenplatz->setEditText("NYSE");
    form.LTyp->setEditText("stk");
    form.LKursart->setCurrentIndex(1);
    form.Okay->click();
    EXPECT_EQ(form.Tag, "OK");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(IBAssistent::TWSBenutzername, "tws1");
    EXPECT_EQ(IBAssistent::BildeLinks(form.Angaben(), 5),
              (IBAssistent::Links{"tws1|tik!id5?req?IBM_STK_NYSE", "tws1|tik!id5?bid", "tws1|tik!id5?bidsize"}));

    // Cancel and the close box leave Tag empty; the user name stays remembered.
    for (int weg = 0; weg < 2; ++weg) {
        form.show();
        form.Tag = "OK";
        if (weg == 0)
            form.Abbruch->click();
        else
            form.close();
        EXPECT_EQ(form.Tag, "") << weg;
        EXPECT_FALSE(form.isVisible()) << weg;
    }
    EXPECT_EQ(FrmIBAssistent().txtUserName->text(), "tws1");
}

}  // namespace
