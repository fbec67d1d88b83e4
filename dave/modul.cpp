/*
 * Carries the option reading, status log, realtime connection, title subscriptions and automatic
 * login of the module. The settings go as a whole into the shared Optionen, which the subscription
 * code reads later, so options have to be read before titles are subscribed. The socket belongs to
 * the main window's logic; the code here reaches it through a registered pointer and has to cope
 * with its absence. Connecting comes before subscribing: a subscription line is sent on the open
 * socket, and the title is marked as subscribed after that send.
 */
#include "dave/modul.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "core/einstellungen/einstellungen.h"
#include "dave/hauptfensterlogik.h"
#include "dave/protokoll.h"
#include "dave/sinosocket.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx::dave::DaveModul {

namespace detail {
void VergissSchreibfehler();  // tickdateien.cpp
}

namespace {

// Not owned: whoever registers the logic must also reset this to nullptr before the logic goes
// away, since daveSock() dereferences it.
Dave_HauptfensterLogik* g_hauptfenster = nullptr;
std::unique_ptr<Fensterliste> g_fensterliste;
bool g_loginUnmoeglichGemeldet = false;
// Holds lower-case keys, so spellings differing in case count as the same title. Cleared by
// NeuerLauf.
std::set<std::string> g_unsicherGemeldet;  // titles whose QTS line was not sent

// A stored time; a text that is no time keeps the default and leaves a note.
double uhrzeit(const char* schluessel, const char* vorgabe, std::vector<std::string>& hinweise) {
    // An unreadable text such as "abc" adds a line to hinweise and yields the default instead, so
    // the caller gets a usable time either way.
    const std::string text = Lese("Optionen", schluessel, vorgabe);
    double v = 0;
    if (leseDatumZeit(text, v)) return v;
    hinweise.push_back("Ungültige Uhrzeit '" + text + "' in der VQX-Einstellung " + schluessel +
                       ": es gilt die Vorgabe " + vorgabe + ".");
    leseDatumZeit(vorgabe, v);
    return v;
}

bool schalter(const char* sektion, const char* schluessel, const char* vorgabe) {
    return leseSchalter(Lese(sektion, schluessel, vorgabe));
}

// Raises when no main window is registered; callers that must not fail check verbunden() first.
void sende(const std::string& zeile) {
    SinoSocket* s = daveSock();
    if (!s)
        throw Laufzeitfehler(
            sockfehler::FalscherZustand,
            "Falscher Protokoll- oder Verbindungszustand für die angeforderte Transaktion oder "
            "Anforderung");
    s->SendData(zeile);
}

bool verbunden() {
    SinoSocket* s = daveSock();
    return s && s->State() == sockzustand::Verbunden;
}

// The QTS line of a title, or nothing (said once per title) when its symbol
// or exchange would break the line apart.
std::optional<std::string> qts(const clTitelobjekt& t, std::string_view modus) {
    // insert().second is true just for a key not yet in the set, which limits the message to the
    // first refusal. A title without an id is keyed by its symbol and exchange.
    auto zeile = qtsZeile(t.Symbol, t.Börsenplatz, modus);
    if (!zeile &&
        g_unsicherGemeldet
            .insert(klein(t.id.empty() ? clTitelobjekt::Schluessel(t.Symbol, t.Börsenplatz) : t.id))
            .second)
        NeueStatusMeldung("Titel " + t.Symbol + " (" + t.Börsenplatz +
                              ") wird nicht abonniert: Symbol oder Börsenplatz enthält '|' oder "
                              "einen Zeilenumbruch",
                          true);
    return zeile;
}

}  // namespace

// ---- Options and settings ------------------------------------------------------------

std::string Lese(const std::string& sektion, const std::string& schluessel,
                 const std::string& vorgabe) {
    return IBModul::LeseEinstellung(AppName, sektion, schluessel, vorgabe, true);
}

bool Schreibe(const std::string& sektion, const std::string& schluessel, const std::string& wert) {
    return IBModul::SchreibeEinstellung(AppName, sektion, schluessel, wert, true);
}

// Values up to 1 pass unchanged, 1 itself included. Above that the day's fraction is rounded to
// seconds: 45000.25 gives 21600 s and so 0.25. The remainder by 86400 turns a fraction that rounds
// up to a full day into 0 (midnight) rather than 1.
double NurUhrzeit(double wert) {
    if (wert <= 1) return wert;
    return static_cast<double>(std::llround(oleTagesanteil(wert) * 86400.0) % 86400) / 86400.0;
}

std::vector<std::string> LeseOptionen() {
    std::vector<std::string> hinweise;
    // Filled locally first: leseGanzzahl can raise on a number that is too large, and Optionen
    // then keeps its previous values in full.
    Optionen_t o;
    o.DaveReconnect = schalter("Optionen", "DaveReconnect", "1");
    o.DaveAutoLogin = schalter("Optionen", "DaveAutoLogin", "1");
    o.DaveTrennStart = uhrzeit("DaveTrennStart", "02:30:00", hinweise);
    o.DaveTrennEnde = uhrzeit("DaveTrennEnde", "03:00:00", hinweise);
    o.DaveBezahlt = schalter("UmsatzFilter", "DaveBezahlt", "0");
    o.DaveAndere = schalter("UmsatzFilter", "DaveAndere", "0");
    o.AutoDatenpflege = schalter("Optionen", "AutoDatenpflege", "0");
    o.KontenDatenAufzeichnen = schalter("Optionen", "KontenDatenAufzeichnen", "0");
    // The lower bound is 10: a stored "5" gives 10, a stored "20" stays 20.
    o.BFTimeOut = std::max<std::int32_t>(10, leseGanzzahl(Lese("Optionen", "BFTimeOut", "15")));
    o.BidAskWartetLast = schalter("Optionen", "BidAskWartetLast", "0");
    o.KursAufzeichnungDeaktivieren = schalter("Optionen", "KursAufzeichnungDeaktivieren", "0");
    // The recording pause is reduced to a time of day here, while the two disconnection times
    // above are kept as read.
    o.KeineAufzeichungStart = NurUhrzeit(uhrzeit("KeineAufzeichungStart", "05:00:00", hinweise));
    o.KeineAufzeichungEnde = NurUhrzeit(uhrzeit("KeineAufzeichungEnde", "06:00:00", hinweise));
    o.AufzeichnungsPauseBoersen = trimme(Lese("Optionen", "AufzeichnungsPauseBoersen", ""));
    o.PortfolioAufzeichnen = schalter("Optionen", "PortfolioAufzeichnen", "0");
    Optionen = o;
    return hinweise;
}

void LeseVerbindungswerte() {
    DaveIPAdr = Lese("DaveConnect", "DaveIPAdr", "127.0.0.1");
    DavePort = leseGanzzahl(Lese("DaveConnect", "DavePort", "40411"));
}

// ---- Module state ----------------------------------------------------------------------

Dave_HauptfensterLogik* Hauptfenster() { return g_hauptfenster; }
void SetzeHauptfenster(Dave_HauptfensterLogik* logik) { g_hauptfenster = logik; }
SinoSocket* daveSock() { return g_hauptfenster ? &g_hauptfenster->daveSock() : nullptr; }

// The registered main window, the folders and AppName survive this reset; a test that changes them
// has to put them back itself.
void NeuerLauf() {
    Optionen = {};
    DaveIPAdr = "127.0.0.1";
    DavePort = 40411;
    KeineBeendenFrage = false;
    UTCVersatz = 0;
    Titelsammlung.leere();
    Katalogsammlung.leere();
    Positionstitel.clear();
    DatenpflegeLaeuft = false;
    LetzteTickzeit = 0;
    LetzteTickGelaufenMs = 0;
    LetzterLivestempel = 0;
    Quellzeitlauf = Quellzeit{};
    DatenpflegeDesStartsOffen = false;
    Aufzeichnungsstand = {};
    Anzeige = {};
    TitellisteNichtGeladen = false;
    g_loginUnmoeglichGemeldet = false;
    g_unsicherGemeldet.clear();
    g_fensterliste.reset();
    detail::VergissSchreibfehler();
}

// ---- Status log --------------------------------------------------------------------------

Statusprotokoll& Protokoll() {
    static Statusprotokoll protokoll;
    return protokoll;
}

std::string Protokollpfad() {
    return (Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner)) +
           "DaveVQXLog.txt";
}

void NeueStatusMeldung(const std::string& text, bool fett) {
    auto& p = Protokoll();
    // Set before each message, so a Programmordner changed in the meantime takes effect with the
    // next line.
    p.setzeDatei(Protokollpfad());
    p.NeueStatusMeldung(text, fett);
}

void NeueZaehlmeldung(const std::string& text) {
    auto& p = Protokoll();
    p.setzeDatei(Protokollpfad());
    p.NeueZaehlmeldung(text);
}

// ---- Connection ----------------------------------------------------------------------------

void VerbindeMitServer() {
    SinoSocket* s = daveSock();
    if (!s) return;
    // A socket left over from an earlier attempt, failed or still connected, is closed before the
    // new Connect.
    if (s->State() != sockzustand::Geschlossen) s->Close();
    s->Connect(DaveIPAdr, DavePort);
    // Whole-second boundaries passed: the wait ends after 10 to 11 seconds.
    auto sekunde = [] {
        return std::chrono::floor<std::chrono::seconds>(uhr().jetzt().time_since_epoch()).count();
    };
    // With a start at second 100 the condition turns true at second 111: begun at 100.0 that is 11
    // seconds, begun at 100.9 it is 10.1.
    const auto beginn = sekunde();
    // The wait sleeps until the eleventh boundary at the latest.
    const auto bisGrenze = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::system_clock::time_point(std::chrono::seconds(beginn + 11)) - uhr().jetzt());
    // The clamp keeps the wait between 0 and 12 seconds even if the clock is set between the two
    // readings.
    ereignisse().warteBis(
        [&] {
            // Fetched anew at each check because events run during the wait and the main window
            // may be gone by then; the pointer s from above must not be used after it.
            SinoSocket* jetzt = daveSock();
            if (!jetzt || Beendet()) return true;
            const int z = jetzt->State();
            return z == sockzustand::Verbunden || z == sockzustand::Schliessend ||
                   z == sockzustand::Fehler || sekunde() - beginn > 10;
        },
        std::clamp(bisGrenze, std::chrono::milliseconds(0), std::chrono::milliseconds(12000)));
    if (verbunden())
        NeueStatusMeldung("Verbindung hergestellt um " + datumZeitText(oleJetzt()));
    else
        NeueStatusMeldung("Es besteht keine Verbindung zu sino MX-PRO!");
}

// An empty exchange list applies the pause switch to all titles. Otherwise the title's exchange
// must match an entry, ignoring case and surrounding blanks: "XETRA, EUREX" covers "Eurex". A
// title not listed keeps false.
void SetzePausenflag(clTitelobjekt& t) {
    t.AufzeichnungspauseVerwenden = false;
    const std::string& liste = Optionen.AufzeichnungsPauseBoersen;
    if (liste.empty()) {
        t.AufzeichnungspauseVerwenden = Optionen.KursAufzeichnungDeaktivieren;
        return;
    }
    const std::string boerse = klein(t.Börsenplatz);
    for (const std::string& teil : teileText(liste, ','))
        if (klein(trimme(teil)) == boerse) {
            t.AufzeichnungspauseVerwenden = Optionen.KursAufzeichnungDeaktivieren;
            return;
        }
}

void AbonniereKurse(clTitelobjekt& t) {
    // Market depth wins over bid/ask when both are set.
    const char* modus = t.UseMarkttiefe ? "L2" : t.BidAsk ? "ALL" : "LTO";
    if (auto zeile = qts(t, modus)) {
        sende(*zeile);
        // Comes after the send, so a send that raises leaves the title unmarked. The pause and
        // bid/ask flags below are set even when qts refused the line.
        t.AboGesendet();
    }
    SetzePausenflag(t);
    t.TitelBidAskWartetaufLast = Optionen.BidAskWartetLast;
}

// The titles are marked as ended before the connection check, so they lose their subscribed state
// even when no "OFF" line can be sent.
void DeaktiviereAlleTitel() {
    for (const auto& t : Titelsammlung.reihe()) t->AboBeendet();
    if (!verbunden()) return;
    for (const auto& t : Titelsammlung.reihe())
        schritt([&] {
            if (!t->Aktiv()) return;
            if (auto zeile = qts(*t, "OFF")) sende(*zeile);
        });
}

void AktiviereAlleTitel() {
    for (const auto& t : Titelsammlung.reihe())
        schritt([&] {
            // The connection is checked per title, as it may drop while the loop is running.
            if (t->Aktiv() && verbunden()) AbonniereKurse(*t);
        });
}

// Sends without checking the connection, so it raises when there is no main window.
void SetzePositionsUpdates() { sende(nprZeile(Optionen.KontenDatenAufzeichnen)); }

bool VergleicheKontrakt(const clTitelobjekt& a, const clTitelobjekt& b) {
    return klein(a.Symbol) == klein(b.Symbol) && klein(a.Börsenplatz) == klein(b.Börsenplatz);
}

std::int32_t ErmittleUTCVersatz() {
    // Seconds to minutes: 7200 becomes 120.
    return static_cast<std::int32_t>(utcAbweichungSekunden(uhr().jetzt()) / 60);
}

// ---- Automatic login ----------------------------------------------------------------------

void SetzeFensterliste(std::unique_ptr<Fensterliste> liste) { g_fensterliste = std::move(liste); }

// Without the cut, a title padded with NUL characters would fail the exact comparison in
// StarteAutoLogin.
std::string KuerzeAmNullzeichen(std::string text) {
    if (const auto p = text.find('\0'); p != std::string::npos) text.resize(p);
    return text;
}

void StarteAutoLogin() {
    schritt([] {
        if (!g_fensterliste) g_fensterliste = X11Fensterliste();
        Fensterliste& liste = *g_fensterliste;
        if (!liste.verfuegbar()) {
            // The flag stays set until NeuerLauf, so repeated login attempts do not fill the log.
            if (!g_loginUnmoeglichGemeldet) {
                g_loginUnmoeglichGemeldet = true;
                NeueStatusMeldung(
                    "Automatische Anmeldung bei sino MX-PRO nicht möglich: keine X11-Anzeige "
                    "erreichbar");
            }
            return;
        }
        for (const auto& f : liste.fenster())
            schritt([&] {
                // The title as a buffer of 255 characters holds it.
                std::string titel = KuerzeAmNullzeichen(f.titel.substr(0, 254));
                if (titel != LoginFenstertitel) return;
                // Order matters: raise, activate, then Return, with events handled in between so
                // that one request is processed before the next. Each step has a schritt of its
                // own.
                schritt([&] { liste.nachOben(f.kennung); });
                ereignisse().einmal();
                schritt([&] { liste.aktiviere(f.kennung); });
                ereignisse().einmal();
                schritt([&] { liste.drueckeEingabe(f.kennung); });
            });
    });
}

}  // namespace vqx::dave::DaveModul
