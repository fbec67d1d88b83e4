// The viewer's operations on a tick file, headless: correction, deletion,
// insertion, import, search and export, each with the failures that must
// leave the file intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "core/tickfile/journal.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/uhr.h"
#include "tickhilfe.h"
#include "viewer/engine/ticktextdatei.h"
#include "viewer/engine/operationen.h"
#include "viewer/engine/umschreiben.h"

namespace vqx {
namespace {

using namespace Dateninspektor;

std::vector<Tickdatensatz> saetzeAus(const std::string& bytes) {
    std::vector<Tickdatensatz> v;
    for (std::size_t o = KopfLaenge; o + SatzLaenge <= bytes.size(); o += SatzLaenge)
        v.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + o));
    return v;
}

double um(int h, int m, int s = 0) { return oleDatum(2024, 3, 12) + oleZeit(h, m, s); }

class Operationen : public ::testing::Test {
protected:
    Operationen() {
        pfad_ = ordner_ / "DAX.VQX";
        kopie_ = TempKopiePfad(pfad_);
    }
    ~Operationen() override { io::setzeSchreibbudget(-1); }
    std::string inhalt() const { return leseDatei(pfad_).value_or("<fehlt>"); }
    std::vector<Tickdatensatz> saetze() const { return saetzeAus(inhalt()); }
    bool gibt(const std::string& p) const { return ::access(p.c_str(), F_OK) == 0; }
    std::string letzteFrage() const { return antwort_.fragen.empty() ? "" : antwort_.fragen.back().text; }
    std::vector<std::string> texte() const {
        std::vector<std::string> t;
        for (const auto& f : antwort_.fragen) t.push_back(f.text);
        return t;
    }
    void schreibeText(const std::string& p, const std::string& text) const { ASSERT_TRUE(schreibeAtomar(p, text)); }

    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    std::string pfad_, kopie_;
};

// ---- Correction ---------------------------------------------------------------------

TEST_F(Operationen, KorrekturNurImBereich) {
    std::vector<Tickdatensatz> v = {{um(9, 0), 10, 1}, {um(10, 0), 20, Leerwert}, {0, 5, 5},
                                    {um(10, 30), 30, 3}, {um(11, 0), 40, 4}};
    test::schreibeTickdatei(pfad_, v);
    Datenkorrektur(pfad_, um(10, 0), um(10, 30), Multiplizieren, 2, Kurse);
    std::vector<Tickdatensatz> erwartet = {{um(9, 0), 10, 1}, {um(10, 0), 40, Leerwert}, {um(10, 30), 60, 3},
                                           {um(11, 0), 40, 4}};
    EXPECT_EQ(saetze(), erwartet);

    // Volumes: Leerwert stays under every kind.
    for (int art : {Multiplizieren, Dividieren, Addieren, Subtrahieren}) Datenkorrektur(pfad_, 0, um(23, 0), art, 3, Umsaetze);
    EXPECT_TRUE(std::bit_cast<std::uint32_t>(saetze()[1].Volumen) == std::bit_cast<std::uint32_t>(Leerwert));
    EXPECT_FLOAT_EQ(saetze()[0].Volumen, (1.0f * 3 / 3 + 3) - 3);

    // Start after end: nothing changes.
    const std::string vorher = inhalt();
    Datenkorrektur(pfad_, um(11, 0), um(9, 0), Multiplizieren, 5, Kurse);
    EXPECT_EQ(inhalt(), vorher);

    // A new day, the time of day kept.
    Datenkorrektur(pfad_, um(10, 0), um(10, 30), 0, oleDatum(2024, 3, 15) + 0.75, DatumErsetzen);
    EXPECT_DOUBLE_EQ(saetze()[1].Zeitpunkt, oleDatum(2024, 3, 15) + oleZeit(10, 0, 0));
    EXPECT_DOUBLE_EQ(saetze()[2].Zeitpunkt, oleDatum(2024, 3, 15) + oleZeit(10, 30, 0));
    EXPECT_DOUBLE_EQ(saetze()[3].Zeitpunkt, um(11, 0));
}

TEST_F(Operationen, KorrekturUeberlaufLaesstDieDateiStehen) {
    test::schreibeTickdatei(pfad_, {{um(9, 0), 3e38f, 1}, {um(9, 1), 1, 1}});
    const std::string vorher = inhalt();
    Datenkorrektur(pfad_, 0, um(23, 0), Multiplizieren, 10, Kurse);
    EXPECT_EQ(inhalt(), vorher);
    EXPECT_EQ(letzteFrage(), "Fehler aufgetreten: Überlauf");
    EXPECT_FALSE(gibt(kopie_));
}

// ---- Deletion ----------------------------------------------------------------------------

TEST_F(Operationen, LoeschartenUndGrenzen) {
    auto v = test::folge(6);  // 46000 + i s
    struct Fall {
        const char* name;
        int art;
        double d1, d2;
        std::vector<std::int64_t> markiert;
        std::vector<std::size_t> bleiben;
    };
    const double t0 = v[0].Zeitpunkt, t2 = v[2].Zeitpunkt, t3 = v[3].Zeitpunkt;
    const Fall faelle[] = {
        {"markierte, nicht benachbart", 0, 0, 0, {4, 1}, {0, 2, 3, 5}},
        {"aeltere, 2 bleiben", 1, 2, 0, {}, {4, 5}},
        {"aeltere, N = Anzahl", 1, 6, 0, {}, {0, 1, 2, 3, 4, 5}},
        {"aeltere, N groesser", 1, 100, 0, {}, {0, 1, 2, 3, 4, 5}},
        {"aeltere, N = 0", 1, 0, 0, {}, {}},
        {"Zeitraum", 2, t2, t3, {}, {0, 1, 4, 5}},
        {"Zeitraum verkehrt", 2, t3, t2, {}, {0, 1, 2, 3, 4, 5}},
        {"ab Zeile 3", 3, 3, 0, {}, {0, 1, 2}},
        {"ab Zeile 0", 3, 0, 0, {}, {}},
        {"ab Zeile hinter dem Ende", 3, 6, 0, {}, {0, 1, 2, 3, 4, 5}},
    };
    (void)t0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        test::schreibeTickdatei(pfad_, v);
        LoescheZeilen(pfad_, f.art, f.d1, f.d2, f.markiert);
        std::vector<Tickdatensatz> erwartet;
        for (auto i : f.bleiben) erwartet.push_back(v[i]);
        EXPECT_EQ(saetze(), erwartet);
        EXPECT_EQ(inhalt().size(), KopfLaenge + erwartet.size() * SatzLaenge);
    }
    EXPECT_TRUE(antwort_.fragen.empty());

    // Empty records: the cut keeps those in front of the row, the others go.
    auto mitLeeren = v;
    mitLeeren[1].Zeitpunkt = 0;
    test::schreibeTickdatei(pfad_, mitLeeren);
    LoescheZeilen(pfad_, 3, 4, 0, {});
    EXPECT_EQ(saetze(), std::vector<Tickdatensatz>(mitLeeren.begin(), mitLeeren.begin() + 4));
    LoescheZeilen(pfad_, 1, 100, 0, {});
    EXPECT_EQ(saetze(), (std::vector<Tickdatensatz>{v[0], v[2], v[3]}));
}

TEST_F(Operationen, LoeschenMitSchreibfehlerMeldetUndLaesstDieDatei) {
    test::schreibeTickdatei(pfad_, test::folge(100));
    const std::string vorher = inhalt();
    for (std::int64_t budget : {0, 900}) {
        io::setzeSchreibbudget(budget);
        LoescheZeilen(pfad_, 1, 10, 0, {});
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(inhalt(), vorher);
        EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u) << letzteFrage();
        EXPECT_FALSE(gibt(kopie_));
    }
}

// Every operation that rewrites the file, with the disk full at the start
// of the copy and part way through it: the tick file stays as it was.
TEST_F(Operationen, SchreibfehlerInJederUmschreibung) {
    test::schreibeTickdatei(pfad_, test::folge(5000));
    const std::string vorher = inhalt();
    const std::string quelle = ordner_ / "q.VQX";
    test::schreibeTickdatei(quelle, test::folge(100, 47000));
    const std::pair<const char*, std::function<void()>> operationen[] = {
        {"Korrektur", [&] { Datenkorrektur(pfad_, 0, 1e6, Addieren, 1, Kurse); }},
        {"Loeschen", [&] { LoescheZeilen(pfad_, 2, 0, 46000.01, {}); }},
        {"Einfuegen", [&] { ZeilenEinfuegen(pfad_, 10, 5, true, false); }},
        {"Import", [&] { Importieren(pfad_, quelle, Importplatz::Anfang); }},
    };
    for (const auto& [name, operation] : operationen)
        for (std::int64_t budget : {0, 40000}) {
            SCOPED_TRACE(name);
            antwort_.fragen.clear();
            io::setzeSchreibbudget(budget);
            operation();
            io::setzeSchreibbudget(-1);
            EXPECT_EQ(inhalt(), vorher);
            EXPECT_FALSE(gibt(kopie_));
            ASSERT_FALSE(antwort_.fragen.empty());
            EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u);
        }
}

// ---- Insertion -----------------------------------------------------------------------------

TEST_F(Operationen, EinfuegenVorHinterUndAmEnde) {
    auto v = test::folge(8);
    struct Fall {
        std::int64_t zeile;
        bool vor, ende;
        std::vector<std::size_t> erwartet;
    };
    const Fall faelle[] = {
        {5, true, false, {0, 1, 2, 3, 4, 5, 5, 5, 5, 6, 7}},
        {5, false, false, {0, 1, 2, 3, 4, 5, 5, 5, 5, 6, 7}},
        {7, false, false, {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7}},
        {2, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7}},  // at the end: the last record, not the row
    };
    for (const auto& f : faelle) {
        test::schreibeTickdatei(pfad_, v);
        ZeilenEinfuegen(pfad_, f.zeile, 3, f.vor, f.ende);
        std::vector<Tickdatensatz> erwartet;
        for (auto i : f.erwartet) erwartet.push_back(v[i]);
        EXPECT_EQ(saetze(), erwartet) << f.zeile << f.vor << f.ende;
    }

    // Empty records go with a rewrite, not when appending.
    auto mitLeeren = v;
    mitLeeren[1].Zeitpunkt = 0;
    test::schreibeTickdatei(pfad_, mitLeeren);
    ZeilenEinfuegen(pfad_, 0, 1, false, true);
    EXPECT_EQ(saetze().size(), 9u);
    ZeilenEinfuegen(pfad_, 0, 1, true, false);
    EXPECT_EQ(saetze().size(), 9u);  // one in, the empty one out

    // The header alone: records of now, 1000, 0, whatever was chosen.
    StellbareUhr uhr(um(12, 34, 56));
    UhrEinsetzen mitUhr(uhr);
    test::schreibeTickdatei(pfad_, {});
    ZeilenEinfuegen(pfad_, 0, 2, true, true);
    EXPECT_EQ(saetze(), (std::vector<Tickdatensatz>(2, {um(12, 34, 56), 1000, 0})));
    EXPECT_TRUE(antwort_.fragen.empty());
}

TEST_F(Operationen, EinfuegenAmEndePrueftDieDateiUndDieKopie) {
    // Another magic: left alone at the end too.
    std::string fremd = test::tickBytes(test::folge(2));
    fremd[0] = 'X';
    schreibeText(pfad_, fremd);
    ZeilenEinfuegen(pfad_, 0, 5, false, true);
    EXPECT_EQ(inhalt(), fremd);

    // A copy that a running rewrite holds blocks every placement.
    test::schreibeTickdatei(pfad_, test::folge(2));
    const std::string vorher = inhalt();
    schreibeText(kopie_, "alt");
    const int halter = ::open(kopie_.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(halter, LOCK_EX), 0);
    for (bool ende : {true, false}) {
        ZeilenEinfuegen(pfad_, 0, 1, false, ende);
        EXPECT_EQ(inhalt(), vorher);
        EXPECT_EQ(letzteFrage(), "Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei " + kopie_ +
                                     ", oder benennen Sie diese Datei um.");
    }
    // Left by a rewrite that died, it goes and blocks nothing.
    ::close(halter);
    antwort_.fragen.clear();
    ZeilenEinfuegen(pfad_, 1, 1, false, true);
    EXPECT_EQ(saetze().size(), 3u);
    EXPECT_FALSE(gibt(kopie_));
    EXPECT_TRUE(antwort_.fragen.empty());
    test::schreibeTickdatei(pfad_, test::folge(2));

    // A failed append is cut back.
    io::setzeSchreibbudget(20);
    ZeilenEinfuegen(pfad_, 0, 3, false, true);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(inhalt(), vorher);
    EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u);
}

// ---- Appending with other writers ------------------------------------------------------

// Appending in place meets the other writers of the file: another program
// appending with its own descriptor between two blocks, this program's
// recorder (its tick is handed over and written behind), and a merge or
// rewrite elsewhere, which holds the journal and keeps the viewer out.
class Anhaengen : public Operationen {
  protected:
    ~Anhaengen() override { Dateninspektor::detail::g_nachAnhaengeblock = nullptr; }
    void haengeFremdAn(const Tickdatensatz& s) {
        const int fd = ::open(pfad_.c_str(), O_WRONLY | O_APPEND);
        const auto b = s.alsBytes();
        ASSERT_EQ(::write(fd, b.data(), b.size()), 16);
        ::close(fd);
    }
    static std::vector<Tickdatensatz> mit(std::vector<Tickdatensatz> a,
                                          const std::vector<Tickdatensatz>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    const std::vector<Tickdatensatz> alt_ = test::folge(10, um(9, 0));
    const Tickdatensatz fremd_{um(12, 0), 77, 7};  // another program's tick
    const Tickdatensatz eigen_{um(12, 1), 88, 8};  // this program's recorder
};

TEST_F(Anhaengen, NichtsGehtVerloren) {
    const auto neu = test::folge(70000, um(10, 0));  // two blocks
    const std::string quelle = ordner_ / "quelle.VQX";
    test::schreibeTickdatei(quelle, neu);
    bool geprueft = true;
    struct Stumm : Meldungsziel {
        void NeueStatusMeldung(const std::string& t, bool) override { ADD_FAILURE() << t; }
    } stumm;
    int bloecke = 0;
    Dateninspektor::detail::g_nachAnhaengeblock = [&] {
        if (++bloecke != 1) return;
        haengeFremdAn(fremd_);
        SchreibeTick({pfad_, {}, &geprueft, [&] { return eigen_; }}, stumm);
        vqx::detail::Rueckrolljournal merge;  // none can start meanwhile
        EXPECT_THROW(merge.sperren(pfad_), Laufzeitfehler);
    };
    test::schreibeTickdatei(pfad_, alt_);
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 70000);
    EXPECT_EQ(saetze(), mit(mit(mit(mit(alt_, {neu.begin(), neu.begin() + 65536}), {fremd_}),
                                {neu.begin() + 65536, neu.end()}),
                            {eigen_}));
    EXPECT_FALSE(gibt(Journalpfad(pfad_)));

    // The rows at the end: the same.
    bloecke = 0;
    test::schreibeTickdatei(pfad_, alt_);
    ZeilenEinfuegen(pfad_, 0, 70000, false, true);
    EXPECT_EQ(saetze(),
              mit(mit(mit(mit(alt_, std::vector<Tickdatensatz>(65536, alt_.back())), {fremd_}),
                      std::vector<Tickdatensatz>(70000 - 65536, alt_.back())),
                  {eigen_}));
    EXPECT_TRUE(antwort_.fragen.empty());
}

TEST_F(Anhaengen, EinFehlerNimmtNurDieEigenenZurueck) {
    std::string text;
    for (int i = 0; i < 140000; ++i)
        text += "12.03.2024\t10:00:00\t1,5\t2\r\n";  // beyond two blocks
    const std::string quelle = ordner_ / "q.txt";
    Dateninspektor::detail::g_nachAnhaengeblock = [&] { haengeFremdAn(fremd_); };

    // The source fails after the first block: what was imported goes, the
    // other program's tick moves down behind the old records.
    schreibeText(quelle, text + "12.03.2024\t10:00:00\t1E+39\r\n");
    test::schreibeTickdatei(pfad_, alt_);
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 0);
    EXPECT_EQ(letzteFrage(), "Fehler aufgetreten: Überlauf");
    EXPECT_EQ(saetze(), mit(alt_, {fremd_}));

    // A disk that stays full: nothing can move, so nothing is cut; the other
    // program's tick stays where it is, and so does the first block.
    schreibeText(quelle, text);
    test::schreibeTickdatei(pfad_, alt_);
    Dateninspektor::detail::g_nachAnhaengeblock = [&] {
        haengeFremdAn(fremd_);
        io::setzeSchreibbudget(0);
    };
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 0);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u);
    EXPECT_EQ(saetze(),
              mit(mit(alt_, std::vector<Tickdatensatz>(65536, Tickdatensatz{um(10, 0), 1.5f, 2})),
                  {fremd_}));
}

TEST_F(Anhaengen, EinLaufenderVorgangHaeltDieDateiFest) {
    test::schreibeTickdatei(pfad_, alt_);
    const std::string vorher = inhalt();
    const std::string quelle = ordner_ / "quelle.VQX";
    test::schreibeTickdatei(quelle, test::folge(3, um(10, 0)));
    vqx::detail::Rueckrolljournal anderer;  // a merge in another program
    anderer.sperren(pfad_);
    const std::string besetzt = "Fehler aufgetreten: Die Datei '" + pfad_ +
                                "' wird gerade von einem anderen Vorgang bearbeitet.";
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 0);
    EXPECT_EQ(letzteFrage(), besetzt);
    ZeilenEinfuegen(pfad_, 0, 3, false, true);
    EXPECT_EQ(letzteFrage(), besetzt);
    LoescheZeilen(pfad_, 3, 5, 0, {});
    EXPECT_EQ(letzteFrage(), besetzt);
    EXPECT_EQ(inhalt(), vorher);
    anderer.entfernen();
    LoescheZeilen(pfad_, 3, 5, 0, {});
    EXPECT_EQ(saetze(), std::vector<Tickdatensatz>(alt_.begin(), alt_.begin() + 5));
}

// ---- Import ----------------------------------------------------------------------------------

TEST_F(Operationen, TextzeilenMitJedemZeilenende) {
    const std::string quelle = ordner_ / "kurse.txt";
    schreibeText(quelle,
                 "Datum\tUhrzeit\tKurs\tVolume\r\n"
                 "12.03.2024\t09:30:05\t101,5\r\n"          // no volume
                 "12.03.2024\t09:30:06\t1.234,25\t250\r"    // lone CR, thousands
                 "12.03.2024\t09:30:07\t-2,5\tviel\n"       // lone LF, no number
                 "kaputt\t09:30:08\t1\r\n"                  // skipped
                 "12.03.2024\t09:30:09\t7\t8\tmehr\t\r\n"   // extra fields
                 "\r\n"
                 "13.03.2024\t10:00:00\t1E+3\t0");           // no end at all
    test::schreibeTickdatei(pfad_, {});
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 5);
    const std::vector<Tickdatensatz> erwartet = {{um(9, 30, 5), 101.5f, Leerwert},
                                                 {um(9, 30, 6), 1234.25f, 250},
                                                 {um(9, 30, 7), -2.5f, Leerwert},
                                                 {um(9, 30, 9), 7, 8},
                                                 {oleDatum(2024, 3, 13) + oleZeit(10, 0, 0), 1000, 0}};
    EXPECT_EQ(saetze(), erwartet);
    EXPECT_TRUE(antwort_.fragen.empty());
}

// A line is at most Zeilengrenze long: a longer one is a bad line, skipped
// like any other, however it is split into blocks, and never held whole.
TEST_F(Operationen, UeberlangeTextzeilen) {
    using Ticktextdatei::Zeilenteiler;
    const std::size_t grenze = Zeilenteiler::Zeilengrenze;
    const std::string gut = "12.03.2024\t09:30:05\t101,5\t7\t";  // a fifth field is ignored
    const std::string quelle = gut + std::string(grenze - gut.size(), 'x') +
                               "\r\n" +                                 // at the limit: taken
                               gut + std::string(grenze, 'x') + "\n" +  // beyond: skipped
                               "12.03.2024\t09:30:06\t2\r" +            // after it: taken
                               gut + std::string(3 * grenze, 'y');      // no end, too long
    for (std::size_t block :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, grenze + 1, quelle.size()}) {
        SCOPED_TRACE(block);
        Zeilenteiler teiler;
        std::vector<std::size_t> laengen;
        auto zeile = [&](std::string_view z) { laengen.push_back(z.size()); };
        for (std::size_t i = 0; i < quelle.size(); i += block)
            teiler.fuettere(std::string_view(quelle).substr(i, block), zeile);
        teiler.ende(zeile);
        EXPECT_EQ(laengen, (std::vector<std::size_t>{grenze, 21}));
    }

    // An import of such a file takes the good lines only.
    const std::string pfad = ordner_ / "lang.txt";
    schreibeText(pfad, quelle);
    test::schreibeTickdatei(pfad_, {});
    EXPECT_EQ(Importieren(pfad_, pfad, Importplatz::Ende), 2);
    EXPECT_EQ(saetze(),
              (std::vector<Tickdatensatz>{{um(9, 30, 5), 101.5f, 7}, {um(9, 30, 6), 2, Leerwert}}));

    // 64 MB without a line end: what is held stays small.
    Zeilenteiler teiler;
    const std::string mb(1 << 20, 'z');
    const std::size_t vorher = mallinfo2().uordblks;
    for (int i = 0; i < 64; ++i) teiler.fuettere(mb, [](std::string_view) { ADD_FAILURE(); });
    EXPECT_LT(mallinfo2().uordblks, vorher + 4 * grenze);
}

// The time block reads its source once: its first record gives the block's
// start, the last one read its end.
TEST_F(Operationen, ZeitblockLiestDieQuelleEinmal) {
    auto gelesen = [] {
        const std::string io = leseDatei("/proc/self/io").value_or("");
        const auto p = io.find("rchar: ");
        return p == std::string::npos ? 0ull : std::stoull(io.substr(p + 7));
    };
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "12.03.2024\t10:" + std::to_string(10 + i / 10000) + ":00\t1,5\t2\r\n";
    const std::string quelle = ordner_ / "block.txt";
    schreibeText(quelle, text);
    const std::vector<Tickdatensatz> alt = {
        {um(9, 0), 1, 1}, {um(10, 15), 2, 2}, {um(11, 0), 3, 3}};
    test::schreibeTickdatei(pfad_, alt);
    const auto vorher = gelesen();
    ASSERT_GT(vorher, 0u);
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Zeitblock), 200000);
    EXPECT_LT(gelesen() - vorher, text.size() * 3 / 2);
    const auto neu = saetze();
    ASSERT_EQ(neu.size(), 200002u);
    EXPECT_EQ(neu.front(), alt[0]);
    EXPECT_EQ(neu.back(), alt[2]);
    EXPECT_DOUBLE_EQ(neu[1].Zeitpunkt, um(10, 10));
    EXPECT_DOUBLE_EQ(neu[200000].Zeitpunkt, um(10, 29));
}

TEST_F(Operationen, ImportPlatzierungen) {
    // Old ticks 09:00 ... 12:00 every 30 minutes; imported 10:00 ... 11:00.
    std::vector<Tickdatensatz> alt;
    for (int k = 0; k <= 6; ++k) alt.push_back({um(9 + k / 2, (k % 2) * 30), static_cast<float>(k), 1});
    const std::vector<Tickdatensatz> neu = {{um(10, 0), 100, 2}, {um(10, 20), 101, 2}, {um(11, 0), 102, 2}};
    const std::string quelle = ordner_ / "quelle.Vqx";
    test::schreibeTickdatei(quelle, neu);

    auto mit = [](std::vector<Tickdatensatz> a, const std::vector<Tickdatensatz>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Tickdatensatz> vor(alt.begin(), alt.begin() + 2), nach(alt.begin() + 5, alt.end());
    struct Fall {
        const char* name;
        std::vector<Tickdatensatz> datei;
        Importplatz platz;
        std::vector<Tickdatensatz> erwartet;
    };
    const Fall faelle[] = {
        {"Ende", alt, Importplatz::Ende, mit(alt, neu)},
        {"Anfang", alt, Importplatz::Anfang, mit(neu, alt)},
        {"Anfang, leer", {}, Importplatz::Anfang, neu},
        {"Ersetzen", alt, Importplatz::Ersetzen, neu},
        {"Zeitblock mitten", alt, Importplatz::Zeitblock, mit(mit(vor, neu), nach)},  // 10:00 itself goes
        {"Zeitblock, leer", {}, Importplatz::Zeitblock, neu},
        {"Zeitblock danach", vor, Importplatz::Zeitblock, mit(vor, neu)},
        {"Zeitblock davor", nach, Importplatz::Zeitblock, mit(neu, nach)},
        {"Zeitblock, ein Satz davor", {alt[0]}, Importplatz::Zeitblock, mit({alt[0]}, neu)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        test::schreibeTickdatei(pfad_, f.datei);
        schreibeText(kopie_, "alte Kopie");  // deleted without a question
        EXPECT_EQ(Importieren(pfad_, quelle, f.platz), 3);
        EXPECT_EQ(saetze(), f.erwartet);
        EXPECT_EQ(inhalt().substr(0, KopfLaenge), test::tickBytes({}));
        EXPECT_FALSE(gibt(kopie_));
    }
    EXPECT_TRUE(antwort_.fragen.empty());
}

// A record the tick writer would refuse stays out of every placement, from a
// tick file as from a text; how many were left out is said once.
TEST_F(Operationen, ImportLaesstUngueltigeSaetzeAus) {
    constexpr double KeinDatum = std::numeric_limits<double>::quiet_NaN();
    constexpr float KeineZahl = std::numeric_limits<float>::quiet_NaN();
    constexpr float Unendlich = std::numeric_limits<float>::infinity();
    std::vector<Tickdatensatz> alt;
    for (int k = 0; k <= 6; ++k) alt.push_back({um(9 + k / 2, (k % 2) * 30), static_cast<float>(k), 1});
    const std::vector<Tickdatensatz> neu = {{um(10, 0), 100, 2}, {um(10, 20), 101, 2}, {um(11, 0), 102, 2}};
    // First and last are refused: neither may mark a time block's edge.
    const std::vector<Tickdatensatz> gemischt = {
        {0, 99, 1},        neu[0], {um(10, 5), KeineZahl, 1}, {um(10, 6), Unendlich, 1}, neu[1],
        {um(10, 7), -Unendlich, 1}, {um(10, 8), 99, KeineZahl}, neu[2], {KeinDatum, 99, 1}};
    const std::string quelle = ordner_ / "quelle.VQX";
    test::schreibeTickdatei(quelle, gemischt);
    const std::string sechs =
        "6 Datensätze mit ungültiger Zeit, ungültigem Kurs oder ungültigem Volumen wurden nicht eingelesen.";

    auto mit = [](std::vector<Tickdatensatz> a, const std::vector<Tickdatensatz>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Tickdatensatz> vor(alt.begin(), alt.begin() + 2), nach(alt.begin() + 5, alt.end());
    struct Fall {
        Importplatz platz;
        std::vector<Tickdatensatz> erwartet;
    };
    const Fall faelle[] = {{Importplatz::Ende, mit(alt, neu)},
                           {Importplatz::Anfang, mit(neu, alt)},
                           {Importplatz::Ersetzen, neu},
                           {Importplatz::Zeitblock, mit(mit(vor, neu), nach)}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(static_cast<int>(f.platz));
        test::schreibeTickdatei(pfad_, alt);
        antwort_.fragen.clear();
        EXPECT_EQ(Importieren(pfad_, quelle, f.platz), 3);
        EXPECT_EQ(saetze(), f.erwartet);
        ASSERT_EQ(antwort_.fragen.size(), 1u);
        EXPECT_EQ(letzteFrage(), sechs);
        EXPECT_TRUE(antwort_.fragen.back().system);
    }

    // A text line can give time 0 too.
    const std::string text = ordner_ / "kurse.txt";
    schreibeText(text, "30.12.1899\t00:00:00\t5\t1\r\n12.03.2024\t10:00:00\t100\t2\r\n");
    test::schreibeTickdatei(pfad_, {});
    antwort_.fragen.clear();
    EXPECT_EQ(Importieren(pfad_, text, Importplatz::Ende), 1);
    EXPECT_EQ(saetze(), std::vector<Tickdatensatz>{neu[0]});
    EXPECT_EQ(texte(), std::vector<std::string>{
                           "Ein Datensatz mit ungültiger Zeit, ungültigem Kurs oder ungültigem Volumen wurde "
                           "nicht eingelesen."});

    // Nothing left: the file stays, and the one message says why.
    test::schreibeTickdatei(quelle, {gemischt.front(), gemischt.back()});
    test::schreibeTickdatei(pfad_, alt);
    const std::string vorher = inhalt();
    for (auto platz : {Importplatz::Ende, Importplatz::Anfang, Importplatz::Ersetzen, Importplatz::Zeitblock}) {
        SCOPED_TRACE(static_cast<int>(platz));
        antwort_.fragen.clear();
        EXPECT_EQ(Importieren(pfad_, quelle, platz), 0);
        EXPECT_EQ(inhalt(), vorher);
        EXPECT_EQ(texte(), std::vector<std::string>{
                               "Es wurden keine Daten eingelesen. Prüfen Sie bitte, ob die zu importierende Datei "
                               "eine VQX-Datei ist und auch Daten enthält. 2 Datensätze mit ungültiger Zeit, "
                               "ungültigem Kurs oder ungültigem Volumen wurden nicht eingelesen."});
    }
}

TEST_F(Operationen, ImportOhneDatenLaesstDieDatei) {
    const std::string text = ordner_ / "leer.vqx.txt";  // read as text
    schreibeText(text, "Datum\tUhrzeit\tKurs\tVolume\r\n");
    const std::string tick = ordner_ / "kopf.VQX";
    test::schreibeTickdatei(tick, {});
    const std::string textMeldung =
        "Es konnten keine Daten eingelesen werden. Überprüfen Sie bitte das Format der zu importierenden Textdatei.";
    const std::string tickMeldung =
        "Es wurden keine Daten eingelesen. Prüfen Sie bitte, ob die zu importierende Datei eine VQX-Datei ist und "
        "auch Daten enthält.";
    test::schreibeTickdatei(pfad_, test::folge(3));
    const std::string vorher = inhalt();
    for (auto platz : {Importplatz::Ende, Importplatz::Anfang, Importplatz::Ersetzen, Importplatz::Zeitblock}) {
        EXPECT_EQ(Importieren(pfad_, text, platz), 0);
        EXPECT_EQ(letzteFrage(), textMeldung);
        EXPECT_EQ(Importieren(pfad_, tick, platz), 0);
        EXPECT_EQ(letzteFrage(), tickMeldung);
        EXPECT_EQ(inhalt(), vorher);
    }
    // A tick file with another magic: left alone without a word.
    antwort_.fragen.clear();
    std::string fremd = vorher;
    fremd[1] = 'X';
    schreibeText(pfad_, fremd);
    EXPECT_EQ(Importieren(pfad_, text, Importplatz::Ersetzen), 0);
    EXPECT_EQ(inhalt(), fremd);
    EXPECT_TRUE(antwort_.fragen.empty());
}

TEST_F(Operationen, ImportFehlerLassenDieDateiUnversehrt) {
    const std::string quelle = ordner_ / "q.txt";
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "12.03.2024\t10:00:00\t1,5\t2\r\n";
    schreibeText(quelle, text);
    test::schreibeTickdatei(pfad_, test::folge(10));
    const std::string vorher = inhalt();
    for (auto platz : {Importplatz::Ende, Importplatz::Anfang, Importplatz::Zeitblock}) {
        for (std::int64_t budget : {0, 1000}) {
            io::setzeSchreibbudget(budget);
            EXPECT_EQ(Importieren(pfad_, quelle, platz), 0);
            io::setzeSchreibbudget(-1);
            EXPECT_EQ(inhalt(), vorher);
            EXPECT_TRUE(antwort_.fragen.back().system);
            EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u);
            EXPECT_FALSE(gibt(kopie_));
        }
    }
    // A price beyond the float range is an error too; what was appended goes.
    schreibeText(quelle, text + "12.03.2024\t10:00:00\t1E+39\r\n");
    EXPECT_EQ(Importieren(pfad_, quelle, Importplatz::Ende), 0);
    EXPECT_EQ(letzteFrage(), "Fehler aufgetreten: Überlauf");
    EXPECT_EQ(inhalt(), vorher);
    // A source that cannot be read.
    EXPECT_EQ(Importieren(pfad_, ordner_ / "fehlt.txt", Importplatz::Ersetzen), 0);
    EXPECT_EQ(letzteFrage().rfind("Fehler aufgetreten: ", 0), 0u);
    EXPECT_EQ(inhalt(), vorher);
}

TEST_F(Operationen, ExportUndImportGebenDieselbenSaetze) {
    std::vector<Tickdatensatz> v = {{um(9, 0, 1), 101.25f, 1500}, {um(9, 0, 2), 0.0001234f, Leerwert},
                                    {um(23, 59, 59), 12345.67f, 3}, {oleDatum(2024, 3, 13), -7, 0}};
    test::schreibeTickdatei(pfad_, v);
    const std::string ziel = ordner_ / "export.txt";
    EXPECT_EQ(Exportieren(pfad_, ziel, v.front().Zeitpunkt, v.back().Zeitpunkt), 4);
    const std::string zweite = ordner_ / "zwei.VQX";
    test::schreibeTickdatei(zweite, {});
    EXPECT_EQ(Importieren(zweite, ziel, Importplatz::Ersetzen), 4);
    const auto zurueck = saetzeAus(*leseDatei(zweite));
    ASSERT_EQ(zurueck.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(zurueck[i].Zeitpunkt, v[i].Zeitpunkt, 1e-9);
        EXPECT_EQ(zurueck[i].Kurs, v[i].Kurs);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(zurueck[i].Volumen), std::bit_cast<std::uint32_t>(v[i].Volumen));
    }
}

// ---- Export ----------------------------------------------------------------------------------

TEST_F(Operationen, ExportGoldeneDatei) {
    const double start = um(10, 0);
    std::vector<Tickdatensatz> v = {
        {start - 2e-7, 1, 1},                // outside by 2e-7
        {start - 1e-7, 2.5f, Leerwert},       // at the tolerance: in
        {0, 9, 9},                            // empty: never written
        {start, 1234567.0f, 2500000},         // exactly the start
        {start + 0.6 / 86400, 3e-8f, 0.5f},   // the time rounded to the second
        {um(11, 0), 4, 4},                    // behind the end: stops
    };
    test::schreibeTickdatei(pfad_, v);
    const std::string ziel = ordner_ / "golden.txt";
    schreibeText(ziel, "alt");
    EXPECT_EQ(Exportieren(pfad_, ziel, start, um(10, 30)), 3);
    EXPECT_EQ(*leseDatei(ziel),
              "Datum\tUhrzeit\tKurs\tVolume\r\n"
              "12.03.2024\t10:00:00\t2,5\t\r\n"
              "12.03.2024\t10:00:00\t1234567\t2500000\r\n"
              "12.03.2024\t10:00:01\t3E-08\t0,5\r\n");
    EXPECT_EQ(letzteFrage(), "Es wurden 3 Kurse gespeichert.");

    // One instant: the records within 1e-7 day of it; a header-only file
    // gives an empty text file and 0.
    EXPECT_EQ(Exportieren(pfad_, ziel, start, start), 2);
    test::schreibeTickdatei(pfad_, {});
    EXPECT_EQ(Exportieren(pfad_, ziel, 0, 1e6), 0);
    EXPECT_EQ(*leseDatei(ziel), "");
    EXPECT_EQ(letzteFrage(), "Es wurden 0 Kurse gespeichert.");
}

TEST_F(Operationen, ExportSprungsucheUndFehler) {
    // 20001 records, the range from record 20000: the probe there finds it.
    auto v = test::folge(20001);
    test::schreibeTickdatei(pfad_, v);
    const std::string ziel = ordner_ / "e.txt";
    EXPECT_EQ(Exportieren(pfad_, ziel, v[20000].Zeitpunkt, v[20000].Zeitpunkt + 1), 1);
    EXPECT_EQ(Exportieren(pfad_, ziel, v[19990].Zeitpunkt, v[20000].Zeitpunkt + 1), 11);
    EXPECT_EQ(letzteFrage(), "Es wurden 11 Kurse gespeichert.");

    // The tick file itself as the target: refused, nothing lost.
    const std::string vorher = inhalt();
    EXPECT_EQ(Exportieren(pfad_, pfad_, 0, 1e6), 0);
    EXPECT_EQ(inhalt(), vorher);
    EXPECT_EQ(antwort_.fragen[antwort_.fragen.size() - 2].text.rfind("Fehler aufgetreten: ", 0), 0u);

    // A write failure keeps the old target and leaves no temporary file.
    schreibeText(ziel, "alt");
    io::setzeSchreibbudget(100);
    EXPECT_EQ(Exportieren(pfad_, ziel, 0, 1e6), 0);
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(*leseDatei(ziel), "alt");
    EXPECT_EQ(letzteFrage(), "Es wurden 0 Kurse gespeichert.");
    int dateien = 0;
    for (const auto& e : std::filesystem::directory_iterator(ordner_.pfad())) dateien += e.is_regular_file();
    EXPECT_EQ(dateien, 2);
}

// Times a damaged record can hold are in no range and end none: the records
// around them are exported, the damaged ones left out.
TEST_F(Operationen, ExportUebergehtUnbrauchbareZeiten) {
    const double start = um(10, 0);
    test::schreibeTickdatei(pfad_, {{start, 1, 1},
                                    {1e300, 2, 2},
                                    {std::nan(""), 3, 3},
                                    {HUGE_VAL, 4, 4},
                                    {-HUGE_VAL, 5, 5},
                                    {start + 1.0 / 86400, 6, 6}});
    const std::string ziel = ordner_ / "e.txt";
    EXPECT_EQ(Exportieren(pfad_, ziel, start, um(11, 0)), 2);
    EXPECT_EQ(*leseDatei(ziel),
              "Datum\tUhrzeit\tKurs\tVolume\r\n"
              "12.03.2024\t10:00:00\t1\t1\r\n"
              "12.03.2024\t10:00:01\t6\t6\r\n");
}

TEST(Exportnamen, VorschlagUndEndung) {
    EXPECT_EQ(ExportVorschlag("/daten/DAX.vqx"), "Export_DAX.txt");
    EXPECT_EQ(ExportVorschlag("/daten/DAX.VQX"), "Export_DAX.txt");
    EXPECT_EQ(ExportVorschlag("/daten/DAX.dat"), "Export_DAX.dat");
    EXPECT_EQ(MitTextendung("/home/a.b/export"), "/home/a.b/export.txt");
    EXPECT_EQ(MitTextendung("/home/ab/export.csv"), "/home/ab/export.csv");
    EXPECT_TRUE(IstTickdateiName("a.Vqx"));
    EXPECT_FALSE(IstTickdateiName("a.vqx.txt"));
}

// ---- Search -------------------------------------------------------------------------------------

TEST_F(Operationen, SuchartenUndRelationen) {
    // Prices 10, 12, 11, 20, 19; volumes 5, Leerwert, 7, 3, 9; the fourth
    // record earlier than the third.
    const std::vector<Tickdatensatz> v = {{um(9, 0, 0), 10, 5}, {um(9, 0, 10), 12, Leerwert},
                                          {um(9, 0, 20), 11, 7}, {um(9, 0, 15), 20, 3},
                                          {um(9, 1, 0), 19, 9}};
    test::schreibeTickdatei(pfad_, v);
    struct Fall {
        int art, relation;
        const char* wert;
        double datum;
        int bereich;
        std::int64_t akt, treffer;
    };
    const Fall faelle[] = {
        {0, 0, "", um(9, 0, 12), 0, -1, 2},   // date: first at or after
        {0, 0, "", um(8, 0), 0, -1, 0},
        {0, 0, "", um(10, 0), 0, -1, -1},
        {1, 0, "11", 0, 0, -1, 2},
        {1, 1, "11,5", 0, 0, -1, 1},
        {1, 2, "10", 0, 0, -1, -1},
        {1, 1, "11", 0, 1, 1, 3},             // from the row after the current one
        {1, 1, "11", 0, 1, 4, -1},            // on the last row: nothing examined
        {2, 1, "6", 0, 0, -1, 2},             // Leerwert volume passed over
        {2, 2, "-1E+30", 0, 0, -1, -1},
        {3, 2, "0", 0, 0, -1, 3},             // the date running backwards
        {3, 0, "10", 0, 0, -1, -1},           // 10 s apart: threshold a hair below 10 s
        {3, 1, "30", 0, 0, -1, 4},
        {4, 2, "-0,5", 0, 0, -1, 2},
        {5, 1, "8", 0, 0, -1, 3},             // a jump of 9 up
        {6, 1, "5", 0, 0, -1, 4},             // Leerwert on either side is not compared
        {6, 2, "-3", 0, 0, -1, 3},
        {7, 0, "0", 0, 0, -1, -1},            // no such kind
    };
    for (const auto& f : faelle) {
        Sucheinstellungen e{f.art, f.relation, f.wert, f.datum, f.bereich};
        const auto r = SucheDaten(pfad_, e, f.akt, {});
        EXPECT_EQ(r.Zeile, f.treffer) << f.art << " " << f.relation << " " << f.wert;
        EXPECT_FALSE(r.abgebrochen);
        EXPECT_FALSE(r.nullDatum);
    }
    EXPECT_TRUE(antwort_.fragen.empty());
    // A price search with a value that is no number is an error of the search.
    const auto r = SucheDaten(pfad_, {1, 0, "abc", 0, 0}, -1, {});
    EXPECT_EQ(r.Zeile, -1);
    EXPECT_EQ(letzteFrage(), "Fehler beim Suchen aufgetreten: Typen unverträglich");
    // The kind "Datum" does not read the value at all.
    EXPECT_EQ(SucheDaten(pfad_, {0, 0, "abc", um(9, 0, 12), 0}, -1, {}).Zeile, 2);
}

TEST_F(Operationen, SucheHaeltAmNullDatumUndBeiEscape) {
    auto v = test::folge(10);
    v[6].Zeitpunkt = 0;
    v[8].Kurs = 500;
    test::schreibeTickdatei(pfad_, v);
    auto r = SucheDaten(pfad_, {1, 1, "400", 0, 0}, -1, {});
    EXPECT_TRUE(r.nullDatum);
    EXPECT_EQ(r.Zeile, 5);
    v[0].Zeitpunkt = 0;
    test::schreibeTickdatei(pfad_, v);
    r = SucheDaten(pfad_, {1, 1, "400", 0, 0}, -1, {});
    EXPECT_TRUE(r.nullDatum);
    EXPECT_EQ(r.Zeile, -1);
    // A Leerwert price never matches "kleiner" by accident.
    v = test::folge(3);
    v[1].Kurs = Leerwert;
    test::schreibeTickdatei(pfad_, v);
    EXPECT_EQ(SucheDaten(pfad_, {1, 2, "0", 0, 0}, -1, {}).Zeile, -1);
    EXPECT_EQ(SucheDaten(pfad_, {5, 1, "1000", 0, 0}, -1, {}).Zeile, -1);

    // Escape is looked at every 2000 records.
    test::schreibeTickdatei(pfad_, test::folge(10000));
    int gefragt = 0;
    r = SucheDaten(pfad_, {1, 1, "1E+30", 0, 0}, -1, [&] { return ++gefragt == 3; });
    EXPECT_TRUE(r.abgebrochen);
    EXPECT_EQ(r.Zeile, -1);
    EXPECT_EQ(gefragt, 3);
    gefragt = 0;
    r = SucheDaten(pfad_, {1, 1, "1E+30", 0, 0}, -1, [&] { return ++gefragt > 100; });
    EXPECT_EQ(gefragt, 5);
    // Header only, or another magic: no hit, no message.
    test::schreibeTickdatei(pfad_, {});
    EXPECT_EQ(SucheDaten(pfad_, {0, 0, "", 0, 0}, -1, {}).Zeile, -1);
}

}  // namespace
}  // namespace vqx
