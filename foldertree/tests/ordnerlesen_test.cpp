// Reading folders and volumes for the folder tree, without widgets.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "foldertree/ordnerlesen.h"
#include "platform/testhilfe.h"

namespace vqx::ordnerbaum {
namespace {

namespace fs = std::filesystem;

TEST(Unterordner, ListsFoldersOnlyWithoutHiddenOnesCaseKeptAndSorted) {
    test::TempOrdner tmp;
    for (const char* o : {"daten", "Daten", "aktien", "Zertifikate", ".versteckt", "Ärger"})
        fs::create_directories(tmp / o);
    fs::create_directory_symlink(tmp / "Zertifikate", tmp / "Verweis");
    std::FILE* f = std::fopen((tmp / "Datei.VQX").c_str(), "w");
    std::fclose(f);
    fs::create_directories(tmp / "registry");  // made by TempOrdner anyway

    const Unterordner u = leseUnterordner(tmp.ordner());
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.namen, (std::vector<std::string>{"aktien", "Ärger", "Daten", "daten", "registry",
                                                 "Verweis", "Zertifikate"}));
}

TEST(Unterordner, ErrorsGetTheirNumberAndGermanText) {
    test::TempOrdner tmp;
    const Unterordner fehlt = leseUnterordner(tmp / "fehlt/");
    EXPECT_FALSE(fehlt.ok);
    EXPECT_EQ(fehlt.fehlerNr, 76);
    EXPECT_EQ(fehlt.fehlerText, "Pfad nicht gefunden");

    struct Fall {
        int errnoWert, nr;
        const char* text;
    };
    for (const Fall& f : {Fall{ENOMEDIUM, 68, "Gerät nicht verfügbar"}, Fall{EIO, 68, "Gerät nicht verfügbar"},
                          Fall{ENXIO, 68, "Gerät nicht verfügbar"}, Fall{EACCES, 70, "Zugriff verweigert"},
                          Fall{ENOTDIR, 76, "Pfad nicht gefunden"},
                          Fall{EMFILE, 75, "Fehler beim Zugriff auf Pfad/Datei"}}) {
        const Unterordner u = fehlerAusErrno(f.errnoWert);
        EXPECT_FALSE(u.ok);
        EXPECT_EQ(u.fehlerNr, f.nr) << f.errnoWert;
        EXPECT_EQ(u.fehlerText, f.text) << f.errnoWert;
    }
}

TEST(Laufwerksart, FromDeviceFileSystemAndTheKernelsRemovableMark) {
    // What the kernel says: an USB stick sdb (with partition sdb1), a fixed
    // disk sda, an SD card reader mmcblk0.
    const std::map<std::string, std::string> sys{
        {"/sys/class/block/sdb/removable", "1"},
        {"/sys/class/block/sdb1/../removable", "1"},
        {"/sys/class/block/sda/removable", "0"},
        {"/sys/class/block/sda1/../removable", "0"},
        {"/sys/class/block/mmcblk0p1/../removable", "1"},
    };
    const SysLeser leser = [&](const std::string& p) -> std::optional<std::string> {
        auto it = sys.find(p);
        if (it == sys.end()) return std::nullopt;
        return it->second;
    };
    struct Fall {
        const char* geraet;
        const char* dateisystem;
        Bild bild;
    };
    for (const Fall& f : {
             Fall{"/dev/sr0", "iso9660", Bild::CDRom},
             Fall{"/dev/sr1", "", Bild::CDRom},
             Fall{"/dev/loop3", "udf", Bild::CDRom},
             Fall{"/dev/fd0", "vfat", Bild::Floppy},
             Fall{"/dev/sdb1", "vfat", Bild::Removable},
             Fall{"/dev/sdb", "exfat", Bild::Removable},
             Fall{"/dev/mmcblk0p1", "vfat", Bild::Removable},
             Fall{"/dev/sda1", "ext4", Bild::Harddisk},
             Fall{"/dev/nvme0n1p2", "ext4", Bild::Harddisk},
             Fall{"server:/export", "nfs", Bild::Harddisk},
             Fall{"tmpfs", "tmpfs", Bild::Harddisk},
         }) {
        EXPECT_EQ(laufwerksart(f.geraet, f.dateisystem, leser), f.bild) << f.geraet;
    }
}

TEST(Laufwerke, RootComesFirstOnce) {
    const auto liste = laufwerke();
    ASSERT_FALSE(liste.empty());
    EXPECT_EQ(liste.front().wurzel, "/");
    for (std::size_t i = 1; i < liste.size(); ++i) EXPECT_NE(liste[i].wurzel, "/");
}

}  // namespace
}  // namespace vqx::ordnerbaum
