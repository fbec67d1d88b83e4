// The title list file's save writes nothing its own loader would refuse: a
// list beyond the bounds is not saved and the file on disk stays as it was.
#include <gtest/gtest.h>

#include "core/titelliste.h"
#include "platform/dateien.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"

namespace vqx {
namespace {

constexpr std::string_view Kennung = "Testliste 01.00";

// `titel` titles of `werte` values each, every value a text of `laenge` bytes.
Wert liste(std::int32_t titel, std::int32_t werte, std::size_t laenge = 1) {
    std::vector<Wert> t;
    for (std::int32_t i = 0; i < titel; ++i)
        t.push_back(Wert::feld(0, std::vector<Wert>(static_cast<std::size_t>(werte),
                                                    Wert::text(std::string(laenge, 'x')))));
    return Wert::feld(1, std::move(t));
}

TEST(Titellistendatei, NurWasDerLaderNimmtWirdGespeichert) {
    test::TempOrdner ordner;
    const std::string pfad = ordner / "Liste.Dat";
    const Lesegrenzen grenzen{3, 12};  // 3 titles; 3 + 3 x 3 values
    struct Fall {
        const char* name;
        Wert liste;
        bool geschrieben;
    };
    Wert einWertZuViel = liste(3, 3);
    einWertZuViel[1] = Wert::feld(0, std::vector<Wert>(4, Wert::text("x")));
    const Fall faelle[] = {
        {"an den Grenzen", liste(3, 3), true},
        {"ein Titel zu viel", liste(4, 1), false},
        {"ein Wert zu viel", einWertZuViel, false},
        {"keine Titel", Wert(), true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(schreibeAtomar(pfad, "alt"));
        if (f.geschrieben) {
            titellistendatei::schreibe(pfad, Kennung, f.liste, grenzen);
            Wert gelesen;
            EXPECT_EQ(titellistendatei::lese(pfad, Kennung, gelesen, grenzen),
                      titellistendatei::Ergebnis::Geladen);
            EXPECT_EQ(gelesen, f.liste);
        } else {
            EXPECT_THROW(titellistendatei::schreibe(pfad, Kennung, f.liste, grenzen), Laufzeitfehler);
            EXPECT_EQ(leseDatei(pfad), "alt");
        }
    }
}

// Beyond the file size the loader reads: the save says so, the old list stays.
TEST(Titellistendatei, ZuGrosseListeWirdNichtGespeichert) {
    test::TempOrdner ordner;
    test::Beantworter antworten;
    const std::string pfad = ordner / "Liste.Dat";
    ASSERT_TRUE(schreibeAtomar(pfad, "alt"));
    bool nichtGeladen = false;
    // Texts of 60,000 bytes (a text holds at most 65,535): 600 of them pass the 32 MB.
    titellistendatei::speichere(pfad, Kennung, nichtGeladen, [&] { return liste(1, 600, 60000); });
    EXPECT_EQ(leseDatei(pfad), "alt");
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text,
              "Fehler beim Speichern der Titeldefinitionen aufgetreten: Die Liste überschreitet die "
              "Grenzen der Datei und wird nicht gespeichert (größer als 32 MB)");
}

}  // namespace
}  // namespace vqx
