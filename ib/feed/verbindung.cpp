// Opening the main TWS connection and telling the TWS which data to send.
#include "core/anfragetakt.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibtickdatei.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/feed/hauptfensterlogik.h"
#include "platform/text.h"

namespace vqx::IBModul {
namespace {
// Not owned, and null while no logic is registered. The functions below fetch it anew and check it
// instead of keeping it.
IB_HauptfensterLogik* g_hauptfenster = nullptr;
// The pauses between titles can let events run, and one of those may call the same function again.
// The marks turn such a nested call away.
bool g_deaktiviereLaeuft = false;
bool g_aktiviereLaeuft = false;

// An empty connection time is the sign for "not connected"; a control alone does not mean there is
// a connection.
bool verbunden(IB_HauptfensterLogik* h) {
    return h && h->HatControl() && !h->IBControl().connectionTime().empty();
}
}  // namespace

IB_HauptfensterLogik* Hauptfenster() { return g_hauptfenster; }
void SetzeHauptfenster(IB_HauptfensterLogik* logik) { g_hauptfenster = logik; }

// Splits "A\B" into exchange "A" and primary exchange "B". Without a backslash the second part is
// empty, and parts after the second are dropped.
std::pair<std::string, std::string> TeileBoersenplatz(const std::string& b) {
    auto teile = teileText(b, '\\');
    return {teile[0], teile.size() > 1 ? teile[1] : std::string()};
}

void VerbindeMitTWS() {
    auto* h = Hauptfenster();
    if (!h || !h->HatControl()) return;
    if (Optionen.IBPort <= 0) {
        NeueStatusMeldung("Fehlende Port-Angabe: Keine Verbindung zur TWS hergestellt!", true);
        return;
    }
    auto& c = h->IBControl();
    c.connect(Optionen.IBIPAdr, Optionen.IBPort, Optionen.IBLoginID, false);
    // Success is read from the connection time, not from connect() itself. Each failed call adds
    // its own status row.
    if (!c.connectionTime().empty()) {
        NeueStatusMeldung("Verbindung hergestellt um " + c.connectionTime(), false);
        if (c.serverVersion() > 0)
            NeueStatusMeldung("TWS Server Version " + std::to_string(c.serverVersion()), false);
        c.reqCurrentTime();
    } else {
        NeueStatusMeldung("Es besteht keine Verbindung zur TWS!", true);
    }
}

// An empty exchange list applies the pause option to every title, a filled one only to titles
// whose exchange is in it. Case and blanks around an entry do not count, but the whole field is
// compared: "A\B" does not match the entry "A".
void SetzeAbgeleiteteFlags(clTitelobjekt& t) {
    if (!Optionen.AufzeichnungsPauseBoersen.empty()) {
        t.AufzeichnungspauseVerwenden = false;
        const std::string boerse = klein(t.Börsenplatz);
        for (const auto& eintrag : teileText(Optionen.AufzeichnungsPauseBoersen, ','))
            if (klein(trimme(eintrag)) == boerse) {
                t.AufzeichnungspauseVerwenden = Optionen.KursAufzeichnungDeaktivieren;
                break;
            }
    } else {
        t.AufzeichnungspauseVerwenden = Optionen.KursAufzeichnungDeaktivieren;
    }
    // Currency pairs of type "cash" never wait for a trade before bid and ask are taken.
    t.TitelBidAskWartetaufLast = klein(t.Typ) == "cash" ? false : Optionen.BidAskWartetLast;
}

// Returns how many requests went out, for the caller's pacing: 0 without a control, 1 for prices,
// 2 with market depth.
std::int16_t AbonniereKurse(clTitelobjekt& t) {
    auto* h = Hauptfenster();
    if (!h || !h->HatControl()) return 0;
    auto& c = h->IBControl();
    auto [boerse, primaer] = TeileBoersenplatz(t.Börsenplatz);
    const tws::TwsTagList keine;
    std::int16_t ergebnis = 1;
    if (t.IstLokalesSymbol)
        c.reqMktDataByLocalSymbol(t.id, t.Symbol, t.Typ, boerse, primaer, t.Währung, "", false,
                                  false, keine);
    else
        c.reqMktData(t.id, t.Symbol, t.Typ, t.Laufzeit, t.Basispreis, t.Ausübungsrecht,
                     t.Multiplikator, boerse, primaer, t.Währung, "", false, false, keine);
    // A new stream: where it begins in each file is what it writes first.
    t.Abonniert();
    // The TWS sends its last trade again: after a start, or where the last
    // stream wrote none, it may be the file's last live trade.
    if (Nahtstelle* naht = t.Naht(kursart::Bezahlt))
        if (const auto letzter = LetzterLiveHandel(t)) naht->letzterDerDatei(*letzter);
    // Depth is asked for under the same id as the prices, but without the primary exchange.
    if (t.UseMarkttiefe) {
        if (t.IstLokalesSymbol)
            c.reqMktDepthByLocalSymbol(t.id, t.Symbol, t.Typ, boerse, t.Währung, 10, false, keine);
        else
            c.reqMktDepth(t.id, t.Symbol, t.Typ, t.Laufzeit, t.Basispreis, t.Ausübungsrecht,
                          t.Multiplikator, boerse, t.Währung, 10, false, keine);
        ergebnis = 2;
    }
    // Worked out anew with every subscription, so changed options reach a title when it is next
    // subscribed.
    SetzeAbgeleiteteFlags(t);
    return ergebnis;
}

// The count goes in and out: it starts with the requests already sent and comes back with the
// cancellations added, so a following AktiviereAlleTitel can go on from there. A nested call
// leaves it unchanged.
void DeaktiviereAlleTitel(std::int32_t& anzahl) {
    if (g_deaktiviereLaeuft) return;
    g_deaktiviereLaeuft = true;
    Anfragetakt takt(anzahl);
    for (const auto& t : Titelsammlung.alle()) {
        try {
            // Comes before the check below, so inactive titles and those without a connection end
            // their subscription as well.
            t->EndeAbo();
            takt.vorTitel();
            auto* h = Hauptfenster();  // the wait may have replaced or closed it
            if (!t->Aktiv() || !verbunden(h)) continue;
            h->IBControl().cancelMktData(t->id);
            takt.zaehle(1);
            // The depth cancellation is a request of its own, so such a title counts 2.
            if (t->UseMarkttiefe) {
                h->IBControl().cancelMktDepth(t->id, false);
                takt.zaehle(1);
            }
        } catch (...) {
            // The next title goes on.
        }
    }
    anzahl = takt.anzahl();
    // Reached even if single titles fail, because their exceptions end inside the loop. A mark
    // left set would block every later call.
    g_deaktiviereLaeuft = false;
}

void AktiviereAlleTitel(std::int32_t anzahl) {
    if (g_aktiviereLaeuft) return;
    g_aktiviereLaeuft = true;
    Anfragetakt takt(anzahl);
    for (const auto& t : Titelsammlung.alle()) {
        try {
            takt.vorTitel();
            if (!t->Aktiv() || !verbunden(Hauptfenster())) continue;
            // Counts what was really sent; when the call throws, nothing is added.
            takt.zaehle(AbonniereKurse(*t));
        } catch (...) {
            // A title whose subscription fails adds nothing.
        }
    }
    g_aktiviereLaeuft = false;
}

void FordereKontodatenAn() {
    auto* h = Hauptfenster();
    if (!h || !h->HatControl()) return;
    // One empty name means a single request that names no account. A list such as "A, B" becomes
    // two requests, with the blanks removed.
    std::vector<std::string> namen{""};
    if (!Optionen.KontenDatenKontoName.empty()) namen = teileText(Optionen.KontenDatenKontoName, ',');
    for (const auto& n : namen) h->IBControl().reqAccountUpdates(true, trimme(n));
}

}  // namespace vqx::IBModul
