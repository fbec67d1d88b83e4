// The folder tree on a temporary tree of folders, offscreen.
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "foldertree/FolderTreeView.h"
#include "foldertree/ordnerlesen.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

namespace fs = std::filesystem;

// What the tree reported.
struct Mitschrift {
    explicit Mitschrift(FolderTreeView& baum) {
        QObject::connect(&baum, &FolderTreeView::PathChanged, [this](const QString& p) { pfade.push_back(p); });
        QObject::connect(&baum, &FolderTreeView::FehlerMeldung,
                         [this](int nr, const QString& t) { fehler.push_back({nr, t}); });
    }
    std::vector<QString> pfade;
    std::vector<std::pair<int, QString>> fehler;
};

class Baum : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* o : {"Daten/Aktien/2024/Jan", "Daten/Futures", "daten", "Leer"})
            fs::create_directories(tmp / o);
    }
    QString t(const std::string& rest = "") const { return QString::fromStdString(tmp.pfad() + rest); }
    QTreeWidgetItem* knoten(FolderTreeView& baum, const QString& pfad) const {
        for (QTreeWidgetItemIterator it(baum.Ordnerliste()); *it; ++it)
            if (baum.VollerPfad(*it) == pfad) return *it;
        return nullptr;
    }
    static void klicke(FolderTreeView& baum, QTreeWidgetItem* node) {
        baum.Ordnerliste()->scrollToItem(node);
        // On the start of the name: long rows reach beyond the view.
        const QRect r = baum.Ordnerliste()->visualItemRect(node);
        QTest::mouseClick(baum.Ordnerliste()->viewport(), Qt::LeftButton, {},
                          QPoint(std::max(r.left(), 0) + 8, r.center().y()));
    }
    test::TempOrdner tmp;
};

struct PfadFall {
    const char* name;
    const char* eingabe;  // appended to the temporary folder
    const char* erwartet;
};
void PrintTo(const PfadFall& f, std::ostream* os) { *os << f.eingabe; }

class PathSchreiben : public Baum, public ::testing::WithParamInterface<PfadFall> {};

TEST_P(PathSchreiben, SelectsTheDeepestExistingNodeAndReportsItOnce) {
    FolderTreeView baum;
    Mitschrift m(baum);
    baum.setzePath(t(GetParam().eingabe));
    const QString erwartet = t(GetParam().erwartet);
    ASSERT_EQ(m.pfade.size(), 1u);
    EXPECT_EQ(m.pfade[0], erwartet);
    EXPECT_EQ(baum.Path(), erwartet);
    EXPECT_EQ(baum.SelectedPath(), erwartet);
    ASSERT_TRUE(baum.SelectedNode());
    EXPECT_EQ(baum.SelectedNode(), baum.Ordnerliste()->currentItem());
    EXPECT_EQ(baum.SelectedNode()->text(0) + u'/', erwartet.mid(erwartet.lastIndexOf(u'/', -2) + 1));
    EXPECT_TRUE(m.fehler.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, PathSchreiben,
    ::testing::Values(PfadFall{"MitSchraegstrich", "/Daten/Aktien/", "/Daten/Aktien/"},
                      PfadFall{"OhneSchraegstrich", "/Daten/Aktien", "/Daten/Aktien/"},
                      PfadFall{"DoppelteSchraegstriche", "//Daten//Aktien", "/Daten/Aktien/"},
                      PfadFall{"Kleinschreibung", "/daten", "/daten/"},
                      PfadFall{"VierEbenen", "/Daten/Aktien/2024/Jan", "/Daten/Aktien/2024/Jan/"},
                      // missing folders: the deepest node on the way that exists
                      PfadFall{"FehltTiefer", "/Daten/fehlt/tiefer", "/Daten/"},
                      PfadFall{"FehltDirekt", "/fehlt", "/"},
                      // the letter case picks the folder; no other spelling stands in
                      PfadFall{"AndereSchreibung", "/DATEN/Aktien", "/"},
                      PfadFall{"NurKleinGeschrieben", "/daten/Aktien", "/daten/"}),
    [](const ::testing::TestParamInfo<PfadFall>& i) { return std::string(i.param.name); });

TEST_F(Baum, FoldersDifferingOnlyInCaseStayTwoNodes) {
    FolderTreeView baum;
    baum.setzePath(t());
    QTreeWidgetItem* ordner = baum.SelectedNode();
    ASSERT_TRUE(ordner);
    QStringList namen;
    for (int i = 0; i < ordner->childCount(); ++i) namen << ordner->child(i)->text(0);
    EXPECT_EQ(namen, (QStringList{"Daten", "daten", "Leer", "registry"}));
    EXPECT_NE(knoten(baum, t("/Daten/Futures/")), nullptr);
    EXPECT_EQ(knoten(baum, t("/daten/Futures/")), nullptr);
    for (int i = 0; i < ordner->childCount(); ++i)
        EXPECT_EQ(FolderTreeView::BildSchluessel(ordner->child(i)), "ClosedFolder");
}

TEST_F(Baum, EmptyPathDoesNothing) {
    FolderTreeView baum;
    Mitschrift m(baum);
    baum.setzePath("");
    EXPECT_TRUE(m.pfade.empty());
    EXPECT_EQ(baum.Path(), "");
    EXPECT_EQ(baum.SelectedPath(), "");
    baum.setzePath(t("/Leer"));
    baum.setzePath("");
    EXPECT_EQ(m.pfade.size(), 1u);
    EXPECT_EQ(baum.Path(), t("/Leer/"));
}

TEST_F(Baum, RootAndVolumes) {
    FolderTreeView baum;
    QTreeWidgetItem* wurzel = baum.Wurzel();
    EXPECT_EQ(wurzel->text(0), "Arbeitsplatz");
    EXPECT_EQ(baum.VollerPfad(wurzel), "Arbeitsplatz/");
    EXPECT_EQ(FolderTreeView::BildSchluessel(wurzel), "Computer");
    EXPECT_TRUE(wurzel->isExpanded());
    ASSERT_GE(wurzel->childCount(), 1);
    QTreeWidgetItem* system = wurzel->child(0);
    EXPECT_EQ(system->text(0), "/");
    EXPECT_EQ(baum.VollerPfad(system), "/");
    // The first level of a fixed volume is there from the start.
    EXPECT_GT(system->childCount(), 0);
    EXPECT_EQ(baum.VollerPfad(nullptr), "");

    // Clicking the root reports it, although it is no folder.
    Mitschrift m(baum);
    baum.show();
    const QRect r = baum.Ordnerliste()->visualItemRect(wurzel);
    QTest::mouseClick(baum.Ordnerliste()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(m.pfade.size(), 1u);
    EXPECT_EQ(m.pfade[0], "Arbeitsplatz/");
    EXPECT_EQ(baum.Path(), "Arbeitsplatz/");
}

TEST_F(Baum, ReadsOnDemandClickReadsAndReportsClosingReportsTheSelection) {
    FolderTreeView baum;
    baum.show();
    Mitschrift m(baum);
    baum.setzePath(t("/Daten"));
    // Opening Daten read one level below each of its children, no deeper.
    QTreeWidgetItem* aktien = knoten(baum, t("/Daten/Aktien/"));
    ASSERT_TRUE(aktien);
    QTreeWidgetItem* jahr = knoten(baum, t("/Daten/Aktien/2024/"));
    ASSERT_TRUE(jahr);
    EXPECT_EQ(jahr->childCount(), 0);

    // Opening Aktien looks one level further; a folder made meanwhile in a
    // folder already read is not seen.
    fs::create_directories(tmp / "Daten/Aktien/Neu");
    baum.Ordnerliste()->expandItem(aktien);
    EXPECT_EQ(jahr->childCount(), 1);
    EXPECT_EQ(knoten(baum, t("/Daten/Aktien/Neu/")), nullptr);
    klicke(baum, jahr);
    ASSERT_EQ(m.pfade.size(), 2u);
    EXPECT_EQ(m.pfade[1], t("/Daten/Aktien/2024/"));
    EXPECT_EQ(baum.Path(), t("/Daten/Aktien/2024/"));

    // The keyboard moves the selection as a click does.
    QTest::keyClick(baum.Ordnerliste(), Qt::Key_Up);
    ASSERT_EQ(m.pfade.size(), 3u);
    EXPECT_EQ(m.pfade[2], t("/Daten/Aktien/"));

    // Closing a branch that holds the selection selects the closed node.
    baum.setzePath(t("/Daten/Aktien/2024"));
    QTreeWidgetItem* daten = knoten(baum, t("/Daten/"));
    baum.Ordnerliste()->collapseItem(daten);
    EXPECT_EQ(m.pfade.back(), t("/Daten/"));
    EXPECT_EQ(baum.Path(), t("/Daten/"));
}

// Runs the block as another user when the test runs as root, for whom no
// folder is unreadable; the temporary tree is handed to that user.
class AlsNormalerBenutzer {
public:
    explicit AlsNormalerBenutzer(const std::string& baum) {
        if (::geteuid() != 0) return;
        for (const auto& e : fs::recursive_directory_iterator(baum))
            (void)!::chown(e.path().c_str(), 65534, 65534);
        (void)!::chown(baum.c_str(), 65534, 65534);
        gewechselt_ = ::seteuid(65534) == 0;
    }
    ~AlsNormalerBenutzer() {
        if (gewechselt_) (void)!::seteuid(0);
    }
    bool ok() const { return ::geteuid() != 0; }

private:
    bool gewechselt_ = false;
};

TEST_F(Baum, UnreadableFolderIsReportedAndReadAgainLater) {
    fs::create_directories(tmp / "Daten/Gesperrt/Innen");
    AlsNormalerBenutzer benutzer(tmp.pfad());
    if (!benutzer.ok()) GTEST_SKIP() << "no user without the right to read every folder";
    ASSERT_EQ(::chmod((tmp / "Daten/Gesperrt").c_str(), 0), 0);

    FolderTreeView baum;
    baum.show();
    Mitschrift m(baum);
    baum.setzePath(t("/Daten"));
    const QString gesperrt = t("/Daten/Gesperrt/");
    // Looking ahead below Daten stays silent; the folder is there, empty.
    EXPECT_TRUE(m.fehler.empty());
    QTreeWidgetItem* node = knoten(baum, gesperrt);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->childCount(), 0);

    klicke(baum, node);
    ASSERT_EQ(m.fehler.size(), 1u);
    EXPECT_EQ(m.fehler[0].first, 70);
    EXPECT_EQ(m.fehler[0].second,
              "Fehler beim Lesen des Ordners " + gesperrt + " aufgetreten: Zugriff verweigert");
    EXPECT_EQ(node->childCount(), 0);
    // The click is reported all the same.
    EXPECT_EQ(m.pfade.back(), gesperrt);

    ASSERT_EQ(::chmod((tmp / "Daten/Gesperrt").c_str(), 0755), 0);
    klicke(baum, node);
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->child(0)->text(0), "Innen");
    EXPECT_EQ(m.fehler.size(), 1u);
}

TEST_F(Baum, ChooserModeShowsTheErrorInsteadOfRaisingIt) {
    fs::create_directories(tmp / "Daten/Gesperrt/Innen");
    AlsNormalerBenutzer benutzer(tmp.pfad());
    if (!benutzer.ok()) GTEST_SKIP() << "no user without the right to read every folder";
    ASSERT_EQ(::chmod((tmp / "Daten/Gesperrt").c_str(), 0), 0);
    test::Beantworter antworten;

    FolderTreeView baum(nullptr, FolderTreeView::Fehlermodus::Meldung);
    Mitschrift m(baum);
    baum.setzePath(t("/Daten/Gesperrt"));
    EXPECT_TRUE(m.fehler.empty());
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Fehler beim Lesen des Ordners aufgetreten: Zugriff verweigert");
    EXPECT_EQ(antworten.fragen[0].stil, 16);  // OK with the critical-stop icon
    EXPECT_EQ(baum.Path(), t("/Daten/Gesperrt/"));
    ::chmod((tmp / "Daten/Gesperrt").c_str(), 0755);
}

TEST_F(Baum, DeviceNotReadyHasItsTwoLineTextInBothModes) {
    fs::create_directories(tmp / "Stick/Kurse");
    const QString stick = t("/Stick/");
    const QString text = "Auf Ordner " + stick + " kann nicht zugegriffen werden.\r\nDas Laufwerk ist nicht bereit.";
    io::setzeOeffnungsfehler(stick.toStdString(), ENOMEDIUM);
    struct Aufheben {
        ~Aufheben() { io::setzeOeffnungsfehler("", 0); }
    } aufheben;
    test::Beantworter antworten;
    {
        FolderTreeView baum;
        baum.show();
        Mitschrift m(baum);
        baum.setzePath(t());
        QTreeWidgetItem* node = knoten(baum, stick);
        ASSERT_TRUE(node);
        klicke(baum, node);
        ASSERT_EQ(m.fehler.size(), 1u);
        EXPECT_EQ(m.fehler[0].first, 68);
        EXPECT_EQ(m.fehler[0].second, text);
        EXPECT_EQ(node->childCount(), 0);
    }
    {
        FolderTreeView baum(nullptr, FolderTreeView::Fehlermodus::Meldung);
        baum.setzePath(t("/Stick/Kurse"));
        EXPECT_EQ(baum.Path(), stick);
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(antworten.fragen[0].text, text.toStdString());
        EXPECT_EQ(antworten.fragen[0].stil, 16);
    }
}

// A name that is not UTF-8 cannot become a path that leads back to it.
TEST_F(Baum, FolderNameThatIsNoTextIsLeftOutOrEndsTheReadingWithAMessage) {
    test::Beantworter antworten;
    for (auto modus : {FolderTreeView::Fehlermodus::Ereignis, FolderTreeView::Fehlermodus::Meldung}) {
        fs::remove_all(tmp / "Leer");
        fs::create_directories(tmp / "Leer");
        FolderTreeView baum(nullptr, modus);
        baum.show();
        Mitschrift m(baum);
        baum.setzePath(t());
        QTreeWidgetItem* leer = knoten(baum, t("/Leer/"));
        ASSERT_TRUE(leer);
        ASSERT_EQ(leer->childCount(), 0);
        // Filled after the tree read it.
        for (const char* o : {"/Leer/a", "/Leer/b\xff", "/Leer/c"}) fs::create_directories(tmp.pfad() + o);
        klicke(baum, leer);
        QStringList namen;
        for (int i = 0; i < leer->childCount(); ++i) namen << leer->child(i)->text(0);
        if (modus == FolderTreeView::Fehlermodus::Ereignis) {
            EXPECT_EQ(namen, (QStringList{"a", "c"}));
            EXPECT_TRUE(antworten.fragen.empty());
        } else {
            EXPECT_EQ(namen, QStringList{"a"});
            ASSERT_EQ(antworten.fragen.size(), 1u);
            EXPECT_EQ(antworten.fragen[0].text.rfind("Beim Einlesen des Verzeichnisses ist ein Fehler aufgetreten:", 0),
                      0u);
            EXPECT_EQ(antworten.fragen[0].stil, 0);
        }
        EXPECT_TRUE(m.fehler.empty());
    }
}

}  // namespace
}  // namespace vqx
