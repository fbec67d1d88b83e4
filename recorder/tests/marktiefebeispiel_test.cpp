// The market-depth examples a user copies: the reference client's usage and
// the run command's printed command name the same symbols, in the syntax
// each edition's server takes.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vqx {
namespace {

std::string lies(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The first capture of `muster` in `text`, empty when none.
std::string finde(const std::string& text, const char* muster) {
    const auto t = QRegularExpression(QString::fromUtf8(muster)).match(QString::fromStdString(text));
    return t.hasMatch() ? t.captured(1).toStdString() : std::string();
}

TEST(MarktiefeBeispiel, UsageAndRunCommandNameTheSameSymbols) {
    std::string aufruf;
    FILE* client = ::popen("'" VQX_MARKTIEFE_CLIENT "' --help", "r");
    ASSERT_NE(client, nullptr);
    char puffer[512];
    for (std::size_t n; (n = std::fread(puffer, 1, sizeof puffer, client)) > 0;) aufruf.append(puffer, n);
    EXPECT_EQ(::pclose(client), 0);
    const std::string lauf = lies(VQX_QUELLORDNER "/run.sh");
    ASSERT_FALSE(lauf.empty());

    // rec_vodidaz: the feed's symbol with its exchange suffix, "@" type "@" market.
    const char* vodidaz = R"(([A-Z0-9]+\.[a-z]+@\d+@\d+))";
    const std::string imAufruf = finde(aufruf, (std::string("zum Beispiel ") + vodidaz).c_str());
    const std::string imLauf = finde(lauf, (std::string("--dienst vqx\\.rec_vodidaz ") + vodidaz).c_str());
    EXPECT_FALSE(imAufruf.empty()) << aufruf;
    EXPECT_EQ(imLauf, imAufruf);

    // rec_bis: venue, symbol number, code 1, code 2.
    const std::string bisAufruf = finde(aufruf, R"(zum Beispiel\s+(\d+,\d+,\d+,\d+))");
    EXPECT_FALSE(bisAufruf.empty()) << aufruf;
    EXPECT_NE(lauf.find(" " + bisAufruf + "\\n"), std::string::npos);
}

}  // namespace
}  // namespace vqx
