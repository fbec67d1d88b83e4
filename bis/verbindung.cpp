// The link to the b.i.s server: slots, the start-up and subscription
// requests, the receive-and-dispatch loop and its 20 ms timer.
#include <QCoreApplication>
#include <QTimer>
#include <cstring>

#include "bis/empfangstimer.h"
#include "bis/modul.h"
#include "platform/ansi.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::bis {
namespace {

// The pointer is checked at each use, so a send or receive without a transport becomes a
// Laufzeitfehler that callers can catch instead of a null access. Ownership stays with the module.
BisTransport& transport() {
    if (!BIS_VQXModul::Transport)
        throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
    return *BIS_VQXModul::Transport;
}

void sende(std::int16_t slotNr, const std::vector<std::uint8_t>& nachricht) {
    transport().Senden(slotNr, nachricht.data(), static_cast<std::int32_t>(nachricht.size()));
}

// A venue that is no number gives INT32_MIN instead of an exception. In InitialisiereDatenstrom an
// exception would drop the whole title from the request, not just its depth fields.
std::int32_t alsZahl(const Wert& w) {
    try {
        return w.alsGanz32();
    } catch (const Laufzeitfehler&) {
        return INT32_MIN;
    }
}

}  // namespace

namespace Hauptmodul {

// Reports a failure to the user itself, so a caller only has to stop on false. Every code below -3
// shares the last text.
bool OeffneBISSlot(std::int16_t n, std::int32_t Zusatz) {
    const std::int32_t r = transport().Oeffnen(n, Zusatz);
    if (r >= 0) return true;
    const std::string nr = std::to_string(n);
    std::string text;
    if (r == -1)
        text = "Ungültige Slotnummer " + nr + ". VQX kann nicht gestartet werden.";
    else if (r == -2)
        text = "Zuviele Anwender an Slot Nr. " + nr + ". VQX kann nicht gestartet werden.";
    else if (r == -3)
        text = "Die Verbindung zu Slot Nr. " + nr +
               " besteht bereits. Beenden Sie BIS und starten Sie BIS und VQX erneut.";
    else
        text = "Die Verbindung mit Slot Nr. " + nr +
               " kann nicht hergestellt werden. Beenden Sie BIS und starten Sie Windows, dann BIS "
               "und dann VQX "
               "erneut.";
    ZeigeMeldung(text, meldung::OK);
    return false;
}

}  // namespace Hauptmodul

namespace BIS_VQXModul {

// Sends one request per batch of up to 1000 titles: 2500 titles give batches of 1000, 1000 and
// 500. OhneAnzeige leaves out the start text and the final refresh of the title display. An
// exception from sending leaves the function, and the remaining batches are not sent.
void InitialisiereDatenstrom(const std::vector<std::shared_ptr<clTitelDef>>& titel,
                             bool OhneAnzeige) {
    if (titel.empty()) return;
    if (!OhneAnzeige) {
        if (Hauptfenster.Startinfo)
            Hauptfenster.Startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
        ereignisse().einmal();
    }
    const BISNachrichtenkopf kopf{EigenerSlot, 0, untercode::Abonnement, nachrichtentyp::Anfrage};
    constexpr std::size_t Stapel = 1000;
    for (std::size_t anfang = 0; anfang < titel.size(); anfang += Stapel) {
        const std::size_t ende = std::min(titel.size(), anfang + Stapel);
        std::string eintraege;
        std::int32_t n = 0;
        std::vector<clTitelDef*> abonniert;
        for (std::size_t i = anfang; i < ende; ++i) {
            clTitelDef& t = *titel[i];
            std::string eintrag;
            std::int32_t plaetze = 0;
            try {
                // The part that a title's entries share. With venue 3, WKN 815 and "0" for both
                // expiry texts the entry is "3,815,0,0;", and each depth field repeats the tail
                // behind its own number.
                const std::string hinten =
                    "," + t.WKN + "," + t.ExpireDatumText() + "," + t.ExpirePreisText() + ";";
                eintrag = t.Handelsplatz.alsText() + hinten;
                plaetze = 1;
                // The depth fields follow their title; n counts nine places
                // for such a title whatever number of fields its venue has.
                if (t.UseMarkttiefe())
                    if (const auto* felder = Markttiefefelder(alsZahl(t.Handelsplatz))) {
                        for (std::int16_t feld : *felder) eintrag += std::to_string(feld) + hinten;
                        plaetze += 9;
                    }
            } catch (const std::exception& f) {
                // A damaged entry of the list keeps no other title from its data.
                NeueStatusMeldung("Der Titel '" + t.Name + "' wird nicht abonniert: " + Fehlertext(f),
                                  true);
                continue;
            }
            // Reached only once the entry is complete. Text, count and abonniert therefore grow
            // together, and a title that failed halfway leaves no trace in the request.
            eintraege += eintrag;
            n += plaetze;
            abonniert.push_back(&t);
        }
        // Converted before the length is checked, because the limit applies to the bytes sent and
        // the conversion can change their number.
        const std::string text = zuAnsi(Anfragetext(n, eintraege));
        if (Kopflaenge + text.size() > static_cast<std::size_t>(HoechsteLaenge)) {
            NeueStatusMeldung("Das Abonnement von " + std::to_string(ende - anfang) +
                                  " Titeln ab '" + titel[anfang]->Name +
                                  "' wurde nicht gesendet: die Anfrage wäre " +
                                  std::to_string(Kopflaenge + text.size()) +
                                  " Bytes lang (höchstens " + std::to_string(HoechsteLaenge) + ").",
                              true);
            // Gives up this batch only. Its titles do not get NeuesAbo, as no new stream begins
            // for them, and the next batch is still tried.
            continue;
        }
        // Comes before NeuesAbo, so that the titles are not reset when sending throws.
        sende(slot::Anfragen, baueNachricht(kopf, text));
        // A stream begins anew: where it meets the back-fill is taken from
        // its own records.
        for (clTitelDef* t : abonniert) t->NeuesAbo();
    }
    if (!OhneAnzeige && Hauptfenster.TitelInfoAktualisieren)
        Hauptfenster.TitelInfoAktualisieren(false);
}

// Subscribes everything again when the server asks for it through a Neuinitialisierung message:
// first the active titles with the usual display, then the books without it.
void InitialisiereTitelNeu() {
    if (!Titelsammlung.leer()) {
        std::vector<std::shared_ptr<clTitelDef>> aktive;
        for (const auto& t : Titelsammlung.alle())
            if (t->Aktiv()) aktive.push_back(t);
        InitialisiereDatenstrom(aktive, false);
    }
    // The host's books, as their AddSymbol requested them: a book of an
    // instrument no title records has no other way back.
    std::vector<std::shared_ptr<clTitelDef>> buecher;
    for (const auto& b : Level2Sammlung.reihe())
        schritt([&] {
            if (!b) return;
            // A temporary title that only carries the parsed symbol into the request. It never
            // enters Titelsammlung and is gone when this function ends.
            auto t = std::make_shared<clTitelDef>();
            clLevelIITitel geparst;
            geparst.ParseSymbol(*t, b->Symbol);
            buecher.push_back(std::move(t));
        });
    InitialisiereDatenstrom(buecher, true);
}

}  // namespace BIS_VQXModul

namespace AnfragenUndAuswertungen {

using namespace BIS_VQXModul;

bool SendeStartanfrage() {
    const auto anfrage = Startanfrage(EigenerSlot);
    // OeffneBISSlot has already shown its message when it fails.
    if (!Hauptmodul::OeffneBISSlot(slot::Startanfrage, 0)) return false;
    std::int16_t laenge = 0;
    // The length field sits at bytes 12 and 13 and does not count the first 14 bytes, so a value
    // of 100 means 114 bytes to send. memcpy reads it without requiring alignment.
    std::memcpy(&laenge, anfrage.data() + 12, sizeof laenge);
    transport().Senden(slot::Startanfrage, anfrage.data(), laenge + 14);
    transport().Schliessen(slot::Startanfrage);
    return true;
}

namespace {

// Record k begins at Kopflaenge + k * Kurssatzlaenge and holds its key first, then the quote data.
// One record can serve both a title and a book, since the two lookups are independent.
void werteKurseAus(const std::uint8_t* puffer, std::int32_t laenge) {
    const std::int32_t anzahl = Kurssatzanzahl(laenge);
    for (std::int32_t k = 0; k < anzahl; ++k) {
        try {
            const std::uint8_t* satz = puffer + Kopflaenge + k * Kurssatzlaenge;
            BISSchluessel schluessel = BISSchluessel::lese(satz);
            const std::int16_t ebene = OrdneMarkttiefeFeldZu(schluessel.Feldnummer);
            // The field number stands where the title's venue stands when its own key is built, so
            // a quote finds its title through the same four parts.
            const std::string key =
                BildeTitelschluessel(schluessel.SymbolNr, schluessel.Feldnummer,
                                     schluessel.Kontraktcode1, schluessel.Kontraktcode2);
            // Deactivating a title cancels nothing at the server, so its quotes can still arrive
            // and are dropped here.
            if (auto titel = Titelsammlung.finde(key); titel && titel->Aktiv()) {
                BISKursdaten daten = BISKursdaten::lese(satz + Schluessellaenge);
                WerteKursAus(*titel, daten, schluessel, ebene);
            }
            if (!Level2Sammlung.leer()) {
                if (auto buch = Level2Sammlung.finde(key)) {
                    // Decoded afresh from the raw bytes, so a change WerteKursAus makes to its own
                    // copy cannot reach the book.
                    BISKursdaten daten = BISKursdaten::lese(satz + Schluessellaenge);
                    WerteMarkttiefeAus(*buch, daten, ebene);
                }
            }
        } catch (...) {
            // this record only; the next one is evaluated
        }
    }
}

}  // namespace

// Takes at most HoechstensProAufruf messages, so a steady stream cannot keep the caller here
// without end. EmpfangGeleert becomes true only when the slot reports nothing waiting; after the
// limit or an exception it stays false.
void WerteNachrichtenAus() {
    try {
        EmpfangGeleert = false;
        std::vector<std::uint8_t> puffer(Pufferlaenge);
        for (int i = 0; i < HoechstensProAufruf; ++i) {
            std::int32_t laenge = transport().Empfangen(EigenerSlot, puffer.data(), HoechsteLaenge);
            if (laenge <= 0) {
                EmpfangGeleert = true;
                return;
            }
            // Keeps the length passed to the handlers within what was requested, whatever the
            // transport returns.
            laenge = std::min(laenge, HoechsteLaenge);
            if (laenge < Kopflaenge) continue;  // no header: nothing to dispatch
            const BISNachrichtenkopf kopf = BISNachrichtenkopf::lese(puffer.data());
            if (kopf.Nachrichtentyp == nachrichtentyp::Neuinitialisierung) InitialisiereTitelNeu();
            switch (kopf.Nachrichtentyp) {
                case nachrichtentyp::Historie:
                    // Hooks are tested before use: calling an unset one would throw, and the outer
                    // catch would then end the whole call with messages still queued.
                    if (Hauptfenster.DatenpflegeSichtbar && Hauptfenster.DatenpflegeSichtbar() &&
                        Hauptfenster.WerteTickantwortAus)
                        Hauptfenster.WerteTickantwortAus(puffer.data(), laenge);
                    break;
                case nachrichtentyp::Kurse:
                    werteKurseAus(puffer.data(), laenge);
                    break;
                case nachrichtentyp::Anfrage:
                    if (kopf.Untercode == untercode::Kursliste && Hauptfenster.KurslisteDarstellen)
                        Hauptfenster.KurslisteDarstellen(puffer.data(), laenge);
                    break;
                case nachrichtentyp::Suche:
                    if ((kopf.Untercode == untercode::Suche13 ||
                         kopf.Untercode == untercode::Suche14) &&
                        Hauptfenster.ShowSuchergebnis_1)
                        Hauptfenster.ShowSuchergebnis_1(puffer.data(), laenge,
                                                        kopf.Untercode == untercode::Suche14);
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        // ends this call; what is still queued comes with the next tick
    }
}

void EmpfangsTimerProc() {
    // A handler can run a nested event loop in which the timer fires again. Without this guard
    // that inner call would take messages while an outer one is still being evaluated.
    if (EmpfangLaeuft) return;
    EmpfangLaeuft = true;
    try {
        WerteNachrichtenAus();
    } catch (...) {
    }
    // Works on a copy of the hook, so replacing it during the call does not destroy the function
    // that is running.
    if (auto takt = Hauptfenster.DatenpflegeTakt) schritt([&] { takt(); });
    EmpfangLaeuft = false;
}

}  // namespace AnfragenUndAuswertungen

struct Empfangstimer::QtTakt {
    QTimer timer;
};

Empfangstimer::Empfangstimer() = default;
// Defined here because qt_ is a unique_ptr and deleting its object needs the complete QtTakt.
Empfangstimer::~Empfangstimer() = default;

// Without a Qt application no QTimer is created, and runs then come only from calls to Takt.
// Starting again reuses the existing timer and begins a new interval.
void Empfangstimer::Starte() {
    laeuft_ = true;
    letzterLauf_ = monotonMs();
    if (QCoreApplication::instance() && !qt_) {
        qt_ = std::make_unique<QtTakt>();
        // Qt's default coarse timer may deviate by 5 percent; the precise type aims at millisecond
        // accuracy.
        qt_->timer.setTimerType(Qt::PreciseTimer);
        // Capturing this is possible because the timer belongs to this object and its connection
        // ends with it.
        QObject::connect(&qt_->timer, &QTimer::timeout, [this] { Lauf(); });
    }
    if (qt_) qt_->timer.start(static_cast<int>(IntervallMs));
}

void Empfangstimer::Stoppe() {
    laeuft_ = false;
    if (qt_) qt_->timer.stop();
}

// With a last run at 1000 ms and an interval of 20 ms, a call at 1019 does nothing and one at 1020
// runs.
bool Empfangstimer::Takt() {
    if (!laeuft_ || monotonMs() - letzterLauf_ < IntervallMs) return false;
    Lauf();
    return true;
}

void Empfangstimer::Lauf() {
    // Noted before the work, so the interval counts from the start of a run, not from its end.
    letzterLauf_ = monotonMs();
    // Comes before receiving, so messages this hook makes available can be fetched in the same
    // run.
    if (vorEmpfang) schritt([&] { vorEmpfang(); });
    AnfragenUndAuswertungen::EmpfangsTimerProc();
}

}  // namespace vqx::bis
