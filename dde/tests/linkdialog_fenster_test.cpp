// The link dialog's form: fields from a link text, paste from the clipboard's
// "Link" block or text, OK's checks, Cancel and the close box's question.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <gtest/gtest.h>

#include "dde/fenster/frmStandardDDELink.h"
#include "dde/linkeingabe.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace {

using namespace vqx;
using namespace vqx::dde;

// Each test gets a fresh answerer: the dialog's messages collect in its `fragen`, and a test that
// needs particular replies queues them in `antworten` first.
class LinkdialogFensterTest : public ::testing::Test {
protected:
    // An empty block leaves the "Link" format off the clipboard altogether, so the paste has only
    // the text to go by. The clipboard takes ownership of the mime data, so nothing is deleted
    // here.
    static void linkdialogAblage(const QByteArray& block, const QString& text) {
        auto* daten = new QMimeData;
        if (!block.isEmpty()) daten->setData(QString::fromLatin1(Linkeingabe::Linkformat), block);
        daten->setText(text);
        QApplication::clipboard()->setMimeData(daten);
    }
    static std::string linkdialogFelder(const frmStandardDDELink& d) {
        return d.DDEServer->text().toStdString() + "/" + d.DDETopic->text().toStdString() + "/" +
               d.DDEItem->text().toStdString();
    }
    vqx::test::TempOrdner tmp;
    vqx::test::Beantworter linkdialogAntworten;
};

TEST_F(LinkdialogFensterTest, FillPasteAndOk) {
    frmStandardDDELink d;
    d.show();
    d.FülleFelder("Server|[Mappe1]Tabelle1!Z1S2");
    EXPECT_EQ(linkdialogFelder(d), "Server/[Mappe1]Tabelle1/Z1S2");

    // The leading equals sign and the quotes around the topic are not part of the fields.
    linkdialogAblage({}, "=Programm|'Thema'!Element");
    d.btnEinfügen->click();
    EXPECT_EQ(linkdialogFelder(d), "Programm/Thema/Element");
    const auto block = Linkeingabe::BildeLinkblock({"Köln", "T", "I"});
    // Block and text name different links, so Köln/T/I rather than A/B/C shows that the block
    // wins. The size is passed because the block holds zero bytes, at which a plain C string would
    // end.
    linkdialogAblage(QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size())), "A|B!C");
    d.btnEinfügen->click();
    EXPECT_EQ(linkdialogFelder(d), "Köln/T/I");
    // With the "!" before the bar this is no link: one message appears and the fields keep the
    // previous paste.
    linkdialogAblage({}, "Programm!Thema|Element");
    d.btnEinfügen->click();
    EXPECT_EQ(linkdialogFelder(d), "Köln/T/I");
    ASSERT_EQ(linkdialogAntworten.fragen.size(), 1u);
    EXPECT_EQ(linkdialogAntworten.fragen[0].text, Linkeingabe::KeinLinkMeldung);

    // OK refuses, the dialog stays; then it takes the fields.
    for (const char* thema : {"T!U", "T|U"}) {
        d.DDETopic->setText(QString::fromUtf8(thema));
        d.Okay->click();
        EXPECT_TRUE(d.isVisible()) << thema;
        EXPECT_EQ(d.Tag, "") << thema;
    }
    // One message from the refused paste and one for each of the two refused topics.
    EXPECT_EQ(linkdialogAntworten.fragen.size(), 3u);
    d.DDETopic->setText("T");
    // The bar is refused in the topic but taken in the item.
    d.DDEItem->setText("I|J");
    d.Okay->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Tag, "OK");
    EXPECT_EQ(d.Linktext(), "Köln|T!I|J");
}

TEST_F(LinkdialogFensterTest, CancelAndTheCloseBox) {
    frmStandardDDELink d;
    d.show();
    // Set by hand, so that the empty Tag after a cancel proves it was cleared.
    d.Tag = "OK";
    // The close box: No keeps the dialog and its Tag, Yes cancels.
    linkdialogAntworten.antworten = {meldung::ErgebnisNein, meldung::ErgebnisJa};
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Tag, "OK");
    d.close();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Tag, "");
    ASSERT_EQ(linkdialogAntworten.fragen.size(), 2u);
    EXPECT_EQ(linkdialogAntworten.fragen[0].text, "Einstellungen verwerfen?");

    d.show();
    d.Tag = "OK";
    // OK would refuse an empty item, so the unchanged count of two below shows that Cancel neither
    // checks nor asks.
    d.DDEItem->clear();
    d.Abbruch->click();  // fields not checked
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Tag, "");
    EXPECT_EQ(linkdialogAntworten.fragen.size(), 2u);
}

}  // namespace
