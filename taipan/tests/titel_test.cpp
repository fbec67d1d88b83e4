#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/titelliste.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "taipan/server/simtaipan.h"
#include "taipan/vorlage.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;

namespace {

// The stored form written out by hand, as the file's table gives it.
struct Bytes {
    std::string b;
    Bytes& u16(std::uint16_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>(v >> 8);
        return *this;
    }
    Bytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& i32(std::int32_t v) { return u16(3).u32(static_cast<std::uint32_t>(v)); }
    Bytes& i16(std::int16_t v) { return u16(2).u16(static_cast<std::uint16_t>(v)); }
    Bytes& text(const std::string& s) {
        u16(8).u16(static_cast<std::uint16_t>(s.size()));
        b += s;
        return *this;
    }
    Bytes& boolean(bool v) { return u16(11).u16(v ? 0xFFFF : 0); }
    Bytes& leer() { return u16(0); }
    Bytes& datum(double d) {
        u16(7);
        std::uint64_t roh;
        std::memcpy(&roh, &d, 8);
        return u32(static_cast<std::uint32_t>(roh)).u32(static_cast<std::uint32_t>(roh >> 32));
    }
    Bytes& feld(std::uint32_t n, std::uint32_t unten) { return u16(0x200C).u16(1).u32(n).u32(unten); }
};

void titelBytes(Bytes& b, std::int32_t nr, const std::string& wkn, const std::string& name, const std::string& kat,
                const std::string& boerse, bool aktiv, bool bidAsk, std::int16_t prio, double am) {
    b.feld(14, 0).i32(nr).text(wkn).text(name).text(kat).text(boerse).boolean(aktiv).boolean(bidAsk).leer();
    b.boolean(true).boolean(true).boolean(false).boolean(false).text("DE0007164600");
    b.feld(3, 0).i16(prio).datum(am).i16(0);
}

class TitelTest : public test::ModulTest {
protected:
    std::string pfad() const { return TitellistenPfad(); }
    void schreibe(const std::string& inhalt) { ASSERT_TRUE(schreibeAtomar(pfad(), inhalt)); }
    bool laden() {
        bool vorlage = false;
        LadeTitelliste(vorlage);
        return vorlage;
    }
};

TEST_F(TitelTest, TwoTitlesByteForByteAndBack) {
    auto neu = [](std::int32_t nr, const char* wkn, const char* name, const char* kat, const char* boerse, bool bidAsk,
                  std::int16_t prio, double am) {
        auto t = std::make_shared<clTitelDef>();
        t->SymbolNr = nr;
        t->WKN = wkn;
        t->Name = name;
        t->Katalog = kat;
        t->Börsenplatz = boerse;
        t->setzeAktiv(true);
        t->BidAsk = bidAsk;
        t->MarktTiefeSpeichern = true;
        t->NewHeaderFormat = true;
        t->ISIN = "DE0007164600";
        t->BackfillPrioritaet = prio;
        t->ZugefuegtAm = am;
        return t;
    };
    Titelsammlung.fuegeAn(neu(123, "716460", "SAP SE", "Aktien", "Xetra", true, 2, 46000.25));
    Titelsammlung.fuegeAn(neu(-7, "Ä/1", "Öl", "", "", false, -5, 36526.5));
    SpeichereTitelliste();

    Bytes b;
    b.b = "Kelmoran VQX DIVODefs 01.00.00";
    b.feld(2, 1);
    titelBytes(b, 123, "716460", "SAP SE", "Aktien", "Xetra", true, true, 2, 46000.25);
    titelBytes(b, -7, "\xC4/1", "\xD6l", "", "", true, false, -5, 36526.5);  // Windows-1252
    EXPECT_EQ(leseDatei(pfad()).value(), b.b);

    Titelsammlung.leere();
    laden();
    ASSERT_EQ(Titelsammlung.Count(), 2u);
    auto t = Titelsammlung.finde(-7);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->WKN, "Ä/1");
    EXPECT_EQ(t->BackfillPrioritaet, -5);
    EXPECT_TRUE(t->MarktTiefeSpeichern);
    EXPECT_EQ(Titelsammlung.reihe().front()->SymbolNr, 123);
    EXPECT_EQ(Katalogsammlung, (std::vector<std::string>{"Aktien", ""}));
}

TEST_F(TitelTest, EmptyListIs32BytesAndLoadsEmpty) {
    SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()).value(), std::string("Kelmoran VQX DIVODefs 01.00.00") + std::string(2, '\0'));
    auto alt = std::make_shared<clTitelDef>();
    alt->SymbolNr = 5;
    Titelsammlung.fuegeAn(alt);
    laden();
    EXPECT_EQ(Titelsammlung.Count(), 0u);
}

TEST_F(TitelTest, OldLayoutDateZeroDuplicatesAndLeftOverTail) {
    Bytes b;
    b.b = "Kelmoran VQX DIVODefs 01.00.00";
    b.feld(4, 1);
    // Old layout: nine elements, element 8 the flag word 3.
    b.feld(9, 0).i32(1).text("A").text("Alt").text("K").text("X").boolean(true).boolean(false).leer().i32(3);
    titelBytes(b, 2, "B", "Null", "K", "X", false, false, 1, 0.0);   // date 0
    titelBytes(b, 3, "C", "Neg", "K", "X", false, false, 0, -1.5);  // negative date stays
    titelBytes(b, 2, "D", "Doppelt", "L", "X", false, false, 0, 1.0);
    b.b += "left over from a longer list";
    schreibe(b.b);
    laden();
    ASSERT_EQ(Titelsammlung.Count(), 3u);
    auto alt = Titelsammlung.finde(1);
    EXPECT_TRUE(alt->MarktTiefeSpeichern);
    EXPECT_TRUE(alt->NewHeaderFormat);
    EXPECT_EQ(alt->BackfillPrioritaet, 0);
    EXPECT_DOUBLE_EQ(alt->ZugefuegtAm, 36526.5);
    EXPECT_TRUE(alt->Aktiv());
    EXPECT_DOUBLE_EQ(Titelsammlung.finde(2)->ZugefuegtAm, 36526.5);
    EXPECT_EQ(Titelsammlung.finde(2)->WKN, "B");  // the first of two with one number
    EXPECT_DOUBLE_EQ(Titelsammlung.finde(3)->ZugefuegtAm, -1.5);
    EXPECT_EQ(Katalogsammlung, (std::vector<std::string>{"K", "L"}));
}

TEST_F(TitelTest, AnOldHeaderFormatIsRefreshedAndSavedOnce) {
    Bytes b;
    b.b = "Kelmoran VQX DIVODefs 01.00.00";
    b.feld(1, 1);
    b.feld(9, 0).i32(1).text("A").text("Alt").text("K").text("X").boolean(true).boolean(false).leer().i32(1);
    schreibe(b.b);
    laden();
    ASSERT_EQ(Titelsammlung.Count(), 1u);
    EXPECT_TRUE(Titelsammlung.finde(1)->NewHeaderFormat);
    Titelsammlung.leere();
    laden();
    EXPECT_TRUE(Titelsammlung.finde(1)->NewHeaderFormat);
    // Saved once, in the current layout.
    Wert liste;
    ASSERT_EQ(titellistendatei::lese(pfad(), TitellistenKennung, liste), titellistendatei::Ergebnis::Geladen);
    EXPECT_EQ(liste[1].obereGrenze(), 13);
    EXPECT_TRUE(liste[1][9].alsBool());
}

TEST_F(TitelTest, TemplateAnsweredYesOrNo) {
    taipan::SimTaiPan server(simfeed::MarktEinstellungen{});
    titellistendatei::schreibe(ordner_ / VorlagenName, TitellistenKennung, Beispieltitel(server.universum()));
    DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(&server, [](auto*) {});
    Optionen.NewsSpeichern = true;
    int newsObjekte = 0, titelzeilen = 0;
    Hauptfenster.NewsObjekt = [&](auto) { ++newsObjekte; };
    Hauptfenster.TitelInfoAktualisieren = [&](bool) { ++titelzeilen; };

    // No: the titles are skipped, yet news and the title line are set up.
    antworten_.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(laden());
    EXPECT_EQ(Titelsammlung.Count(), 0u);
    EXPECT_EQ(newsObjekte, 1);
    EXPECT_EQ(titelzeilen, 1);
    EXPECT_FALSE(dateiExistiert(pfad()));

    // Yes: the template becomes the list under the one name it is read by.
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisOK};
    EXPECT_TRUE(laden());
    EXPECT_EQ(Titelsammlung.Count(), server.universum().titel.size());
    EXPECT_TRUE(dateiExistiert(ordner_ / "DIVO_Titel.Dat"));
    EXPECT_FALSE(dateiExistiert(ordner_ / "DIVO_Titel.dat"));
    EXPECT_NE(antworten_.fragen.back().text.find("eine Datenpflege"), std::string::npos);
    EXPECT_EQ(newsObjekte, 2);
    DIVOAnwendung.reset();
}

// The run command's sample titles were added today, not on the title's
// default date; without a date they keep it (the template).
TEST_F(TitelTest, BeispieltitelMitZufuegedatum) {
    taipan::SimTaiPan server(simfeed::MarktEinstellungen{});
    for (const double datum : {0.0, 45000.25}) {
        const Wert liste = Beispieltitel(server.universum(), datum);
        ASSERT_EQ(liste.obereGrenze() - liste.untereGrenze() + 1,
                  static_cast<std::int32_t>(server.universum().titel.size()));
        for (std::int32_t i = liste.untereGrenze(); i <= liste.obereGrenze(); ++i) {
            clTitelDef t;
            t.ReadAllPara(liste[i]);
            EXPECT_EQ(t.ZugefuegtAm, datum > 0 ? datum : clTitelDef().ZugefuegtAm) << t.Name;
        }
    }
}

// A list that could not be read is never replaced unasked, and a replacement
// that fails part way leaves the old file whole.
TEST_F(TitelTest, FailedLoadAsksBeforeReplacingAndAFailedSaveKeepsTheOldFile) {
    const std::string fremd = "Kelmoran VQX IBDefs 01.00.00 something else";
    schreibe(fremd);
    laden();
    auto t = std::make_shared<clTitelDef>();
    t->SymbolNr = 9;
    Titelsammlung.fuegeAn(t);
    antworten_.antworten = {meldung::ErgebnisNein};
    SpeichereTitelliste();
    EXPECT_EQ(leseDatei(pfad()).value(), fremd);

    antworten_.antworten = {meldung::ErgebnisJa};
    SpeichereTitelliste();
    const std::string neu = leseDatei(pfad()).value();
    EXPECT_EQ(neu.substr(0, 30), "Kelmoran VQX DIVODefs 01.00.00");

    Titelsammlung.fuegeAn(std::make_shared<clTitelDef>());
    io::setzeSchreibbudget(10);
    SpeichereTitelliste();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(leseDatei(pfad()).value(), neu);
    EXPECT_NE(antworten_.fragen.back().text.find("Fehler beim Speichern der Titeldefinitionen aufgetreten: "),
              std::string::npos);
}

// Loading keeps one catalogue per name whatever its letter case, as activating a title does.
TEST_F(TitelTest, CataloguesDifferingOnlyInCaseAreOne) {
    Bytes b;
    b.b = "Kelmoran VQX DIVODefs 01.00.00";
    b.feld(3, 1);
    titelBytes(b, 1, "A", "A", "Aktien", "X", false, false, 0, 1.0);
    titelBytes(b, 2, "B", "B", "AKTIEN", "X", false, false, 0, 1.0);
    titelBytes(b, 3, "C", "C", "Devisen", "X", false, false, 0, 1.0);
    schreibe(b.b);
    laden();
    EXPECT_EQ(Titelsammlung.Count(), 3u);
    EXPECT_EQ(Katalogsammlung, (std::vector<std::string>{"Aktien", "Devisen"}));
    MerkeKatalog("devisen");
    MerkeKatalog("Futures");
    EXPECT_EQ(Katalogsammlung, (std::vector<std::string>{"Aktien", "Devisen", "Futures"}));
}

// A list or template far beyond what 32767 titles need is refused unread,
// with the load error; nothing is loaded and the list is not replaced unasked.
TEST_F(TitelTest, AFileBeyondTheSaneSizeIsRefusedUnread) {
    auto riesig = [](const std::string& datei) {
        ASSERT_TRUE(schreibeAtomar(datei, std::string(TitellistenKennung)));
        // Sparse: it costs no disk.
        std::filesystem::resize_file(datei, titellistendatei::HoechsteGroesse + 1);
    };
    const std::string zuGross = "Die Datei ist größer als 32 MB und wird nicht gelesen";
    struct Fall {
        bool vorlage;
        std::string meldung;
    };
    for (const Fall& f :
         {Fall{false, "Fehler beim Laden der Titeldefinitionen aufgetreten: " + zuGross},
          Fall{true, "Die Titelvorlage konnte nicht erzeugt werden. Fehlermeldung: " + zuGross}}) {
        std::filesystem::remove(pfad());
        std::filesystem::remove(ordner_ / VorlagenName);
        TitellisteNichtGeladen = false;
        antworten_.fragen.clear();
        if (f.vorlage) {
            riesig(ordner_ / VorlagenName);
            antworten_.antworten = {meldung::ErgebnisJa};
        } else {
            riesig(pfad());
        }
        EXPECT_FALSE(laden());
        EXPECT_EQ(Titelsammlung.Count(), 0u);
        std::vector<std::string> texte;
        for (const auto& q : antworten_.fragen) texte.push_back(q.text);
        EXPECT_NE(std::find(texte.begin(), texte.end(), f.meldung), texte.end()) << f.meldung;
        if (f.vorlage) {
            EXPECT_FALSE(dateiExistiert(pfad()));
        } else {
            EXPECT_TRUE(TitellisteNichtGeladen);
        }
    }
}

TEST_F(TitelTest, ActiveTitlesAreSubscribedByTheDepthRule) {
    struct Abos : taipan::TPRealtime {
        std::vector<std::pair<std::int32_t, bool>> abos;
        void Abonniere(std::int32_t n, bool b) override { abos.emplace_back(n, b); }
        void BeendeAbo(std::int32_t) override {}
        void BeendeAlle() override {}
        void Verbinde(taipan::RealtimeEreignisse*) override {}
    };
    auto abos = std::make_shared<Abos>();
    RealtimeDaten = abos;
    Bytes b;
    b.b = "Kelmoran VQX DIVODefs 01.00.00";
    b.feld(3, 1);
    titelBytes(b, 11, "A", "A", "K", "X", true, true, 0, 1.0);    // depth flag set (element 8 true)
    titelBytes(b, 12, "B", "B", "K", "X", false, true, 0, 1.0);   // inactive
    b.feld(14, 0).i32(13).text("C").text("C").text("K").text("X").boolean(true).boolean(true).leer();
    b.boolean(false).boolean(true).boolean(false).boolean(false).text("").feld(3, 0).i16(0).datum(1).i16(0);
    schreibe(b.b);
    laden();
    EXPECT_EQ(abos->abos, (std::vector<std::pair<std::int32_t, bool>>{{11, true}, {-13, true}}));
}

TEST_F(TitelTest, MergingZeroVolumesFollowsOptionAndTitle) {
    clTitelDef t;
    EXPECT_FALSE(t.DoNullVolTicksZusammenfassen(0));
    t.NullVolTicksZusammenfassen = true;
    EXPECT_TRUE(t.DoNullVolTicksZusammenfassen(0));
    EXPECT_FALSE(t.DoNullVolTicksZusammenfassen(0.5f));
    t.NullVolTicksZusammenfassen = false;
    Optionen.TicksZusammenfassen = true;
    EXPECT_TRUE(t.DoNullVolTicksZusammenfassen(0));
    EXPECT_FALSE(t.DoNullVolTicksZusammenfassen(0.5f));

    EXPECT_THROW(t.KonsistenzGecheckt(21), Laufzeitfehler);
    EXPECT_THROW(t.KonsistenzGecheckt(-99), Laufzeitfehler);
    t.setzeKonsistenzGecheckt(-220, true);
    EXPECT_TRUE(t.KonsistenzGecheckt(-220));
    t.VorigesMDVorzeichen = 1;
    t.VorigerLast = 5;
    t.setzeAktiv(false);
    EXPECT_EQ(t.VorigesMDVorzeichen, 0);
    EXPECT_EQ(t.VorigerLast, Leerwert);
}

}  // namespace
