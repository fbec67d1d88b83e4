// The contract fields of a tick file's header rewritten after an edit: only
// their bytes change, other files stay, and a failed write leaves the old
// header (at once or through the journal at the next look).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/journal.h"
#include "core/titeldateien.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/testhilfe.h"

namespace vqx {
namespace {

std::string kontraktTestdatei(bool mitKennung, std::size_t saetze) {
    Tickdateikopf kopf;
    if (mitKennung) setzeFeld(kopf.Kennung, Dateikennung);
    setzeFeld(kopf.Titelname, "Alt (ALT@1@2)");
    setzeFeld(kopf.Quelle, "Alt");
    setzeFeld(kopf.Kontrakt, "ALT@1@2");
    const auto k = kopf.alsBytes();
    std::string bytes(k.begin(), k.end());
    for (std::size_t i = 0; i < saetze; ++i) {
        const auto s = Tickdatensatz{46000.5 + static_cast<double>(i), 1.5f, 10.f}.alsBytes();
        bytes.append(s.begin(), s.end());
    }
    return bytes;
}

TEST(KontraktfelderTest, NurQuelleUndKontraktAendernSich) {
    test::TempOrdner ordner;
    const std::string pfad = ordner / "a.VQX";
    const std::string vorher = kontraktTestdatei(true, 3);
    ASSERT_TRUE(schreibeAtomar(pfad, vorher));
    ASSERT_TRUE(ErneuereKontraktfelder(pfad, "Vodidaz", "NEU@3@4"));
    const std::string nachher = *leseDatei(pfad);
    ASSERT_EQ(nachher.size(), vorher.size());
    std::string erwartet = vorher;
    erwartet.replace(556, 10, "Vodidaz   ");
    erwartet.replace(566, 100, "NEU@3@4" + std::string(93, ' '));
    EXPECT_EQ(nachher, erwartet);
    EXPECT_FALSE(dateiExistiert(Journalpfad(pfad)));
}

TEST(KontraktfelderTest, FremdeKurzeUndFehlendeDateienBleiben) {
    test::TempOrdner ordner;
    struct Fall {
        const char* name;
        std::string inhalt;
    };
    const std::vector<Fall> faelle = {
        {"fremd.VQX", kontraktTestdatei(false, 2)},
        {"kurz.VQX", kontraktTestdatei(true, 0).substr(0, 855)},
        {"leer.VQX", std::string()},
    };
    for (const auto& f : faelle) {
        const std::string pfad = ordner / f.name;
        ASSERT_TRUE(schreibeAtomar(pfad, f.inhalt));
        EXPECT_FALSE(ErneuereKontraktfelder(pfad, "Vodidaz", "X@1@1")) << f.name;
        EXPECT_EQ(*leseDatei(pfad), f.inhalt) << f.name;
    }
    EXPECT_FALSE(ErneuereKontraktfelder(ordner / "fehlt.VQX", "Vodidaz", "X@1@1"));
    EXPECT_FALSE(dateiExistiert(ordner / "fehlt.VQX"));
}

TEST(KontraktfelderTest, AbgebrochenesSchreibenLaesstDenAltenKopf) {
    test::TempOrdner ordner;
    const std::string pfad = ordner / "a.VQX";
    const std::string vorher = kontraktTestdatei(true, 2);
    // What the journal costs, measured on a first run.
    ASSERT_TRUE(schreibeAtomar(pfad, vorher));
    io::setzeSchreibbudget(1 << 20);
    ASSERT_TRUE(ErneuereKontraktfelder(pfad, "Vodidaz", "NEU@3@4"));
    const std::int64_t verbraucht = (1 << 20) - io::schreibbudget();
    ASSERT_TRUE(schreibeAtomar(pfad, vorher));
    // The fields' write stops after 50 of its 110 bytes, and the disk stays full.
    io::setzeSchreibbudget(verbraucht - 110 + 50);
    EXPECT_THROW(ErneuereKontraktfelder(pfad, "Vodidaz", "NEU@3@4"), Laufzeitfehler);
    io::setzeSchreibbudget(-1);
    EXPECT_TRUE(dateiExistiert(Journalpfad(pfad)));
    // The next look at the file puts the old header back.
    EXPECT_TRUE(StelleTickdateiWiederHer(pfad));
    EXPECT_EQ(*leseDatei(pfad), vorher);
}

}  // namespace
}  // namespace vqx
