// The tick converter: small comma-separated files into tick files compared
// byte for byte, the skipped-row counts, the reader fed with damaged lines,
// and the window's list, order, questions and a quit while it runs.
#include <QListWidget>
#include <QProgressBar>
#include <QToolButton>
#include <QPushButton>
#include <QTimer>
#include <QTimeEdit>
#include <filesystem>
#include <limits>
#include <random>

#include "foldertree/FolderTreeView.h"
#include "platform/ansi.h"
#include "vodidaz/konverter/frmTickkonverter.h"
#include "vodidaz/konverter/tickkonverter.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

namespace K = konverter;

// Seven fixed columns (positions 0 to 6), then price and volume in pairs from position 7 on, and
// TInd at 17. The rows in the tests count their commas against this order.
const char* const kKonverterKopf =
    "TYPE,Symbol,Market,SecType,Exch,Date,Time,LAST,LastSize,Bid,BidSize,Ask,AskSize,Bid1,Bid1Size,Ask1,Ask1Size,"
    "TInd\r\n";

// Gives each test converter settings with the target folder and an end of 23:59:00, and the
// helpers that write an input file and build the expected output.
class VodidazKonverter : public VodidazTest {
  protected:
    VodidazKonverter() { einst.zielordner = K::Zielordner(); einst.ende = oleZeit(23, 59, 0); }

    // Puts the common header before the rows and returns the full path. The rows bring their own
    // line ends, so a test can use CR LF or LF alone.
    std::string csv(const std::string& name, const std::string& zeilen) {
        const std::string pfad = ordner / name;
        EXPECT_TRUE(schreibeAtomar(pfad, kKonverterKopf + zeilen));
        return pfad;
    }
    // The expected file: this edition's header of the import title and kind, then the records.
    std::string erwartet(const std::string& symbol, std::int32_t typ, std::int32_t markt, std::int32_t kursart,
                         const std::vector<Tickdatensatz>& saetze) {
        clTitelobjekt t;
        t.Symbol = symbol;
        t.TypNr = typ;
        t.BörsenplatzNr = markt;
        // Both lookups are dereferenced unchecked, so this helper works only for markets and types
        // the tables know. The test that empties the market table compares sizes and records
        // instead.
        t.Börsenplatz = *M::Marktnamen.finde(markt);
        t.Typ = *M::Wertpapiertypnamen.finde(typ);
        // Must match the title the converter makes up, for example "TickImport SAP@XETRA-Stocks",
        // because the name goes into the header that is compared byte for byte.
        t.FullName = "TickImport " + symbol + "@" + t.Börsenplatz + "-" + t.Typ;
        Tickdateikopf kopf;
        M::BaueTickdateikopf(kopf, t, kursart);
        const auto k = kopf.alsBytes();
        std::string b(k.begin(), k.end());
        for (const auto& s : saetze) {
            const auto r = s.alsBytes();
            b.append(r.begin(), r.end());
        }
        return b;
    }
    std::string ziel(const std::string& name) { return K::Zielordner() + name; }
    // A time on the one day used by the rows, as an OLE date: whole days plus the fraction of the
    // day, so 12:00:00 gives 46083.5.
    static double um(int h, int m, int s) { return oleDatum(2026, 3, 2) + oleZeit(h, m, s); }

    K::Einstellungen einst;
};

// The rows differ in one point each. The T row yields its last price and not its bid and ask; the
// Q row yields bid and ask and not its last. Lower-case types, prices of 0 or below, a volume of
// 0, a filled TInd and a time after 23:59:00 yield nothing.
TEST_F(VodidazKonverter, RowsBecomeTickFilesOfTheirKindsByteForByte) {
    const std::string pfad = csv("tag.dat",
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,101.5,300,101.4,5,101.6,7,,,,,\r\n"
                                 "Q,SAP,213,1,x,2026-03-02,10:00:01,101.5,300,101.4,50,101.6,70,101.3,10,101.7,20,\r\n"
                                 "t,SAP,213,1,x,02.03.2026,10:00:02,99,1,,,,,,,,,\r\n"
                                 "q,SAP,213,1,x,02.03.2026,10:00:02,,,99,1,99,1,,,,,\r\n"
                                 "\r\n"
                                 "T,SAP,213,1,x,02.03.2026,10:00:03,0,100,,,,,,,,,\r\n"
                                 "T,SAP,213,1,x,02.03.2026,10:00:04,-1,100,,,,,,,,,\r\n"
                                 "T,SAP,213,1,x,02.03.2026,10:00:05,102,0,,,,,,,,,\r\n"
                                 "T,SAP,213,1,x,02.03.2026,10:00:06,103,5,,,,,,,,,ind\r\n"
                                 "T,SAP,213,1,x,02.03.2026,23:59:30,104,5,,,,,,,,,\r\n"
                                 "T,SIE,213,1,x,02.03.2026,12:00:00,55.25xyz,10,,,,,,,,,\r\n");
    const K::Dateiergebnis r = K::KonvertiereDatei(pfad, einst);
    EXPECT_TRUE(r.ok());
    // Four ticks: the SAP trade, the SAP bid, the SAP ask and the SIE trade.
    EXPECT_EQ(r.geschrieben, 4);
    // Rows left out by a rule, and the blank line, do not count as unreadable.
    EXPECT_EQ(r.uebersprungen, 0);
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks.VQX")),
              erwartet("SAP", 1, 213, kursart::Bezahlt, {{um(10, 0, 0), 101.5f, 300.f}}));
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks-BID.VQX")),
              erwartet("SAP", 1, 213, kursart::Geld, {{um(10, 0, 1), 101.4f, 50.f}}));
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks-ASK.VQX")),
              erwartet("SAP", 1, 213, kursart::Brief, {{um(10, 0, 1), 101.6f, 70.f}}));
    // A price is read as far as it is a number.
    EXPECT_EQ(leseDatei(ziel("SIE@XETRA_Stocks.VQX")),
              erwartet("SIE", 1, 213, kursart::Bezahlt, {{um(12, 0, 0), 55.25f, 10.f}}));
    // Level II only when asked for.
    EXPECT_FALSE(dateiExistiert(ziel("SAP@XETRA_Stocks-BIDMT1.VQX")));
    // The header names the import title.
    const std::string kopf = leseDatei(ziel("SAP@XETRA_Stocks.VQX"))->substr(0, KopfLaenge);
    // The name starts at byte 38 of the header. It is 46 characters long, so the 50 bytes taken
    // hold it whole, and position 0 proves nothing stands before it.
    EXPECT_EQ(kopf.substr(38, 50).find("TickImport SAP@XETRA-Stocks (SAP@XETRA_Stocks)"), 0u);
    // The key at byte 566 is symbol, type number and market number joined by "@", nine characters
    // here.
    EXPECT_EQ(kopf.substr(566, 9), "SAP@1@213");
}

// Turns on what the previous test leaves off. The time window applies to the corrected time, so a
// row can drop out although the time in the file lies within it.
TEST_F(VodidazKonverter, ZeroVolumesLevelTwoAndANegativeCorrection) {
    const std::string pfad = csv("tag.dat",
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,102,0,,,,,,,,,\r\n"
                                 "T,SAP,213,1,x,02.03.2026,09:20:00,101,1,,,,,,,,,\r\n"
                                 "Q,SAP,213,1,x,02.03.2026,10:00:01,,,101.4,50,101.6,70,101.3,10,101.7,20,\r\n");
    einst.mitNullVolumen = true;
    einst.mitLII = true;
    einst.start = oleZeit(9, 0, 0);
    einst.korrektur = -oleZeit(0, 30, 0);
    const K::Dateiergebnis r = K::KonvertiereDatei(pfad, einst);
    // One trade with volume 0, then bid, ask and the first depth level of both sides from the
    // single Q row.
    EXPECT_EQ(r.geschrieben, 5);
    // 10:00:00 becomes 09:30:00 and is in the window; 09:20:00 becomes 08:50:00 and is not.
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks.VQX")),
              erwartet("SAP", 1, 213, kursart::Bezahlt, {{um(10, 0, 0) - oleZeit(0, 30, 0), 102.f, 0.f}}));
    // The expected time is calculated by subtraction and not written as 09:30:00, because the
    // files are compared by bytes and a difference in the last bit of the double would show.
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks-BIDMT1.VQX")),
              erwartet("SAP", 1, 213, kursart::GeldTiefe(1), {{um(10, 0, 1) - oleZeit(0, 30, 0), 101.3f, 10.f}}));
    EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks-ASKMT1.VQX")),
              erwartet("SAP", 1, 213, kursart::BriefTiefe(1), {{um(10, 0, 1) - oleZeit(0, 30, 0), 101.7f, 20.f}}));
}

// A second run adds its records behind those of the first without a second header. The input ends
// its line with LF alone.
TEST_F(VodidazKonverter, TheSameFileTwiceAppendsTwiceAndAnUnknownMarketLeavesItsNameEmpty) {
    const std::string pfad = csv("tag.dat", "T,ABC,299,1,x,02.03.2026,10:00:00,7.5,3,,,,,,,,,\n");
    // With the market names emptied, nothing stands between "@" and "_" in the file name.
    M::Marktnamen.leere();
    EXPECT_EQ(K::KonvertiereDatei(pfad, einst).geschrieben, 1);
    EXPECT_EQ(K::KonvertiereDatei(pfad, einst).geschrieben, 1);
    const auto inhalt = leseDatei(ziel("ABC@_Stocks.VQX"));
    ASSERT_TRUE(inhalt);
    // One header and two records, although the converter ran twice.
    EXPECT_EQ(inhalt->size(), static_cast<std::size_t>(KopfLaenge + 2 * SatzLaenge));
    EXPECT_EQ(inhalt->substr(KopfLaenge, SatzLaenge), inhalt->substr(KopfLaenge + SatzLaenge));
}

// Nine rows have one defect or more, and two are fine. A volume with trailing characters ("1x")
// spoils its row, whereas a price is read as far as it is a number.
TEST_F(VodidazKonverter, UnreadableRowsAreSkippedAndCounted) {
    const std::string pfad = csv("tag.dat",
                                 "T,SAP,213\r\n"                                                 // short
                                 "T,SAP,213,1,x,31.02.2026,10:00:00,1,1,,,,,,,,,\r\n"             // no such date
                                 "T,SAP,213,1,x,02/03/2026,10:00:00,1,1,,,,,,,,,\r\n"             // other format
                                 "T,SAP,213,1,x,02.03.2026,10:00,1,1,,,,,,,,,\r\n"                // time
                                 "T,SAP,abc,1,x,02.03.2026,10:00:00,1,1,,,,,,,,,\r\n"             // market
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,5\r\n"                        // no volume
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,5,1x,,,,,,,,,\r\n"            // volume
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,5,,,,,,,,,,\r\n"              // empty volume
                                 "T,SAP,213,1,x,02.03.2026,10:00:00," + std::string(70000, '9') + "\r\n"
                                 "Q,SAP,213,1,x,02.03.2026,10:00:00,5,,101.4,50,,,,,,,\r\n"       // fine
                                 "T,SAP,213,1,x,02.03.2026,10:00:00,5,1.5,,,,,,,,,\r\n");        // fine
    const K::Dateiergebnis r = K::KonvertiereDatei(pfad, einst);
    EXPECT_EQ(r.uebersprungen, 9);
    // One tick from each good row: the bid of the Q row, whose last price without a volume does
    // not matter for a quote, and the trade with the fractional volume 1.5.
    EXPECT_EQ(r.geschrieben, 2);
    // The expected text is converted to ANSI because of its umlaut; in UTF-8 it would not be found
    // in the log. A missing log reads as empty and fails the check as well.
    EXPECT_NE(leseDatei(M::Protokollpfad())
                  .value_or("")
                  .find(zuAnsi("Tickdaten einpflegen: tag.dat: 2 Ticks gespeichert, 9 unlesbare Zeilen übersprungen")),
              std::string::npos);
    // Files the converter cannot take: no "type" first, no known column.
    const std::string ohneTyp = ordner / "ohne.dat";
    ASSERT_TRUE(schreibeAtomar(ohneTyp, "Art,Symbol,Last,LastSize\nT,SAP,1,1\n"));
    EXPECT_FALSE(K::KonvertiereDatei(ohneTyp, einst).kopfOk);
    // The first seven columns are in place here, so the lack of a known price column is the only
    // reason to refuse the file.
    const std::string ohneSpalte = ordner / "spalte.dat";
    ASSERT_TRUE(schreibeAtomar(ohneSpalte, "type,Symbol,Market,SecType,Exch,Date,Time,Price,Size\n"));
    EXPECT_FALSE(K::KonvertiereDatei(ohneSpalte, einst).kopfOk);
}

// Numbers with an exponent are read whole; what is no finite number or lies
// beyond a float's range never reaches a record: a price is then none, a
// volume makes its row unreadable, and a correction that is no number keeps
// every row out.
TEST_F(VodidazKonverter, NumbersWithAnExponentAndNothingBeyondAFloat) {
    struct Fall {
        const char* preis;
        const char* volumen;
        float kurs, menge;  // the record written; kurs 0: none
        int unlesbar;
    };
    // "7.5E" has no digits after the E and is read as 7.5. 1e39 lies above the largest float
    // (about 3.4e38): as a price it gives no tick and no unreadable row, as a volume it gives one
    // unreadable row.
    const Fall faelle[] = {
        {"1.5E2", "3", 150, 3, 0},      {"2.5e-1x", "3e2", 0.25f, 300, 0}, {"+1.5E+2", "1E0", 150, 1, 0},
        {"7.5E", "2", 7.5f, 2, 0},      {"1e39", "1", 0, 0, 0},            {"1e999", "1", 0, 0, 0},
        {"nan", "1", 0, 0, 0},          {"inf", "1", 0, 0, 0},             {"5", "1e39", 0, 0, 1},
        {"5", "nan", 0, 0, 1},          {"5", "-inf", 0, 0, 1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.preis) + " " + f.volumen);
        // The converter appends to files it finds, so the records of the previous case would spoil
        // the comparison.
        std::filesystem::remove_all(K::Zielordner());
        const std::string pfad = csv("zahl.dat", std::string("T,SAP,213,1,x,02.03.2026,10:00:00,") + f.preis + "," +
                                                     f.volumen + ",,,,,,,,,\r\n");
        const K::Dateiergebnis r = K::KonvertiereDatei(pfad, einst);
        EXPECT_EQ(r.uebersprungen, f.unlesbar);
        if (f.kurs > 0)
            EXPECT_EQ(leseDatei(ziel("SAP@XETRA_Stocks.VQX")),
                      erwartet("SAP", 1, 213, kursart::Bezahlt, {{um(10, 0, 0), f.kurs, f.menge}}));
        else
            EXPECT_EQ(r.geschrieben, 0);
    }
    // The row is one that would be written with a normal correction, so the result depends on the
    // correction alone.
    const std::string pfad = csv("zahl.dat", "T,SAP,213,1,x,02.03.2026,10:00:00,5,1,,,,,,,,,\r\n");
    einst.korrektur = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(K::KonvertiereDatei(pfad, einst).geschrieben, 0);
}

// Checks positions and kinds: last at 7 is kind 1, ask level 3 at 11 is -103, bid level 12 at 14
// is -212. "bidsize" has no number after "bid" and is no price column, and upper case makes no
// difference.
TEST_F(VodidazKonverter, TheHeaderMapsPriceColumnsAndLevelsWithANumberOnly) {
    const K::Kopfzeile k = K::LeseKopfzeile("type,a,b,c,d,e,f,last,v,bidsize,v,ask3,v,tind,BID12,v,tind", true);
    ASSERT_TRUE(k.typErkannt);
    std::vector<std::pair<std::size_t, std::int32_t>> karte;
    for (const auto& s : k.karte) karte.emplace_back(s.position, s.kursart);
    EXPECT_EQ(karte, (std::vector<std::pair<std::size_t, std::int32_t>>{{7, 1}, {11, -103}, {14, -212}}));
    // "tind" stands at 13 and at 16; the later one counts.
    EXPECT_EQ(k.tind, std::optional<std::size_t>(16));
    // Without level II the only price column falls away and the map is empty.
    EXPECT_TRUE(K::LeseKopfzeile("type,a,b,c,d,e,f,ask3,v", false).karte.empty());
}

// Damages one good row in 3000 ways, feeds the pieces to the single readers and then converts all
// of it as one file.
TEST_F(VodidazKonverter, DamagedLinesNeverCrashTheReader) {
    const std::string muster = "Q,SAP,213,1,x,02.03.2026,10:00:01,101.5,300,101.4,50,101.6,70,101.3,10,101.7,20,";
    // A fixed seed, and the remainder operator in place of a standard distribution, whose results
    // may differ between libraries. Changing the seed, the characters or the order of the draws
    // changes the counts expected below.
    std::mt19937 zufall(4711);
    const std::string zeichen = "TQtq,.:-+ 0123456789e\r\n\t\x01\xff";
    std::string inhalt;
    for (int i = 0; i < 3000; ++i) {
        std::string z = muster;
        const int eingriffe = 1 + static_cast<int>(zufall() % 6);
        for (int j = 0; j < eingriffe; ++j) {
            // Can equal the length, one past the last character. Inserting there is allowed;
            // erasing and overwriting are left out by the checks below.
            const std::size_t p = zufall() % (z.size() + 1);
            switch (zufall() % 3) {
                case 0:
                    if (p < z.size()) z.erase(p, 1 + zufall() % 8);
                    break;
                case 1:
                    // An inserted line feed splits the row in two, so the file can hold more than
                    // 3000 lines.
                    z.insert(p, 1, zeichen[zufall() % zeichen.size()]);
                    break;
                default:
                    if (p < z.size()) z[p] = zeichen[zufall() % zeichen.size()];
            }
        }
        inhalt += z + "\n";
        // The results are dropped on purpose: these calls only have to return, whatever text they
        // get.
        K::LeseZeitpunkt(z.substr(0, 10), z.substr(z.size() / 2, 8));
        K::LesePreis(z);
        K::LeseVolumen(z);
        K::LeseKopfzeile(z, true);
    }
    const std::string pfad = csv("zufall.dat", inhalt);
    // With both options on, depth columns and zero volumes are read too, so more of the damaged
    // fields count.
    einst.mitLII = true;
    einst.mitNullVolumen = true;
    const K::Dateiergebnis r = K::KonvertiereDatei(pfad, einst);
    // The lines are the same wherever the test runs (the generator's numbers
    // are fixed by the standard); these figures were checked against a
    // reading of the rows by the rules in tickkonverter.h written apart
    // from this code. A changed rule of reading changes them.
    EXPECT_EQ(r.uebersprungen, 2228);
    // One Q row can give up to four ticks, so this figure and the skipped rows need not add up to
    // the number of lines.
    EXPECT_EQ(r.geschrieben, 1967);
    // Every file it wrote is whole: a header and records, as many as counted.
    std::int64_t saetze = 0;
    for (const auto& e : std::filesystem::directory_iterator(K::Zielordner())) {
        const auto groesse = static_cast<std::int64_t>(e.file_size());
        // Checked before the division below, which would silently drop an incomplete record at the
        // end.
        EXPECT_TRUE(istWohlgeformt(groesse)) << e.path();
        saetze += (groesse - KopfLaenge) / SatzLaenge;
    }
    EXPECT_EQ(saetze, r.geschrieben);
}

// Drives the window through its own methods, with prepared answers to its questions: first listing
// and ordering, then a full run, then one that is broken off.
TEST_F(VodidazKonverter, TheWindowListsOrdersAndConvertsAndStopsWhenClosed) {
    csv("b.dat", "T,SAP,213,1,x,02.03.2026,10:00:00,1.5,3,,,,,,,,,\n");
    // A thousand rows make the file long enough to be interrupted part of the way.
    std::string viele;
    for (int i = 0; i < 1000; ++i) viele += "T,SIE,213,1,x,02.03.2026,10:00:00,2.5,3,,,,,,,,,\n";
    // The upper-case extension must be listed too, while "c.txt" must not.
    csv("A.DAT", viele);
    ASSERT_TRUE(schreibeAtomar(ordner / "c.txt", "type\n"));
    frmTickkonverter f;
    f.Ordnerliste->setzePath(QString::fromStdString(ordner.pfad()));
    ASSERT_EQ(f.Dateiliste->count(), 2);
    std::vector<std::string> namen;
    for (int i = 0; i < 2; ++i) namen.push_back(f.Dateiliste->item(i)->text().toStdString());
    // Sorts a copy, so the check does not depend on the order in which the folder's files are
    // listed.
    std::sort(namen.begin(), namen.end());
    EXPECT_EQ(namen, (std::vector<std::string>{"A.DAT", "b.dat"}));
    // "b.dat" first.
    if (f.Dateiliste->item(0)->text() != QLatin1String("b.dat")) {
        f.Dateiliste->setCurrentRow(1);
        f.Verschiebe(-1);
    }
    ASSERT_EQ(f.Dateiliste->item(0)->text().toStdString(), "b.dat");
    // After the move the current row is the first of two, so only the way down is open.
    EXPECT_FALSE(f.btnUp->isEnabled());
    EXPECT_TRUE(f.btnDown->isEnabled());

    // Nothing is marked, so the click ends with a message, which becomes the first entry in the
    // list of questions.
    f.Dateiliste->clearSelection();
    f.btnKonvertieren_Click();
    EXPECT_EQ(antworten.fragen.back().text, "Markieren Sie bitte die zu konvertierenden Dateien.");
    f.Dateiliste->selectAll();
    // Two marked files bring two questions, first about the order, then about the start. With the
    // earlier message and the closing one that makes four entries.
    antworten.antworten = {meldung::ErgebnisOK, meldung::ErgebnisJa};
    f.btnKonvertieren_Click();
    ASSERT_EQ(antworten.fragen.size(), 4u);
    // Compares the first 55 characters only, since the target folder named further on depends on
    // the test run.
    EXPECT_EQ(antworten.fragen[2].text.substr(0, 55), "Sollen die markierten Dateien eingelesen werden? Die VQ");
    EXPECT_EQ(antworten.fragen[3].text, "Alle markierten Dateien wurden eingelesen.");
    EXPECT_EQ(saetze(K::Zielordner() + "SIE@XETRA_Stocks.VQX").size(), 1000u);
    EXPECT_EQ(f.Fortschritt->value(), 2);

    // A quit while the long file converts ends the run after its current line.
    f.Dateiliste->clearSelection();
    // Row 1 is the long file, as "b.dat" was put first.
    f.Dateiliste->item(1)->setSelected(true);
    // A single file skips the question about the order, so one answer is enough.
    antworten.antworten = {meldung::ErgebnisJa};
    // The timer cannot fire before events are handled, which the progress callback does during the
    // run. reject() then finds laeuft_ set and asks for the stop.
    QTimer::singleShot(0, &f, [&f] { f.reject(); });
    f.btnKonvertieren_Click();
    EXPECT_FALSE(f.Laeuft());
    const std::size_t danach = saetze(K::Zielordner() + "SIE@XETRA_Stocks.VQX").size();
    // The first run left 1000 records. More than that proves the second run had begun to write,
    // fewer than 2000 that it ended early.
    EXPECT_GT(danach, 1000u);
    EXPECT_LT(danach, 2000u);
    // Leaving the run early must switch the widgets on again as a full run does.
    EXPECT_TRUE(f.btnKonvertieren->isEnabled());
}

}  // namespace
}  // namespace vqx::vodidaz::test
