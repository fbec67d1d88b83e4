// The tick handlers and the writer of rec_zazuvur, byte for byte.
#include <cstring>
#include <filesystem>

#include "platform/dateien.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

// An 856-byte header as this edition writes it, built field by field.
class TickKopfbild {
  public:
    // Starts as zero bytes, so whatever no field covers is expected to be zero in the file, while
    // the inside of a text field is padded with spaces.
    TickKopfbild() : b_(KopfLaenge, '\0') {}
    // The text is cut or padded to exactly the field's width, which keeps the later offsets and
    // the total length unchanged. Width 12 turns "Geld" into those four letters and eight spaces.
    TickKopfbild& feld(std::size_t pos, std::size_t breite, const std::string& text) {
        std::string t = text.substr(0, breite);
        t.resize(breite, ' ');
        b_.replace(pos, breite, t);
        return *this;
    }
    std::string bytes() const { return b_; }
    std::string& roh() { return b_; }

  private:
    std::string b_;
};

// One record is 8 + 4 + 4 = 16 bytes: time, price, volume, copied in the machine's own byte order
// with nothing in between.
std::string tickSatzBytes(double zeit, float kurs, float vol) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &zeit, 8);
    std::memcpy(s.data() + 8, &kurs, 4);
    std::memcpy(s.data() + 12, &vol, 4);
    return s;
}

class Tickdateien : public zazuvurtest::ZazuvurTest {
  protected:
    // The day is the one the fixture's clock starts on, which is the date the writer has to add to
    // a stamp that carries a time alone.
    double heute(int h, int m, int s) const { return oleDatum(2023, 11, 13) + oleZeit(h, m, s); }
    std::string inhalt(const std::string& pfad) const { return leseDatei(pfad).value_or(""); }
};

}  // namespace

TEST_F(Tickdateien, NeueDateiKopfUndSatzBei856) {
    Wert& t = titel("500000", "WKN1");
    // The stamp is a bare time of day; the record expected below holds the same time with the
    // clock's date added.
    M::SchreibeTick(t, M::kursart::Geld, "500000@ETR", 10.25f, 300, oleZeit(12, 0, 0));
    TickKopfbild k;
    k.feld(0, 36, "PNW QuoteCatcher-Datei Version 01.00")
        .feld(38, 50, "Titel WKN1 (ETR), Geld")
        .feld(88, 18, "WKN1-G-CONSOR-ETR")
        .feld(106, 250, "Titel WKN1 (WKN1, ETR), Geld")
        .feld(356, 2, "Ja")
        .feld(358, 130, "Titel WKN1 (ETR), Geld")
        .feld(488, 68, "WKN1-G-CONSOR-ETR")
        .feld(556, 10, "ZAZUVUR")
        .feld(566, 100, "500000@ETR")
        .feld(674, 12, "Geld");
    k.roh()[36] = '\xFF';
    k.roh()[37] = '\xFF';  // MitVolumen -1
    EXPECT_EQ(inhalt(datei("WKN1-G-CONSOR-ETR.VQX")),
              k.bytes() + tickSatzBytes(heute(12, 0, 0), 10.25f, 300));

    // The trade file's texts have no kind after them.
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10.5f, 10, oleZeit(12, 0, 1));
    const Tickdateikopf b = kopf(datei("WKN1-CONSOR-ETR.VQX"));
    // The field is 50 wide: 16 characters of text and 34 spaces.
    EXPECT_EQ(leseFeld(b.Titelname), std::string("Titel WKN1 (ETR)") + std::string(34, ' '));
    EXPECT_EQ(leseFeld(b.KursartName), "Bezahlt     ");
}

// A filter drops a tick whose volume is exactly 0; a volume of -1 passes. ZazuvurBezahlt acts on
// trades and ZazuvurAndere on bid and ask, so each is also tried against the kind it must leave
// alone. A dropped tick is neither written, counted nor logged in the window.
TEST_F(Tickdateien, UmsatzfilterDerHandler) {
    struct Fall {
        std::int32_t kursart;
        bool filterBezahlt, filterAndere;
        float volumen;
        bool geschrieben;
    } faelle[] = {
        {M::kursart::Geld, false, true, 0, false},    {M::kursart::Geld, false, false, 0, true},
        {M::kursart::Brief, false, true, 0, false},   {M::kursart::Geld, false, true, -1, true},
        {M::kursart::Bezahlt, true, false, 0, false}, {M::kursart::Bezahlt, false, true, 0, true},
        {M::kursart::Bezahlt, true, true, 5, true},
    };
    using Handler = void (*)(const std::string&, const std::string&, float, float, double);
    // Indexed by the kursart value, as is namen below, so both lists have to keep the order of
    // those constants.
    const Handler handler[] = {M::VerarbeiteTickBezahlt, M::VerarbeiteTickGeld,
                               M::VerarbeiteTickBrief};
    const char* namen[] = {"WKN1-CONSOR-ETR.VQX", "WKN1-G-CONSOR-ETR.VQX", "WKN1-B-CONSOR-ETR.VQX"};
    titel("500000", "WKN1");
    int n = 0;
    for (const Fall& f : faelle) {
        // Without this the records of earlier cases would still be in the file and the expected
        // count of 0 or 1 would not hold. The handler has to create the folder again for itself.
        std::filesystem::remove_all(M::Datenordner + "Aktien");
        fenster.kurse = 0;
        fenster.zeilen.clear();
        M::Optionen.ZazuvurBezahlt = f.filterBezahlt;
        M::Optionen.ZazuvurAndere = f.filterAndere;
        // The title is not passed in; the handler has to find it from the contract 500000@ETR,
        // which titel registered under K500000@ETR.
        handler[f.kursart]("500000@ETR", "500000", 10, f.volumen, oleZeit(10, 0, 0));
        const auto s = saetze(datei(namen[f.kursart]));
        EXPECT_EQ(s.size(), f.geschrieben ? 1u : 0u) << n;
        EXPECT_EQ(fenster.kurse, f.geschrieben ? 1 : 0) << n;
        EXPECT_EQ(fenster.zeilen.size(), f.geschrieben ? 1u : 0u) << n;
        if (!s.empty()) {
            EXPECT_FLOAT_EQ(s[0].Volumen, f.volumen) << n;
        }
        ++n;
    }
}

TEST_F(Tickdateien, TitelOhneDefinitionWirdGezaehltAberNichtGeschrieben) {
    // No title was added in this test, so the lookup finds nothing. The tick still counts as
    // received, but not even the catalogue folder is made.
    M::VerarbeiteTickBezahlt("999@ETR", "999", 10, 5, oleZeit(10, 0, 0));
    EXPECT_EQ(fenster.kurse, 1);
    EXPECT_FALSE(std::filesystem::exists(M::Datenordner + "Aktien"));
}

TEST_F(Tickdateien, FremdeUndKurzeDateienBleibenUnberuehrt) {
    Wert& t = titel("500000", "WKN1");
    std::filesystem::create_directories(M::Datenordner + "Aktien");
    const std::string kurz(500, 'x');
    // This file has the length of a proper file with one record, so its length gives no reason to
    // refuse it; the header's content has to. The other file is shorter than a header.
    std::string fremd = std::string(KopfLaenge, 'y') + tickSatzBytes(heute(9, 0, 0), 1, 1);
    schreibeAtomar(datei("WKN1-CONSOR-ETR.VQX"), kurz);
    schreibeAtomar(datei("WKN1-G-CONSOR-ETR.VQX"), fremd);
    // The second round shows that a refused file is still refused on the next tick, and not
    // replaced or appended to.
    for (int i = 0; i < 2; ++i) {
        M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10, 1, oleZeit(10, 0, 0));
        M::SchreibeTick(t, M::kursart::Geld, "500000@ETR", 10, 1, oleZeit(10, 0, 0));
    }
    EXPECT_EQ(inhalt(datei("WKN1-CONSOR-ETR.VQX")), kurz);
    EXPECT_EQ(inhalt(datei("WKN1-G-CONSOR-ETR.VQX")), fremd);
}

TEST_F(Tickdateien, KopfOhneQuelleBekommtSieBeimNaechstenTick) {
    Wert& t = titel("500000", "WKN1");
    M::SchreibeTick(t, M::kursart::Brief, "500000@ETR", 10, 1, oleZeit(10, 0, 0));
    const std::string pfad = datei("WKN1-B-CONSOR-ETR.VQX");
    std::string vorher = inhalt(pfad);
    // 856 bytes of header and one record of 16. The offsets blanked below rely on this layout.
    ASSERT_EQ(vorher.size(), 872u);
    std::string ohne = vorher;
    // Offsets 556 to 665 are the 10 bytes of the source and the 100 of the contract. The 8 bytes
    // from 666 to 673 belong to neither and are left as they were.
    std::fill(ohne.begin() + 556, ohne.begin() + 666, '\0');  // Quelle and Kontrakt
    std::fill(ohne.begin() + 674, ohne.begin() + 686, '\0');  // KursartName
    ohne[40] = 'Q';  // a header byte outside those fields that must stay
    schreibeAtomar(pfad, ohne);
    M::SchreibeTick(t, M::kursart::Brief, "500000@ETR", 11, 2, oleZeit(10, 0, 1));
    // The blanked fields must come back exactly as the first write made them, while the Q inside
    // the title name at 38 survives: the header is completed and not built anew. The old record
    // stays and the new one follows it.
    std::string erwartet = vorher.substr(0, KopfLaenge);
    erwartet[40] = 'Q';
    EXPECT_EQ(inhalt(pfad), erwartet + vorher.substr(KopfLaenge) +
                                tickSatzBytes(heute(10, 0, 1), 11, 2));
}

TEST_F(Tickdateien, TeilsatzAmEndeWirdAbgeschnitten) {
    Wert& t = titel("500000", "WKN1");
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10, 1, oleZeit(10, 0, 0));
    const std::string pfad = datei("WKN1-CONSOR-ETR.VQX");
    const std::string ganz = inhalt(pfad);
    // Seven bytes are less than a record. If they stayed, the next record would begin 7 bytes off
    // and everything after it would be read shifted.
    schreibeAtomar(pfad, ganz + "1234567");  // a record cut short by a power loss
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 11, 2, oleZeit(10, 0, 1));
    EXPECT_EQ(inhalt(pfad), ganz + tickSatzBytes(heute(10, 0, 1), 11, 2));
}

TEST(ZazuvurMitternacht, StempelOhneDatumBekommtDenRichtigenTag) {
    const double tag = oleDatum(2023, 11, 13);
    struct Fall {
        double stempel, jetzt, erwartet;
    } faelle[] = {
        {oleZeit(23, 59, 58), tag + oleZeit(0, 0, 3), tag - 1 + oleZeit(23, 59, 58)},
        {oleZeit(0, 0, 2), tag + oleZeit(23, 59, 59), tag + 1 + oleZeit(0, 0, 2)},
        {oleZeit(12, 0, 0), tag + oleZeit(8, 0, 0), tag + oleZeit(12, 0, 0)},
        {oleZeit(17, 0, 0), tag + oleZeit(9, 30, 0), tag + oleZeit(17, 0, 0)},
        {tag - 3 + oleZeit(17, 0, 0), tag + oleZeit(1, 0, 0), tag - 3 + oleZeit(17, 0, 0)},
    };
    for (const Fall& f : faelle)
        EXPECT_DOUBLE_EQ(ZazuvurModul::WendeMitternachtsregelAn(f.stempel, f.jetzt), f.erwartet);
}

TEST_F(Tickdateien, NachMitternachtGeschriebenLandetAmVortag) {
    Wert& t = titel("500000", "WKN1");
    // Moves the clock past midnight before the tick is written, so the rule is tested here through
    // the writer and its own reading of the clock.
    uhr.setzeLokal(oleDatum(2023, 11, 14) + oleZeit(0, 0, 3));
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10, 1, oleZeit(23, 59, 58));
    // Has to stop the test on failure, because the next line takes the first record without
    // looking.
    ASSERT_EQ(saetze(datei("WKN1-CONSOR-ETR.VQX")).size(), 1u);
    EXPECT_DOUBLE_EQ(saetze(datei("WKN1-CONSOR-ETR.VQX"))[0].Zeitpunkt,
                     oleDatum(2023, 11, 13) + oleZeit(23, 59, 58));
}

TEST_F(Tickdateien, DateinameMitUndOhneHandelsplatz) {
    for (const bool platz : {false, true}) {
        // Both rounds use the same key. Emptying the list lets the title be added again with the
        // other setting and without the file name remembered in the first round.
        M::Titeldefinitionen.leere();
        M::Titeldefinitionen.fuegeAn(
            "K123@ETR", M::NeuerTitelDef("123", "A/B", "AB", "Aktien", "ETR", true, true, platz));
        Wert& t = *M::Titeldefinitionen.finde("K123@ETR");
        M::SchreibeTick(t, M::kursart::Geld, "123@ETR", 10, 1, oleZeit(10, 0, 0));
        // The slash in A/B becomes a dash. The name then ends in the trading place or, without it,
        // in the id 123.
        const std::string name = platz ? "A-B-G-CONSOR-ETR.VQX" : "A-B-G-CONSOR123.VQX";
        ASSERT_TRUE(dateiExistiert(datei(name))) << name;
        // The short name in the header carries the trading place in both rounds, even where the
        // file name does not.
        EXPECT_EQ(leseFeld(kopf(datei(name)).Langkurzname).substr(0, 17), "A-B-G-CONSOR-ETR ");
        // The title keeps the name it was given, in the slot of the price kind.
        EXPECT_EQ(t[titeldef::Dateinamen][M::kursart::Geld].alsText(), name);
    }
}

TEST_F(Tickdateien, NamenAusDerListeFuehrenNichtAusDemDatenordner) {
    // Id, WKN, catalogue and trading place all hold parts that would climb out of the folder if
    // they were put into a path as they are.
    M::Titeldefinitionen.fuegeAn("K../../x@..",
                                 M::NeuerTitelDef("../../x", "..", "Weg", "..", "..", true, false,
                                                  false));
    Wert& t = *M::Titeldefinitionen.finde("K../../x@..");
    M::SchreibeTick(t, M::kursart::Bezahlt, "../../x@..", 10, 1, oleZeit(10, 0, 0));
    // Everything written lies inside the data folder.
    int dateien = 0;
    // The walk starts at the temporary folder, above the data folder, so a file that landed beside
    // the data folder is found too.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.pfad())) {
        if (!e.is_regular_file()) continue;
        ++dateien;
        if (e.path().extension() == ".VQX") {
            // rfind with start 0 can match only at the beginning, so this asks whether the path
            // starts with the data folder.
            EXPECT_EQ(e.path().string().rfind(M::Datenordner, 0), 0u) << e.path();
        }
    }
    EXPECT_EQ(dateien, 1);
    // The catalogue ".." turns into "--". In the file name the slashes of ../../x become dashes
    // and the dots stay, since without a slash they no longer lead anywhere.
    EXPECT_TRUE(dateiExistiert(M::Datenordner + "--/..-CONSOR..-..-x.VQX"));
}

TEST_F(Tickdateien, TitelBehaeltSeinenPlatzWennDerNamensspeicherSichFuellt) {
    titel("1", "EINS");
    Wert& zwei = titel("2", "ZWEI");
    titel("3", "DREI");
    // Writing stores the file name in the title. The middle one is used, so that an entry removed
    // and added again at the end would show up in the order.
    M::SchreibeTick(zwei, M::kursart::Brief, "2@ETR", 10, 1, oleZeit(10, 0, 0));
    std::vector<std::string> reihe;
    for (const auto& e : M::Titeldefinitionen.reihe()) reihe.push_back(e.schluessel);
    EXPECT_EQ(reihe, (std::vector<std::string>{"K1@ETR", "K2@ETR", "K3@ETR"}));
    // Looked up again instead of going through zwei, so the name is proved to be in the list's own
    // entry.
    const Wert& gemerkt = (*M::Titeldefinitionen.finde("K2@ETR"))[titeldef::Dateinamen];
    ASSERT_TRUE(gemerkt.istFeld());
    EXPECT_EQ(gemerkt[M::kursart::Brief].alsText(), "ZWEI-B-CONSOR-ETR.VQX");
    // A price kind not yet written reads as an empty name.
    EXPECT_EQ(gemerkt[M::kursart::Bezahlt].alsText(), "");
}

// Covers prices and volumes that are not finite numbers and times outside the date range. The
// check has to come before the file is made, because not even a header may be left behind.
TEST_F(Tickdateien, SatzDenDieDateiNichtFassenKannWirdNichtGeschrieben) {
    Wert& t = titel("500000", "WKN1");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Fall {
        float kurs, volumen;
        double zeit;
    } faelle[] = {{nan, 1, oleZeit(10, 0, 0)},  {inf, 1, oleZeit(10, 0, 0)},
                  {-inf, 1, oleZeit(10, 0, 0)}, {10, nan, oleZeit(10, 0, 0)},
                  {10, 1, 1e300},               {10, 1, std::nan("")},
                  {10, 1, OleGroesstesDatum}};
    for (const Fall& f : faelle) M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", f.kurs, f.volumen, f.zeit);
    EXPECT_FALSE(dateiExistiert(datei("WKN1-CONSOR-ETR.VQX")));
    // One day below the limit is accepted, while the limit itself is refused above. This also
    // shows that the refusals did not block the title.
    M::SchreibeTick(t, M::kursart::Bezahlt, "500000@ETR", 10, 1, OleGroesstesDatum - 1);
    EXPECT_EQ(saetze(datei("WKN1-CONSOR-ETR.VQX")).size(), 1u);
}

// A title whose fields cannot fill a header (a damaged list's Null name)
// makes no file, also when its name was asked for before, and says once
// which title it is.
TEST_F(Tickdateien, TitelOhneKopfMachtKeineDateiUndSagtEsEinmal) {
    Wert& t = titel("500000", "WKN1");
    // t refers to the entry in the list, so the damage is done to the stored title itself.
    t[titeldef::Name] = Wert::null();
    EXPECT_EQ(M::ErmittleDateiname(t, M::kursart::Geld), "WKN1-G-CONSOR-ETR.VQX");  // the inspector's way
    // Six attempts, three for each of two price kinds, and the single status line expected below
    // means the message is held back per title, not per kind or per tick.
    for (int i = 0; i < 3; ++i)
        for (std::int32_t k : {M::kursart::Bezahlt, M::kursart::Geld})
            M::SchreibeTick(t, k, "500000@ETR", 10, 1, oleZeit(10, 0, i));
    EXPECT_FALSE(dateiExistiert(datei("WKN1-CONSOR-ETR.VQX")));
    EXPECT_FALSE(dateiExistiert(datei("WKN1-G-CONSOR-ETR.VQX")));
    ASSERT_EQ(fenster.status.size(), 1u);
    EXPECT_EQ(fenster.status[0],
              "Der Titel 500000@ETR kann nicht aufgezeichnet werden: Unzulässige Verwendung von Null");

    // Mended, the title records.
    t[titeldef::Name] = Wert::text("Titel WKN1");
    // The earlier refusals must not stick: once the name is there again the next tick makes the
    // file, and no further message appears.
    M::SchreibeTick(t, M::kursart::Geld, "500000@ETR", 10, 1, oleZeit(10, 0, 5));
    EXPECT_EQ(saetze(datei("WKN1-G-CONSOR-ETR.VQX")).size(), 1u);
    EXPECT_EQ(fenster.status.size(), 1u);
}
