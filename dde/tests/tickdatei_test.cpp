// What a title takes of its values (limits, repeats, the armed change check)
// and what it writes: the header byte for byte, one record per timer run,
// stamps, volumes, files that are no tick files.
#include <cstring>
#include <fstream>
#include <limits>

#include "dde/tests/hilfe.h"
#include "core/tickfile/format.h"
#include "platform/dateien.h"

namespace {

using namespace vqx;
using namespace vqx::dde;
using namespace vqx::dde::test;
namespace H = vqx::dde::Hauptmodul;
using Bytes = std::vector<std::uint8_t>;

void setzeText(Bytes& b, std::size_t ab, std::size_t breite, const std::string& ansi) {
    for (std::size_t i = 0; i < breite; ++i) b[ab + i] = i < ansi.size() ? std::uint8_t(ansi[i]) : ' ';
}

// The fields rec_dde fills, as the header holds them.
void setzeDDEFelder(Bytes& b, const std::string& name, const std::string& wkn, const std::string& info) {
    setzeText(b, 0, 36, "PNW QuoteCatcher-Datei Version 01.00");
    setzeText(b, 38, 50, name);
    setzeText(b, 88, 18, wkn);
    setzeText(b, 106, 250, info);
    setzeText(b, 356, 2, "Ja");
    setzeText(b, 358, 130, name);
    setzeText(b, 488, 68, wkn);
    setzeText(b, 556, 10, "DDE");
}

Bytes satzBytes(double zeit, float kurs, float volumen) {
    Bytes b(16);
    std::memcpy(b.data(), &zeit, 8);
    std::memcpy(b.data() + 8, &kurs, 4);
    std::memcpy(b.data() + 12, &volumen, 4);
    return b;
}

class TickdateiTest : public DDETest {
protected:
    std::shared_ptr<clDDETitelObjekt> aktiverTitel(const std::string& wkn) {
        auto t = titel(wkn);
        t->TitelName = "DAX Index";
        t->TitelInfo = "Börse Frankfurt";
        EXPECT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        return t;
    }
    std::vector<Tickdatensatz> saetze(const std::string& wkn) {
        const Bytes d = datei(wkn);
        std::vector<Tickdatensatz> r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= d.size(); p += SatzLaenge)
            r.push_back(Tickdatensatz::ausBytes(d.data() + p));
        return r;
    }
    void schreibeDatei(const std::string& wkn, const Bytes& b) {
        std::ofstream(pfad(wkn), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    const double heute = oleDatum(2024, 3, 5);
};

struct Schritt {
    const char* text;
    bool genommen;
    bool scharf;
};

TEST_F(TickdateiTest, ClosesArePassedByLimitsRepeatsAndTheArmedChangeCheck) {
    auto t = titel("A");
    t->MaxÄnderungProTick = 5;
    t->WertClose = 90;
    t->ZeitpunktClose = heute - 1 + oleZeit(17, 0, 0);  // yesterday's last close
    const Schritt schritte[] = {
        {"100", true, false},   // the day's first price: taken unarmed
        {"104", true, true},    // 4 %: taken, and the check arms
        {"120", false, true},   // 15.4 %: dropped
        {"106", true, true},    // 1.9 % against 104
        {"106", false, true},   // unchanged: no tick of its own
        {"0", false, true},     // below 0,001
        {"1000000001", false, true},
        {"1E+39", false, true},
        {"abc", false, true},
    };
    for (const auto& s : schritte) {
        t->NeuClose = false;
        t->NewClose(s.text);
        EXPECT_EQ(t->NeuClose, s.genommen) << s.text;
        EXPECT_EQ(t->Scharf, s.scharf) << s.text;
    }
    EXPECT_EQ(t->WertClose, 106.0f);
    EXPECT_DOUBLE_EQ(t->ZeitpunktClose, heute + oleZeit(10, 0, 0));

    // Unarmed, a jump of 50 % is taken and the check stays unarmed.
    auto u = titel("U");
    u->MaxÄnderungProTick = 5;
    u->NewClose("100");
    u->NewClose("150");
    EXPECT_EQ(u->WertClose, 150.0f);
    EXPECT_FALSE(u->Scharf);
    // 10000 and more: no check, and its state stays.
    auto v = titel("V");
    v->Scharf = true;
    v->NewClose("100");
    v->NewClose("1000");
    EXPECT_EQ(v->WertClose, 1000.0f);
    EXPECT_TRUE(v->Scharf);
    // The previous close is the one of the last written tick.
    EXPECT_EQ(v->VorigerClose, 0.0f);
}

TEST_F(TickdateiTest, VolumesDatesAndTimesAreTakenWhenNew) {
    auto t = titel("A");
    struct Fall {
        const char* text;
        bool nullUmsaetze;
        bool genommen;
    };
    const Fall faelle[] = {
        {"500", false, true},
        {"500", false, false},  // unchanged
        {"0", false, false},    // no volume unless zero volumes are kept
        {"0", true, true},
        {"-5", true, false},    // below the lower limit 0
        {"1.500", false, true},
        {"2000000000", false, false},
    };
    for (const auto& f : faelle) {
        t->SaveNullUmsätze = f.nullUmsaetze;
        t->NeuVolume = false;
        t->NewVolume(f.text);
        EXPECT_EQ(t->NeuVolume, f.genommen) << f.text;
    }
    EXPECT_EQ(t->WertVolume, 1500.0f);

    // A date with a blank before its time; the same text as a time loses the
    // blank and is no time.
    t->NewDate("05.03.2024 14:35:10");
    EXPECT_TRUE(t->NeuDatum);
    EXPECT_DOUBLE_EQ(t->WertDatum, heute + oleZeit(14, 35, 10));
    t->NewTime("05.03.2024 14:35:10");
    EXPECT_FALSE(t->NeuZeit);
    t->NewTime(" 14:35:11\r\n");
    EXPECT_DOUBLE_EQ(t->WertZeit, oleZeit(14, 35, 11));
    // The previous value is the one current at the last written tick.
    t->NewDate("05.03.2024 14:35:12");
    EXPECT_DOUBLE_EQ(t->VorigesDatum, 0);
}

TEST_F(TickdateiTest, ANewFileGetsRecDdesHeaderThenOneRecordPerRun) {
    auto t = aktiverTitel("846900");
    t->UseVolume = false;
    Bytes kopf(KopfLaenge, 0);
    setzeDDEFelder(kopf, "DAX Index", "846900", "B\xF6rse Frankfurt");
    EXPECT_EQ(datei("846900"), kopf);
    EXPECT_EQ(zeilen["Key-846900"][spalte::Datenstrom], "Aktiv");

    // Several values within one run: one record of the latest; none without news.
    t->NewClose("101,5");
    t->NewClose("101,75");
    t->UpdateFileOutput();
    t->UpdateFileOutput();
    vorstellen(std::chrono::seconds(1));
    t->NewClose("102");
    t->UpdateFileOutput();
    Bytes erwartet = kopf;
    for (const Bytes& b : {satzBytes(heute + oleZeit(10, 0, 0), 101.75f, Leerwert),
                           satzBytes(heute + oleZeit(10, 0, 1), 102.0f, Leerwert)})
        erwartet.insert(erwartet.end(), b.begin(), b.end());
    EXPECT_EQ(datei("846900"), erwartet);
    EXPECT_EQ(Bytes(erwartet.end() - 4, erwartet.end()), (Bytes{0x46, 0xC0, 0x1F, 0xFF}));  // no volume
    EXPECT_EQ(H::Datensaetze, 2);
    EXPECT_EQ(infos, 2);

    // With volumes the header says so.
    auto v = titel("V");
    v->UseVolume = true;
    v->WriteToFile(true);
    EXPECT_EQ(datei("V")[36], 0xFF);
    EXPECT_EQ(datei("V")[37], 0xFF);
}

TEST_F(TickdateiTest, AFileThatIsNoTickFileIsLeftAloneWithOneMessage) {
    const Bytes kurz(100, 'x');
    Bytes fremd(KopfLaenge + 16, 'y');
    for (const auto& [wkn, inhalt] : {std::pair{std::string("KURZ"), kurz}, std::pair{std::string("FREMD"), fremd}}) {
        schreibeDatei(wkn, inhalt);
        auto t = titel(wkn);
        ASSERT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        EXPECT_FALSE(t->WriteToFile()) << wkn;
        for (int i = 0; i < 5; ++i) {
            t->NewClose(std::to_string(100 + i));
            t->UpdateFileOutput();
        }
        EXPECT_EQ(datei(wkn), inhalt) << wkn;
        EXPECT_EQ(systemMeldungen("Die Datei " + pfad(wkn) + " ist keine gültige Kelmoran VQX Datei."), 1) << wkn;
        EXPECT_EQ(zeilen["Key-" + wkn][spalte::Datenstrom], "Inaktiv");
        // Once per activation.
        t->DDETrennen();
        ASSERT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        EXPECT_EQ(systemMeldungen("Die Datei " + pfad(wkn)), 2) << wkn;
        // Taken away by the user: the next value heads a new file.
        std::filesystem::remove(pfad(wkn));
        t->NewClose("200");
        t->UpdateFileOutput();
        EXPECT_EQ(datei(wkn).size(), std::size_t(KopfLaenge + 16)) << wkn;
    }
}

// rec_dde has no status log; a failed write's line on standard error stays
// one line, though the file layer's error text holds CR LF.
TEST_F(TickdateiTest, AFailedWriteIsOneLineOnStandardError) {
    auto t = aktiverTitel("846900");
    t->NewClose("101,5");
    testing::internal::CaptureStderr();
    io::setzeSchreibbudget(0);
    t->UpdateFileOutput();
    io::setzeSchreibbudget(-1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fehler Nr. 45600 beim Speichern von " + pfad("846900") +
                  " (Write Error. Error 28 No space left on device)\n");
}

TEST_F(TickdateiTest, AnExistingFileKeepsItsRecordsAndItsOtherHeaderBytes) {
    Bytes alt(KopfLaenge, 0);
    setzeText(alt, 0, 36, "PNW QuoteCatcher-Datei Version 01.00");
    setzeText(alt, 38, 50, "Alter Name");
    setzeText(alt, 566, 100, "Kontrakt");
    setzeText(alt, 686, 20, "2024#03#01#10#00#00 ");
    alt[855] = 128;
    const Bytes satz = satzBytes(heute - 1, 99.0f, 5.0f);
    alt.insert(alt.end(), satz.begin(), satz.end());
    Bytes mitRest = alt;
    mitRest.insert(mitRest.end(), {1, 2, 3, 4, 5});  // a record cut short by a crash
    schreibeDatei("A", mitRest);

    auto t = aktiverTitel("A");
    t->NewClose("100");
    t->UpdateFileOutput();
    const Bytes jetzt = datei("A");
    ASSERT_EQ(jetzt.size(), std::size_t(KopfLaenge + 32));
    Bytes kopf = alt;
    setzeDDEFelder(kopf, "DAX Index", "A", "B\xF6rse Frankfurt");
    EXPECT_EQ(Bytes(jetzt.begin(), jetzt.begin() + KopfLaenge + 16), kopf);
    EXPECT_EQ(Bytes(jetzt.end() - 16, jetzt.end()), satzBytes(heute + oleZeit(10, 0, 0), 100.0f, Leerwert));
}

struct VolumenFall {
    bool nullUmsaetze;
    std::vector<float> erwartet;
};

TEST_F(TickdateiTest, CumulativeVolumesBecomeTheirDifferences) {
    const VolumenFall faelle[] = {{false, {1000, 500, 200}}, {true, {1000, 500, 0, 200}}};
    int nr = 0;
    for (const auto& f : faelle) {
        const std::string wkn = "V" + std::to_string(nr++);
        auto t = titel(wkn);
        t->UseVolume = t->CalcVolumeDiff = true;
        t->VolumeLink = DDELink::aus("Srv", "Thema", "Umsatz");
        t->SaveNullUmsätze = f.nullUmsaetze;
        srv.setze("Umsatz", "0");
        ASSERT_TRUE(t->DDEVerbinden());
        t->WriteToFile(true);
        float kurs = 100;
        for (const char* umsatz : {"1000", "1500", "1400", "1600"}) {
            t->NewClose(std::to_string(int(kurs++)));
            t->NewVolume(umsatz);
            t->UpdateFileOutput();
            vorstellen(std::chrono::milliseconds(100));
        }
        std::vector<float> volumen;
        for (const auto& s : saetze(wkn)) volumen.push_back(s.Volumen);
        EXPECT_EQ(volumen, f.erwartet) << f.nullUmsaetze;
    }
}

TEST_F(TickdateiTest, AVolumeWaitsForTheFirstPrice) {
    auto t = aktiverTitel("A");
    t->UseVolume = true;
    t->NewVolume("300");
    t->UpdateFileOutput();
    EXPECT_TRUE(saetze("A").empty());
    t->NewClose("100");
    t->UpdateFileOutput();
    const auto s = saetze("A");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Kurs, 100.0f);
    EXPECT_EQ(s[0].Volumen, 300.0f);
}

TEST_F(TickdateiTest, StampsComeFromTheClockOrTheLinksLessTheDelay) {
    struct Fall {
        std::int16_t useDate;
        bool useTime;
        const char* datum;
        const char* zeit;
        double erwartet;
    };
    const Fall faelle[] = {
        {0, false, "", "", heute + oleZeit(9, 0, 0)},  // 10:00:00 less 3600 s, exactly
        {1, false, "04.03.2024 23:30:00", "", heute - 1 + oleZeit(22, 30, 0)},
        {1, true, "04.03.2024", "14:35:10", heute - 1 + oleZeit(13, 35, 10)},
        {2, false, "14:35:10", "", heute + oleZeit(13, 35, 10)},
        {1, false, "05.03.2024 00:30:00", "", heute - 1 + oleZeit(23, 30, 0)},  // back over midnight
    };
    int nr = 0;
    for (const auto& f : faelle) {
        const std::string wkn = "S" + std::to_string(nr++);
        auto t = titel(wkn);
        t->TimeDiff = 3600;
        t->UseDate = f.useDate;
        t->UseTime = f.useTime;
        t->DateLink = DDELink::aus("Srv", "Thema", "Kurs");
        t->TimeLink = DDELink::aus("Srv", "Thema", "Kurs");
        ASSERT_TRUE(t->DDEVerbinden());
        t->NewClose("50");
        if (*f.datum) t->NewDate(f.datum);
        if (*f.zeit) t->NewTime(f.zeit);
        t->UpdateFileOutput();
        const auto s = saetze(wkn);
        ASSERT_EQ(s.size(), 1u) << wkn;
        EXPECT_EQ(s[0].Zeitpunkt, f.erwartet) << wkn;  // bit for bit
    }
}

// Date and time links on a server that posts on change only: after a start it
// says nothing of what it holds until asked or changed.
class StempellinkTest : public TickdateiTest {
protected:
    void SetUp() override {
        TickdateiTest::SetUp();
        dde.melde("Uhr", uhr);
        dde.ersterWert = false;
    }
    struct Fall {
        std::int16_t useDate;
        bool useTime;
        double gespeichert;  // date and time of the last run; 0: a new title
        const char* datum;   // what the date item holds at the start ("": nothing yet)
        const char* zeit;
        double erwartet;     // the stamp of the first record
    };
    std::shared_ptr<clDDETitelObjekt> starte(const std::string& wkn, const Fall& f) {
        uhr.setze("Datum", f.datum);
        uhr.setze("Zeit", f.zeit);
        auto t = titel(wkn);
        t->UseDate = f.useDate;
        t->UseTime = f.useTime;
        t->DateLink = DDELink::aus("Uhr", "Zeit", "Datum");
        t->TimeLink = DDELink::aus("Uhr", "Zeit", "Zeit");
        H::TitelAnmelden(*t);
        t->WertDatum = t->WertZeit = f.gespeichert;  // as the title list gives them back
        EXPECT_TRUE(t->DDEVerbinden()) << wkn;
        t->WriteToFile(true);
        anfragenVorher = dde.zaehler.anfragen;
        runde();
        return t;
    }
    int anfragen() const { return dde.zaehler.anfragen - anfragenVorher; }
    Tabellendienst uhr;
    int anfragenVorher = 0;
    const double gestern = heute - 1 + oleZeit(15, 0, 0);
};

TEST_F(StempellinkTest, ARecordWaitsForTheDateAndTimeItsLinksGaveInThisActivation) {
    const Fall faelle[] = {
        {1, false, 0, "", "", heute + oleZeit(10, 0, 5)},  // a new title
        {1, false, gestern, "", "", heute + oleZeit(10, 0, 5)},
        {2, false, gestern, "", "", heute + oleZeit(10, 0, 5)},
        {1, true, gestern, "05.03.2024", "", heute + oleZeit(10, 0, 5)},  // the date is there, the time is not
    };
    const char* spaeter[][2] = {{"05.03.2024 10:00:05", ""},
                                {"05.03.2024 10:00:05", ""},
                                {"10:00:05", ""},
                                {"05.03.2024", "10:00:05"}};
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        const std::string wkn = "W" + std::to_string(i);
        auto t = starte(wkn, f);
        t->NewClose("50");
        for (int n = 0; n < 3; ++n) {
            t->UpdateFileOutput();
            runde();
        }
        EXPECT_TRUE(saetze(wkn).empty()) << wkn;
        EXPECT_EQ(anfragen(), f.useTime ? 2 : 1) << wkn;  // asked once
        uhr.setze("Datum", spaeter[i][0]);
        if (*spaeter[i][1]) uhr.setze("Zeit", spaeter[i][1]);
        dde.pruefeAdvise();
        runde();
        t->UpdateFileOutput();
        const auto s = saetze(wkn);
        ASSERT_EQ(s.size(), 1u) << wkn;
        EXPECT_EQ(s[0].Zeitpunkt, f.erwartet) << wkn;
        EXPECT_EQ(s[0].Kurs, 50.0f) << wkn;
        t->DDETrennen();
    }
}

TEST_F(StempellinkTest, TheFirstRecordAsksTheQuietLinksOnceForWhatTheyHold) {
    const Fall faelle[] = {
        {1, false, gestern, "05.03.2024 09:59:58", "", heute + oleZeit(9, 59, 58)},
        {1, false, heute + oleZeit(9, 59, 58), "05.03.2024 09:59:58", "", heute + oleZeit(9, 59, 58)},  // held as stored
        {1, true, gestern, "05.03.2024", "09:59:59", heute + oleZeit(9, 59, 59)},
        {2, false, gestern, "09:59:58", "", heute + oleZeit(9, 59, 58)},
    };
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        const std::string wkn = "Q" + std::to_string(i);
        auto t = starte(wkn, f);
        for (const char* kurs : {"50", "51"}) {
            t->NewClose(kurs);
            t->UpdateFileOutput();
            runde();  // the answers come as values do
            t->UpdateFileOutput();
        }
        const auto s = saetze(wkn);
        ASSERT_EQ(s.size(), 2u) << wkn;
        EXPECT_EQ(s[0].Zeitpunkt, f.erwartet) << wkn;
        EXPECT_EQ(s[1].Zeitpunkt, f.erwartet) << wkn;
        EXPECT_EQ(anfragen(), f.useTime ? 2 : 1) << wkn;
        t->DDETrennen();
    }
}

// Twenty titles ask a quiet date server for their date while a title stamped
// from the PC clock records: the timer's runs never wait for the server, a
// late answer is taken when it comes, and a busy or refusing server is asked
// again (with one status line per title) until it answers.
TEST_F(StempellinkTest, AskingTheQuietLinksNeverHoldsTheTimersRuns) {
    struct Fall {
        const char* was;
        std::function<void()> anfangs, nachZweiSekunden;
        int mindestens, hoechstens;  // records of each dated title in the 15 seconds
        int zeilen;                  // status lines of each dated title
    };
    const Fall faelle[] = {
        {"never", [&] { uhr.verzoegerung = std::numeric_limits<int>::max(); }, [] {}, 0, 0, 1},
        {"late", [&] { uhr.verzoegerung = 2500; }, [] {}, 120, 150, 0},
        {"busy", [&] { uhr.istBelegt = true; }, [&] { uhr.istBelegt = false; }, 110, 150, 1},
        {"refused", [&] { uhr.items.erase("Datum"); }, [&] { uhr.setze("Datum", "05.03.2024 10:00:00"); }, 110, 150, 1},
    };
    std::map<std::string, int> zeilen;
    H::Statusausgabe = [&](const std::string& z) { ++zeilen[z.substr(0, z.find(':'))]; };
    for (const auto& f : faelle) {
        uhr = Tabellendienst{};
        uhr.setze("Datum", "05.03.2024 10:00:00");
        zeilen.clear();
        const std::string pc = std::string("PC-") + f.was;
        auto p = titel(pc);
        ASSERT_TRUE(p->DDEVerbinden());
        p->WriteToFile(true);
        std::vector<std::shared_ptr<clDDETitelObjekt>> datiert;
        for (int i = 0; i < 20; ++i) {
            auto t = titel(std::string(f.was) + std::to_string(i));
            t->UseDate = 1;
            t->DateLink = DDELink::aus("Uhr", "Zeit", "Datum");
            H::TitelAnmelden(*t);
            ASSERT_TRUE(t->DDEVerbinden()) << f.was;
            t->WriteToFile(true);
            datiert.push_back(t);
        }
        f.anfangs();  // the loops started; what the server answers from now on
        const int anfragenVorher = dde.zaehler.anfragen;
        int gewartet = 0;
        for (int lauf = 0; lauf < 150; ++lauf) {
            if (lauf == 20) f.nachZweiSekunden();
            const std::string kurs = std::to_string(100 + lauf);
            p->NewClose(kurs);
            for (auto& t : datiert) t->NewClose(kurs);
            const auto vorher = DDETest::uhr.monoton();
            H::Zeitgeber().Lauf();
            if (DDETest::uhr.monoton() != vorher) ++gewartet;
            runde(2);
            vorstellen(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(gewartet, 0) << f.was;
        EXPECT_EQ(saetze(pc).size(), 150u) << f.was;
        for (auto& t : datiert) {
            const auto s = saetze(t->TitelWKN);
            EXPECT_GE(int(s.size()), f.mindestens) << t->TitelWKN;
            EXPECT_LE(int(s.size()), f.hoechstens) << t->TitelWKN;
            for (const auto& satz : s) EXPECT_EQ(satz.Zeitpunkt, heute + oleZeit(10, 0, 0)) << t->TitelWKN;
            EXPECT_EQ(zeilen["Titel " + t->TitelWKN], f.zeilen) << t->TitelWKN;
        }
        // Asked again in pauses, a few times in 15 seconds.
        EXPECT_LE(dde.zaehler.anfragen - anfragenVorher, 20 * 5) << f.was;
        for (auto& t : datiert) t->DDETrennen();
        p->DDETrennen();
        EXPECT_EQ(dde.offeneAnfragen(), 0u) << f.was;  // a stop gives its asks up
    }
}

// A date link whose text names no day (a time alone, a time on 30.12.1899)
// gives no date: the ticks wait for a date with a day, asked or sent, and
// one status line says why. The time link and UseDate 2 take a time alone.
TEST_F(StempellinkTest, ADateWithoutADayIsNoDate) {
    struct Fall {
        std::int16_t useDate;
        bool useTime;
        const char* datum;  // what the date link holds
        bool genommen;
    };
    const Fall faelle[] = {
        {1, false, "14:35:10", false},
        {1, false, "30.12.1899", false},
        {1, false, "30.12.1899 14:35:10", false},
        {1, false, "1899-12-30T14:35:10", false},
        {1, true, "14:35:10", false},
        {1, true, "30.12.1899", false},
        {1, false, "31.12.1899 14:35:10", true},  // a day, if an early one
        {2, false, "14:35:10", true},
    };
    std::vector<std::string> zeilen;
    H::Statusausgabe = [&](const std::string& z) { zeilen.push_back(z); };
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const auto& f = faelle[i];
        const std::string wkn = "T" + std::to_string(i);
        zeilen.clear();
        auto t = starte(wkn, {f.useDate, f.useTime, 0, f.datum, "10:00:05", 0});
        for (int n = 0; n < 30; ++n) {
            t->NewClose(std::to_string(50 + n));
            t->NewDate(f.datum);  // as the link sends it
            t->UpdateFileOutput();
            runde();
            vorstellen(std::chrono::milliseconds(100));
        }
        const auto s = saetze(wkn);
        if (f.genommen) {
            EXPECT_FALSE(s.empty()) << f.datum;
            EXPECT_TRUE(zeilen.empty()) << f.datum;
            t->DDETrennen();
            continue;
        }
        EXPECT_TRUE(s.empty()) << f.datum;  // nothing stamped 30.12.1899
        ASSERT_EQ(zeilen.size(), 1u) << f.datum;
        EXPECT_NE(zeilen[0].find("Datumslink Uhr|Zeit!Datum gibt kein Datum mit Tag"), std::string::npos) << zeilen[0];
        // A date with a day: the waiting price is written with it.
        t->NewDate("05.03.2024 14:35:10");
        t->UpdateFileOutput();
        const auto danach = saetze(wkn);
        ASSERT_EQ(danach.size(), 1u) << f.datum;
        EXPECT_EQ(danach[0].Zeitpunkt, heute + (f.useTime ? oleZeit(10, 0, 5) : oleZeit(14, 35, 10))) << f.datum;
        EXPECT_EQ(danach[0].Kurs, 79.0f) << f.datum;
        t->DDETrennen();
    }
}

TEST_F(TickdateiTest, AStampOutsideTheFilesYearsMakesNoRecord) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double letzter = oleDatum(9999, 12, 31) + oleZeit(12, 0, 0);
    const struct {
        double datum, zeit;
        bool useTime;
        std::int32_t timeDiff;
        bool geschrieben;
    } faelle[] = {
        {nan, 0, false, 0, false},
        {std::numeric_limits<double>::infinity(), 0, false, 0, false},
        {1e300, 0, false, 0, false},
        {-1e300, 0, false, 3600, false},
        {heute, nan, true, 0, false},
        {letzter, 0, false, -86400, false},  // a day beyond the last year
        {letzter, 0, false, 0, true},
        {oleDatum(100, 1, 1), 0, false, 0, true},
    };
    int nr = 0;
    for (const auto& f : faelle) {
        const std::string wkn = "J" + std::to_string(nr++);
        auto t = aktiverTitel(wkn);
        t->UseDate = 1;
        t->UseTime = f.useTime;
        t->TimeDiff = f.timeDiff;
        t->NewClose("50");
        // The links gave their values in this activation; then the stamp's
        // values are what no link sends.
        t->NewDate("05.03.2024");
        t->NewTime("10:00:00");
        t->WertDatum = f.datum;
        t->WertZeit = f.zeit;
        t->UpdateFileOutput();
        ASSERT_EQ(saetze(wkn).size(), f.geschrieben ? 1u : 0u) << wkn;
        EXPECT_FALSE(t->NeuClose) << wkn;  // the values are used up either way
        for (const auto& s : saetze(wkn)) EXPECT_TRUE(oleGueltig(s.Zeitpunkt)) << wkn;
    }
}

TEST_F(TickdateiTest, OutsideItsWindowATitleWritesNothing) {
    auto t = aktiverTitel("A");
    t->AktStartzeit = oleZeit(11, 0, 0);
    t->AktEndzeit = oleZeit(17, 30, 0);
    t->NewClose("100");
    t->UpdateFileOutput();
    EXPECT_FALSE(t->WriteToFile());
    EXPECT_EQ(datei("A").size(), std::size_t(KopfLaenge));
    // At the window's start the waiting value is written and writing is on again.
    vorstellen(std::chrono::hours(1));
    t->UpdateFileOutput();
    EXPECT_TRUE(t->WriteToFile());
    EXPECT_EQ(saetze("A").size(), 1u);

    // A window that starts after it ends is never open.
    auto u = aktiverTitel("U");
    u->AktStartzeit = oleZeit(18, 0, 0);
    u->AktEndzeit = oleZeit(8, 0, 0);
    for (int i = 0; i < 24; ++i) {
        u->NewClose(std::to_string(10 + i));
        u->UpdateFileOutput();
        vorstellen(std::chrono::hours(1));
    }
    EXPECT_FALSE(u->WriteToFile());
    EXPECT_TRUE(saetze("U").empty());
}

TEST_F(TickdateiTest, AnEditedTitleHeadsItsFileAndATemporaryOneTouchesNoRow) {
    auto t = titel("A");
    EXPECT_TRUE(t->SchreibeKopf());
    EXPECT_EQ(datei("A").size(), std::size_t(KopfLaenge));
    EXPECT_FALSE(t->WriteToFile());
    schreibeDatei("B", Bytes(100, 1));
    auto b = titel("B");
    EXPECT_FALSE(b->SchreibeKopf());
    EXPECT_FALSE(b->SchreibeKopf());
    EXPECT_EQ(systemMeldungen("ist keine gültige Kelmoran VQX Datei"), 2);  // each edit says it

    zeilen.clear();
    auto temp = std::make_shared<clDDETitelObjekt>();
    temp->TitelWKN = "A";
    temp->HatZeile = false;
    temp->CloseLink = DDELink::aus("Srv", "Thema", "Kurs");
    ASSERT_TRUE(temp->DDEVerbinden());
    temp->WriteToFile(true);
    temp->Freigeben();
    EXPECT_FALSE(temp->Aktiv);
    EXPECT_TRUE(zeilen.empty());
}

TEST_F(TickdateiTest, TheViewerGetsAHeadedFileOrAReason) {
    auto t = titel("A");
    EXPECT_EQ(t->GetDateiName(), pfad("A"));
    EXPECT_EQ(datei("A").size(), std::size_t(KopfLaenge));
    EXPECT_FALSE(t->WriteToFile());
    auto boese = titel("../boese");
    EXPECT_EQ(boese->GetDateiName(), "");
    EXPECT_EQ(systemMeldungen("Dieser Titel enthält noch keine Daten!"), 1);
    boese->WriteToFile(true);
    EXPECT_FALSE(boese->WriteToFile());
    EXPECT_FALSE(std::filesystem::exists(tmp.ordner() + "boese.VQX"));
}

}  // namespace
