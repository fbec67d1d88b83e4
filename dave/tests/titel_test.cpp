// rec_dave's title object and its title list "Dave_Titel.Dat": the active
// flag's side effects, the per-kind check flags, the parameter array with its
// older layouts, the file byte for byte, loading and saving.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "dave/tests/testhilfe.h"
#include "platform/dateien.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
namespace M = vqx::dave::DaveModul;

namespace {

// The stored form, written out by hand: 2-byte type codes, little-endian.
template <class T>
std::string roh(T v) {
    // The bytes are copied in the machine's own order, so the expected strings match the
    // little-endian file only on a little-endian machine.
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &v, sizeof(T));
    return s;
}
// An empty value is its type code alone, two zero bytes with no payload.
std::string leer() { return roh<std::uint16_t>(0); }
// The length is a 16-bit count of bytes and no terminator follows: "SAP" becomes 08 00 03 00 53 41
// 50. A text beyond 65535 bytes would wrap the count, so keep test texts short.
std::string text(const std::string& t) {
    return roh<std::uint16_t>(8) + roh<std::uint16_t>(t.size()) + t;
}
// True is stored as -1, not 1: 0B 00 FF FF against 0B 00 00 00 for false.
std::string wahr(bool b) { return roh<std::uint16_t>(0x0B) + roh<std::int16_t>(b ? -1 : 0); }
std::string lang(std::int32_t v) { return roh<std::uint16_t>(3) + roh(v); }
std::string ganz(std::int16_t v) { return roh<std::uint16_t>(2) + roh(v); }
std::string doppel(double v) { return roh<std::uint16_t>(5) + roh(v); }
// Twelve bytes of header come before the elements: the code, a 16-bit 1, the 32-bit element count
// and the 32-bit lower bound. The elements follow unpadded, each already carrying its own type
// code, which is why arrays can be nested by passing one feld() result into another.
std::string feld(std::int32_t untergrenze, const std::vector<std::string>& elemente) {
    std::string s = roh<std::uint16_t>(0x200C) + roh<std::uint16_t>(1) +
                    roh<std::uint32_t>(elemente.size()) + roh(untergrenze);
    for (const auto& e : elemente) s += e;
    return s;
}

// One title's stored values as plain data. parameter() turns them into expected bytes and
// ausWerten() into a live object, two independent ways from one source. kSap and kDax are filled
// by position, so reordering the members silently shifts their values wherever the types still
// fit.
struct Werte {
    std::string symbol, boerse, name;
    bool aktiv, bidAsk;
    std::string katalog;
    std::int32_t flags;
    std::string dateiname;
    double startZeit;
    bool markttiefe, negativ;
    double zeitKorrektur;
    bool keinNullVolumen, gesamtVol;
    std::int16_t prioritaet;
};

// The order is the format: elements 3 to 6 stay empty, the start time is element 12, and element
// 15 is a nested array with the time correction, the options and the backfill priority. Inside the
// options the two flags sit at 0 and 2 with a 16-bit zero between them. Tests below overwrite
// elements 12 and 15 by index and depend on these positions.
std::string parameter(const Werte& w) {
    return feld(0, {text(w.symbol), text(w.boerse), text(w.name), leer(), leer(), leer(), leer(),
                    wahr(w.aktiv), wahr(w.bidAsk), text(w.katalog), lang(w.flags),
                    text(w.dateiname), doppel(w.startZeit), wahr(w.markttiefe), wahr(w.negativ),
                    feld(0, {doppel(w.zeitKorrektur),
                             feld(0, {wahr(w.keinNullVolumen), ganz(0), wahr(w.gesamtVol)}),
                             ganz(w.prioritaet)})});
}

// The active flag goes through its setter because that has side effects. The id is set by hand at
// the end, since the title collection finds and rejects titles by it.
std::shared_ptr<clTitelobjekt> ausWerten(const Werte& w) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = w.symbol;
    t->Börsenplatz = w.boerse;
    t->TitelName = w.name;
    t->setzeAktiv(w.aktiv);
    t->BidAsk = w.bidAsk;
    t->Katalog = w.katalog;
    t->Flags = w.flags;
    t->Dateiname = w.dateiname;
    t->StartZeit = w.startZeit;
    t->UseMarkttiefe = w.markttiefe;
    t->NegativeWerteErlaubt = w.negativ;
    t->ZeitKorrektur = w.zeitKorrektur;
    t->KeinNullVolumen = w.keinNullVolumen;
    t->UseGesamtVol = w.gesamtVol;
    t->BackfillPrioritaet = w.prioritaet;
    t->id = clTitelobjekt::Schluessel(w.symbol, w.boerse);
    return t;
}

// kSap and kDax have opposite values in all six flags, and differ in the other fields too, so a
// field that is dropped or stuck at its default shows up with at least one of them.
const Werte kSap{"SAP", "ETR", "SAP SE", true, false, "Aktien", 5, "",
                 0.375, false, false,    0,    false, true,     2};
// The correction 1.0 / 86400 is one second as a fraction of a day. It has no exact binary form, so
// the comparisons also show that a double passes through unrounded.
const Werte kDax{"FDAX", "EUREX", "DAX-Future", false,       true, "Futures", 0, "FDAX@EUREX",
                 0,      true,    true,         1.0 / 86400, true, false,     -1};

// The magic stands in the file as bare characters, without type code or length, and the list value
// follows directly.
const std::string kKennung = "Kelmoran VQX DaveDefs 01.00.00";

class Titelliste : public DaveTest {
  protected:
    std::string pfad() const { return M::TitellistenPfad(); }
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with
    // whatever file is there.
    void schreibeDatei(const std::string& inhalt) { ASSERT_TRUE(schreibeAtomar(pfad(), inhalt)); }
};

// A connected realtime socket whose lines the tests count.
struct Verbunden {
    // The declaration order matters: logik is built from hand and ansicht, so both must exist
    // before it and outlive it.
    Sockethand hand;
    TestAnsicht ansicht;
    Dave_HauptfensterLogik logik{ansicht, hand.neu()};
    // The state is set in the body because hand.neu() has run by then, as part of building logik.
    Verbunden() { hand.z->state = sockzustand::Verbunden; }
};

}  // namespace

TEST(Titelobjekt, AktivAusVergisstVorigeKurse) {
    clTitelobjekt t;
    EXPECT_EQ(t.LastPrice, Leerwert);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    t.setzeAktiv(true);
    t.LastPrice = 10;
    t.VorigerLast = t.VorigerBid = t.VorigerAsk = 9;
    t.VorigesMDVorzeichen = -1;
    t.setzeAktiv(true);  // on: nothing else changes
    EXPECT_EQ(t.VorigerLast, 9);
    // The second round switches off a title that is already off, which must give the same result.
    for (int i = 0; i < 2; ++i) {
        t.setzeAktiv(false);
        EXPECT_EQ(t.VorigerLast, Leerwert);
        EXPECT_EQ(t.VorigerBid, Leerwert);
        EXPECT_EQ(t.VorigerAsk, Leerwert);
        EXPECT_EQ(t.VorigesMDVorzeichen, 0);
        EXPECT_EQ(t.LastPrice, 10);  // the current price stays
    }
}

TEST(Titelobjekt, PruefmerkerJeKursartOhneGrenze) {
    clTitelobjekt t;
    // Every kind has its own flag, the bid depth below -220 too (rank 20 and more).
    const std::vector<std::int32_t> arten = {0,    1,    5,    20,   21,   -99,  -100,
                                             -110, -211, -220, -221, -226, -5000};
    // The addresses are kept to compare them after many more kinds have been added.
    std::vector<bool*> adressen;
    for (std::int32_t k : arten) {
        EXPECT_FALSE(t.KonsistenzGecheckt(k)) << k;
        adressen.push_back(t.KonsistenzFlag(k));
    }
    // This adds 700 kinds, -1000 to -301, none of which is in arten. A container that moves its
    // elements as it grows would fail the address check below.
    for (std::int32_t k = -1000; k < -300; ++k)
        t.setzeKonsistenzGecheckt(k, true);  // many more kinds
    // Flags are set one after the other, and those still to come must stay false. Two kinds
    // sharing a flag would show as soon as the first of them is set.
    for (std::size_t i = 0; i < arten.size(); ++i) {
        EXPECT_EQ(t.KonsistenzFlag(arten[i]), adressen[i]) << arten[i];  // addresses stay valid
        *adressen[i] = true;
        for (std::size_t j = i + 1; j < arten.size(); ++j)
            EXPECT_FALSE(t.KonsistenzGecheckt(arten[j])) << arten[j];
    }
    EXPECT_TRUE(t.KonsistenzGecheckt(-226));
}

TEST(Titelobjekt, ParameterHinUndZurueck) {
    for (const Werte& w : {kSap, kDax}) {
        const auto t = ausWerten(w);
        clTitelobjekt neu;
        // No bytes are involved here. An element swapped in both the writing and the reading would
        // pass this test; the byte comparison in DateiBytegenau catches it.
        neu.ReadAllPara(t->WriteAllPara());
        EXPECT_EQ(neu.Symbol, w.symbol);
        EXPECT_EQ(neu.Börsenplatz, w.boerse);
        EXPECT_EQ(neu.TitelName, w.name);
        EXPECT_EQ(neu.Aktiv(), w.aktiv);
        EXPECT_EQ(neu.BidAsk, w.bidAsk);
        EXPECT_EQ(neu.Katalog, w.katalog);
        EXPECT_EQ(neu.Flags, w.flags);
        EXPECT_EQ(neu.Dateiname, w.dateiname);
        EXPECT_EQ(neu.StartZeit, w.startZeit);
        EXPECT_EQ(neu.UseMarkttiefe, w.markttiefe);
        EXPECT_EQ(neu.NegativeWerteErlaubt, w.negativ);
        EXPECT_EQ(neu.ZeitKorrektur, w.zeitKorrektur);
        EXPECT_EQ(neu.KeinNullVolumen, w.keinNullVolumen);
        EXPECT_EQ(neu.UseGesamtVol, w.gesamtVol);
        EXPECT_EQ(neu.BackfillPrioritaet, w.prioritaet);
        EXPECT_EQ(neu.VorigerLast, Leerwert);  // live state is never stored
    }
}

// Element 15 is replaced by shapes with parts missing. What is missing must read as 0 or false,
// while the parts that are there still count.
TEST(Titelobjekt, AeltereAnordnungen) {
    auto para = ausWerten(kDax)->WriteAllPara();
    struct Fall {
        const char* name;
        Wert erweiterung;
        double zeitKorrektur;
        bool keinNull, gesamt;
        std::int16_t prioritaet;
    };
    // In the second case the options end after two entries, so the flag at 0 is read as true, the
    // one at 2 as false, and the absent priority as 0. In the third a text stands where the
    // options belong, yet the priority 3 behind it is still read.
    const std::vector<Fall> faelle = {
        {"kein Feld", Wert(), 0, false, false, 0},
        {"zwei Elemente",
         Wert::feld(0, {Wert::doppel(0.5), Wert::feld(0, {Wert::boolesch(true), Wert::ganz16(0)})}),
         0.5, true, false, 0},
        {"Optionen ohne Feld",
         Wert::feld(0, {Wert::doppel(0.25), Wert::text("x"), Wert::ganz16(3)}), 0.25, false, false,
         3},
    };
    for (const auto& f : faelle) {
        para[15] = f.erweiterung;
        clTitelobjekt t;
        // With 9 set beforehand, the case without an array passes only if reading overwrites the
        // old correction with 0 instead of leaving it alone.
        t.ZeitKorrektur = 9;  // a value from before
        t.ReadAllPara(para);
        EXPECT_EQ(t.ZeitKorrektur, f.zeitKorrektur) << f.name;
        EXPECT_EQ(t.KeinNullVolumen, f.keinNull) << f.name;
        EXPECT_EQ(t.UseGesamtVol, f.gesamt) << f.name;
        EXPECT_EQ(t.BackfillPrioritaet, f.prioritaet) << f.name;
        EXPECT_EQ(t.Symbol, "FDAX") << f.name;
    }
    // Fewer than 16 elements: the reading fails at the missing one.
    Wert kurz = Wert::feld(0, 15);
    // Elements 1 to 14 stay empty and must be accepted; the failure comes from the absent element
    // 15.
    kurz[0] = Wert::text("A");
    clTitelobjekt t;
    try {
        t.ReadAllPara(kurz);
        FAIL() << "keine Ausnahme";
    } catch (const Laufzeitfehler& e) {
        EXPECT_EQ(e.nummer(), fehlernr::IndexAusserhalb);
    }
    // Elements are taken over as they are read, so a failed reading leaves a partly filled title.
    // Callers must not use it as if it were unchanged.
    EXPECT_EQ(t.Symbol, "A");
}

// A stored time correction or start time that cannot be one (not a number,
// infinite, beyond a day or the date range) is damaged and reads as 0; the
// rest of the title loads.
TEST(Titelobjekt, UnbrauchbareZeitwerteLesenSichAlsNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Fall {
        double gespeichert, zeitKorrektur, startZeit;
    };
    // One number goes into both fields, but their limits differ: 1.5 is more than a day and so no
    // correction, yet a valid start time. Exactly -1.0 is still accepted as a correction, so the
    // limit of one day is inclusive.
    const Fall faelle[] = {
        {nan, 0, 0},     {inf, 0, 0},          {-inf, 0, 0},        {1e300, 0, 0},
        {1.5, 0, 1.5},   {-1.0, -1.0, -1.0},   {0.375, 0.375, 0.375}, {-0.37, -0.37, -0.37},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.gespeichert);
        Wert para = ausWerten(kDax)->WriteAllPara();
        para[12] = Wert::doppel(f.gespeichert);
        para[15][0] = Wert::doppel(f.gespeichert);
        // kDax brings -1 here, so reading 3 shows that the elements after a damaged correction are
        // still used.
        para[15][2] = Wert::ganz16(3);
        clTitelobjekt t;
        t.ReadAllPara(para);
        EXPECT_EQ(t.ZeitKorrektur, f.zeitKorrektur);
        EXPECT_EQ(t.StartZeit, f.startZeit);
        EXPECT_EQ(t.BackfillPrioritaet, 3);
    }
}

// Case folding has to cover umlauts as well as ASCII, for adding, finding and removing alike. A
// rejected duplicate leaves the first title in place, as the lookup for "Sap" and "Etr" shows.
TEST(Titelsammlung, SchluesselOhneGrossUndKleinschreibung) {
    Titelsammlung_t s;
    auto a = std::make_shared<clTitelobjekt>();
    a->id = "SAP#ETR";
    auto b = std::make_shared<clTitelobjekt>();
    b->id = "sap#etr";
    auto c = std::make_shared<clTitelobjekt>();
    c->id = "Müller#BÖRSE";
    EXPECT_TRUE(s.fuegeAn(a));
    EXPECT_FALSE(s.fuegeAn(b));
    EXPECT_TRUE(s.fuegeAn(c));
    EXPECT_EQ(s.finde("Sap", "Etr"), a);
    EXPECT_EQ(s.finde("MÜLLER#börse"), c);
    EXPECT_TRUE(s.entferne("sAP#eTR"));
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_EQ(s.finde("SAP#ETR"), nullptr);
}

// The list counts from 1 while the arrays inside each title count from 0, and titles keep the
// order in which they were added.
TEST_F(Titelliste, DateiBytegenau) {
    M::Titelsammlung.fuegeAn(ausWerten(kSap));
    M::Titelsammlung.fuegeAn(ausWerten(kDax));
    M::SpeichereTitelliste();
    const std::string erwartet = kKennung + feld(1, {parameter(kSap), parameter(kDax)});
    EXPECT_EQ(leseDatei(pfad()), erwartet);

    // Loaded and saved again: the same bytes.
    M::Titelsammlung.leere();
    M::LadeTitelliste();
    ASSERT_EQ(M::Titelsammlung.Count(), 2u);
    // The id is not among the stored elements, so loading has to form it again from symbol and
    // exchange.
    EXPECT_EQ(M::Titelsammlung.reihe()[0]->id, "SAP#ETR");
    EXPECT_EQ(M::Katalogsammlung.namen(), (std::vector<std::string>{"Aktien", "Futures"}));
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()), erwartet);

    // No titles: the magic and an empty value.
    M::Titelsammlung.leere();
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()), kKennung + leer());
    EXPECT_TRUE(antworten.fragen.empty());
}

TEST_F(Titelliste, LadenRandfaelle) {
    struct Fall {
        const char* name;
        // No value means that the file does not exist, which differs from a file with empty
        // content.
        std::optional<std::string> inhalt;
        std::size_t titel;
    };
    const std::vector<Fall> faelle = {
        {"keine Datei", std::nullopt, 0},
        {"fremde Kennung",
         std::string("Kelmoran VQX DIVODefs 01.00.00") + feld(1, {parameter(kSap)}), 0},
        {"ohne Titel", kKennung + leer(), 0},
        {"ein Titel", kKennung + feld(1, {parameter(kSap)}), 1},
    };
    for (const auto& f : faelle) {
        // The program folder is set anew after NeuerLauf() and before the path is used, so that
        // each case works in the test's own folder.
        M::NeuerLauf();
        M::Programmordner = tmp.ordner();
        std::filesystem::remove(pfad());
        if (f.inhalt) schreibeDatei(*f.inhalt);
        M::LadeTitelliste();
        EXPECT_EQ(M::Titelsammlung.Count(), f.titel) << f.name;
        EXPECT_TRUE(antworten.fragen.empty()) << f.name;
    }
    // A missing list is made empty, as the original's opening did.
    M::NeuerLauf();
    M::Programmordner = tmp.ordner();
    std::filesystem::remove(pfad());
    M::LadeTitelliste();
    // The size is an optional, so this fails for a missing file as well as for one with content.
    EXPECT_EQ(dateiGroesse(pfad()), 0u);
}

// The second title's key differs from the first only in case. The first one in the file wins and
// keeps its name.
TEST_F(Titelliste, DoppelterTitelBleibtDraussenUndWirdNichtAbonniert) {
    Werte zweit = kSap;
    zweit.symbol = "sap";
    zweit.boerse = "etr";
    zweit.name = "zweiter";
    schreibeDatei(kKennung + feld(1, {parameter(kSap), parameter(zweit), parameter(kDax)}));
    // The connection must stand before the loading, because the subscriptions are sent while the
    // list loads.
    Verbunden v;
    M::LadeTitelliste();
    ASSERT_EQ(M::Titelsammlung.Count(), 2u);
    EXPECT_EQ(M::Titelsammlung.finde("SAP#ETR")->TitelName, "SAP SE");
    // The active SAP once; FDAX is stored inactive.
    EXPECT_EQ(v.hand.gesendet(),
              std::vector<std::string>{"QTS|SYMBOL=SAP|EXCHANGE=ETR|MODE=LTO\n"});
}

TEST_F(Titelliste, UnverbundenWirdNichtsAbonniert) {
    schreibeDatei(kKennung + feld(1, {parameter(kSap)}));
    Verbunden v;
    // Verbunden starts out connected, so the state is turned back before loading. The title itself
    // must load all the same.
    v.hand.z->state = sockzustand::Geschlossen;
    M::LadeTitelliste();
    EXPECT_EQ(M::Titelsammlung.Count(), 1u);
    EXPECT_TRUE(v.hand.gesendet().empty());
}

TEST_F(Titelliste, UnlesbareDateiMeldetUndFragtVorDemUeberschreiben) {
    // The array code is followed by two bytes where ten more of header are due, so the value
    // breaks off inside its header.
    const std::string kaputt = kKennung + roh<std::uint16_t>(0x200C) + "xy";
    schreibeDatei(kaputt);
    M::LadeTitelliste();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(
        antworten.fragen[0].text.rfind("Fehler beim Laden der Titeldefinitionen aufgetreten: ", 0),
        0u);
    // The save asks first; "Nein" keeps the damaged file for the user.
    antworten.antworten = {meldung::ErgebnisNein};
    // The added title makes the list in memory differ from the file, so an unasked save would be
    // noticed.
    M::Titelsammlung.fuegeAn(ausWerten(kSap));
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()), kaputt);
}

TEST_F(Titelliste, ListeUeberDenGrenzenGiltAlsUnlesbar) {
    // More titles than a list holds, or more values than its titles can have:
    // refused before anything is built, reported, and never saved over unasked.
    std::string vieleTitel = roh<std::uint16_t>(0x200C) + roh<std::uint16_t>(1) +
                             roh<std::uint32_t>(40000) + roh<std::int32_t>(1);
    // All 40000 announced elements are really there, so the refusal cannot come from a file that
    // ends too early.
    for (int i = 0; i < 40000; ++i) vieleTitel += leer();
    // A hundred values per title against the 22 that parameter() writes, counting those in the
    // nested arrays but not the arrays themselves. With 32767 titles this makes 3,276,700 values.
    const std::string hundertWerte = feld(0, std::vector<std::string>(100, leer()));
    std::string vieleWerte = roh<std::uint16_t>(0x200C) + roh<std::uint16_t>(1) +
                             roh<std::uint32_t>(32767) + roh<std::int32_t>(1);
    for (int i = 0; i < 32767; ++i) vieleWerte += hundertWerte;
    for (const std::string* liste : {&vieleTitel, &vieleWerte}) {
        M::NeuerLauf();
        M::Programmordner = tmp.ordner();
        antworten.fragen.clear();
        schreibeDatei(kKennung + *liste);
        M::LadeTitelliste();
        // leer() asks whether the collection is empty; leere() empties it, and the free leer()
        // above builds bytes.
        EXPECT_TRUE(M::Titelsammlung.leer());
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(antworten.fragen[0].text.rfind(
                      "Fehler beim Laden der Titeldefinitionen aufgetreten: ", 0),
                  0u);
        antworten.antworten = {meldung::ErgebnisNein};
        M::Titelsammlung.fuegeAn(ausWerten(kSap));
        M::SpeichereTitelliste();
        // The first question came from the loading, the second from the save.
        ASSERT_EQ(antworten.fragen.size(), 2u);
        EXPECT_NE(antworten.fragen[1].text.find("konnten beim Start nicht gelesen werden"),
                  std::string::npos);
        EXPECT_EQ(leseDatei(pfad()), kKennung + *liste);
    }
}

TEST_F(Titelliste, SpeichernWirdNieHalbGeschrieben) {
    M::Titelsammlung.fuegeAn(ausWerten(kSap));
    M::SpeichereTitelliste();
    const auto vorher = leseDatei(pfad());
    M::Titelsammlung.fuegeAn(ausWerten(kDax));
    // The budget is lifted again before the file is checked, since it would otherwise hit the
    // later saves too.
    io::setzeSchreibbudget(40);  // the disk fills up part way
    M::SpeichereTitelliste();
    io::setzeSchreibbudget(-1);
    // The failed save must leave the previous one-title list complete, not a mixture of old and
    // new.
    EXPECT_EQ(leseDatei(pfad()), vorher);
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind(
                  "Fehler beim Speichern der Titeldefinitionen aufgetreten: ", 0),
              0u);
    // A longer list once written, a shorter one leaves no tail behind.
    M::SpeichereTitelliste();
    // Without FDAX the list is the same as at the start, so the file must again equal vorher to
    // the byte; leftovers of the longer list would make it differ.
    M::Titelsammlung.entferne("FDAX#EUREX");
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()), vorher);
}
