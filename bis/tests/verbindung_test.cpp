// The link: slots, the start-up and subscription requests byte for byte,
// the receive loop and its dispatch, the 20 ms timer, against the simulated
// server.
#include "bis/empfangstimer.h"
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"
#include "platform/ansi.h"
#include "platform/dateien.h"
#include "platform/fehler.h"

#include <limits>

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;

// A request text with its terminator: a backslash, the digit zero, a 0 byte.
std::string ende(const std::string& text) { return text + std::string("\\0\0", 3); }

class Verbindung : public BisUmgebung {
  protected:
    Verbindung() {
        // The transport has to be in place before the slots are opened, since OeffneBISSlot works
        // through it. Slot 26 is the one replies come back to.
        sim_ = std::make_shared<sim::SimBisTransport>(simfeed::MarktEinstellungen{});
        Transport = sim_;
        for (std::int16_t s : {0, 2, 26}) EXPECT_TRUE(Hauptmodul::OeffneBISSlot(s, 0));
        // Counts the price records that reach evaluation; records without an active title must
        // leave it unchanged.
        Hauptfenster.ErhoeheKursanzahl = [this] { ++kurse_; };
    }

    // The subscription texts sent, without header and terminator.
    std::vector<std::string> abos() const {
        std::vector<std::string> r;
        // Type 39 is shared with other requests, so the subcode 16 is needed to pick out the
        // subscriptions. The result grows over a whole test, in the order of sending.
        for (const auto& a : sim_->anfragen())
            if (a.kopf.Nachrichtentyp == 39 && a.kopf.Untercode == 16) r.push_back(a.nutzlast);
        return r;
    }

    // Starts from an empty record and fills three fields, so the others count as not sent.
    static BISKursdaten handel(float preis, float umsatz) {
        auto d = BISKursdaten::leer();
        d[BISKursdaten::Letzter] = preis;
        d[BISKursdaten::Umsatz] = umsatz;
        d[BISKursdaten::Uhrzeit] = 100000;
        return d;
    }
    // Builds one message for slot 26 and queues it. With rest above 0 it gets that many bytes of
    // 0x7F at the end, as if a further record had been cut off. Nothing is evaluated until the
    // test calls EmpfangsTimerProc.
    void schicke(const std::vector<std::pair<BISSchluessel, BISKursdaten>>& saetze,
                 std::size_t rest = 0) {
        auto n = baueKursnachricht(26, saetze);
        n.resize(n.size() + rest, 0x7F);
        sim_->Einreihen(n);
        sim_->Verarbeite();
    }

    // Kept as the concrete type beside Transport, to reach the queue, the recorded requests and
    // the injected faults.
    std::shared_ptr<sim::SimBisTransport> sim_;
    int kurse_ = 0;
};

TEST_F(Verbindung, SlotMeldungen) {
    struct Fall {
        std::int32_t ergebnis;
        const char* meldung;
    };
    for (auto f :
         {Fall{-1, "Ungültige Slotnummer 7. VQX kann nicht gestartet werden."},
          Fall{-2, "Zuviele Anwender an Slot Nr. 7. VQX kann nicht gestartet werden."},
          Fall{-3,
               "Die Verbindung zu Slot Nr. 7 besteht bereits. Beenden Sie BIS und starten Sie BIS "
               "und "
               "VQX erneut."},
          Fall{-4,
               "Die Verbindung mit Slot Nr. 7 kann nicht hergestellt werden. Beenden Sie BIS und "
               "starten "
               "Sie Windows, dann BIS und dann VQX erneut."},
          Fall{-77,
               "Die Verbindung mit Slot Nr. 7 kann nicht hergestellt werden. Beenden Sie BIS und "
               "starten Sie Windows, dann BIS und dann VQX erneut."}}) {
        antworten_.fragen.clear();
        // Makes the simulated server answer the opening of slot 7 with this result. The unlisted
        // code -77 must give the same text as -4, so unknown failures are reported too.
        sim_->stoerungen().oeffnen[7] = f.ergebnis;
        EXPECT_FALSE(Hauptmodul::OeffneBISSlot(7, 0));
        ASSERT_EQ(antworten_.fragen.size(), 1u);
        EXPECT_EQ(antworten_.fragen[0].text, f.meldung);
        EXPECT_EQ(antworten_.fragen[0].stil, meldung::OK);
    }
    // A result code becomes a message box and false, but an exception from the transport passes
    // through to the caller.
    sim_->stoerungen().werfendeAufrufe.insert("Oeffnen");
    EXPECT_THROW(Hauptmodul::OeffneBISSlot(8, 0), Laufzeitfehler);
}

// The start request opens slot 1 for itself, sends, and closes it again; the fixture opened 0, 2
// and 26 and not this one.
TEST_F(Verbindung, Startanfrage) {
    ASSERT_TRUE(AnfragenUndAuswertungen::SendeStartanfrage());
    ASSERT_EQ(sim_->anfragen().size(), 1u);
    const auto& a = sim_->anfragen()[0];
    EXPECT_EQ(a.slot, 1);
    EXPECT_EQ(a.kopf.Antwortslot, 26);
    EXPECT_EQ(a.kopf.Nachrichtentyp, 3006);
    // The length is given because the second byte is zero and would otherwise end the text after
    // one character.
    EXPECT_EQ(a.nutzlast, std::string("\x02\x00\x01\x01", 4));
    EXPECT_FALSE(sim_->offen(1));

    // When the slot cannot be opened the call returns false and sends nothing: the number of
    // requests stays at 1 and the user sees the slot's message.
    sim_->stoerungen().oeffnen[1] = -2;
    EXPECT_FALSE(AnfragenUndAuswertungen::SendeStartanfrage());
    EXPECT_EQ(sim_->anfragen().size(), 1u);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text,
              "Zuviele Anwender an Slot Nr. 1. VQX kann nicht gestartet werden.");
}

TEST_F(Verbindung, BasispreisMitNachkommastellenWieImSchluessel) {
    // A strike kept with decimals goes out as its key's whole number: "12,5"
    // would split the comma-separated request.
    auto t = titel(815, 3, 23092, 0);
    // Replaces the strike after the title was built, as a loaded list could. 12.5 must go out as
    // 12, the fourth part of the entry behind venue, number and contract code.
    t->ExpirePreis = Wert::doppel(12.5);
    InitialisiereDatenstrom({t}, true);
    ASSERT_EQ(sim_->anfragen().size(), 1u);
    EXPECT_EQ(sim_->anfragen()[0].nutzlast, ende("18,1;3,815,23092,12;"));
}

TEST_F(Verbindung, BeschaedigterTitelWirdAusgelassen) {
    // Contract codes a damaged list may hold: an array, no number, infinity,
    // beyond a 64-bit whole number. Those titles are named in the log, the
    // others are subscribed.
    struct Fall {
        const char* name;
        Wert code;
    };
    // 1e19 is finite but above the largest signed 64-bit number, about 9.2e18, so converting it
    // without a range check would be undefined. NaN and infinity have no whole number at all.
    const Fall faelle[] = {
        {"Feld", Wert::feld(0, {Wert::ganz16(1)})},
        {"NaN", Wert::doppel(std::numeric_limits<double>::quiet_NaN())},
        {"Unendlich", Wert::einzel(std::numeric_limits<float>::infinity())},
        {"Riesig", Wert::doppel(1e19)},
    };
    std::vector<std::shared_ptr<clTitelDef>> titelliste{titel(815, 3)};
    std::int32_t wkn = 900;
    for (const Fall& f : faelle) {
        // The damaged titles get the numbers 901 to 904 and stand between two good ones, so the
        // request must continue after them.
        auto t = titel(++wkn, 3, 0, 0, false, false, f.name);
        t->ExpireDatum = f.code;
        titelliste.push_back(t);
    }
    titelliste.push_back(titel(816, 3, 0, 0, false, true));  // with its depth fields
    InitialisiereDatenstrom(titelliste, true);
    ASSERT_EQ(abos().size(), 1u);
    const std::string tiefe = abos()[0].substr(abos()[0].find("3,816,0,0;"));
    // The count must match what is sent: 1 for title 815, then 1 and nine depth fields for 816,
    // together 11. The four damaged titles are not counted.
    EXPECT_EQ(abos()[0].substr(0, abos()[0].find("3,816,0,0;")), "18,11;3,815,0,0;");
    EXPECT_EQ(tiefe.substr(0, 10), "3,816,0,0;");
    // The log is stored in ANSI and converted before the search. A missing log becomes an empty
    // text and fails the checks below instead of ending the program.
    const std::string log = ausAnsi(leseDatei(Programmordner + Protokolldatei).value_or(""));
    for (const Fall& f : faelle)
        EXPECT_NE(log.find(std::string("Der Titel '") + f.name + "' wird nicht abonniert"),
                  std::string::npos)
            << f.name << "\n" << log;
}

TEST_F(Verbindung, AbonnementEinesTitels) {
    std::vector<std::string> startinfo;
    std::vector<bool> titelinfo;
    Hauptfenster.Startinfo = [&](const std::string& s) { startinfo.push_back(s); };
    Hauptfenster.TitelInfoAktualisieren = [&](bool nur) { titelinfo.push_back(nur); };
    // The second argument false means not quiet: the start label is shown and the title info
    // refreshed once, besides the request itself.
    InitialisiereDatenstrom({titel(815, 3)}, false);
    ASSERT_EQ(sim_->anfragen().size(), 1u);
    const auto& a = sim_->anfragen()[0];
    // The request goes to slot 0 but names 26 as the slot for the answer, which is where the
    // receive loop listens.
    EXPECT_EQ(a.slot, 0);
    EXPECT_EQ(a.kopf.Antwortslot, 26);
    EXPECT_EQ(a.kopf.Reserviert, 0);
    EXPECT_EQ(a.kopf.Untercode, 16);
    EXPECT_EQ(a.kopf.Nachrichtentyp, 39);
    EXPECT_EQ(a.nutzlast, ende("18,1;3,815,0,0;"));
    EXPECT_EQ(startinfo,
              std::vector<std::string>{"Der Datenstrom wird initialisiert. Bitte warten..."});
    EXPECT_EQ(titelinfo, std::vector<bool>{false});

    // Quiet: the same message, nothing on the window.
    InitialisiereDatenstrom({titel(815, 3)}, true);
    EXPECT_EQ(sim_->anfragen().size(), 2u);
    EXPECT_EQ(startinfo.size(), 1u);
    EXPECT_EQ(titelinfo.size(), 1u);

    // Nothing to subscribe: no message, no label, no refresh.
    InitialisiereDatenstrom({}, false);
    EXPECT_EQ(sim_->anfragen().size(), 2u);
    EXPECT_EQ(startinfo.size(), 1u);
    EXPECT_EQ(titelinfo.size(), 1u);
}

// The count in front is not the number of entries that follow: a title with depth adds ten to it,
// one for itself and nine for depth, even where its venue has fewer fields.
TEST_F(Verbindung, TiefenfelderHinterIhremTitel) {
    // EOE has four depth fields; n counts nine for the title.
    InitialisiereDatenstrom({titel(4711, 23, 0, 0, false, true)}, true);
    EXPECT_EQ(abos().back(),
              ende("18,10;23,4711,0,0;272,4711,0,0;273,4711,0,0;274,4711,0,0;275,4711,0,0;"));
    // The first title records depth: its entry, its depth entries, then the second.
    InitialisiereDatenstrom({titel(846959, 3, 0, 0, false, true), titel(7, 2, 42, 1)}, true);
    // 11 is 1 for the first title, 9 for its depth and 1 for the second title.
    std::string soll = "18,11;3,846959,0,0;";
    // The depth entries repeat the title's number, contract code and strike and differ in the
    // field number, in rising order from 99 to 107.
    for (int f : {99, 100, 101, 102, 103, 104, 105, 106, 107})
        soll += std::to_string(f) + ",846959,0,0;";
    soll += "2,7,42,1;";
    EXPECT_EQ(abos().back(), ende(soll));
    // A venue without depth fields adds nothing, not even to n.
    InitialisiereDatenstrom({titel(1, 2, 0, 0, false, true)}, true);
    EXPECT_EQ(abos().back(), ende("18,1;2,1,0,0;"));
}

// A request takes at most 1000 titles, and each batch carries its own count: 2500 titles give
// 1000, 1000 and 500, the last running from 102000 to 102499.
TEST_F(Verbindung, StapelVonTausend) {
    std::vector<std::shared_ptr<clTitelDef>> viele;
    for (int i = 0; i < 2500; ++i) viele.push_back(titel(100000 + i, 2));
    InitialisiereDatenstrom(viele, true);
    const auto texte = abos();
    ASSERT_EQ(texte.size(), 3u);
    EXPECT_TRUE(texte[0].starts_with("18,1000;2,100000,0,0;"));
    EXPECT_TRUE(texte[1].starts_with("18,1000;2,101000,0,0;"));
    EXPECT_TRUE(texte[2].starts_with("18,500;2,102000,0,0;"));
    EXPECT_TRUE(texte[2].ends_with(ende("2,102499,0,0;")));

    // A batch too long for one message is left out and logged; the next goes.
    std::vector<std::shared_ptr<clTitelDef>> tief;
    // With depth a title needs 147 characters instead of 13, so a batch of 1000 comes to about
    // 147,000 and exceeds what one message may hold. The title left over forms a second batch,
    // which fits.
    for (int i = 0; i < 1001; ++i) tief.push_back(titel(100000 + i, 3, 0, 0, false, true));
    InitialisiereDatenstrom(tief, true);
    // Three requests from above and one new one: the refused batch must not stop the batch behind
    // it.
    ASSERT_EQ(abos().size(), 4u);
    EXPECT_EQ(abos().back(), ende("18,10;3,101000,0,0;99,101000,0,0;100,101000,0,0;101,101000,0,0;"
                                  "102,101000,0,0;103,101000,0,0;104,101000,0,0;105,101000,0,0;"
                                  "106,101000,0,0;107,101000,0,0;"));
    const auto log = leseDatei(ordner_ / "BISVQXLog.txt");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("Das Abonnement von 1000 Titeln ab 'Titel' wurde nicht gesendet"),
              std::string::npos);
}

// One call takes at most 500 messages, so a flood cannot hold the program in the loop: of 600, 100
// remain after the first call and none after the second.
TEST_F(Verbindung, LeereWarteschlangeUndHoechstens500) {
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_FALSE(EmpfangLaeuft);
    for (int i = 0; i < 600; ++i) sim_->Einreihen(baueNachricht({26, 0, 0, 777}, "x"));
    sim_->Verarbeite();
    EXPECT_EQ(sim_->wartend(26), 600u);
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(sim_->wartend(26), 100u);
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(sim_->wartend(26), 0u);
}

TEST_F(Verbindung, VerteilungNachTyp) {
    struct Aufruf {
        std::string was;
        std::int32_t laenge;
        bool ab18;
    };
    std::vector<Aufruf> aufrufe;
    bool datenpflege = false;
    // Reads the local variable at the moment of the call, so the test can open the maintenance
    // window between two messages.
    Hauptfenster.DatenpflegeSichtbar = [&] { return datenpflege; };
    Hauptfenster.WerteTickantwortAus = [&](const std::uint8_t*, std::int32_t n) {
        aufrufe.push_back({"19", n, false});
    };
    Hauptfenster.KurslisteDarstellen = [&](const std::uint8_t*, std::int32_t n) {
        aufrufe.push_back({"39", n, false});
    };
    Hauptfenster.ShowSuchergebnis_1 = [&](const std::uint8_t*, std::int32_t n, bool ab18) {
        aufrufe.push_back({"50", n, ab18});
    };
    // Hides the fixture's method of the same name. Sending and receiving happen in one step, so
    // the recorded calls keep the order of the messages.
    auto schicke = [&](std::int16_t typ, std::int32_t code) {
        sim_->Einreihen(baueNachricht({26, 0, code, typ}, "abc"));
        sim_->Verarbeite();
        AnfragenUndAuswertungen::EmpfangsTimerProc();
    };
    schicke(19, 0);  // no maintenance runs: dropped
    datenpflege = true;
    schicke(19, 3);
    // Type 39 is sorted further by its code: 12 carries the price list, while 16, the code used
    // for subscribing, leads to no call.
    schicke(39, 12);
    schicke(39, 16);
    // The three codes of type 50 give two calls, one without and one with the flag, so one of them
    // is ignored.
    schicke(50, 13);
    schicke(50, 14);
    schicke(50, 15);
    // Queued here but not yet received: the next call of schicke processes it together with type
    // 4711. Neither may reach a handler, and the short one must not stop the loop.
    sim_->Einreihen({1, 2, 3});  // shorter than a header
    schicke(4711, 0);
    ASSERT_EQ(aufrufe.size(), 4u);
    EXPECT_EQ(aufrufe[0].was, "19");
    // 15 is the 12-byte header plus the three bytes "abc": handlers get the whole message and must
    // skip the header themselves.
    EXPECT_EQ(aufrufe[0].laenge, 15);
    EXPECT_EQ(aufrufe[1].was, "39");
    EXPECT_EQ(aufrufe[2].was, "50");
    EXPECT_FALSE(aufrufe[2].ab18);
    EXPECT_TRUE(aufrufe[3].ab18);
}

TEST_F(Verbindung, EinTaktWaehrendEinesDialogsKehrtSofortZurueck) {
    int innen = 0;
    Hauptfenster.KurslisteDarstellen = [&](const std::uint8_t*, std::int32_t) {
        // A message box lets the timer run: it must not receive.
        const auto vorher = sim_->wartend(26);
        // Calls the receive loop from inside one of its own handlers. EmpfangLaeuft is set at this
        // point, so the inner call must return with the queue untouched.
        AnfragenUndAuswertungen::EmpfangsTimerProc();
        EXPECT_EQ(sim_->wartend(26), vorher);
        ++innen;
    };
    sim_->Einreihen(baueNachricht({26, 0, 12, 39}, ""));
    sim_->Einreihen(baueNachricht({26, 0, 12, 39}, ""));
    sim_->Verarbeite();
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    // Both messages were handled by the outer call, which goes on after the nested one returned
    // and clears the flag at its end.
    EXPECT_EQ(innen, 2);
    EXPECT_FALSE(EmpfangLaeuft);
}

// A reinitialisation from the server makes the program subscribe anew from Titelsammlung. Title 2
// is inactive and left out, also from the count.
TEST_F(Verbindung, NeuinitialisierungAbonniertDieAktiven) {
    registriere(titel(1, 3));
    auto inaktiv = registriere(titel(2, 3));
    inaktiv->Aktiv(false);
    registriere(titel(3, 2, 4, 5));
    sim_->SendeNeuinitialisierung("payload that is never read");
    sim_->Verarbeite();
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    ASSERT_EQ(abos().size(), 1u);
    EXPECT_EQ(abos()[0], ende("18,2;3,1,0,0;2,3,4,5;"));
    // Without titles nothing is sent.
    Titelsammlung.leere();
    sim_->SendeNeuinitialisierung();
    sim_->Verarbeite();
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(abos().size(), 1u);
}

// A book only the host holds is requested again as its AddSymbol requested
// it, also without a title; the titles' request comes first.
TEST_F(Verbindung, NeuinitialisierungFordertDieBuecherDesHostsWiederAn) {
    // This title is never registered, so Titelsammlung stays empty and the book is the one source
    // for a renewed request.
    auto titelDesBuchs = std::make_shared<clTitelDef>();
    clLevelIITitel buch;
    // Fills the title passed in and the book's TitelID from the symbol text. It has to run before
    // the next line, which uses that ID as the key.
    buch.ParseSymbol(*titelDesBuchs, "3,846959,0,0");
    Level2Sammlung.fuegeAn(buch.TitelID, std::make_shared<clLevelIITitel>(buch));
    InitialisiereDatenstrom({titelDesBuchs}, true);  // what AddSymbol sends
    ASSERT_EQ(abos().size(), 1u);
    const std::string anfrage = abos()[0];
    EXPECT_NE(anfrage.find("3,846959,0,0;"), std::string::npos);

    // The second round keeps the book and adds a registered title, so two requests are expected
    // there and one in the first.
    for (bool mitTitel : {false, true}) {
        SCOPED_TRACE(mitTitel);
        if (mitTitel) registriere(titel(1, 3));
        // The list of requests is cumulative; remembering its length lets the test look at the new
        // ones alone.
        const std::size_t vorher = abos().size();
        sim_->SendeNeuinitialisierung();
        sim_->Verarbeite();
        AnfragenUndAuswertungen::EmpfangsTimerProc();
        const auto alle = abos();
        const std::vector<std::string> neu(alle.begin() + static_cast<std::ptrdiff_t>(vorher),
                                           alle.end());
        if (mitTitel)
            EXPECT_EQ(neu, (std::vector<std::string>{ende("18,1;3,1,0,0;"), anfrage}));
        else
            EXPECT_EQ(neu, std::vector<std::string>{anfrage});
    }
}

TEST_F(Verbindung, KurssaetzeFindenIhrenTitel) {
    auto a = registriere(titel(846959, 3, 0, 0, false, true));
    // The contract code travels in 16 signed bits: 40000 arrives as 40000 - 65536 = -25536, and
    // the title must carry the same wrapped number for its key to match.
    auto b = registriere(titel(4711, 1, -25536, 0));  // a code of 40000 as sent
    const BISSchluessel ka{3, 846959, 0, 0},
        kb{1, 4711, static_cast<std::int16_t>(40000 - 65536), 0};
    const BISSchluessel unbekannt{3, 999, 0, 0};

    // Three records, the second unknown: the first and third are evaluated.
    schicke({{ka, handel(10, 5)}, {unbekannt, handel(11, 5)}, {kb, handel(12, 5)}});
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(kurse_, 2);
    EXPECT_EQ(saetze(pfad(*a, 1)).size(), 1u);
    EXPECT_EQ(saetze(pfad(*b, 1)).size(), 1u);

    // Two whole records and 60 bytes of a third: two.
    schicke({{ka, handel(10.5f, 5)}, {kb, handel(12.5f, 5)}}, 60);
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(kurse_, 4);

    // A depth field finds the title under its base venue, with its level.
    BISSchluessel tiefe = ka;
    // The key carries 105 where the title has venue 3. The field must be traced back to its venue
    // to find the title, and its level decides the file, here AskTiefe(2).
    tiefe.Feldnummer = 105;  // XETRA level 2
    auto d = BISKursdaten::leer();
    d[BISKursdaten::Brief] = 10.6f;
    d[BISKursdaten::BriefVolumen] = 300;
    d[BISKursdaten::Uhrzeit] = 100001;
    schicke({{tiefe, d}});
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    ASSERT_EQ(saetze(pfad(*a, kursart::AskTiefe(2))).size(), 1u);
    EXPECT_EQ(saetze(pfad(*a, kursart::AskTiefe(2)))[0].Kurs, 10.6f);
}

// An inactive title records nothing: no count and no file. The order book of the same ID still
// gets the last price and is marked as changed.
TEST_F(Verbindung, InaktiverTitelNurFuerDasOrderbuch) {
    auto t = registriere(titel(846959, 3));
    t->Aktiv(false);
    auto buch = std::make_shared<clLevelIITitel>();
    // The book is found through the title's ID text, so both must be equal.
    buch->TitelID = t->TitelIDText();
    Level2Sammlung.fuegeAn(buch->TitelID, buch);
    schicke({{{3, 846959, 0, 0}, handel(10, 5)}});
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(kurse_, 0);
    EXPECT_FALSE(dateiExistiert(pfad(*t, 1)));
    EXPECT_EQ(buch->LastBezahlt, 10);
    EXPECT_TRUE(buch->HasChanged);
}

TEST_F(Verbindung, FehlerDesTransportsBeendenDenAufruf) {
    sim_->Einreihen(baueNachricht({26, 0, 0, 777}, ""));
    sim_->Verarbeite();
    // Makes receiving throw. The exception must end inside EmpfangsTimerProc, and EmpfangLaeuft
    // must still be cleared: left set, it would turn later calls away at once.
    sim_->stoerungen().werfendeAufrufe.insert("Empfangen");
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_FALSE(EmpfangLaeuft);
    sim_->stoerungen().werfendeAufrufe.clear();
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(sim_->wartend(26), 0u);
}

TEST_F(Verbindung, BeliebigeNachrichten) {
    // Whatever arrives is dispatched within its bytes (run under the sanitizers).
    registriere(titel(846959, 3, 0, 0, true, true));
    registriere(titel(7, 1, 0, 0, true, false));
    auto buch = std::make_shared<clLevelIITitel>();
    // Belongs to the second title, so random records for number 7 also run through the order book.
    buch->TitelID = "T-7-1-0-0";
    Level2Sammlung.fuegeAn(buch->TitelID, buch);
    // Answers true, since type 19 would otherwise be dropped before its parser sees the random
    // bytes.
    Hauptfenster.DatenpflegeSichtbar = [] { return true; };
    Hauptfenster.WerteTickantwortAus = [](const std::uint8_t* p, std::int32_t n) {
        (void)leseTickhistorie(p, n);
    };
    Hauptfenster.KurslisteDarstellen = [](const std::uint8_t* p, std::int32_t n) {
        (void)leseKurslistenantwort(p, n);
    };
    Hauptfenster.ShowSuchergebnis_1 = [](const std::uint8_t* p, std::int32_t n, bool ab18) {
        (void)leseSuchantwort(p, n, ab18);
    };
    test::Zufall zufall{88172645463325252ull};
    const std::int16_t typen[] = {19, 33, 39, 50, 23100, 1};
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> n(1 + zufall() % 1200);  // an empty message would read as none
        for (auto& b : n) b = static_cast<std::uint8_t>(zufall());
        // Shorter messages stay pure noise, since a header needs 12 bytes. The others get a valid
        // header with a known type and a code from 0 to 19, so that most of them get past the
        // dispatch.
        if (n.size() >= 12) {
            const std::int16_t typ = typen[zufall() % 6];
            const std::int32_t code = static_cast<std::int32_t>(zufall() % 20);
            BISNachrichtenkopf{26, 0, code, typ}.schreibeNach(n.data());
        }
        // Records of the known titles among the noise.
        for (std::size_t s = 12; s + 109 <= n.size() && zufall() % 4 != 0; s += 109) {
            // Either the venue 3 itself or one of the fields 100 to 107, which lead back to it
            // through its depth levels. Only the key is valid; the prices behind it stay random.
            const std::int16_t feld =
                static_cast<std::int16_t>(zufall() % 2 ? 3 : 100 + zufall() % 8);
            BISSchluessel{feld, zufall() % 2 ? 846959 : 7, 0, 0}.schreibeNach(n.data() + s);
        }
        sim_->Einreihen(n);
    }
    sim_->Verarbeite();
    // One call is enough, as 300 messages are below the limit of 500.
    AnfragenUndAuswertungen::EmpfangsTimerProc();
    EXPECT_EQ(sim_->wartend(26), 0u);
    EXPECT_FALSE(EmpfangLaeuft);
}

TEST_F(Verbindung, ZwanzigMillisekundenAufDerStellbarenUhr) {
    Empfangstimer timer;
    int runden = 0;
    // Runs once for each interval in which the timer receives, which makes the count comparable
    // with the results of Takt.
    timer.vorEmpfang = [&] { ++runden; };
    EXPECT_FALSE(timer.Takt());  // not started
    timer.Starte();
    // After 19 ms nothing is due and the twentieth triggers. A second Takt at the same moment
    // returns false, because the interval has begun again.
    uhr_.vorstellen(std::chrono::milliseconds(19));
    EXPECT_FALSE(timer.Takt());
    uhr_.vorstellen(std::chrono::milliseconds(1));
    EXPECT_TRUE(timer.Takt());
    EXPECT_FALSE(timer.Takt());
    // 45 ms hold two full intervals but lead to one run here, so the count ends at 2 and not 3.
    uhr_.vorstellen(std::chrono::milliseconds(45));
    EXPECT_TRUE(timer.Takt());
    EXPECT_EQ(runden, 2);
    // Stopping takes effect at once: even 100 ms later Takt returns false.
    timer.Stoppe();
    uhr_.vorstellen(std::chrono::milliseconds(100));
    EXPECT_FALSE(timer.Takt());
}

}  // namespace
}  // namespace vqx::bis
