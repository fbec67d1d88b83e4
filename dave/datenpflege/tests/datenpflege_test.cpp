// The data-maintenance run: requests, the answer's lines and their filters,
// the time-out, cancel, late lines of an earlier title, the start rules, the
// unload, a long answer; against a socket the test drives and against
// simsino on loopback (a gap filled byte for byte, slow history).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>
#include <charconv>

#include "core/tickfile/journal.h"
#include "dave/datenpflege/anbindung.h"
#include "dave/datenpflege/frmDatenpflegeFortschritt.h"
#include "dave/datenpflegelauf.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"
#include "platform/testereignisse.h"
#include "platform/zeitpunkt.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// A view that remembers what it was shown.
class Anzeige final : public DatenpflegeAnsicht {
  public:
    std::vector<std::string> status, kursart, titel;
    int versteckt = 0;
    // Called with each progress value if set. Tests use it to act from inside a merge, for example
    // to move the clock or end the process.
    std::function<void(float)> beiWert;
    void ZeigeTitel(const std::string& t) override { titel.push_back(t); }
    void ZeigeKursart(const std::string& t) override { kursart.push_back(t); }
    void ZeigeDatum(const std::string&) override {}
    void ZeigeStatus(const std::string& t) override { status.push_back(t); }
    void Verstecke() override { ++versteckt; }
    void setzeMaximum(float) override {}
    void setzeWert(float w) override {
        if (beiWert) beiWert(w);
    }
    void setzeAbbruchAktiv(bool) override {}
};

// Notes the questions and whether a run still counted as running at each.
class DaveFrageProbe final : public Meldungsanzeige {
  public:
    // Installs itself as the message display for its lifetime and puts the former one back at the
    // end. A copy would restore it a second time, so copying is ruled out.
    DaveFrageProbe() : vorher_(meldungsanzeige()) { setzeMeldungsanzeige(this); }
    ~DaveFrageProbe() override { setzeMeldungsanzeige(vorher_); }
    DaveFrageProbe(const DaveFrageProbe&) = delete;
    DaveFrageProbe& operator=(const DaveFrageProbe&) = delete;
    int zeige(const std::string& text, int stil, int) override {
        fragen.push_back(text);
        // Read at the moment of the question; with several questions the value of the last one
        // stays.
        liefBeiFrage = M::DatenpflegeLaeuft;
        // Answers with the default of the box style, so that no test waits for a user.
        return Standardergebnis(stil);
    }
    int zeigeSystem(const std::string& text, int stil) override { return zeige(text, stil, 0); }
    std::vector<std::string> fragen;
    bool liefBeiFrage = false;

  private:
    Meldungsanzeige* vorher_;
};

std::string punktzahl(double x) {
    char b[40];
    // Without a precision, to_chars writes the shortest text that reads back as the same number,
    // with a point in every locale: 12.5 gives "12.5" and 10 gives "10".
    const auto [e, f] = std::to_chars(b, b + sizeof b, x);
    return std::string(b, e);
}

std::string zeile(const std::string& symbol, const std::string& boerse, double ole, double preis,
                  double groesse) {
    // The platform stamps the instant of this local time (ms since 1970 UTC).
    const auto ms = unixMsAusOle(ole);
    // One trade of the history as it comes over the wire. A price of 10 and a size of 1 end the
    // line with PRICE=10, SIZE=1 and TYPE=LAST.
    return "T|EXCHANGE=" + boerse + "|SYMBOL=" + symbol + "|TIME=" + std::to_string(ms) +
           "|PRICE=" + punktzahl(preis) + "|SIZE=" + punktzahl(groesse) + "|TYPE=LAST\n";
}

class Lauf : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // The expected request texts are written for an offset of 0: a start at 09:00 must appear
        // as STARTTIME=090000.
        M::UTCVersatz = 0;
    }
    // Starts a run over the titles with the socket of the test, connected.
    void starte(Datenpflegeauftrag a) {
        lauf = DaveDatenpflegelauf::Erzeuge(hand.neu());
        lauf->setzeAnsicht(&anzeige);
        lauf->StarteBackfill(a, [this](const Datenpflegebilanz& b) {
            ++enden;
            bilanz = b;
        });
        // The test's socket connects when told to. The turns of pumpe() then let the run notice it
        // and send its first request.
        hand.verbinde();
        pumpe();
    }
    // Takes the place of the form's timer: five rounds of pending events, each followed by a step
    // of the run. Several rounds are needed because one step can leave work for the next turn.
    void pumpe() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            if (lauf) lauf->Zeitgeber();
        }
    }
    std::vector<std::string> anfragen() const {
        std::vector<std::string> r;
        // Keeps the history requests and leaves out the greeting and other lines, so tests can
        // count how many titles were asked for.
        for (const auto& z : hand.gesendet())
            if (z.rfind("HQR|", 0) == 0) r.push_back(z);
        return r;
    }
    // SAP@ETR with 100 ticks from `s` on, and a main window whose data
    // maintenance runs in pane 2 on the test's socket.
    std::unique_ptr<Dave_Hauptfenster> hauptfensterMitDatenpflege(double s) {
        auto t = titel("SAP", "ETR");
        // One tick per second: i / 86400 is i seconds as a fraction of a day.
        for (int i = 0; i < 100; ++i) M::SchreibeTick(*t, 1, s + i / 86400.0, 100, 1);
        auto fenster = std::make_unique<Dave_Hauptfenster>(nullptr, Sockethand().neu());
        fenster->Programmende = [] {};
        InstalliereDatenpflege(*fenster);
        // Replaces just the factory after the installation. The pane hooks stay the real ones,
        // while the run talks to the socket in hand; the window itself gets another socket.
        M::Datenpflegeanbindung.ErzeugeFenster = [this] {
            return std::make_shared<DaveDatenpflegefenster>(DaveDatenpflegelauf::Erzeuge(hand.neu()));
        };
        return fenster;
    }
    std::string pfad(const std::string& name) const { return M::Datenordner + "Aktien/" + name; }
    // An order as the user's dialog gives it, with Startdatum and trades switched on. Tests of
    // automatic runs fill AutoDatenPflegeStart instead and leave IsManuelleDatenpflege alone.
    Datenpflegeauftrag manuell(std::vector<std::shared_ptr<clTitelobjekt>> titel, double start) {
        Datenpflegeauftrag a;
        a.cAktualTitel = std::move(titel);
        a.Startdatum = start;
        a.KursBezahlt = true;
        a.IsManuelleDatenpflege = true;
        return a;
    }

    Sockethand hand;
    // Declared before lauf and so destroyed after it: the run has been given a plain pointer to
    // this view.
    Anzeige anzeige;
    std::shared_ptr<DaveDatenpflegelauf> lauf;
    int enden = 0;
    Datenpflegebilanz bilanz;
    // The reference moment for the fixed dates in the tests: 13.11.2023 at 10:00, so one hour
    // earlier is asked for as 20231113 and 090000.
    const double jetzt = oleDatum(2023, 11, 13) + oleZeit(10, 0, 0);
};

}  // namespace

TEST_F(Lauf, NurHqeSpeichertNichtsUndFragtNichts) {
    auto t = titel("SAP", "ETR");
    starte(manuell({t}, jetzt - oleZeit(1, 0, 0)));
    EXPECT_EQ(hand.gesendet().front(), "CI|REV=2.0|NAME=Kelmoran-VQX-Backfill\n");
    ASSERT_EQ(anfragen().size(), 1u);
    EXPECT_EQ(anfragen()[0],
              "HQR|SYMBOL=SAP|EXCHANGE=ETR|STARTDATE=20231113|STARTTIME=090000|GRANULARITY=0\n");
    EXPECT_TRUE(M::DatenpflegeLaeuft);
    // The answer is just the end line, with no trade before it.
    hand.empfange("SI|NAME=sim\nHQE|SYMBOL=SAP|EXCHANGE=ETR\n");
    pumpe();
    EXPECT_EQ(hand.gesendet().back(), "APIFORMAT|T=BARE|INST=SYMBOL\n");
    EXPECT_EQ(enden, 1);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    EXPECT_FALSE(lauf->Laeuft());
    EXPECT_TRUE(antworten.fragen.empty());
    // An empty answer must not even create the file.
    EXPECT_FALSE(dateiExistiert(pfad("SAP@ETR.VQX")));
    EXPECT_GE(anzeige.versteckt, 1);
}

// The wire is Windows-1252, the title's symbol UTF-8: the same bytes are
// not the same symbol where a byte is above 127.
TEST_F(Lauf, SymbolMitUmlautNachZeichenVerglichen) {
    auto t = titel("M\u00DCNCHEN", "ETR");
    const double s = jetzt - oleZeit(1, 0, 0);
    starte(manuell({t}, s));
    // The first two lines match, since symbols are compared as characters and without regard to
    // case. In the third the two UTF-8 bytes of the umlaut read as two Windows-1252 characters, so
    // the line belongs to another symbol.
    hand.empfange(zeile("M\xDC" "NCHEN", "ETR", s + oleZeit(0, 0, 1), 10, 1) +   // Windows-1252
                  zeile("m\xFC" "nchen", "etr", s + oleZeit(0, 0, 2), 11, 1) +   // other case
                  zeile("M\u00DCNCHEN", "ETR", s + oleZeit(0, 0, 3), 12, 1) +  // UTF-8 bytes
                  "HQE\n");
    pumpe();
    ASSERT_EQ(enden, 1);
    const auto r = saetze(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, M::kursart::Bezahlt));
    // The prices 10 and 11 are stored; 12 is the one line counted as foreign.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FLOAT_EQ(r[1].Kurs, 11.f);
    EXPECT_EQ(bilanz.fremdeZeilen, 1u);
}

TEST_F(Lauf, PreisVolumenUndStartfilter) {
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    // The two titles have opposite settings and get the same answer. SAP drops zero volume and
    // uses the default for prices; BAS accepts prices of 0 and below and shifts its times by two
    // seconds.
    a->KeinNullVolumen = true;
    b->NegativeWerteErlaubt = true;
    b->ZeitKorrektur = oleZeit(0, 0, 2);
    const double s = jetzt - oleZeit(1, 0, 0);
    starte(manuell({a, b}, s));
    auto antwort = [&](const std::string& sym) {
        // One second too early for both titles. With its correction BAS would reach s plus one
        // second, yet it gets no record from this line, so the start is compared with the time
        // before the correction.
        return zeile(sym, "ETR", s - oleZeit(0, 0, 1), 10, 5) +  // before the start
               zeile(sym, "ETR", s, 0, 5) +                      // price 0
               zeile(sym, "ETR", s + oleZeit(0, 0, 1), -2, 5) +  // negative
               zeile(sym, "ETR", s + oleZeit(0, 0, 2), 11, 0) +  // volume 0
               "T|SYMBOL=" + sym + "|EXCHANGE=etr|TIME=" +
               std::to_string(unixMsAusOle(s) + 3000) +
               "|PRICE=12.5|SIZE=7\n"  // no TYPE: a trade; exchange in other case
               + "HQE|SYMBOL=" + sym + "|EXCHANGE=ETR\n";
    };
    hand.empfange(antwort("SAP"));
    pumpe();
    // Sent after pumpe() has moved the run on to BAS. Sent together with SAP's answer, these lines
    // could meet the wrong request.
    hand.empfange(antwort("BAS"));
    pumpe();
    ASSERT_EQ(enden, 1);
    const auto sa = saetze(pfad("SAP@ETR.VQX"));
    // Of the five lines only the last one, at 12.5, remains for SAP.
    ASSERT_EQ(sa.size(), 1u);  // zero volume dropped, price 0 and negative dropped
    EXPECT_FLOAT_EQ(sa[0].Kurs, 12.5f);
    const auto sb = saetze(pfad("BAS@ETR.VQX"));
    ASSERT_EQ(sb.size(), 4u);  // prices of 0 and below allowed, volume 0 kept
    EXPECT_FLOAT_EQ(sb[0].Kurs, 0.f);
    EXPECT_FLOAT_EQ(sb[1].Kurs, -2.f);
    EXPECT_FLOAT_EQ(sb[2].Volumen, 0.f);
    // The first BAS record is the trade at s, stored two seconds later. The tolerance of 1e-7 days
    // is about 9 ms.
    EXPECT_NEAR(sb[0].Zeitpunkt, s + oleZeit(0, 0, 2), 1e-7);  // the time correction added
    EXPECT_EQ(anfragen().size(), 2u);
    // Both requests with the one start of the run.
    EXPECT_EQ(anfragen()[1],
              "HQR|SYMBOL=BAS|EXCHANGE=ETR|STARTDATE=20231113|STARTTIME=090000|GRANULARITY=0\n");
}

TEST_F(Lauf, AbbruchNach500FragtUndNeinSpeichertNichts) {
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    const double s = jetzt - oleZeit(1, 0, 0);
    starte(manuell({a, b}, s));
    std::string daten;
    for (int i = 0; i < 500; ++i) daten += zeile("SAP", "ETR", s + oleZeit(0, 0, i), 10, 1);
    hand.empfange(daten);
    pumpe();
    EXPECT_EQ(lauf->Empfangen(), 500u);
    // Used in this order: yes to cancelling, no to saving.
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    EXPECT_TRUE(lauf->FrageAbbruch());
    pumpe();
    ASSERT_EQ(antworten.fragen.size(), 2u);
    EXPECT_EQ(antworten.fragen[0].text, "Datenpflege jetzt abbrechen?");
    EXPECT_EQ(antworten.fragen[1].text, "Bereits empfangene Daten speichern?");
    EXPECT_EQ(enden, 1);
    // The 500 trades were held back until the decision, so refusing them leaves no file.
    EXPECT_FALSE(dateiExistiert(pfad("SAP@ETR.VQX")));
    EXPECT_EQ(anfragen().size(), 1u);  // the second title is not asked for
}

TEST_F(Lauf, ZeitueberschreitungUndSpaeteZeilenNieImNaechstenTitel) {
    M::Optionen.BFTimeOut = 15;
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    const double s = jetzt - oleZeit(1, 0, 0);
    starte(manuell({a, b}, s));
    hand.empfange(zeile("SAP", "ETR", s + oleZeit(0, 0, 1), 10, 1) +
                  zeile("SAP", "ETR", s + oleZeit(0, 0, 2), 11, 1));
    // The limit itself is still allowed. At 15 seconds nothing happens; the further second makes
    // it 16 and ends SAP's request.
    uhr.vorstellen(std::chrono::seconds(15));
    pumpe();
    EXPECT_EQ(anfragen().size(), 1u);  // 15 s are not more than 15 s
    uhr.vorstellen(std::chrono::seconds(1));
    pumpe();
    EXPECT_NE(log().find("Backfill Timeout SAP@ETR"), std::string::npos) << log();
    EXPECT_EQ(saetze(pfad("SAP@ETR.VQX")).size(), 2u);  // what came is saved
    ASSERT_EQ(anfragen().size(), 2u);
    // The late rest of SAP's answer, then BAS's own.
    hand.empfange(zeile("SAP", "ETR", s + oleZeit(0, 0, 3), 12, 1) +
                  "HQE|SYMBOL=SAP|EXCHANGE=ETR\n" +
                  zeile("BAS", "ETR", s + oleZeit(0, 0, 4), 50, 1));
    pumpe();
    // The late end line names SAP and so must not end BAS's request.
    EXPECT_TRUE(lauf->Laeuft());
    hand.empfange("HQE|SYMBOL=BAS|EXCHANGE=ETR\n");
    pumpe();
    EXPECT_EQ(enden, 1);
    const auto sb = saetze(pfad("BAS@ETR.VQX"));
    ASSERT_EQ(sb.size(), 1u);
    EXPECT_FLOAT_EQ(sb[0].Kurs, 50.f);
    EXPECT_EQ(saetze(pfad("SAP@ETR.VQX")).size(), 2u);
    // Only the trade line counts; SAP's late end line does not.
    EXPECT_EQ(bilanz.fremdeZeilen, 1u);  // SAP's late line, for the run's end line
}

TEST_F(Lauf, PlattformNeustartWaehrendDerHistorie) {
    // The platform restarts while SAP's history comes: what came is saved,
    // no box waits, the run connects again and asks BAS once it answers.
    // When it does not answer within two minutes, the run ends with a line.
    for (const bool zurueck : {true, false}) {
        SCOPED_TRACE(zurueck ? "the platform comes back" : "the platform stays away");
        // Each round starts afresh: a new socket with an empty protocol, no ends counted, no
        // titles, and the file of the previous round removed, so that exactly two records can be
        // expected again.
        hand = Sockethand();
        enden = 0;
        M::Titelsammlung.leere();
        auto a = titel("SAP", "ETR");
        auto b = titel("BAS", "ETR");
        const double s = jetzt - oleZeit(1, 0, 0);
        ::unlink(pfad("SAP@ETR.VQX").c_str());
        // An automatic order, for which the test expects log lines and no question in either
        // round.
        Datenpflegeauftrag auf;
        auf.cAktualTitel = {a, b};
        auf.AutoDatenPflegeStart = s;
        starte(auf);
        hand.empfange(zeile("SAP", "ETR", s + oleZeit(0, 0, 1), 10, 1) +
                      zeile("SAP", "ETR", s + oleZeit(0, 0, 2), 11, 1));
        hand.schliesseVomServer();
        pumpe();
        EXPECT_EQ(saetze(pfad("SAP@ETR.VQX")).size(), 2u);
        EXPECT_NE(log().find("Backfill: Verbindung zu sino MX-PRO unterbrochen (SAP@ETR)"),
                  std::string::npos)
            << log();
        EXPECT_TRUE(lauf->Laeuft());
        // The new attempt has already been made in the same turns in which the loss was noticed.
        EXPECT_EQ(hand.z->protokoll.back(), "connect 127.0.0.1:40411");
        if (zurueck) {
            // Well inside the two minutes the run keeps trying.
            uhr.vorstellen(std::chrono::seconds(30));  // the restart takes its time
            pumpe();
            hand.verbinde();
            pumpe();
            // The second request is for BAS. SAP is not asked again, although its answer was cut
            // off.
            ASSERT_EQ(anfragen().size(), 2u);
            EXPECT_NE(anfragen()[1].find("SYMBOL=BAS"), std::string::npos);
            hand.empfange(zeile("BAS", "ETR", s + oleZeit(0, 0, 4), 50, 1) + "HQE\n");
            pumpe();
            EXPECT_EQ(saetze(pfad("BAS@ETR.VQX")).size(), 1u);
            EXPECT_NE(log().find("wieder hergestellt"), std::string::npos);
        } else {
            // Steps of one second, so that each due attempt gets its turn; a single jump of two
            // minutes would skip them. 125 steps reach just past the limit, and the loop stops as
            // soon as the run ends.
            for (int i = 0; i < 125 && enden == 0; ++i) {
                uhr.vorstellen(std::chrono::seconds(1));
                pumpe();
            }
            EXPECT_NE(log().find("keine Verbindung zu sino MX-PRO, die Datenpflege endet (1 Titel "
                                 "nicht gepflegt)"),
                      std::string::npos)
                << log();
            // An attempt every ten seconds, the first at once.
            int versuche = 0;
            // The comparison adds 1 for each line that starts with "connect", the run's first
            // connection included.
            for (const auto& z : hand.z->protokoll) versuche += z.rfind("connect", 0) == 0;
            // Two minutes at one attempt every ten seconds make about twelve, plus the first
            // connection; the bounds leave room at both ends.
            EXPECT_GE(versuche, 12);
            EXPECT_LE(versuche, 15);
        }
        EXPECT_EQ(enden, 1);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        EXPECT_TRUE(antworten.fragen.empty());
    }
}

TEST_F(Lauf, FehlerEinesAutomatischenLaufsGehenInsProtokoll) {
    // A connection that cannot even be tried: the automatic run logs the
    // error, the manual one shows it, both after the run has ended.
    for (const bool manuell : {false, true}) {
        SCOPED_TRACE(manuell ? "manual" : "automatic");
        auto t = titel("SAP", "ETR");
        // The loop variable hides the method of the same name, hence the this.
        Datenpflegeauftrag a = this->manuell({t}, jetzt - 0.1);
        a.IsManuelleDatenpflege = manuell;
        // With this port the attempt fails inside StarteBackfill, so enden is checked without any
        // turn of the event loop.
        M::DavePort = 0;
        lauf = DaveDatenpflegelauf::Erzeuge(hand.neu());
        enden = 0;
        // Stands in for the usual display within this round, because the test needs the state of
        // the running flag at the moment of the question.
        DaveFrageProbe probe;
        lauf->StarteBackfill(a, [this](const Datenpflegebilanz&) { ++enden; });
        EXPECT_EQ(enden, 1);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        ASSERT_EQ(probe.fragen.size(), manuell ? 1u : 0u);
        if (manuell) {
            EXPECT_EQ(probe.fragen[0].rfind("Fehler bei Kurspflege aufgetreten: ", 0), 0u);
            // The box may stay open for long, so the run must be over before it appears.
            EXPECT_FALSE(probe.liefBeiFrage);
        } else {
            EXPECT_NE(log().find("Fehler bei Kurspflege aufgetreten: "), std::string::npos);
        }
    }
}

TEST_F(Lauf, PuffergrenzeEndetDieAnfrage) {
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    const double s = jetzt - oleZeit(1, 0, 0);
    lauf = DaveDatenpflegelauf::Erzeuge(hand.neu());
    // Has to be set before the start, which is why this test does not use starte(). 150 lines then
    // overrun the limit by 50.
    lauf->Kursgrenze = 100;
    lauf->setzeAnsicht(&anzeige);
    lauf->StarteBackfill(manuell({a, b}, s), [this](const Datenpflegebilanz& x) {
        ++enden;
        bilanz = x;
    });
    hand.verbinde();
    pumpe();
    std::string daten;
    for (int i = 0; i < 150; ++i) daten += zeile("SAP", "ETR", s + oleZeit(0, 0, i), 10, 1);
    hand.empfange(daten);
    pumpe();
    // The first 100 trades are kept and saved; reaching the limit ends the request, not the run.
    EXPECT_EQ(saetze(pfad("SAP@ETR.VQX")).size(), 100u);
    EXPECT_EQ(zaehle(log(), "Backfill: mehr als 100 Kurse für SAP@ETR"), 1) << log();
    ASSERT_EQ(anfragen().size(), 2u);  // BAS follows at once
    // The rest of SAP's answer comes during BAS's request: never BAS's.
    hand.empfange(daten + "HQE|SYMBOL=SAP|EXCHANGE=ETR\n" +
                  zeile("BAS", "ETR", s + oleZeit(0, 0, 1), 50, 1) + "HQE|SYMBOL=BAS|EXCHANGE=ETR\n");
    pumpe();
    EXPECT_EQ(enden, 1);
    EXPECT_EQ(saetze(pfad("BAS@ETR.VQX")).size(), 1u);
    // These are the 150 SAP lines that came while BAS was being asked. The 50 beyond the limit in
    // the first batch are not counted.
    EXPECT_EQ(bilanz.fremdeZeilen, 150u);
}

TEST_F(Lauf, ZeitgeberWaehrendDesSpeicherns) {
    // The form's timer fires inside the merge's event turns, later than the
    // time-out: the title being saved is not timed out, the next is asked once.
    M::Optionen.BFTimeOut = 15;
    auto a = titel("SAP", "ETR");
    auto b = titel("BAS", "ETR");
    const double s = jetzt - 0.1;
    starte(manuell({a, b}, s));
    // Acts from progress value 1000 on: 20 seconds pass, more than the time-out of 15, and the
    // run's step is entered again from within itself.
    anzeige.beiWert = [&](float w) {
        if (w < 1000) return;
        uhr.vorstellen(std::chrono::seconds(20));
        lauf->Zeitgeber();
    };
    std::string daten;
    for (int i = 0; i < 2500; ++i) daten += zeile("SAP", "ETR", s + i / 86400.0, 10, 1);
    hand.empfange(daten + "HQE\n");
    pumpe();
    // The run goes on with BAS, so the hook must not move the clock any further.
    anzeige.beiWert = nullptr;
    EXPECT_EQ(saetze(pfad("SAP@ETR.VQX")).size(), 2500u);
    EXPECT_EQ(log().find("Timeout"), std::string::npos) << log();
    // Exactly one request per title, although the step was entered several times during the save.
    EXPECT_EQ(anfragen().size(), 2u);
    EXPECT_TRUE(lauf->Laeuft());
}

TEST_F(Lauf, AutomatischerStartAchtTageZurueckFragtAbMorgen) {
    auto t = titel("SAP", "ETR");
    Datenpflegeauftrag a;
    a.cAktualTitel = {t};
    // Eight days before 13.11. is 05.11. at 10:00.
    a.AutoDatenPflegeStart = jetzt - 8;
    starte(a);
    ASSERT_EQ(anfragen().size(), 1u);
    // The request begins one day after the reference moment, at the same time of day.
    EXPECT_NE(anfragen()[0].find("STARTDATE=20231114|STARTTIME=100000"), std::string::npos)
        << anfragen()[0];
    // A trade of the day before lies ahead of the requested start and is dropped, so no file
    // appears.
    hand.empfange(zeile("SAP", "ETR", jetzt - 1, 10, 1) + "HQE\n");
    pumpe();
    EXPECT_EQ(enden, 1);
    EXPECT_FALSE(dateiExistiert(pfad("SAP@ETR.VQX")));
}

TEST_F(Lauf, OhneVerbindungMeldetUndEndet) {
    struct Fall {
        bool manuell;
    } faelle[] = {{true}, {false}};
    for (const auto& f : faelle) {
        auto t = titel("SAP", "ETR");
        Datenpflegeauftrag a = manuell({t}, jetzt - 0.1);
        a.IsManuelleDatenpflege = f.manuell;
        lauf = DaveDatenpflegelauf::Erzeuge(hand.neu());
        enden = 0;
        lauf->StarteBackfill(a, [this](const Datenpflegebilanz& b) {
            ++enden;
            bilanz = b;
        });
        // The socket is never connected, and 11 seconds are more than the run waits for its first
        // connection.
        uhr.vorstellen(std::chrono::seconds(11));
        pumpe();
        EXPECT_EQ(enden, 1);
        EXPECT_FALSE(M::DatenpflegeLaeuft);
        EXPECT_TRUE(anfragen().empty());
    }
    // Checked after both rounds: two runs failed, but just one box was shown.
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Es konnte keine Verbindung zu sino MX-PRO hergestellt werden.");
    EXPECT_NE(log().find("Backfill: Es besteht keine Verbindung zu sino MX-PRO!"),
              std::string::npos);
}

TEST_F(Lauf, EntladenMittenImLaufEndetEinmal) {
    auto t = titel("SAP", "ETR");
    starte(manuell({t}, jetzt - 0.1));
    hand.empfange(zeile("SAP", "ETR", jetzt - 0.05, 10, 1));
    // Unloading ends the run at once, with its callback, the closed socket and nothing saved.
    lauf->Entlade();
    EXPECT_EQ(enden, 1);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    EXPECT_EQ(hand.z->protokoll.back(), "close");
    // Neither a late end line nor a second unload may report the end again.
    hand.empfange("HQE\n");
    pumpe();
    lauf->Entlade();
    EXPECT_EQ(enden, 1);
    EXPECT_FALSE(dateiExistiert(pfad("SAP@ETR.VQX")));
}

TEST_F(Lauf, UeberEineMillionTicksInEinerAntwort) {
    auto t = titel("SAP", "ETR");
    const double s = jetzt - 0.9;
    starte(manuell({t}, s));
    constexpr int n = 1'050'000;
    std::string daten;
    // A line has about 63 characters here, so 80 per line spare the string from growing while some
    // 66 MB are built.
    daten.reserve(static_cast<std::size_t>(n) * 80);
    const long long basis = unixMsAusOle(s);
    // At 50 ms apart the ticks span 52,500 seconds, about 14.6 hours, which fits into the 0.9 days
    // between the start and now.
    for (int i = 0; i < n; ++i)
        daten += "T|EXCHANGE=ETR|SYMBOL=SAP|TIME=" + std::to_string(basis + i * 50LL) +
                 "|PRICE=10.5|SIZE=1\n";
    daten += "HQE\n";
    hand.empfange(daten);
    pumpe();
    EXPECT_EQ(enden, 1);
    const auto sa = saetze(pfad("SAP@ETR.VQX"));
    ASSERT_EQ(sa.size(), static_cast<std::size_t>(n));
    // The last tick lies n - 1 steps after the start. The tolerance of 1e-6 days is about 86 ms.
    EXPECT_NEAR(sa.back().Zeitpunkt, s + (n - 1) * 0.05 / 86400.0, 1e-6);
}

TEST_F(Lauf, AbgebrocheneZusammenfuehrungLaesstDieDateiGanz) {
    auto t = titel("SAP", "ETR");
    const double s = jetzt - 0.1;
    // Prices run through seven values, so records that changed places would show in the comparison
    // of bytes.
    for (int i = 0; i < 4000; ++i) M::SchreibeTick(*t, 1, s + i / 86400.0, 100.f + i % 7, 1.f);
    const std::string datei = pfad("SAP@ETR.VQX");
    const auto vorher = leseDatei(datei);
    // The merge is cut off in a child process that leaves by _exit, without destructors or
    // flushing, as in a crash. The parent keeps its own state and examines the file left on disk.
    const pid_t kind = ::fork();
    if (kind == 0) {
        bool speichern = false;
        anzeige.beiWert = [&](float w) {
            // The exit code 0 tells the parent that the merge was cut off after its first
            // progress; reaching the end of the child gives 1.
            if (speichern && w > 0) ::_exit(0);
        };
        starte(manuell({t}, s + 100 / 86400.0));
        std::string daten;
        // Half-second steps from second 100 to 1599.5 fall among the stored ticks, which are one
        // second apart up to 3999, so the merge has to rewrite the middle of the file.
        for (int i = 0; i < 3000; ++i)
            daten += zeile("SAP", "ETR", s + (100 + i * 0.5) / 86400.0, 1, 1);
        hand.empfange(daten + "HQE\n");
        // Set after the answer has been delivered, so that progress shown before that does not end
        // the child too early.
        speichern = true;
        pumpe();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the merge was not cut off part way";
    EXPECT_TRUE(dateiExistiert(Journalpfad(datei)));
    // The next look at the file puts it back whole.
    t->setzeKonsistenzGecheckt(1, false);
    // Second 5000 lies after the last stored tick, so after the restoration this record is added
    // at the end.
    M::SchreibeTick(*t, 1, s + 5000 / 86400.0, 1, 1);
    const auto nachher = leseDatei(datei);
    ASSERT_TRUE(nachher && vorher);
    // All former bytes are back, followed by exactly one new record.
    EXPECT_EQ(nachher->substr(0, vorher->size()), *vorher);
    EXPECT_EQ(nachher->size(), vorher->size() + SatzLaenge);
}

TEST_F(Lauf, HauptfensterEntladenWaehrendDerZusammenfuehrung) {
    // Ctrl+C, TERM, /Quit or the close box while a long answer is merged in
    // pane 2: the unload frees the form between two of the merge's turns.
    const double s = jetzt - 0.1;
    const std::string datei = pfad("SAP@ETR.VQX");
    auto fenster = hauptfensterMitDatenpflege(s);
    vqx::test::QtEreignisseMitHaken haken;
    EreignisschleifeEinsetzen hakenEinsetzen{haken};
    bool entladen = false;
    haken.beiEinmal = [&] {
        // The journal file exists only while a merge is under way, so it tells the hook when to
        // strike. The flag makes sure that the unload is queued once.
        if (entladen || !dateiExistiert(Journalpfad(datei))) return;
        entladen = true;
        // From inside an event, as a signal or the mailbox would.
        QTimer::singleShot(0, fenster.get(), [&] { fenster->Entlade(); });
    };
    bool fertig = false;
    ASSERT_TRUE(M::StarteAutoDatenpflege(s + 50 / 86400.0, [&](bool) { fertig = true; }));
    hand.verbinde();
    // No step is called by hand here: the form in the pane has its own timer.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(anfragen().size(), 1u);
    std::string daten;
    // Seconds 100 to 3099 follow the 100 stored ticks of seconds 0 to 99, which makes 3100 records
    // in the end.
    for (int i = 0; i < 3000; ++i) daten += zeile("SAP", "ETR", s + (100 + i) / 86400.0, 7, 1);
    hand.empfange(daten + "HQE\n");
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(entladen);
    EXPECT_TRUE(fertig);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    // The merge under way was finished: the file holds the stored records and the answer.
    EXPECT_FALSE(dateiExistiert(Journalpfad(datei)));
    EXPECT_EQ(saetze(datei).size(), 3100u);
    fenster.reset();
    // Lets deletions that were put off until the next turn happen inside the test.
    QCoreApplication::processEvents();
}

TEST_F(Lauf, BeendenWaehrendDerZusammenfuehrungImSchrittDesFormulars) {
    // The same quit while the form's own timer step merges: the unload frees
    // the form in one of the merge's turns, and the step goes on with it
    // after the merge.
    const double s = jetzt - 0.1;
    const std::string datei = pfad("SAP@ETR.VQX");
    auto fenster = hauptfensterMitDatenpflege(s);
    bool fertig = false;
    ASSERT_TRUE(M::StarteAutoDatenpflege(s + 50 / 86400.0, [&](bool) { fertig = true; }));
    hand.verbinde();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(anfragen().size(), 1u);
    auto* pflege = dynamic_cast<DaveDatenpflegefenster*>(M::LaufendesDatenpflegefenster());
    ASSERT_TRUE(pflege && pflege->Form());
    // Turns null when the form is deleted, which lets the test see the exact moment.
    QPointer<frmDatenpflegeFortschritt> form = pflege->Form();
    // The test fires the form's timer itself.
    form->Zeitgeber->setInterval(3600 * 1000);
    ASSERT_TRUE(form->Zeitgeber->isActive());

    vqx::test::QtEreignisseMitHaken haken;
    EreignisschleifeEinsetzen hakenEinsetzen{haken};
    bool beendet = false;
    haken.beiEinmal = [&] {
        if (beendet || !dateiExistiert(Journalpfad(datei))) return;
        beendet = true;
        // Handled in this turn of the merge, as a signal's quit is.
        QTimer::singleShot(0, fenster.get(), [&] { fenster->Entlade(); });
    };
    std::string daten;
    for (int i = 0; i < 3000; ++i) daten += zeile("SAP", "ETR", s + (100 + i) / 86400.0, 7, 1);
    // The answer is complete; the form's timer takes the step before the
    // run's own turn comes.
    hand.empfange(daten + "HQE\n");
    QTimerEvent takt(form->Zeitgeber->timerId());
    // Delivered directly, the event runs the timer's slot before sendEvent returns, so the whole
    // merge takes place inside the form's step.
    QCoreApplication::sendEvent(form->Zeitgeber, &takt);
    EXPECT_TRUE(beendet);
    EXPECT_TRUE(fenster->IstEntladen());
    EXPECT_TRUE(fertig);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    // Unloaded, the form outlived its step; it goes once the step is back.
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Zeitgeber->isActive());
    // The deletion was put off to the event loop; this turn carries it out.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form);
    EXPECT_FALSE(dateiExistiert(Journalpfad(datei)));
    EXPECT_EQ(saetze(datei).size(), 3100u);
    fenster.reset();
    QCoreApplication::processEvents();
}

// ---- Against simsino ------------------------------------------------------------------------

namespace {

class MitSimsino : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        // Port 0 lets the system pick a free port, which is then handed to the module.
        ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
        M::DaveIPAdr = "127.0.0.1";
        M::DavePort = sim.port();
        // Worked out by the module here, whereas the fixture Lauf pins it to 0.
        M::UTCVersatz = M::ErmittleUTCVersatz();
    }
    // Each check of the condition also moves simsino and the run forward by a step. lauf is empty
    // in the test with the main window, where the form's timer does that work.
    bool warte(const std::function<bool()>& bedingung, int ms = 60000) {
        return ereignisse().warteBis(
            [&] {
                sim.takt();
                if (lauf) lauf->Zeitgeber();
                return bedingung();
            },
            std::chrono::milliseconds(ms));
    }
    // The trades simsino has for a title between two moments, as records.
    std::vector<Tickdatensatz> handel(const std::string& sym, const std::string& boerse, double von,
                                      double bis) {
        std::vector<Tickdatensatz> r;
        const auto ms = [](double ole) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       systemzeitAusOle(ole).time_since_epoch())
                .count();
        };
        // Takes the trades alone and converts time, price and size to the record's types, so that
        // the result can be compared with a file byte for byte.
        for (const auto& e :
             sim.markt().ereignisse(sim::SimSino::instrument(sym, boerse), ms(von), ms(bis)))
            if (e.art == simfeed::Ereignisart::Handel)
                r.push_back(
                    {ortszeitAusMillisekunden(static_cast<double>(e.zeitMs)),
                     static_cast<float>(e.preis), static_cast<float>(e.groesse)});
        return r;
    }

    sim::SimSino sim;
    UhrPumpe pumpe{uhr, std::chrono::milliseconds(20)};
    // Declared after the pump and so removed before it, which keeps a destroyed pump from staying
    // installed.
    EreignisschleifeEinsetzen pumpeEinsetzen{pumpe};
    std::shared_ptr<DaveDatenpflegelauf> lauf;
    int enden = 0;
};

}  // namespace

TEST_F(MitSimsino, LueckeWirdBytegenauGefuellt) {
    auto t = titel("SAP", "ETR");
    const double jetzt = oleJetzt();
    const auto alle = handel("SAP", "ETR", jetzt - oleZeit(0, 30, 0), jetzt);
    ASSERT_GT(alle.size(), 100u);
    // Recorded with a gap in the middle third.
    const std::size_t a = alle.size() / 3, b = 2 * alle.size() / 3;
    for (std::size_t i = 0; i < alle.size(); ++i)
        if (i < a || i >= b)
            M::SchreibeTick(*t, 1, alle[i].Zeitpunkt, alle[i].Kurs, alle[i].Volumen);
    Datenpflegeauftrag auf;
    auf.cAktualTitel = {t};
    // The last trade before the gap. The answer therefore covers the gap and also the recorded
    // last third, whose trades must not end up in the file twice.
    auf.AutoDatenPflegeStart = alle[a - 1].Zeitpunkt;
    lauf = DaveDatenpflegelauf::Erzeuge();
    lauf->StarteBackfill(auf, [this](const Datenpflegebilanz&) { ++enden; });
    // The clock stands still: the history ends where the list above ends.
    for (int i = 0; i < 200000 && enden == 0; ++i) {
        QCoreApplication::processEvents();
        sim.takt();
        lauf->Zeitgeber();
    }
    ASSERT_EQ(enden, 1);
    EXPECT_EQ(log().find("Timeout"), std::string::npos) << log();
    // Exactly the records a gapless recording has, byte for byte.
    const auto d = leseDatei(M::Datenordner + "Aktien/SAP@ETR.VQX");
    ASSERT_TRUE(d);
    std::string erwartet;
    for (const auto& s : alle) {
        const auto bytes = s.alsBytes();
        erwartet.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The header is skipped; everything after it must equal the expected records, in order and
    // without additions.
    EXPECT_EQ(d->substr(KopfLaenge), erwartet);
}

TEST_F(MitSimsino, LangsameHistorieEndetNachBFTimeOut) {
    M::Optionen.BFTimeOut = 15;
    // The history takes 20 seconds and the time-out comes after 15, so the answer is cut off while
    // still incomplete.
    sim.setzeHistoriendauer(std::chrono::seconds(20));
    auto t = titel("SAP", "ETR");
    const double start = oleJetzt() - oleZeit(0, 20, 0);
    Datenpflegeauftrag auf;
    auf.cAktualTitel = {t};
    auf.Startdatum = start;
    auf.KursBezahlt = true;
    lauf = DaveDatenpflegelauf::Erzeuge();
    lauf->StarteBackfill(auf, [this](const Datenpflegebilanz&) { ++enden; });
    const auto beginn = uhr.monoton();
    ASSERT_TRUE(warte([&] { return enden == 1; }));
    const auto dauer = std::chrono::duration_cast<std::chrono::seconds>(uhr.monoton() - beginn);
    // Measured on the test clock. The upper bound leaves three seconds for connecting and for the
    // steps between two checks.
    EXPECT_GE(dauer.count(), 15);
    EXPECT_LT(dauer.count(), 18);
    EXPECT_NE(log().find("Backfill Timeout SAP@ETR"), std::string::npos) << log();
    const auto gespeichert = saetze(M::Datenordner + "Aktien/SAP@ETR.VQX").size();
    // A part of the trades is saved: more than none and fewer than simsino has for the span.
    EXPECT_GT(gespeichert, 0u);
    EXPECT_LT(gespeichert, handel("SAP", "ETR", start, oleJetzt()).size());
}

TEST_F(MitSimsino, HauptfensterEntladenMittenImLaufInPane2) {
    sim.setzeHistoriendauer(std::chrono::seconds(20));
    auto t = titel("SAP", "ETR");
    // The start passed below is 0; this stored end of the last run, ten minutes back, is there for
    // the module to go by.
    M::Schreibe("Datenpflege", "DaveLastEnd", M::DaveZahltext(oleJetzt() - oleZeit(0, 10, 0)));
    auto fenster = std::make_unique<Dave_Hauptfenster>(nullptr, Sockethand().neu());
    fenster->Programmende = [] {};
    InstalliereDatenpflege(*fenster);
    EXPECT_TRUE(fenster->Befehl(1037)->isEnabled());
    bool fertig = false;
    ASSERT_TRUE(M::StarteAutoDatenpflege(0, [&](bool) { fertig = true; }));
    // Waits until simsino has a history request open. With 20 seconds per history the unload then
    // falls into the middle of the answer.
    ASSERT_TRUE(warte([&] { return sim.offeneHistorie() > 0; }, 5000));
    auto* pane = fenster->findChild<QDockWidget*>();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(M::DatenpflegeLaeuft);
    fenster->Entlade();
    // Checked without another turn of the event loop: the unload itself must report the end, clear
    // the flag and release the module's form.
    EXPECT_TRUE(fertig);
    EXPECT_FALSE(M::DatenpflegeLaeuft);
    EXPECT_FALSE(M::LaufendesDatenpflegefenster());
    EXPECT_NE(log().find("Backfill beendet"), std::string::npos);
    QCoreApplication::processEvents();
    fenster.reset();
    QCoreApplication::processEvents();
}
