// "RealtimeDef.Dat" byte for byte, what loading makes of stored positions,
// files that fail part way, a save that is killed, damaged files.
#include <climits>
#include <fstream>
#include <limits>
#include <random>

#include "core/titelliste.h"
#include "core/wertcodec.h"
#include "dde/tests/hilfe.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;

// The stored form written out by hand: type code, then the value.
class Bytefolge {
public:
    // Type code alone, two zero bytes and no value: this is how an unset position appears in the
    // stored list.
    Bytefolge& leer() { return typ(0x0000); }
    Bytefolge& ganz16(std::int16_t v) { return typ(0x0002).roh(&v, 2); }
    Bytefolge& ganz32(std::int32_t v) { return typ(0x0003).roh(&v, 4); }
    Bytefolge& einzel(float v) { return typ(0x0004).roh(&v, 4); }
    Bytefolge& doppel(double v) { return typ(0x0005).roh(&v, 8); }
    Bytefolge& datum(double v) { return typ(0x0007).roh(&v, 8); }
    Bytefolge& boolesch(bool v) {
        // True is stored as -1, so both bytes are FF; a 1 here would not match the saved file.
        const std::int16_t b = v ? -1 : 0;
        return typ(0x000B).roh(&b, 2);
    }
    // The length counts bytes, not characters, and has 16 bits. The caller passes text already in
    // the ANSI code page. On a little-endian machine "DAX" becomes 08 00 03 00 44 41 58, with no
    // terminator.
    Bytefolge& text(const std::string& ansi) {
        const auto n = std::uint16_t(ansi.size());
        return typ(0x0008).roh(&n, 2).roh(ansi.data(), ansi.size());
    }
    // Writes only the header of a one-dimensional array; the caller must append exactly anzahl
    // values after it. The count goes before the lower bound, the reverse of the parameter order:
    // feld(1, 50) gives 0C 20, 01 00, 32 00 00 00, 01 00 00 00 on a little-endian machine.
    Bytefolge& feld(std::int32_t untergrenze, std::uint32_t anzahl) {
        const std::uint16_t dimensionen = 1;
        return typ(0x200C).roh(&dimensionen, 2).roh(&anzahl, 4).roh(&untergrenze, 4);
    }
    Bytefolge& leere(int n) {
        for (int i = 0; i < n; ++i) leer();
        return *this;
    }
    // A link is a zero-based array of three texts: server, topic, item. A link that is not set is
    // a single Empty value instead, see the leer() calls in the expected records.
    Bytefolge& link(const std::string& s, const std::string& t, const std::string& i) {
        return feld(0, 3).text(s).text(t).text(i);
    }
    std::string bytes;

private:
    Bytefolge& typ(std::uint16_t t) { return roh(&t, 2); }
    // Copies the memory of the value as it is, so numbers appear in the byte order of the machine
    // running the test.
    Bytefolge& roh(const void* p, std::size_t n) {
        bytes.append(static_cast<const char*>(p), n);
        return *this;
    }
};

class TitellisteTest : public DDETest {
protected:
    // A missing file reads as "<fehlt>", so a comparison with "" passes only if the file exists
    // and is empty.
    std::string dateiInhalt() { return leseDatei(H::Titellistenpfad()).value_or("<fehlt>"); }
    // Stores any value under the right magic without going through title objects, so a test can
    // put entries on disk that a title would not write itself.
    void schreibeListe(const Wert& liste) { titellistendatei::schreibe(H::Titellistenpfad(), H::Titellistenkennung, liste); }
    // ASSERT_TRUE needs a function returning void; when it fails it leaves only this helper and
    // the calling test goes on.
    static void schreibeDatei(const std::string& pfad, std::string_view inhalt) { ASSERT_TRUE(schreibeAtomar(pfad, inhalt)); }
};

TEST_F(TitellisteTest, TwoTitlesAreStoredByteForByte) {
    auto a = titel("846900");
    a->TitelName = "DAX";
    a->TitelInfo = "Index";
    a->UseVolume = true;
    a->VolumeLink = DDELink::aus("Srv", "Thema", "Umsatz");
    a->CalcVolumeDiff = true;
    a->TimeDiff = 3600;
    a->Dezimalzeichen = ".";
    a->WertClose = 101.5f;
    a->ZeitpunktClose = oleDatum(2024, 3, 5) + oleZeit(9, 0, 0);
    a->NeuClose = true;
    auto b = titel("Öl");
    b->TitelName = "Brent Öl";
    b->AktualisierungsMethode = 1;
    b->PrüfIntervall = 5;
    b->UseDate = 2;
    b->DateLink = DDELink::aus("Srv", "Thema", "Zeit");
    // An initial link need not be a link: here it carries the plain number 1, which must come out
    // as ganz32(1) at position 40 and survive loading.
    b->InitLink = DDELink(Wert::ganz32(1));
    b->AktStartzeit = oleZeit(8, 0, 0);
    b->MaxÄnderungProTick = 5;
    b->SaveNullUmsätze = false;
    a->WriteToFile(false);  // names its file
    H::SpeichereTitelliste();

    // 23:59:59 as a fraction of a day, the end of the time window when a title sets none.
    const double ende = 86399.0 / 86400.0;
    // Each record has 50 positions counted from 1, and a nested array takes one of them. Position
    // 2 is the WKN, 4 to 6 are the close, volume and date links, 16 is UseDate, 21 the file name,
    // 30 the current values and 40 the initial link. The tests below change entries by these same
    // numbers.
    Bytefolge e1, e2;
    e1.feld(1, 50).text("DAX").text("846900").text("Index");
    e1.link("Srv", "Thema", "Kurs").link("Srv", "Thema", "Umsatz").leer().leer().leere(8);
    e1.ganz16(0).boolesch(true).boolesch(false).boolesch(true).ganz32(3600).text(pfad("846900")).leere(3);
    e1.feld(0, 4).text(".").text("").text("").text("").leer();
    e1.boolesch(false).boolesch(false).leer();
    // The element types are part of the format: prices and volumes are singles, date and time
    // doubles. A zero of another type would change the bytes.
    e1.feld(0, 4).einzel(101.5f).einzel(0).doppel(0).doppel(0);
    e1.feld(0, 4).einzel(0).einzel(0).doppel(0).doppel(0);
    e1.feld(0, 4).datum(oleDatum(2024, 3, 5) + oleZeit(9, 0, 0)).datum(0).datum(0).datum(0);
    e1.feld(0, 4).boolesch(true).boolesch(false).boolesch(false).boolesch(false);
    e1.ganz16(0).ganz32(60).feld(0, 2).doppel(0).doppel(ende);
    e1.feld(0, 5).doppel(1000000000).doppel(0.001).doppel(1000000000).doppel(0).einzel(10000);
    e1.datum(0).boolesch(true).leer().leere(10);
    // The file holds the umlaut as the one ANSI byte D6, while the program keeps it in UTF-8 as C3
    // 96; the row key checked after loading shows the way back.
    e2.feld(1, 50).text("Brent \xD6l").text("\xD6l").text("");
    e2.link("Srv", "Thema", "Kurs").leer().link("Srv", "Thema", "Zeit").leer().leere(8);
    e2.ganz16(2).boolesch(false).boolesch(false).boolesch(false).ganz32(0).text("").leere(3);
    e2.feld(0, 4).text("").text("").text("").text("").leer();
    e2.boolesch(false).boolesch(false).leer();
    e2.feld(0, 4).einzel(0).einzel(0).doppel(0).doppel(0);
    e2.feld(0, 4).einzel(0).einzel(0).doppel(0).doppel(0);
    e2.feld(0, 4).datum(0).datum(0).datum(0).datum(0);
    e2.feld(0, 4).boolesch(false).boolesch(false).boolesch(false).boolesch(false);
    e2.ganz16(1).ganz32(5).feld(0, 2).doppel(oleZeit(8, 0, 0)).doppel(ende);
    e2.feld(0, 5).doppel(1000000000).doppel(0.001).doppel(1000000000).doppel(0).einzel(5);
    e2.datum(0).boolesch(false).ganz32(1).leere(10);
    Bytefolge zwei, eins;
    // The magic stands at the start without length or terminator, and the list follows directly as
    // one array with lower bound 1, one element for each title.
    zwei.bytes = eins.bytes = std::string(H::Titellistenkennung);
    zwei.feld(1, 2).bytes += e1.bytes + e2.bytes;
    eins.feld(1, 1).bytes += e2.bytes;
    EXPECT_EQ(dateiInhalt(), zwei.bytes);

    // Read back, saved again: the same bytes.
    H::NeuerLauf();
    H::Programmordner = tmp.ordner();
    H::Datenordner = tmp.ordner() + "RealtimeData/";
    // The rows shown by the coming load are collected through this hook, so it has to be in place
    // before LadeTitelliste.
    H::Anzeige.ZeileZufuegen = [this](const std::string& k, const std::string& n, const std::string& w) {
        zeilen[k][0] = n;
        zeilen[k][1] = w;
    };
    H::LadeTitelliste();
    ASSERT_EQ(H::Titel.Count(), 2u);
    EXPECT_EQ(zeilen["Key-\xC3\x96l"][0], "Brent Öl");
    // The title was stored as "Öl"; finding it by "öl" shows that the lookup ignores case for
    // umlauts too.
    const auto oel = H::Titel.finde("öl");
    EXPECT_EQ(oel->InitLink.wert(), Wert::ganz32(1));
    oel->DateiName.clear();  // loading names the file; the first save had not
    H::SpeichereTitelliste();
    EXPECT_EQ(dateiInhalt(), zwei.bytes);

    // Fewer titles: the file is the new list, nothing of the old one behind it.
    H::Titel.entferne("846900");
    H::SpeichereTitelliste();
    EXPECT_EQ(dateiInhalt(), eins.bytes);
}

TEST_F(TitellisteTest, NoTitlesNoFileAndForeignFiles) {
    // No file: an empty one is made, nothing loaded, nothing said.
    H::LadeTitelliste();
    EXPECT_EQ(dateiInhalt(), "");
    EXPECT_TRUE(H::Titel.leer());
    // Saving no titles: the magic and an Empty value; loading it loads none.
    H::SpeichereTitelliste();
    // The length is given because the literal contains zero bytes: 30 characters of magic plus the
    // two-byte code of Empty make 32.
    EXPECT_EQ(dateiInhalt(), std::string("Kelmoran VQX RealDefs 01.00.00\0\0", 32));
    H::LadeTitelliste();
    EXPECT_TRUE(H::Titel.leer());
    // Another magic: nothing read, the titles stay.
    auto t = titel("A");
    schreibeDatei(H::Titellistenpfad(), std::string("Kelmoran VQX RealDefs 02.00.00\0\0", 32));
    H::LadeTitelliste();
    EXPECT_EQ(H::Titel.Count(), 1u);
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(TitellisteTest, StoredPositionsAreReadAsThePartsOfATitle) {
    auto vorlage = std::make_shared<clDDETitelObjekt>();
    vorlage->TitelWKN = "A";
    vorlage->CloseLink = DDELink::aus("Srv", "Thema", "Kurs");
    Wert a = vorlage->WriteAllProperties();
    // A negative UseDate is read as its magnitude, so -1 becomes 1.
    a[16] = Wert::ganz16(-1);
    a[33] = Wert::feld(0, {Wert::boolesch(true), Wert::boolesch(true), Wert::boolesch(false), Wert::boolesch(false)});
    // An interval of 0 is not kept; the title gets 60.
    a[35] = Wert::ganz32(0);
    // Only four of the five limits are present. The missing fifth, the largest change per tick, is
    // read as 100000.
    a[37] = Wert::feld(0, {Wert::doppel(500), Wert::doppel(1), Wert::doppel(10), Wert::doppel(0)});
    // Empty in place of the flag for saving zero volumes counts as true.
    a[39] = Wert();
    a[27] = Wert::boolesch(false);
    Wert b = a;
    b[2] = Wert::text("B");
    b[16] = Wert::ganz16(0);
    b[27] = Wert::boolesch(true);  // active: reactivated, its flags cleared
    b[28] = Wert::boolesch(true);
    b[36] = Wert();  // no window stored: the whole day
    schreibeListe(Wert::feld(1, {a, b}));
    H::LadeTitelliste();
    ASSERT_EQ(H::Titel.Count(), 2u);
    const auto ta = H::Titel.finde("A");
    EXPECT_EQ(ta->UseDate, 1);
    EXPECT_EQ(ta->PrüfIntervall, 60);
    EXPECT_EQ(ta->CloseObergrenze, 500);
    EXPECT_EQ(ta->MaxÄnderungProTick, 100000.0f);
    EXPECT_TRUE(ta->SaveNullUmsätze);
    EXPECT_TRUE(ta->NeuClose && ta->NeuVolume);  // kept while inactive
    EXPECT_FALSE(ta->Aktiv);
    EXPECT_EQ(zeilen["Key-A"][spalte::DDEStatus], "Inaktiv");
    const auto tb = H::Titel.finde("B");
    EXPECT_TRUE(tb->Aktiv);
    EXPECT_TRUE(tb->WriteToFile());
    EXPECT_FALSE(tb->NeuClose || tb->NeuVolume);
    EXPECT_EQ(zeilen["Key-B"][spalte::DDEStatus], "Aktiv");
    EXPECT_EQ(zeilen["Key-B"][spalte::Datenstrom], "Aktiv");
    EXPECT_DOUBLE_EQ(tb->AktEndzeit, 86399.0 / 86400.0);
    // Both titles name the same link, so they share one entry in the link table; the inactive one
    // is listed there as well.
    ASSERT_NE(H::Links.titel("Srv|Thema!Kurs"), nullptr);
    EXPECT_EQ(H::Links.titel("Srv|Thema!Kurs")->size(), 2u);

    // Stored active while its server does not run: inactive, writing off.
    H::NeuerLauf();
    H::Programmordner = tmp.ordner();
    H::Datenordner = tmp.ordner() + "RealtimeData/";
    DDEModul::SetzeDDE(&dde);
    ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
    // The list written above is still on disk and stores B as active. The server has to stop after
    // DDE is initialised and before the load, which is when the title tries to connect.
    dde.stoppe("Srv");
    H::LadeTitelliste();
    EXPECT_FALSE(H::Titel.finde("B")->Aktiv);
    EXPECT_FALSE(H::Titel.finde("B")->WriteToFile());
}

TEST_F(TitellisteTest, ATitleThatCannotBeReadEndsTheLoadAndTheSaveAsksFirst) {
    auto vorlage = std::make_shared<clDDETitelObjekt>();
    vorlage->CloseLink = DDELink::aus("Srv", "Thema", "Kurs");
    // Stored as active, so each copy that is accepted with a usable name would connect on loading;
    // the count of advise starts below depends on this.
    vorlage->Aktiv = true;
    Wert a = vorlage->WriteAllProperties();
    a[2] = Wert::text("A");
    Wert boese = a;
    boese[2] = Wert::text("../../x");  // no file name: it waits inactive
    Wert doppelt = a;                   // the same WKN again
    Wert kaputt = a;
    // A WKN of its own keeps this entry from being passed over as another duplicate, so the load
    // does reach the broken position 30.
    kaputt[2] = Wert::text("C");
    kaputt[30] = Wert::ganz16(1);  // no array where one must be
    schreibeListe(Wert::feld(1, {a, boese, doppelt, kaputt}));
    H::LadeTitelliste();
    EXPECT_EQ(systemMeldungen("Fehler beim Laden der Titeldefinitionen aufgetreten: "), 1);
    // A and the one with the unusable name stay. The duplicate is skipped without ending the load,
    // while the last entry ends it; what was read before remains.
    ASSERT_EQ(H::Titel.Count(), 2u);
    EXPECT_TRUE(H::Titel.finde("A")->Aktiv);
    EXPECT_FALSE(H::Titel.finde("../../x")->Aktiv);
    EXPECT_EQ(dde.zaehler.advStart, 1);  // the duplicate neither showed nor connected
    EXPECT_EQ(zeilen.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(tmp.ordner() + "x.VQX"));

    // The next save asks before the file is replaced; No keeps it.
    const std::string vorher = dateiInhalt();
    antworten.antworten = {meldung::ErgebnisNein};
    H::SpeichereTitelliste();
    EXPECT_EQ(dateiInhalt(), vorher);
    antworten.antworten = {meldung::ErgebnisJa};
    H::SpeichereTitelliste();
    // Only the two loaded titles are written, so the four stored entries are gone after Yes. That
    // is why the question comes first, and a successful save clears the mark.
    EXPECT_NE(dateiInhalt(), vorher);
    EXPECT_FALSE(H::TitellisteNichtGeladen);
}

TEST_F(TitellisteTest, AStoredValueNoRecordCanCarryIsADamagedEntry) {
    auto vorlage = std::make_shared<clDDETitelObjekt>();
    vorlage->CloseLink = DDELink::aus("Srv", "Thema", "Kurs");
    Wert gut = vorlage->WriteAllProperties();
    gut[2] = Wert::text("A");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double unendlich = std::numeric_limits<double>::infinity();
    const auto vier = [](Wert a, Wert b, Wert c, Wert d) { return Wert::feld(0, {a, b, c, d}); };
    // Builds four zeros and replaces the one at stelle, so a single element carries the value
    // under test.
    const auto null4 = [&](int stelle, Wert w) {
        Wert f = stelle < 2 ? vier(Wert::einzel(0), Wert::einzel(0), Wert::doppel(0), Wert::doppel(0))
                            : vier(Wert::datum(0), Wert::datum(0), Wert::datum(0), Wert::datum(0));
        f[stelle] = std::move(w);
        return f;
    };
    // Each case puts one value at one position of entry B and says whether B may load. Overflow
    // covers NaN and infinity, finite numbers outside the date range such as 1e300, and a UseDate
    // whose magnitude does not fit 16 bits: 32767 does, 32768 does not. Dates are accepted from
    // 01.01.0100 to 31.12.9999 23:59:59.
    const struct {
        const char* was;
        int position;
        Wert wert;
        bool geladen;
    } faelle[] = {
        {"UseDate INT32_MIN", 16, Wert::ganz32(INT32_MIN), false},
        {"UseDate -32768", 16, Wert::ganz32(-32768), false},
        {"UseDate -32767", 16, Wert::ganz32(-32767), true},
        {"WertClose NaN", 30, null4(0, Wert::einzel(float(nan))), false},
        {"WertVolume inf", 30, null4(1, Wert::einzel(float(unendlich))), false},
        {"WertDatum NaN", 30, null4(2, Wert::doppel(nan)), false},
        {"WertZeit 1e300", 30, null4(3, Wert::doppel(1e300)), false},
        {"VorigesVolume NaN", 31, vier(Wert::einzel(0), Wert::einzel(float(nan)), Wert::doppel(0), Wert::doppel(0)), false},
        {"VorigesDatum -1e300", 31, vier(Wert::einzel(0), Wert::einzel(0), Wert::doppel(-1e300), Wert::doppel(0)), false},
        {"ZeitpunktClose 1e14", 32, null4(0, Wert::datum(1e14)), false},
        {"window start inf", 36, Wert::feld(0, {Wert::doppel(unendlich), Wert::doppel(0.5)}), false},
        {"LetzterStempel NaN", 38, Wert::datum(nan), false},
        {"LetzterStempel 01.01.10000", 38, Wert::datum(oleDatum(9999, 12, 31) + 1), false},
        {"LetzterStempel 31.12.9999", 38, Wert::datum(oleDatum(9999, 12, 31) + oleZeit(23, 59, 59)), true},
        {"LetzterStempel 01.01.0100", 38, Wert::datum(oleDatum(100, 1, 1)), true},
    };
    for (const auto& f : faelle) {
        H::NeuerLauf();
        H::Programmordner = tmp.ordner();
        H::Datenordner = tmp.ordner() + "RealtimeData/";
        // Messages are counted for each case, so those of the previous one must go.
        antworten.fragen.clear();
        Wert b = gut;
        b[2] = Wert::text("B");
        b[f.position] = f.wert;
        Wert c = gut;
        c[2] = Wert::text("C");
        // The entry under test stands between two good ones. If it is refused, A is already loaded
        // and C is never reached, so one title remains; otherwise there are three.
        schreibeListe(Wert::feld(1, {gut, b, c}));
        H::LadeTitelliste();
        EXPECT_EQ(H::Titel.enthaelt("B"), f.geladen) << f.was;
        EXPECT_EQ(H::Titel.Count(), f.geladen ? 3u : 1u) << f.was;
        EXPECT_EQ(systemMeldungen("Fehler beim Laden der Titeldefinitionen aufgetreten: Überlauf"),
                  f.geladen ? 0 : 1)
            << f.was;
    }
    EXPECT_EQ(H::Titel.finde("B")->UseDate, 0);  // loaded last: 01.01.0100, UseDate as stored
}

TEST_F(TitellisteTest, AKilledSaveLeavesTheOldFileWhole) {
    titel("A");
    H::SpeichereTitelliste();
    const std::string vorher = dateiInhalt();
    titel("B");
    // Cuts the writing off after a small budget, far less than two records need. It must be lifted
    // with -1 afterwards, or later writes would be cut as well.
    io::setzeSchreibbudget(100);
    H::SpeichereTitelliste();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(dateiInhalt(), vorher);
    EXPECT_EQ(antworten.fragen.size(), 1u);
    EXPECT_NE(antworten.fragen[0].text.find("Fehler beim Speichern der Titeldefinitionen aufgetreten: "),
              std::string::npos);
}

TEST_F(TitellisteTest, DamagedFilesNeverCrashTheLoad) {
    auto a = titel("A");
    a->InitLink = DDELink::aus("Srv", "tik", "x");
    titel("B");
    H::SpeichereTitelliste();
    const std::string gut = dateiInhalt();
    H::LadeTitelliste();  // the titles with their rows, as a start leaves them
    ASSERT_EQ(zeilenzahl.size(), 2u);
    // A fixed seed repeats the same damage in each run. The raw draws are reduced with % because
    // the output of mt19937 is fixed by the standard, while that of the library distributions is
    // not.
    std::mt19937 zufall(105);
    int ganz = 0, abgelehnt = 0;
    for (int i = 0; i < 150; ++i) {
        std::string inhalt = gut;
        // Offset 30 is the first byte after the magic, which stays intact so that the load gets as
        // far as the records. The limit is drawn anew at each check: the first byte is always
        // changed, a second follows with 3 in 4, a third with 2 in 4, a fourth with 1 in 4, and
        // never a fifth.
        for (int j = 0; j < 1 + int(zufall() % 4); ++j) inhalt[30 + zufall() % (inhalt.size() - 30)] = char(zufall());
        // About one file in three is also cut short, anywhere from the bare magic to one byte less
        // than the whole.
        if (zufall() % 3 == 0) inhalt.resize(30 + zufall() % (inhalt.size() - 30));
        std::ofstream(H::Titellistenpfad(), std::ios::binary | std::ios::trunc) << inhalt;
        // The mark would otherwise stay from an earlier refused load and be taken for the result
        // of this one.
        H::TitellisteNichtGeladen = false;
        antworten.fragen.clear();
        H::LadeTitelliste();
        // A load that fails says so once and makes the next save ask.
        EXPECT_EQ(systemMeldungen("Fehler beim Laden der Titeldefinitionen aufgetreten: "),
                  H::TitellisteNichtGeladen ? 1 : 0) << i;
        // Every title in the collection has one row, and what it holds can make a record.
        std::size_t zeilenSumme = 0;
        // The titles of the previous round are still there when a load starts. With one row for
        // each title and a sum equal to the count, no row of an earlier round can be left over.
        for (const auto& [k, n] : zeilenzahl) zeilenSumme += std::size_t(n);
        EXPECT_EQ(zeilenSumme, H::Titel.Count()) << i;
        for (const auto& t : H::Titel.reihe()) {
            EXPECT_EQ(zeilenzahl[H::Zeilenschluessel(t->TitelWKN)], 1) << i << " " << t->TitelWKN;
            EXPECT_TRUE(std::isfinite(t->WertClose) && std::isfinite(t->WertVolume) && oleGueltig(t->WertDatum) &&
                        oleGueltig(t->WertZeit) && oleGueltig(t->LetzterStempel) && oleGueltig(t->ZeitpunktClose))
                << i << " " << t->TitelWKN;
        }
        // A load that succeeds with a number of titles other than two counts for neither side.
        if (H::TitellisteNichtGeladen) ++abgelehnt;
        else if (H::Titel.Count() == 2) ++ganz;
        // Ends the connections of this round so that they do not reach into the next load.
        for (const auto& t : H::Titel.reihe()) t->DDETrennen();
    }
    // Both roads were taken.
    EXPECT_GT(ganz, 10);
    // Without enough cases on both sides the loop could pass while testing only refusals or only
    // harmless damage.
    EXPECT_GT(abgelehnt, 10);
}

}  // namespace
