// The program ends (a quit signal, the tray's "Beenden") while a command
// waits for a slow server: what the title list keeps, that nothing is said or
// started afterwards; and an edit or a deletion of a title whose own
// activation waits.
#include "core/titelliste.h"
#include "dde/tests/hilfe.h"
#include "dde/titelbefehle.h"
#include "dde/titeleingabe.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;
namespace B = vqx::dde::Titelbefehle;
namespace E = vqx::dde::Titeleingabe;

class BeendenTest : public DDETest {
protected:
    void SetUp() override {
        DDETest::SetUp();
        H::FreierSpeicher = [](std::int32_t) { return true; };
        srv.setze("Anders", "7");
        srv.setze("Dritter", "8");
    }
    // Runs `was` once, in the first turn of a wait in which `wann` holds.
    void imWarten(std::function<bool()> wann, std::function<void()> was) {
        pumpe.jedeRunde = [wann = std::move(wann), was = std::move(was), getan = false]() mutable {
            if (getan || !wann()) return;
            getan = true;
            was();
        };
    }
    // The advise starts sent so far.
    int starts() const { return dde.zaehler.advStart; }
    // Each saved title: WKN -> (active, recording, name, close link).
    struct Gespeichert {
        bool aktiv, schreibt;
        std::string name, kurs;
    };
    std::map<std::string, Gespeichert> gespeichert() {
        std::map<std::string, Gespeichert> r;
        Wert liste;
        if (titellistendatei::lese(H::Titellistenpfad(), H::Titellistenkennung, liste) !=
            titellistendatei::Ergebnis::Geladen)
            return r;
        if (!liste.istFeld()) return r;
        for (std::int32_t i = 1; i <= liste.obereGrenze(); ++i) {
            const Wert& a = liste[i];
            r[a[2].alsText()] = {a[27].alsBool(), a[28].alsBool(), a[1].alsText(),
                                 H::BildeLinktext(DDELink(a[4]))};
        }
        return r;
    }
    std::shared_ptr<clDDETitelObjekt> aktiv(const std::string& wkn) {
        auto t = titel(wkn);
        EXPECT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        return t;
    }
};

TEST_F(BeendenTest, AQuitWhileTitlesAreActivatedSavesThemAsTheyWereAndSaysNothing) {
    const struct {
        const char* was;
        std::function<void()> aktiviere;
    } faelle[] = {
        {"Aktivieren", [] { B::Aktiviere({"B", "C"}); }},
        {"automatisch", [] { H::AutoAktivierungsVersuch(); }},
    };
    for (const auto& f : faelle) {
        H::NeuerLauf();
        DDEModul::SetzeDDE(&dde);
        ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
        H::FreierSpeicher = [](std::int32_t) { return true; };
        antworten.fragen.clear();
        srv.verzoegerung = 0;
        aktiv("A");
        titel("B", "Anders");  // loops of their own: each start waits
        titel("C", "Dritter");
        srv.verzoegerung = 1000;
        const int vorher = starts();
        imWarten([&] { return starts() == vorher + 1; }, [] { H::BeendeDDE(); });  // while B waits
        f.aktiviere();
        pumpe.jedeRunde = nullptr;
        EXPECT_TRUE(antworten.fragen.empty()) << f.was << ": " << antworten.fragen.front().text;
        EXPECT_EQ(starts(), vorher + 1) << f.was;  // C was not tried
        const auto liste = gespeichert();
        ASSERT_EQ(liste.size(), 3u) << f.was;
        EXPECT_TRUE(liste.at("A").aktiv && liste.at("A").schreibt) << f.was;
        EXPECT_FALSE(liste.at("B").aktiv || liste.at("C").aktiv) << f.was;
        EXPECT_FALSE(std::filesystem::exists(pfad("B"))) << f.was;
        EXPECT_EQ(DDEModul::DDEInstanz, 0u) << f.was;
    }
}

TEST_F(BeendenTest, AQuitWhileOkReactivatesAnEditedTitleKeepsItAsItWasBeforeOk) {
    auto a = aktiv("A");
    Hauptmodul::SpeichereTitelliste();
    E::Eingaben e = E::SetzeEinstellungen(*a);
    e.TitelName = "Neuer Name";
    e.CloseLink = "Srv|Thema!Anders";
    srv.verzoegerung = 1000;
    antworten.antworten = {meldung::ErgebnisJa};  // go on although it is active
    const int vorher = starts();
    imWarten([&] { return starts() == vorher + 1; }, [] { H::BeendeDDE(); });  // the new link's start
    const E::OkErgebnis ok = E::Okay(e, "A");
    EXPECT_FALSE(ok.fertig);
    EXPECT_EQ(antworten.fragen.size(), 1u);  // only the question before the quit
    const auto liste = gespeichert();
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_TRUE(liste.at("A").aktiv);
    EXPECT_TRUE(liste.at("A").schreibt);
    EXPECT_EQ(liste.at("A").name, "Titel A");
    EXPECT_EQ(liste.at("A").kurs, "Srv|Thema!Kurs");
}

TEST_F(BeendenTest, AQuitDuringTheLinkTestKeepsThePausedTitleAsItWas) {
    auto a = aktiv("A");
    E::Eingaben e = E::SetzeEinstellungen(*a);
    e.CloseLink = "Srv|Thema!Anders";
    srv.verzoegerung = 1000;
    antworten.antworten = {meldung::ErgebnisJa};  // pause it for the test
    const int vorher = starts();
    imWarten([&] { return starts() == vorher + 1; }, [] { H::BeendeDDE(); });  // the test title's start
    E::Linktest(e, "A");
    EXPECT_EQ(antworten.fragen.size(), 1u);  // no result told after the quit
    const auto liste = gespeichert();
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_TRUE(liste.at("A").aktiv);
    EXPECT_TRUE(liste.at("A").schreibt);
    EXPECT_EQ(liste.at("A").kurs, "Srv|Thema!Kurs");
}

TEST_F(BeendenTest, ATitleWhoseActivationWaitsIsNeitherEditedNorDeleted) {
    const struct {
        const char* was;
        std::function<bool()> befehl;  // true: the title was changed or removed
        bool bleibt;                   // still in the collection afterwards
    } faelle[] = {
        {"Einstellen",
         [] {
             E::Eingaben e = E::SetzeEinstellungen(*H::Titel.finde("B"));
             e.CloseLink = "Srv|Thema!Anders";
             return E::Okay(e, "B").fertig;
         },
         true},
        {"Löschen", [] { return B::Loesche({"B"}); }, true},
        // Taken out by any other road: the activation gives up.
        {"entfernt", [] { return H::Titel.entferne("B") != nullptr; }, false},
    };
    for (const auto& f : faelle) {
        H::NeuerLauf();
        DDEModul::SetzeDDE(&dde);
        ASSERT_EQ(DDEModul::InitialisiereDDE(), ddeml::DMLERR_NO_ERROR);
        H::FreierSpeicher = [](std::int32_t) { return true; };
        H::Anzeige.ZeileEntfernen = [this](const std::string& k) { zeilen.erase(k); };
        antworten.fragen.clear();
        antworten.antworten = {meldung::ErgebnisJa};
        srv.verzoegerung = 0;
        std::filesystem::remove(pfad("B"));
        auto b = titel("B");
        srv.verzoegerung = 500;
        bool geaendert = true;
        imWarten([&] { return b->Verbindet(); }, [&] { geaendert = f.befehl(); });
        B::Aktiviere({"B"});
        pumpe.jedeRunde = nullptr;
        EXPECT_EQ(H::Titel.haelt(b), f.bleibt) << f.was;
        if (f.bleibt) {
            EXPECT_FALSE(geaendert) << f.was;
            ASSERT_FALSE(antworten.fragen.empty()) << f.was;
            EXPECT_EQ(antworten.fragen[0].text, E::TitelWirdAktiviert) << f.was;
            EXPECT_TRUE(b->Aktiv && b->WriteToFile()) << f.was;
            EXPECT_EQ(H::BildeLinktext(b->CloseLink), "Srv|Thema!Kurs") << f.was;
        } else {
            EXPECT_FALSE(b->Aktiv) << f.was;
            EXPECT_FALSE(std::filesystem::exists(pfad("B"))) << f.was;
        }
        // Whatever came, no loop or conversation is left behind.
        srv.verzoegerung = 0;
        b->DDETrennen();
        EXPECT_EQ(dde.schleifen(), 0u) << f.was;
        EXPECT_EQ(dde.gespraeche(), 0u) << f.was;
    }
}

}  // namespace
