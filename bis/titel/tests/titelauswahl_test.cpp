// The title selection's rules without widgets: the ".scr" file and the
// request bytes, the answers as rows, the activation of marked rows and the
// answer time-out hint.
#include "bis/titel/titelauswahl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bis/tests/bistest.h"
#include "platform/ansi.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;

// Appends the raw bytes of `wert` in the machine's byte order. The type alone sets the width, so
// callers with a plain literal name it: haenge<std::int16_t>(b, 26) adds two bytes, while an int
// would add four.
template <class T>
void haenge(std::string& b, T wert) {
    char roh[sizeof wert];
    std::memcpy(roh, &wert, sizeof wert);
    b.append(roh, sizeof wert);
}

// The fields are unsigned so that a test can write 40000 or 2^31, values that the reader takes as
// negative. Expiry stands before price, as in the file.
struct Eintrag {
    std::uint16_t hp;
    std::uint32_t wkn;
    std::uint16_t verfall, preis;
};

// A ".scr" as the b.i.s software writes it, byte by byte.
std::string scr(std::int16_t version, std::int32_t anzahl, const std::vector<Eintrag>& e) {
    // The header takes 2 + 4 = 6 bytes and each entry 2 + 2 + 4 + 2 + 2 = 12. `anzahl` is written
    // as given and not taken from e.size(), so a test can make a file whose count does not fit its
    // length.
    std::string b;
    haenge(b, version);
    haenge(b, anzahl);
    for (const Eintrag& x : e) {
        // Each entry begins with two bytes that are zero here; the venue follows after them.
        haenge<std::uint16_t>(b, 0);
        haenge(b, x.hp);
        haenge(b, x.wkn);
        haenge(b, x.verfall);
        haenge(b, x.preis);
    }
    return b;
}

// The 12-byte header the request must carry: own slot 26, 0, sub-code 12, type 39.
std::string nachrichtenkopf() {
    // The widths 2 + 4 + 4 + 2 give the 12 bytes that abonnements() cuts off again.
    std::string b;
    haenge<std::int16_t>(b, 26);
    haenge<std::int32_t>(b, 0);
    haenge<std::int32_t>(b, 12);
    haenge<std::int16_t>(b, 39);
    return b;
}

// Runs the rules alone: auswahl_ is made without a view, so the tests read its public fields where
// the form would draw. Its folder is set directly, without going through the settings.
class TitelauswahlTest : public test::BisUmgebung {
  protected:
    TitelauswahlTest() {
        Hauptmodul::BaueHandelsplatzsammlung();
        auswahl_.Ordner = ordner_.ordner();
    }
    // An ASSERT leaves only the function it stands in, so a failed write is reported but the
    // calling test goes on.
    void legeAn(const std::string& name, const std::string& inhalt) {
        ASSERT_TRUE(schreibeAtomar(ordner_.ordner() + name, inhalt));
    }
    // Searches all messages collected so far, so a test that repeats a step has to clear
    // antworten_.fragen first.
    bool gemeldet(const std::string& text) const {
        for (const auto& f : antworten_.fragen)
            if (f.text == text) return true;
        return false;
    }
    // Type-39/16 messages sent (subscriptions).
    std::vector<std::string> abonnements() const {
        // Course-list requests are also of type 39 but carry sub-code 12, so the sub-code has to
        // be checked as well. What is returned is the text behind the 12-byte header.
        std::vector<std::string> r;
        for (const std::string& n : gesendet_->gesendet) {
            const auto k =
                BISNachrichtenkopf::lese(reinterpret_cast<const std::uint8_t*>(n.data()));
            if (k.Nachrichtentyp == 39 && k.Untercode == 16) r.push_back(n.substr(12));
        }
        return r;
    }
    Kurslistenzeile zeile(std::int16_t hp, std::int32_t wkn, std::int16_t verfall,
                          std::int16_t preis, const std::string& name, const std::string& sym) {
        Kurslistenzeile z;
        z.schluessel = {hp, wkn, verfall, preis};
        z.name = name;
        z.symbol = sym;
        return z;
    }

    Kurslistenauswahl auswahl_;
};

TEST_F(TitelauswahlTest, UngeeigneteKurslistenSendenNichtsUndMeldenDasFormat) {
    // Each case breaks another condition: a bare 6-byte header; one byte more but a count of 0; a
    // version below 5007; 0x8000, which is negative in a signed 16-bit field; and a count of 3,
    // needing 6 + 36 = 42 bytes, in a file of 30.
    struct Fall {
        const char* was;
        std::string inhalt;
    } faelle[] = {
        {"6 Bytes", scr(5007, 1, {}).substr(0, 6)},
        {"7 Bytes, keine Einträge", scr(5007, 0, {}) + std::string(1, '\0')},
        {"Version 5006", scr(5006, 1, {{3, 1, 0, 0}})},
        {"Version 0x8000", scr(static_cast<std::int16_t>(0x8000), 1, {{3, 1, 0, 0}})},
        {"kürzer als die Anzahl", scr(5007, 3, {{3, 1, 0, 0}, {3, 2, 0, 0}})},
    };
    for (const Fall& f : faelle) {
        legeAn("liste.scr", f.inhalt);
        // Without this, the message of an earlier case would satisfy the check for the present
        // one. The sent messages are not cleared, since none may go out in the whole loop.
        antworten_.fragen.clear();
        auswahl_.FordereKurslisteAn("liste.scr");
        EXPECT_TRUE(gesendet_->gesendet.empty()) << f.was;
        EXPECT_TRUE(gemeldet(Formatmeldung)) << f.was;
        EXPECT_FALSE(auswahl_.ZeitgeberAn) << f.was;
        EXPECT_TRUE(auswahl_.Zeilen.empty()) << f.was;
    }
    // A file that is not there is no course list either.
    EXPECT_FALSE(AnfragenUndAuswertungen::SendeKurslistenanfrage(ordner_.ordner() + "fehlt.scr"));
}

TEST_F(TitelauswahlTest, AnfrageBytesPreiscodeVorVerfallUndVorzeichen) {
    // 40000 in a 16-bit field reads -25536; 2^31 in the 32-bit WKN reads negative.
    legeAn("liste.scr", scr(5007, 2, {{3, 846959, 42, 5}, {40000, 2147483648u, 0, 32768}}));
    auswahl_.FordereKurslisteAn("liste.scr");
    ASSERT_EQ(gesendet_->gesendet.size(), 1u);
    EXPECT_EQ(gesendet_->slotNummern[0], 0);
    // Each entry is sent as venue, WKN, price, expiry, so the file's 42, 5 becomes 5,42. The price
    // 32768 reads -32768 in 16 bits. The text ends with a backslash and the digit 0 as two
    // characters, and a real 0 byte follows.
    const std::string text = "18,2;3,846959,5,42;-25536,-2147483648,-32768,0;\\0";
    EXPECT_EQ(gesendet_->gesendet[0], nachrichtenkopf() + text + std::string(1, '\0'));
    // Waiting: the placeholder row, the timer, the request time.
    ASSERT_EQ(auswahl_.Zeilen.size(), 1u);
    EXPECT_EQ(auswahl_.Zeilen[0].Name, Wartezeile);
    EXPECT_TRUE(auswahl_.ZeitgeberAn);
    // The request time is held in seconds since midnight; 36000 is 10:00:00 on the test clock.
    EXPECT_NEAR(auswahl_.Anfragezeit, 36000.0, 0.001);
}

TEST_F(TitelauswahlTest, AnfrageHoechstens65535Bytes) {
    // 8188 entries "3,1,0,0;" make 12 + 65515 bytes; one WKN of nine digits
    // makes 65535, one more digit elsewhere 65536.
    auto liste = [](bool eineMehr) {
        // The text is "18,8188;" with 8 bytes, 8188 entries of 8 bytes, which is 65504, and 3
        // bytes at the end: 65515 in all, or 65527 with the header.
        std::vector<Eintrag> e(8188, Eintrag{3, 1, 0, 0});
        // Nine digits instead of one add 8 bytes: 65527 + 8 = 65535, the largest size that is
        // sent.
        e[0].wkn = 123456789;
        // One more digit gives 65536, and the request is refused.
        if (eineMehr) e[1].wkn = 12;
        return scr(5007, 8188, e);
    };
    legeAn("genau.scr", liste(false));
    legeAn("zulang.scr", liste(true));
    EXPECT_TRUE(AnfragenUndAuswertungen::SendeKurslistenanfrage(ordner_.ordner() + "genau.scr"));
    ASSERT_EQ(gesendet_->gesendet.size(), 1u);
    EXPECT_EQ(gesendet_->gesendet[0].size(), 65535u);
    EXPECT_FALSE(AnfragenUndAuswertungen::SendeKurslistenanfrage(ordner_.ordner() + "zulang.scr"));
    // The refused request left nothing behind; the one message is still that of genau.scr.
    EXPECT_EQ(gesendet_->gesendet.size(), 1u);
}

TEST_F(TitelauswahlTest, KurslistenantwortZeilenIconsUndTags) {
    // Three known titles for the three icons: active with all price kinds gives 3, active with
    // trades only gives 2, inactive gives 1. The last two rows of the answer have no title and
    // also show 1.
    auto aktivAlle = registriere(titel(846959, 3, 0, 0, true));
    registriere(titel(716460, 3, 0, 0, false));
    auto aus = registriere(titel(723610, 2, 0, 0));
    aus->Aktiv(false);
    const std::string name40(40, 'N');
    auto antwort = baueKurslistenantwort(
        26, {zeile(3, 846959, 0, 0, "Muster Motoren AG", "MMO"),
             zeile(3, 716460, 0, 0, "Beispiel Software AG", "BSW"),
             zeile(2, 723610, 0, 0, name40, "SWE"), zeile(1, 965264, 42, 0, "Future", "FDLX"),
             zeile(3, 555, 0, 5, "Ohne Verfall", "X")});
    // Set by hand in place of a request, to show that the answer itself ends the wait and resets
    // the time.
    auswahl_.ZeitgeberAn = true;
    auswahl_.Anfragezeit = 5;
    auswahl_.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));
    EXPECT_FALSE(auswahl_.ZeitgeberAn);
    EXPECT_EQ(auswahl_.Anfragezeit, 0);
    ASSERT_EQ(auswahl_.Zeilen.size(), 5u);
    const auto& z = auswahl_.Zeilen;
    EXPECT_EQ(z[0].Icon, 3);
    EXPECT_EQ(z[1].Icon, 2);
    EXPECT_EQ(z[2].Icon, 1);
    EXPECT_EQ(z[3].Icon, 1);
    // The tag holds venue, expiry and price. The WKN is not in it, as it has a field of its own;
    // the fourth row, with expiry 42, gives "1;42;0".
    EXPECT_EQ(z[0].Tag, "3;0;0");
    EXPECT_EQ(z[0].Name, "Muster Motoren AG");
    EXPECT_EQ(z[0].WKN, "846959");
    EXPECT_EQ(z[0].Symbol, "MMO");
    EXPECT_EQ(z[0].Handelsplatz, ErmittleHandelsplatzName(3));
    EXPECT_EQ(z[2].Name, name40);
    EXPECT_EQ(z[3].Tag, "1;42;0");
    // With an expiry, the contract code is added to the name that the server sent.
    EXPECT_EQ(z[3].Name, "Future " + Hauptmodul::BildeKontraktkennung(1, 42, 0));
    EXPECT_EQ(z[4].Name, "Ohne Verfall 5");  // a price code without expiry: no contract code
    EXPECT_EQ(aktivAlle->Name, "Titel");     // nothing of the titles changes

    // A name of 41 bytes without its 0 byte ends with the record.
    std::memset(antwort.data() + 18 + 109, 'L', 41);
    // The rows start at byte 18, and the name fills bytes 109 to 149 of a 150-byte record. With
    // all 41 bytes used there is no 0 byte to stop at, so reading has to end at the record's edge
    // and not run into the next row.
    auswahl_.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));
    EXPECT_EQ(auswahl_.Zeilen[0].Name, std::string(41, 'L'));

    // A count that does not match the length, or whose rows would reach past
    // it (3 rows in 18 + 400 bytes round to 3), leaves the list empty and the
    // timer off.
    for (auto [laenge, anzahl] :
         {std::pair{18, 0}, std::pair{18 + 450, 2}, std::pair{18 + 400, 3}}) {
        // With 150 bytes a row, the cases are: no row at all; 450 bytes, enough for 3 rows, with a
        // count of 2; and 400 bytes, where 2.67 rounds to the stated 3 although 3 rows need 450.
        std::vector<std::uint8_t> n(static_cast<std::size_t>(laenge), 0);
        BISNachrichtenkopf{26, 0, 12, 39}.schreibeNach(n.data());
        // The count is a 16-bit value directly behind the 12-byte header.
        const auto a = static_cast<std::int16_t>(anzahl);
        std::memcpy(n.data() + 12, &a, 2);
        // Switched on again for each case, otherwise the check below would pass without the answer
        // having done anything.
        auswahl_.ZeitgeberAn = true;
        auswahl_.KurslisteDarstellen(n.data(), laenge);
        EXPECT_TRUE(auswahl_.Zeilen.empty()) << laenge;
        EXPECT_FALSE(auswahl_.ZeitgeberAn) << laenge;
    }
}

TEST_F(TitelauswahlTest, SuchantwortGanzeSaetzeOhneTag) {
    // Search records are built from venue, WKN, symbol and name, with no expiry or price.
    const std::vector<Suchergebniszeile> zwei = {{3, 846959, "MMO", "Muster Motoren AG"},
                                                 {6, 846900, "DLX", "Deutscher Leitindex"}};
    auto ab18 = baueSuchantwort(26, untercode::Suche14, zwei);
    auswahl_.ZeitgeberAn = true;
    auswahl_.ShowSuchergebnis_1(ab18.data(), static_cast<std::int32_t>(ab18.size()), true);
    ASSERT_EQ(auswahl_.Zeilen.size(), 2u);
    EXPECT_EQ(auswahl_.Zeilen[1].Name, "Deutscher Leitindex");
    EXPECT_EQ(auswahl_.Zeilen[1].WKN, "846900");
    EXPECT_EQ(auswahl_.Zeilen[1].Symbol, "DLX");
    EXPECT_EQ(auswahl_.Zeilen[1].Handelsplatz, ErmittleHandelsplatzName(6));
    // Without expiry and price there is nothing to make a tag from. The empty tag marks a search
    // row, and such rows are passed over when titles are activated.
    EXPECT_TRUE(auswahl_.Zeilen[1].Tag.empty());
    EXPECT_EQ(auswahl_.Zeilen[1].Icon, 0);
    EXPECT_FALSE(auswahl_.ZeitgeberAn);

    // Sub-code 14 with one record and 48 bytes more: the rounded count would
    // be 2 and reach past the message; one whole record is shown.
    auto eine = baueSuchantwort(26, untercode::Suche14, {zwei[0]});
    eine.resize(eine.size() + 48, 0);
    auswahl_.ShowSuchergebnis_1(eine.data(), static_cast<std::int32_t>(eine.size()), true);
    EXPECT_EQ(auswahl_.Zeilen.size(), 1u);

    // No record: the wait goes on.
    auto leer = baueSuchantwort(26, untercode::Suche13, {});
    auswahl_.ZeitgeberAn = true;
    auswahl_.ShowSuchergebnis_1(leer.data(), static_cast<std::int32_t>(leer.size()), false);
    // The old row is gone although nothing was found, but the timer stays on. An empty course-list
    // answer, by contrast, ends the wait.
    EXPECT_TRUE(auswahl_.Zeilen.empty());
    EXPECT_TRUE(auswahl_.ZeitgeberAn);
}

TEST_F(TitelauswahlTest, AktivierenLegtAnAbonniertUndLaesstUnveraendertesStehen) {
    // Two shares and, in row 1, a call with expiry 42 and strike 1234, so that each part of the
    // key is seen to arrive in its own field.
    auto antwort =
        baueKurslistenantwort(26, {zeile(3, 840400, 0, 0, "Alpha Versicherung AG", "AVS"),
                                   zeile(1, 846959, 42, 1234, "Muster Motoren Call", "OMMO"),
                                   zeile(3, 514000, 0, 0, "Nordbank AG", "NBK")});
    auswahl_.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));

    // Deactivating a row whose title does not exist adds it inactive, in the
    // catalogue named after the cleaned file name; nothing is subscribed.
    auswahl_.AktiviereMarkierteTitel("Dax (neu).scr", {2}, false, false);
    auto nord = Titelsammlung.finde(BildeTitelschluessel(514000, 3, 0, 0));
    ASSERT_TRUE(nord);
    EXPECT_FALSE(nord->Aktiv());
    // The brackets of the file name turn into hyphens in the catalogue name; the title and the
    // catalogue collection must use the same spelling.
    EXPECT_EQ(nord->Katalog, "Dax -neu-.scr");
    EXPECT_TRUE(Katalogsammlung.enthaelt("Dax -neu-.scr"));
    EXPECT_EQ(auswahl_.Zeilen[2].Icon, 1);
    EXPECT_TRUE(abonnements().empty());

    // Activating: new titles with every field of the row, subscribed at once.
    auswahl_.AktiviereMarkierteTitel("Dax (neu).scr", {0, 1, 2}, true, false);
    auto alpha = Titelsammlung.finde(BildeTitelschluessel(840400, 3, 0, 0));
    auto call = Titelsammlung.finde(BildeTitelschluessel(846959, 1, 42, 1234));
    ASSERT_TRUE(alpha && call);
    EXPECT_TRUE(alpha->Aktiv());
    EXPECT_FALSE(alpha->BidAsk);
    EXPECT_EQ(alpha->Name, "Alpha Versicherung AG");
    EXPECT_EQ(alpha->WKN, "840400");
    EXPECT_EQ(alpha->SymbolNr.alsText(), "AVS");
    EXPECT_EQ(call->Name,
              "Muster Motoren Call " + Hauptmodul::BildeKontraktkennung(1, 42, 1234) + " 1234");
    EXPECT_EQ(call->ExpireDatum.alsText(), "42");
    EXPECT_EQ(call->ExpirePreis.alsText(), "1234");
    EXPECT_EQ(call->Handelsplatz.alsText(), "1");
    EXPECT_EQ(call->TitelIDText(), BildeTitelschluessel(846959, 1, 42, 1234));
    EXPECT_EQ(call->WKNIDText(), BildeTitelkennung(846959, 1, 42, 1234));
    EXPECT_TRUE(nord->Aktiv());
    for (const auto& z : auswahl_.Zeilen) EXPECT_EQ(z.Icon, 2);
    // All three titles go out in one message. Here the order is venue, WKN, expiry, price: the
    // call is 1,846959,42,1234, while a course-list request would put the price before the expiry.
    ASSERT_EQ(abonnements().size(), 1u);
    EXPECT_EQ(abonnements()[0],
              zuAnsi(Anfragetext(3, "3,840400,0,0;1,846959,42,1234;3,514000,0,0;")));

    // The same again changes nothing, not even the icon; nothing is sent.
    auswahl_.Zeilen[0].Icon = 1;
    auswahl_.AktiviereMarkierteTitel("Dax (neu).scr", {0}, true, false);
    EXPECT_EQ(auswahl_.Zeilen[0].Icon, 1);
    EXPECT_EQ(abonnements().size(), 1u);

    // All price kinds for an active title: the flag, no new subscription.
    auswahl_.AktiviereMarkierteTitel("Dax (neu).scr", {0}, true, true);
    EXPECT_TRUE(alpha->BidAsk);
    EXPECT_EQ(auswahl_.Zeilen[0].Icon, 3);
    EXPECT_EQ(abonnements().size(), 1u);
    // Three rows gave three titles; repeated activation found them by key and added none.
    EXPECT_EQ(Titelsammlung.Count(), 3u);
}

TEST_F(TitelauswahlTest, SuchzeilenUndFehlendeKurslisteAendernNichts) {
    auto suche = baueSuchantwort(26, untercode::Suche13, {{3, 846959, "MMO", "Muster Motoren"}});
    auswahl_.ShowSuchergebnis_1(suche.data(), static_cast<std::int32_t>(suche.size()), false);
    // The course list has a name and the row is marked, so only the empty tag can be what holds
    // the activation back.
    auswahl_.AktiviereMarkierteTitel("liste.scr", {0}, true, true);
    EXPECT_TRUE(Titelsammlung.leer());
    EXPECT_TRUE(gesendet_->gesendet.empty());

    auto antwort = baueKurslistenantwort(26, {zeile(3, 840400, 0, 0, "Alpha", "AVS")});
    auswahl_.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));
    // Taken before the call, to show that the failure with an empty course-list name comes before
    // a catalogue or a title is created.
    const auto kataloge = Katalogsammlung.namen();
    auswahl_.AktiviereMarkierteTitel("", {0}, true, false);
    EXPECT_TRUE(
        gemeldet("Fehler aufgetreten: Objektvariable oder With-Blockvariable nicht festgelegt"));
    EXPECT_TRUE(Titelsammlung.leer());
    EXPECT_EQ(Katalogsammlung.namen(), kataloge);
}

TEST_F(TitelauswahlTest, HinweisNachMehrAls20SekundenUndUeberMitternacht) {
    legeAn("liste.scr", scr(5007, 1, {{3, 846959, 0, 0}}));
    // Counts the hints shown so far. The messages are not cleared in this test, so the expected
    // numbers add up.
    auto zaehle = [this] {
        int n = 0;
        for (const auto& f : antworten_.fragen)
            if (f.text == Zeitablaufhinweis()) ++n;
        return n;
    };
    // Moves the clock and calls the timer once per second, as the form's 1000 ms timer would. One
    // large jump would not do, because the change at midnight is noticed by a single tick.
    auto sekunden = [this](int n) {
        for (int i = 0; i < n; ++i) {
            uhr_.vorstellen(std::chrono::seconds(1));
            auswahl_.Zeitgeber_Timer();
        }
    };
    auswahl_.FordereKurslisteAn("liste.scr");
    // The limit is more than 20 seconds: tick 20 is still silent, tick 21 brings the hint.
    sekunden(20);
    EXPECT_EQ(zaehle(), 0);
    sekunden(1);  // 21 s
    EXPECT_EQ(zaehle(), 1);
    // The hint starts the count again, so 20 more ticks show nothing and the next one brings the
    // second hint.
    sekunden(20);
    EXPECT_EQ(zaehle(), 1);
    sekunden(1);  // 20 s after the hint was closed
    EXPECT_EQ(zaehle(), 2);
    // Only an answer ends it.
    auto antwort = baueKurslistenantwort(26, {});
    // An answer without rows is an answer too. The test goes on calling Zeitgeber_Timer, so the
    // rule object itself has to stay silent once the wait is over, even without a form that stops
    // the timer.
    auswahl_.KurslisteDarstellen(antwort.data(), static_cast<std::int32_t>(antwort.size()));
    sekunden(60);
    EXPECT_EQ(zaehle(), 2);

    // Across midnight the wait starts again.
    uhr_.setzeLokal(tagUm(23, 59, 50));
    // The request is made at second 86390 of the day. Ten ticks later the clock reads 0, which
    // would give a negative wait, so the count starts over from there: 30 ticks end at 20 seconds,
    // still without a hint.
    auswahl_.FordereKurslisteAn("liste.scr");
    sekunden(30);  // at 00:00:00 the request time lay ahead and was taken as now
    EXPECT_EQ(zaehle(), 2);
    sekunden(1);  // 00:00:21
    EXPECT_EQ(zaehle(), 3);
    EXPECT_TRUE(beginntMit(antworten_.fragen.back().text,
                           "Es erfolgt länger als erwartet keine Rückmeldung vom BIS-Server."));
}

TEST_F(TitelauswahlTest, OrdnerAusDerDateiwahlGespeichertUndGelistet) {
    // An object of its own, because the fixture's auswahl_ already has a folder. Nothing is stored
    // yet, so LadeOrdner has to say false.
    Kurslistenauswahl a;
    EXPECT_FALSE(a.LadeOrdner());
    const std::string ordner = ordner_.ordner() + "Listen/";
    ASSERT_EQ(::mkdir(ordner.c_str(), 0755), 0);
    // The content "x" is no valid course list. The files are listed by name alone, and the format
    // is checked only when one is requested.
    for (const char* n : {"b.scr", "A.SCR", "c.txt", "Dax (neu).scr"})
        ASSERT_TRUE(schreibeAtomar(ordner + n, "x"));
    // A full file path goes in; the folder is kept with its closing slash, both in the object and
    // in the settings.
    a.OrdnerGewaehlt(ordner + "b.scr");
    EXPECT_EQ(a.Ordner, ordner);
    EXPECT_EQ(registry::lese(AppName, "Kurslisten", "Pfad", ""), ordner);
    // c.txt is left out. Upper and lower case count neither for the ending nor for the order: by
    // byte values "Dax (neu).scr" would come before "b.scr".
    EXPECT_EQ(a.Kurslisten, (std::vector<std::string>{"A.SCR", "b.scr", "Dax (neu).scr"}));
    // A second object knows nothing of the first, so it can find the folder only through the
    // stored setting.
    Kurslistenauswahl neu;
    EXPECT_TRUE(neu.LadeOrdner());
    EXPECT_EQ(neu.Kurslisten.size(), 3u);
}

}  // namespace
}  // namespace vqx::bis
