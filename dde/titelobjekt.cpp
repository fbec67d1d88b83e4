// clDDETitelObjekt: its links (start, stop, request, poll, refresh rate) and
// the reading of its values. The tick file is in tickdatei.cpp, the title
// definitions in titelliste.cpp.
#include "dde/titelobjekt.h"

#include <cfloat>
#include <cmath>

#include "dde/modul.h"
#include "dde/zeit.h"
#include "platform/ansi.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::dde {

namespace {

// A limit as a 32-bit float; beyond the float's range it is infinite.
float alsEinzel(double x) {
    // NaN must be caught before the range tests, because every comparison with it is false and it
    // would fall through to the cast.
    if (std::isnan(x)) return 0;
    // Converting a double outside the float range is undefined in C++, so these limits become
    // infinite by hand. An infinite upper limit then refuses no finite value.
    if (x > FLT_MAX) return INFINITY;
    if (x < -FLT_MAX) return -INFINITY;
    return static_cast<float>(x);
}

// The name of a string handle: at most 255 bytes of Windows-1252, not empty.
bool gueltigerName(const std::string& text) {
    // The length is taken after the conversion: an umlaut is two bytes in UTF-8 but one in
    // Windows-1252, so counting the UTF-8 bytes would refuse names that fit.
    return !text.empty() && zuAnsi(text).size() <= ddeml::LaengsterName;
}

// The methods below that start, stop, ask or poll end an exception here as a message; their
// callers see at most a false.
void meldeFehler(const std::exception& e) { ZeigeSystemMeldung("Fehler aufgetreten: " + Fehlertext(e)); }

// A request's wait for its answer counts from its send: while the client
// holds it unsent, its clock starts anew.
void zaehleAbVersand(HCONV hconv, std::uint32_t transaktion, bool& wartet, std::int64_t& seitMs,
                     std::int64_t jetzt) {
    // Once the request has been seen as sent, seitMs stays fixed and the wait can run out.
    if (!wartet) return;
    // The look that first finds the request sent still sets seitMs. Asked at 0 ms, unsent at 1000,
    // found sent at 2000: its 10000 ms run from 2000, so the first look at 12000 or later gives it
    // up.
    wartet = DDEModul::DDE().wartetAufVersand(hconv, transaktion);
    seitMs = jetzt;
}

// Marks a title as connecting for the time of one DDEVerbinden.
struct Verbindungsmarke {
    // A reference to the title's own flag, so the title must outlive the mark. The destructor
    // clears the flag on every way out, early returns and exceptions included; a flag left set
    // would block all later starts.
    bool& flag;
    explicit Verbindungsmarke(bool& f) : flag(f) { flag = true; }
    ~Verbindungsmarke() { flag = false; }
};

}  // namespace

// No exception may leave a destructor, hence the catch of everything. While it runs,
// weak_from_this() yields no owner any more, so the `halt` of the methods called from here is
// empty; the object itself lasts until the body ends.
clDDETitelObjekt::~clDDETitelObjekt() {
    try {
        Freigeben();
    } catch (...) {
    }
}

// The flag is set before the links are stopped, so a second or nested call, the destructor's
// included, does nothing. DDETrennen then stops the date, time and init links along with the close
// and volume links.
void clDDETitelObjekt::Freigeben() {
    if (freigegeben_) return;
    freigegeben_ = true;
    schritt([&] {
        if (CloseAktiv || VolumeAktiv) DDETrennen();
    });
}

// Both ends are compared as whole seconds of the day, rounded because a day fraction is seldom
// exact in binary: 9:00 is 0.375, giving 32400, and the default end gives 86399, the day's last
// second. A start later than the end matches no second; the window does not run across midnight.
bool clDDETitelObjekt::ImZeitfenster() const {
    const std::int64_t jetzt = linearSekunden(oleJetzt()) % 86400;
    const std::int64_t start = std::llround(tagesbruchteil(AktStartzeit) * 86400.0);
    const std::int64_t ende = std::llround(tagesbruchteil(AktEndzeit) * 86400.0);
    return jetzt >= start && jetzt <= ende;
}

std::string clDDETitelObjekt::ConvKey(const DDELink& link) const {
    return Hauptmodul::BildeConvKey(link.server(), link.thema());
}

// ---- Links -----------------------------------------------------------------------------

std::shared_ptr<clDDEConvObjekt> KonversationFuer(const DDELink& link, std::uint32_t& fehler) {
    // Links with the same server and topic share one conversation, so the collection is searched
    // before a new one is connected.
    if (auto c = DDEModul::SucheKonversation(link)) return c;
    auto c = std::make_shared<clDDEConvObjekt>(link.server(), link.thema());
    if (!c->DDEVerbinden()) {
        // `fehler` is written only on failure; after a success it still holds what the caller put
        // there.
        fehler = ddeml::DMLERR_NO_CONV_ESTABLISHED;
        return nullptr;
    }
    // A nested start may have opened the pair meanwhile: that one serves.
    if (auto schon = DDEModul::SucheKonversation(link)) return schon;
    // The key is the handle in decimal, which exists only after connecting, so the conversation
    // cannot be added earlier.
    Hauptmodul::Konversationen.fuegeAn(std::to_string(c->hconv), c);
    return c;
}

// Links are recognised by address, not by content: two links with the same text keep separate
// slots. A copy of a link, or a link from elsewhere, gives nullptr, and the callers then search
// the collection instead.
std::weak_ptr<clDDEConvObjekt>* clDDETitelObjekt::konversationVon(const DDELink& link) {
    if (&link == &CloseLink) return &konvClose_;
    if (&link == &VolumeLink) return &konvVolume_;
    if (&link == &DateLink) return &konvDate_;
    if (&link == &TimeLink) return &konvTime_;
    if (&link == &InitLink) return &konvInit_;
    return nullptr;
}

// Gives a link its conversation and, for an advise title, its loop. It sets no active flag; that
// is left to the caller. `halt` keeps the title alive in case its last owner lets go while the
// server is awaited.
bool clDDETitelObjekt::StarteAdvise(const DDELink& link) {
    const auto halt = weak_from_this().lock();
    try {
        const auto c = KonversationFuer(link, LastDDEError);
        if (!c) return false;
        if (!gueltigerName(link.item())) return false;
        std::uint32_t fehler = 0;
        // Only method 0 runs an advise loop. For a polled title an open conversation is all a
        // start needs, so it succeeds without asking the server for the item.
        if (AktualisierungsMethode == 0 && !c->StarteSchleife(link.item(), fehler)) {
            LastDDEError = fehler;
            c->CheckeStatus();  // opened for nothing: it ends unless another link uses it
            return false;
        }
        // Kept as a weak pointer: the slot remembers which conversation serves the link but does
        // not keep it open.
        if (auto* wo = konversationVon(link)) *wo = c;
        return true;
    } catch (const std::exception& e) {
        meldeFehler(e);
        return false;
    }
}

// `gestartet` is the title's own flag for the link, passed by reference so that it is cleared in
// the middle of the stop and not after it.
bool clDDETitelObjekt::StoppeAdvise(const DDELink& link, bool& gestartet) {
    const auto halt = weak_from_this().lock();
    try {
        auto* wo = konversationVon(link);
        // For one of the title's own links only the remembered conversation counts. If that has
        // gone, there is no fallback to the collection, since a conversation found there would be
        // a different one.
        const auto c = wo ? wo->lock() : DDEModul::SucheKonversation(link);
        // With no conversation left there is nothing to stop, which counts as success. The flag
        // stays set in this case; DDEVerbinden clears such leftovers at the next start.
        if (!c || c->hconv == 0) return true;
        if (AktualisierungsMethode == 0 && gueltigerName(link.item())) {
            std::uint32_t fehler = 0;
            // A refused stop is only recorded: the link still counts as stopped and the
            // conversation is still checked.
            if (!c->StoppeSchleife(link.item(), fehler)) LastDDEError = fehler;
        }
        // Cleared before CheckeStatus, so the link is no longer marked as started while the
        // conversation is checked for further use.
        gestartet = false;
        c->CheckeStatus();
        return true;
    } catch (const std::exception& e) {
        meldeFehler(e);
        return false;
    }
}

// Starts the used links one after another, all or nothing: the first failure skips the rest, and
// DDETrennen stops those already running.
bool clDDETitelObjekt::DDEVerbinden() {
    const auto halt = weak_from_this().lock();
    // A start that is under way (its server is slow) is not started again.
    if (Aktiv || verbindet_) return false;
    // Declared after `halt`, so it is destroyed first and clears the flag while the title is
    // certain to exist.
    Verbindungsmarke marke(verbindet_);
    try {
        NeuClose = NeuVolume = NeuDatum = NeuZeit = false;
        // This also raises aktivierung_, so an answer to an ask of an earlier activation is
        // dropped when it arrives.
        gibAnfragenAuf();
        // The stored date and time stay in place but no longer count for the stamp: stempelBereit
        // waits until the links have given them anew.
        datumErhalten_ = zeitErhalten_ = false;
        ohneTagGemeldet_ = false;
        abfrageGemeldet_ = false;
        // Flags left from a conversation its server ended name no loop any more.
        CloseAktiv = VolumeAktiv = DateAktiv = TimeAktiv = initAktiv_ = false;
        geprueft_ = false;
        ablehnungGezeigt_ = false;
        bool gut = true;
        const DDELink* unbeantwortet = nullptr;  // the link whose start the server never answered
        // After a failure `gut` is false and the remaining calls return at once. A flag is set
        // only after its link has started, so DDETrennen knows exactly which ones to undo.
        auto starte = [&](bool gebraucht, const DDELink& link, bool& flag) {
            if (!gut || !gebraucht) return;
            gut = StarteAdvise(link);
            if (gut) flag = true;
            else if (LastDDEError == ddeml::DMLERR_ADVACKTIMEOUT) unbeantwortet = &link;
        };
        // The init link goes first, as it is what starts the server's data. The outcome of
        // SetRefreshRate is not looked at and cannot fail the activation.
        if (InitLink.istFeld()) {
            starte(true, InitLink, initAktiv_);
            if (gut) SetRefreshRate(InitLink);
        }
        starte(true, CloseLink, CloseAktiv);
        starte(UseDate != 0, DateLink, DateAktiv);
        starte(UseTime, TimeLink, TimeAktiv);
        starte(UseVolume, VolumeLink, VolumeAktiv);
        if (gut) {
            // Not yet armed: the first price after a start passes NewClose however far it lies
            // from the stored close, which may be old.
            Scharf = false;
            Aktiv = true;
            // A success ends the series of unanswered starts, so a later failure begins again with
            // the shortest pause and is told again.
            unbeantworteteStarts_ = 0;
            naechsterVersuchMs_ = 0;
            return true;
        }
        // The undo comes before the pause is noted and reported, so the title is already inactive
        // when the status line says so.
        DDETrennen();
        if (unbeantwortet) startUnbeantwortet(*unbeantwortet);
        return false;
    } catch (const std::exception& e) {
        meldeFehler(e);
        return false;
    }
}

void clDDETitelObjekt::startUnbeantwortet(const DDELink& link) {
    // Asked again at every attempt, such an item would cost each one its
    // wait and its server a connection: the attempts pause, longer each time.
    ++unbeantworteteStarts_;
    // The pause doubles from 30 s: 60, 120, 240 and 480 s follow, and the sixth failure would give
    // 960 s and is held at 600. The shift stops at 10 so that a long series cannot push the value
    // out of range.
    const std::int64_t pause =
        std::min(ErsteStartpauseMs << std::min(unbeantworteteStarts_ - 1, 10), LaengsteStartpauseMs);
    naechsterVersuchMs_ = monotonMs() + pause;
    if (unbeantworteteStarts_ > 1) return;  // told at the first
    // A new attempt is promised only when automatic activation is switched on; the longest pause
    // of 600000 ms reads as 10 minutes.
    Hauptmodul::Statuszeile(
        "Titel " + TitelWKN + ": Der Server beantwortet den Start des Links " + Hauptmodul::BildeLinktext(link) +
        " nicht (" + DDEModul::ErmittleDDEFehlertext(ddeml::DMLERR_ADVACKTIMEOUT) + "). Der Titel bleibt inaktiv" +
        (Hauptmodul::AutoAktivierungsIntervall > 0
             ? "; die automatische Aktivierung versucht ihn in wachsenden Abständen, zuletzt alle " +
                   std::to_string(LaengsteStartpauseMs / 60000) + " Minuten, wieder."
             : "."));
}

// Conditions and order repeat those in DDEVerbinden, so a change to one belongs in both. The
// pointers lead to the title's own members: they are valid only while it lives, and
// konversationVon recognises them by address.
std::vector<const DDELink*> clDDETitelObjekt::AdviseLinks() const {
    std::vector<const DDELink*> links;
    if (AktualisierungsMethode != 0) return links;
    if (InitLink.istFeld()) links.push_back(&InitLink);
    links.push_back(&CloseLink);
    if (UseDate != 0) links.push_back(&DateLink);
    if (UseTime) links.push_back(&TimeLink);
    if (UseVolume) links.push_back(&VolumeLink);
    return links;
}

// Unlike DDEVerbinden's failure path this does not call DDETrennen: no link is stopped and Aktiv
// is not touched. It suits a start that has not yet set any link going.
void clDDETitelObjekt::StartNichtBeantwortet(const DDELink& link) {
    LastDDEError = ddeml::DMLERR_ADVACKTIMEOUT;
    WriteToFile(false);
    if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::DDEStatus, "Inaktiv");
    startUnbeantwortet(link);
}

// A failed connection does not count as an unanswered start: neither the counter nor
// naechsterVersuchMs_ changes, so the next automatic attempt is not put off.
void clDDETitelObjekt::KeineKonversation(const DDELink& link, bool melden) {
    LastDDEError = ddeml::DMLERR_NO_CONV_ESTABLISHED;
    WriteToFile(false);
    if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::DDEStatus, "Inaktiv");
    if (!melden) return;
    Hauptmodul::Statuszeile("Titel " + TitelWKN + ": Die Verbindung zum Server " + link.server() + "|" + link.thema() +
                            " kam nicht zustande (" +
                            DDEModul::ErmittleDDEFehlertext(ddeml::DMLERR_NO_CONV_ESTABLISHED) +
                            "). Der Titel bleibt inaktiv" +
                            (Hauptmodul::AutoAktivierungsIntervall > 0
                                 ? "; die automatische Aktivierung versucht ihn wieder."
                                 : "."));
}

// Only a question for the automatic attempts. DDEVerbinden does not ask it, so a direct start goes
// ahead even during the pause.
bool clDDETitelObjekt::AutomatischerVersuchFaellig() const {
    return unbeantworteteStarts_ == 0 || monotonMs() >= naechsterVersuchMs_;
}

bool clDDETitelObjekt::DDETrennen() {
    const auto halt = weak_from_this().lock();
    try {
        // Recording is switched off and open asks are dropped before the links go, so no late
        // answer is taken while they are being stopped.
        WriteToFile(false);
        gibAnfragenAuf();
        // The result is that of the last link stopped, not of all of them, and it is false when no
        // link was marked as started.
        bool ergebnis = false;
        if (InitLink.istFeld() && initAktiv_) ergebnis = StoppeAdvise(InitLink, initAktiv_);
        if (CloseAktiv) ergebnis = StoppeAdvise(CloseLink, CloseAktiv);
        if (VolumeAktiv) ergebnis = StoppeAdvise(VolumeLink, VolumeAktiv);
        if (DateAktiv) ergebnis = StoppeAdvise(DateLink, DateAktiv);
        if (TimeAktiv) ergebnis = StoppeAdvise(TimeLink, TimeAktiv);
        if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::DDEStatus, "Inaktiv");
        // Cleared only after the stops: until then the Aktiv test in DDEVerbinden turns a nested
        // start away. In a failed start verbindet_ does the same.
        Aktiv = false;
        return ergebnis;
    } catch (const std::exception& e) {
        meldeFehler(e);
        return false;
    }
}

bool clDDETitelObjekt::AktualisiereDDEFeld(const DDELink& link, std::string& wert) {
    const auto halt = weak_from_this().lock();
    if (AktualisierungsMethode == 0) return false;
    // Outside the time window nothing is asked, and a recording that still runs is switched off.
    // The same rule holds in NeueKurseEinlesen.
    if (!ImZeitfenster()) {
        if (schreiben_) WriteToFile(false);
        return false;
    }
    // Unlike the poll, this opens a conversation when there is none yet.
    const auto c = KonversationFuer(link, LastDDEError);
    return c && fordereAn(*c, link, wert);
}

bool clDDETitelObjekt::fordereAn(clDDEConvObjekt& c, const DDELink& link, std::string& wert) {
    if (!gueltigerName(link.item())) return false;
    std::vector<std::uint8_t> daten;
    auto& dde = DDEModul::DDE();
    // Waits up to 2000 ms for the answer. `wert` is written only on success, so the caller's text
    // survives a failure.
    if (c.hconv != 0 && dde.transaktion(c.hconv, link.item(), ddeml::CF_TEXT, ddeml::XTYP_REQUEST, 2000, &daten)) {
        wert = DDEModul::LeseDDEDaten(daten, ddeml::CF_TEXT);
        return true;
    }
    // The handle is read again here because the conversation may have ended during the wait; the
    // client's last error is fetched only if it is still there.
    LastDDEError = c.hconv == 0 ? ddeml::DMLERR_NO_CONV_ESTABLISHED : dde.letzterFehler(DDEModul::DDEInstanz);
    return false;
}

// Says whether a tick can be stamped yet. With UseDate 1 the date is needed, and the time too if
// UseTime is set; with 2 the date link alone supplies both; the PC clock needs no waiting.
bool clDDETitelObjekt::stempelBereit() const {
    switch (UseDate) {
        case 1: return datumErhalten_ && (!UseTime || zeitErhalten_);
        case 2: return datumErhalten_;
        default: return true;
    }
}

// Falls back to the collection when the remembered conversation has gone, but does not connect a
// new one: asks and polls must not wait for a server.
std::shared_ptr<clDDEConvObjekt> clDDETitelObjekt::konversationZu(const DDELink& link) {
    auto* wo = konversationVon(link);
    if (auto c = wo ? wo->lock() : nullptr) return c;
    return DDEModul::SucheKonversation(link);
}

void clDDETitelObjekt::gibAnfragenAuf() {
    // Raised before anything is given up, so an answer that arrives during the calls below already
    // belongs to an earlier run.
    ++aktivierung_;
    auto& dde = DDEModul::DDE();
    for (Nachfrage* n : {&nachfrageDatum_, &nachfrageZeit_}) {
        // The reset below also wipes the failure count, the pause and the reported mark: the next
        // activation asks at once and may report once more.
        if (n->transaktion != 0) schritt([&] { dde.gibAuf(n->hconv, n->transaktion); });
        *n = {};
    }
    for (const auto& teil : abfrage_.teile)
        if (!teil.fertig && teil.transaktion != 0) schritt([&] { dde.gibAuf(teil.hconv, teil.transaktion); });
    abfrage_.teile.clear();
    abfrage_.laeuft = false;
    // nimmAbfrage compares this number, so answers to the dropped poll do not get into a later
    // one.
    ++abfrage_.nummer;
}

// ---- Asking the stamp's links --------------------------------------------------------------

void clDDETitelObjekt::frageStempellinks() {
    // A polled title's links are asked by the poll.
    if (AktualisierungsMethode != 0 || !Aktiv) return;
    try {
        // A link drops out as soon as its value has come, whether by an ask or by its advise loop.
        if (!datumErhalten_) frage(nachfrageDatum_, DateLink, true);
        // The time is asked for only where stempelBereit waits for it.
        if (UseDate == 1 && UseTime && !zeitErhalten_) frage(nachfrageZeit_, TimeLink, false);
    } catch (const std::exception& e) {
        meldeFehler(e);
    }
}

// Does one step per call and relies on being called again: it leaves a running ask alone, gives up
// an overdue one, sits out a pause or sends a new ask.
void clDDETitelObjekt::frage(Nachfrage& n, const DDELink& link, bool datum) {
    const std::int64_t jetzt = monotonMs();
    if (n.transaktion != 0) {
        zaehleAbVersand(n.hconv, n.transaktion, n.wartet, n.gefragtMs, jetzt);
        if (n.wartet || jetzt - n.gefragtMs < AntwortfristMs) return;  // its answer may still come
        schritt([&] { DDEModul::DDE().gibAuf(n.hconv, n.transaktion); });
        n.transaktion = 0;
        // This sets naechsteMs at least a second ahead, so the test below ends this call and the
        // new ask goes out in a later one.
        nachfrageGescheitert(n, link, datum, ddeml::DMLERR_DATAACKTIMEOUT, {});
    }
    if (jetzt < n.naechsteMs) return;
    const auto c = konversationZu(link);
    if (!c || c->hconv == 0 || !gueltigerName(link.item())) {
        nachfrageGescheitert(n, link, datum, ddeml::DMLERR_NO_CONV_ESTABLISHED, {});
        return;
    }
    auto& dde = DDEModul::DDE();
    // The answer may come after the title has gone or been restarted. The weak pointer covers the
    // first case without keeping the title alive, the copied run number the second.
    const std::weak_ptr<clDDETitelObjekt> schwach = weak_from_this();
    const std::uint64_t lauf = aktivierung_;
    const std::uint32_t nummer = dde.frageAsynchron(
        c->hconv, link.item(), ddeml::CF_TEXT,
        [schwach, lauf, datum](std::uint32_t fehler, std::vector<std::uint8_t> daten) {
            const auto t = schwach.lock();
            if (t && t->aktivierung_ == lauf) t->nimmNachfrage(datum, fehler, daten);
        });
    // Zero means that nothing went out and no answer will come, so the failure is noted at once.
    if (nummer == 0) {
        nachfrageGescheitert(n, link, datum, dde.letzterFehler(DDEModul::DDEInstanz), {});
        return;
    }
    n.transaktion = nummer;
    n.hconv = c->hconv;
    n.wartet = true;  // seen at the next look
    n.gefragtMs = jetzt;
}

void clDDETitelObjekt::nimmNachfrage(bool datum, std::uint32_t fehler, const std::vector<std::uint8_t>& daten) {
    Nachfrage& n = datum ? nachfrageDatum_ : nachfrageZeit_;
    const DDELink& link = datum ? DateLink : TimeLink;
    // It must be a reference: NewDate or NewTime sets the flag further down, and the test after
    // them has to see the new state.
    const bool& erhalten = datum ? datumErhalten_ : zeitErhalten_;
    // Freed first, so that whichever way the method ends the next look may ask again.
    n.transaktion = 0;
    try {
        if (erhalten || !Aktiv) return;  // the link sent meanwhile: that value is the newer
        if (fehler != ddeml::DMLERR_NO_ERROR) {
            nachfrageGescheitert(n, link, datum, fehler, {});
            return;
        }
        if (!ImZeitfenster()) return;  // asked again inside the window
        const std::string wert = DDEModul::LeseDDEDaten(daten, ddeml::CF_TEXT);
        // The answer takes the same way as a value sent by the server and meets the same checks.
        if (datum)
            NewDate(wert);
        else
            NewTime(wert);
        // `gemeldet` is left set: if the link fails again later in this activation, it pauses anew
        // but adds no second status line.
        if (erhalten) {
            n.fehlversuche = 0;
            n.naechsteMs = 0;
            return;
        }
        // It holds no value the stamp can take: asked again after a pause.
        if (datum && ohneTagGemeldet_) n.gemeldet = true;  // that line said why
        nachfrageGescheitert(n, link, datum, ddeml::DMLERR_NO_ERROR, wert);
    } catch (const std::exception& e) {
        meldeFehler(e);
    }
}

void clDDETitelObjekt::nachfrageGescheitert(Nachfrage& n, const DDELink& link, bool datum, std::uint32_t fehler,
                                            const std::string& wert) {
    // DMLERR_NO_ERROR here means that an answer came but its text was of no use; an earlier DDE
    // error is then left standing.
    if (fehler != ddeml::DMLERR_NO_ERROR) LastDDEError = fehler;
    ++n.fehlversuche;
    // The pauses run 1, 2, 4, 8, 16 and 32 s; the seventh failure would give 64 s and is held at
    // 60.
    const int pause = std::min(1000 << std::min(n.fehlversuche - 1, 6), LaengstePauseMs);
    n.naechsteMs = monotonMs() + pause;
    if (n.gemeldet) return;
    n.gemeldet = true;
    const std::string grund = fehler != ddeml::DMLERR_NO_ERROR
                                  ? DDEModul::ErmittleDDEFehlertext(fehler)
                                  : "\"" + wert + "\" ist " + (datum ? "kein Datum" : "keine Uhrzeit");
    Hauptmodul::Statuszeile("Titel " + TitelWKN + ": " + (datum ? "Der Datumslink " : "Der Zeitlink ") +
                            Hauptmodul::BildeLinktext(link) + " gibt seinen Wert nicht (" + grund +
                            "). Er wird in wachsenden Abständen, zuletzt jede Minute, wieder gefragt; bis dahin "
                            "warten die Kurse des Titels.");
}

// ---- The poll ----------------------------------------------------------------------------------

void clDDETitelObjekt::NeueKurseEinlesen() {
    const auto halt = weak_from_this().lock();
    if (AktualisierungsMethode == 0 || !Aktiv) return;
    try {
        if (abfrage_.laeuft) {
            // A request that has not come AntwortfristMs after its send is
            // given up; what came is handed on once none waits. One poll at a time.
            const std::int64_t jetzt = monotonMs();
            bool offen = false;
            for (auto& teil : abfrage_.teile) {
                if (teil.fertig) continue;
                zaehleAbVersand(teil.hconv, teil.transaktion, teil.wartet, teil.gesendetMs, jetzt);
                // One request still within its time holds back the answers of all the others, so
                // that price, date and time of one poll are handed on together.
                if (teil.wartet || jetzt - teil.gesendetMs < AntwortfristMs) {
                    offen = true;
                    continue;
                }
                schritt([&] { DDEModul::DDE().gibAuf(teil.hconv, teil.transaktion); });
                teil.fertig = true;
                // An overdue request ends as a failure, so beendeAbfrage reports it like any
                // other; should its answer still come, nimmAbfrage skips it because it is marked
                // finished.
                teil.fehler = ddeml::DMLERR_DATAACKTIMEOUT;
            }
            if (offen) return;
            beendeAbfrage();
        }
        const double jetzt = oleJetzt();
        // A LetzteAbfrage of 0 stands for no poll yet, and the first one goes out without waiting
        // for the interval.
        if (LetzteAbfrage > 0 && sekundenwechsel(LetzteAbfrage, jetzt) < PrüfIntervall) return;
        // Set before the window is tested, so outside the window too the next look comes only
        // after PrüfIntervall.
        LetzteAbfrage = jetzt;
        if (!ImZeitfenster()) {
            if (schreiben_) WriteToFile(false);
            return;
        }
        abfrage_.teile.clear();
        const std::uint64_t nummer = ++abfrage_.nummer;
        auto teil = [&](bool gebraucht, const DDELink& link, void (clDDETitelObjekt::*nimm)(std::string_view)) {
            // Every part starts as unfinished. The order in which they are added is the order in
            // which beendeAbfrage hands on their values.
            if (gebraucht) abfrage_.teile.push_back({&link, nimm, 0, 0, true, monotonMs(), false, 0, std::nullopt});
        };
        teil(true, CloseLink, &clDDETitelObjekt::NewClose);
        teil(UseDate != 0, DateLink, &clDDETitelObjekt::NewDate);
        teil(UseTime, TimeLink, &clDDETitelObjekt::NewTime);
        teil(UseVolume, VolumeLink, &clDDETitelObjekt::NewVolume);
        // Set before the first request goes out, because an answer arriving inside the loop would
        // otherwise be dropped. It cannot end the poll early either: the parts not yet sent are in
        // the list as unfinished.
        abfrage_.laeuft = true;
        auto& dde = DDEModul::DDE();
        const std::weak_ptr<clDDETitelObjekt> schwach = weak_from_this();
        for (std::size_t i = 0; i < abfrage_.teile.size(); ++i) {
            Abfrageteil& t = abfrage_.teile[i];
            const auto c = konversationZu(*t.link);
            std::uint32_t transaktion = 0;
            if (c && c->hconv != 0 && gueltigerName(t.link->item())) {
                transaktion = dde.frageAsynchron(
                    c->hconv, t.link->item(), ddeml::CF_TEXT,
                    [schwach, nummer, i](std::uint32_t fehler, std::vector<std::uint8_t> daten) {
                        if (const auto titel = schwach.lock()) titel->nimmAbfrage(nummer, i, fehler, daten);
                    });
                if (transaktion == 0) t.fehler = dde.letzterFehler(DDEModul::DDEInstanz);
            } else {
                t.fehler = ddeml::DMLERR_NO_CONV_ESTABLISHED;
            }
            t.transaktion = transaktion;
            t.hconv = c ? c->hconv : 0;
            // A request that did not go out is finished at once, with its error, and does not hold
            // up the others.
            t.fertig = transaktion == 0;
        }
        // An index past the end marks no part; only the check for completeness runs.
        nimmAbfrage(nummer, abfrage_.teile.size(), 0, {});  // ends a poll none of whose requests went out
    } catch (const std::exception& e) {
        meldeFehler(e);
    }
}

void clDDETitelObjekt::nimmAbfrage(std::uint64_t nummer, std::size_t teil, std::uint32_t fehler,
                                   const std::vector<std::uint8_t>& daten) {
    // Drops answers to a poll that has been handed on, given up or replaced.
    if (!abfrage_.laeuft || nummer != abfrage_.nummer) return;
    if (teil < abfrage_.teile.size()) {
        Abfrageteil& t = abfrage_.teile[teil];
        // A part finished earlier, by time-out for instance, keeps its result.
        if (t.fertig) return;
        t.fertig = true;
        t.fehler = fehler;
        if (fehler == ddeml::DMLERR_NO_ERROR) t.wert = DDEModul::LeseDDEDaten(daten, ddeml::CF_TEXT);
    }
    // The answer that completes the set ends the poll; each earlier one returns here.
    for (const auto& t : abfrage_.teile)
        if (!t.fertig) return;
    beendeAbfrage();
}

void clDDETitelObjekt::beendeAbfrage() {
    const auto halt = weak_from_this().lock();
    abfrage_.laeuft = false;
    // The parts are moved out and the poll marked as ended before any value is handed on. Should a
    // new poll begin meanwhile, it fills a list of its own and this loop is not disturbed.
    const std::vector<Abfrageteil> teile = std::move(abfrage_.teile);
    abfrage_.teile.clear();
    try {
        for (const auto& t : teile) {
            if (t.fehler != ddeml::DMLERR_NO_ERROR) {
                LastDDEError = t.fehler;
                abfrageGescheitert(t);
            }
            // Aktiv is tested for each value, as the title may be stopped between two of them.
            if (t.wert && Aktiv) (this->*t.nimm)(*t.wert);
        }
    } catch (const std::exception& e) {
        meldeFehler(e);
    }
}

void clDDETitelObjekt::abfrageGescheitert(const Abfrageteil& t) {
    // A volume that does not come leaves the ticks as they are; a price,
    // date or time that does not come holds every tick of the title.
    const char* art = t.nimm == &clDDETitelObjekt::NewClose  ? "Der Kurslink "
                      : t.nimm == &clDDETitelObjekt::NewDate ? "Der Datumslink "
                      : t.nimm == &clDDETitelObjekt::NewTime ? "Der Zeitlink "
                                                             : nullptr;
    // A volume link has no text above and so is passed over silently; its error still stands in
    // LastDDEError.
    if (!art || abfrageGemeldet_ || !Aktiv) return;
    abfrageGemeldet_ = true;
    Hauptmodul::Statuszeile("Titel " + TitelWKN + ": " + art + Hauptmodul::BildeLinktext(*t.link) +
                            " gibt auf die Abfrage keinen Wert (" + DDEModul::ErmittleDDEFehlertext(t.fehler) +
                            "). Er wird bei jeder Abfrage wieder gefragt; bis er antwortet, zeichnet der Titel "
                            "nichts auf.");
}

// The loop is started only to carry the item name to the server and is stopped straight away.
// Neither result is looked at, so a server that refuses the rate does not hinder the title.
void clDDETitelObjekt::SetRefreshRate(const DDELink& initLink) {
    if (!initLink.istFeld()) return;
    schritt([&] {
        // The init link's server is told to send every 50 ms; a temporary
        // conversation that never enters the collection.
        auto temp = std::make_shared<clDDEConvObjekt>(initLink.server(), "refreshRate");
        if (temp->DDEVerbinden()) {
            auto& dde = DDEModul::DDE();
            schritt([&] { dde.transaktion(temp->hconv, "millisec?50", ddeml::CF_TEXT, ddeml::XTYP_ADVSTART, 2000, nullptr); });
            schritt([&] { dde.transaktion(temp->hconv, "millisec?50", ddeml::CF_TEXT, ddeml::XTYP_ADVSTOP, 5000, nullptr); });
        }
        // Called even when the connection failed, so the temporary conversation is closed on both
        // paths.
        temp->DDETrennen(false);
    });
}

bool clDDETitelObjekt::CheckeWert(int suchvergleich, float& suchwert, float vergleichswert) const {
    switch (suchvergleich) {
        case 0: return suchwert == vergleichswert;
        case 1: return suchwert < vergleichswert;
        case 2: return suchwert > vergleichswert;
        default: return false;
    }
}

std::string clDDETitelObjekt::GetProtokoll() const {
    std::string text;
    auto zeile = [&](const std::string& vorsatz, const std::string& wert) {
        if (wert.empty()) return;
        // The break goes before each further line, so skipped empty values leave no blank lines
        // and the text does not end in one.
        if (!text.empty()) text += "\r\n";
        text += vorsatz + wert;
    };
    zeile("Name: ", TitelName);
    zeile("WKN: ", TitelWKN);
    zeile("Initialisierung: ", Hauptmodul::BildeLinktext(InitLink));
    zeile("Kurse: ", Hauptmodul::BildeLinktext(CloseLink));
    if (VolumeAktiv) zeile("Volume: ", Hauptmodul::BildeLinktext(VolumeLink));
    if (UseDate != 0) zeile("Datum: ", Hauptmodul::BildeLinktext(DateLink));
    if (UseTime) zeile("Uhrzeit: ", Hauptmodul::BildeLinktext(TimeLink));
    return text;
}

// ---- Values --------------------------------------------------------------------------------

void clDDETitelObjekt::NewClose(std::string_view vNewClose) {
    float v = 0;
    // Text that is no number leaves the price, its time and all flags as they were.
    if (!LeseZahlwert(vNewClose, Dezimalzeichen, Tausenderzeichen, Hauptmodul::Trennzeichen, v)) return;
    if (v == WertClose) return;  // an unchanged price makes no tick
    // Both limits are themselves allowed. They are compared as floats because the price is one;
    // against the double, a price equal to the limit could fall on the wrong side through
    // rounding.
    if (v > alsEinzel(CloseObergrenze) || v < alsEinzel(CloseUntergrenze)) return;
    const double jetzt = oleJetztGrob();
    // The default of 10000 percent switches the jump check off, and Scharf is then left alone.
    if (MaxÄnderungProTick < 10000) {
        bool abgelehnt = false;
        const bool heute = oleTage(ZeitpunktClose) == oleTage(jetzt);
        // The last close is the divisor of the percentage, so 0 and Leerwert give no basis for a
        // check.
        if (WertClose != 0 && WertClose != Leerwert) {
            if (heute) {
                // With a last close of 100, a price of 103 is a change of 3 percent: refused at a
                // limit of 2, taken at 3, as only more than the limit counts.
                const float aenderung = static_cast<float>(std::fabs(double(v) - double(WertClose)) / double(WertClose) * 100.0);
                abgelehnt = aenderung > MaxÄnderungProTick;
            } else {
                Scharf = false;  // the last close is from an earlier day
            }
        }
        // Unarmed, any jump passes; a price within the limit of a close from today arms the check.
        // At a limit of 5 and a close of 100 from today, 120 is taken without arming, 121 (0.8
        // percent) is taken and arms, and 150 (24 percent) is then refused.
        if (!Scharf) {
            if (!abgelehnt && heute) Scharf = true;
            abgelehnt = false;
        }
        // The refused price changes nothing, so the next one is again measured against the last
        // accepted close.
        if (abgelehnt) return;
    }
    // Only the first change since the flag was cleared saves the old price. If 101 and then 102
    // follow 100, VorigerClose stays 100 and WertClose ends at 102.
    if (!NeuClose) VorigerClose = WertClose;
    WertClose = v;
    ZeitpunktClose = jetzt;
    NeuClose = true;
}

void clDDETitelObjekt::NewVolume(std::string_view vNewVolume) {
    float v = 0;
    if (!LeseZahlwert(vNewVolume, Dezimalzeichen, Tausenderzeichen, Hauptmodul::Trennzeichen, v)) return;
    if (v == WertVolume || v > alsEinzel(VolumeObergrenze) || v < alsEinzel(VolumeUntergrenze)) return;
    // With SaveNullUmsätze off, zero and negative volumes are dropped even where the lower limit
    // would allow them.
    if (v <= 0 && !SaveNullUmsätze) return;
    WertVolume = v;
    ZeitpunktVolume = oleJetztGrob();
    NeuVolume = true;
}

namespace {
// A date or time value: taken when it reads and differs; the previous one
// is the value current at the last written tick. False when the text is no
// date or time at all.
bool liesDatum(std::string_view text, bool ohneLeer, const clDDETitelObjekt& t, double& d) {
    return LeseDatumwert(text, t.Datumzeichen, t.Zeitzeichen, ohneLeer, Hauptmodul::Trennzeichen, d);
}
void nimmDatum(double d, double& wert, double& vorig, double& zeitpunkt, bool& neu, bool& erhalten) {
    erhalten = true;  // an unchanged value is given too: the link holds it now
    // An unchanged value keeps its old time and raises no new flag.
    if (d == wert) return;
    // As with the price, several changes in a row keep the value from before the first of them.
    if (!neu) vorig = wert;
    wert = d;
    zeitpunkt = oleJetztGrob();
    neu = true;
}
}  // namespace

void clDDETitelObjekt::NewDate(std::string_view vNewDate) {
    double d = 0;
    if (!liesDatum(vNewDate, false, *this, d)) return;
    // A stamp's date comes from this link: a time alone, or a time on day 0
    // (30.12.1899), names no day and would stamp the ticks in 1899.
    if (UseDate == 1 && d >= 0 && d < 1) {
        // A text such as 14:30 reads as about 0.604 and ends up here. The line appears once per
        // activation, but each such value is passed over.
        if (!ohneTagGemeldet_) {
            ohneTagGemeldet_ = true;
            Hauptmodul::Statuszeile("Titel " + TitelWKN + ": Der Datumslink " + Hauptmodul::BildeLinktext(DateLink) +
                                    " gibt kein Datum mit Tag (\"" + std::string(vNewDate) +
                                    "\"). Solche Werte werden übergangen; die Kurse des Titels warten, bis er ein "
                                    "Datum gibt.");
        }
        // datumErhalten_ stays unset, so the stamp goes on waiting and the link goes on being
        // asked.
        return;
    }
    nimmDatum(d, WertDatum, VorigesDatum, ZeitpunktDatum, NeuDatum, datumErhalten_);
}

// A time without a day is welcome here; the day test of NewDate has no counterpart.
void clDDETitelObjekt::NewTime(std::string_view vNewTime) {
    double d = 0;
    if (!liesDatum(vNewTime, true, *this, d)) return;
    nimmDatum(d, WertZeit, VorigeZeit, ZeitpunktZeit, NeuZeit, zeitErhalten_);
}

}  // namespace vqx::dde
