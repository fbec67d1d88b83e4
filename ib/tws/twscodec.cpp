#include "ib/tws/twscodec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vqx::tws {

namespace {

constexpr int kTickPreisVersion = 6;
constexpr int kTickVersion = 6;
constexpr int kFehlerVersion = 2;
constexpr int kKontoVersion = 2;
constexpr int kPortfolioVersion = 8;
constexpr int kTiefeVersion = 1;
constexpr int kEinfachVersion = 1;

// The size tick that belongs to a price tick (bid, ask, last and their
// delayed forms); -1 for prices without a size.
int groessenTyp(int preisTyp) {
    switch (preisTyp) {
        case ticktyp::Bid: return ticktyp::BidSize;
        case ticktyp::Ask: return ticktyp::AskSize;
        case ticktyp::Last: return ticktyp::LastSize;
        case 66: return 69;
        case 67: return 70;
        case 68: return 71;
        default: return -1;
    }
}

std::string optionenText(const TwsTagList& l) {
    std::string s;
    for (const auto& tv : l) s += tv.tag + "=" + tv.value + ";";
    return s;
}

// Expiry, strike, right and multiplier are only meaningful for derivatives:
// the workstation takes an empty strike as none, so 0 goes as 0.
void vertragsfelder(Nachricht& n, const TwsContract& c, bool mitPrimaer) {
    n.feld(0)  // conId: rec_ib names contracts by their fields
        .feld(c.symbol)
        .feld(c.secType)
        .feld(c.expiry)
        .feld(c.strike)
        .feld(c.right)
        .feld(c.multiplier)
        .feld(c.exchange);
    if (mitPrimaer) n.feld(c.primaryExchange);
    n.feld(c.currency).feld(c.localSymbol).feld("");  // trading class
}

TwsContract leseVertrag(FeldLeser& f, bool mitPrimaer) {
    TwsContract c;
    f.ganz64();  // conId
    c.symbol = f.text();
    c.secType = f.text();
    c.expiry = f.text();
    c.strike = f.zahl();
    c.right = f.text();
    c.multiplier = f.text();
    c.exchange = f.text();
    if (mitPrimaer) c.primaryExchange = f.text();
    c.currency = f.text();
    c.localSymbol = f.text();
    f.text();  // trading class
    return c;
}

TwsTagList leseOptionen(std::string_view s) {
    TwsTagList l;
    while (!s.empty()) {
        std::size_t ende = s.find(';');
        std::string_view paar = s.substr(0, ende);
        std::size_t gleich = paar.find('=');
        if (gleich != std::string_view::npos)
            l.push_back({std::string(paar.substr(0, gleich)), std::string(paar.substr(gleich + 1))});
        if (ende == std::string_view::npos) break;
        s.remove_prefix(ende + 1);
    }
    return l;
}

}  // namespace

// --- fields ----------------------------------------------------------------------

Nachricht& Nachricht::feld(std::string_view text) {
    // A NUL inside a field would end it early and shift every later field.
    for (char ch : text) felder_.push_back(ch == '\0' ? ' ' : ch);
    felder_.push_back('\0');
    return *this;
}

Nachricht& Nachricht::feld(int zahl) { return feld(static_cast<std::int64_t>(zahl)); }

Nachricht& Nachricht::feld(std::int64_t zahl) {
    char puffer[24];
    auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    (void)ec;
    felder_.append(puffer, ende);
    felder_.push_back('\0');
    return *this;
}

Nachricht& Nachricht::feld(double zahl) {
    char puffer[40];
    auto [ende, ec] = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    (void)ec;
    felder_.append(puffer, ende);
    felder_.push_back('\0');
    return *this;
}

std::string Nachricht::rahmen() const {
    std::string s;
    haengeAn(s);
    return s;
}

void Nachricht::haengeAn(std::string& ziel) const {
    const auto n = static_cast<std::uint32_t>(felder_.size());
    const char laenge[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    ziel.append(laenge, 4);
    ziel += felder_;
}

FeldLeser::FeldLeser(std::string_view nutzlast) : text_(nutzlast) {}

std::string_view FeldLeser::text() {
    if (pos_ >= text_.size()) throw ProtokollFehler("Nachricht zu kurz");
    std::size_t ende = text_.find('\0', pos_);
    if (ende == std::string_view::npos) throw ProtokollFehler("Feld ohne Abschluss");
    std::string_view f = text_.substr(pos_, ende - pos_);
    pos_ = ende + 1;
    return f;
}

std::int64_t FeldLeser::ganz64() {
    std::string_view f = text();
    if (f.empty()) return 0;
    std::int64_t wert = 0;
    auto [ende, ec] = std::from_chars(f.data(), f.data() + f.size(), wert);
    if (ec != std::errc() || ende != f.data() + f.size())
        throw ProtokollFehler("keine ganze Zahl: \"" + std::string(f.substr(0, 40)) + "\"");
    return wert;
}

int FeldLeser::ganz() {
    std::int64_t w = ganz64();
    if (w < std::numeric_limits<int>::min() || w > std::numeric_limits<int>::max())
        throw ProtokollFehler("Zahl außerhalb des Bereichs");
    return static_cast<int>(w);
}

double FeldLeser::zahl() {
    std::string_view f = text();
    if (f.empty()) return 0;
    double wert = 0;
    auto [ende, ec] = std::from_chars(f.data(), f.data() + f.size(), wert);
    // A value out of double's range is still a number (the workstation sends
    // its largest double for "none").
    if ((ec != std::errc() && ec != std::errc::result_out_of_range) || ende != f.data() + f.size())
        throw ProtokollFehler("keine Zahl: \"" + std::string(f.substr(0, 40)) + "\"");
    return wert;
}

void FeldLeser::ueberspringe(int n) {
    for (int i = 0; i < n; ++i) text();
}

void RahmenLeser::fuettere(const char* daten, std::size_t n) {
    // Drop what was read before growing, so the buffer holds at most one
    // message and one read.
    if (anfang_ > 0 && (anfang_ == puffer_.size() || anfang_ > 65536)) {
        puffer_.erase(0, anfang_);
        anfang_ = 0;
    }
    puffer_.append(daten, n);
}

RahmenLeser::Stand RahmenLeser::naechste(std::string& nutzlast) {
    if (gepuffert() < 4) return Stand::Unvollstaendig;
    const auto* p = reinterpret_cast<const unsigned char*>(puffer_.data() + anfang_);
    const std::uint32_t n = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                            std::uint32_t(p[3]);
    // The prefix is a signed 32-bit length on the wire.
    if (n > kMaxNachricht) {
        letzteLaenge_ = static_cast<std::int32_t>(n);
        return Stand::Fehler;
    }
    if (gepuffert() - 4 < n) return Stand::Unvollstaendig;
    nutzlast.assign(puffer_, anfang_ + 4, n);
    anfang_ += 4 + n;
    return Stand::Nachricht;
}

bool RahmenLeser::nimmRoh(std::string_view erwartet) {
    if (gepuffert() < erwartet.size()) return false;
    if (std::string_view(puffer_).substr(anfang_, erwartet.size()) != erwartet) return false;
    anfang_ += erwartet.size();
    return true;
}

void RahmenLeser::leere() {
    puffer_.clear();
    anfang_ = 0;
}

// --- handshake -------------------------------------------------------------------

std::string handshakeAnfrage(int minVersion, int maxVersion) {
    // The version text is framed but not NUL-terminated.
    std::string text = "v" + std::to_string(minVersion) + ".." + std::to_string(maxVersion);
    std::string s("API\0", 4);
    const auto n = static_cast<std::uint32_t>(text.size());
    s += static_cast<char>(n >> 24);
    s += static_cast<char>(n >> 16);
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(n);
    s += text;
    return s;
}

bool leseVersionsbereich(std::string_view s, int& minVersion, int& maxVersion) {
    if (s.empty() || s[0] != 'v') return false;
    s.remove_prefix(1);
    auto zahl = [](std::string_view t, int& w) {
        auto [ende, ec] = std::from_chars(t.data(), t.data() + t.size(), w);
        return ec == std::errc() && ende == t.data() + t.size() && w > 0;
    };
    std::size_t punkte = s.find("..");
    if (punkte == std::string_view::npos) {
        if (!zahl(s, minVersion)) return false;
        maxVersion = minVersion;
        return true;
    }
    return zahl(s.substr(0, punkte), minVersion) && zahl(s.substr(punkte + 2), maxVersion) &&
           minVersion <= maxVersion;
}

std::string handshakeAntwort(int serverVersion, const std::string& verbindungszeit) {
    return Nachricht().feld(serverVersion).feld(verbindungszeit).rahmen();
}

HandshakeAntwort leseHandshakeAntwort(std::string_view nutzlast) {
    FeldLeser f(nutzlast);
    HandshakeAntwort a;
    a.serverVersion = f.ganz();
    a.verbindungszeit = f.text();
    return a;
}

std::string startApi(int clientId) { return Nachricht().feld(anfrage::StartApi).feld(2).feld(clientId).feld("").rahmen(); }

// --- requests --------------------------------------------------------------------

std::string reqMktData(int, int tickerId, const TwsContract& c, const std::string& genericTicks, bool snapshot,
                       bool regulatorySnapshot, const TwsTagList& optionen) {
    Nachricht n;
    n.feld(anfrage::ReqMktData).feld(11).feld(tickerId);
    vertragsfelder(n, c, true);
    n.feld(false)  // no delta-neutral contract
        .feld(genericTicks)
        .feld(snapshot)
        .feld(regulatorySnapshot)
        .feld(optionenText(optionen));
    return n.rahmen();
}

std::string cancelMktData(int tickerId) { return Nachricht().feld(anfrage::CancelMktData).feld(2).feld(tickerId).rahmen(); }

std::string reqMktDepth(int, int tickerId, const TwsContract& c, int numRows, bool isSmartDepth,
                        const TwsTagList& optionen) {
    Nachricht n;
    n.feld(anfrage::ReqMktDepth).feld(5).feld(tickerId);
    vertragsfelder(n, c, true);
    n.feld(numRows).feld(isSmartDepth).feld(optionenText(optionen));
    return n.rahmen();
}

std::string cancelMktDepth(int tickerId, bool isSmartDepth) {
    return Nachricht().feld(anfrage::CancelMktDepth).feld(1).feld(tickerId).feld(isSmartDepth).rahmen();
}

std::string reqAccountUpdates(bool subscribe, const std::string& accountName) {
    return Nachricht().feld(anfrage::ReqAccountUpdates).feld(2).feld(subscribe).feld(accountName).rahmen();
}

std::string reqContractDetails(int serverVersion, int reqId, const TwsContract& c) {
    Nachricht n;
    n.feld(anfrage::ReqContractDetails).feld(8).feld(reqId);
    vertragsfelder(n, c, true);
    n.feld(false).feld("").feld("");  // include expired, sec id type, sec id
    if (serverVersion >= kVersionIssuerId) n.feld("");
    return n.rahmen();
}

std::string reqHistoricalData(int, int tickerId, const TwsContract& c, const std::string& endDateTime,
                              const std::string& durationStr, const std::string& barSizeSetting,
                              const std::string& whatToShow, bool useRTH, int formatDate, bool keepUpToDate,
                              const TwsTagList& chartOptions) {
    Nachricht n;
    n.feld(anfrage::ReqHistoricalData).feld(tickerId);
    vertragsfelder(n, c, true);
    n.feld(false)  // include expired
        .feld(endDateTime)
        .feld(barSizeSetting)
        .feld(durationStr)
        .feld(useRTH)
        .feld(whatToShow)
        .feld(formatDate)
        .feld(keepUpToDate)
        .feld(optionenText(chartOptions));
    return n.rahmen();
}

std::string reqCurrentTime() { return Nachricht().feld(anfrage::ReqCurrentTime).feld(1).rahmen(); }

int dekodiereAnfrage(std::string_view nutzlast, int serverVersion, TwsControl& ziel, int& clientId) {
    FeldLeser f(nutzlast);
    const int id = f.ganz();
    switch (id) {
        case anfrage::StartApi: {
            f.ganz();  // version
            clientId = f.ganz();
            break;
        }
        case anfrage::ReqMktData: {
            f.ganz();
            int ticker = f.ganz();
            TwsContract c = leseVertrag(f, true);
            if (f.wahr()) throw ProtokollFehler("Delta-neutraler Vertrag wird nicht unterstützt");
            std::string generic(f.text());
            bool snapshot = f.wahr();
            bool regulatory = f.wahr();
            TwsTagList optionen = leseOptionen(f.text());
            // A contract named by its local symbol alone is the request by local symbol.
            if (c.symbol.empty() && !c.localSymbol.empty())
                ziel.reqMktDataByLocalSymbol(ticker, c.localSymbol, c.secType, c.exchange, c.primaryExchange,
                                             c.currency, generic, snapshot, regulatory, optionen);
            else
                ziel.reqMktData(ticker, c.symbol, c.secType, c.expiry, c.strike, c.right, c.multiplier, c.exchange,
                                c.primaryExchange, c.currency, generic, snapshot, regulatory, optionen);
            break;
        }
        case anfrage::CancelMktData:
            f.ganz();
            ziel.cancelMktData(f.ganz());
            break;
        case anfrage::ReqMktDepth: {
            f.ganz();
            int ticker = f.ganz();
            TwsContract c = leseVertrag(f, true);
            int zeilen = f.ganz();
            bool smart = f.wahr();
            TwsTagList optionen = leseOptionen(f.text());
            if (c.symbol.empty() && !c.localSymbol.empty())
                ziel.reqMktDepthByLocalSymbol(ticker, c.localSymbol, c.secType, c.exchange, c.currency, zeilen, smart,
                                              optionen);
            else
                ziel.reqMktDepth(ticker, c.symbol, c.secType, c.expiry, c.strike, c.right, c.multiplier, c.exchange,
                                 c.currency, zeilen, smart, optionen);
            break;
        }
        case anfrage::CancelMktDepth: {
            f.ganz();
            int ticker = f.ganz();
            ziel.cancelMktDepth(ticker, f.wahr());
            break;
        }
        case anfrage::ReqAccountUpdates: {
            f.ganz();
            bool an = f.wahr();
            ziel.reqAccountUpdates(an, std::string(f.text()));
            break;
        }
        case anfrage::ReqContractDetails: {
            f.ganz();
            int req = f.ganz();
            TwsContract c = leseVertrag(f, true);
            f.ueberspringe(3);
            if (serverVersion >= kVersionIssuerId) f.ueberspringe();
            ziel.reqContractDetails(req, c);
            break;
        }
        case anfrage::ReqHistoricalData: {
            int ticker = f.ganz();
            TwsContract c = leseVertrag(f, true);
            f.ganz();  // include expired
            std::string ende(f.text());
            std::string balken(f.text());
            std::string dauer(f.text());
            bool rth = f.wahr();
            std::string was(f.text());
            int format = f.ganz();
            bool aktuell = f.wahr();
            TwsTagList optionen = leseOptionen(f.text());
            ziel.reqHistoricalData(ticker, c, ende, dauer, balken, was, rth, format, aktuell, optionen);
            break;
        }
        case anfrage::ReqCurrentTime:
            ziel.reqCurrentTime();
            break;
        default:
            break;
    }
    return id;
}

// --- answers ---------------------------------------------------------------------

void EreignisKodierer::preisSenden(bool mitGroesse, double groesse) {
    preisWartet_ = false;
    Nachricht n;
    n.feld(antwort::TickPrice).feld(kTickPreisVersion).feld(preisId_).feld(preisTyp_).feld(preis_);
    if (mitGroesse)
        n.feld(groesse);
    else
        n.feld("");
    n.feld(preisMaske_).haengeAn(ausgang_);
}

void EreignisKodierer::leere() {
    if (preisWartet_) preisSenden(false, 0);
}

void EreignisKodierer::currentTime(std::int64_t time) {
    leere();
    Nachricht().feld(antwort::CurrentTime).feld(kEinfachVersion).feld(time).haengeAn(ausgang_);
}

void EreignisKodierer::errMsg(int id, int errorCode, const std::string& errorMsg, const std::string& json) {
    leere();
    Nachricht n;
    n.feld(antwort::ErrMsg).feld(kFehlerVersion).feld(id).feld(errorCode).feld(errorMsg);
    if (version_ >= kMinServerVersion) n.feld(json);
    n.haengeAn(ausgang_);
}

void EreignisKodierer::nextValidId(int id) {
    leere();
    Nachricht().feld(antwort::NextValidId).feld(kEinfachVersion).feld(id).haengeAn(ausgang_);
}

void EreignisKodierer::tickPrice(int id, int tickType, double price, bool canAutoExecute, bool pastLimit,
                                 bool preOpen) {
    leere();
    preisWartet_ = true;
    preisId_ = id;
    preisTyp_ = tickType;
    preis_ = price;
    preisMaske_ = (canAutoExecute ? 1 : 0) | (pastLimit ? 2 : 0) | (preOpen ? 4 : 0);
    if (groessenTyp(tickType) < 0) preisSenden(false, 0);
}

void EreignisKodierer::tickSize(int id, int tickType, double size) {
    if (preisWartet_ && id == preisId_ && tickType == groessenTyp(preisTyp_)) return preisSenden(true, size);
    leere();
    Nachricht().feld(antwort::TickSize).feld(kTickVersion).feld(id).feld(tickType).feld(size).haengeAn(ausgang_);
}

void EreignisKodierer::tickString(int id, int tickType, const std::string& value) {
    leere();
    Nachricht().feld(antwort::TickString).feld(kTickVersion).feld(id).feld(tickType).feld(value).haengeAn(ausgang_);
}

void EreignisKodierer::tickGeneric(int id, int tickType, double value) {
    leere();
    Nachricht().feld(antwort::TickGeneric).feld(kTickVersion).feld(id).feld(tickType).feld(value).haengeAn(ausgang_);
}

void EreignisKodierer::updateAccountValue(const std::string& key, const std::string& value,
                                          const std::string& currency, const std::string& accountName) {
    leere();
    Nachricht()
        .feld(antwort::AcctValue)
        .feld(kKontoVersion)
        .feld(key)
        .feld(value)
        .feld(currency)
        .feld(accountName)
        .haengeAn(ausgang_);
}

void EreignisKodierer::updateMktDepth(int id, int position, int operation, int side, double price, double size) {
    leere();
    Nachricht()
        .feld(antwort::MarketDepth)
        .feld(kTiefeVersion)
        .feld(id)
        .feld(position)
        .feld(operation)
        .feld(side)
        .feld(price)
        .feld(size)
        .haengeAn(ausgang_);
}

void EreignisKodierer::marketDepthL2(int id, int position, const std::string& marketMaker, int operation, int side,
                                     double price, double size, bool isSmartDepth) {
    leere();
    Nachricht()
        .feld(antwort::MarketDepthL2)
        .feld(kTiefeVersion)
        .feld(id)
        .feld(position)
        .feld(marketMaker)
        .feld(operation)
        .feld(side)
        .feld(price)
        .feld(size)
        .feld(isSmartDepth)
        .haengeAn(ausgang_);
}

void EreignisKodierer::managedAccounts(const std::string& konten) {
    leere();
    Nachricht().feld(antwort::ManagedAccts).feld(kEinfachVersion).feld(konten).haengeAn(ausgang_);
}

void EreignisKodierer::updatePortfolioEx(const TwsContract& c, double position, double marketPrice,
                                         double marketValue, double averageCost, double unrealizedPNL,
                                         double realizedPNL, const std::string& accountName) {
    leere();
    Nachricht()
        .feld(antwort::PortfolioValue)
        .feld(kPortfolioVersion)
        .feld(0)  // conId
        .feld(c.symbol)
        .feld(c.secType)
        .feld(c.expiry)
        .feld(c.strike)
        .feld(c.right)
        .feld(c.multiplier)
        .feld(c.primaryExchange)
        .feld(c.currency)
        .feld(c.localSymbol)
        .feld("")  // trading class
        .feld(position)
        .feld(marketPrice)
        .feld(marketValue)
        .feld(averageCost)
        .feld(unrealizedPNL)
        .feld(realizedPNL)
        .feld(accountName)
        .haengeAn(ausgang_);
}

void EreignisKodierer::contractDetailsEx(int reqId, const TwsContractDetails& d) {
    leere();
    const TwsContract& c = d.contract;
    Nachricht n;
    n.feld(antwort::ContractData)
        .feld(reqId)
        .feld(c.symbol)
        .feld(c.secType)
        .feld(c.expiry)
        .feld(c.strike)
        .feld(c.right)
        .feld(c.exchange)
        .feld(c.currency)
        .feld(c.localSymbol)
        .feld(d.marketName)
        .feld("")  // trading class
        .feld(d.conId)
        .feld(d.minTick)
        .feld(c.multiplier)
        .feld("")  // order types
        .feld(c.exchange)  // valid exchanges
        .feld(1)   // price magnifier
        .feld(0)   // underlying conId
        .feld(d.longName)
        .feld(c.primaryExchange)
        .feld(c.expiry)  // contract month
        .feld("")
        .feld("")
        .feld("")  // industry, category, subcategory
        .feld(d.timeZoneId)
        .feld("")
        .feld("")  // trading and liquid hours
        .feld("")
        .feld(0)  // ev rule, ev multiplier
        .feld(0)  // sec id list
        .feld(0)  // agg group
        .feld("")
        .feld("")  // underlying symbol and type
        .feld("")  // market rule ids
        .feld("")  // real expiration date
        .feld("")  // stock type
        .feld(1.0)
        .feld(1.0)
        .feld(1.0)  // min size, size increment, suggested size increment
        .haengeAn(ausgang_);
    Nachricht().feld(antwort::ContractDataEnd).feld(kEinfachVersion).feld(reqId).haengeAn(ausgang_);
}

void EreignisKodierer::historicalData(int reqId, const std::string& date, double open, double high, double low,
                                      double close, double volume, int barCount, double WAP, bool) {
    leere();
    // The control's own end row is made by the reader from the message's dates.
    if (date.rfind("finished", 0) == 0) return;
    auto it = balken_.begin();
    while (it != balken_.end() && it->first != reqId) ++it;
    if (it == balken_.end()) it = balken_.insert(balken_.end(), {reqId, {}});
    it->second.push_back({date, open, high, low, close, volume, WAP, barCount});
}

void EreignisKodierer::historicalDataEnd(int reqId, const std::string& startDate, const std::string& endDate) {
    leere();
    std::vector<Balken> bars;
    for (auto it = balken_.begin(); it != balken_.end(); ++it)
        if (it->first == reqId) {
            bars = std::move(it->second);
            balken_.erase(it);
            break;
        }
    Nachricht n;
    n.feld(antwort::HistoricalData).feld(reqId).feld(startDate).feld(endDate).feld(static_cast<int>(bars.size()));
    for (const Balken& b : bars)
        n.feld(b.datum).feld(b.o).feld(b.h).feld(b.l).feld(b.c).feld(b.vol).feld(b.wap).feld(b.anzahl);
    n.haengeAn(ausgang_);
}

void dekodiereEreignis(std::string_view nutzlast, int serverVersion, TwsEreignisse& ziel, const bool* lebt) {
    auto tot = [lebt] { return lebt && !*lebt; };
    FeldLeser f(nutzlast);
    const int id = f.ganz();
    switch (id) {
        case antwort::TickPrice: {
            f.ganz();
            int ticker = f.ganz();
            int typ = f.ganz();
            double preis = f.zahl();
            std::string_view groesse = f.text();
            int maske = f.ganz();
            // Read before the first event: a handler may reuse the buffer.
            const bool mitGroesse = !groesse.empty() && groessenTyp(typ) >= 0;
            const double g = groesse.empty() ? 0 : FeldLeser(std::string(groesse) + '\0').zahl();
            ziel.tickPrice(ticker, typ, preis, maske & 1, maske & 2, maske & 4);
            if (tot()) return;
            if (mitGroesse) ziel.tickSize(ticker, groessenTyp(typ), g);
            break;
        }
        case antwort::TickSize: {
            f.ganz();
            int ticker = f.ganz();
            int typ = f.ganz();
            ziel.tickSize(ticker, typ, f.zahl());
            break;
        }
        case antwort::TickString: {
            f.ganz();
            int ticker = f.ganz();
            int typ = f.ganz();
            ziel.tickString(ticker, typ, std::string(f.text()));
            break;
        }
        case antwort::TickGeneric:  // rec_ib asks for no generic ticks; read, not passed on
            f.ganz(), f.ganz(), f.ganz(), f.zahl();
            break;
        case antwort::ErrMsg: {
            f.ganz();
            int ticker = f.ganz();
            int code = f.ganz();
            std::string text(f.text());
            std::string json;
            if (serverVersion >= kMinServerVersion && !f.amEnde()) json = f.text();
            ziel.errMsg(ticker, code, text, json);
            break;
        }
        case antwort::AcctValue: {
            f.ganz();
            std::string key(f.text()), wert(f.text()), waehrung(f.text()), konto(f.text());
            ziel.updateAccountValue(key, wert, waehrung, konto);
            break;
        }
        case antwort::PortfolioValue: {
            if (f.ganz() < kPortfolioVersion) throw ProtokollFehler("Portfolio-Nachricht zu alt");
            TwsContract c;
            f.ganz64();
            c.symbol = f.text();
            c.secType = f.text();
            c.expiry = f.text();
            c.strike = f.zahl();
            c.right = f.text();
            c.multiplier = f.text();
            c.primaryExchange = f.text();
            c.currency = f.text();
            c.localSymbol = f.text();
            f.text();
            double pos = f.zahl(), preis = f.zahl(), wert = f.zahl(), einstand = f.zahl(), offen = f.zahl(),
                   realisiert = f.zahl();
            std::string konto(f.text());
            ziel.updatePortfolioEx(c, pos, preis, wert, einstand, offen, realisiert, konto);
            break;
        }
        case antwort::NextValidId:
            f.ganz();
            ziel.nextValidId(f.ganz());
            break;
        case antwort::CurrentTime:
            f.ganz();
            ziel.currentTime(f.ganz64());
            break;
        case antwort::MarketDepth: {
            f.ganz();
            int ticker = f.ganz(), pos = f.ganz(), op = f.ganz(), seite = f.ganz();
            double preis = f.zahl(), groesse = f.zahl();
            ziel.updateMktDepth(ticker, pos, op, seite, preis, groesse);
            break;
        }
        case antwort::MarketDepthL2: {
            // Rows of single market makers: the book rec_ib records is the same.
            f.ganz();
            int ticker = f.ganz(), pos = f.ganz();
            f.text();  // market maker
            int op = f.ganz(), seite = f.ganz();
            double preis = f.zahl(), groesse = f.zahl();
            ziel.updateMktDepth(ticker, pos, op, seite, preis, groesse);
            break;
        }
        case antwort::ContractData: {
            int req = f.ganz();
            TwsContractDetails d;
            TwsContract& c = d.contract;
            c.symbol = f.text();
            c.secType = f.text();
            c.expiry = f.text();
            c.strike = f.zahl();
            c.right = f.text();
            c.exchange = f.text();
            c.currency = f.text();
            c.localSymbol = f.text();
            d.marketName = f.text();
            f.text();  // trading class
            d.conId = f.ganz64();
            d.minTick = f.zahl();
            c.multiplier = f.text();
            f.ueberspringe(2);  // order types, valid exchanges
            f.ganz();           // price magnifier
            f.ganz64();         // underlying conId
            d.longName = f.text();
            c.primaryExchange = f.text();
            f.ueberspringe(4);  // contract month, industry, category, subcategory
            d.timeZoneId = f.text();
            // The rest (hours, rules, sizes) rec_ib does not use.
            ziel.contractDetailsEx(req, d);
            break;
        }
        case antwort::HistoricalData: {
            int req = f.ganz();
            std::string von(f.text()), bis(f.text());
            int n = f.ganz();
            // Every bar is read before the first is passed on: a broken
            // message gives no half answer.
            if (n < 0 || static_cast<std::size_t>(n) > nutzlast.size() / 8) throw ProtokollFehler("unmögliche Balkenzahl");
            struct Bar {
                std::string datum;
                double o, h, l, c, vol, wap;
                int anzahl;
            };
            std::vector<Bar> bars;
            bars.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                Bar b;
                b.datum = f.text();
                b.o = f.zahl(), b.h = f.zahl(), b.l = f.zahl(), b.c = f.zahl(), b.vol = f.zahl(), b.wap = f.zahl();
                b.anzahl = f.ganz();
                bars.push_back(std::move(b));
            }
            for (const Bar& b : bars) {
                ziel.historicalData(req, b.datum, b.o, b.h, b.l, b.c, b.vol, b.anzahl, b.wap, false);
                if (tot()) return;
            }
            ziel.historicalData(req, "finished-" + von + "-" + bis, -1, -1, -1, -1, -1, -1, -1, false);
            if (tot()) return;
            ziel.historicalDataEnd(req, von, bis);
            break;
        }
        default:
            break;  // messages rec_ib does not use (contract-details end, account time, ...)
    }
}

}  // namespace vqx::tws
