// Titles: the title object's state, the parameter array and "DAZID_Titel.Dat"
// byte for byte, loading with its venue correction, the atomic save.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <limits>

#include "bis/tests/bistest.h"
#include "core/wertcodec.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::BisUmgebung;
using test::tagUm;

// The stored form written out by hand: type code, then the payload.
struct TitelBytes {
    // The tests compare this string whole with the file, so a single byte too many or too few
    // fails.
    std::string b;
    template <class T>
    TitelBytes& roh(T v) {
        // Copies the value's bytes in host order. The width comes from T alone, which is why
        // callers name the type for a literal: a plain roh(8) would append an int where the format
        // has two bytes.
        char x[sizeof v];
        std::memcpy(x, &v, sizeof v);
        b.append(x, sizeof v);
        return *this;
    }
    TitelBytes& text(const std::string& ansi) {
        // Type code 8, the byte count in 16 bits, then the bytes without a terminator. An empty
        // text still takes four bytes.
        return roh<std::uint16_t>(8).roh(static_cast<std::uint16_t>(ansi.size())).app(ansi);
    }
    // True is stored as -1, all 16 bits set, not as 1.
    TitelBytes& boolesch(bool w) { return roh<std::uint16_t>(11).roh<std::int16_t>(w ? -1 : 0); }
    TitelBytes& ganz16(std::int16_t w) { return roh<std::uint16_t>(2).roh(w); }
    TitelBytes& einzel(float w) { return roh<std::uint16_t>(4).roh(w); }
    TitelBytes& doppel(double w) { return roh<std::uint16_t>(5).roh(w); }
    TitelBytes& leer() { return roh<std::uint16_t>(0); }
    // Appends just the head of an array: element count n, then the lower bound. The caller must
    // append exactly n elements afterwards, or the bytes behind them are read at the wrong place.
    TitelBytes& feld(std::uint32_t n, std::int32_t unten) {
        return roh<std::uint16_t>(0x200C).roh<std::uint16_t>(1).roh(n).roh(unten);
    }
    // Adds bytes with neither type code nor length; the magic at the start of the list goes in
    // this way.
    TitelBytes& app(const std::string& s) {
        b += s;
        return *this;
    }
};

class Titel : public BisUmgebung {};

// A fresh title holds -1 in its latest prices but Leerwert in VorigerLast, so one marker cannot
// stand in for the other in a check.
TEST_F(Titel, NeuerTitelUndAktiv) {
    clTitelDef t;
    EXPECT_EQ(t.LetzterKurs, -1.0f);
    EXPECT_EQ(t.LetztesAngebot, -1.0f);
    EXPECT_EQ(t.LetzteNachfrage, -1.0f);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    EXPECT_FALSE(t.Aktiv());
    EXPECT_FALSE(t.UseMarkttiefe());
    for (std::int32_t k = 1; k <= 5; ++k) EXPECT_TRUE(t.PruefeHeader(k, "")) << k;

    t.Aktiv(true);
    t.VorigerLast = 10;
    t.VorigerAsk = 11;
    t.VorigesMDVorzeichen = -1;
    // Switching off is what clears the previous prices and the sign; switching on again does not
    // bring them back.
    t.Aktiv(false);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    EXPECT_EQ(t.VorigerAsk, Leerwert);
    EXPECT_EQ(t.VorigesMDVorzeichen, 0);
    t.Aktiv(true);
    EXPECT_EQ(t.VorigerLast, Leerwert);  // until the next trade
}

// Depth levels can be read while UseMarkttiefe is on; before and after that, access throws
// Laufzeitfehler even for a valid level.
TEST_F(Titel, TiefenstufenBehaltenWasNichtKam) {
    clTitelDef t;
    float k = 0, v = 0;
    EXPECT_THROW(t.GetAskLevel(1, k, v), Laufzeitfehler);
    t.UseMarkttiefe(true);
    t.SetAskLevel(5, 101.5f, -1.0f);
    // The price of -1 keeps the 101.5 of the call before, while 200 replaces the volume, so the
    // level reads 101.5 and 200.
    t.SetAskLevel(5, -1.0f, 200);
    t.GetAskLevel(5, k, v);
    EXPECT_EQ(k, 101.5f);
    EXPECT_EQ(v, 200);
    t.GetBidLevel(5, k, v);
    // Ask and bid are kept apart: level 5 was set on the ask side alone, so its bid price is still
    // 0.
    EXPECT_EQ(k, 0);
    // Levels 0 and 10 are out of range and throw, in Set as in Get.
    EXPECT_THROW(t.SetBidLevel(10, 1, 1), Laufzeitfehler);
    EXPECT_THROW(t.GetBidLevel(0, k, v), Laufzeitfehler);
    t.UseMarkttiefe(false);
    EXPECT_THROW(t.GetAskLevel(5, k, v), Laufzeitfehler);
}

// For a depth kind such as -103 the answer depends on the file's modification time; for kinds 2
// and 3 it is a flag kept in the title.
TEST_F(Titel, PruefeHeaderEinerTiefendatei) {
    clTitelDef t;
    const std::string datei = ordner_ / "x-ASKMT3.VQX";
    ASSERT_TRUE(schreibeAtomar(datei, "x"));
    // Turns the OLE time into whole seconds since the epoch and stamps them on the file as access
    // and modification time. The file has to exist already.
    auto geschrieben = [&](double ole) {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(
            systemzeitAusOle(ole).time_since_epoch());
        const timespec zeiten[2] = {{s.count(), 0}, {s.count(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0);
    };
    struct Fall {
        double zuletzt;
        bool pruefen;
    };
    // Counted in minute boundaries passed: more than two.
    for (auto f :
         {Fall{tagUm(9, 59, 0), false}, Fall{tagUm(9, 57, 0), true}, Fall{tagUm(9, 58, 0), false},
          Fall{tagUm(9, 57, 59), true}, Fall{tagUm(10, 0, 0), false}}) {
        // The cases fit a clock standing at 10:00. A file of 9:57:59 has passed 9:58, 9:59 and
        // 10:00, three boundaries in little over two minutes, so it is due; one of 9:58:00 has
        // passed two and is not.
        geschrieben(f.zuletzt);
        EXPECT_EQ(t.PruefeHeader(-103, datei), f.pruefen) << zeitText(f.zuletzt);
    }
    // A missing file has no time to judge; the answer is false, not an exception.
    EXPECT_FALSE(t.PruefeHeader(-103, ordner_ / "fehlt.VQX"));
    // Writing a flag changes nothing for depth kinds.
    t.PruefeHeader(-103, datei, false);
    EXPECT_TRUE(t.PruefeHeader(-103, datei) == false);
    // Here the third argument is stored and returned by the next call. Kind 3 still answers true,
    // so the flags are separate for each kind.
    t.PruefeHeader(2, datei, false);
    EXPECT_FALSE(t.PruefeHeader(2, datei));
    EXPECT_TRUE(t.PruefeHeader(3, datei));
}

// The two titles differ in flags, venue, contract code and file name, so a field written at the
// wrong position shows in the bytes.
TEST_F(Titel, TitellisteByteFuerByte) {
    auto a = titel(846959, 3, 0, 0, true, true, "Muster Motoren AG", "Aktien");
    a->SymbolNr = Wert::text("MMO");
    a->TimeDiff = -3;
    a->LetzterGesamtUmsatz = 1500.5f;
    a->LetzteAktualisierung = 45000.5;
    a->BackfillPrioritaet = -2;
    auto b = titel(965264, 1, 42, 0, false, false, "Index-Future März", "Futures");
    b->Aktiv(false);
    b->Format256 = true;
    b->Dateiname = "x";
    registriere(a);
    registriere(b);
    SpeichereTitelliste();

    auto para = [](TitelBytes& x, const std::string& sym, const std::string& wkn,
                   const std::string& name, const std::string& kat, const std::string& hp,
                   bool aktiv, bool bidAsk, const std::string& e, const std::string& p,
                   const std::string& id, const std::string& wknid, double diff, float umsatz,
                   double aktualisiert, const std::string& datei, bool f256, bool tiefe,
                   std::int16_t prio) {
        // The 22 elements are found by position, counted from 0: diff is 12, umsatz 14,
        // aktualisiert 15, datei 18. A new element in the middle would shift those behind it and
        // no longer fit lists already saved.
        x.feld(22, 0)
            .text(sym)
            .text(wkn)
            .text(name)
            .text(kat)
            .text(hp)
            .boolesch(aktiv)
            .boolesch(bidAsk)
            .boolesch(false)
            .text(e)
            .text(p)
            .text(id)
            .text(wknid)
            .doppel(diff)
            .leer()
            .einzel(umsatz)
            .doppel(aktualisiert)
            .leer()
            .leer()
            .text(datei)
            .boolesch(f256)
            .boolesch(tiefe)
            .feld(3, 0)
            .ganz16(prio)
            .ganz16(0)
            .ganz16(0);
    };
    TitelBytes soll;
    // The magic stands bare at the start, followed by one array with lower bound 1 for the two
    // titles; the inner arrays start at 0.
    soll.app("Kelmoran VQX DIVODefs 01.00.00").feld(2, 1);
    para(soll, "MMO", "846959", "Muster Motoren AG", "Aktien", "3", true, true, "0", "0",
         "T-846959-3-0-0", "T-846959-XETRA-0-0", -3, 1500.5f, 45000.5, "", false, true, -2);
    // The umlaut is the single ANSI byte E4 in the file, so the stored length of this name is 17,
    // one per letter.
    para(soll, "SYM", "965264", "Index-Future M\xE4rz", "Futures", "1", false, false, "42", "0",
         "T-965264-1-42-0", "T-965264-EUREX-F306-0", 0, 0, 0, "x", true, false, 0);
    EXPECT_EQ(*leseDatei(TitellistenPfad()), soll.b);

    // Loaded back: the same titles, in order, with their catalogues.
    Titelsammlung.leere();
    // The catalogues are emptied as well, so the names checked below must come from loading.
    Katalogsammlung.leere();
    LadeTitelliste();
    ASSERT_EQ(Titelsammlung.Count(), 2u);
    const auto geladen = Titelsammlung.alle();
    EXPECT_EQ(geladen[0]->Name, "Muster Motoren AG");
    EXPECT_TRUE(geladen[0]->UseMarkttiefe());
    // Preset to 1 so that the zeros prove a real read: the loaded flag switches depth on, but the
    // level values are not stored and start at 0.
    float k = 1, v = 1;
    geladen[0]->GetAskLevel(3, k, v);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(geladen[0]->BackfillPrioritaet, -2);
    EXPECT_EQ(geladen[1]->Name, "Index-Future März");
    EXPECT_FALSE(geladen[1]->Aktiv());
    EXPECT_EQ(Katalogsammlung.namen(), (std::vector<std::string>{"Aktien", "Futures"}));
    SpeichereTitelliste();
    EXPECT_EQ(*leseDatei(TitellistenPfad()), soll.b);
}

// A stored clock offset, day volume or update time that cannot be one (not a
// number, infinite, 1e300) is damaged and reads as 0; the rest loads.
TEST_F(Titel, UnbrauchbareGespeicherteWerteLesenSichAlsNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float finf = std::numeric_limits<float>::infinity();
    struct Fall {
        double gespeichert;     // offset (s) and update time
        float umsatzGespeichert;
        double versatz, aktualisierung;
        float umsatz;
    };
    // One number serves as offset and as update time, which have different limits. 90000.5 exceeds
    // the 86400 seconds of a day and is dropped as an offset but kept as a time; 86400 itself
    // still passes. The largest float is finite and therefore stays a valid volume.
    const Fall faelle[] = {
        {nan, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
        {inf, finf, 0, 0, 0},
        {-inf, -finf, 0, 0, 0},
        {1e300, std::numeric_limits<float>::max(), 0, 0, std::numeric_limits<float>::max()},
        {-3, -3, -3, -3, -3},
        {90000.5, 1500.5f, 0, 90000.5, 1500.5f},  // beyond a day as an offset, a date as a time
        {86400, 0, 86400, 86400, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.gespeichert);
        // Starts from a valid array and overwrites three of its 22 elements, so the reader meets
        // bad values among good ones.
        Wert p = titel(846959, 3)->WriteAllPara();
        p[12] = Wert::doppel(f.gespeichert);
        p[14] = Wert::einzel(f.umsatzGespeichert);
        p[15] = Wert::doppel(f.gespeichert);
        clTitelDef t;
        t.ReadAllPara(p);
        EXPECT_EQ(t.TimeDiff, f.versatz);
        EXPECT_EQ(t.LetzterGesamtUmsatz, f.umsatz);
        EXPECT_EQ(t.LetzteAktualisierung, f.aktualisierung);
        EXPECT_EQ(t.Dateiname, p[18].alsText());  // read on behind them
    }
}

TEST_F(Titel, LadenOhneFeldDoppelterSchluesselFremdeKennung) {
    auto schreibe = [&](const std::string& inhalt) {
        ASSERT_TRUE(schreibeAtomar(TitellistenPfad(), inhalt));
    };
    // With one title registered beforehand the outcomes can be told apart: a foreign file leaves
    // it in place, a list without an array removes it.
    registriere(titel(1, 3));

    // Another magic: nothing is loaded, nothing changes, and the file is not
    // saved over without the question.
    const std::string fremd = "Kelmoran VQX IBDefs 01.00.00xx";
    // The two x bring this text to 30 bytes, the length of the right magic, so it is refused for
    // its content and not for being short.
    schreibe(fremd);
    LadeTitelliste();
    EXPECT_EQ(Titelsammlung.Count(), 1u);
    EXPECT_TRUE(TitellisteNichtGeladen);
    antworten_.antworten = {meldung::ErgebnisNein};
    SpeichereTitelliste();
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text.rfind("Die Titeldefinitionen in ", 0), 0u);
    EXPECT_EQ(leseDatei(TitellistenPfad()), fremd);

    // No array behind the magic: no titles and no subscription.
    auto& sim = gesendet_;
    schreibe(TitelBytes().app("Kelmoran VQX DIVODefs 01.00.00").leer().b);
    LadeTitelliste();
    EXPECT_EQ(Titelsammlung.Count(), 0u);
    EXPECT_TRUE(sim->gesendet.empty());

    // Two arrays with the same key: only the first becomes a title.
    auto a = titel(846959, 3, 0, 0, false, false, "Erster");
    auto b = titel(846959, 3, 0, 0, false, false, "Zweiter");
    // Both arrays are complete titles with equal keys and differ in the name, which shows below
    // which one was kept.
    schreibe("Kelmoran VQX DIVODefs 01.00.00" + [&] {
        std::string w;
        schreibeWert(w, Wert::feld(1, {a->WriteAllPara(), b->WriteAllPara()}));
        return w;
    }());
    LadeTitelliste();
    ASSERT_EQ(Titelsammlung.Count(), 1u);
    EXPECT_EQ(Titelsammlung.alle()[0]->Name, "Erster");
    // Both were active: one subscription message for the one title.
    ASSERT_EQ(sim->gesendet.size(), 1u);
    // The first 12 bytes are the message header. The length 21 is given because the text ends in a
    // zero byte: 18 characters of request, then backslash, digit zero and the 0 byte.
    EXPECT_EQ(sim->gesendet[0].substr(12), std::string("18,1;3,846959,0,0;\\0\0", 21));
}

// A list cut short or with damaged bytes (a crash while another program
// wrote it, a bad disk): loading never reads past the file and never fails
// quietly: it loads titles, or loads none, or reports and keeps the file.
TEST_F(Titel, BeschaedigteTitelliste) {
    registriere(titel(846959, 3, 0, 0, true, true, "Muster Motoren AG", "Aktien"));
    registriere(titel(965264, 1, 42, 0, false, false, "Leitindex-Future", "Futures"));
    SpeichereTitelliste();
    const std::string heil = *leseDatei(TitellistenPfad());

    auto lade = [&](const std::string& inhalt) {
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before LadeTitelliste reads them.
        std::ofstream(TitellistenPfad(), std::ios::binary | std::ios::trunc) << inhalt;
        Titelsammlung.leere();
        antworten_.fragen.clear();
        LadeTitelliste();
        EXPECT_LE(Titelsammlung.Count(), 2u);
        for (const auto& f : antworten_.fragen)
            EXPECT_EQ(f.text.rfind("Fehler beim Laden der Titeldefinitionen aufgetreten: ", 0), 0u)
                << f.text;
        // A list that was not read whole is not saved over without asking.
        if (!antworten_.fragen.empty()) {
            EXPECT_TRUE(TitellisteNichtGeladen);
        }
    };
    // Every cut within the magic and the first title, then every third byte.
    for (std::size_t laenge = 0; laenge < heil.size(); laenge += laenge < 160 ? 1 : 3) {
        lade(heil.substr(0, laenge));
        // The magic is 30 bytes long. A cut behind it leaves a broken array, which must be
        // reported exactly once; shorter cuts may pass without a message.
        if (laenge > 30) {
            EXPECT_EQ(antworten_.fragen.size(), 1u) << laenge;
        }
    }
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    test::Zufall zufall{0xD1B54A32D192ED03ull};
    for (int runde = 0; runde < 100; ++runde) {
        std::string kaputt = heil;
        // Positions start at 30 to keep the magic whole; otherwise the file would be refused
        // before its array is read. A random byte may equal the old one, so no report is demanded
        // here.
        for (int n = 0; n < 4; ++n)
            kaputt[30 + zufall() % (kaputt.size() - 30)] = static_cast<char>(zufall());
        lade(kaputt);
    }
    // A damaged round can leave the flag set, and while it is set a save asks first.
    TitellisteNichtGeladen = false;
}

TEST_F(Titel, IndexKorrekturNurImJahreswechsel2005) {
    auto liste = [&] {
        std::vector<Wert> titelListe;
        for (std::int32_t wkn : {31100, 782587, 31230, 846900})
            titelListe.push_back(titel(wkn, 6)->WriteAllPara());
        // The same number at venue 3 is the counter-check: the correction depends on venue 6 as
        // well as on the number.
        titelListe.push_back(titel(31100, 3)->WriteAllPara());
        std::string w;
        schreibeWert(w, Wert::feld(1, titelListe));
        return "Kelmoran VQX DIVODefs 01.00.00" + w;
    }();
    struct Fall {
        double wann;
        std::vector<std::string> venues;
    };
    // Inside the turn of the year 31100, 782587 and 31230 move from venue 6 to 364, 361 and 363,
    // while 846900 stays. One second into 31 December is already inside; 30 December and 15
    // January are outside.
    for (const auto& f :
         {Fall{oleDatum(2006, 1, 2), {"364", "361", "363", "6", "3"}},
          Fall{oleDatum(2005, 12, 31) + oleZeit(0, 0, 1), {"364", "361", "363", "6", "3"}},
          Fall{oleDatum(2005, 12, 30), {"6", "6", "6", "6", "3"}},
          Fall{oleDatum(2006, 1, 15), {"6", "6", "6", "6", "3"}},
          Fall{tagUm(10, 0, 0), {"6", "6", "6", "6", "3"}}}) {
        // The clock must be set before loading, because the correction is decided while the list
        // is read.
        uhr_.setzeLokal(f.wann);
        ASSERT_TRUE(schreibeAtomar(TitellistenPfad(), liste));
        LadeTitelliste();
        std::vector<std::string> venues;
        for (const auto& t : Titelsammlung.alle()) venues.push_back(t->Handelsplatz.alsText());
        EXPECT_EQ(venues, f.venues) << datumZeitText(f.wann);
        // Key and identity text stay as they were.
        EXPECT_EQ(Titelsammlung.alle()[0]->TitelIDText(), "T-31100-6-0-0");
    }
}

TEST_F(Titel, SpeichernErsetztDieDateiGanzOderGarNicht) {
    registriere(titel(846959, 3, 0, 0, false, false, "Alt"));
    SpeichereTitelliste();
    const std::string vorher = *leseDatei(TitellistenPfad());
    for (int i = 0; i < 2000; ++i) registriere(titel(100000 + i, 3));
    // After 200 bytes writing fails, far short of the 2001 titles, so the save breaks off midway;
    // -1 lifts the limit again.
    io::setzeSchreibbudget(200);
    SpeichereTitelliste();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(*leseDatei(TitellistenPfad()), vorher);
    ASSERT_EQ(antworten_.fragen.size(), 1u);
    EXPECT_EQ(antworten_.fragen[0].text.rfind(
                  "Fehler beim Speichern der Titeldefinitionen aufgetreten: ", 0),
              0u);
    // A shorter list replaces a longer one without a tail of the old.
    SpeichereTitelliste();
    Titelsammlung.leere();
    registriere(titel(1, 3));
    SpeichereTitelliste();
    Wert w;
    ASSERT_EQ(titellistendatei::lese(TitellistenPfad(), TitellistenKennung, w),
              titellistendatei::Ergebnis::Geladen);
    // The list's lower bound is 1, so an upper bound of 1 means one title.
    EXPECT_EQ(w.obereGrenze(), 1);
}

}  // namespace
}  // namespace vqx::bis
