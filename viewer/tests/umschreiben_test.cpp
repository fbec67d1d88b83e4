// The rewrite through a copy: what the copy holds, the policies for a copy
// already there, both exchanges with injected failures (the tick file intact
// and no copy left each time), and recorders appending meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <set>

#include "core/tickfile/journal.h"
#include "core/tickfile/tickschreiber.h"
#include "platform/ereignisse.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "tickhilfe.h"
#include "viewer/engine/umschreiben.h"

namespace vqx {
namespace {

class Umschreiben : public ::testing::Test {
protected:
    Umschreiben() {
        pfad_ = ordner_ / "AAPL@SMART_STK_USD.VQX";
        kopie_ = ordner_ / "_@TempKopie von AAPL@SMART_STK_USD.VQX";
    }
    ~Umschreiben() override {
        io::setzeSchreibbudget(-1);
        detail::g_umbenennen = nullptr;
    }
    std::string inhalt(const std::string& p) const { return leseDatei(p).value_or("<fehlt>"); }
    bool gibt(const std::string& p) const { return ::access(p.c_str(), F_OK) == 0; }
    Umschreibauftrag auftrag(Kopiepolitik k = Kopiepolitik::Ablehnen, Austauschform a = Austauschform::Einfach) {
        Umschreibauftrag u;
        u.pfad = pfad_;
        u.kopie = k;
        u.austausch = a;
        return u;
    }

    test::TempOrdner ordner_;
    test::Beantworter antwort_;
    std::string pfad_, kopie_;
};

TEST(Kopiename, NebenDerDatei) {
    EXPECT_EQ(TempKopiePfad("/daten/US/ABC.VQX"), "/daten/US/_@TempKopie von ABC.VQX");
    EXPECT_EQ(TempKopiePfad("ABC.VQX"), "_@TempKopie von ABC.VQX");
}

TEST_F(Umschreiben, KopieHaeltKopfUndBehalteneSaetze) {
    auto v = test::folge(10);
    v[3].Zeitpunkt = 0;
    v[6].Zeitpunkt = -1;
    test::schreibeTickdatei(pfad_, v, 5);  // a fragment at the end is no record

    // Everything kept: only the empty records and the fragment go.
    ASSERT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Ersetzt);
    std::vector<Tickdatensatz> ohneLeere;
    for (const auto& s : v)
        if (s.Zeitpunkt > 0) ohneLeere.push_back(s);
    EXPECT_EQ(inhalt(pfad_), test::tickBytes(ohneLeere));
    EXPECT_FALSE(gibt(kopie_));
    EXPECT_FALSE(gibt(Journalpfad(pfad_)));

    // An operation: one record in front, every second one changed, one behind.
    auto u = auftrag();
    std::vector<std::int64_t> gesehen;
    u.anfang = [](Satzausgabe& aus) { aus.schreibe({45000, 1, 1}); };
    u.satz = [&](std::int64_t i, Tickdatensatz& s, Satzausgabe&) {
        gesehen.push_back(i);
        s.Kurs *= 2;
        return i % 2 == 0;
    };
    u.ende = [](Satzausgabe& aus) { aus.schreibe({47000, 9, 9}); };
    ASSERT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    std::vector<Tickdatensatz> erwartet = {{45000, 1, 1}};
    for (std::size_t i = 0; i < ohneLeere.size(); i += 2) {
        erwartet.push_back(ohneLeere[i]);
        erwartet.back().Kurs *= 2;
    }
    erwartet.push_back({47000, 9, 9});
    EXPECT_EQ(inhalt(pfad_), test::tickBytes(erwartet));
    EXPECT_EQ(gesehen.size(), ohneLeere.size());
    EXPECT_TRUE(antwort_.fragen.empty());
}

// The filter's rewrite: its own records for the first `ab`, the file's from
// there on (appended meanwhile too), and the header as on disk at the
// exchange with the conversion mark.
TEST_F(Umschreiben, FilterSchreibtAbUndMarkiertDenKopf) {
    const auto daten = test::folge(10);
    test::schreibeTickdatei(pfad_, daten);
    const int fremd = ::open(pfad_.c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(fremd, 0);
    std::int64_t uebernommen = -1;
    auto u = auftrag();
    u.ab = 6;
    u.konvertierungsmarke = true;
    u.uebernommen = &uebernommen;
    u.anfang = [&](Satzausgabe& aus) {
        for (int i = 0; i < 3; ++i) aus.schreibe({45000.0 + i, 1, 1});
        const auto b = Tickdatensatz{47000, 2, 2}.alsBytes();
        ASSERT_EQ(::write(fremd, b.data(), b.size()), 16);
    };
    u.tauschen = [&] {
        const int kopf = ::open(pfad_.c_str(), O_WRONLY);
        EXPECT_EQ(::pwrite(kopf, "Neu", 3, 38), 3);  // the title changes on disk
        ::close(kopf);
        return true;
    };
    ASSERT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    ::close(fremd);

    std::vector<Tickdatensatz> erwartet = {{45000, 1, 1}, {45001, 1, 1}, {45002, 1, 1}};
    erwartet.insert(erwartet.end(), daten.begin() + 6, daten.end());
    erwartet.push_back({47000, 2, 2});
    std::string soll = test::tickBytes(erwartet);
    soll.replace(38, 3, "Neu");
    soll[MarkenOffset] = static_cast<char>(Konvertierungsmarke);
    EXPECT_EQ(inhalt(pfad_), soll);
    EXPECT_EQ(uebernommen, 5);
    EXPECT_FALSE(gibt(kopie_));
}

TEST_F(Umschreiben, DateienDieNichtUmgeschriebenWerden) {
    // Header only: left alone, unless the operation accepts it.
    test::schreibeTickdatei(pfad_, {});
    EXPECT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Unveraendert);
    auto u = auftrag();
    u.nurKopfGenuegt = true;
    u.ende = [](Satzausgabe& aus) { aus.schreibe({46000, 1, 1}); };
    EXPECT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    EXPECT_EQ(inhalt(pfad_), test::tickBytes({{46000, 1, 1}}));

    // Another magic: nothing changes, nothing said.
    std::string fremd = test::tickBytes(test::folge(3));
    fremd[5] = 'x';
    schreibeAtomar(pfad_, fremd);
    EXPECT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Unveraendert);
    EXPECT_EQ(inhalt(pfad_), fremd);

    // A missing file is not created.
    ::unlink(pfad_.c_str());
    EXPECT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Unveraendert);
    EXPECT_FALSE(gibt(pfad_));
    EXPECT_FALSE(gibt(kopie_));
    EXPECT_TRUE(antwort_.fragen.empty());
}

TEST_F(Umschreiben, VorhandeneKopie) {
    struct Fall {
        Kopiepolitik politik;
        std::deque<int> antworten;
        Umschreibergebnis ergebnis;
        bool kopieBleibt;
        const char* frage;  // start of the text shown, nullptr for none
        bool system;
    };
    const Fall faelle[] = {
        {Kopiepolitik::Ablehnen, {}, Umschreibergebnis::Abgelehnt, true,
         "Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei ", false},
        {Kopiepolitik::Fragen, {meldung::ErgebnisNein}, Umschreibergebnis::Abgelehnt, true,
         "Die temporäre Datei '", true},
        {Kopiepolitik::Fragen, {meldung::ErgebnisJa}, Umschreibergebnis::Ersetzt, false, "Die temporäre Datei '", true},
        {Kopiepolitik::Loeschen, {}, Umschreibergebnis::Ersetzt, false, nullptr, false},
    };
    const auto daten = test::folge(4);
    // A copy of that name the rewrite did not make (a link to a file of the
    // user's): the policies decide.
    const std::string fremd = ordner_ / "fremd.txt";
    for (const auto& f : faelle) {
        test::schreibeTickdatei(pfad_, daten);
        schreibeAtomar(fremd, "von früher");
        ::unlink(kopie_.c_str());
        ASSERT_EQ(::symlink(fremd.c_str(), kopie_.c_str()), 0);
        antwort_.fragen.clear();
        antwort_.antworten = f.antworten;
        EXPECT_EQ(SchreibeTickdateiUm(auftrag(f.politik)), f.ergebnis);
        EXPECT_EQ(gibt(kopie_), f.kopieBleibt);
        if (f.kopieBleibt) {
            EXPECT_EQ(inhalt(kopie_), "von früher");
        }
        EXPECT_EQ(inhalt(pfad_), test::tickBytes(daten));
        if (f.frage) {
            ASSERT_EQ(antwort_.fragen.size(), 1u);
            EXPECT_EQ(antwort_.fragen[0].text.rfind(f.frage, 0), 0u) << antwort_.fragen[0].text;
            EXPECT_NE(antwort_.fragen[0].text.find(kopie_), std::string::npos);
            EXPECT_EQ(antwort_.fragen[0].system, f.system);
        } else {
            EXPECT_TRUE(antwort_.fragen.empty());
        }
    }
}

// A rewrite killed part way leaves its copy behind, held by nobody: the next
// operation removes it, whatever its policy, and goes on.
TEST_F(Umschreiben, KopieEinesGetoetetenVorgangsBlockiertNicht) {
    const auto daten = test::folge(1000);
    test::schreibeTickdatei(pfad_, daten);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        auto u = auftrag();
        u.satz = [](std::int64_t i, Tickdatensatz&, Satzausgabe&) {
            if (i == 500) ::raise(SIGKILL);
            return true;
        };
        SchreibeTickdateiUm(u);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(gibt(kopie_));
    ASSERT_EQ(inhalt(pfad_), test::tickBytes(daten));

    for (auto politik : {Kopiepolitik::Ablehnen, Kopiepolitik::Fragen, Kopiepolitik::Loeschen}) {
        if (!gibt(kopie_)) schreibeAtomar(kopie_, "liegen geblieben");  // as the killed one left it
        antwort_.fragen.clear();
        auto u = auftrag(politik);
        u.satz = [](std::int64_t i, Tickdatensatz&, Satzausgabe&) { return i < 10; };
        EXPECT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
        EXPECT_EQ(inhalt(pfad_), test::tickBytes({daten.begin(), daten.begin() + 10}));
        EXPECT_FALSE(gibt(kopie_));
        EXPECT_FALSE(gibt(Journalpfad(pfad_)));
        EXPECT_TRUE(antwort_.fragen.empty());
        test::schreibeTickdatei(pfad_, daten);
    }
}

// A copy that a running rewrite holds (elsewhere) is never taken away.
TEST_F(Umschreiben, KopieEinesLaufendenVorgangsBleibt) {
    const std::string vorher = test::tickBytes(test::folge(5));
    schreibeAtomar(pfad_, vorher);
    schreibeAtomar(kopie_, "in Arbeit");
    const int halter = ::open(kopie_.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(halter, LOCK_EX), 0);
    struct Fall {
        Kopiepolitik politik;
        Umschreibergebnis ergebnis;
        std::string text;
    };
    const Fall faelle[] = {
        {Kopiepolitik::Ablehnen, Umschreibergebnis::Abgelehnt,
         "Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei " + kopie_ +
             ", oder benennen Sie diese Datei um."},
        {Kopiepolitik::Fragen, Umschreibergebnis::Fehler,
         "Fehler aufgetreten: Die Datei '" + pfad_ +
             "' wird gerade von einem anderen Vorgang bearbeitet."},
        {Kopiepolitik::Loeschen, Umschreibergebnis::Fehler,
         "Fehler aufgetreten: Die Datei '" + pfad_ +
             "' wird gerade von einem anderen Vorgang bearbeitet."},
    };
    for (const auto& f : faelle) {
        antwort_.fragen.clear();
        EXPECT_EQ(SchreibeTickdateiUm(auftrag(f.politik)), f.ergebnis);
        ASSERT_EQ(antwort_.fragen.size(), 1u);
        EXPECT_EQ(antwort_.fragen[0].text, f.text);
        EXPECT_EQ(inhalt(kopie_), "in Arbeit");
        EXPECT_EQ(inhalt(pfad_), vorher);
    }
    ::close(halter);
}

TEST_F(Umschreiben, WasVonDerKopieBleibt) {
    struct Fall {
        const char* name;
        bool tickdatei;
        enum { Fehlt, Datei, Gehalten, Verweis } kopie;
        Kopiezustand zustand;
        bool bleibt;
    };
    const Fall faelle[] = {
        {"keine Kopie", true, Fall::Fehlt, Kopiezustand::Keine, false},
        {"liegen geblieben", true, Fall::Datei, Kopiezustand::Keine, false},
        {"ohne Tickdatei: vielleicht die einzigen Daten", false, Fall::Datei, Kopiezustand::Bleibt,
         true},
        {"gehalten", true, Fall::Gehalten, Kopiezustand::InArbeit, true},
        {"ein Verweis", true, Fall::Verweis, Kopiezustand::Bleibt, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ::unlink(pfad_.c_str());
        ::unlink(kopie_.c_str());
        if (f.tickdatei) test::schreibeTickdatei(pfad_, test::folge(3));
        int halter = -1;
        if (f.kopie == Fall::Datei || f.kopie == Fall::Gehalten) schreibeAtomar(kopie_, "Kopie");
        if (f.kopie == Fall::Gehalten) {
            halter = ::open(kopie_.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(halter, LOCK_EX), 0);
        }
        if (f.kopie == Fall::Verweis) {
            ASSERT_EQ(::symlink(pfad_.c_str(), kopie_.c_str()), 0);
        }
        EXPECT_EQ(RaeumeKopieAuf(pfad_), f.zustand);
        struct stat st;
        EXPECT_EQ(::lstat(kopie_.c_str(), &st) == 0, f.bleibt);
        if (halter >= 0) ::close(halter);
    }
}

TEST_F(Umschreiben, FehlerLassenDieDateiUnversehrt) {
    const auto daten = test::folge(200000);  // several blocks
    const std::string vorher = test::tickBytes(daten);
    enum class Fehlerart { Schreiben, Umbenennen };
    struct Fall {
        Austauschform form;
        Fehlerart art;
        std::deque<int> antworten;
        Umschreibergebnis ergebnis;
        bool meldung;  // "Fehler aufgetreten: "
    };
    const Fall faelle[] = {
        {Austauschform::Einfach, Fehlerart::Schreiben, {}, Umschreibergebnis::Fehler, true},
        {Austauschform::MitWiederholung, Fehlerart::Schreiben, {}, Umschreibergebnis::Fehler, true},
        {Austauschform::Einfach, Fehlerart::Umbenennen, {}, Umschreibergebnis::Fehler, true},
        {Austauschform::MitWiederholung, Fehlerart::Umbenennen, {meldung::ErgebnisAbbrechen},
         Umschreibergebnis::Abgebrochen, false},
    };
    for (const auto& f : faelle) {
        schreibeAtomar(pfad_, vorher);
        antwort_.fragen.clear();
        antwort_.antworten = f.antworten;
        if (f.art == Fehlerart::Schreiben)
            io::setzeSchreibbudget(1500000);  // the disk fills in the middle of the copy
        else
            detail::g_umbenennen = [](const char*, const char*) {
                errno = EBUSY;
                return -1;
            };
        EXPECT_EQ(SchreibeTickdateiUm(auftrag(Kopiepolitik::Ablehnen, f.form)), f.ergebnis);
        io::setzeSchreibbudget(-1);
        detail::g_umbenennen = nullptr;
        EXPECT_EQ(inhalt(pfad_), vorher);
        EXPECT_FALSE(gibt(kopie_));
        EXPECT_FALSE(gibt(Journalpfad(pfad_)));
        ASSERT_FALSE(antwort_.fragen.empty());
        EXPECT_EQ(antwort_.fragen.back().text.rfind("Fehler aufgetreten: ", 0) == 0, f.meldung)
            << antwort_.fragen.back().text;
    }

    // Wiederholen after a failed rename: the second try replaces the file.
    int versuche = 0;
    detail::g_umbenennen = [&](const char* von, const char* nach) {
        if (++versuche == 1) {
            errno = EBUSY;
            return -1;
        }
        return ::rename(von, nach);
    };
    antwort_.fragen.clear();
    antwort_.antworten = {meldung::ErgebnisWiederholen};
    auto u = auftrag(Kopiepolitik::Ablehnen, Austauschform::MitWiederholung);
    u.satz = [](std::int64_t i, Tickdatensatz&, Satzausgabe&) { return i < 10; };
    EXPECT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    EXPECT_EQ(inhalt(pfad_), test::tickBytes({daten.begin(), daten.begin() + 10}));
    ASSERT_EQ(antwort_.fragen.size(), 1u);
    EXPECT_EQ(antwort_.fragen[0].text, "Das Umbenennen der temporären Datei in die Datei " + pfad_ +
                                           " hat nicht funktioniert. Stellen Sie sicher, dass die Datei " + pfad_ +
                                           " von keinem anderen Programm (auch nicht von Kelmoran) verwendet wird. "
                                           "Klicken Sie dann 'Wiederholen'.");
    EXPECT_FALSE(gibt(kopie_));
}

TEST_F(Umschreiben, EinLaufenderVorgangSperrtDieDatei) {
    const std::string vorher = test::tickBytes(test::folge(5));
    schreibeAtomar(pfad_, vorher);
    detail::Rueckrolljournal anderer;  // a merge elsewhere
    anderer.sperren(pfad_);
    EXPECT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Fehler);
    EXPECT_EQ(inhalt(pfad_), vorher);
    EXPECT_FALSE(gibt(kopie_));
    anderer.entfernen();
    EXPECT_EQ(SchreibeTickdateiUm(auftrag()), Umschreibergebnis::Ersetzt);
}

// Another program appends with its own descriptor while the copy is being
// written, and once more just before the rename.
TEST_F(Umschreiben, FremdeAnhaengeGehenNichtVerloren) {
    test::schreibeTickdatei(pfad_, test::folge(100000));
    const int fremd = ::open(pfad_.c_str(), O_WRONLY | O_APPEND);
    auto haengeAn = [&](double zeit) {
        const auto b = Tickdatensatz{zeit, 1, 1}.alsBytes();
        ASSERT_EQ(::write(fremd, b.data(), b.size()), 16);
    };
    auto u = auftrag();
    u.satz = [&](std::int64_t i, Tickdatensatz&, Satzausgabe&) {
        if (i == 50) haengeAn(47000.1);
        return true;
    };
    detail::g_umbenennen = [&](const char* von, const char* nach) {
        haengeAn(47000.2);  // lands in the old file after the last look
        const int r = ::rename(von, nach);
        return r;
    };
    ASSERT_EQ(SchreibeTickdateiUm(u), Umschreibergebnis::Ersetzt);
    ::close(fremd);
    auto erwartet = test::folge(100000);
    erwartet.push_back({47000.1, 1, 1});
    erwartet.push_back({47000.2, 1, 1});
    EXPECT_EQ(inhalt(pfad_), test::tickBytes(erwartet));
}

// This program's recorder writes a tick every millisecond while the retry
// question of the exchange lets events run: every tick ends in the file.
TEST_F(Umschreiben, AufzeichnungWaehrendDesUmschreibens) {
    int argc = 1;
    char name[] = "t";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    test::schreibeTickdatei(pfad_, test::folge(1000));
    bool geprueft = true;
    struct Stumm : Meldungsziel {
        void NeueStatusMeldung(const std::string& t, bool) override { ADD_FAILURE() << t; }
    } stumm;
    int geschrieben = 0;
    QTimer takt;
    takt.setInterval(1);
    QObject::connect(&takt, &QTimer::timeout, [&] {
        const double zeit = 47000 + geschrieben * 1e-5;
        ++geschrieben;
        SchreibeTick({pfad_, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 5, 5}; }}, stumm);
    });
    takt.start();

    struct Wartend : Meldungsanzeige {
        int* zaehler;
        int zeige(const std::string&, int, int) override { return 0; }
        int zeigeSystem(const std::string&, int) override {
            const int ziel = *zaehler + 20;
            ereignisse().warteBis([&] { return *zaehler >= ziel; }, std::chrono::milliseconds(5000));
            return meldung::ErgebnisWiederholen;
        }
    } frage;
    frage.zaehler = &geschrieben;
    setzeMeldungsanzeige(&frage);
    int versuche = 0;
    detail::g_umbenennen = [&](const char* von, const char* nach) {
        if (++versuche == 1) {
            errno = EBUSY;
            return -1;
        }
        return ::rename(von, nach);
    };
    auto u = auftrag(Kopiepolitik::Ablehnen, Austauschform::MitWiederholung);
    u.satz = [](std::int64_t i, Tickdatensatz&, Satzausgabe&) { return i % 2 == 0; };
    const auto ergebnis = SchreibeTickdateiUm(u);
    setzeMeldungsanzeige(&antwort_);
    ereignisse().warteBis([&] { return geschrieben >= 50; }, std::chrono::milliseconds(5000));
    takt.stop();
    ASSERT_EQ(ergebnis, Umschreibergebnis::Ersetzt);
    ASSERT_GE(geschrieben, 20);

    const std::string neu = inhalt(pfad_);
    ASSERT_EQ((neu.size() - KopfLaenge) % SatzLaenge, 0u);
    const std::size_t n = (neu.size() - KopfLaenge) / SatzLaenge;
    ASSERT_EQ(n, 500u + static_cast<std::size_t>(geschrieben));
    std::set<double> ticks;
    for (std::size_t i = 500; i < n; ++i)
        ticks.insert(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(neu.data()) + KopfLaenge +
                                             i * SatzLaenge)
                         .Zeitpunkt);
    EXPECT_EQ(ticks.size(), static_cast<std::size_t>(geschrieben));
    EXPECT_EQ(*ticks.begin(), 47000);
}

// Ticks this process's writer hands over while the viewer holds the file are
// not lost when appending them fails (full disk): they wait for the file's
// next tick and go in ahead of it.
TEST_F(Umschreiben, UebergebeneTicksBleibenWennAnhaengenScheitert) {
    test::schreibeTickdatei(pfad_, test::folge(10));
    bool geprueft = true;
    struct Still : Meldungsziel {
        void NeueStatusMeldung(const std::string&, bool) override {}
    } still;
    auto tick = [&](double zeit) {
        SchreibeTick({pfad_, {}, &geprueft, [zeit] { return Tickdatensatz{zeit, 7, 1}; }}, still);
    };
    {
        Vorgangssperre sperre;
        const int fd = ::open(pfad_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        sperre.halte(pfad_, fd);
        tick(50000);
        tick(50001);
        io::setzeSchreibbudget(0);
        EXPECT_ANY_THROW(sperre.gibFrei());
        io::setzeSchreibbudget(-1);
        ::close(fd);
    }
    EXPECT_EQ(inhalt(pfad_), test::tickBytes(test::folge(10)));
    tick(50002);
    std::vector<Tickdatensatz> erwartet = test::folge(10);
    for (double z : {50000.0, 50001.0, 50002.0}) erwartet.push_back(Tickdatensatz{z, 7, 1});
    EXPECT_EQ(inhalt(pfad_), test::tickBytes(erwartet));
}

}  // namespace
}  // namespace vqx
