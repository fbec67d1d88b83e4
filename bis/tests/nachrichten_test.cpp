// The slot messages byte for byte: header, requests, and the answers as the
// server sends them, including answers that claim more than they hold.
#include "bis/nachrichten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "bis/tests/bistest.h"
#include "quotebridge/quotebridge.h"

namespace vqx::bis {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::initializer_list<int> l) {
    Bytes b;
    for (int x : l) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

TEST(Nachrichten, KopfUndStartanfrage) {
    const auto a = Startanfrage(26);
    // The first 12 bytes are the header, with the type 0x0BBE in its last two, low byte first; the
    // four bytes after it are the content.
    EXPECT_EQ(Bytes(a.begin(), a.end()),
              bytes({26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0x0B, 2, 0, 1, 1}));

    // Negative and many-digit values show the width, sign and byte order of each header field:
    // slot 2 bytes, reserved 4, subcode 4, type 2.
    const auto n = baueNachricht({-2, 0x01020304, -16, 33}, "x");
    EXPECT_EQ(n, bytes({0xFE, 0xFF, 4, 3, 2, 1, 0xF0, 0xFF, 0xFF, 0xFF, 33, 0, 'x'}));
    // lese gets no length, so its caller must already know that 12 bytes are there.
    const auto k = BISNachrichtenkopf::lese(n.data());
    EXPECT_EQ(k.Antwortslot, -2);
    EXPECT_EQ(k.Reserviert, 0x01020304);
    EXPECT_EQ(k.Untercode, -16);
    EXPECT_EQ(k.Nachrichtentyp, 33);
}

TEST(Nachrichten, AnfragetextEinesTitels) {
    const std::string t = Anfragetext(1, "3,815,0,0;");
    // The 18 in front is a fixed part of the text, not its length, though both are 18 here; a
    // request for two titles starts with it too. The end is a backslash, the digit 0 and a real
    // zero byte, so the length has to be given.
    EXPECT_EQ(t, std::string("18,1;3,815,0,0;\\0\0", 18));
    const auto inhalt = leseAnfragetext(t);
    ASSERT_TRUE(inhalt);
    EXPECT_EQ(inhalt->n, 1);
    ASSERT_EQ(inhalt->eintraege.size(), 1u);
    EXPECT_EQ(inhalt->eintraege[0], (std::vector<std::string>{"3", "815", "0", "0"}));
    EXPECT_FALSE(leseAnfragetext("18,1;3,815,0,0;"));  // no terminator
    EXPECT_FALSE(leseAnfragetext(std::string("19,1;3,815,0,0;\\0\0", 18)));
}

TEST(Nachrichten, KurssatzUndSchluessel) {
    BISSchluessel s{182, 846959, -25536, 7};
    BISKursdaten d = BISKursdaten::leer();
    d[BISKursdaten::Geld] = 101.5f;
    const auto n = baueKursnachricht(26, {{s, d}});
    // A quote record is a 25-byte key followed by 21 floats: 25 + 84 = 109.
    ASSERT_EQ(n.size(), 12u + 109u);
    // Key: bytes 0-1 unused, field, symbol, the two codes, 13 bytes unused.
    EXPECT_EQ(Bytes(n.begin() + 12, n.begin() + 24),
              bytes({0, 0, 182, 0, 0x6F, 0xEC, 0x0C, 0, 0x40, 0x9C, 7, 0}));
    // Geld is the float at index 12, which puts it at byte 12 + 25 + 48 = 85. The copy is needed
    // because a float read in place there would be misaligned.
    float geld = 0;
    std::memcpy(&geld, n.data() + 12 + 25 + 4 * 12, 4);
    EXPECT_EQ(geld, 101.5f);
    // A code of 40000 reads as the signed number every title key uses.
    const auto gelesen = BISSchluessel::lese(n.data() + 12);
    // The bytes 0x40 0x9C are 0x9C40 = 40000, and 40000 - 65536 = -25536.
    EXPECT_EQ(gelesen.Kontraktcode1, -25536);
    EXPECT_EQ(gelesen.SymbolNr, 846959);
    EXPECT_EQ(BISKursdaten::lese(n.data() + 37)[BISKursdaten::Brief], -1.0f);
}

// A field that is no number (NaN, an infinity) reads as "nothing sent", in
// quote records and in history records alike.
TEST(Nachrichten, FelderOhneZahlSindNichtGesendet) {
    for (float kaputt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(kaputt);
        BISKursdaten d = BISKursdaten::leer();
        d[BISKursdaten::Letzter] = kaputt;
        d[BISKursdaten::Umsatz] = kaputt;
        d[BISKursdaten::Geld] = 101.5f;
        d[BISKursdaten::OffeneKontrakte] = kaputt;
        const auto n = baueKursnachricht(26, {{BISSchluessel{182, 846959, 0, 0}, d}});
        const BISKursdaten g = BISKursdaten::lese(n.data() + 37);
        // NaN is unequal even to itself, so these comparisons hold only if the reader has replaced
        // the value.
        EXPECT_EQ(g[BISKursdaten::Letzter], NichtGesendet);
        EXPECT_EQ(g[BISKursdaten::Umsatz], NichtGesendet);
        EXPECT_EQ(g[BISKursdaten::OffeneKontrakte], NichtGesendet);
        EXPECT_EQ(g[BISKursdaten::Geld], 101.5f);

        BISTickhistorie h;
        // The second record must come through unchanged: -300 is negative but a number, so a
        // reader that dropped every value below zero would fail here.
        h.saetze = {{100, kaputt, kaputt, kaputt, kaputt, kaputt}, {101, 12.5f, 10, 1000, -300, 12.75f}};
        h.Satzanzahl = 2;
        const auto m = baueTickhistorie(26, 0, h);
        const auto gh = leseTickhistorie(m.data(), static_cast<std::int32_t>(m.size()));
        ASSERT_TRUE(gh);
        ASSERT_EQ(gh->saetze.size(), 2u);
        const auto& s = gh->saetze[0];
        for (float f : {s.Kurs, s.Umsatz, s.Gesamtumsatz, s.Geld, s.Brief}) EXPECT_EQ(f, -1.0f);
        EXPECT_EQ(gh->saetze[1].Geld, -300.0f);
    }
}

TEST(Nachrichten, NurGanzeKurssaetze) {
    struct Fall {
        std::int32_t laenge, saetze;
    };
    // The count is (length - 12) / 109 rounded down: 65535 leaves 65523 bytes, 601 records and 14
    // bytes over. A cut record at the end is not counted, and a bare header gives 0.
    for (auto f : {Fall{0, 0}, Fall{12, 0}, Fall{12 + 108, 0}, Fall{12 + 109, 1},
                   Fall{12 + 2 * 109 + 60, 2}, Fall{12 + 2 * 109 + 108, 2}, Fall{65535, 601}})
        EXPECT_EQ(Kurssatzanzahl(f.laenge), f.saetze) << f.laenge;
}

TEST(Nachrichten, Tiefenfelder) {
    struct Fall {
        std::int16_t feld, basis, ebene;
    };
    // A level cannot be had by subtracting one start number, as the fields of a venue may lie in
    // two runs: for venue 3, field 104 is level 1, while 99 is level 5 and 103 level 9.
    for (auto f :
         {Fall{180, 1, 1}, Fall{183, 1, 4}, Fall{257, 1, 5}, Fall{261, 1, 9}, Fall{104, 3, 1},
          Fall{99, 3, 5}, Fall{103, 3, 9}, Fall{250, 343, 1}, Fall{254, 343, 5}, Fall{292, 291, 1},
          Fall{267, 291, 5}, Fall{376, 48, 1}, Fall{384, 48, 9}, Fall{272, 23, 1}, Fall{275, 23, 4},
          Fall{287, 284, 1}, Fall{276, 284, 5}, Fall{280, 284, 9}}) {
        const auto z = TiefenfeldZuordnung(f.feld);
        ASSERT_TRUE(z) << f.feld;
        EXPECT_EQ(z->basis, f.basis) << f.feld;
        EXPECT_EQ(z->ebene, f.ebene) << f.feld;
    }
    // These are mostly the numbers just outside the runs, such as 98 and 108 around 99 to 107. The
    // venue numbers 1 and 3 are no depth fields either.
    for (std::int16_t feld : {0, 1, 3, 98, 108, 179, 184, 255, 262, 385, -180})
        EXPECT_FALSE(TiefenfeldZuordnung(feld));
}

TEST(Nachrichten, Historienanfrage) {
    // 2 January 2024 09:00:00 packs above 2^31: the text carries it negative.
    const std::int32_t teile[6] = {2024, 1, 2, 9, 0, 0};
    std::uint32_t ab = 0;
    BISStringToDate(&ab, teile);
    const std::string t = Historienanfragetext("3", "815", "0", "0", ab);
    EXPECT_EQ(t, std::string("1;3;815;0;0;-242962996;-1\\0\0", 28));
    // With the 12-byte header the whole request is 40 bytes.
    EXPECT_EQ(t.size() + 12, 40u);
    const auto h = leseHistorienanfrage(t);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Handelsplatz, 3);
    EXPECT_EQ(h->SymbolNr, 815);
    // The negative text turns back into the same unsigned value: 2^32 - 242962996 = 4052004300.
    EXPECT_EQ(h->Ab, ab);
    // This text has six fields; without the seventh, -1 above, it is refused.
    EXPECT_FALSE(leseHistorienanfrage(std::string("1;3;815;0;0;5\\0\0", 16)));
}

TEST(Nachrichten, HistorienantwortNurInnerhalbDerBytes) {
    BISTickhistorie h;
    h.Fortsetzung = 1;
    h.Handelsplatz = 3;
    h.SymbolNr = 815;
    h.Kontraktcode1 = -1;
    h.Kontraktcode2 = 2;
    h.saetze = {{100, 12.5f, 10, 1000, -1, -1}, {101, -1, -1, -1, -300, 12.75f}};
    h.Satzanzahl = 2;
    auto n = baueTickhistorie(26, 0, h);
    // The head is the 12-byte header plus 13 bytes: continuation flag 1, venue 2, symbol 4, the
    // two codes 2 each, count 2. A record is 24 bytes, a time and five floats.
    ASSERT_EQ(n.size(), 25u + 48u);
    EXPECT_EQ(Bytes(n.begin() + 10, n.begin() + 25),
              bytes({19, 0, 1, 3, 0, 0x2F, 3, 0, 0, 0xFF, 0xFF, 2, 0, 2, 0}));

    const auto g = leseTickhistorie(n.data(), static_cast<std::int32_t>(n.size()));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Kontraktcode1, -1);
    ASSERT_EQ(g->saetze.size(), 2u);
    EXPECT_EQ(g->saetze[1].Geld, -300.0f);
    EXPECT_EQ(g->saetze[1].Brief, 12.75f);

    // A count beyond the bytes: only what was received, never further.
    h.Satzanzahl = 65535;
    // The builder writes the count as set, whatever number of records it holds. After the cut 63 -
    // 25 = 38 bytes are left, one whole record of 24. Satzanzahl still reports the claim, so loops
    // over the records must go by saetze.
    n = baueTickhistorie(26, 0, h);
    n.resize(n.size() - 10);
    const auto k = leseTickhistorie(n.data(), static_cast<std::int32_t>(n.size()));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->Satzanzahl, 65535);
    EXPECT_EQ(k->saetze.size(), 1u);
    EXPECT_FALSE(leseTickhistorie(n.data(), 24));
}

TEST(Nachrichten, Kurslistendatei) {
    Kurslistendatei d{5007, 2, {{3, 846959, 0, 0}, {-25536, -2, 40000 - 65536, 5}}};
    const std::string b = schreibeKurslistendatei(d);
    // A file is a 6-byte head and 12 bytes an entry: 6 + 2 * 12 = 30.
    ASSERT_EQ(b.size(), 30u);
    const auto g = leseKurslistendatei(b);
    ASSERT_TRUE(g);
    // Each field signed of its width; the price code before the expiry code.
    EXPECT_EQ(*Kurslistenanfragetext(*g),
              std::string("18,2;3,846959,0,0;-25536,-2,5,-25536;\\0\0", 40));

    struct Fall {
        const char* was;
        std::string bytes;
    };
    // The count is passed apart from the number of entries, so that a head can claim what the file
    // does not hold.
    auto mit = [&](std::int16_t version, std::int32_t anzahl, std::size_t eintraege) {
        Kurslistendatei x{version, anzahl, std::vector<Kurslisteneintrag>(eintraege)};
        return schreibeKurslistendatei(x);
    };
    for (const auto& f :
         {Fall{"6 Bytes", mit(5007, 1, 0).substr(0, 6)}, Fall{"0 Einträge", mit(5007, 0, 0) + "x"},
          Fall{"Version 5006", mit(5006, 1, 1)}, Fall{"Version 0x8000", mit(-32768, 1, 1)},
          Fall{"kürzer als die Anzahl", mit(5007, 3, 2)},
          Fall{"negative Anzahl", mit(5007, -1, 1)}})
        EXPECT_FALSE(leseKurslistendatei(f.bytes)) << f.was;

    // 12 + "18,5039;" + 5039 x "3,846959,0,0;" + 3 = 65530 bytes are sent,
    // one entry more (65543) is not.
    Kurslistendatei gross{5007, 5039, std::vector<Kurslisteneintrag>(5039, {3, 846959, 0, 0})};
    ASSERT_TRUE(Kurslistenanfragetext(gross));
    EXPECT_EQ(Kurslistenanfragetext(gross)->size() + 12, 65530u);
    // Entries and count are raised together, so that only the size of the message can be the
    // reason for the refusal.
    gross.eintraege.push_back({3, 846959, 0, 0});
    gross.Anzahl = 5040;
    EXPECT_FALSE(Kurslistenanfragetext(gross));
}

TEST(Nachrichten, Kurslistenantwort) {
    Kurslistenzeile z;
    z.schluessel = {3, 846959, 0, 5};
    z.symbol = "MMO";
    z.name = std::string(40, 'N');
    auto n = baueKurslistenantwort(26, {z});
    // 18 bytes of head and 150 a row; the name fills the last 41 bytes of the row, from byte 109.
    ASSERT_EQ(n.size(), 18u + 150u);
    const auto g = leseKurslistenantwort(n.data(), static_cast<std::int32_t>(n.size()));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->size(), 1u);
    EXPECT_EQ((*g)[0].name, std::string(40, 'N'));
    EXPECT_EQ((*g)[0].symbol, "MMO");
    EXPECT_EQ((*g)[0].schluessel.Kontraktcode2, 5);

    // A name without its 0 byte ends after 41 characters.
    std::memset(n.data() + 18 + 109, 'X', 41);
    EXPECT_EQ((*leseKurslistenantwort(n.data(), 168))[0].name, std::string(41, 'X'));

    // The count must match the length and its rows must fit.
    const auto leer = baueKurslistenantwort(26, {});
    ASSERT_EQ(leer.size(), 18u);
    // An answer without rows is a valid empty list, unlike a refused answer, which gives no list
    // at all.
    EXPECT_TRUE(leseKurslistenantwort(leer.data(), 18)->empty());
    std::vector<std::uint8_t> drei = baueKurslistenantwort(26, {z, z, z});
    const std::int16_t zwei = 2;
    std::memcpy(drei.data() + 12, &zwei, 2);
    EXPECT_FALSE(leseKurslistenantwort(drei.data(), 18 + 450));
    const std::int16_t vier = 4;
    std::memcpy(drei.data() + 12, &vier, 2);
    // (544 - 18) / 150 is 3.5, so a rounded row count would agree with the claimed 4. The length
    // passed is also larger than the vector, so the reader must refuse before it touches a fourth
    // row.
    EXPECT_FALSE(
        leseKurslistenantwort(drei.data(), 18 + 3 * 150 + 76));  // rounds to 4, three rows fit
}

TEST(Nachrichten, Suchantwort) {
    const std::vector<Suchergebniszeile> zeilen{{3, 846959, "MMO", "Muster Motoren AG"},
                                                {1, -5, "X", "Y"}};
    // The two codes differ in where the rows begin, byte 14 for code 13 and byte 18 for code 14.
    // The flag must match the code, or every row is read four bytes off.
    for (std::int32_t code : {13, 14}) {
        auto n = baueSuchantwort(26, code, zeilen);
        const bool ab18 = code == 14;
        ASSERT_EQ(n.size(), (ab18 ? 18u : 14u) + 124u);
        const auto g = leseSuchantwort(n.data(), static_cast<std::int32_t>(n.size()), ab18);
        ASSERT_EQ(g.size(), 2u) << code;
        EXPECT_EQ(g[0].name, "Muster Motoren AG");
        EXPECT_EQ(g[1].WKN, -5);
        // Only whole records from where they start: 61 bytes more are none.
        n.resize(n.size() - 1);
        EXPECT_EQ(leseSuchantwort(n.data(), static_cast<std::int32_t>(n.size()), ab18).size(), 1u)
            << code;
    }
}

}  // namespace
}  // namespace vqx::bis

namespace vqx::bis {
namespace {

// Whatever the server or a file holds, the readers stay within the bytes:
// random contents and every length up to a few records (run under the
// sanitizers).
TEST(Nachrichten, BeliebigeBytes) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    test::Zufall zufall{0x9E3779B97F4A7C15ull};
    for (int runde = 0; runde < 400; ++runde) {
        const std::size_t laenge = zufall() % 700;
        std::vector<std::uint8_t> puffer(laenge);
        for (auto& b : puffer) b = static_cast<std::uint8_t>(zufall());
        // Claimed counts that are large, small or negative.
        if (laenge >= 25) {
            // Bytes 23 and 24 are the low and high byte of the tick history's count: 0xFF on top
            // claims at least 65280 records, 0 at most 255.
            puffer[23] = static_cast<std::uint8_t>(zufall());
            puffer[24] = static_cast<std::uint8_t>(zufall() % 3 == 0 ? 0xFF : 0);
        }
        // With length 0 this pointer may be null, and the readers still get it.
        const auto* p = puffer.data();
        const auto n = static_cast<std::int32_t>(laenge);
        // Refusing the bytes is a good outcome too; only an accepted answer is checked, and its
        // records must fit into what was received.
        if (auto h = leseTickhistorie(p, n)) {
            EXPECT_LE(Historienkopf + h->saetze.size() * Historiensatzlaenge, laenge);
        }
        if (auto z = leseKurslistenantwort(p, n)) {
            EXPECT_LE(Kurslistenkopf + z->size() * 150, laenge);
        }
        for (bool ab18 : {false, true}) {
            const std::size_t anfang = ab18 ? 18 : 14;
            // An answer shorter than its head gives no rows, yet the left side is still the head's
            // size, so the limit must not fall below that: 5 bytes compare 14 with 14.
            EXPECT_LE(anfang + leseSuchantwort(p, n, ab18).size() * Suchzeilenlaenge,
                      std::max(laenge, anfang));
        }
        if (auto d =
                leseKurslistendatei(std::string_view(reinterpret_cast<const char*>(p), laenge))) {
            EXPECT_LE(6 + d->eintraege.size() * 12, laenge);
        }
        // The string is built with its length, as the bytes may hold zeros. Random text hardly
        // ever has the right start and end, so one call below adds both to get as far as the
        // entries. Their results do not matter, only that they stay within the text.
        const std::string text(reinterpret_cast<const char*>(p), laenge);
        (void)leseAnfragetext(text);
        (void)leseAnfragetext("18," + text + std::string("\\0\0", 3));
        (void)leseHistorienanfrage(text);
        // Lengths below 12 must count as no records, not as a negative number that happens to pass
        // the comparison.
        EXPECT_LE(Kopflaenge + Kurssatzanzahl(n) * Kurssatzlaenge,
                  std::max<std::int32_t>(n, Kopflaenge));
    }
}

}  // namespace
}  // namespace vqx::bis
