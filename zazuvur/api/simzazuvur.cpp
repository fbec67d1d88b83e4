/*
 * Answers the trading API's calls from a built-in universe and a simulated market, and plays
 * quotes, status messages and logouts back to receivers. Kern holds the shared state: market,
 * universe, scripted faults, call log, queues and weak links to the subscriptions. A call logs its
 * name and may raise on a scripted fault; the data calls then demand a login. Receivers hear
 * nothing until Verarbeite runs, which empties the queues and then moves the live subscriptions
 * forward to the present. A subscription starts with a snapshot, then applies market events one by
 * one and builds a complete quote after each.
 */
#include "zazuvur/api/simzazuvur.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/deutsch.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"

namespace vqx::zazuvur::api::sim {
namespace {

std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch())
        .count();
}

// What a late turn catches up: no feed replays more than a few seconds.
constexpr std::int64_t NachholenMs = 10000;

// Pads to at least two digits, so 7 becomes "07". The callers pass hours, minutes and seconds,
// which fit the buffer easily.
std::string zweistellig(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Declared early because Kern stores weak pointers to Abo, while Abo's own code needs the complete
// Kern.
class Abo;

}  // namespace

// Owned by the session object; a subscription refers back to it weakly, and Verarbeite holds a
// second owner for the length of a turn.
struct SimZazuvur::Kern {
    Kern(simfeed::MarktEinstellungen e, SimUniversum u) : markt(e), universum(std::move(u)) {}

    simfeed::Markt markt;
    SimUniversum universum;
    SimStoerungen stoerungen;
    bool eingeloggt = false;
    std::vector<std::string> aufrufe;
    std::shared_ptr<Ereignisquelle<QuotesStatusEmpfaenger>> status =
        std::make_shared<Ereignisquelle<QuotesStatusEmpfaenger>>();
    std::shared_ptr<Ereignisquelle<LogoutEmpfaenger>> logout =
        std::make_shared<Ereignisquelle<LogoutEmpfaenger>>();
    // Weak, so the caller's pointer alone keeps a subscription alive; dropping it ends the stream,
    // and the next turn removes the entry.
    std::vector<std::weak_ptr<Abo>> abos;
    // A flag, not a queue: two MeldeLogout calls before a turn give one OnLogout, while status
    // messages are kept one by one.
    bool logoutAngekuendigt = false;
    std::vector<std::int32_t> statusmeldungen;
    std::vector<std::tuple<std::string, std::string, std::shared_ptr<const Quote>>> skripte;

    // The name is logged before the fault is checked, so a call that raises still shows in the
    // log.
    void pruefe(const char* aufruf) {
        aufrufe.emplace_back(aufruf);
        if (stoerungen.werfendeAufrufe.count(aufruf))
            ApiFehler(std::string("Die Anfrage ") + aufruf + " ist fehlgeschlagen");
    }
    void angemeldet() const {
        if (!eingeloggt) ApiFehler("Keine Sitzung: bei Zazuvur nicht angemeldet");
    }
    // The reference points into universum, which must therefore keep its instruments unchanged
    // while a caller uses it.
    const SimInstrument& instrument(std::string_view id) const {
        const SimInstrument* i = universum.finde(id);
        if (!i) ApiFehler("Das Instrument " + std::string(id) + " ist unbekannt");
        return *i;
    }
    // The source's "now": the computer's clock and the source's lead on it.
    std::int64_t jetzt() const { return jetztMs() + stoerungen.uhrVorsprungMs; }
    // Shifts only the stamp, not which events are chosen: with zeitversatzMs 5000, an event at
    // 12:00:05 is stamped 12:00:00.
    std::shared_ptr<SimZeit> zeit(std::int64_t ms) const {
        return SimZeit::ausMs(ms - stoerungen.zeitversatzMs, stoerungen.zeittextMitDatum);
    }
};

namespace {

struct Handel {
    double preis = 0;
    double groesse = 0;
    std::int64_t ms = 0;
};

// One subscription and the market state it last reported. schnappschuss fills that state, nach
// advances it by one event, and quote turns it into the object the receiver gets.
class Abo final : public RealtimeSubscription {
  public:
    // Weak, so a subscription that outlives the session can still be unsubscribed; the call is
    // then simply not logged.
    std::weak_ptr<SimZazuvur::Kern> kern;
    RealtimeRequest anfrage;
    simfeed::Instrument walk;
    bool aktiv = true;
    bool erste = true;
    std::int64_t abonniertMonoton = 0;  // when it was made (monotonic ms)
    // Market time up to which this subscription has been served; the next turn continues from
    // here.
    std::int64_t abMs = 0;
    // Empty until a trade is known.
    std::optional<Handel> handel;
    simfeed::Kurs kurs;
    std::int64_t kursMs = 0;
    // A trade and a quote are stamped once, when they are made: a clock the
    // test changes later restamps only what comes after.
    std::shared_ptr<const TimeOfDay> handelZeit, kursZeit;

    // Only clears the flag. The entry in Kern goes at the next turn, and clearing it in the middle
    // of a turn stops the remaining updates, because the delivery loop checks it for each event.
    void Unsubscribe() override {
        if (auto k = kern.lock()) k->aufrufe.emplace_back("Unsubscribe");
        aktiv = false;
    }

    std::shared_ptr<SimQuote> quote(const SimZazuvur::Kern& k) const {
        auto q = std::make_shared<SimQuote>();
        const SimStoerungen& s = k.stoerungen;
        // Without a trade the last side keeps its defaults: no price, no size and no time, so
        // LastTime raises on such a quote.
        if (handel) {
            q->last = {handel->preis, handel->groesse, true, true, handelZeit};
        }
        q->bid = {kurs.geld, kurs.geldGroesse, true, true, kursZeit};
        q->ask = {kurs.brief, kurs.briefGroesse, true, true, kursZeit};
        // The faults clear presence flags only; the numbers and the times stay in the quote.
        if (s.ohneGroessen) q->last.hatGroesse = q->bid.hatGroesse = q->ask.hatGroesse = false;
        if (s.ohneSeiten.count("Last")) q->last.hatPreis = false;
        if (s.ohneSeiten.count("Bid")) q->bid.hatPreis = false;
        if (s.ohneSeiten.count("Ask")) q->ask.hatPreis = false;
        return q;
    }

    // Sets the state in force at jetzt: the latest trade if there is one, the current quote, and
    // the time that quote dates from.
    void schnappschuss(const SimZazuvur::Kern& k, std::int64_t jetzt) {
        if (auto h = k.markt.letzterHandel(walk, jetzt)) {
            handel = Handel{h->preis, h->groesse, h->zeitMs};
            handelZeit = k.zeit(h->zeitMs);
        }
        kurs = k.markt.kurs(walk, jetzt);
        kursMs = jetzt;
        // Looks back one minute, newest event first, for the last quote change. If that minute
        // holds none, the quote is stamped with jetzt.
        const auto vorher = k.markt.ereignisse(walk, jetzt - 60000, jetzt);
        for (auto it = vorher.rbegin(); it != vorher.rend(); ++it)
            if (it->art == simfeed::Ereignisart::Kurs) {
                kursMs = it->zeitMs;
                break;
            }
        kursZeit = k.zeit(kursMs);
    }

    // The state after one market event.
    void nach(const SimZazuvur::Kern& k, const simfeed::Ereignis& e) {
        const std::int64_t kursVorher = kursMs;
        if (e.art == simfeed::Ereignisart::Handel) {
            handel = Handel{e.preis, e.groesse, e.zeitMs};
            handelZeit = k.zeit(e.zeitMs);
            // Compares with the quote of the previous event, so kurs may be overwritten only after
            // this, at the end of the method.
            if (e.kurs.geld != kurs.geld || e.kurs.brief != kurs.brief ||
                e.kurs.geldGroesse != kurs.geldGroesse || e.kurs.briefGroesse != kurs.briefGroesse)
                kursMs = e.zeitMs;
        } else {
            kursMs = e.zeitMs;
        }
        if (kursMs != kursVorher) kursZeit = k.zeit(kursMs);
        kurs = e.kurs;
    }
};

// Looks up the receiver at the moment of delivery, since an earlier callback in the same turn may
// have unsubscribed or disconnected it.
void liefere(Abo& a, const Quote& q) {
    if (!a.aktiv) return;
    if (RealtimeEvents* e = a.empfaenger()) e->OnQuoteUpdate(q, a.anfrage, std::string());
}

// Compares exact capitals; funds, bonds and the other types without a case of their own count as
// Aktie.
simfeed::Art artVon(const std::string& typ) {
    if (typ == "I") return simfeed::Art::Index;
    if (typ == "W" || typ == "C") return simfeed::Art::Option;
    return simfeed::Art::Aktie;
}

}  // namespace

// ---- Times and quotes -------------------------------------------------------------------

std::shared_ptr<SimZeit> SimZeit::ausMs(std::int64_t ms, bool mitDatum) {
    const auto punkt = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    // The offset is taken for the moment itself, not for today, so a stamp from before a clock
    // change keeps its own local time.
    const std::int64_t lokal = ms + utcAbweichungSekunden(punkt) * 1000;
    // The double modulo keeps the result within 0 to 86399999 for negative values too: -1 becomes
    // 86399999, which is 23:59:59.999. As an ordinary case, 45296789 gives 12:34:56 and 789 ms.
    const std::int64_t tagMs = ((lokal % 86400000) + 86400000) % 86400000;
    const int h = static_cast<int>(tagMs / 3600000);
    const int m = static_cast<int>(tagMs / 60000 % 60);
    const int s = static_cast<int>(tagMs / 1000 % 60);
    std::string text = zweistellig(h) + ":" + zweistellig(m) + ":" + zweistellig(s);
    if (mitDatum) {
        // Rounds down, not towards zero, for moments before 1970: -1 ms belongs to second -1, not
        // to second 0.
        const std::int64_t sekunden = (ms >= 0 ? ms : ms - 999) / 1000;
        text = datumText(oleAusUnix(sekunden)) + " " + text;
    }
    return std::make_shared<SimZeit>(h, m, s, static_cast<int>(tagMs % 1000), std::move(text));
}

std::shared_ptr<const TimeOfDay> SimQuote::zeitVon(const SimSeite& s) {
    if (!s.zeit) ApiFehler("Die Seite des Kurses hat keine Zeit");
    return s.zeit;
}

// ---- The universe -------------------------------------------------------------------------

const SimInstrument* SimUniversum::finde(std::string_view id) const {
    // The first match wins. The pointer leads into the vector and holds only as long as the vector
    // is not changed.
    for (const auto& i : instrumente)
        if (gleichOhneFall(i.Id, id)) return &i;
    return nullptr;
}

// Builds the same universe on each call: 205 shares, 26 other securities and 5 index instruments,
// followed by the member lists, which refer to the shares by id.
SimUniversum SimUniversum::standard() {
    SimUniversum u;
    u.plaetze = {
        {"ETR", true, "Xetra", true},
        {"FRA", true, "Frankfurt", true},
        {"", false, "Direkthandel", true},
        {"STU", true, "", false},
        {"BER", true, "Berlin", true},
    };
    static const char* const orte[] = {"Nord",  "Süd",  "Rhein", "Alpen", "Hansa",  "Elbe",
                                       "Main",  "Donau", "Isar", "Weser", "Ruhr",   "Spree",
                                       "Neckar", "Mosel", "Saale", "Havel"};
    static const char* const zweige[] = {
        "Bank AG",      "Chemie AG",   "Motoren AG",  "Energie AG", "Software AG",
        "Versicherung AG", "Stahl AG", "Pharma AG",   "Logistik AG", "Bau AG",
        "Handel AG",    "Telekom AG",  "Medien AG",   "Immobilien AG"};
    // 16 × 14 distinct names: the place word cycles fastest, the branch
    // moves by 3 for every round of places.
    auto aktie = [&](int i) {
        // For i = 17 this gives place 1 and branch (1 + 17) % 14 = 4: "Süd Software AG".
        return std::string(orte[i % 16]) + " " + zweige[(i / 16 + i) % 14];
    };
    constexpr int Aktien = 205;
    // Ids run from 500000 to 535292 in steps of 173, clear of the ranges from 700000 on. mitglied
    // repeats this formula, so the two must change together.
    for (int i = 0; i < Aktien; ++i)
        u.instrumente.push_back({std::to_string(500000 + i * 173), aktie(i), "S", simfeed::Art::Aktie});
    // Names each security after an existing share, seven apart: the second warrant is 700001,
    // "Call Donau Pharma AG 12/26".
    auto weitere = [&](const char* typ, int basis, const std::string& vorsatz,
                       const std::string& nachsatz, int anzahl) {
        for (int i = 0; i < anzahl; ++i)
            u.instrumente.push_back({std::to_string(basis + i), vorsatz + aktie(i * 7) + nachsatz,
                                     typ, artVon(typ)});
    };
    weitere("W", 700000, "Call ", " 12/26", 6);
    weitere("C", 710000, "Bonus-Zertifikat ", "", 6);
    weitere("F", 720000, "Fonds ", "", 4);
    weitere("U", 730000, "Genussschein ", "", 3);
    weitere("B", 740000, "Anleihe ", " 2030", 4);
    weitere("X", 750000, "ETF ", " Welt", 3);
    // The instruments carry the suffix " Index" in their names; the member lists below use the
    // bare name, and GetIndexMembers looks for that one.
    static const char* const indexnamen[] = {"Dax30", "TecDax30", "EuroStoxx50", "SDax", "MDax"};
    for (int i = 0; i < 5; ++i)
        u.instrumente.push_back(
            {std::to_string(846900 + i), std::string(indexnamen[i]) + " Index", "I", simfeed::Art::Index});

    // i must stay below Aktien, otherwise the id names no instrument of the universe.
    auto mitglied = [&](int i, const char* platz) {
        return Instrument{std::to_string(500000 + i * 173), platz, "1"};
    };
    // Takes the list by value, so m can be cleared and filled again after each call.
    auto index = [&](const char* name, std::vector<Instrument> m) {
        u.indizes.push_back({name, std::move(m)});
    };
    std::vector<Instrument> m;
    for (int i = 0; i < 30; ++i) m.push_back(mitglied(i, "ETR"));
    index("Dax30", m);
    m.clear();
    // Shares 20 to 29 are in the Dax30 as well, so one id can appear in two indices.
    for (int i = 20; i < 50; ++i) m.push_back(mitglied(i, "ETR"));
    index("TecDax30", m);
    m.clear();
    // 15 Dax30 shares at ETR and the last 35 shares at FRA make 50 members, the one list with two
    // trading places.
    for (int i = 0; i < 15; ++i) m.push_back(mitglied(i, "ETR"));
    for (int i = 170; i < 205; ++i) m.push_back(mitglied(i, "FRA"));
    index("EuroStoxx50", m);
    m.clear();
    for (int i = 100; i < 170; ++i) m.push_back(mitglied(i, "ETR"));
    index("SDax", m);
    m.clear();
    for (int i = 50; i < 100; ++i) m.push_back(mitglied(i, "ETR"));
    index("MDax", m);
    return u;
}

// ---- The API ------------------------------------------------------------------------------

SimZazuvur::SimZazuvur(simfeed::MarktEinstellungen e, SimUniversum u)
    : kern_(std::make_shared<Kern>(e, std::move(u))) {}

// Defined here because the header only declares QTimer, and destroying takt_ needs the complete
// type.
SimZazuvur::~SimZazuvur() = default;

SimStoerungen& SimZazuvur::stoerungen() { return kern_->stoerungen; }
const SimUniversum& SimZazuvur::universum() const { return kern_->universum; }
const simfeed::Markt& SimZazuvur::markt() const { return kern_->markt; }
const std::vector<std::string>& SimZazuvur::aufrufe() const { return kern_->aufrufe; }

// Builds the name that selects the walk, such as "ZAZ 500000@ETR". The place is put in capitals
// and the id comes from the universe, so the caller's spelling does not lead to a different walk.
simfeed::Instrument SimZazuvur::instrument(const SimInstrument& i, std::string_view platz) {
    return {"ZAZ " + i.Id + "@" + gross(platz), i.art};
}

int SimZazuvur::aktiveAbos() const {
    int n = 0;
    for (const auto& w : kern_->abos)
        if (auto a = w.lock(); a && a->aktiv) ++n;
    return n;
}

// The argument is not used. A refused login returns normally and also ends a session that was
// open; a raised one leaves the login state as it was.
void SimZazuvur::LoginWithAddOnName(const std::string&) {
    kern_->pruefe("LoginWithAddOnName");
    if (kern_->stoerungen.loginWirft) ApiFehler("Die Anmeldung bei Zazuvur ist fehlgeschlagen");
    kern_->eingeloggt = !kern_->stoerungen.loginVerweigert;
}

bool SimZazuvur::IsLoggedIn() const {
    kern_->aufrufe.emplace_back("IsLoggedIn");
    if (kern_->stoerungen.werfendeAufrufe.count("IsLoggedIn"))
        ApiFehler("Die Anfrage IsLoggedIn ist fehlgeschlagen");
    return kern_->eingeloggt;
}

// Raises no OnLogout; that event comes from MeldeLogout. Subscriptions stay registered and go on
// after a new login.
void SimZazuvur::Logout() {
    kern_->pruefe("Logout");
    if (!kern_->stoerungen.logoutWirkungslos) kern_->eingeloggt = false;
}

// Needs no login, so a receiver can be connected before the session starts.
std::shared_ptr<Ereignisquelle<QuotesStatusEmpfaenger>> SimZazuvur::QuotesStatusEvents() {
    kern_->pruefe("QuotesStatusEvents");
    return kern_->status;
}

std::shared_ptr<Ereignisquelle<LogoutEmpfaenger>> SimZazuvur::LogoutEvents() {
    kern_->pruefe("LogoutEvents");
    return kern_->logout;
}

std::shared_ptr<RealtimeRequest> SimZazuvur::NewRealtimeRequest() {
    kern_->pruefe("NewRealtimeRequest");
    kern_->angemeldet();
    return std::make_shared<RealtimeRequest>();
}

std::shared_ptr<RealtimeSubscription> SimZazuvur::SubscribeRealtime(const RealtimeRequest& anfrage) {
    kern_->pruefe("SubscribeRealtime");
    kern_->angemeldet();
    // An unknown id, an empty place or a scripted refusal gives nullptr, not an error. The place
    // is not checked against the list of places, and abgelehnteIds must match the request's
    // spelling exactly.
    const SimInstrument* i = kern_->universum.finde(anfrage.Id);
    if (!i || anfrage.TradingPlace.empty() || kern_->stoerungen.abgelehnteIds.count(anfrage.Id))
        return nullptr;
    auto abo = std::make_shared<Abo>();
    abo->kern = kern_;
    abo->anfrage = anfrage;
    abo->walk = instrument(*i, anfrage.TradingPlace);
    // Measured on the monotonic clock, so moving the wall clock does not shorten or lengthen the
    // wait for the first update.
    abo->abonniertMonoton = monotonMs();
    kern_->abos.push_back(abo);
    return abo;
}

std::shared_ptr<Liste<TradingPlace>> SimZazuvur::TradingPlaces() {
    kern_->pruefe("TradingPlaces");
    kern_->angemeldet();
    std::vector<std::shared_ptr<TradingPlace>> r;
    // Hands out copies, so a caller that changes a place does not change the universe.
    for (const auto& p : kern_->universum.plaetze) r.push_back(std::make_shared<TradingPlace>(p));
    return std::make_shared<Vektorliste<TradingPlace>>(std::move(r));
}

std::shared_ptr<IndexRequest> SimZazuvur::NewIndexRequest() {
    kern_->pruefe("NewIndexRequest");
    kern_->angemeldet();
    return std::make_shared<IndexRequest>();
}

std::shared_ptr<Liste<IndexMember>> SimZazuvur::GetIndexMembers(const IndexRequest& anfrage) {
    kern_->pruefe("GetIndexMembers");
    kern_->angemeldet();
    for (const auto& index : kern_->universum.indizes) {
        if (!gleichOhneFall(index.name, anfrage.IndexName)) continue;
        std::vector<std::shared_ptr<IndexMember>> r;
        for (const auto& m : index.mitglieder) {
            auto mitglied = std::make_shared<IndexMember>();
            mitglied->Instrument = std::make_shared<Instrument>(m);
            r.push_back(std::move(mitglied));
        }
        // Counts from 1: Item(1) is the first member and Item(0) raises.
        return std::make_shared<Vektorliste<IndexMember>>(std::move(r), 1);
    }
    ApiFehler("Der Index " + anfrage.IndexName + " ist unbekannt");
}

std::shared_ptr<InstrumentList> SimZazuvur::NewInstrumentList() {
    kern_->pruefe("NewInstrumentList");
    kern_->angemeldet();
    return std::make_shared<InstrumentList>();
}

std::shared_ptr<InstrumentQuery> SimZazuvur::NewInstrumentQuery() {
    kern_->pruefe("NewInstrumentQuery");
    kern_->angemeldet();
    return std::make_shared<InstrumentQuery>();
}

std::shared_ptr<Liste<InstrumentDetail>> SimZazuvur::GetInstrumentDetails(const InstrumentList& liste) {
    kern_->pruefe("GetInstrumentDetails");
    kern_->angemeldet();
    std::vector<std::shared_ptr<InstrumentDetail>> r;
    for (std::int32_t p = 0; p < liste.Count(); ++p) {
        const auto abfrage = liste.Item(p);
        auto d = std::make_shared<InstrumentDetail>();
        // A null query still yields a detail, with an empty id, so that positions match the
        // request. An unknown id likewise stays in the list, without a name.
        d->Id = abfrage ? abfrage->Id : std::string();
        if (const SimInstrument* i = kern_->universum.finde(d->Id)) d->Name = i->Name;
        r.push_back(std::move(d));
    }
    return std::make_shared<Vektorliste<InstrumentDetail>>(std::move(r));
}

std::shared_ptr<SearchRequest> SimZazuvur::NewSearchRequest() {
    kern_->pruefe("NewSearchRequest");
    kern_->angemeldet();
    return std::make_shared<SearchRequest>();
}

// Finds the text anywhere in the name or the id, ignoring case, and returns hits in universe order
// without a limit. With type "W", the text "donau" finds 700001. An empty text matches each
// instrument of the requested type.
std::shared_ptr<Liste<SearchHit>> SimZazuvur::Search(const SearchRequest& anfrage) {
    kern_->pruefe("Search");
    kern_->angemeldet();
    const std::string gesucht = klein(anfrage.SearchText);
    std::vector<std::shared_ptr<SearchHit>> r;
    for (const auto& i : kern_->universum.instrumente) {
        if (!anfrage.SecurityType.empty() && !gleichOhneFall(i.SecurityType, anfrage.SecurityType))
            continue;
        if (klein(i.Name).find(gesucht) == std::string::npos &&
            klein(i.Id).find(gesucht) == std::string::npos)
            continue;
        r.push_back(std::make_shared<SearchHit>(SearchHit{i.Id, i.Name}));
    }
    return std::make_shared<Vektorliste<SearchHit>>(std::move(r));
}

std::shared_ptr<DayTradesRequest> SimZazuvur::NewDayTradesRequest() {
    kern_->pruefe("NewDayTradesRequest");
    kern_->angemeldet();
    return std::make_shared<DayTradesRequest>();
}

std::shared_ptr<DayTrades> SimZazuvur::GetDayTrades(const DayTradesRequest& anfrage) {
    kern_->pruefe("GetDayTrades");
    kern_->angemeldet();
    // Unlike SubscribeRealtime, an unknown id raises here.
    const SimInstrument& i = kern_->instrument(anfrage.Id);
    const std::int64_t jetzt = kern_->jetzt();
    // The source's day.
    const double heute = std::floor(oleAusUnix((jetzt >= 0 ? jetzt : jetzt - 999) / 1000));
    // Turns the whole day number back into a moment. The query starts one millisecond earlier,
    // which keeps a trade at exactly midnight inside the range.
    const std::int64_t mitternachtMs = unixAusOle(heute) * 1000;
    std::vector<std::shared_ptr<DayTrade>> r;
    for (const auto& e :
         kern_->markt.ereignisse(instrument(i, anfrage.TradingPlace), mitternachtMs - 1, jetzt)) {
        if (e.art != simfeed::Ereignisart::Handel) continue;
        auto t = std::make_shared<DayTrade>();
        // Uses the event's own time; zeitversatzMs does not apply to this list.
        t->Time = SimZeit::ausMs(e.zeitMs, kern_->stoerungen.zeittextMitDatum);
        t->Price = e.preis;
        // Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3.
        t->Volume = static_cast<std::int32_t>(std::llround(e.groesse));
        r.push_back(std::move(t));
    }
    // Swaps neighbours, so trades 1 2 3 4 5 come out as 2 1 4 3 5. Writing the test as p + 1 <
    // size keeps an empty list from underflowing.
    if (kern_->stoerungen.tageslisteUnsortiert)
        for (std::size_t p = 0; p + 1 < r.size(); p += 2) std::swap(r[p], r[p + 1]);
    auto liste = std::make_shared<DayTrades>(std::move(r));
    if (!kern_->stoerungen.tageslisteOhneDatum) {
        // The date of the source's day, which near midnight can differ from the computer's when
        // uhrVorsprungMs is set.
        const Datumsteile d = teileAusOle(heute);
        liste->HasDate = true;
        liste->Year = d.jahr;
        liste->Month = d.monat;
        liste->Day = d.tag;
    }
    return liste;
}

// ---- Events -------------------------------------------------------------------------------

void SimZazuvur::MeldeLogout() { kern_->logoutAngekuendigt = true; }

void SimZazuvur::MeldeQuotesStatus(std::int32_t status) { kern_->statusmeldungen.push_back(status); }

// quote must not be null, since the turn dereferences it for a matching subscription. It goes out
// even without a login or before the first snapshot, and is dropped if no subscription matches.
void SimZazuvur::SendeQuote(const std::string& id, const std::string& platz,
                            std::shared_ptr<const Quote> quote) {
    kern_->skripte.emplace_back(id, platz, std::move(quote));
}

void SimZazuvur::StarteTakt(int ms) {
    // Connected once; a further call only restarts the timer with the new interval. A second
    // connection would run two turns per tick.
    if (!takt_) {
        takt_ = std::make_unique<QTimer>();
        QObject::connect(takt_.get(), &QTimer::timeout, [this] { Verarbeite(); });
    }
    takt_->start(ms);
}

// Order matters: status messages, logout, scripted quotes, then the market. A logout announced for
// this turn therefore also stops its market updates, unless a receiver logs in again.
void SimZazuvur::Verarbeite() {
    // The kernel stays alive for the turn whatever a receiver does.
    const std::shared_ptr<Kern> k = kern_;
    const std::int64_t jetzt = k->jetzt();

    // The queue is emptied before the receivers run, so a message they add waits for the next
    // turn.
    for (const std::int32_t s : std::exchange(k->statusmeldungen, {}))
        if (QuotesStatusEmpfaenger* e = k->status->empfaenger()) e->OnQuotesStatusChange(s);
    // The login state falls before OnLogout, so a receiver that asks IsLoggedIn gets false.
    if (std::exchange(k->logoutAngekuendigt, false)) {
        k->eingeloggt = false;
        if (LogoutEmpfaenger* e = k->logout->empfaenger()) e->OnLogout();
    }

    // Strong pointers keep the subscriptions alive while receivers run, even if one releases its
    // own. A subscription made inside a quote callback goes into k->abos, not into this list, and
    // starts next turn.
    std::vector<std::shared_ptr<Abo>> abos;
    for (const auto& w : k->abos)
        if (auto a = w.lock(); a && a->aktiv) abos.push_back(std::move(a));
    k->abos.assign(abos.begin(), abos.end());

    for (auto& [id, platz, quote] : std::exchange(k->skripte, {}))
        for (const auto& a : abos)
            if (gleichOhneFall(a->anfrage.Id, id) && gleichOhneFall(a->anfrage.TradingPlace, platz))
                liefere(*a, *quote);

    // Without a login the subscriptions remain registered but their abMs stands still; after a new
    // login they catch up within the usual limit.
    if (!k->eingeloggt) return;
    for (const auto& a : abos) {
        if (!a->aktiv) continue;
        if (a->erste) {
            if (monotonMs() - a->abonniertMonoton < k->stoerungen.lieferbeginnMs) continue;
            a->erste = false;
            a->schnappschuss(*k, jetzt);
            // The snapshot already covers the market up to jetzt, so later turns begin there.
            a->abMs = jetzt;
            liefere(*a, *a->quote(*k));
            continue;
        }
        // With abMs 100000 and jetzt 125000 the turn starts at 115000, and what lies before is
        // skipped. This has to be read before abMs moves on.
        const std::int64_t von = std::max(a->abMs, jetzt - NachholenMs);
        // The maximum stops a clock set back from moving abMs back, which would deliver the same
        // events twice.
        a->abMs = std::max(a->abMs, jetzt);
        for (const auto& e : k->markt.ereignisse(a->walk, von, jetzt)) {
            // Checked for each event because the receiver may unsubscribe or log out during
            // delivery. The rest of the span is then lost, as abMs has already moved past it.
            if (!a->aktiv || !k->eingeloggt) break;
            a->nach(*k, e);
            liefere(*a, *a->quote(*k));
        }
    }
}

}  // namespace vqx::zazuvur::api::sim
