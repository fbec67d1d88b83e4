// Admin records, the status log and its file.
#include <deque>

#include "platform/ansi.h"
#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/tests/vodidaztest.h"

namespace vqx::vodidaz::test {
namespace {

// An admin record laid out by hand (feedlink's decoder makes only kinds 1
// to 3): integers of type 7 and texts of type 11 in the given order.
struct Adminfeld {
    std::uint16_t id;
    std::string text;  // empty with `zahl`: an integer
    std::int32_t zahl = 0;
};
std::vector<std::uint8_t> adminsatz(std::uint16_t art, const std::vector<Adminfeld>& felder) {
    std::vector<std::uint8_t> s(30 + 7 * felder.size(), 0);
    s[0] = 4;
    s[2] = static_cast<std::uint8_t>(art);
    s[6] = static_cast<std::uint8_t>(felder.size());
    for (std::size_t i = 0; i < felder.size(); ++i) {
        std::uint8_t* e = s.data() + 30 + 7 * i;
        e[0] = static_cast<std::uint8_t>(felder[i].id);
        e[1] = static_cast<std::uint8_t>(felder[i].id >> 8);
        std::uint32_t wert = static_cast<std::uint32_t>(felder[i].zahl);
        if (!felder[i].text.empty()) {
            e[2] = 11;
            wert = static_cast<std::uint32_t>(s.size() - (30 + 7 * i));
            s.insert(s.end(), felder[i].text.begin(), felder[i].text.end());
            s.push_back(0);
            e = s.data() + 30 + 7 * i;
        } else {
            e[2] = 7;
        }
        for (int b = 0; b < 4; ++b) e[3 + b] = static_cast<std::uint8_t>(wert >> (8 * b));
    }
    return s;
}

struct Statusliste : StatusListe {
    std::deque<std::string> zeilen;
    int Zeilenzahl() const override { return static_cast<int>(zeilen.size()); }
    void EntferneErsteZeile() override { zeilen.pop_front(); }
    void FuegeZeileAn(const std::string&, const std::string& text, bool) override {
        zeilen.push_back(text);
    }
};

class VodidazProtokoll : public VodidazTest {
  protected:
    VodidazProtokoll() {
        M::Protokoll().setzeListe(&liste);
        logik.haken.MeldeVerbindungsabbruch = [this](std::int16_t z) { meldungen.push_back(z); };
    }
    ~VodidazProtokoll() override { M::Protokoll().setzeListe(nullptr); }
    void admin(std::uint16_t art, const std::vector<Adminfeld>& felder) {
        const auto s = adminsatz(art, felder);
        logik.WerteAdminAus(Datensatz(s.data(), s.size()));
    }

    Statusliste liste;
    Vodidaz_HauptfensterAnsicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
    std::vector<int> meldungen;
};

TEST_F(VodidazProtokoll, ListKeepsThreeHundredLinesAndTheFileEndsEachEntry) {
    M::NeueStatusMeldung("Verbindung hergestellt mit IP 127.0.0.1");
    M::NeueStatusMeldung("Verbindung hergestellt mit IP 127.0.0.1");  // repeats are kept
    EXPECT_EQ(leseDatei(M::Protokollpfad()).value_or(""),
              "02.03.2026 10:00:00: Verbindung hergestellt mit IP 127.0.0.1\r\n"
              "02.03.2026 10:00:00: Verbindung hergestellt mit IP 127.0.0.1\r\n");
    while (liste.zeilen.size() < 300) M::NeueStatusMeldung("x");
    M::NeueStatusMeldung("301");
    EXPECT_EQ(liste.zeilen.size(), 301u);  // at most 300 before a line is added
    M::NeueStatusMeldung("neu");
    EXPECT_EQ(liste.zeilen.size(), 280u);  // cut to 279, then added
    EXPECT_EQ(liste.zeilen.back(), "neu");
    EXPECT_EQ(liste.zeilen[278], "301");
}

TEST_F(VodidazProtokoll, LogBeyondAMegabyteIsCutToItsLastLines) {
    // 1,000,001 bytes with a line break right after position 900,001.
    std::string inhalt(1'000'001, 'a');
    inhalt.replace(900'001, 2, "\r\n");
    inhalt.replace(500'000, 2, "\r\n");
    inhalt.replace(999'999, 2, "\r\n");
    ASSERT_TRUE(schreibeAtomar(M::Protokollpfad(), inhalt));
    M::NeueStatusMeldung("b");
    EXPECT_EQ(leseDatei(M::Protokollpfad()).value_or(""),
              inhalt.substr(900'003) + "02.03.2026 10:00:00: b\r\n");

    // No line break in the last 100,000 characters: those are kept.
    ASSERT_TRUE(schreibeAtomar(M::Protokollpfad(), std::string(1'000'001, 'c')));
    M::NeueStatusMeldung("d");
    EXPECT_EQ(leseDatei(M::Protokollpfad()).value_or(""),
              std::string(100'000, 'c') + "02.03.2026 10:00:00: d\r\n");
}

// A log of an earlier version wrote each entry after a line break and so
// ends without one: the first entry of a run starts on a line of its own.
TEST_F(VodidazProtokoll, FirstEntryOfARunStartsOnALineOfItsOwn) {
    struct Fall {
        const char* vorher;
        const char* nachher;
    } faelle[] = {
        {"\r\n01.03.2026 09:00:00: alt", "\r\n01.03.2026 09:00:00: alt\r\n02.03.2026 10:00:00: neu\r\n"},
        {"01.03.2026 09:00:00: alt\r\n", "01.03.2026 09:00:00: alt\r\n02.03.2026 10:00:00: neu\r\n"},
        {"", "02.03.2026 10:00:00: neu\r\n"},
    };
    int nummer = 0;
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.vorher);
        // A program folder of its own per case: a run's first entry.
        M::Programmordner = ordner / ("lauf" + std::to_string(++nummer)) + "/";
        std::filesystem::create_directories(M::Programmordner);
        ASSERT_TRUE(schreibeAtomar(M::Protokollpfad(), fall.vorher));
        M::NeueStatusMeldung("neu");
        EXPECT_EQ(leseDatei(M::Protokollpfad()).value_or(""), fall.nachher);
    }
}

TEST_F(VodidazProtokoll, AdminTextsBecomeStatusLinesExceptTransferNotices) {
    struct Fall {
        const char* text;
        bool zeile;
    };
    const Fall faelle[] = {
        {"Server wird um 22:00 neu gestartet", true},
        {"C:\\Vodidaz\\FileTxTmp\\SATDATA.ini geladen", false},
        {"Symbolliste satdata.ini", false},
        {"Kursliste 17.cp", false},
        {"Symbolliste SATDATA.INI", true},
        {"Kursliste 17.CP", true},
        {"Grüße", true},
    };
    for (const Fall& f : faelle) {
        liste.zeilen.clear();
        admin(3, {{40, zuAnsi(f.text)}});
        EXPECT_EQ(liste.zeilen.size(), f.zeile ? 1u : 0u) << f.text;
        if (f.zeile && !liste.zeilen.empty()) {
            EXPECT_EQ(liste.zeilen[0], f.text);
        }
    }
    // An integer field 3876 ends the record.
    liste.zeilen.clear();
    admin(3, {{10, "vorher"}, {3876, "", 1}, {11, "danach"}});
    EXPECT_EQ(liste.zeilen, std::deque<std::string>{"vorher"});
    // The decoder's error records carry their text too.
    liste.zeilen.clear();
    logik.WerteAdminAus(dekodiere(feedlink::Fehlerblock(1, "Symbol unbekannt: XYZ")));
    EXPECT_EQ(liste.zeilen, std::deque<std::string>{"Symbol unbekannt: XYZ"});
}

TEST_F(VodidazProtokoll, AdminKindsDriveTheWatchdogsState) {
    // Date and time while running: only the time of the last admin record.
    admin(2, {});
    EXPECT_EQ(M::LetzteAdminZeit, oleDatum(2026, 3, 2) + oleZeit(10, 0, 0));
    EXPECT_TRUE(meldungen.empty());
    EXPECT_TRUE(liste.zeilen.empty());

    // Kind 7: the loss (the hook keeps AbbruchGemeldet); an admin date and
    // time afterwards: the stream is back.
    admin(7, {});
    EXPECT_EQ(meldungen, std::vector<int>{0});
    logik.AbbruchGemeldet = true;
    M::LetzterNeuverbindungsversuch = 5;
    uhr.vorstellen(std::chrono::seconds(30));
    admin(2, {});
    EXPECT_EQ(meldungen, (std::vector<int>{0, 1}));
    EXPECT_EQ(M::LetzterNeuverbindungsversuch, 0);
    EXPECT_EQ(liste.zeilen, std::deque<std::string>{"Datenstrom nach Abbruch wieder aktiv..."});

    // Kind 4: lost and back in one, whatever the state.
    logik.AbbruchGemeldet = false;
    meldungen.clear();
    M::LetzterNeuverbindungsversuch = 5;
    admin(4, {});
    EXPECT_EQ(meldungen, (std::vector<int>{0, 1}));
    EXPECT_EQ(M::LetzterNeuverbindungsversuch, 0);
    logik.AbbruchGemeldet = true;
    meldungen.clear();
    admin(4, {});
    EXPECT_EQ(meldungen, std::vector<int>{1});
}

// A damaged record never leads the readers outside it.
TEST_F(VodidazProtokoll, RecordsThatLieAboutTheirFieldsAreReadWithinTheirBytes) {
    auto s = adminsatz(3, {{10, "Text"}});
    s[6] = 0xFF;  // 255 entries claimed
    s[30 + 3] = 0xF0;  // the text's distance points far behind the record
    logik.WerteAdminAus(Datensatz(s.data(), s.size()));
    EXPECT_TRUE(liste.zeilen.empty());
    auto ohneNull = adminsatz(3, {{10, "Text"}});
    ohneNull.pop_back();  // the text's zero is missing
    logik.WerteAdminAus(Datensatz(ohneNull.data(), ohneNull.size()));
    EXPECT_TRUE(liste.zeilen.empty());
    Datensatz zuKurz(s.data(), 10);
    EXPECT_EQ(zuKurz.Feldzahl(), 0);
    logik.WerteKursAus(zuKurz, true);
}

}  // namespace
}  // namespace vqx::vodidaz::test
