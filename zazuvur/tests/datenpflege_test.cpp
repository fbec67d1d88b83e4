// The back-fill's stored start time, read from any text.
#include "testhilfe.h"
#include "zazuvur/datenpflege/optionen.h"

using namespace vqx;
using namespace vqx::zazuvur;

namespace {

class DatenpflegeUhrzeit : public zazuvurtest::ZazuvurTest {};

TEST_F(DatenpflegeUhrzeit, GelesenMitKommaOderPunktSonstMitternacht) {
    // Comma and point both separate decimals, and reading stops at the first character that no
    // longer fits: "0,1,2" gives 0.1. Values outside a day's fraction give midnight, and so does
    // "1", a full day.
    const struct {
        const char* text;
        double wert;
    } faelle[] = {
        {"0,375", 0.375},  {"0.375", 0.375}, {" 0,5xyz", 0.5}, {"", 0},     {"abc", 0},
        {"-0,25", 0},      {"1", 0},         {"1e308", 0},     {"0,1,2", 0.1},
        {"99999999999999999999999999999999999999999999999999999999999999999999", 0},
    };
    for (const auto& f : faelle) EXPECT_DOUBLE_EQ(M::LeseDatenpflegeUhrzeit(f.text), f.wert) << f.text;

    EXPECT_DOUBLE_EQ(M::GespeicherteDatenpflegeUhrzeit(), 0);  // nothing stored
    // 34215 / 86400 has no finite decimal form, so the stored text must keep enough digits.
    const double zeit = oleZeit(9, 30, 15);
    M::SpeichereDatenpflegeUhrzeit(zeit);
    EXPECT_EQ(M::Lese("Datenpflege", "ZazuvurUhrzeit", "").find('.'), std::string::npos);
    EXPECT_DOUBLE_EQ(M::GespeicherteDatenpflegeUhrzeit(), zeit);
}

}  // namespace
