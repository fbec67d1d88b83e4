// The status list every edition's main window shows: a message wider than
// its column can still be read whole.
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/statusprotokoll.h"
#include "recorder/Hauptfensterbasis.h"

namespace vqx {
namespace {

// The smallest main window with the shared status list on a log of its own.
class Statusfenster : public Hauptfensterbasis {
  public:
    explicit Statusfenster(Statusprotokoll& protokoll) : Hauptfensterbasis(art(protokoll), nullptr) {
        BaueInfobereich(QString(), QString(), 30);
        VerbindeStatuslisteUndHilfe();
        Programmende = [] {};
    }
    void BefehlAusfuehren(int) override {}
    void ZeigeHilfe() override {}
    void AktualisiereBefehlszustand() override {}
    void Form_Unload() override { entladen_ = true; }

  private:
    static Hauptfensterart art(Statusprotokoll& protokoll) {
        Hauptfensterart a;
        a.Platzsektion = "Testfenster";
        a.Protokoll = &protokoll;
        a.Lese = [](const char*, const char*, const char* vorgabe) { return std::string(vorgabe); };
        a.Schreibe = [](const char*, const char*, const std::string&) {};
        return a;
    }
};

TEST(Statusliste, LangeMeldungIstAlsTippGanzZuLesen) {
    Statusprotokoll protokoll;
    Statusfenster fenster(protokoll);
    fenster.resize(640, 400);
    fenster.show();
    const std::string lang =
        "Datenquelle: der simulierte b.i.s-Server in diesem Programm (Beispielkurse, keine "
        "Marktdaten; die Transportkomponente von b.i.s gibt es unter Linux nicht)";
    protokoll.NeueStatusMeldung("Verbindung hergestellt", false);
    protokoll.NeueStatusMeldung(lang, true);
    QApplication::processEvents();

    QTreeWidget* liste = fenster.LStatusmeldungen;
    ASSERT_EQ(liste->topLevelItemCount(), 2);
    QTreeWidgetItem* zeile = liste->topLevelItem(1);
    // The column is narrower than the message: the row alone cuts it.
    QFont fett = liste->font();
    fett.setBold(true);
    ASSERT_GT(QFontMetrics(fett).horizontalAdvance(QString::fromStdString(lang)),
              liste->columnWidth(1));

    // Resting the mouse on either cell of its row shows the whole message.
    for (const int spalte : {0, 1}) {
        SCOPED_TRACE(spalte);
        QToolTip::hideText();
        const QRect zelle = liste->visualRect(liste->indexFromItem(zeile, spalte));
        ASSERT_TRUE(zelle.isValid());
        QHelpEvent tipp(QEvent::ToolTip, zelle.center(),
                        liste->viewport()->mapToGlobal(zelle.center()));
        QApplication::sendEvent(liste->viewport(), &tipp);
        EXPECT_EQ(QToolTip::text().toStdString(), lang);
    }
    QToolTip::hideText();
}

}  // namespace
}  // namespace vqx
