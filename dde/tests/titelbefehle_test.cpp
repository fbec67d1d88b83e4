// The main window's title commands without the window: activation and its
// one message, deactivation, deletion with the files left, the overview and
// the sort order of a header click.
#include "dde/tests/hilfe.h"
#include "dde/titelbefehle.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;
namespace B = vqx::dde::Titelbefehle;

// Runs the title commands against the row map and the scripted answers of DDETest. SetUp has to
// run the base first and then put its own hooks in place: one answers the free-space question from
// freiKB, the other erases a row from zeilen. A test makes its titles with zeile(), calls a
// command with their WKNs and compares titles, rows and messages afterwards.
class TitelbefehleTest : public DDETest {
protected:
    void SetUp() override {
        DDETest::SetUp();
        // The lambda reads freiKB at the time of the call, so a test changes the free space by
        // assigning the member: 999 against a limit of 1000 gives false.
        H::FreierSpeicher = [this](std::int32_t grenze) { return freiKB >= grenze; };
        H::Anzeige.ZeileEntfernen = [this](const std::string& k) { zeilen.erase(k); };
        srv.setze("Fehlt", "");
    }
    // A title with a row, as the window shows it.
    std::shared_ptr<clDDETitelObjekt> zeile(const std::string& wkn, const std::string& server = "Srv") {
        // Only column 1 is filled; the status columns stay empty until a command or the test
        // itself writes them.
        auto t = titel(wkn, "Kurs", server);
        zeilen[H::Zeilenschluessel(wkn)][1] = wkn;
        return t;
    }
    std::int64_t freiKB = 1'000'000;
};

TEST_F(TitelbefehleTest, ActivationTellsFailuresOnceWithTheRightLead) {
    const std::string fehlt = DDEModul::ErmittleDDEFehlertext(ddeml::DMLERR_NO_CONV_ESTABLISHED);
    struct Fall {
        // "Srv" accepts a conversation, "Weg" does not.
        std::vector<std::string> server;  // "": already active
        std::string kopf;                 // empty: no message
    } faelle[] = {
        {{"Srv"}, ""},
        {{"Weg"}, "Der markierte Titel konnte nicht aktiviert werden:"},
        {{"Srv", "Weg", "Srv"}, "Einige der markierten Titel konnten nicht aktiviert werden:"},
        {{"Weg", "Weg", "Weg"}, "Die markierten Titel konnten nicht aktiviert werden:"},
        {{"", "Weg"}, "Der markierte Titel konnte nicht aktiviert werden:"},  // only one was tried
    };
    // The counter runs on over all cases, so WKNs never repeat while the titles of earlier cases
    // are still listed. T1 is the connected title of the first case and is used again after the
    // loop.
    int n = 0;
    for (const auto& f : faelle) {
        antworten.fragen.clear();
        std::vector<std::string> wkns;
        for (const auto& s : f.server) {
            const std::string wkn = "T" + std::to_string(++n);
            auto t = zeile(wkn, s.empty() ? "Srv" : s);
            if (s.empty()) {
                // An already active title is set up with its recording off, so the check after the
                // command shows that Aktiviere switches recording on even where nothing has to be
                // connected.
                ASSERT_TRUE(t->DDEVerbinden());
                t->WriteToFile(false);
                zeilen[H::Zeilenschluessel(wkn)][spalte::DDEStatus] = "Aktiv";
            }
            wkns.push_back(wkn);
        }
        B::Aktiviere(wkns);
        if (f.kopf.empty()) {
            EXPECT_TRUE(antworten.fragen.empty());
        } else {
            ASSERT_EQ(antworten.fragen.size(), 1u) << f.kopf;
            // The error text appears once however many titles failed: three times "Weg" still
            // gives one lead, "\r" and one reason.
            EXPECT_EQ(antworten.fragen[0].text, f.kopf + "\r" + fehlt);
        }
        for (const auto& wkn : wkns) {
            auto t = H::Titel.finde(wkn);
            EXPECT_EQ(t->WriteToFile(), t->Aktiv) << wkn;
            EXPECT_EQ(zeilen["Key-" + wkn][spalte::DDEStatus], t->Aktiv ? "Aktiv" : "Inaktiv") << wkn;
        }
    }

    // An active title only has its recording switched on, without a word to
    // the server.
    auto a = H::Titel.finde("T1");
    a->WriteToFile(false);
    // The length of the DDE log is compared before and after, which proves that no transaction
    // took place.
    const auto transaktionen = dde.protokoll.size();
    B::Aktiviere({"T1"});
    EXPECT_TRUE(a->WriteToFile());
    EXPECT_EQ(zeilen["Key-T1"][spalte::Datenstrom], "Aktiv");
    EXPECT_EQ(dde.protokoll.size(), transaktionen);

    // Below 1000 KB only the message.
    B::Deaktiviere({"T1"});
    EXPECT_FALSE(a->Aktiv);
    EXPECT_EQ(zeilen["Key-T1"][spalte::DDEStatus], "Inaktiv");
    antworten.fragen.clear();
    // One below the limit. T1 was deactivated before, so without the space check it would have
    // become active again.
    freiKB = 999;
    B::Aktiviere({"T1"});
    EXPECT_FALSE(a->Aktiv);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Der verwendete Datenträger (Laufwerk " + tmp.ordner() + "RealtimeData)", 0),
              0u);
}

TEST_F(TitelbefehleTest, DeletingMarkedRowsKeepsTheirTickFiles) {
    for (const char* wkn : {"A", "B", "C", "D", "E"}) zeile(wkn);
    ASSERT_TRUE(H::Titel.finde("B")->DDEVerbinden());
    H::Titel.finde("B")->WriteToFile(true);
    // Timer, message round and file output have to run in this order to give B a tick file;
    // without contents the comparison after the deletion would prove nothing.
    H::Zeitgeber().Lauf();
    runde();
    H::Titel.finde("B")->UpdateFileOutput();
    const auto datei = this->datei("B");
    ASSERT_FALSE(datei.empty());

    antworten.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(B::Loesche({"B", "D"}));
    EXPECT_EQ(H::Titel.Count(), 5u);

    antworten.antworten = {meldung::ErgebnisJa};
    // B is connected, A and D are not, so one call covers both kinds.
    EXPECT_TRUE(B::Loesche({"A", "B", "D"}));
    EXPECT_EQ(H::Titel.Count(), 2u);
    EXPECT_EQ(zeilen.size(), 2u);
    EXPECT_TRUE(zeilen.count("Key-C") && zeilen.count("Key-E"));
    // All five titles share this link. If it is still listed, exactly the two remaining titles may
    // hang on it.
    EXPECT_FALSE(H::Links.enthaelt("Srv|Thema!Kurs") && H::Links.titel("Srv|Thema!Kurs")->size() != 2u);
    EXPECT_EQ(dde.schleifen(), 0u);
    EXPECT_EQ(this->datei("B"), datei);
    // The list file holds the two that stay.
    H::NeuerLauf();
    H::LadeTitelliste();
    EXPECT_EQ(H::Titel.Count(), 2u);
}

TEST_F(TitelbefehleTest, OverviewInRowOrderAndHeaderClicks) {
    EXPECT_EQ(B::Uebersicht({}), "");
    auto a = zeile("A");
    auto b = zeile("B");
    // The order is that of the argument, not of creation. The unknown X leaves no gap, and the
    // last block also ends with two line breaks.
    EXPECT_EQ(B::Uebersicht({"B", "X", "A"}), b->GetProtokoll() + "\r\n\r\n" + a->GetProtokoll() + "\r\n\r\n");

    // Clicks in turn, and the order after each.
    B::Sortierung s;
    EXPECT_FALSE(s.an);
    const struct {
        int klick, spalte;
        bool absteigend;
    } klicks[] = {{1, 1, false}, {1, 1, true}, {1, 1, false}, {3, 3, false}, {3, 3, true}, {0, 0, false}};
    // The same column again flips the direction, another column starts ascending: 1 up, 1 down, 1
    // up, 3 up, 3 down, 0 up.
    for (const auto& k : klicks) {
        s.klick(k.klick);
        EXPECT_TRUE(s.an);
        EXPECT_EQ(s.spalte, k.spalte);
        EXPECT_EQ(s.absteigend, k.absteigend) << k.klick;
    }
}

}  // namespace
