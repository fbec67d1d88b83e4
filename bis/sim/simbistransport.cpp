/*
 * Plays the quote server behind the transport calls. Senden stores requests, and nothing happens
 * to them until Verarbeite runs a turn: it delivers scripted messages, answers the stored requests
 * and then sends the quotes that fell due. Answers land in one queue per slot, from which
 * Empfangen takes a message at a time; messages for a slot that is not open are dropped. A
 * subscription becomes a stream with a time mark, and each turn sends the market events between
 * that mark and the turn's moment. Live quotes, price lists and tick history draw on the same
 * market object.
 */
#include "bis/sim/simbistransport.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "quotebridge/quotebridge.h"
#include "simfeed/musterwerte.h"

namespace vqx::bis::sim {
namespace {

using Schluessel = std::tuple<std::int16_t, std::int32_t, std::int16_t, std::int16_t>;

std::int64_t jetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch())
        .count();
}

// Division that rounds down below zero too, for a positive schritt: -1 by 1000 gives (-1 - 999) /
// 1000 = -1, where plain division gives 0 and would put two seconds into one around zero.
std::int64_t abrunden(std::int64_t wert, std::int64_t schritt) {
    return wert >= 0 ? wert / schritt : (wert - schritt + 1) / schritt;
}

// The whole text must be a number that fits T, so an empty text, "12a" or a leading blank fails.
// After a failure wert may still have changed ("12a" leaves 12), so callers must drop the entry.
template <class T>
bool ganz(const std::string& s, T& wert) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), wert);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

}  // namespace

// The key names the events; the short symbol names the sample entry whose
// level and walk the price follows (simfeed/musterwerte.h).
simfeed::Instrument SimTitel::instrument() const {
    return {"BIS-" + std::to_string(Handelsplatz) + "-" + std::to_string(SymbolNr) + "-" +
                std::to_string(Kontraktcode1) + "-" + std::to_string(Kontraktcode2),
            art, symbol};
}

// Packs the year's last digit and the month of a quarterly expiry; a heute of 0 or less means
// today. December 2025 gives 5 * 12 + 12 = 72, and March 2026 gives 6 * 12 + 3 = 75. The codes
// repeat after ten years.
std::int16_t Quartalscode(int quartal, bool us, double heute) {
    const simfeed::Verfall v = simfeed::Quartalsverfall(heute > 0 ? heute : oleHeute(), quartal);
    const int ziffer = v.jahr % 10;
    if (!us) return static_cast<std::int16_t>(ziffer * 12 + v.monat);
    // The index needs a month of 3, 6, 9 or 12. December picks 'Z', and with digit 5 the code is
    // 90 * 256 + 53 = 23093: the letter in the high byte, the digit in the low one.
    const char monat = "HMUZ"[(v.monat - 3) / 3];
    return static_cast<std::int16_t>(monat * 256 + '0' + ziffer);
}

// All four parts must match, as one SymbolNr is listed at several places. The result points into
// titel and streams keep it, so titel must not be changed once there are subscriptions.
const SimTitel* SimUniversum::finde(std::int16_t hp, std::int32_t nr, std::int16_t k1,
                                    std::int16_t k2) const {
    for (const auto& t : titel)
        if (t.Handelsplatz == hp && t.SymbolNr == nr && t.Kontraktcode1 == k1 &&
            t.Kontraktcode2 == k2)
            return &t;
    return nullptr;
}

SimUniversum SimUniversum::standard(double heute) {
    using simfeed::Art;
    // The contract codes follow the date, so the futures and the option stay unexpired whenever
    // the simulation runs. In the table Kontraktcode1 holds the expiry and Kontraktcode2 the price
    // code, 1234 for the call at 12,34.
    const std::int16_t front = Quartalscode(0, false, heute), naechster = Quartalscode(1, false, heute);
    SimUniversum u;
    u.titel = {
        {3, 846959, 0, 0, "MMO", "Muster Motoren AG", Art::Aktie},
        {3, 716460, 0, 0, "BSW", "Beispiel Software AG", Art::Aktie},
        {3, 840400, 0, 0, "AVS", "Alpha Versicherung AG", Art::Aktie},
        {3, 514000, 0, 0, "NBK", "Nordbank AG", Art::Aktie},
        {2, 846959, 0, 0, "MMO", "Muster Motoren AG", Art::Aktie},
        {2, 723610, 0, 0, "SWE", "Stadtwerke Elektro AG", Art::Aktie},
        {15, 723610, 0, 0, "SWE", "Stadtwerke Elektro AG", Art::Aktie},
        {6, 846900, 0, 0, "DLX", "Deutscher Leitindex", Art::Index},
        {6, 31100, 0, 0, "UKX", "Britischer Leitindex", Art::Index},
        {1, 965264, front, 0, "FDLX", "Leitindex-Future", Art::Future},
        {1, 965264, naechster, 0, "FDLX", "Leitindex-Future", Art::Future},
        {1, 846959, front, 1234, "OMMO", "Muster Motoren Call 12,34", Art::Option},
        {48, 907689, 0, 0, "BCMP", "Beispiel Computer Inc.", Art::Aktie},
        {45, 4711, Quartalscode(0, true, heute), 0, "ES", "US-Index-Future", Art::Future},
        {343, 870747, 0, 0, "SLK", "Schweizer Lebensmittel AG", Art::Aktie},
    };
    return u;
}

SimBisTransport::SimBisTransport(simfeed::MarktEinstellungen e, SimUniversum u)
    : markt_(e), universum_(std::move(u)), letzteRundeMs_(jetztMs()) {}

// The four transport calls run this before anything else, so a call that is set to throw leaves
// slots, queues and requests as they were.
void SimBisTransport::pruefe(const char* aufruf) const {
    if (stoerungen_.werfendeAufrufe.count(aufruf))
        throw Laufzeitfehler(-2147467259, "Automatisierungsfehler", "BISTransport");
}

// A negative code set for the slot wins over the real checks; a code of 0 or more is ignored.
// Otherwise a number outside 0 to 255 gives -1 and a slot that is already open gives -3. A failed
// call does not open the slot.
std::int32_t SimBisTransport::Oeffnen(std::int32_t s, std::int32_t) {
    pruefe("Oeffnen");
    if (auto it = stoerungen_.oeffnen.find(s); it != stoerungen_.oeffnen.end() && it->second < 0)
        return it->second;
    if (s < 0 || s > 255) return -1;
    if (!offen_.insert(s).second) return -3;
    return 0;
}

// Messages still waiting are dropped, so a reopened slot starts empty. Streams that answer to this
// slot live on: their marks keep moving, and what falls due while it is closed is lost. Closing a
// slot that is not open also returns 0.
std::int32_t SimBisTransport::Schliessen(std::int32_t s) {
    pruefe("Schliessen");
    offen_.erase(s);
    warteschlangen_.erase(s);
    return 0;
}

// Returns -1 for a closed slot or a length outside header size to HoechsteLaenge, 0 for a refused
// request and otherwise the full length. The length check must precede reading the header and the
// subtraction for the payload.
std::int32_t SimBisTransport::Senden(std::int32_t s, const std::uint8_t* daten,
                                     std::int32_t laenge) {
    pruefe("Senden");
    if (!offen_.count(s) || laenge < Kopflaenge || laenge > HoechsteLaenge) return -1;
    SimAnfrage a;
    a.slot = s;
    a.kopf = BISNachrichtenkopf::lese(daten);
    a.nutzlast.assign(reinterpret_cast<const char*>(daten) + Kopflaenge,
                      static_cast<std::size_t>(laenge - Kopflaenge));
    a.angenommen = !stoerungen_.sendenVerweigert.count(s);
    // The log grows to twice MaxAnfragen before its older half goes in one step, so the cost of
    // shifting is spread over many requests. Positions in the log are therefore not lasting.
    if (anfragen_.size() >= 2 * MaxAnfragen)
        anfragen_.erase(anfragen_.begin(), anfragen_.begin() + std::ptrdiff_t(MaxAnfragen));
    // Refused requests are logged as well, with angenommen false, but do not reach the list that
    // Verarbeite answers.
    anfragen_.push_back(a);
    if (!a.angenommen) return 0;
    unbeantwortet_.push_back(std::move(a));
    return laenge;
}

// Returns -1 for a closed slot, 0 when nothing waits, else the number of bytes copied. The message
// leaves the queue even when hoechstens cuts it short, so the buffer should hold HoechsteLaenge
// bytes.
std::int32_t SimBisTransport::Empfangen(std::int32_t s, std::uint8_t* puffer,
                                        std::int32_t hoechstens) {
    pruefe("Empfangen");
    if (!offen_.count(s)) return -1;
    auto it = warteschlangen_.find(s);
    if (it == warteschlangen_.end() || it->second.empty()) return 0;
    const auto& n = it->second.front();
    const auto laenge = static_cast<std::int32_t>(
        std::min<std::size_t>(n.size(), static_cast<std::size_t>(std::max(hoechstens, 0))));
    if (laenge > 0) std::memcpy(puffer, n.data(), static_cast<std::size_t>(laenge));
    it->second.pop_front();
    return laenge;
}

std::size_t SimBisTransport::wartend(std::int32_t s) const {
    auto it = warteschlangen_.find(s);
    return it == warteschlangen_.end() ? 0 : it->second.size();
}

// The slot is checked at the next Verarbeite, not here: a message may be queued before its slot
// opens, but is dropped if the slot is still closed at that turn.
void SimBisTransport::Einreihen(std::vector<std::uint8_t> nachricht, std::int16_t s) {
    skripte_.emplace_back(s, std::move(nachricht));
}

void SimBisTransport::SendeNeuinitialisierung(std::string_view nutzlast) {
    Einreihen(baueNachricht({slot::Eigener, 0, 0, nachrichtentyp::Neuinitialisierung}, nutzlast));
}

// Looks for the text anywhere in the title's name, without regard to letter case; the symbol is
// not searched. An empty text is found in every name, and a search without hits still sends an
// answer with no lines.
void SimBisTransport::SendeSuchergebnis(std::int32_t untercode, std::string_view text) {
    std::vector<Suchergebniszeile> zeilen;
    const std::string gesucht = klein(text);
    for (const auto& t : universum_.titel)
        if (klein(t.name).find(gesucht) != std::string::npos)
            zeilen.push_back({t.Handelsplatz, t.SymbolNr, t.symbol, t.name});
    Einreihen(baueSuchantwort(slot::Eigener, untercode, zeilen));
}

void SimBisTransport::Verarbeite() {
    // The market's moment is the PC clock less pcVorausMs: with 2000 the server lives two seconds
    // behind the PC.
    const std::int64_t jetzt = jetztMs() - pcVorausMs;
    for (auto& [s, n] : skripte_)
        if (offen_.count(s)) warteschlangen_[s].push_back(std::move(n));
    skripte_.clear();
    auto anfragen = std::move(unbeantwortet_);
    unbeantwortet_.clear();
    // While mute, the requests just taken are lost and the marks move up to now, so the quotes of
    // the silent time are not sent later. Scripted messages have already been queued above. The
    // max keeps a mark from moving back when the clock does.
    if (stoerungen_.stumm) {
        for (auto& [k, strom] : stroeme_) strom.abMs = std::max(strom.abMs, jetzt);
        letzteRundeMs_ = jetzt;
        return;
    }
    // Must be set before the requests are handled: new streams start at this moment, and price
    // lists and history end at it.
    letzteRundeMs_ = jetzt;
    // A history request that waits keeps the later ones behind it.
    std::int64_t arbeit = ArbeitJeRunde;
    std::vector<SimAnfrage> warten;
    for (auto& a : anfragen) {
        const bool historie = a.slot == slot::Historie;
        // Just history requests can end up in warten, so a non-empty list means an earlier one is
        // held back. The test stands first so that bearbeite is not even called for the later
        // ones; other requests still go through.
        if ((historie && !warten.empty()) || !bearbeite(a, arbeit)) warten.push_back(std::move(a));
    }
    // Put back in their old order, so the next turn begins with the request that has waited
    // longest.
    unbeantwortet_.insert(unbeantwortet_.begin(), std::make_move_iterator(warten.begin()),
                          std::make_move_iterator(warten.end()));
    streame(jetzt, ArbeitJeRunde);
}

// False means "ask again next turn" and comes only from a history request whose volume is not
// summed yet. Requests that cannot be read, or whose type, subcode and slot do not fit together,
// count as done and get no answer.
bool SimBisTransport::bearbeite(const SimAnfrage& a, std::int64_t& arbeit) {
    if (a.kopf.Nachrichtentyp == nachrichtentyp::Anfrage && a.slot == slot::Anfragen) {
        // The text ends with its terminator; the server reads up to it.
        auto inhalt = leseAnfragetext(a.nutzlast);
        if (!inhalt) return true;
        if (a.kopf.Untercode == untercode::Abonnement) {
            // The reply slot stands in the message header, so it is added to each entry as a fifth
            // field, which abonniere then checks along with the other four.
            for (auto& e : inhalt->eintraege) e.push_back(std::to_string(a.kopf.Antwortslot));
            abonniere(inhalt->eintraege);
        } else if (a.kopf.Untercode == untercode::Kursliste) {
            beantworteKursliste(a, inhalt->eintraege);
        }
    } else if (a.kopf.Nachrichtentyp == nachrichtentyp::Historie && a.slot == slot::Historie &&
               a.kopf.Untercode == untercode::Historienanfrage) {
        if (auto h = leseHistorienanfrage(a.nutzlast)) return beantworteHistorie(a, *h, arbeit);
    }
    return true;
}

// Entries with a wrong field count or a bad number are skipped singly; the rest of the request
// still counts.
void SimBisTransport::abonniere(const std::vector<std::vector<std::string>>& eintraege) {
    for (const auto& e : eintraege) {
        std::int16_t feld = 0, k1 = 0, k2 = 0, antwort = slot::Eigener;
        std::int32_t nr = 0;
        if (e.size() != 5 || !ganz(e[0], feld) || !ganz(e[1], nr) || !ganz(e[2], k1) ||
            !ganz(e[3], k2) || !ganz(e[4], antwort))
            continue;
        // Noted before the title is looked up, so abos_ also holds subscriptions to unknown
        // titles.
        abos_.insert({feld, nr, k1, k2});
        // A depth field number leads back to its base place, so the base quotes and all depth
        // levels of a title share one stream and one time mark.
        const auto tiefe = TiefenfeldZuordnung(feld);
        const std::int16_t basis = tiefe ? tiefe->basis : feld;
        const SimTitel* titel = universum_.finde(basis, nr, k1, k2);
        if (!titel) continue;
        auto [it, neu] = stroeme_.try_emplace(Schluessel{basis, nr, k1, k2});
        Strom& s = it->second;
        // A new stream starts at this turn's moment and sends nothing older. A repeated
        // subscription keeps the mark, so no event is sent twice or left out.
        if (neu) {
            s.titel = titel;
            s.abMs = letzteRundeMs_;
        }
        // The latest subscription decides the slot for the whole stream, including levels
        // subscribed earlier through another slot.
        s.antwortslot = antwort;
        if (tiefe)
            s.tiefenfelder[tiefe->ebene] = feld;
        else
            s.basis = true;
    }
}

// Server clock time as HHMMSS: 09:05:07 gives 90507. Seconds are cut, not rounded, and a float
// holds values up to 235959 exactly.
float SimBisTransport::uhrzeit(std::int64_t ms) const {
    const auto t = teileAusOle(oleAusUnix(abrunden(ms + serverVersatzMs, 1000)));
    return static_cast<float>(t.stunde * 10000 + t.minute * 100 + t.sekunde);
}

// Derived from the day's volume, so live trades and history show the same figure for the same
// moment: a volume of 12345 gives 50000 + 1234 = 51234.
float SimBisTransport::offeneKontrakte(const SimTitel& t, std::int64_t ms) const {
    return static_cast<float>(
        50000 + std::floor(markt_.tagesvolumen(t.instrument(), ms, serverVersatzMs) / 10));
}

// BISStringToDate does the packing and BISDateToString the unpacking, both with the parts in the
// order year to second. Milliseconds are lost, so entpacke leads back to the start of the second.
std::uint32_t SimBisTransport::packe(std::int64_t ms) const {
    const auto t = teileAusOle(oleAusUnix(abrunden(ms + serverVersatzMs, 1000)));
    const std::int32_t teile[6] = {t.jahr, t.monat, t.tag, t.stunde, t.minute, t.sekunde};
    std::uint32_t stempel = 0;
    BISStringToDate(&stempel, teile);
    return stempel;
}

std::int64_t SimBisTransport::entpacke(std::uint32_t stempel) const {
    std::int32_t teile[6] = {};
    BISDateToString(stempel, teile);
    const double ole = oleAusTeilen({teile[0], teile[1], teile[2], teile[3], teile[4], teile[5]});
    // A stamp in the hour the clocks go back names two moments: a request
    // from it is read from the earlier one, so it loses nothing.
    return unixMsAusOle(ole, Faltung::Frueher) - serverVersatzMs;
}

// The start of the server's second that holds ms, in market time. With an offset of 300, 10800
// becomes 11100, cut to 11000, less 300 = 10700.
std::int64_t SimBisTransport::sekundeVon(std::int64_t ms) const {
    return abrunden(ms + serverVersatzMs, 1000) * 1000 - serverVersatzMs;
}

// Collects the due records of all streams, puts them in order of time and packs them by slot. The
// allowance is a copy that the streams of this turn share.
void SimBisTransport::streame(std::int64_t bisMs, std::int64_t arbeit) {
    struct Satz {
        std::int64_t zeit;
        std::int16_t slot;
        BISSchluessel schluessel;
        BISKursdaten daten;
    };
    std::vector<Satz> saetze;
    for (auto& [k, s] : stroeme_) {
        // If the clock stands still or goes back, the stream waits until time has passed its mark
        // again.
        if (bisMs <= s.abMs) continue;
        const auto inst = s.titel->instrument();
        // Trades carry the day's volume: until it is summed the quotes wait.
        if (s.basis && !markt_.bereiteTagesvolumen(inst, s.abMs + 1, arbeit, serverVersatzMs))
            continue;
        const BISSchluessel basis{s.titel->Handelsplatz, s.titel->SymbolNr, s.titel->Kontraktcode1,
                                  s.titel->Kontraktcode2};
        for (const auto& e : markt_.ereignisse(inst, s.abMs, bisMs)) {
            const float zeit = uhrzeit(e.zeitMs);
            if (s.basis) {
                BISKursdaten d = BISKursdaten::leer();
                d[BISKursdaten::Uhrzeit] = zeit;
                if (e.art == simfeed::Ereignisart::Handel) {
                    d[BISKursdaten::Letzter] = static_cast<float>(e.preis);
                    d[BISKursdaten::Umsatz] = static_cast<float>(e.groesse);
                    d[BISKursdaten::Gesamtumsatz] =
                        static_cast<float>(markt_.tagesvolumen(inst, e.zeitMs, serverVersatzMs));
                    if (s.titel->hatOffeneKontrakte())
                        d[BISKursdaten::OffeneKontrakte] = offeneKontrakte(*s.titel, e.zeitMs);
                } else {
                    d[BISKursdaten::Geld] = static_cast<float>(e.kurs.geld);
                    d[BISKursdaten::GeldVolumen] = static_cast<float>(e.kurs.geldGroesse);
                    d[BISKursdaten::Brief] = static_cast<float>(e.kurs.brief);
                    d[BISKursdaten::BriefVolumen] = static_cast<float>(e.kurs.briefGroesse);
                }
                saetze.push_back({e.zeitMs, s.antwortslot, basis, d});
            }
            // Trades bring no depth records; the book is read again at quote events.
            if (s.tiefenfelder.empty() || e.art != simfeed::Ereignisart::Kurs) continue;
            const auto buch = markt_.tiefe(inst, e.zeitMs, 10);
            for (const auto& [ebene, feld] : s.tiefenfelder) {
                const auto n = static_cast<std::size_t>(ebene);
                // A level is dropped when neither side of the book reaches it; with one side that
                // deep, the checks below handle that side alone.
                if (n >= buch.geld.size() && n >= buch.brief.size()) continue;
                auto& letzte = s.letzteTiefe[ebene];
                BISKursdaten d = BISKursdaten::leer();
                bool geaendert = false;
                // Each side is compared with what this level last sent. If the bid moves and the
                // ask stays, the record holds just Geld and GeldVolumen, and a level without
                // change sends nothing.
                if (n < buch.geld.size() && (buch.geld[n].preis != letzte.first.preis ||
                                             buch.geld[n].groesse != letzte.first.groesse)) {
                    d[BISKursdaten::Geld] = static_cast<float>(buch.geld[n].preis);
                    d[BISKursdaten::GeldVolumen] = static_cast<float>(buch.geld[n].groesse);
                    letzte.first = buch.geld[n];
                    geaendert = true;
                }
                if (n < buch.brief.size() && (buch.brief[n].preis != letzte.second.preis ||
                                              buch.brief[n].groesse != letzte.second.groesse)) {
                    d[BISKursdaten::Brief] = static_cast<float>(buch.brief[n].preis);
                    d[BISKursdaten::BriefVolumen] = static_cast<float>(buch.brief[n].groesse);
                    letzte.second = buch.brief[n];
                    geaendert = true;
                }
                if (!geaendert) continue;
                d[BISKursdaten::Uhrzeit] = zeit;
                // A depth record keeps the title's number and contract codes; its own field number
                // alone sets it apart from the base quote.
                BISSchluessel tiefe = basis;
                tiefe.Feldnummer = feld;
                saetze.push_back({e.zeitMs, s.antwortslot, tiefe, d});
            }
        }
        // Moved only after all events up to bisMs are collected, so the next turn joins on without
        // a gap.
        s.abMs = bisMs;
    }
    // The records lie stream by stream and must be merged by time. One event can give a base
    // record and several levels with the same time; the stable sort keeps them in that order.
    std::stable_sort(saetze.begin(), saetze.end(),
                     [](const Satz& a, const Satz& b) { return a.zeit < b.zeit; });
    std::map<std::int16_t, std::vector<std::pair<BISSchluessel, BISKursdaten>>> nachSlot;
    // The list is emptied even when the slot is closed; otherwise it would stay full and grow past
    // SaetzeProNachricht.
    auto abschicken = [&](std::int16_t s, std::vector<std::pair<BISSchluessel, BISKursdaten>>& v) {
        if (v.empty()) return;
        if (offen_.count(s)) warteschlangen_[s].push_back(baueKursnachricht(s, v));
        v.clear();
    };
    for (const auto& s : saetze) {
        auto& v = nachSlot[s.slot];
        v.emplace_back(s.schluessel, s.daten);
        if (protokolliereKurse) gesendet_.emplace_back(s.schluessel, s.daten);
        if (static_cast<int>(v.size()) == SaetzeProNachricht) abschicken(s.slot, v);
    }
    // Sends the part-filled messages, so no record is held over to the next turn.
    for (auto& [s, v] : nachSlot) abschicken(s, v);
}

// Answers with the titles found, priced at this turn's moment. Bad or unknown entries are left
// out, and the answer goes out even without lines.
void SimBisTransport::beantworteKursliste(const SimAnfrage& a,
                                          const std::vector<std::vector<std::string>>& eintraege) {
    std::vector<Kurslistenzeile> zeilen;
    const std::int64_t jetzt = letzteRundeMs_;
    for (const auto& e : eintraege) {
        std::int16_t hp = 0, preis = 0, verfall = 0;
        std::int32_t nr = 0;
        // Each entry lists the price code before the expiry code.
        if (e.size() != 4 || !ganz(e[0], hp) || !ganz(e[1], nr) || !ganz(e[2], preis) ||
            !ganz(e[3], verfall))
            continue;
        // The two codes change places here: the entry 1, 846959, 1234, 75 looks for Kontraktcode1
        // 75 and Kontraktcode2 1234.
        const SimTitel* t = universum_.finde(hp, nr, verfall, preis);
        if (!t) continue;
        Kurslistenzeile z;
        z.schluessel = {hp, nr, verfall, preis};
        z.symbol = t->symbol;
        z.name = t->name;
        const auto inst = t->instrument();
        const auto kurs = markt_.kurs(inst, jetzt);
        z.daten[BISKursdaten::Uhrzeit] = uhrzeit(jetzt);
        z.daten[BISKursdaten::Geld] = static_cast<float>(kurs.geld);
        z.daten[BISKursdaten::Brief] = static_cast<float>(kurs.brief);
        if (auto h = markt_.letzterHandel(inst, jetzt))
            z.daten[BISKursdaten::Letzter] = static_cast<float>(h->preis);
        zeilen.push_back(std::move(z));
        // Checks whether one more line would still fit. With a head of 20, lines of 100 and a
        // limit of 450, the fourth line gives 20 + 500 > 450 and ends the list at 420 bytes; later
        // entries get no line.
        if (Kurslistenkopf + (zeilen.size() + 1) * Kurslistenzeilenlaenge >
            static_cast<std::size_t>(HoechsteLaenge))
            break;
    }
    const auto s = a.kopf.Antwortslot;
    if (offen_.count(s)) warteschlangen_[s].push_back(baueKurslistenantwort(s, zeilen));
}

std::vector<BISTickhistoriensatz> SimBisTransport::historie(const SimTitel& t, std::uint32_t ab,
                                                            std::int64_t bisMs) const {
    return historieAb(t, entpacke(ab), bisMs, nullptr);
}

// Turns events into history records; sekunden, if given, gets one entry per record and so stays
// parallel to the result. Callers should pass the start of a server second as vonMs, since a
// second that began earlier is left out whole.
std::vector<BISTickhistoriensatz> SimBisTransport::historieAb(const SimTitel& t, std::int64_t vonMs,
                                                              std::int64_t bisMs,
                                                              std::vector<std::int64_t>* sekunden) const {
    std::vector<BISTickhistoriensatz> saetze;
    const auto inst = t.instrument();
    for (const auto& e : markt_.ereignisse(inst, vonMs - 1, bisMs)) {
        // By the moment: the packed stamps of the repeated hour come twice.
        const std::int64_t sekunde = sekundeVon(e.zeitMs);
        if (sekunde < vonMs) continue;
        const std::uint32_t stempel = packe(e.zeitMs);
        const std::size_t vorher = saetze.size();
        // Records with the same stamp are told apart by field and sign. A trade at a day's volume
        // of 5000 has 5000 in the fourth field, and its open contracts follow there as -50500. A
        // quote gives one record with prices and one with negated sizes.
        if (e.art == simfeed::Ereignisart::Handel) {
            saetze.push_back(
                {stempel, static_cast<float>(e.preis), static_cast<float>(e.groesse),
                 static_cast<float>(markt_.tagesvolumen(inst, e.zeitMs, serverVersatzMs)), -1, -1});
            if (t.hatOffeneKontrakte())
                saetze.push_back({stempel, -1, -1, -offeneKontrakte(t, e.zeitMs), -1, -1});
        } else {
            saetze.push_back({stempel, -1, -1, -1, static_cast<float>(e.kurs.geld),
                              static_cast<float>(e.kurs.brief)});
            saetze.push_back({stempel, -1, -1, -1, -static_cast<float>(e.kurs.geldGroesse),
                              -static_cast<float>(e.kurs.briefGroesse)});
        }
        if (sekunden) sekunden->insert(sekunden->end(), saetze.size() - vorher, sekunde);
    }
    return saetze;
}

// Returns false, with nothing answered or remembered, when the volume is not summed yet, so the
// same request can simply run again. An unknown title gets an answer without records.
bool SimBisTransport::beantworteHistorie(const SimAnfrage& a, const Historienanfrage& h,
                                         std::int64_t& arbeit) {
    BISTickhistorie antwort;
    antwort.Handelsplatz = h.Handelsplatz;
    antwort.SymbolNr = h.SymbolNr;
    antwort.Kontraktcode1 = h.Kontraktcode1;
    antwort.Kontraktcode2 = h.Kontraktcode2;
    const Schluessel key{h.Handelsplatz, h.SymbolNr, h.Kontraktcode1, h.Kontraktcode2};
    if (const SimTitel* t =
            universum_.finde(h.Handelsplatz, h.SymbolNr, h.Kontraktcode1, h.Kontraktcode2)) {
        // A request from the end of the previous block continues behind it,
        // at the second after that block's last moment.
        const auto ende = historienende_.find(key);
        const bool weiter = ende != historienende_.end() && ende->second.first == h.Ab;
        const std::int64_t bis = letzteRundeMs_;
        // If the last block ended at 12:00:05 and Ab is that stamp, the new one starts at
        // 12:00:06. The remembered moment is used because entpacke picks the earlier reading in
        // the repeated hour, and a request from the later one would go back an hour.
        std::int64_t von = weiter ? ende->second.second + 1000 : entpacke(h.Ab);
        // Its trades carry the day's volume: summed first, over turns if long.
        if (von <= bis &&
            !markt_.bereiteTagesvolumen(t->instrument(), von, arbeit, serverVersatzMs))
            return false;
        // From a whole second in pieces of about a block's events, so a
        // block costs what it holds whatever the rate; an hour at most, for
        // the rarest.
        const double rate = markt_.einstellungen().rate;
        // With 500 records to a block and a rate of 2 the piece is 250 seconds. Whole seconds
        // matter: each piece then ends with a second's last millisecond, and historieAb leaves out
        // no records between pieces.
        const std::int64_t stueckMs =
            1000 * std::clamp<std::int64_t>(
                       static_cast<std::int64_t>(SaetzeProHistorienblock / rate), 1, 3600);
        constexpr int Hoechstens = (HoechsteLaenge - Historienkopf) / Historiensatzlaenge;
        std::vector<BISTickhistoriensatz> saetze;
        std::vector<std::int64_t> sekunden;
        // Reads on until there is more than a block, not just a full one, so that the surplus
        // shows whether anything follows.
        while (von <= bis && static_cast<int>(saetze.size()) <= SaetzeProHistorienblock) {
            const std::int64_t stueck = std::min(bis, von + stueckMs - 1);
            auto teil = historieAb(*t, von, stueck, &sekunden);
            saetze.insert(saetze.end(), teil.begin(), teil.end());
            von = stueck + 1;
        }
        // A block ends behind all records of its last second.
        std::size_t n = std::min<std::size_t>(saetze.size(), SaetzeProHistorienblock);
        while (n > 0 && n < saetze.size() && n < static_cast<std::size_t>(Hoechstens) &&
               sekunden[n] == sekunden[n - 1])
            ++n;
        antwort.Fortsetzung = n < saetze.size() ? 1 : 0;
        saetze.resize(n);
        antwort.saetze = std::move(saetze);
        // An empty block keeps the old end, so asking again from the same stamp still continues
        // behind the last block that held records.
        if (!antwort.saetze.empty()) historienende_[key] = {antwort.saetze.back().Zeitstempel, sekunden[n - 1]};
    }
    // The count can be set 100 too high on purpose, to play a faulty server; the cap keeps it
    // within its 16-bit field.
    antwort.Satzanzahl = static_cast<std::uint16_t>(std::min<std::size_t>(
        antwort.saetze.size() + (stoerungen_.satzanzahlZuGross ? 100 : 0), 65535));
    const auto s = a.kopf.Antwortslot;
    // The answer goes to the slot named in the header, not the one the request came through. If
    // that slot is closed the answer is dropped, and the request still counts as done.
    if (offen_.count(s)) warteschlangen_[s].push_back(baueTickhistorie(s, 0, antwort));
    return true;
}

}  // namespace vqx::bis::sim
