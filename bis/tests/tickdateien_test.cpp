// rec_bis's tick files: names, headers byte for byte, the writer with its
// once-per-run header check, the classified volume, the merge, deletion.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "bis/tests/bistest.h"
#include "core/tickfile/journal.h"
#include "platform/ereignisse.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;
using test::tagUm;

// The tests share one registered title and work on real files in the folder of BisUmgebung; time
// comes from its settable clock. A test lays a file with lege or lets SchreibeTick make it, then
// compares raw bytes, decoded records or the log.
class Tickdateien : public BisUmgebung {
  protected:
    Tickdateien() {
        t_ = registriere(titel(846959, 3, 0, 0, true, true, "Muster Motoren AG", "Aktien"));
    }
    // A log that does not exist reads as empty, so log().empty() also holds when nothing was ever
    // logged.
    std::string log() { return leseDatei(ordner_ / "BISVQXLog.txt").value_or(""); }
    // The search resumes one character behind each hit, so overlapping hits would count too.
    static std::size_t zaehle(const std::string& text, const std::string& was) {
        std::size_t n = 0;
        for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + 1)) ++n;
        return n;
    }
    static Tickdatensatz rec(double zeit, float kurs, float volumen) {
        return {zeit, kurs, volumen};
    }
    // A tick file of the given records under a header of this title and kind.
    void lege(std::int32_t kursart, const std::vector<Tickdatensatz>& saetze) {
        // The file is put together in memory, an 856-byte header and 16 bytes a record, and
        // replaces whatever stood at that path. The records are written as given, without sorting
        // or filtering.
        Tickdateikopf k;
        BaueTickdateikopf(k, *t_, kursart);
        const auto b = k.alsBytes();
        std::string inhalt(b.begin(), b.end());
        for (const auto& s : saetze) {
            const auto r = s.alsBytes();
            inhalt.append(r.begin(), r.end());
        }
        // An ASSERT in a void helper leaves only the helper: the calling test would go on without
        // its file.
        ASSERT_TRUE(schreibeAtomar(pfad(*t_, kursart), inhalt));
    }

    std::shared_ptr<clTitelDef> t_;
};

TEST_F(Tickdateien, Dateinamen) {
    struct Fall {
        std::int32_t kursart;
        const char* name;
    };
    // Kinds 1 to 5 have fixed endings. Depth kinds count down from -100 for the ask and from -200
    // for the bid, the distance being the level: -103 is ask level 3, -250 bid level 50. The
    // numbers between and beside these ranges give an empty name.
    for (auto f :
         {Fall{1, "T-846959-XETRA-0-0.VQX"}, Fall{2, "T-846959-XETRA-0-0-Ask.VQX"},
          Fall{3, "T-846959-XETRA-0-0-Bid.VQX"}, Fall{4, "T-846959-XETRA-0-0-OI.VQX"},
          Fall{5, "T-846959-XETRA-0-0-BAV.VQX"}, Fall{-103, "T-846959-XETRA-0-0-ASKMT3.VQX"},
          Fall{-100, "T-846959-XETRA-0-0-ASKMT0.VQX"}, Fall{-209, "T-846959-XETRA-0-0-BIDMT9.VQX"},
          Fall{-250, "T-846959-XETRA-0-0-BIDMT50.VQX"}, Fall{6, ""}, Fall{0, ""}, Fall{-1, ""},
          Fall{-99, ""}})
        EXPECT_EQ(ErmittleDateiname(*t_, f.kursart), f.name) << f.kursart;
    EXPECT_EQ(ErmittleTitelordner(*t_), BIS_VQXModul::Datenordner + "Aktien/");
    EXPECT_TRUE(ordnerExistiert(BIS_VQXModul::Datenordner + "Aktien/"));

    // US contract codes are raw bytes of the server: nothing of them may
    // lead elsewhere or stand in a name.
    EXPECT_EQ(ErmittleDateiname(*titel(4711, 45, 0x2F34), 1), "T-4711-CME--4-0.VQX");
    // The high byte comes first and a byte unfit for a name turns into a hyphen: 0x0A41 is a line
    // feed and 'A', which gives "-A".
    EXPECT_EQ(ErmittleDateiname(*titel(4711, 51, 0x0A41), 1), "T-4711-COMEX--A-0.VQX");
    // 18740 is 0x4934, the bytes 'I' and '4', which both pass unchanged.
    EXPECT_EQ(ErmittleDateiname(*titel(4711, 45, 18740), 2), "T-4711-CME-I4-0-Ask.VQX");
    // At this venue the code is a number, not two characters: 42 = 3 * 12 + 6 is year digit 3 and
    // month 6, written as 306.
    EXPECT_EQ(ErmittleDateiname(*titel(4711, 1, 42, 1234), 1), "T-4711-EUREX-C306-1234.VQX");
    // Kind 6 has no file: nothing is written.
    SchreibeTick(6, *t_, 10, 1, tagUm(10, 0, 0));
    // An unknown kind is dropped silently; it does not count as an error worth a log line.
    EXPECT_TRUE(log().empty());
}

// The header image as the fields of the format lay it out.
struct Kopfbild {
    // Starting from zero bytes matters: a field the test does not set must be zero in the file,
    // while a field that is set is padded with blanks.
    std::string b = std::string(856, '\0');
    Kopfbild& feld(std::size_t ab, std::size_t breite, const std::string& ansi) {
        // The text is cut or padded to exactly the field's width, so the replacement below never
        // shifts the fields behind it.
        std::string t = ansi.substr(0, breite);
        t.resize(breite, ' ');
        b.replace(ab, breite, t);
        return *this;
    }
    Kopfbild& grund(const std::string& titel, const std::string& kurz,
                    const std::string& beschreibung) {
        feld(0, 36, "PNW QuoteCatcher-Datei Version 01.00");
        b[36] = b[37] = '\xFF';
        // Title and short name each stand twice, in a narrow and a wide field.
        // "T-846959-XETRA-0-0-Ask" has 22 characters: the field at 88 keeps the first 18,
        // "T-846959-XETRA-0-0", the one at 488 holds it all.
        return feld(38, 50, titel)
            .feld(88, 18, kurz)
            .feld(106, 250, beschreibung)
            .feld(356, 2, "Ja")
            .feld(358, 130, titel)
            .feld(488, 68, kurz);
    }
};

TEST_F(Tickdateien, KopfByteFuerByte) {
    // No file exists yet, so this one tick has to create it with header and first record, 856 + 16
    // bytes.
    SchreibeTick(2, *t_, 10.02f, 300, tagUm(10, 0, 0));
    Kopfbild brief;
    brief
        .grund("Muster Motoren AG (XETRA), Brief", "T-846959-XETRA-0-0-Ask",
               "Muster Motoren AG (846959, XETRA), Brief")
        .feld(556, 10, "BIS")
        .feld(566, 100, "3,846959,0,0")
        .feld(674, 12, "Brief");
    auto datei = *leseDatei(pfad(*t_, 2));
    ASSERT_EQ(datei.size(), 856u + 16u);
    EXPECT_EQ(datei.substr(0, 856), brief.b);

    // A depth header differs in three places: the level is joined to the title, the description
    // gets a first line of its own, and the kind's name at 674 is never filled, so its bytes stay
    // zero.
    SchreibeTick(kursart::BidTiefe(4), *t_, 9.9f, 100, tagUm(10, 0, 0));
    Kopfbild tiefe;
    tiefe
        .grund("Muster Motoren AG (XETRA)-BIDMT4", "T-846959-XETRA-0-0-BIDMT4",
               "Datenfeed bis Markttiefe\r\nMuster Motoren AG (846959, XETRA)")
        .feld(556, 10, "BIS")
        .feld(566, 100, "3,846959,0,0");
    EXPECT_EQ(leseDatei(pfad(*t_, kursart::BidTiefe(4)))->substr(0, 856), tiefe.b);

    // Without a venue the name has none; the description says "Unbekannt".
    auto ohne = titel(5, 3, 0, 0, false, false, "Ohne Börse");
    // Only the venue's text is emptied. The file name still says XETRA, so it does not depend on
    // this field, whereas the contract text starts with an empty first part.
    ohne->Handelsplatz = Wert();
    Tickdateikopf k;
    BaueTickdateikopf(k, *ohne, 5);
    Kopfbild bav;
    // The umlaut is the single byte F6 in the file, though the source text above holds it in
    // UTF-8.
    bav.grund("Ohne B\xF6rse, BAV", "T-5-XETRA-0-0-BAV",
              "Ohne B\xF6rse (5, Unbekannt), B/A-Volumen")
        .feld(556, 10, "BIS")
        .feld(566, 100, ",5,0,0")
        .feld(674, 12, "BAVolume");
    const auto bytes = k.alsBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), bav.b);
}

TEST_F(Tickdateien, SchreibeTickMitDemStempelDesAufrufers) {
    // The stamp lies hours ahead of the test clock and must be stored as passed, not replaced by
    // the current time.
    SchreibeTick(1, *t_, 10.5f, 7, tagUm(15, 30, 12));
    // 0.6458 of a day is about 15:29:57, just before the first record's 15:30:12. It still ends up
    // second: ticks are appended in the order of the calls, not sorted by time.
    SchreibeTick(1, *t_, 10.75f, 8, 0.6458);  // a time without date: today
    const auto s = saetze(pfad(*t_, 1));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], rec(tagUm(15, 30, 12), 10.5f, 7));
    EXPECT_EQ(s[1], rec(tagUm(0, 0, 0) + 0.6458, 10.75f, 8));
}

TEST_F(Tickdateien, KopfWirdEinmalJeLaufErneuert) {
    lege(1, {rec(tagUm(9, 0, 0), 10, 1)});
    // The file was made for another contract and under another name.
    {
        std::string d = *leseDatei(pfad(*t_, 1));
        // Only the first ten bytes change and the rest of the old title stays behind them, which
        // is why the check below compares ten characters.
        std::memcpy(d.data() + 38, "Alter Name", 10);
        std::memcpy(d.data() + 556, "ALT       ", 10);
        // Seven bytes over "3,846959,0,0" leave "1,2,3,49,0,0", a contract that does not match the
        // title.
        std::memcpy(d.data() + 566, "1,2,3,4", 7);
        ASSERT_TRUE(schreibeAtomar(pfad(*t_, 1), d));
    }
    SchreibeTick(1, *t_, 11, 1, tagUm(10, 0, 0));
    auto k = kopf(pfad(*t_, 1));
    EXPECT_EQ(leseFeld(k.Quelle), "BIS       ");
    // The thirteenth character is the blank behind the contract, which shows that the field was
    // written in full and not just overwritten at its start.
    EXPECT_EQ(leseFeld(k.Kontrakt).substr(0, 13), "3,846959,0,0 ");
    // The refresh covers source and contract only; a title name found in the file survives it.
    EXPECT_EQ(leseFeld(k.Titelname).substr(0, 10), "Alter Name");
    // Once per run: a changed contract is not written again.
    t_->ExpirePreis = Wert::text("9");
    SchreibeTick(1, *t_, 12, 1, tagUm(10, 0, 1));
    EXPECT_EQ(leseFeld(kopf(pfad(*t_, 1)).Kontrakt).substr(0, 13), "3,846959,0,0 ");
    // The laid record and both ticks: refreshing the header must not cost any data.
    EXPECT_EQ(saetze(pfad(*t_, 1)).size(), 3u);
}

// Depth files follow a stricter rule than trade files: a wrong contract alone is left standing,
// and only an empty source leads to a new header. The check runs again when the file has been idle
// long enough, here three minutes but not two.
TEST_F(Tickdateien, TiefendateiNurMitLeererQuelleErneuert) {
    const std::int32_t k = kursart::AskTiefe(2);
    lege(k, {});
    std::string d = *leseDatei(pfad(*t_, k));
    // The source still reads "BIS", so this damaged contract must survive the check.
    std::memset(d.data() + 566, 'x', 5);
    // Last written three minutes ago: the file is checked again.
    auto zuletztGeschrieben = [&](double ole) {
        // The idle time is the test clock against the file's modification time. A freshly written
        // file carries the machine's real time, so the test has to set the stamp by hand after
        // each rewrite and before the tick.
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(
            systemzeitAusOle(ole).time_since_epoch());
        const timespec zeiten[2] = {{s.count(), 0}, {s.count(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, pfad(*t_, k).c_str(), zeiten, 0), 0);
    };
    ASSERT_TRUE(schreibeAtomar(pfad(*t_, k), d));
    zuletztGeschrieben(tagUm(9, 57, 0));
    SchreibeTick(k, *t_, 10, 1, tagUm(10, 0, 0));
    EXPECT_EQ(leseDatei(pfad(*t_, k))->substr(566, 5), "xxxxx");
    // A source never written: refreshed at the next check.
    std::memset(d.data() + 556, 0, 10);
    ASSERT_TRUE(schreibeAtomar(pfad(*t_, k), d));
    zuletztGeschrieben(tagUm(10, 0, 0));
    uhr_.vorstellen(std::chrono::minutes(2));
    SchreibeTick(k, *t_, 10, 1, tagUm(10, 2, 0));
    EXPECT_EQ(leseDatei(pfad(*t_, k))->substr(556, 3),
              std::string(3, '\0'));  // two minutes are not idle
    // The clock now shows 10:05 and the file is stamped 10:02: three minutes idle, so the empty
    // source is found and the contract is renewed with it.
    uhr_.vorstellen(std::chrono::minutes(3));
    zuletztGeschrieben(tagUm(10, 2, 0));
    SchreibeTick(k, *t_, 10, 1, tagUm(10, 5, 0));
    EXPECT_EQ(leseDatei(pfad(*t_, k))->substr(556, 3), "BIS");
    EXPECT_EQ(leseDatei(pfad(*t_, k))->substr(566, 5), "3,846");
    EXPECT_EQ(saetze(pfad(*t_, k)).size(), 2u);  // the file was replaced after the first
}

TEST_F(Tickdateien, FremdeUndKurzeDateienBleibenUnberuehrt) {
    // Shorter than a header: neither appended to nor merged into.
    ASSERT_TRUE(schreibeAtomar(pfad(*t_, 1), std::string(500, 'a')));
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 0));
    KeineFortschrittsanzeige anzeige;
    const std::vector<Tickdatensatz> neu{rec(tagUm(9, 0, 0), 10, 1)};
    // The return value is the number of new records taken in, so a refused file gives 0.
    EXPECT_EQ(ArbeiteDatenEin(anzeige, *t_, neu, 1), 0);
    EXPECT_EQ(*leseDatei(pfad(*t_, 1)), std::string(500, 'a'));

    // Another magic: nothing written, said once while it stays so.
    std::string fremd(856 + 16, 'b');
    // At 872 bytes the file is long enough for a header and one record, so only its first bytes
    // can give it away as foreign.
    ASSERT_TRUE(schreibeAtomar(pfad(*t_, 2), fremd));
    for (int i = 0; i < 3; ++i) SchreibeTick(2, *t_, 10, 1, tagUm(10, 0, i));
    EXPECT_EQ(*leseDatei(pfad(*t_, 2)), fremd);
    EXPECT_EQ(zaehle(log(), "Keine Ticks in " + pfad(*t_, 2)), 1u);
}

TEST_F(Tickdateien, UnvollstaendigerLetzterSatz) {
    lege(1, {rec(tagUm(9, 0, 0), 10, 1), rec(tagUm(9, 0, 1), 10, 2)});
    std::string d = *leseDatei(pfad(*t_, 1));
    // Five stray bytes, as a write cut off in mid-record would leave them. Appending behind them
    // would shift every later record off its 16-byte grid.
    ASSERT_TRUE(schreibeAtomar(pfad(*t_, 1), d + "12345"));
    SchreibeTick(1, *t_, 11, 3, tagUm(10, 0, 0));
    SchreibeTick(1, *t_, 12, 4, tagUm(10, 0, 1));
    const auto s = saetze(pfad(*t_, 1));
    ASSERT_EQ(s.size(), 4u);
    // Two old and two new records: the five bytes were cut off before the first append. The second
    // tick finds a whole file, hence the single log entry.
    EXPECT_EQ(leseDatei(pfad(*t_, 1))->size(), 856u + 4 * 16);
    EXPECT_EQ(s[2], rec(tagUm(10, 0, 0), 11, 3));
    EXPECT_EQ(zaehle(log(), "letzten Datensatz (5 Bytes)"), 1u);
}

TEST_F(Tickdateien, VerloreneTicksEinmalJeDateiGemeldet) {
    lege(1, {});
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 0));
    // A budget of 0 makes the file writes fail as on a full disk; -1 lifts the limit again.
    io::setzeSchreibbudget(0);
    for (int i = 0; i < 3; ++i) SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 1));
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(zaehle(log(), "beim Speichern von " + pfad(*t_, 1)), 1u);
    // This tick goes through. After it, and a second later on the clock, a new loss is reported
    // once more, so the count rises to 2.
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 2));
    uhr_.vorstellen(std::chrono::seconds(1));
    io::setzeSchreibbudget(0);
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 3));
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(zaehle(log(), "beim Speichern von " + pfad(*t_, 1)), 2u);
    // The ticks before and between the failures are the two that remain; the four failed ones left
    // no bytes.
    EXPECT_EQ(saetze(pfad(*t_, 1)).size(), 2u);  // no partial record left behind
}

TEST_F(Tickdateien, KatalogordnerWaehrendDesLaufsEntfernt) {
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 0));
    const std::string ordner = ErmittleTitelordner(*t_);
    // The folder vanishes after the writer has already used it, so nothing remembered from the
    // first tick may be relied on: folder, header and file have to be made anew.
    std::filesystem::remove_all(ordner);
    SchreibeTick(1, *t_, 11, 2, tagUm(10, 0, 1));
    EXPECT_EQ(saetze(pfad(*t_, 1)), (std::vector<Tickdatensatz>{rec(tagUm(10, 0, 1), 11, 2)}));
    EXPECT_TRUE(log().empty());
}

TEST_F(Tickdateien, BAVolumen) {
    struct Fall {
        const char* was;
        float geld, brief, voriger, kurs;
        float volumen;
    };
    // A trade at the bid counts negative, one at the ask positive; in between, the move against
    // the previous trade decides. At 10.01 between 10.00 and 10.02, a previous 10.00 gives +5 and
    // a previous 10.015 gives -5.
    for (auto f : {Fall{"am Geld", 10.00f, 10.02f, 10.00f, 10.00f, -5},
                   Fall{"am Brief", 10.00f, 10.02f, 10.00f, 10.02f, 5},
                   Fall{"Aufwärtstick in der Spanne", 10.00f, 10.02f, 10.00f, 10.01f, 5},
                   Fall{"Abwärtstick in der Spanne", 10.00f, 10.02f, 10.015f, 10.01f, -5},
                   // Before both quotes are known only the trades speak.
                   Fall{"ohne Brief, Abwärtstick", 9.0f, -1.0f, 10.0f, 9.5f, -5},
                   Fall{"ohne Kurse, Abwärtstick", -1.0f, -1.0f, 10.0f, 9.0f, -5},
                   Fall{"ohne Kurse, Aufwärtstick", -1.0f, -1.0f, 9.0f, 10.0f, 5}}) {
        // A fresh title for each case keeps the sign stored by the previous case from influencing
        // this one.
        clTitelDef t;
        t.LetzteNachfrage = f.geld;
        t.LetztesAngebot = f.brief;
        t.VorigerLast = f.voriger;
        t.LetzterKurs = f.kurs;
        t.LetzterVol = 5;
        // -1 stands for an unknown quote and must not be compared as a price: 9.5 lies above an
        // ask of -1 and would wrongly count as a trade at the ask, although the expected result is
        // -5.
        EXPECT_EQ(ErmittleBAVolumen(t), f.volumen) << f.was;
        EXPECT_EQ(t.VorigesMDVorzeichen, f.volumen > 0 ? 1 : -1) << f.was;
    }
}

TEST_F(Tickdateien, MergeErsetztUndBehaeltDasEnde) {
    lege(1, {rec(tagUm(9, 0, 0), 10, 1), rec(tagUm(9, 30, 0), 11, 1), rec(tagUm(11, 0, 0), 12, 1),
             rec(tagUm(12, 0, 0), 13, 1)});
    KeineFortschrittsanzeige anzeige;
    // Older than every stored record: rewritten from the first; the stored
    // records after the last new one follow unchanged; the file ends there.
    const std::vector<Tickdatensatz> neu{rec(tagUm(8, 0, 0), 20, 2), rec(tagUm(10, 0, 0), 21, 0),
                                         rec(tagUm(10, 30, 0), 22, 3)};
    // New records replace everything stored within their span, 8:00 to 10:30, so 9:00 and 9:30 go
    // while 11:00 and 12:00 stay. The result counts the 3 new records, not the 5 now in the file.
    EXPECT_EQ(ArbeiteDatenEin(anzeige, *t_, neu, 1), 3);
    EXPECT_EQ(saetze(pfad(*t_, 1)),
              (std::vector<Tickdatensatz>{neu[0], neu[1], neu[2], rec(tagUm(11, 0, 0), 12, 1),
                                          rec(tagUm(12, 0, 0), 13, 1)}));
    // The maintenance stamp is the time of the merge on the test clock, not that of any record.
    EXPECT_EQ(leseFeld(kopf(pfad(*t_, 1)).Pflegestempel), "2024#03#14#10#00#00 ");

    // With the filter, records without volume are left out; when none is
    // left the file is not touched at all.
    Optionen.BISBezahlt = true;
    // Without its zero-volume record the new data is 8:00 and 10:30. The 10:00 record of the
    // previous merge lies between them and is removed with the old span, leaving 4.
    EXPECT_EQ(ArbeiteDatenEin(anzeige, *t_, neu, 1), 2);
    EXPECT_EQ(saetze(pfad(*t_, 1)).size(), 4u);
    const std::string vorher = *leseDatei(pfad(*t_, 1));
    // A minute later a rewritten header would carry another stamp, so the byte comparison below
    // would notice even a merge that changed no record.
    uhr_.vorstellen(std::chrono::minutes(1));
    const std::vector<Tickdatensatz> ohne{rec(tagUm(8, 0, 0), 20, 0), rec(tagUm(13, 0, 0), 21, 0)};
    EXPECT_EQ(ArbeiteDatenEin(anzeige, *t_, ohne, 1), 0);
    EXPECT_EQ(*leseDatei(pfad(*t_, 1)), vorher);
    // The filter of the other kinds is its own.
    EXPECT_EQ(ArbeiteDatenEin(anzeige, *t_, ohne, 3), 2);
}

TEST_F(Tickdateien, MergeIn256teln) {
    // The three decimals are read as 256ths: .128 is 128/256, so 99.128 becomes 99.5. With .3,
    // that is 300, there is no such fraction and the price stays bit for bit.
    t_->Format256 = true;
    KeineFortschrittsanzeige anzeige;
    const std::vector<Tickdatensatz> neu{rec(tagUm(8, 0, 0), 99.128f, 1),
                                         rec(tagUm(8, 0, 1), 99.3f, 1)};
    // No file of this kind exists yet; the merge creates it, header included.
    ArbeiteDatenEin(anzeige, *t_, neu, 2);
    const auto s = saetze(pfad(*t_, 2));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].Kurs, 99.5f);
    EXPECT_EQ(s[1].Kurs, 99.3f);  // a fraction above .256 is no 256ths price
    EXPECT_EQ(leseFeld(kopf(pfad(*t_, 2)).KursartName), "Brief       ");
}

// Kills the process from inside the merge after its first 1000 records.
struct TodNachTausend : Ereignisschleife {
    int runden = 0;
    void einmal() override {
        // _exit runs no destructors, so the merge gets no chance to tidy up, just as in a crash.
        // The status 9 tells this death from a merge that ran to its end and exits with 0.
        if (++runden == 2) ::_exit(9);
    }
    // Nothing may block in the child: the condition is tested once and the wait ends at once.
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds) override {
        return b();
    }
};

TEST_F(Tickdateien, AbgebrochenerMergeAendertNichts) {
    std::vector<Tickdatensatz> alt;
    for (int i = 0; i < 3000; ++i)
        alt.push_back(rec(tagUm(9, 0, 0) + i / 86400.0, 10 + i * 0.01f, 1));
    lege(1, alt);
    const std::string vorher = *leseDatei(pfad(*t_, 1));
    std::vector<Tickdatensatz> neu;
    // The new records cover seconds 100 to 2599 of the stored 0 to 2999, so the merge has to
    // overwrite the middle of the file and keep a tail.
    for (int i = 0; i < 2500; ++i) neu.push_back(rec(tagUm(9, 0, 0) + (100 + i) / 86400.0, 50, 7));

    // The merge dies in a child process. Its memory is a copy, but the files are shared, so the
    // parent sees the disk exactly as the dead process left it.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        TodNachTausend tod;
        EreignisschleifeEinsetzen e(tod);
        KeineFortschrittsanzeige anzeige;
        ArbeiteDatenEin(anzeige, *t_, neu, 1);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    // The dead merge left its journal and a half-written file.
    ASSERT_TRUE(dateiExistiert(Journalpfad(pfad(*t_, 1))));
    // The file must differ here, or the restoration below would prove nothing.
    EXPECT_NE(*leseDatei(pfad(*t_, 1)), vorher);

    // The next tick of the file puts the old bytes back first.
    SchreibeTick(1, *t_, 99, 1, tagUm(12, 0, 0));
    // The old content is expected whole at the front, with nothing of the merge in it, and then
    // the 16 bytes of the new tick.
    const std::string nachher = *leseDatei(pfad(*t_, 1));
    EXPECT_EQ(nachher.substr(0, vorher.size()), vorher);
    EXPECT_EQ(nachher.size(), vorher.size() + 16);
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad(*t_, 1))));
}

TEST_F(Tickdateien, LoescheTickdateien) {
    const std::string ordner = ErmittleTitelordner(*t_);
    for (std::int32_t k : {1, 2, 3, 4, 5, -100, -109, -200, -209})
        SchreibeTick(k, *t_, 10, 1, tagUm(10, 0, 0));
    // A lower-case extension is the same file; a level beyond the list stays.
    ASSERT_TRUE(schreibeAtomar(ordner + "T-846959-XETRA-0-0-ASKMT5.vqx", "x"));
    ASSERT_TRUE(schreibeAtomar(ordner + "T-846959-XETRA-0-0-BIDMT10.VQX", "x"));
    // Five plain kinds and levels 0 to 9 on each side: 5 + 2 * 10 = 25. Level 10 is therefore
    // outside, and its file survives.
    EXPECT_EQ(Loeschkursarten().size(), 25u);
    // The result counts files that could not be removed, so 0 is success, also for kinds that
    // never had a file.
    EXPECT_EQ(LoescheTickdateien(*t_), 0);
    for (std::int32_t k : {1, 2, 3, 4, 5, -100, -105, -109, -200, -209})
        EXPECT_FALSE(dateiExistiert(ordner + ErmittleDateiname(*t_, k))) << k;
    EXPECT_FALSE(dateiExistiert(ordner + "T-846959-XETRA-0-0-ASKMT5.vqx"));
    EXPECT_TRUE(dateiExistiert(ordner + "T-846959-XETRA-0-0-BIDMT10.VQX"));

    // A file that stays is counted.
    SchreibeTick(1, *t_, 10, 1, tagUm(10, 0, 0));
    // Removing a file needs write permission on its folder, not on the file. With 0555 it can
    // still be found but not deleted.
    ASSERT_EQ(::chmod(ordner.c_str(), 0555), 0);
    // Root is not bound by the folder's permissions, so there the deletion succeeds and the
    // expected count is 0.
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(LoescheTickdateien(*t_), root ? 0 : 1);
    ::chmod(ordner.c_str(), 0755);
}

}  // namespace
}  // namespace vqx::bis
