/*
 * Two constant tables of sample instruments and currencies, with the lookups that find an entry by
 * name and the date arithmetic that places quarterly futures expiries. Both lookups scan their
 * table through one comparison that ignores the letter case of the query. The expiry code turns
 * dates into day numbers and back, since a weekday is easiest to read from a day number.
 * JahreBisVerfall splits a timestamp into a date, asks Quartalsverfall for the front contract and
 * measures the time left to the end of that day. Nothing here changes after start, so calls may
 * come in any order.
 */
#include "simfeed/musterwerte.h"

#include <cctype>
#include <cmath>

#include "platform/oledate.h"

namespace vqx::simfeed {

namespace {

// Levels of the mid-2020s, rounded; the seed moves each a few percent.
constexpr Musterwert kMusterwerte[] = {
    // Indices, and the tick their futures trade on.
    {"DAX", Art::Index, 18000, 0, nullptr, "DAX", 0.5},
    {"MDAX", Art::Index, 26000, 0, nullptr, "MDAX", 1.0},
    {"SDAX", Art::Index, 14000, 0, nullptr, "SDAX", 1.0},
    {"TECDAX", Art::Index, 3400, 0, nullptr, "TecDAX", 0.5},
    {"ESTX50", Art::Index, 4900, 0, nullptr, "EURO STOXX 50", 1.0},
    {"SPX", Art::Index, 5000, 0, nullptr, "S&P 500", 0.25},
    {"NDX", Art::Index, 17500, 0, nullptr, "Nasdaq 100", 0.25},
    {"INDU", Art::Index, 38000, 0, nullptr, "Dow Jones Industrial Average", 1.0},
    {"UKX", Art::Index, 8000, 0, nullptr, "FTSE 100", 0.5},
    {"DLX", Art::Index, 18000, 0, nullptr, "Deutscher Leitindex", 0.5},
    // The NYSE's advancing minus declining issues: a count around zero.
    {"TICK-NYSE", Art::Index, 0, 1.0, nullptr, "NYSE TICK", 0, true},
    // Futures that name their underlying by a root of their own.
    {"FDAX", Art::Future, 18000, 0.5, "DAX", "DAX-Future"},
    {"FDLX", Art::Future, 18000, 0.5, "DLX", "Leitindex-Future"},
    {"FESX", Art::Future, 4900, 1.0, "ESTX50", "EURO STOXX 50-Future"},
    {"ES", Art::Future, 5000, 0.25, "SPX", "E-mini S&P 500"},
    {"NQ", Art::Future, 17500, 0.25, "NDX", "E-mini Nasdaq 100"},
    {"YM", Art::Future, 38000, 1.0, "INDU", "E-mini Dow"},
    // Bond futures walk on their own.
    {"GBL", Art::Future, 131, 0.01, nullptr, "Euro-Bund-Future"},
    {"GBM", Art::Future, 117, 0.01, nullptr, "Euro-Bobl-Future"},
    {"GBS", Art::Future, 106, 0.005, nullptr, "Euro-Schatz-Future"},
    // German shares (EUR).
    {"ADS", Art::Aktie, 200, 0, nullptr, "adidas AG"},
    {"ALV", Art::Aktie, 260, 0, nullptr, "Allianz SE"},
    {"BAS", Art::Aktie, 45, 0, nullptr, "BASF SE"},
    {"BAYN", Art::Aktie, 28, 0, nullptr, "Bayer AG"},
    {"BEI", Art::Aktie, 130, 0, nullptr, "Beiersdorf AG"},
    {"BMW", Art::Aktie, 90, 0, nullptr, "Bayerische Motoren Werke AG"},
    {"CBK", Art::Aktie, 15, 0, nullptr, "Commerzbank AG"},
    {"CON", Art::Aktie, 60, 0, nullptr, "Continental AG"},
    {"DB1", Art::Aktie, 200, 0, nullptr, "Deutsche Börse AG"},
    {"DBK", Art::Aktie, 16, 0, nullptr, "Deutsche Bank AG"},
    {"DTE", Art::Aktie, 24, 0, nullptr, "Deutsche Telekom AG"},
    {"EOAN", Art::Aktie, 13, 0, nullptr, "E.ON SE"},
    {"FME", Art::Aktie, 35, 0, nullptr, "Fresenius Medical Care AG"},
    {"HEI", Art::Aktie, 85, 0, nullptr, "Heidelberg Materials AG"},
    {"HEN3", Art::Aktie, 75, 0, nullptr, "Henkel AG & Co. KGaA Vz."},
    {"IFX", Art::Aktie, 35, 0, nullptr, "Infineon Technologies AG"},
    {"LIN", Art::Aktie, 420, 0, nullptr, "Linde plc"},
    {"MRK", Art::Aktie, 160, 0, nullptr, "Merck KGaA"},
    {"MUV2", Art::Aktie, 450, 0, nullptr, "Münchener Rück AG"},
    {"RWE", Art::Aktie, 33, 0, nullptr, "RWE AG"},
    {"SAP", Art::Aktie, 180, 0, nullptr, "SAP SE"},
    {"SIE", Art::Aktie, 170, 0, nullptr, "Siemens AG"},
    {"VOW3", Art::Aktie, 105, 0, nullptr, "Volkswagen AG Vz."},
    // US shares (USD).
    {"AAPL", Art::Aktie, 190, 0, nullptr, "Apple Inc."},
    {"AMGN", Art::Aktie, 280, 0, nullptr, "Amgen Inc."},
    {"AMZN", Art::Aktie, 180, 0, nullptr, "Amazon.com Inc."},
    {"CSCO", Art::Aktie, 50, 0, nullptr, "Cisco Systems Inc."},
    {"EBAY", Art::Aktie, 45, 0, nullptr, "eBay Inc."},
    {"INTC", Art::Aktie, 30, 0, nullptr, "Intel Corp."},
    {"MSFT", Art::Aktie, 420, 0, nullptr, "Microsoft Corp."},
    {"YHOO", Art::Aktie, 40, 0, nullptr, "Yahoo! Inc."},
    {"GE", Art::Aktie, 160, 0, nullptr, "General Electric Co."},
    {"IBM", Art::Aktie, 185, 0, nullptr, "International Business Machines Corp."},
    {"JNJ", Art::Aktie, 155, 0, nullptr, "Johnson & Johnson"},
    {"KO", Art::Aktie, 62, 0, nullptr, "Coca-Cola Co."},
    {"MMM", Art::Aktie, 100, 0, nullptr, "3M Co."},
    {"XOM", Art::Aktie, 115, 0, nullptr, "Exxon Mobil Corp."},
    // The made-up companies of the b.i.s sample list.
    {"MMO", Art::Aktie, 12.5, 0, nullptr, "Muster Motoren AG"},
    {"BSW", Art::Aktie, 120, 0, nullptr, "Beispiel Software AG"},
    {"AVS", Art::Aktie, 230, 0, nullptr, "Alpha Versicherung AG"},
    {"NBK", Art::Aktie, 14, 0, nullptr, "Nordbank AG"},
    {"SWE", Art::Aktie, 32, 0, nullptr, "Stadtwerke Elektro AG"},
    {"BCMP", Art::Aktie, 150, 0, nullptr, "Beispiel Computer Inc."},
    {"SLK", Art::Aktie, 95, 0, nullptr, "Schweizer Lebensmittel AG"},
};

// Values in US dollars (the Danish krone in euros); the Hong Kong dollar
// stays inside its band of 7.75 to 7.85 a dollar, the krone close to 7.46 a
// euro, the yuan near its fixing.
constexpr Waehrung kWaehrungen[] = {
    {"USD", 1.0, nullptr, 0, 0},           {"EUR", 1.08, "USD", 5e-5, 0.1},
    {"GBP", 1.27, "USD", 5e-5, 0.1},       {"CHF", 1.12, "USD", 5e-5, 0.1},
    {"JPY", 1 / 150.0, "USD", 5e-5, 0.1},  {"HKD", 1 / 7.8, "USD", 5e-6, 0},
    {"AUD", 0.66, "USD", 5e-5, 0.1},       {"CAD", 0.73, "USD", 5e-5, 0.1},
    {"NZD", 0.61, "USD", 5e-5, 0.1},       {"CNY", 1 / 7.2, "USD", 1e-5, 0.02},
    {"CZK", 0.043, "USD", 5e-5, 0.1},      {"HUF", 0.0027, "USD", 5e-5, 0.1},
    {"MXN", 0.058, "USD", 5e-5, 0.1},      {"NOK", 0.093, "USD", 5e-5, 0.1},
    {"SEK", 0.094, "USD", 5e-5, 0.1},      {"SGD", 0.74, "USD", 5e-5, 0.1},
    {"DKK", 1 / 7.46, "EUR", 2e-6, 0},     {"PLN", 0.25, "USD", 5e-5, 0.1},
    {"ZAR", 0.054, "USD", 5e-5, 0.1},      {"TRY", 0.031, "USD", 5e-5, 0.1},
};

// Only a is raised to upper case; b is compared as it stands, so a table name containing a
// lower-case letter would never match.
bool gleichOhneFall(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) return false;
    // Both must end together, otherwise "DA" or "DAXX" would pass for "DAX".
    return i == a.size() && !b[i];
}

// Days since 1970-01-01 of a calendar date, and the weekday (0 Sunday).
std::int64_t tageSeit1970(int j, int m, int t) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no later month.
    j -= m <= 2;
    // Division truncates toward zero; taking off 399 first rounds negative years down, which keeps
    // jahrDerAera within 0 to 399.
    const std::int64_t aera = (j >= 0 ? j : j - 399) / 400;
    const auto jahrDerAera = static_cast<unsigned>(j - aera * 400);
    // (153 * month + 2) / 5 gives the days before a month counted from March = 0: 0, 31, 61, 92
    // and so on.
    const unsigned tagDesJahres = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(t) - 1;
    const unsigned tagDerAera = jahrDerAera * 365 + jahrDerAera / 4 - jahrDerAera / 100 + tagDesJahres;
    // An era of 400 years has 146097 days, and 719468 is the count for 1970-01-01 itself. For
    // 2026-03-20: 5 * 146097 + 9515 - 719468 = 20532.
    return aera * 146097 + static_cast<std::int64_t>(tagDerAera) - 719468;
}

struct Datum {
    int j, m, t;
};
// The inverse of tageSeit1970, using the same March years and eras; a change to one must be
// matched in the other.
Datum datumAusTagen(std::int64_t tage) {
    tage += 719468;
    const std::int64_t aera = (tage >= 0 ? tage : tage - 146096) / 146097;
    const auto tagDerAera = static_cast<unsigned>(tage - aera * 146097);
    // Takes out the leap days before dividing by 365. The last term matters only on day 146096,
    // the era's final leap day, which would otherwise give year 400.
    const unsigned jahrDerAera = (tagDerAera - tagDerAera / 1460 + tagDerAera / 36524 - tagDerAera / 146096) / 365;
    const unsigned tagDesJahres = tagDerAera - (365 * jahrDerAera + jahrDerAera / 4 - jahrDerAera / 100);
    const unsigned mp = (5 * tagDesJahres + 2) / 153;
    const int t = static_cast<int>(tagDesJahres - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February return to the calendar year that follows their March year.
    const int j = static_cast<int>(static_cast<std::int64_t>(jahrDerAera) + aera * 400) + (m <= 2);
    return {j, m, t};
}

// The result lies between 15 and 21. For March 2026 the first is a Sunday (0), so 1 + 5 + 14 = 20.
int dritterFreitag(int jahr, int monat) {
    const std::int64_t erster = tageSeit1970(jahr, monat, 1);
    const int wochentag = static_cast<int>(((erster % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return 1 + (5 - wochentag + 7) % 7 + 14;
}

}  // namespace

// The span views a constant array that lives as long as the program, so pointers to its entries
// stay valid and need no freeing.
std::span<const Musterwert> Musterwerte() { return kMusterwerte; }
// A kurs is in its anchor's currency, so the krone needs two steps to dollars: 1 / 7.46 * 1.08,
// about 0.145.
std::span<const Waehrung> Waehrungen() { return kWaehrungen; }

// Expects the bare root; a full symbol such as "SAP@ETR" matches nothing, nor does an empty name.
const Musterwert* FindeMusterwert(std::string_view name) {
    for (const Musterwert& m : kMusterwerte)
        if (gleichOhneFall(name, m.name)) return &m;
    return nullptr;
}

const Waehrung* FindeWaehrung(std::string_view code) {
    for (const Waehrung& w : kWaehrungen)
        if (gleichOhneFall(code, w.code)) return &w;
    return nullptr;
}

// Quartal must not be negative, because the carry into the year relies on m - 1 being zero or
// more. Example: 2026-11-30 with quartal 1 starts at month 12, goes to 15 and becomes March 2027,
// the 19th.
Verfall Quartalsverfall(int jahr, int monat, int tag, int quartal) {
    // Rounds up to the last month of the quarter: 1 to 3 give 3, 10 to 12 give 12.
    int m = ((monat - 1) / 3 + 1) * 3;
    int j = jahr;
    // Only a day in the expiry month itself can be past the expiry. The strict comparison keeps
    // the expiry day in the front contract; m may reach 15 here and is brought back below.
    if (m == monat && tag > dritterFreitag(j, m)) m += 3;
    m += 3 * quartal;
    // The year must be carried before m is reduced to 1 to 12, since the reduction loses the
    // overflow.
    j += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
    return {j, m, dritterFreitag(j, m)};
}

// Stays above zero, as the front expiry is never before the day asked. It falls toward zero during
// the expiry day, then jumps to the next contract, about 0.25 years.
double JahreBisVerfall(std::int64_t zeitMs) {
    // Rounds down for moments before 1970 too, so -1 ms belongs to day -1 and not to day 0.
    const std::int64_t tag = (zeitMs >= 0 ? zeitMs : zeitMs - 86399999) / 86400000;
    const Datum d = datumAusTagen(tag);
    const Verfall v = Quartalsverfall(d.j, d.m, d.t);
    // The added day moves the end to the midnight after the expiry. From 2026-03-10 09:00 UTC that
    // is 10.625 days, or about 0.029 years.
    const std::int64_t ende = (tageSeit1970(v.jahr, v.monat, v.tag) + 1) * 86400000;
    return static_cast<double>(ende - zeitMs) / (365.0 * 86400000.0);
}

// The time of day is dropped first, so any moment of the expiry day still gives that day's
// contract; the four arguments then select the calendar overload.
Verfall Quartalsverfall(double oleDatum, int quartal) {
    const Datumsteile d = teileAusOle(std::floor(oleDatum));
    return Quartalsverfall(d.jahr, d.monat, d.tag, quartal);
}

}  // namespace vqx::simfeed
