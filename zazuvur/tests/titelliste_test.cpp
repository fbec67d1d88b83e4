// "Zazuvur_Titel.Dat" byte for byte, and what loading it does to the
// collections and subscriptions.
#include <cstring>

#include "platform/dateien.h"
#include "platform/fehler.h"
#include "testhilfe.h"
#include "zazuvur/titelobjekt.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

// The stored form of the values a title list holds, written out by hand.
std::string listeU16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
// Low word first, so 5 becomes 05 00 00 00.
std::string listeU32(int v) { return listeU16(v & 0xFFFF) + listeU16((v >> 16) & 0xFFFF); }
// A two-byte tag, the length in bytes as 16 bits, then the characters without a terminator: "abc"
// gives 08 00 03 00 61 62 63. The text must already be in the file's single-byte encoding.
std::string listeText(const std::string& ansi) {
    return listeU16(0x0008) + listeU16(static_cast<int>(ansi.size())) + ansi;
}
// True is FF FF, not 01 00. False is built with a count because a literal of zero bytes would end
// at the first one and give an empty string.
std::string listeBool(bool b) { return listeU16(0x000B) + (b ? "\xFF\xFF" : std::string(2, '\0')); }
// The head of an array, 12 bytes long, with the element count before the lower bound. The elements
// follow directly: the list counts its titles from 1, a title its nine fields from 0.
std::string listeFeld(int anzahl, int untergrenze) {
    return listeU16(0x200C) + listeU16(1) + listeU32(anzahl) + listeU32(untergrenze);
}
// The two switches come in as finished bytes, so a test can store something other than a Boolean
// there. The eighth field is the file name cache, written as the empty value; the order of the
// nine fields is the file format.
std::string listeTitel(const std::string& id, const std::string& wkn, const std::string& name,
                       const std::string& katalog, const std::string& platz, const std::string& aktiv,
                       const std::string& bidAsk, bool platzImNamen) {
    return listeFeld(9, 0) + listeText(id) + listeText(wkn) + listeText(name) + listeText(katalog) +
           listeText(platz) + aktiv + bidAsk + listeU16(0) + listeBool(platzImNamen);
}
// Stands at the very start of the file, with neither a length before it nor a terminator after it.
const std::string kListenKennung = "Kelmoran VQX ZazuvurDefs 01.00";

// Unlike a fixture that logs in during setup, this one leaves meldeAn to the tests, because
// loading subscribes active titles only when there is a session.
class Titelliste : public zazuvurtest::ZazuvurTest {
  protected:
    std::string pfad() const { return M::TitellistenPfad(); }
    std::vector<std::string> schluessel() const {
        std::vector<std::string> r;
        for (const auto& e : M::Titeldefinitionen.reihe()) r.push_back(e.schluessel);
        return r;
    }
    // Puts the given bytes where the program looks for its list and loads them the normal way, so
    // malformed lists can be tried too.
    void lade(const std::string& bytes) {
        schreibeAtomar(pfad(), bytes);
        M::LadeTitelliste();
    }
};

}  // namespace

TEST_F(Titelliste, GespeichertByteGenauUndWiederGeladen) {
    Wert& eins = titel("500000", "WKN1");
    eins[titeldef::Name] = Wert::text("Bär AG");
    // Fills the title's Dateinamen field. The file must still show the empty value in that slot,
    // and the field in memory must survive the save.
    M::ErmittleDateiname(eins, M::kursart::Geld);  // the cache is not stored
    M::Titeldefinitionen.fuegeAn(
        "K7@FRA", M::NeuerTitelDef("7", "W7", "N7", "Fonds", "FRA", false, true, false));
    M::SpeichereTitelliste();
    // The umlaut is two bytes in memory but the single byte E4 in the file, so the stored length
    // of "Bär AG" is 6, not 7.
    const std::string erwartet =
        kListenKennung + listeFeld(2, 1) +
        listeTitel("500000", "WKN1", "B\xE4r AG", "Aktien", "ETR", listeBool(true), listeBool(false),
                   true) +
        listeTitel("7", "W7", "N7", "Fonds", "FRA", listeBool(false), listeBool(true), false);
    EXPECT_EQ(leseDatei(pfad()).value_or(""), erwartet);
    EXPECT_TRUE(eins[titeldef::Dateinamen].istFeld());

    // Emptied first, so that what is found afterwards can only come from the file.
    M::Titeldefinitionen.leere();
    M::LadeTitelliste();
    EXPECT_EQ(schluessel(), (std::vector<std::string>{"K500000@ETR", "K7@FRA"}));
    // Keys are found whatever their case.
    EXPECT_EQ(M::Element(*M::Titeldefinitionen.finde("k500000@etr"), titeldef::Name), "Bär AG");
    EXPECT_EQ(M::Kataloge.namen(), (std::vector<std::string>{"Aktien", "Fonds"}));
    // K7@FRA has bid/ask on but is not active, so it counts in neither number.
    EXPECT_EQ(M::TitelInfoText(), "1 Titel aktiviert, 0 mit Geld/Brief");
    EXPECT_EQ(fenster.titelinfos, 1);

    // No titles: the magic and the empty value.
    M::Titeldefinitionen.leere();
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()).value_or(""), kListenKennung + listeU16(0));
    M::LadeTitelliste();
    EXPECT_TRUE(M::Titeldefinitionen.leer());
    EXPECT_EQ(M::TitelInfoText(), "0 Titel aktiviert, 0 mit Geld/Brief");
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelliste, NullZaehltAlsFalschUndAltesEndeWirdNichtGelesen) {
    // With a login and an id the simulation knows, only the Null switches can be the reason that
    // nothing is subscribed.
    meldeAn();
    const std::string id = sim->universum().instrumente[0].Id;
    // Both switches hold Null in place of a Boolean. The head announces one title, so reading ends
    // after it and the leftover text causes no error.
    lade(kListenKennung + listeFeld(1, 1) +
         listeTitel(id, "N", "Null", "Aktien", "ETR", listeU16(1), listeU16(1), true) +
         "Reste einer längeren Liste");
    ASSERT_EQ(M::Titeldefinitionen.Count(), 1u);
    EXPECT_TRUE((*M::Titeldefinitionen.finde("K" + id + "@ETR"))[titeldef::Aktiv].istNull());
    EXPECT_EQ(M::TitelInfoText(), "0 Titel aktiviert, 0 mit Geld/Brief");
    EXPECT_TRUE(M::Titelobjekte.leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelliste, FehlendeDateiWirdLeerAngelegt) {
    M::LadeTitelliste();
    ASSERT_TRUE(dateiExistiert(pfad()));
    // The fallback "x" tells an unreadable file from an empty one; the new file has not even the
    // magic.
    EXPECT_EQ(leseDatei(pfad()).value_or("x"), "");
    EXPECT_TRUE(M::Titeldefinitionen.leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelliste, ErsterGleicherSchluesselZaehltKatalogeOhneFall) {
    meldeAn();
    const auto& alle = sim->universum().instrumente;
    const std::string a = alle[0].Id, b = alle[1].Id;
    // The second record repeats the first key except for case and is dropped whole, so its folder
    // "Andere" never appears. The third folder differs from "Aktien" only in case and joins it.
    // The fourth has the third's id but another place, and so a key of its own.
    lade(kListenKennung + listeFeld(4, 1) +
         listeTitel(a, "A", "Erster", "Aktien", "ETR", listeBool(true), listeBool(true), true) +
         listeTitel(a, "A2", "Zweiter", "Andere", "etr", listeBool(true), listeBool(false), true) +
         listeTitel(b, "B", "Dritter", "aktien", "ETR", listeBool(true), listeBool(false), true) +
         listeTitel(b, "C", "Aus", "Aktien", "FRA", listeBool(false), listeBool(false), true));
    EXPECT_EQ(schluessel(),
              (std::vector<std::string>{"K" + a + "@ETR", "K" + b + "@ETR", "K" + b + "@FRA"}));
    EXPECT_EQ(M::Element(*M::Titeldefinitionen.finde("K" + a + "@ETR"), titeldef::Name), "Erster");
    EXPECT_EQ(M::Kataloge.namen(), (std::vector<std::string>{"Aktien"}));
    // The active ones are subscribed, once each, with their bid/ask switch.
    ASSERT_EQ(M::Titelobjekte.Count(), 2u);
    EXPECT_TRUE((*M::Titelobjekte.finde(a + "@ETR"))->BidAsk);
    EXPECT_FALSE((*M::Titelobjekte.finde(b + "@ETR"))->BidAsk);
    // Four records, but one is a duplicate and one is off, which leaves two subscriptions.
    EXPECT_EQ(sim->aktiveAbos(), 2);
}

TEST_F(Titelliste, OhneLoginGeladenAberNichtsAbonniert) {
    lade(kListenKennung + listeFeld(1, 1) +
         listeTitel("1", "A", "Eins", "Aktien", "ETR", listeBool(true), listeBool(true), true));
    EXPECT_EQ(M::Titeldefinitionen.Count(), 1u);
    EXPECT_EQ(M::Kataloge.Count(), 1u);
    EXPECT_TRUE(M::Titelobjekte.leer());
    // The text counts the switches in the definitions, not running subscriptions, so it says 1
    // although no object exists.
    EXPECT_EQ(M::TitelInfoText(), "1 Titel aktiviert, 1 mit Geld/Brief");
}

TEST_F(Titelliste, AbgebrochenesSpeichernLaesstDieAlteDateiGanz) {
    titel("1", "A");
    M::SpeichereTitelliste();
    // The state to be kept: a list with one title. The second title exists only in memory when the
    // save breaks off.
    const std::string alt = leseDatei(pfad()).value_or("");
    titel("2", "B");
    io::setzeSchreibbudget(40);  // the disk fills up part way
    M::SpeichereTitelliste();
    // Takes the limit back before the checks, so that no later write runs into it.
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(leseDatei(pfad()).value_or(""), alt);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Speichern der Titeldefinitionen aufgetreten: ", 0), 0u);
}

TEST_F(Titelliste, NachFehlgeschlagenemLadenFragtDasSpeichern) {
    // The head promises five titles, but a single text follows where the first title's array is
    // due, and then the data ends.
    const std::string kaputt = kListenKennung + listeFeld(5, 1) + listeText("abc");
    lade(kaputt);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Laden der Titeldefinitionen aufgetreten: ", 0), 0u);
    titel("1", "A");
    // After a failed load the file may hold titles that memory lacks, so saving asks first. Nein
    // leaves the file as it was; Ja, below, replaces it.
    antworten.antworten = {meldung::ErgebnisNein};
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()).value_or(""), kaputt);
    antworten.antworten = {meldung::ErgebnisJa};
    M::SpeichereTitelliste();
    EXPECT_NE(leseDatei(pfad()).value_or(""), kaputt);

    // A foreign magic loads nothing, silently, and is asked about too.
    M::TitellisteNichtGeladen = false;
    antworten.fragen.clear();
    // This magic is 30 bytes long like the right one, so it has to be rejected by its content, not
    // its length.
    lade("Kelmoran VQX DaveDefs 01.00.00" + listeU16(0));
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(M::Titeldefinitionen.Count(), 1u);  // the collections keep what they hold
    // This flag was reset above, so the load itself has set it again; it marks that the next save
    // has to ask.
    EXPECT_TRUE(M::TitellisteNichtGeladen);
}

// The loader takes at most 32767 titles: a longer list is not written (the
// next start would refuse it, and the save after that would replace it).
TEST_F(Titelliste, MehrTitelAlsDasLadenNimmtWerdenNichtGespeichert) {
    titel("0", "A");
    M::SpeichereTitelliste();
    const std::string alt = leseDatei(pfad()).value_or("");
    // Together with title 0 this makes 32768, one more than the loader takes. The titles are off,
    // so no subscriptions are involved.
    for (int i = 1; i <= 32767; ++i)
        M::Titeldefinitionen.fuegeAn("K" + std::to_string(i) + "@ETR",
                                     M::NeuerTitelDef(std::to_string(i), "W", "N", "Aktien", "ETR", false,
                                                      false, true));
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()).value_or(""), alt);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    // The save is refused with an overflow error before the old file with its one title is
    // touched.
    EXPECT_EQ(antworten.fragen[0].text, "Fehler beim Speichern der Titeldefinitionen aufgetreten: Überlauf");

    // One fewer is saved and loaded again.
    M::Titeldefinitionen.entferne("K0@ETR");
    // Without title 0 exactly 32767 remain, the largest list allowed.
    M::SpeichereTitelliste();
    M::Titeldefinitionen.leere();
    M::LadeTitelliste();
    EXPECT_EQ(M::Titeldefinitionen.Count(), 32767u);
    // Still only the earlier message: neither this save nor the load has reported anything.
    EXPECT_EQ(antworten.fragen.size(), 1u);
}
