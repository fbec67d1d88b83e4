// The copiers: the array's type and size are checked before a byte moves,
// and the lock count is back where it was after every call.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "quotebridge/quotebridge.h"

namespace {

using Kopierer = std::int32_t (*)(const QB_Variant*, void*, std::int32_t);

// An intraday record as the recorder reads it.
struct Intradaysatz {
    std::int32_t sekunden;
    float kurs;
    std::int32_t volumen;
};
static_assert(sizeof(Intradaysatz) == QB_INTRADAYSATZ_BYTES);

struct Feld {
    std::vector<std::uint8_t> bytes;
    QB_Array array{};
    QB_Variant variante{};
    explicit Feld(std::size_t n, std::uint32_t elementgroesse = 1, std::uint16_t typ = QB_VT_UI1)
        : bytes(n * elementgroesse) {
        std::iota(bytes.begin(), bytes.end(), std::uint8_t(1));
        QB_SetzeArray(&array, bytes.data(), elementgroesse, std::uint32_t(n), 1);
        QB_SetzeVariante(&variante, typ, &array);
    }
    Feld(const Feld&) = delete;  // the variant points into this object
};

TEST(Kopierer, CopyExactlyTheAskedBytes) {
    struct Fall {
        const char* name;
        Kopierer kopiere;
        std::int32_t breite;
    };
    for (const auto& f : {Fall{"FastTickDataAccess", FastTickDataAccess, 12},
                          Fall{"VariantToSingle", VariantToSingle, 4},
                          Fall{"ByteArrayToString", ByteArrayToString, 1}}) {
        Feld feld(3 * 12);
        std::vector<std::uint8_t> ziel(3 * 12 + 1, 0xAB);
        const std::int32_t anzahl = 3 * 12 / f.breite;
        EXPECT_EQ(f.kopiere(&feld.variante, ziel.data(), anzahl), QB_OK) << f.name;
        EXPECT_TRUE(std::equal(feld.bytes.begin(), feld.bytes.end(), ziel.begin())) << f.name;
        EXPECT_EQ(ziel.back(), 0xAB) << f.name << " wrote past the count";
        EXPECT_EQ(feld.array.sperren, 0u) << f.name;

        // One element more than the array holds: refused, nothing copied.
        std::vector<std::uint8_t> unberuehrt(ziel.size() + 12, 0xCD);
        EXPECT_EQ(f.kopiere(&feld.variante, unberuehrt.data(), anzahl + 1), QB_FEHLER_ZU_KURZ) << f.name;
        EXPECT_EQ(unberuehrt, std::vector<std::uint8_t>(ziel.size() + 12, 0xCD)) << f.name;
        EXPECT_EQ(feld.array.sperren, 0u) << f.name;

        EXPECT_EQ(f.kopiere(&feld.variante, nullptr, 0), QB_OK) << f.name;
        EXPECT_EQ(f.kopiere(&feld.variante, nullptr, -5), QB_OK) << f.name;
    }
}

TEST(Kopierer, RefuseWhatIsNoSoundArray) {
    Feld gut(24);
    std::vector<std::uint8_t> ziel(24, 0xCD);
    Feld f[8] = {Feld(24), Feld(24), Feld(24), Feld(24), Feld(24), Feld(24), Feld(24), Feld(24)};
    f[0].variante.typ = QB_VT_I4;
    f[1].variante.typ |= QB_VT_BYREF;
    f[2].variante.wert.array = nullptr;
    f[3].array.dimensionen = 0;
    f[4].array.elementgroesse = 0;
    f[5].array.daten = nullptr;
    f[6].array.grenzen[0].anzahl = 0xFFFFFFFFu;
    f[6].array.dimensionen = 3;
    f[6].array.grenzen[1].anzahl = 0xFFFFFFFFu;
    f[6].array.grenzen[2].anzahl = 0xFFFFFFFFu;
    f[7].array.sperren = 0xFFFFFFFFu;
    const struct {
        const char* name;
        const QB_Variant* variante;
        void* ziel;
        std::int32_t erwartet;
    } faelle[] = {
        {"no array", &f[0].variante, ziel.data(), QB_FEHLER_TYP},
        {"reference", &f[1].variante, ziel.data(), QB_FEHLER_TYP},
        {"no descriptor", &f[2].variante, ziel.data(), QB_FEHLER_ARRAY},
        {"no dimension", &f[3].variante, ziel.data(), QB_FEHLER_ARRAY},
        {"element size 0", &f[4].variante, ziel.data(), QB_FEHLER_ARRAY},
        {"no data", &f[5].variante, ziel.data(), QB_FEHLER_ARRAY},
        {"size overflows", &f[6].variante, ziel.data(), QB_FEHLER_ARRAY},
        {"lock count full", &f[7].variante, ziel.data(), QB_FEHLER_SPERRE},
        {"no variant", nullptr, ziel.data(), QB_FEHLER_ZEIGER},
        {"no destination", &gut.variante, nullptr, QB_FEHLER_ZEIGER},
    };
    for (const auto& fall : faelle) {
        EXPECT_EQ(FastTickDataAccess(fall.variante, fall.ziel, 2), fall.erwartet) << fall.name;
        EXPECT_EQ(ziel, std::vector<std::uint8_t>(24, 0xCD)) << fall.name;
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f[i].array.sperren, 0u) << i;
    EXPECT_EQ(f[7].array.sperren, 0xFFFFFFFFu);
    EXPECT_EQ(gut.array.sperren, 0u);
}

TEST(Kopierer, CountTheBytesOfEveryDimension) {
    // 3 x 4 singles: 48 bytes in two dimensions.
    std::vector<float> werte(12);
    std::iota(werte.begin(), werte.end(), 1.0f);
    QB_Array a;
    QB_SetzeArray(&a, werte.data(), 4, 3, 0);
    a.dimensionen = 2;
    a.grenzen[1] = {4, 1};
    QB_Variant v;
    QB_SetzeVariante(&v, QB_VT_R4, &a);
    EXPECT_EQ(v.typ, QB_VT_ARRAY | QB_VT_R4);
    EXPECT_EQ(QB_ArrayBytes(&a), 48);
    std::vector<float> ziel(12);
    EXPECT_EQ(VariantToSingle(&v, ziel.data(), 12), QB_OK);
    EXPECT_EQ(ziel, werte);
    EXPECT_EQ(VariantToSingle(&v, ziel.data(), 13), QB_FEHLER_ZU_KURZ);
    EXPECT_EQ(QB_ArrayBytes(nullptr), QB_FEHLER_ZEIGER);
}

TEST(Kopierer, ALockHeldElsewhereStays) {
    Feld feld(12);
    feld.array.sperren = 2;
    std::uint8_t ziel[12];
    EXPECT_EQ(FastTickDataAccess(&feld.variante, ziel, 1), QB_OK);
    EXPECT_EQ(feld.array.sperren, 2u);
}

TEST(FastTickDataCopy, BoundedByBothCapacities) {
    std::vector<Intradaysatz> quelle{{36000, 10.5f, 100}, {36001, 10.75f, 0}, {36002, 11.0f, -3}};
    std::vector<Intradaysatz> ziel(4, Intradaysatz{-1, -1, -1});
    EXPECT_EQ(FastTickDataCopy(quelle.data(), 3, ziel.data(), 4, 3), QB_OK);
    EXPECT_EQ(std::memcmp(ziel.data(), quelle.data(), 3 * sizeof(Intradaysatz)), 0);
    EXPECT_EQ(ziel[3].sekunden, -1);
    EXPECT_EQ(FastTickDataCopy(quelle.data(), 3, ziel.data(), 4, 4), QB_FEHLER_ZU_KURZ);
    EXPECT_EQ(FastTickDataCopy(quelle.data(), 3, ziel.data(), 2, 3), QB_FEHLER_ZU_KURZ);
    EXPECT_EQ(FastTickDataCopy(nullptr, 3, ziel.data(), 4, 1), QB_FEHLER_ZEIGER);
    EXPECT_EQ(FastTickDataCopy(nullptr, 0, nullptr, 0, 0), QB_OK);
}

TEST(CopyMem, CopiesOverlappingAreasAndNothingForNoCount) {
    char text[] = "abcdef";
    CopyMem(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
    CopyMem(text, "zz", 0);
    CopyMem(text, "zz", -1);
    CopyMem(nullptr, "zz", 2);
    EXPECT_STREQ(text, "aabcdf");
}

}  // namespace
