// The link dialog's rules: fields from a link text, what a paste takes, the
// checks of OK and the clipboard's "Link" block.
#include <gtest/gtest.h>

#include <random>

#include "dde/linkeingabe.h"

namespace {

using namespace vqx::dde::Linkeingabe;

// The view's length decides, so zero bytes inside a std::string are kept; a bare literal would end
// at its first zero.
std::vector<std::uint8_t> linkeingabeBytes(std::string_view s) { return {s.begin(), s.end()}; }

// The server ends at the first bar and the topic at the first "!" after it: "S|T|U!I" gives topic
// "T|U", and "S|T!A!B" gives item "A!B". Without a "!" only the server is filled.
TEST(DDELinkeingabe, FieldsFromALinkText) {
    const struct {
        const char* text;
        Linkfelder felder;
    } faelle[] = {
        {"Server|[Mappe1]Tabelle1!Z1S2", {"Server", "[Mappe1]Tabelle1", "Z1S2"}},
        {"", {}},
        {"nichts", {}},
        {"Thema!Element", {"", "Thema", "Element"}},
        {"Programm|Thema", {"Programm", "", ""}},
        {"S|T!A!B", {"S", "T", "A!B"}},
        {"S|T|U!I", {"S", "T|U", "I"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(FuelleFelder(f.text), f.felder) << f.text;
}

TEST(DDELinkeingabe, PasteAndOk) {
    const std::vector<std::uint8_t> leer;
    // The explicit lengths keep the zeros inside the literals: 24 is 6+1 for the server, 10+1 for
    // the topic, 4+1 for the item and the closing zero.
    const struct {
        std::string block, text;
        std::optional<Linkfelder> felder;
    } faelle[] = {
        {"", "=Programm|'Thema'!Element", Linkfelder{"Programm", "Thema", "Element"}},
        {"", "Programm!Thema|Element", std::nullopt},
        {"", "Programm|Thema", std::nullopt},
        {"", "", std::nullopt},
        {std::string("Kalkul\0[Mappe2]T1\0Z1S1\0\0", 24), "Other|T!I", Linkfelder{"Kalkul", "[Mappe2]T1", "Z1S1"}},
        {std::string("Kalkul\0T1", 9), "P|T!I", Linkfelder{"P", "T", "I"}},  // a broken block: the text
        {std::string("K\xf6ln\0T\0I\0\0", 10), "", Linkfelder{"Köln", "T", "I"}},
    };
    // A paste is stricter than filling the fields: "Programm|Thema" gives nullopt here, while
    // FuelleFelder still returns its server.
    for (const auto& f : faelle)
        EXPECT_EQ(EinzufuegendeFelder(linkeingabeBytes(f.block), f.text), f.felder) << f.text;

    const struct {
        Linkfelder felder;
        std::string meldungsanfang;  // empty: taken
    } ok[] = {
        {{"P", "T", "I"}, ""},
        {{"P", "T", "I|J"}, ""},
        {{"P!", "T", "I"}, ""},
        {{"P", "T", ""}, "Für eine DDE-Verbindung"},
        {{"", "T", "I"}, "Für eine DDE-Verbindung"},
        {{"P", "T|U", "I"}, "Der senkrechte Strich (|)"},
        {{"P|Q", "T", "I"}, "Der senkrechte Strich (|)"},
        {{"P", "T!U", "I"}, "Das Ausrufezeichen (!)"},
    };
    for (const auto& f : ok) {
        const std::string m = PruefeFelder(f.felder);
        EXPECT_EQ(m.substr(0, f.meldungsanfang.size()), f.meldungsanfang) << f.felder.Thema;
        // For an accepted case the prefix check above compares two empty strings and passes
        // whatever the message, so this line is what catches an unexpected refusal.
        EXPECT_EQ(m.empty(), f.meldungsanfang.empty()) << f.felder.Thema;
    }
}

TEST(DDELinkeingabe, LinkBlockBytesAndBounds) {
    const auto block = BildeLinkblock({"Köln", "T", "I"});
    // Each part ends with a zero and one more closes the block. The ö is the single byte 0xF6 here
    // but two bytes in the link text, so Köln takes 4 bytes.
    EXPECT_EQ(block, linkeingabeBytes(std::string("K\xf6ln\0T\0I\0\0", 10)));
    EXPECT_EQ(LeseLinkblock(block), "Köln|T!I");

    // Past the bound a part never ends: no link.
    std::vector<std::uint8_t> lang(HoechsteEinfuegelaenge, 'x');
    // The server's closing zero lands at index HoechsteEinfuegelaenge, just behind the last byte
    // that counts.
    for (char c : std::string("\0T\0I\0\0", 6)) lang.push_back(std::uint8_t(c));
    EXPECT_EQ(LeseLinkblock(lang), "");

    // Blocks nobody planned: no crash, and never more than they hold.
    std::mt19937 linkeingabeZufall(7);
    // The fixed seed gives the same blocks on each run, so a failure can be repeated.
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::uint8_t> b(linkeingabeZufall() % 24);
        // At least a third of the bytes are zeros, so that many blocks of at most 23 bytes contain
        // ended parts.
        for (auto& c : b) c = linkeingabeZufall() % 3 == 0 ? 0 : std::uint8_t(linkeingabeZufall());
        const std::string text = LeseLinkblock(b);
        // Two bytes of text for each block byte, as ö needs, plus the bar and the "!".
        EXPECT_LE(text.size(), 2 * b.size() + 2);
        EinzufuegendeFelder(b, std::string(b.begin(), b.end()));
    }
}

}  // namespace
