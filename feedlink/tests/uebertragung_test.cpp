// Files the server pushes: the list file on request, confirmations after the
// start, every fourth block and the end, folders below the current folder,
// targets that would lead elsewhere, names the caller did not accept and
// transfers past their bound, a disk that fills while collecting, a target
// replaced in one step, links planted
// in the folder, and a transfer that ends once.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "livetest.h"

namespace vqx::feedlink::test {
namespace {

class FeedlinkUebertragung : public FeedlinkLive {
  protected:
    void SetUp() override {
        FeedlinkLive::SetUp();
        auto e = einstellungen();
        e.uebertragungsblock = 10;
        starteSim(e);
        sim->setzeAdminStumm(true);
        ASSERT_EQ(meldeAn(), 1);
        lauf(100);
        for (const char* name : {"SATDATA.ini", "x.ini", "y.ini", "ziel.ini", "data/lists/x.ini"})
            ASSERT_EQ(SApiAcceptFile(name, 1 << 20), 1) << name;
    }

    std::vector<std::string> bestaetigungen() const {
        std::vector<std::string> v;
        for (const std::string& k : sim->kommandos())
            if (k.rfind("qsinternal/ftxconfirm", 0) == 0) v.push_back(k);
        return v;
    }
    static Bytes inhalt(std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t('A' + i % 26);
        return b;
    }
    static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
    std::string ordner() const {
        char puffer[PATH_MAX];
        return ::getcwd(puffer, sizeof puffer) ? puffer : "";
    }

    // The three messages of a transfer as the server sends them.
    static Bytes startNachricht(std::uint32_t nummer, const std::string& ziel) {
        return Fixture{}
            .u16(98).u16(1).u16(std::uint32_t(33 + ziel.size())).nullen(2).u32(nummer)
            .nullen(20).text(ziel, ziel.size() + 1)
            .b;
    }
    static Bytes datenNachricht(std::uint32_t nummer, const std::string& d) {
        return Fixture{}
            .u16(99).u16(1).u16(std::uint32_t(14 + d.size())).nullen(2).u32(nummer)
            .u16(std::uint32_t(d.size())).text(d, d.size())
            .b;
    }
    static std::string ersterTeil(const std::string& ziel) {
        return ziel.substr(0, ziel.find('/'));
    }
    static Bytes endeNachricht(std::uint32_t nummer) {
        return Fixture{}.u16(100).u16(1).u16(12).u16(0).u32(nummer).b;
    }
};

TEST_F(FeedlinkUebertragung, TheListFileOnRequest) {
    // The server's own block size.
    SApiShutDown();
    sim.reset();
    starteSim();
    ASSERT_EQ(meldeAn(), 1);
    EXPECT_EQ(TApiSendCommand("FileRequest /Name=SATDATA.ini"), 1);
    lauf(500);
    const std::string datei = lies("SATDATA.ini");
    EXPECT_EQ(datei, sim::symbollistendatei());
    EXPECT_NE(datei.find("\r\n[MultiTableList]\r\n1=XETRA\r\n"), std::string::npos);
    EXPECT_NE(datei.find("\r\n[XETRA]\r\n1=ADSxe\r\n"), std::string::npos);
    const auto b = bestaetigungen();
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), "qsinternal/ftxconfirm/number=1/file=\"" + ordner() + "\\SATDATA.ini\"");
}

TEST_F(FeedlinkUebertragung, ConfirmationsAfterStartEveryFourthBlockAndEnd) {
    const Bytes b = inhalt(85);  // nine blocks of at most 10 bytes
    sim->uebertrage("x.ini", b);
    lauf(500);
    EXPECT_EQ(text(b), lies("x.ini"));
    const std::vector<std::string> erwartet = {
        "qsinternal/ftxconfirm/number=1",
        "qsinternal/ftxconfirm/number=1",
        "qsinternal/ftxconfirm/number=1",
        "qsinternal/ftxconfirm/number=1/file=\"" + ordner() + "\\x.ini\"",
    };
    EXPECT_EQ(bestaetigungen(), erwartet);
    // The collected file stays.
    EXPECT_EQ(text(b), lies("FileTx.tmp"));
}

// The end is confirmed with the name as the server sent it.
TEST_F(FeedlinkUebertragung, FoldersAreMadeBelowTheCurrentFolder) {
    sim->uebertrage("data\\lists/.\\x.ini", inhalt(25));
    lauf(500);
    EXPECT_EQ(lies("data/lists/x.ini"), text(inhalt(25)));
    EXPECT_EQ(bestaetigungen().back(),
              "qsinternal/ftxconfirm/number=1/file=\"" + ordner() + "\\data\\lists/.\\x.ini\"");
}

TEST_F(FeedlinkUebertragung, AnOverlongEndConfirmationIsReported) {
    // 39 characters besides folder and name: this name makes it 256.
    const std::string name(256 - 39 - ordner().size(), 'n');
    ASSERT_EQ(SApiAcceptFile(name.c_str(), 100), 1);
    sim->uebertrage(name, inhalt(25));
    lauf(500);
    EXPECT_EQ(lies(name), text(inhalt(25)));
    EXPECT_EQ(bestaetigungen(), std::vector<std::string>{"qsinternal/ftxconfirm/number=1"});
    EXPECT_NE(spurtext().find("Dateiübertragung 1: die Bestätigung ist mit 256 Zeichen zu lang "
                              "und wird nicht gesendet\n"),
              std::string::npos)
        << spurtext();
}

TEST_F(FeedlinkUebertragung, TargetsOutsideTheCurrentFolderAreRefused) {
    const std::string oben = ordner_.pfad();
    const char* ziele[] = {"..\\x",        "../x",      "/etc/x",     "\\x", "C:\\x",   "c:x",
                           "a\\..\\..\\b", "a/../../b", "\\\\srv\\x", "",    "ordner\\"};
    for (const char* ziel : ziele) {
        SCOPED_TRACE(ziel);
        const std::size_t vorher = bestaetigungen().size();
        spurtext().clear();
        sim->uebertrage(ziel, inhalt(25));
        lauf(300);
        EXPECT_EQ(bestaetigungen().size(), vorher);  // not even the start is confirmed
        EXPECT_NE(spurtext().find("abgelehnt: unzulässiger Zielname"), std::string::npos);
    }
    for (const char* name : {"x", "b"}) {
        EXPECT_FALSE(std::filesystem::exists(oben + "/" + name));
        EXPECT_FALSE(std::filesystem::exists(std::string("/") + name));
    }
    EXPECT_FALSE(std::filesystem::exists("/etc/x"));
    // Nothing was collected either.
    EXPECT_FALSE(std::filesystem::exists("FileTx.tmp"));
    // "." parts are dropped; ".." is refused even where it would stay below.
    EXPECT_EQ(Dateiuebertragung::sicheresZiel("a\\.\\b"), "a/b");
    EXPECT_EQ(Dateiuebertragung::sicheresZiel("a\\b\\..\\c"), std::nullopt);
}

// The server cannot write what the caller did not ask for: not the program
// or a peer's executable, not a list, not a path, not more than the bound.
TEST_F(FeedlinkUebertragung, OnlyAcceptedNamesWithinTheirBound) {
    { std::ofstream("rec_dave") << "\177ELF das Programm"; }
    std::filesystem::permissions("rec_dave", std::filesystem::perms(0755));
    { std::ofstream("Vodidaz_Titel.Dat") << "die Titelliste"; }
    ASSERT_EQ(SApiAcceptFile(nullptr, 0), 1);
    ASSERT_EQ(SApiAcceptFile("SATDATA.ini", 50), 1);
    struct Fall {
        const char* ziel;
        std::size_t bytes;
        const char* spur;
        std::size_t bestaetigt;  // confirmations the transfer gets
    };
    const Fall faelle[] = {
        {"rec_dave", 25, "Dateiübertragung 2 abgelehnt: \"rec_dave\" wurde nicht angefordert", 0},
        {"Vodidaz_Titel.Dat", 25, "\"Vodidaz_Titel.Dat\" wurde nicht angefordert", 0},
        {"sub\\SATDATA.ini", 25, "\"sub\\SATDATA.ini\" wurde nicht angefordert", 0},
        // Five blocks of ten fit, the sixth passes 50 bytes: the start and the
        // fourth block were confirmed.
        {"SATDATA.ini", 85, "\"SATDATA.ini\" ist länger als 50 Bytes und wird verworfen", 2},
    };
    std::uint32_t nummer = 1;
    sim->uebertrage("vorweg.ini", inhalt(5));  // number 1, refused: no name yet
    lauf(300);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.ziel);
        ++nummer;
        const std::size_t vorher = bestaetigungen().size();
        spurtext().clear();
        sim->uebertrage(f.ziel, inhalt(f.bytes));
        lauf(500);
        EXPECT_NE(spurtext().find(f.spur), std::string::npos) << spurtext();
        EXPECT_EQ(bestaetigungen().size(), vorher + f.bestaetigt);
        // A server that ends the transfer all the same writes nothing.
        sim->sendeRoh(Fixture{}.u16(100).u16(1).u16(12).u16(0).u32(nummer).b);
        lauf(100);
        EXPECT_EQ(lies("rec_dave"), "\177ELF das Programm");
        EXPECT_EQ(lies("Vodidaz_Titel.Dat"), "die Titelliste");
        EXPECT_FALSE(std::filesystem::exists("SATDATA.ini"));
        EXPECT_FALSE(std::filesystem::exists("sub"));
        EXPECT_FALSE(std::filesystem::exists("FileTx.tmp"));
    }

    // The name asked for, in the server's spelling and exactly at its bound:
    // written byte for byte under the caller's spelling.
    sim->uebertrage("satdata.INI", inhalt(50));
    lauf(500);
    EXPECT_EQ(lies("SATDATA.ini"), text(inhalt(50)));
    EXPECT_FALSE(std::filesystem::exists("satdata.INI"));
    EXPECT_EQ(bestaetigungen().back(),
              "qsinternal/ftxconfirm/number=6/file=\"" + ordner() + "\\satdata.INI\"");

    // Accepted, yet executable: kept.
    ASSERT_EQ(SApiAcceptFile("rec_dave", 100), 1);
    spurtext().clear();
    sim->uebertrage("rec_dave", inhalt(25));
    lauf(500);
    EXPECT_EQ(lies("rec_dave"), "\177ELF das Programm");
    EXPECT_NE(spurtext().find("\"rec_dave\" ist ausführbar und wird nicht ersetzt"),
              std::string::npos)
        << spurtext();

    // What the caller may give: names below the current folder, a bound of
    // at least one byte, 16 names; NULL forgets them all.
    for (const char* falsch : {"", "../x", "/etc/x", "C:\\x", "ordner/"})
        EXPECT_EQ(SApiAcceptFile(falsch, 100), 0) << falsch;
    EXPECT_EQ(SApiAcceptFile("a.ini", 0), 0);
    ASSERT_EQ(SApiAcceptFile(nullptr, 0), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(SApiAcceptFile(("n" + std::to_string(i)).c_str(), 1), 1);
    EXPECT_EQ(SApiAcceptFile("n16", 1), 0);
    EXPECT_EQ(SApiAcceptFile("N3", 1000), 1);  // known: its bound changes
    ASSERT_EQ(SApiAcceptFile(nullptr, 0), 1);
    sim->uebertrage("SATDATA.ini", inhalt(5));
    lauf(300);
    EXPECT_EQ(lies("SATDATA.ini"), text(inhalt(50)));
}

TEST_F(FeedlinkUebertragung, ATargetIsReplacedInOneStep) {
    { std::ofstream("ziel.ini") << "alter Inhalt"; }
    // The copy fails after 20 of 85 bytes, as on a full disk.
    Dateiuebertragung::setzeKopierbudget(20);
    sim->uebertrage("ziel.ini", inhalt(85));
    lauf(500);
    EXPECT_EQ(lies("ziel.ini"), "alter Inhalt");
    EXPECT_NE(spurtext().find("\"ziel.ini\" konnte nicht geschrieben werden"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_TRUE(e.path().filename() == "ziel.ini" || e.path().filename() == "FileTx.tmp")
            << e.path();
    EXPECT_EQ(bestaetigungen().size(), 3u);  // no confirmation of the end

    Dateiuebertragung::setzeKopierbudget(-1);
    sim->uebertrage("ziel.ini", inhalt(85));
    lauf(500);
    EXPECT_EQ(lies("ziel.ini"), text(inhalt(85)));
}

// The disk fills while the file is collected, scripted by a file-size limit
// with its signal ignored, as the programs run: the transfer ends with a
// trace line and without its collected file; nothing is put in place, the
// end is not confirmed, and the next transfer works.
TEST_F(FeedlinkUebertragung, AFullDiskWhileCollectingDropsTheTransfer) {
    { std::ofstream("ziel.ini") << "alter Inhalt"; }
    {
        // Writes past byte 40 of any file fail while this lives.
        struct Dateigrenze {
            rlimit alt{};
            struct sigaction signal {};
            Dateigrenze() {
                struct sigaction ignorieren {};
                ignorieren.sa_handler = SIG_IGN;
                ::sigaction(SIGXFSZ, &ignorieren, &signal);
                ::getrlimit(RLIMIT_FSIZE, &alt);
                rlimit neu = alt;
                neu.rlim_cur = 40;
                EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &neu), 0);
            }
            ~Dateigrenze() {
                ::setrlimit(RLIMIT_FSIZE, &alt);
                ::sigaction(SIGXFSZ, &signal, nullptr);
            }
        } grenze;
        sim->uebertrage("ziel.ini", inhalt(85));  // blocks of 10 bytes: the fifth fails
        lauf(500);
    }
    EXPECT_NE(spurtext().find("Dateiübertragung 1: \"ziel.ini\" konnte nicht in FileTx.tmp gesammelt "
                              "werden und wird verworfen\n"),
              std::string::npos)
        << spurtext();
    EXPECT_FALSE(std::filesystem::exists("FileTx.tmp"));
    EXPECT_EQ(lies("ziel.ini"), "alter Inhalt");
    // The start and the fourth block were confirmed.
    EXPECT_EQ(bestaetigungen(), std::vector<std::string>(2, "qsinternal/ftxconfirm/number=1"));

    sim->uebertrage("ziel.ini", inhalt(85));
    lauf(500);
    EXPECT_EQ(lies("ziel.ini"), text(inhalt(85)));
}

TEST_F(FeedlinkUebertragung, BlocksOfAnotherTransferEndIt) {
    sim->uebertrage("y.ini", inhalt(85));
    // A stray data block with another number: the transfer becomes inactive
    // and its end writes nothing.
    sim->sendeRoh(Fixture{}.u16(99).u16(1).u16(16).u32(77).u16(2).text("zz", 2).b);
    lauf(500);
    EXPECT_FALSE(std::filesystem::exists("y.ini"));
}

// Links somebody put in the folder: the victim outside it stays byte for byte,
// a link is never replaced or followed; a transfer whose target is no plain
// file is refused, one whose collected file was a link is written safely.
TEST_F(FeedlinkUebertragung, PlantedLinksAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    const fs::path aussen = ordner_.pfad();  // the folder above the current one
    const std::string opfer = "des Opfers Inhalt";
    struct Fall {
        const char* wozu;
        const char* ziel;
        std::function<void()> pflanze;  // before the transfer
        std::function<void()> mitten;   // after its start, before its data
        const char* spur;               // empty: written
    };
    const auto link = [](const char* ziel, const char* name) {
        return [=] { fs::create_symlink(ziel, name); };
    };
    const Fall faelle[] = {
        {"the collected file a link before the start", "SATDATA.ini",
         link("../opfer.txt", "FileTx.tmp"), nullptr, ""},
        {"the collected file a link after the start", "SATDATA.ini", nullptr,
         [] {
             fs::remove("FileTx.tmp");
             fs::create_symlink("../opfer.txt", "FileTx.tmp");
         },
         ""},
        {"the target a link", "ziel.ini", link("../opfer.txt", "ziel.ini"),
         nullptr, "\"ziel.ini\" ist keine Datei und wird nicht ersetzt"},
        {"the target a dangling link", "ziel.ini", link("../neu.txt", "ziel.ini"), nullptr,
         "\"ziel.ini\" ist keine Datei und wird nicht ersetzt"},
        {"a folder of the target a link", "data/lists/x.ini",
         [&] {
             fs::create_directories(aussen / "lists");
             fs::create_symlink(aussen, "data");
         },
         nullptr, "\"data/lists/x.ini\" konnte nicht geschrieben werden"},
        {"the target a folder", "y.ini", [] { fs::create_directory("y.ini"); }, nullptr,
         "\"y.ini\" ist keine Datei und wird nicht ersetzt"},
        {"the target a pipe", "x.ini", [] { ASSERT_EQ(::mkfifo("x.ini", 0644), 0); }, nullptr,
         "\"x.ini\" ist keine Datei und wird nicht ersetzt"},
    };
    std::uint32_t nummer = 100;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wozu);
        std::vector<fs::path> alt;
        for (const auto& e : fs::directory_iterator(".")) alt.push_back(e.path());
        for (const fs::path& a : alt) fs::remove_all(a);
        fs::remove_all(aussen / "lists");
        fs::remove(aussen / "neu.txt");
        { std::ofstream(aussen / "opfer.txt", std::ios::binary) << opfer; }
        if (f.pflanze) f.pflanze();
        const fs::file_type vorher = fs::symlink_status(ersterTeil(f.ziel)).type();
        spurtext().clear();
        ++nummer;
        sim->sendeRoh(startNachricht(nummer, f.ziel));
        lauf(100);
        if (f.mitten) f.mitten();
        sim->sendeRoh(datenNachricht(nummer, "vom Server"));
        sim->sendeRoh(endeNachricht(nummer));
        lauf(100);

        EXPECT_EQ(lies((aussen / "opfer.txt").string()), opfer);
        EXPECT_FALSE(fs::exists(aussen / "neu.txt"));
        EXPECT_FALSE(fs::exists(aussen / "lists/x.ini"));
        if (*f.spur) {
            EXPECT_NE(spurtext().find(f.spur), std::string::npos) << spurtext();
            EXPECT_EQ(fs::symlink_status(ersterTeil(f.ziel)).type(), vorher);
        } else {
            EXPECT_EQ(fs::symlink_status(f.ziel).type(), fs::file_type::regular);
            EXPECT_EQ(lies(f.ziel), "vom Server");
        }
        // A link planted before the start is gone; one planted later stays
        // unused.
        if (!f.mitten) {
            EXPECT_FALSE(fs::is_symlink("FileTx.tmp"));
        }
    }
}

// A transfer ends once: blocks and ends that follow it without a new start
// change nothing, cost no confirmation and no trace line.
TEST_F(FeedlinkUebertragung, ATransferEndsOnce) {
    sim->sendeRoh(startNachricht(7, "x.ini"));
    sim->sendeRoh(datenNachricht(7, "erste"));
    sim->sendeRoh(endeNachricht(7));
    lauf(100);
    ASSERT_EQ(lies("x.ini"), "erste");
    const std::size_t bestaetigt = bestaetigungen().size();
    spurtext().clear();
    for (int i = 0; i < 100; ++i) {
        sim->sendeRoh(datenNachricht(7, "danach"));
        if (i % 10 == 9) sim->sendeRoh(endeNachricht(7));
    }
    lauf(300);
    EXPECT_EQ(lies("x.ini"), "erste");
    EXPECT_EQ(bestaetigungen().size(), bestaetigt);
    EXPECT_EQ(spurtext(), "");
}

}  // namespace
}  // namespace vqx::feedlink::test
