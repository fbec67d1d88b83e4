/*
 * Answers requests to simulated DDE services with values from a simulated market, as text or as
 * XlTable blocks. A request names topic, item and format; the service checks them, reads the
 * market at the current clock time and fills a byte block, or returns false to refuse. The
 * TWS-like service also keeps state between requests: a contract must be registered under an id
 * before its fields give values. The simulator holds the services, the socket server gives each
 * its own listener under the service's name, and script lines change the faults set on a service
 * or stop and start its listener.
 */
#include "quotebridge/ddesim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/ansi.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::quotebridge::ddesim {

namespace {

using simfeed::Art;
using simfeed::Instrument;


// Read through uhr(), so a test that installs its own clock also decides which quotes and trades
// the services report.
std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
}

// Accepts 1 to 32 characters. The ranges are spelled out so that the locale has no say and bytes
// above 127, such as umlauts, are refused.
bool istSymbol(std::string_view s) {
    if (s.empty() || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

// The kind the market gives a symbol: the sample indices and futures, pairs
// of two known currencies, shares otherwise.
Instrument instrument(std::string_view thema) {
    static const char* const indizes[] = {"DAX", "MDAX", "ESTX50", "SPX"};
    static const char* const futures[] = {"FDAX", "FESX", "GBL", "GBM", "GBS", "ES", "NQ", "YM"};
    static const char* const waehrungen[] = {"USD", "EUR", "GBP", "CHF", "JPY", "HKD", "AUD", "CAD"};
    // The symbol is upper-cased first because the tables below are compared exactly: "dax" becomes
    // the index DAX, while "DAX1" matches nothing and stays a share.
    Instrument i{gross(thema), Art::Aktie};
    for (const char* n : indizes)
        if (i.symbol == n) i.art = Art::Index;
    for (const char* n : futures)
        if (i.symbol == n) i.art = Art::Future;
    // Counts known currencies at both halves of the symbol. EURUSD scores one for EUR in front and
    // one for USD behind and becomes a currency pair; EURABC scores one and stays a share.
    if (i.symbol.size() == 6) {
        int bekannt = 0;
        for (const char* w : waehrungen) {
            if (i.symbol.compare(0, 3, w) == 0) ++bekannt;
            if (i.symbol.compare(3, 3, w) == 0) ++bekannt;
        }
        if (bekannt == 2) i.art = Art::Devisen;
    }
    return i;
}

// Decimals needed to show a price with this tick size: 0.01 gives 2, 0.5 gives 1, and 1 or more
// gives 0. A tick that is zero, negative or not a number gives 2.
int nachkommastellen(double tick) {
    if (!(tick > 0)) return 2;
    // The small deduction keeps a logarithm that lands a hair above a whole number, such as
    // 3.0000000000001, from being rounded up to one decimal too many.
    const int n = int(std::ceil(-std::log10(tick) - 1e-9));
    return std::clamp(n, 0, 8);
}

// A number with `stellen` decimals, grouped in thousands.
std::string zahl(double x, int stellen, char dezimal, char tausender) {
    char b[64];
    // to_chars ignores the process locale, so the decimal point searched for below is a "." on
    // every system.
    auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, stellen);
    std::string roh(b, r.ptr);
    std::string vorzeichen;
    // The sign is taken off before grouping, otherwise it would count as a digit and -123456 would
    // come out as "-.123.456".
    if (!roh.empty() && roh[0] == '-') {
        vorzeichen = "-";
        roh.erase(0, 1);
    }
    const auto punkt = roh.find('.');
    const std::string ganz = roh.substr(0, punkt);
    std::string aus = vorzeichen;
    for (std::size_t i = 0; i < ganz.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 and one before the 5. A `tausender` of 0 turns grouping off.
        if (tausender && i > 0 && (ganz.size() - i) % 3 == 0) aus += tausender;
        aus += ganz[i];
    }
    if (punkt != std::string::npos) {
        aus += dezimal;
        aus += roh.substr(punkt + 1);
    }
    return aus;
}

// The closing zero is part of the data, so even an empty text is a block of one byte. An empty
// block would be something else: quotebridge's own requests report that as QB_DDE_LEER.
void alsText(std::vector<std::uint8_t>& daten, std::string_view text) {
    daten.assign(text.begin(), text.end());
    daten.push_back(0);
}

enum class Item { Kurs, Geld, Brief, Stueck, Umsatz, Datum, Tag, Zeit, Name, Keins };

// German and English names lead to the same item, in any case and on each service, whatever its
// number style. Keins is what the callers use to refuse a request.
Item item(std::string_view name) {
    static const std::pair<const char*, Item> namen[] = {
        {"kurs", Item::Kurs},     {"last", Item::Kurs},       {"geld", Item::Geld},   {"bid", Item::Geld},
        {"brief", Item::Brief},   {"ask", Item::Brief},       {"stueck", Item::Stueck}, {"lastsize", Item::Stueck},
        {"umsatz", Item::Umsatz}, {"volume", Item::Umsatz},   {"datum", Item::Datum}, {"date", Item::Datum},
        {"tag", Item::Tag},       {"day", Item::Tag},         {"zeit", Item::Zeit},   {"time", Item::Zeit},
        {"name", Item::Name}};
    for (const auto& [n, i] : namen)
        if (gleichOhneFall(name, n)) return i;
    return Item::Keins;
}

// Decides which items go through number formatting in beantworte; dates, times and names are
// ready-made text.
bool istZahl(Item i) { return i == Item::Kurs || i == Item::Geld || i == Item::Brief || i == Item::Stueck || i == Item::Umsatz; }

}  // namespace

// --- table blocks ----------------------------------------------------------------

namespace {
// Low byte first, written byte by byte, so the result does not depend on the byte order of the
// machine.
void le16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
// Only the first 8 bytes of a block. The table is declared as one row by one column, so exactly
// one cell has to follow.
std::vector<std::uint8_t> tabellenkopf() {
    std::vector<std::uint8_t> v;
    le16(v, 0x0010);  // table: 4 bytes, one row, one column
    le16(v, 4);
    le16(v, 1);
    le16(v, 1);
    return v;
}
}  // namespace

// The cell is a type, a length of 8 and the double itself: 8 + 4 + 8 = 20 bytes in all.
std::vector<std::uint8_t> xlTabelleZahl(double wert) {
    auto v = tabellenkopf();
    le16(v, 0x0001);
    le16(v, 8);
    std::uint8_t b[8];
    std::memcpy(b, &wert, 8);
    v.insert(v.end(), b, b + 8);
    return v;
}

std::vector<std::uint8_t> xlTabelleText(std::string_view ansi) {
    // The text's length is stored in a single byte, so longer texts are cut at 255. Cutting by
    // bytes splits no character because the text is already in Windows-1252.
    if (ansi.size() > 255) ansi = ansi.substr(0, 255);
    auto v = tabellenkopf();
    le16(v, 0x0002);
    // The cell length includes the length byte in front of the text: "DAX" is written as 4, then
    // 3, then the three letters.
    le16(v, std::uint16_t(ansi.size() + 1));
    v.push_back(std::uint8_t(ansi.size()));
    v.insert(v.end(), ansi.begin(), ansi.end());
    return v;
}

// --- the market services -----------------------------------------------------------

Kursdienst::Kursdienst(std::string name, Schreibweise s, const simfeed::Markt& markt)
    : Simdienst(std::move(name)), schreibweise_(s), markt_(markt) {}

// Only the form is checked, not whether the market lists the symbol; an unfamiliar one is treated
// as a share.
bool Kursdienst::nimmtThemaAn(std::string_view thema) { return istSymbol(thema); }

// Stricter than beantworte: the table service offers updates only as XlTable, although it answers
// single requests in text as well. The text services offer updates only as text.
bool Kursdienst::nimmtAdviseAn(std::string_view thema, std::string_view it, std::string_view format) {
    if (!istSymbol(thema) || item(it) == Item::Keins) return false;
    if (gleichOhneFall(format, XlTable)) return schreibweise_ == Schreibweise::Tabelle;
    return gleichOhneFall(format, CF_TEXT_NAME) && schreibweise_ != Schreibweise::Tabelle;
}

bool Kursdienst::beantworte(std::string_view thema, std::string_view it, std::string_view format,
                            std::vector<std::uint8_t>& daten) {
    const Item was = item(it);
    const bool tabelle = gleichOhneFall(format, XlTable);
    if (!istSymbol(thema) || was == Item::Keins) return false;
    if (!(gleichOhneFall(format, CF_TEXT_NAME) || (tabelle && schreibweise_ == Schreibweise::Tabelle)))
        return false;
    const Instrument i = instrument(thema);
    const std::int64_t jetzt = jetztMs();
    // The style follows the requested format first. When the table service is asked for plain
    // text, it answers in the German style.
    const Schreibweise s = tabelle ? Schreibweise::Tabelle
                                   : schreibweise_ == Schreibweise::Englisch ? Schreibweise::Englisch
                                                                             : Schreibweise::Deutsch;

    double wert = 0;
    std::string text;
    // Stays true unless the item depends on a last trade and there is none yet. Bid, ask and
    // volume have a value without one.
    bool vorhanden = true;
    // One time stamp serves the whole answer, so trade, quote and volume belong to the same
    // instant.
    const auto handel = markt_.letzterHandel(i, jetzt);
    switch (was) {
        case Item::Kurs:
            vorhanden = handel.has_value();
            if (handel) wert = handel->preis;
            break;
        case Item::Stueck:
            vorhanden = handel.has_value();
            if (handel) wert = handel->groesse;
            break;
        case Item::Geld:
        case Item::Brief: {
            const auto k = markt_.kurs(i, jetzt);
            wert = was == Item::Geld ? k.geld : k.brief;
            break;
        }
        case Item::Umsatz: {
            wert = markt_.tagesvolumen(i, jetzt);
            const double ole = oleAusUnix(jetzt / 1000);
            const long minute = long(std::floor(oleTagesanteil(ole) * 1440.0 + 1e-7));
            // In every seventh minute of the day the volume is reported a tenth lower, so a
            // receiver sees a running total fall and recover. 09:02 is minute 542, and 542 % 7 is
            // 3: a volume of 10000 is then sent as 9000. The 1e-7 above keeps a day fraction just
            // short of a full minute from counting as the minute before.
            if (minute % 7 == 3) wert = std::floor(wert * 0.9);
            break;
        }
        case Item::Datum:
        case Item::Tag:
        case Item::Zeit: {
            vorhanden = handel.has_value();
            if (!handel) break;
            // Date and time are those of the last trade, not of the request; milliseconds are
            // dropped.
            const double ole = oleAusUnix(handel->zeitMs / 1000);
            std::string tag = datumText(ole), zeit = zeitText(ole);
            // Only the separators change, the order of day, month and year does not. Both
            // replacements must come before the two parts are joined, or the "." put into the time
            // would be turned into "/" as well.
            if (s == Schreibweise::Englisch) {
                std::replace(tag.begin(), tag.end(), '.', '/');
                std::replace(zeit.begin(), zeit.end(), ':', '.');
            }
            text = was == Item::Datum ? tag + " " + zeit : was == Item::Tag ? tag : zeit;
            break;
        }
        case Item::Name:
            text = markt_.stammdaten(i).name;
            break;
        case Item::Keins:
            return false;
    }

    // Without a trade this block is skipped and the text stays empty, so the receiver gets an
    // empty text or an empty string cell instead of a misleading 0.
    if (istZahl(was) && vorhanden) {
        const int stellen = was == Item::Stueck || was == Item::Umsatz
                                ? 0
                                : nachkommastellen(markt_.stammdaten(i).tickgroesse);
        // 1E+39 fits a double but not a float, whose largest value is about 3.4E+38, so it
        // exercises receivers that store prices in single precision.
        if (stoerungen.riesig) {
            if (s == Schreibweise::Tabelle) {
                daten = xlTabelleZahl(1e39);
                return true;
            }
            text = "1E+39";
        } else if (s == Schreibweise::Tabelle) {
            daten = xlTabelleZahl(wert);
            return true;
        } else {
            text = s == Schreibweise::Englisch ? zahl(wert, stellen, '.', ',') : zahl(wert, stellen, ',', '.');
        }
    }
    // DDE's texts are Windows-1252 (CF_TEXT and the table's string cells);
    // the market's names are UTF-8.
    text = zuAnsi(text);
    // Each style has its own wrapping that a receiver must strip: English numbers have two blanks
    // on either side, German answers end in a line break. A missing value is sent without either.
    switch (s) {
        case Schreibweise::Tabelle:
            daten = xlTabelleText(text);
            break;
        case Schreibweise::Englisch:
            alsText(daten, vorhanden && istZahl(was) ? "  " + text + "  " : text);
            break;
        case Schreibweise::Deutsch:
            alsText(daten, vorhanden ? text + "\r\n" : text);
            break;
    }
    return true;
}

// --- the TWS-like service ------------------------------------------------------------

namespace {

// "id<n>?<rest>": the id and the rest; false for another form.
bool leseId(std::string_view item, long& id, std::string_view& rest) {
    // The shortest valid form is "id1?", with nothing after the question mark; the caller decides
    // whether an empty rest is acceptable.
    if (item.size() < 4 || !gleichOhneFall(item.substr(0, 2), "id")) return false;
    const auto frage = item.find('?');
    if (frage == std::string_view::npos || frage == 2) return false;
    // The digits must fill the whole space up to the "?", so "id7x?last" and a number too large
    // for a long are refused. "id7?last" gives 7 and "last".
    const auto [p, ec] = std::from_chars(item.data() + 2, item.data() + frage, id);
    if (ec != std::errc() || p != item.data() + frage || id < 0) return false;
    rest = item.substr(frage + 1);
    return true;
}

// The instrument of a contract "SYMBOL_TYPE[_yyyymm][_strike][_right]_EXCHANGE[_CURRENCY]".
Instrument vertrag(std::string_view v) {
    std::vector<std::string> teile;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed too. Empty parts are kept, since
    // type and exchange are found by their position; an empty contract gives one empty part and
    // therefore an empty symbol.
    for (std::size_t i = 0; i <= v.size(); ++i)
        if (i == v.size() || v[i] == '_') {
            teile.emplace_back(gross(v.substr(start, i - start)));
            start = i + 1;
        }
    Instrument i{teile.empty() ? std::string() : teile[0], Art::Aktie};
    const std::string typ = teile.size() > 1 ? teile[1] : "";
    if (typ == "FUT") i.art = Art::Future;
    if (typ == "IND") i.art = Art::Index;
    if (typ == "OPT") i.art = Art::Option;
    if (typ == "CASH") {
        i.art = Art::Devisen;
        // The currency is taken only when there are at least four parts: EUR_CASH_XYZ_USD becomes
        // EURUSD. With three, the last part is the exchange and must not be appended even if it
        // has three letters.
        if (teile.size() > 3 && teile.back().size() == 3) i.symbol += teile.back();
    }
    return i;
}

}  // namespace

TWSDienst::TWSDienst(std::string name, const simfeed::Markt& markt) : Simdienst(std::move(name)), markt_(markt) {}

bool TWSDienst::nimmtThemaAn(std::string_view thema) {
    return gleichOhneFall(thema, "tik") || gleichOhneFall(thema, "refreshRate");
}

// Tries the request for real and throws the data away. Starting updates on a "req" item therefore
// already registers its contract, and a field of an unregistered id is accepted because beantworte
// answers it with an empty text.
bool TWSDienst::nimmtAdviseAn(std::string_view thema, std::string_view item, std::string_view format) {
    std::vector<std::uint8_t> probe;
    return gleichOhneFall(format, CF_TEXT_NAME) && beantworte(thema, item, format, probe);
}

bool TWSDienst::beantworte(std::string_view thema, std::string_view item, std::string_view format,
                           std::vector<std::uint8_t>& daten) {
    if (!gleichOhneFall(format, CF_TEXT_NAME)) return false;
    if (gleichOhneFall(thema, "refreshRate")) {
        // "millisec?" has 9 characters, so at least one must follow. Whatever follows is echoed
        // without being checked or stored.
        if (item.size() < 10 || !gleichOhneFall(item.substr(0, 9), "millisec?")) return false;
        alsText(daten, item.substr(9));
        return true;
    }
    if (!gleichOhneFall(thema, "tik")) return false;
    long id = 0;
    std::string_view rest;
    if (!leseId(item, id, rest)) return false;
    // A second "?" marks a registration, as in "id7?req?FDAX_FUT_202406_XYZ"; without it the rest
    // is a field name, as in "id7?last".
    const auto frage = rest.find('?');
    if (frage != std::string_view::npos) {
        const auto wort = rest.substr(0, frage);
        if (!gleichOhneFall(wort, "req") && !gleichOhneFall(wort, "req2")) return false;
        const Instrument i = vertrag(rest.substr(frage + 1));
        if (i.symbol.empty()) return false;
        // Limits the table to 32000 ids. A known id may still be given another contract when the
        // table is full; a new one is then acknowledged but not kept, and its fields stay empty.
        if (ids_.size() < 32000 || ids_.count(id)) ids_[id] = i;
        alsText(daten, gross(rest.substr(frage + 1)));
        return true;
    }
    // The order matters: the code below relies on 0 to 2 being prices, 3 to 5 sizes, and 0 and 3
    // coming from the last trade. A field added or moved here needs those tests changed too.
    static const char* const felder[] = {"last", "bid", "ask", "lastsize", "bidsize", "asksize"};
    int feld = -1;
    for (int f = 0; f < 6; ++f)
        if (gleichOhneFall(rest, felder[f])) feld = f;
    if (feld < 0) return false;
    const auto it = ids_.find(id);
    // An id that has not been registered is no error: the request succeeds with an empty text,
    // just like a last price before the first trade.
    if (it == ids_.end()) {
        alsText(daten, "");
        return true;
    }
    const Instrument& i = it->second;
    const std::int64_t jetzt = jetztMs();
    double wert = 0;
    int stellen = 0;
    if (feld == 0 || feld == 3) {
        const auto h = markt_.letzterHandel(i, jetzt);
        if (!h) {
            alsText(daten, "");
            return true;
        }
        wert = feld == 0 ? h->preis : h->groesse;
    } else {
        const auto k = markt_.kurs(i, jetzt);
        wert = feld == 1 ? k.geld : feld == 2 ? k.brief : feld == 4 ? k.geldGroesse : k.briefGroesse;
    }
    // Only prices get decimals from the tick size; sizes keep 0 and are sent as whole numbers.
    if (feld < 3) stellen = nachkommastellen(markt_.stammdaten(i).tickgroesse);
    alsText(daten, stoerungen.riesig ? std::string("1E+39") : zahl(wert, stellen, '.', 0));
    return true;
}

// --- quotebridge's own requests ----------------------------------------------------------

bool Kursstammdienst::beantworte(std::string_view thema, std::string_view item, std::string_view format,
                                 std::vector<std::uint8_t>& daten) {
    // Text requests are answered with "topic|item", so a caller can check that both arrived
    // unchanged. Unlike in the other services, the format name must match in case.
    if (format == CF_TEXT_NAME) {
        const std::string text = std::string(thema) + "|" + std::string(item);
        alsText(daten, text);
        return true;
    }
    if (format != "TP_SVR_KursReiheLuecke") return false;
    constexpr std::uint16_t Anzahl = 20;
    constexpr std::uint32_t ErsterTag = 693960 + 44928;  // 2023-01-02 as an OLE day plus the offset
    // The seed is a hash of topic and item alone, without clock or market, so the same request
    // yields the same series every time. Unsigned arithmetic may wrap here without harm.
    std::uint32_t saat = 2166136261u;
    for (char c : std::string(thema) + "|" + std::string(item)) saat = (saat ^ std::uint8_t(c)) * 16777619u;
    // The starting price lies between 10.00 and 99.99.
    float kurs = 10.0f + float(saat % 9000) / 100.0f;
    // A two-byte record count followed by 8 bytes per record, 162 bytes for 20 records.
    // DDEGetKursDaten refuses a block shorter than its count demands.
    daten.assign(2 + Anzahl * 8, 0);
    std::memcpy(daten.data(), &Anzahl, 2);
    for (std::uint32_t i = 0; i < Anzahl; ++i) {
        const std::uint32_t tag = ErsterTag + i;
        saat = saat * 1103515245u + 12345u;
        // Each day moves the price by -1.00 % to +0.99 %: the remainder 0 to 199 less 100, divided
        // by 10000. The price therefore stays above zero.
        kurs *= 1.0f + (float((saat >> 16) % 200) - 100.0f) / 10000.0f;
        // Days are sent with the offset included; DDEGetKursDaten takes it off again, so a caller
        // sees 44928 to 44947. The day fills the first four bytes of a record, the price the last
        // four.
        std::memcpy(daten.data() + 2 + i * 8, &tag, 4);
        std::memcpy(daten.data() + 6 + i * 8, &kurs, 4);
    }
    return true;
}

// --- the simulator --------------------------------------------------------------------

DDESimulator::DDESimulator(simfeed::MarktEinstellungen e, std::string twsName) : markt_(e) {
    eigene_.push_back(std::make_unique<Kursdienst>("DDESIM", Schreibweise::Deutsch, markt_));
    eigene_.push_back(std::make_unique<Kursdienst>("DDESIMEN", Schreibweise::Englisch, markt_));
    eigene_.push_back(std::make_unique<Kursdienst>("DDESIMXL", Schreibweise::Tabelle, markt_));
    eigene_.push_back(std::make_unique<TWSDienst>(std::move(twsName), markt_));
    eigene_.push_back(std::make_unique<Kursstammdienst>());
    // Plain pointers for lookup; eigene_ remains the owner. The services sit behind unique_ptr, so
    // their addresses hold even when that vector grows.
    for (const auto& d : eigene_) dienste_.push_back(d.get());
}

// Ignores case and returns nullptr for an unknown name, which callers must check.
Simdienst* DDESimulator::dienst(std::string_view name) const {
    for (Simdienst* d : dienste_)
        if (gleichOhneFall(d->name(), name)) return d;
    return nullptr;
}

// Stops at the first service that cannot be opened and leaves its reason in `fehler`. Those opened
// before it stay open.
bool DDESimServer::oeffne(std::string& fehler) {
    for (Simdienst* d : sim_.dienste())
        if (!starte(d->name(), fehler)) return false;
    return true;
}

bool DDESimServer::starte(std::string_view name, std::string& fehler) {
    Simdienst* d = sim_.dienst(name);
    if (!d) {
        fehler = "Den Dienst \"" + std::string(name) + "\" gibt es nicht.";
        return false;
    }
    // Keyed by the service's own spelling, not the caller's, so "ddesim" and "DDESIM" share one
    // listener. The entry outlives a stop or a failed opening and is used again at the next start.
    auto& s = server_[d->name()];
    if (!s) {
        s = std::make_unique<DDESocketServer>();
        const std::string dienstname = d->name();
        // Captures `this`, so the server object must stay at its address while listeners exist.
        // The outer callback is looked up at each call and may be set or replaced after the start.
        s->gesendet = [this, dienstname](std::string_view item, std::string_view format,
                                         std::span<const std::uint8_t> daten) {
            if (gesendet) gesendet(dienstname, item, format, daten);
        };
    }
    // Starting a service that is already running counts as success and leaves its conversations
    // alone.
    if (s->offen()) return true;
    return s->oeffne(d->name(), fehler);
}

// False for an unknown service and for one that is not running; the script uses this to tell
// "beendet" from "läuft nicht".
bool DDESimServer::stoppe(std::string_view name) {
    Simdienst* d = sim_.dienst(name);
    if (!d) return false;
    auto it = server_.find(d->name());
    if (it == server_.end() || !it->second->offen()) return false;
    it->second->schliesse();
    return true;
}

// Only the first open listener is given the waiting time, so the waits do not add up: with three
// open and 50 ms they get 50, 0 and 0. If none is open, the call returns at once without waiting.
void DDESimServer::einmal(int wartenMs) {
    bool erster = true;
    for (auto& [name, s] : server_) {
        Simdienst* d = sim_.dienst(name);
        if (!d || !s->offen()) continue;
        s->einmal(*d, erster ? wartenMs : 0);
        erster = false;
    }
}

std::size_t DDESimServer::gespraeche() const {
    std::size_t n = 0;
    for (const auto& [name, s] : server_) n += s->gespraeche();
    return n;
}

const char* const Skripthilfe =
    "Zeilen auf der Standardeingabe:\n"
    "  stopp <Dienst>             der Dienst endet, seine Gespräche werden getrennt\n"
    "  start <Dienst>             der Dienst wird wieder angeboten\n"
    "  belegt <Dienst> an|aus     Anfragen und Advise-Starts werden als \"belegt\" beantwortet\n"
    "  langsam <Dienst> <ms>      jede Antwort kommt so viel später\n"
    "  riesig <Dienst> an|aus     jede Zahl wird 1E+39\n";

// Returns the line to show the user. An empty result means nothing was done: a blank line, an
// unknown command, a missing argument or an invalid number.
std::string FuehreSkriptzeileAus(DDESimulator& sim, DDESimServer& server, std::string_view zeile) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < zeile.size()) {
        while (i < zeile.size() && (zeile[i] == ' ' || zeile[i] == '\t' || zeile[i] == '\r')) ++i;
        // A carriage return separates words too, so lines ending in CR LF work. Trailing blanks
        // leave an empty word, which the test below drops.
        const std::size_t start = i;
        while (i < zeile.size() && zeile[i] != ' ' && zeile[i] != '\t' && zeile[i] != '\r') ++i;
        if (i > start) w.emplace_back(zeile.substr(start, i - start));
    }
    if (w.empty()) return {};
    if (w[0] == "hilfe") return Skripthilfe;
    if (w.size() < 2) return {};
    // The service is looked up before the command is examined, so a mistyped command with an
    // unknown service reports the service.
    Simdienst* d = sim.dienst(w[1]);
    if (!d) return "Den Dienst \"" + w[1] + "\" gibt es nicht.";
    // Anything other than exactly "an" switches off.
    const bool an = w.size() > 2 && w[2] == "an";
    if (w[0] == "stopp") return server.stoppe(d->name()) ? d->name() + " beendet" : d->name() + " läuft nicht";
    if (w[0] == "start") {
        std::string fehler;
        return server.starte(d->name(), fehler) ? d->name() + " bereit" : fehler;
    }
    if (w[0] == "belegt" && w.size() > 2) {
        // Faults are set on the service, not on its listener, so they remain in force across
        // "stopp" and "start".
        d->stoerungen.belegt = an;
        return d->name() + (an ? " belegt" : " frei");
    }
    if (w[0] == "riesig" && w.size() > 2) {
        d->stoerungen.riesig = an;
        return d->name() + (an ? " sendet 1E+39" : " sendet Kurse");
    }
    if (w[0] == "langsam" && w.size() > 2) {
        int ms = 0;
        const auto [p, ec] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), ms);
        // The whole word must be a number: "50ms" or -5 is rejected and the previous delay stays.
        if (ec != std::errc() || p != w[2].data() + w[2].size() || ms < 0) return {};
        // Capped at ten minutes; the reply names the delay actually set, so 700000 is answered
        // with 600000.
        d->stoerungen.verzoegerungMs = std::min(ms, 600000);
        return d->name() + " antwortet nach " + std::to_string(d->stoerungen.verzoegerungMs) + " ms";
    }
    return {};
}

}  // namespace vqx::quotebridge::ddesim
