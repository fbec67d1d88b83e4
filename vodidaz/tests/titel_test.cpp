// Titles: the title object, "Vodidaz_Titel.Dat" byte for byte, loading with
// its subscriptions and first start, saving with its backup and limits.
#include <cstring>
#include <filesystem>
#include <limits>

#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

// The stored form of a title list, written out by hand.
struct Listenbytes {
    std::string b;
    template <class T>
    void zahl(T v) {
        char roh[sizeof(T)];
        std::memcpy(roh, &v, sizeof(T));
        b.append(roh, sizeof(T));
    }
    void typ(std::uint16_t t) { zahl(t); }
    void text(const std::string& ansi) {
        typ(8);
        zahl(static_cast<std::uint16_t>(ansi.size()));
        b += ansi;
    }
    void ganz(std::int32_t v) { typ(3), zahl(v); }
    void wahr(bool v) { typ(11), zahl(static_cast<std::int16_t>(v ? -1 : 0)); }
    void doppel(double v) { typ(5), zahl(v); }
    void leer() { typ(0); }
    void feld(std::uint32_t anzahl, std::int32_t unten) {
        typ(0x200C);
        zahl(std::uint16_t{1});
        zahl(anzahl);
        zahl(unten);
    }
};

TEST(VodidazTitelobjekt, IdentityActivationDepthAndSwitchingOff) {
    clTitelobjekt t;
    t.Symbol = "FDAX";
    t.TypNr = 3;
    t.BörsenplatzNr = 201;
    t.ErzeugeID();
    EXPECT_EQ(t.ID, "FDAX@3@201");
    EXPECT_EQ(t.TitelActivationString(), "/symbol=FDAX /mkt=201 /sec=3");

    // New: no prices, volumes of no level.
    EXPECT_EQ(t.LastPrice, Leerwert);
    EXPECT_EQ(t.VorigerAsk, Leerwert);
    EXPECT_EQ(t.GetMTVol(false, 4), -1);
    EXPECT_EQ(t.GetMTKurs(true, 10), 0.0f);
    EXPECT_FALSE(t.NeueLevelIIData);
    t.SetMTKurs(true, 3, 10.25f);
    t.SetMTVolume(true, 3, 300);
    EXPECT_TRUE(t.NeueLevelIIData);
    EXPECT_EQ(t.GetKursFeld(false, true)[3], 10.25f);
    EXPECT_EQ(t.GetKursFeld(true, true)[3], 300.0f);
    t.LöscheMT();
    EXPECT_EQ(t.GetMTVol(true, 3), -1);
    EXPECT_EQ(t.GetMTKurs(true, 3), 10.25f);  // prices stay
    for (std::int16_t falsch : {0, 11, -1})
        EXPECT_THROW(t.SetMTKurs(false, falsch, 1.0f), Laufzeitfehler) << falsch;

    t.Aktiv(true);
    t.VorigerLast = t.VorigerBid = t.VorigerAsk = 5.0f;
    t.VorigesMDVorzeichen = -1;
    t.Aktiv(true);
    EXPECT_EQ(t.VorigerLast, 5.0f);  // switching on changes nothing else
    t.Aktiv(false);
    EXPECT_EQ(t.VorigerLast, Leerwert);
    EXPECT_EQ(t.VorigerBid, Leerwert);
    EXPECT_EQ(t.VorigerAsk, Leerwert);
    EXPECT_EQ(t.VorigesMDVorzeichen, 0);
}

TEST(VodidazTitelobjekt, ContractComparison) {
    struct Fall {
        const char* symbol;
        std::int32_t markt, typ;
        const char* marktname;
        bool gleich;
    };
    clTitelobjekt vorhanden;
    vorhanden.Symbol = "FDAX";
    vorhanden.BörsenplatzNr = 201;
    vorhanden.TypNr = 3;
    vorhanden.Börsenplatz = "EUREX";
    const Fall faelle[] = {
        {"FDAX", 201, 3, "EUREX", true},  {"fdax", 201, 3, "Exchange #201", true},
        {"FDAX", 202, 3, "EUREX", false}, {"FDAX", 201, 4, "EUREX", false},
        {"FDAX1", 201, 3, "EUREX", false},
    };
    for (const Fall& f : faelle) {
        clTitelobjekt neu;
        neu.Symbol = f.symbol;
        neu.BörsenplatzNr = f.markt;
        neu.TypNr = f.typ;
        neu.Börsenplatz = f.marktname;
        EXPECT_EQ(M::VergleicheKontrakt(neu, vorhanden), f.gleich) << f.symbol << f.markt << f.typ;
    }
}

// Older or damaged lists: reading stops at the first missing element and the
// title is added all the same.
TEST(VodidazTitelobjekt, ShortParameterArraysKeepWhatTheyHave) {
    clTitelobjekt voll;
    voll.Symbol = "SAP";
    voll.Börsenplatz = "XETRA";
    voll.Typ = "Stocks";
    voll.BörsenplatzNr = 213;
    voll.TypNr = 1;
    voll.Aktiv(true);
    voll.BidAsk = true;
    voll.Katalog = "Aktien";
    const Wert para = voll.WriteAllPara();
    struct Fall {
        std::size_t anzahl;
        const char* symbol;
        std::int32_t markt;
        bool aktiv;
        const char* katalog;
    };
    for (const Fall& f : {Fall{0, "", 0, false, ""}, Fall{3, "SAP", 0, false, ""},
                          Fall{4, "SAP", 213, false, ""}, Fall{8, "SAP", 213, true, ""},
                          Fall{10, "SAP", 213, true, "Aktien"}}) {
        std::vector<Wert> kurz(para.feldInhalt().elemente.begin(),
                               para.feldInhalt().elemente.begin() + static_cast<std::ptrdiff_t>(f.anzahl));
        clTitelobjekt t;
        t.ReadAllPara(Wert::feld(0, std::move(kurz)));
        EXPECT_EQ(t.Symbol, f.symbol) << f.anzahl;
        EXPECT_EQ(t.BörsenplatzNr, f.markt) << f.anzahl;
        EXPECT_EQ(t.Aktiv(), f.aktiv) << f.anzahl;
        EXPECT_EQ(t.Katalog, f.katalog) << f.anzahl;
        EXPECT_EQ(t.LastPrice, Leerwert);
    }
}

class VodidazTitelliste : public VodidazTest {
  protected:
    void zweiTitel() {
        auto a = titel("FDAX", 3, 201);
        a->FullName = "DAX-Future";
        a->Katalog = "Futures";
        a->UseMarkttiefe = true;
        a->ZeitKorrektur = 1.0 / 24;
        auto b = titel("EUR/USD", 20, 240, false);
        b->FullName = "Euro in Dollar, Börse €";
        b->Katalog = "Devisen";
        b->BidAsk = true;
        b->flags = 7;
        b->Dateiname = "EUR-USD@FOREX Crossrates_Forex";
    }
    std::string liste() { return leseDatei(M::TitellistenPfad()).value_or("<fehlt>"); }
};

TEST_F(VodidazTitelliste, TwoTitlesByteForByteAndBack) {
    zweiTitel();
    M::SpeichereTitelliste();

    Listenbytes e;
    e.b = "Kelmoran VQX VodidazDefs 01.";
    ASSERT_EQ(e.b.size(), 28u);
    e.feld(2, 1);
    e.feld(16, 0);
    e.text("FDAX"), e.text("EUREX"), e.text("Futures"), e.ganz(201), e.ganz(3), e.leer(), e.leer();
    e.wahr(true), e.wahr(false), e.text("Futures"), e.ganz(0), e.text(""), e.text("DAX-Future");
    e.wahr(true), e.doppel(1.0 / 24), e.leer();
    e.feld(16, 0);
    e.text("EUR/USD"), e.text("FOREX Crossrates"), e.text("Forex"), e.ganz(240), e.ganz(20);
    e.leer(), e.leer(), e.wahr(false), e.wahr(true), e.text("Devisen"), e.ganz(7);
    e.text("EUR-USD@FOREX Crossrates_Forex"), e.text("Euro in Dollar, B\xF6rse \x80");
    e.wahr(false), e.doppel(0), e.leer();
    EXPECT_EQ(liste(), e.b);

    M::Titel.leere();
    M::LadeTitelliste();
    ASSERT_EQ(M::Titel.Count(), 2u);
    const auto a = M::Titel.finde("fdax@3@201");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->FullName, "DAX-Future");
    EXPECT_TRUE(a->UseMarkttiefe);
    EXPECT_DOUBLE_EQ(a->ZeitKorrektur, 1.0 / 24);
    EXPECT_TRUE(a->Aktiv());
    const auto b = M::Titel.finde("EUR/USD@20@240");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->FullName, "Euro in Dollar, Börse €");
    EXPECT_EQ(b->flags, 7);
    EXPECT_EQ(b->VorigerLast, Leerwert);
    EXPECT_EQ(M::Kataloge.namen(), (std::vector<std::string>{"Futures", "Devisen"}));
    // Only the active title is subscribed.
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=FDAX /mkt=201 /sec=3 /actreal /flt"});
}

TEST_F(VodidazTitelliste, EmptyListIsThirtyBytesAndMeansFirstStart) {
    M::SpeichereTitelliste();
    EXPECT_EQ(liste(), std::string("Kelmoran VQX VodidazDefs 01.") + std::string(2, '\0'));

    int aufbau = 0;
    M::Anzeige.ZeigeSymbollistenAufbau = [&] { ++aufbau; };
    M::Verbunden = false;
    M::LadeTitelliste();
    EXPECT_TRUE(antworten.fragen.empty());
    M::Verbunden = true;
    M::LadeTitelliste();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text.rfind("Es wurden noch keine Titel gewählt.", 0), 0u);
    EXPECT_EQ(aufbau, 1);
    EXPECT_EQ(M::Titel.Count(), 0u);
}

TEST_F(VodidazTitelliste, DuplicatesLoadOnceForeignFilesAreLeftAlone) {
    auto t = titel("FDAX", 3, 201);
    Wert feld = Wert::feld(1, {t->WriteAllPara(), t->WriteAllPara()});
    feld[2][0] = Wert::text("fdax");  // the same key in another case
    titellistendatei::schreibe(M::TitellistenPfad(), M::TitellistenKennung, feld);
    M::LadeTitelliste();
    ASSERT_EQ(M::Titel.Count(), 1u);
    EXPECT_EQ(M::Titel.reihe()[0]->Symbol, "FDAX");

    // Another magic: nothing loaded, the titles stay, no message.
    const std::string fremd = "Kelmoran VQX DaveDefs 01.00.00 und mehr";
    ASSERT_TRUE(schreibeAtomar(M::TitellistenPfad(), fremd));
    M::LadeTitelliste();
    EXPECT_EQ(M::Titel.Count(), 1u);
    EXPECT_TRUE(antworten.fragen.empty());
    EXPECT_EQ(liste(), fremd);
}

// A stored time correction is added to every tick's stamp: one that is no
// number, or no correction of a clock, is refused like a damaged value (the
// title loads with none), so no tick gets a stamp that is no time.
TEST_F(VodidazTitelliste, AStoredCorrectionThatCannotBeOneIsRefused) {
    struct Fall {
        double gespeichert, geladen;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Fall faelle[] = {{1.0 / 24, 1.0 / 24}, {-0.37, -0.37}, {1.0, 1.0}, {nan, 0}, {inf, 0},
                           {-inf, 0},           {1e300, 0},      {-1.5, 0},  {1.0000001, 0}};
    std::vector<Wert> elemente;
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        clTitelobjekt t;
        t.Symbol = "S" + std::to_string(i);
        t.TypNr = 1;
        t.BörsenplatzNr = 213;
        t.Aktiv(true);
        Wert para = t.WriteAllPara();
        para[14] = Wert::doppel(faelle[i].gespeichert);
        elemente.push_back(para);
    }
    titellistendatei::schreibe(M::TitellistenPfad(), M::TitellistenKennung,
                               Wert::feld(1, std::move(elemente)));
    M::LadeTitelliste();
    ASSERT_EQ(M::Titel.Count(), std::size(faelle));
    EXPECT_FALSE(M::TitellisteNichtGeladen);
    const double jetzt = oleJetzt();
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        SCOPED_TRACE(faelle[i].gespeichert);
        const auto t = M::Titel.finde("S" + std::to_string(i) + "@1@213");
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->Aktiv());  // the title loads whole up to the correction
        EXPECT_EQ(t->ZeitKorrektur, faelle[i].geladen);
        M::SchreibeTick(*t, kursart::Bezahlt, 10.5f, 100.f);
        const auto s = saetze(tickpfad(*t, kursart::Bezahlt));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].Zeitpunkt, jetzt + faelle[i].geladen);
    }
}

// A command the library refuses (more than 255 characters) leaves its title
// inactive; a symbol with a blank would add parameters of its own to the
// command and is not sent.
TEST_F(VodidazTitelliste, RefusedActivationLoadsTheTitleInactive) {
    auto lang = titel(std::string(250, 'A'), 1, 213);
    auto leer = titel("SAP /deactall", 1, 213);
    auto gut = titel("SAP", 1, 213);
    M::SpeichereTitelliste();
    M::LadeTitelliste();
    EXPECT_FALSE(M::Titel.finde(lang->ID)->Aktiv());
    EXPECT_FALSE(M::Titel.finde(leer->ID)->Aktiv());
    EXPECT_TRUE(M::Titel.finde(gut->ID)->Aktiv());
    EXPECT_EQ(kommandos, std::vector<std::string>{"symbolrequest /symbol=SAP /mkt=213 /sec=1 /actreal /flt"});
}

TEST_F(VodidazTitelliste, BackupIsThePreviousFileAndAFailedSaveKeepsTheList) {
    zweiTitel();
    M::SpeichereTitelliste();
    const std::string erste = liste();
    EXPECT_FALSE(dateiExistiert(M::SicherungsPfad()));  // there was no list before
    M::Titel.entferne("FDAX@3@201");
    M::SpeichereTitelliste();
    EXPECT_EQ(leseDatei(M::SicherungsPfad()).value_or(""), erste);
    const std::string zweite = liste();
    EXPECT_NE(zweite, erste);

    // The disk fills up in the middle of the save: the list stays whole.
    titel("SAP", 1, 213);
    // Nothing written; the backup half written; the backup whole, the list not.
    const auto n = static_cast<std::int64_t>(zweite.size());
    for (std::int64_t budget : {std::int64_t{0}, n / 2, n + 10}) {
        antworten.fragen.clear();
        io::setzeSchreibbudget(budget);
        M::SpeichereTitelliste();
        io::setzeSchreibbudget(-1);
        EXPECT_EQ(liste(), zweite) << budget;
        ASSERT_EQ(antworten.fragen.size(), 1u) << budget;
        EXPECT_EQ(antworten.fragen[0].text.rfind("Fehler beim Speichern der Titeldefinitionen aufgetreten: ", 0), 0u);
    }
}

// A save never writes what the next start could not load: more titles than
// a list holds, or more bytes than a list file may have.
TEST_F(VodidazTitelliste, AListTheLoadWouldRefuseIsNeverSaved) {
    struct Fall {
        const char* wozu;
        int titel;
        std::size_t namenslaenge;
        const char* fehler;
    };
    const Fall faelle[] = {
        {"more titles than a list holds", 32767, 0, "Überlauf"},
        {"more than 32 MB", 600, 60000,
         "Die Liste überschreitet die Grenzen der Datei und wird nicht gespeichert (größer als "
         "32 MB)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wozu);
        M::Titel.leere();
        antworten.fragen.clear();
        titel("SAP", 1, 213);
        M::SpeichereTitelliste();
        const std::string vorher = liste();
        for (int i = 0; i < f.titel; ++i) {
            auto t = std::make_shared<clTitelobjekt>();
            t->ID = "T" + std::to_string(i);
            t->FullName.assign(f.namenslaenge, 'N');
            M::Titel.fuegeAn(t->ID, t);
        }
        M::SpeichereTitelliste();
        EXPECT_TRUE(liste() == vorher) << liste().size() << " bytes";
        ASSERT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(antworten.fragen[0].text,
                  std::string("Fehler beim Speichern der Titeldefinitionen aufgetreten: ") + f.fehler);
    }
}

// A list the start could not read (another magic, damage, beyond the bounds
// of a title list) loads nothing and stays until the user agrees to replace
// it; the first save that replaces it keeps it as the backup.
TEST_F(VodidazTitelliste, AnUnreadableListIsKeptUntilTheUserAgrees) {
    const std::string kennung(M::TitellistenKennung);
    Listenbytes kaputt;  // two titles announced, the data ends in the first
    kaputt.b = kennung;
    kaputt.feld(2, 1);
    kaputt.feld(16, 0);
    kaputt.text("FDAX");
    Listenbytes zuviele;  // one title more than a list holds
    zuviele.b = kennung;
    zuviele.feld(32768, 1);
    for (int i = 0; i < 32768; ++i) zuviele.leer();
    Listenbytes zuvielWerte;  // one title with more values than a whole list holds
    zuvielWerte.b = kennung;
    zuvielWerte.feld(1, 1);
    zuvielWerte.feld(32767 * 64, 0);
    zuvielWerte.b.append(std::size_t{2} * 32767 * 64, '\0');
    struct Fall {
        const char* wozu;
        std::string datei;
        const char* meldung;  // what the load says; nullptr: nothing
    };
    const Fall faelle[] = {
        {"another magic", "Kelmoran VQX DaveDefs 01.00.00 und mehr", nullptr},
        {"damaged", kaputt.b, "Fehler beim Laden der Titeldefinitionen aufgetreten: "},
        {"more titles than a list holds", zuviele.b,
         "Fehler beim Laden der Titeldefinitionen aufgetreten: Ungültiger Inhalt der Datei (mehr als 32767 Einträge)"},
        {"more values than a list holds", zuvielWerte.b,
         "Fehler beim Laden der Titeldefinitionen aufgetreten: Ungültiger Inhalt der Datei (mehr als 2097088 Werte)"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wozu);
        M::NeuerLauf();
        M::FuelleMarkttabelle();
        M::FuelleWertpapiertypen();
        M::Programmordner = ordner.ordner();
        std::filesystem::remove(M::SicherungsPfad());
        ASSERT_TRUE(schreibeAtomar(M::TitellistenPfad(), f.datei));
        antworten.fragen.clear();
        M::LadeTitelliste();
        EXPECT_EQ(M::Titel.Count(), 0u);
        if (f.meldung) {
            ASSERT_EQ(antworten.fragen.size(), 1u);
            EXPECT_EQ(antworten.fragen[0].text.rfind(f.meldung, 0), 0u) << antworten.fragen[0].text;
        } else {
            EXPECT_TRUE(antworten.fragen.empty());
        }

        // A title chosen afterwards: every save asks first; "Nein" keeps the file.
        titel("SAP", 1, 213);
        const std::string frage = "Die Titeldefinitionen in \"" + M::TitellistenPfad() +
                                  "\" konnten beim Start nicht gelesen werden.";
        for (int runde = 0; runde < 2; ++runde) {
            antworten.fragen.clear();
            antworten.antworten = {meldung::ErgebnisNein};
            M::SpeichereTitelliste();
            ASSERT_EQ(antworten.fragen.size(), 1u);
            EXPECT_EQ(antworten.fragen[0].text.rfind(frage, 0), 0u) << antworten.fragen[0].text;
            EXPECT_EQ(liste(), f.datei);
            EXPECT_FALSE(dateiExistiert(M::SicherungsPfad()));
        }
        // "Ja": the list is written, the old file is the backup, and the
        // next save asks no more.
        antworten.fragen.clear();
        antworten.antworten = {meldung::ErgebnisJa};
        M::SpeichereTitelliste();
        EXPECT_EQ(leseDatei(M::SicherungsPfad()).value_or(""), f.datei);
        const std::string neu = liste();
        EXPECT_EQ(neu.rfind(kennung, 0), 0u);
        M::SpeichereTitelliste();
        EXPECT_EQ(antworten.fragen.size(), 1u);
        EXPECT_EQ(leseDatei(M::SicherungsPfad()).value_or(""), neu);
    }
}

}  // namespace
}  // namespace vqx::vodidaz::test
