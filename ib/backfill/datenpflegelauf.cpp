#include "ib/backfill/datenpflegelauf.h"

#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <tuple>

#include "core/tickfile/nahtstelle.h"
#include "ib/backfill/handelsnaht.h"
#include "ib/backfill/nahtplan.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibtickdatei.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx {

namespace {

constexpr double EineSekunde = 1.0 / 86400.0;
constexpr std::int64_t PacingWarteMs = 600 * 1000;
constexpr std::int64_t VerbindungWarteMs = 1800 * 1000;
constexpr double HinweisSekunden = 6;
// How long the run's own connection may take, the handshake included.
constexpr std::int64_t VerbindenWarteMs = 5000;
// A first window waits no longer for the title's stream to write into the
// file, and a merge no longer for this PC's clock to pass history's end
// (that one as long as the TWS's clock runs ahead, plus two seconds).
constexpr std::int64_t NahtWarteMs = 3000;
// Once it wrote, a trade file's first window waits no longer for the stream's
// next trade.
constexpr std::int64_t HandelWarteMs = 10000;
// A first window asked once more waits this long after the answer.
constexpr std::int64_t NachfrageMs = 3000;
// How many bars before the start, of how many seconds before it, are kept to
// pin where history begins among stored trades.
constexpr std::size_t VorBalken = 8;
constexpr double VorBalkenSekunden = 20;
// This PC's clock set by this much against the monotonic one between two of
// the stream's trades stamped them in two clocks (stromHandel).
constexpr std::int64_t UhrschrittMs = 500;
std::int64_t speichernWarteMs() {
    const std::int32_t vorn = IBModul::TwsUhr.bekannt ? std::max(0, IBModul::TwsUhr.sekunden()) : HoechsterUhrversatz;
    return (vorn + 2) * std::int64_t{1000};
}

bool ziffern(std::string_view s, std::size_t von, std::size_t n, int& wert) {
    if (von + n > s.size()) return false;
    wert = 0;
    for (std::size_t i = von; i < von + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        wert = wert * 10 + (s[i] - '0');
    }
    return true;
}

std::optional<double> tageszeit(std::string_view t) {
    int h = 0, m = 0, s = 0;
    if (t.size() == 8 && t[2] == ':' && t[5] == ':' && ziffern(t, 0, 2, h) && ziffern(t, 3, 2, m) &&
        ziffern(t, 6, 2, s)) {
        if (h > 23 || m > 59 || s > 59) return std::nullopt;
        return oleZeit(h, m, s);
    }
    // Other spellings of a time ("9:30:05"); a date here is no time of day.
    double wert = 0;
    if (t.find(':') == std::string_view::npos || !leseDatumZeit(t, wert) || wert < 0 || wert >= 1)
        return std::nullopt;
    return wert;
}

std::int64_t pcJetztMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
}

// The whole second nearest to an instant (as a request's text names it).
std::int64_t naechsteSekundeMs(std::int64_t ms) {
    const std::int64_t s = ms >= -500 ? (ms + 500) / 1000 : -((-(ms + 500) + 999) / 1000);
    return s * 1000;
}

// Whether the local time of an instant names two (the hour the clocks go back).
bool doppeldeutig(std::int64_t ms) { return wiederholteSekunden(oleAusUnixMs(ms)) > 0; }

// An instant in the second pass of the hour the clocks go back.
bool imZweitenDurchgang(std::int64_t ms) {
    const double ole = oleAusUnixMs(ms);
    return doppeldeutig(ms) && std::llabs(unixMsAusOle(ole, Faltung::Spaeter) - ms) <
                                   std::llabs(unixMsAusOle(ole, Faltung::Frueher) - ms);
}

// The last whole second at or before `ms` whose local time names one instant.
std::int64_t vorDerFalte(std::int64_t ms) {
    if (!doppeldeutig(ms)) return ms;
    std::int64_t t = unixMsAusOle(oleAusUnixMs(ms), Faltung::Frueher);
    t -= ((t % 1000) + 1000) % 1000;
    while (doppeldeutig(t - 60000)) t -= 60000;
    while (doppeldeutig(t)) t -= 1000;
    return t;
}

// The first whole second at or after `ms` whose local time names one instant.
std::int64_t nachDerFalte(std::int64_t ms) {
    if (!doppeldeutig(ms)) return ms;
    std::int64_t t = unixMsAusOle(oleAusUnixMs(ms), Faltung::Spaeter);
    t += (1000 - ((t % 1000) + 1000) % 1000) % 1000;
    while (doppeldeutig(t + 60000)) t += 60000;
    while (doppeldeutig(t)) t += 1000;
    return t;
}

// A local stamp this PC's clock made (it has passed): its latest reading that
// is not after now.
std::int64_t vergangenMs(double ole, std::int64_t jetztMs) {
    const std::int64_t spaet = unixMsAusOle(ole, Faltung::Spaeter);
    return spaet <= jetztMs ? spaet : unixMsAusOle(ole, Faltung::Frueher);
}

// A live stamp before `vorher` by its numbers only: this PC's clock passed the
// autumn change, and the stream's stamps of the repeated hour's second pass
// stand before its first pass's; as instants they follow them, no step of the
// clock.
bool nurNachDenZahlenFrueher(double stempel, double vorher, double zeitKorrektur, std::int64_t jetztMs) {
    return wiederholteSekunden(stempel) > 0 &&
           vergangenMs(stempel - zeitKorrektur, jetztMs) >= vergangenMs(vorher - zeitKorrektur, jetztMs);
}

// The type "IND" in any case (the TWS's type codes are plain ASCII).
bool istIndex(std::string_view typ) {
    return typ.size() == 3 && (typ[0] | 0x20) == 'i' && (typ[1] | 0x20) == 'n' && (typ[2] | 0x20) == 'd';
}

}  // namespace

// ---- Pieces without state ----------------------------------------------------

std::optional<double> LeseBalkenzeit(std::string_view pdate, Balkentag* merker) {
    // The TWS's usual "yyyymmdd hh:mm:ss" is read in place; every other
    // spelling (a zone name behind it, two blanks) takes the way below.
    const std::size_t n = pdate.size();
    if (n >= 17 && pdate[8] == ' ' && pdate[11] == ':' && pdate[14] == ':' &&
        (n == 17 || pdate.find_first_not_of(' ', 17) == std::string_view::npos)) {
        auto zwei = [pdate](std::size_t p) {
            const unsigned a = static_cast<unsigned char>(pdate[p]) - '0';
            const unsigned b = static_cast<unsigned char>(pdate[p + 1]) - '0';
            return a < 10 && b < 10 ? static_cast<int>(a * 10 + b) : -1;
        };
        const int h = zwei(9), m = zwei(12), sek = zwei(15);
        if (h >= 0 && m >= 0 && sek >= 0 && h <= 23 && m <= 59 && sek <= 59) {
            const double zeit = static_cast<double>(h * 3600 + m * 60 + sek) / 86400.0;
            if (merker && merker->wert >= 0 && std::memcmp(merker->text, pdate.data(), 8) == 0)
                return merker->wert + zeit;
            int jahr = 0, monat = 0, tag = 0;
            if (!ziffern(pdate, 0, 4, jahr) || !ziffern(pdate, 4, 2, monat) || !ziffern(pdate, 6, 2, tag) ||
                monat < 1 || monat > 12 || tag < 1 || tag > 31)
                return std::nullopt;
            const double tagwert = oleDatum(jahr, monat, tag);
            if (merker) {
                std::memcpy(merker->text, pdate.data(), 8);
                merker->wert = tagwert;
            }
            return tagwert + zeit;
        }
    }
    std::string_view s = trimmeLeer(pdate);
    // Date and time joined by "-" or by blanks; after the time, past a blank,
    // may come a zone name (which may hold a "-" itself).
    if (s.size() < 9 || (s[8] != '-' && s[8] != ' ')) return std::nullopt;
    const char trenner = s[8];
    std::string_view datum = s.substr(0, 8);
    std::string_view rest = s.substr(9);
    if (trenner == ' ') rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    const std::size_t e = rest.find_first_of(trenner == '-' ? "- " : " ");
    std::string_view zeit = rest.substr(0, e);
    std::string_view zone;
    if (e != std::string_view::npos && rest[e] == ' ') zone = trimmeLeer(rest.substr(e + 1));
    int jahr = 0, monat = 0, tag = 0;
    if (!ziffern(datum, 0, 4, jahr) || !ziffern(datum, 4, 2, monat) || !ziffern(datum, 6, 2, tag)) return std::nullopt;
    if (monat < 1 || monat > 12 || tag < 1 || tag > 31) return std::nullopt;
    auto t = tageszeit(zeit);
    if (!t) return std::nullopt;
    const double ortszeit = oleDatum(jahr, monat, tag) + *t;
    if (zone.empty()) return ortszeit;

    QTimeZone z;
    if (merker && merker->zone == zone) {
        z = merker->zeitzone;
    } else {
        z = QTimeZone(QByteArray(zone.data(), static_cast<qsizetype>(zone.size())));
        if (merker) {
            merker->zone = zone;
            merker->zeitzone = z;
        }
    }
    if (!z.isValid()) {
        if (merker && std::find(merker->gemeldet.begin(), merker->gemeldet.end(), zone) == merker->gemeldet.end()) {
            merker->gemeldet.emplace_back(zone);
            merker->unbekannt = zone;
        }
        return ortszeit;
    }
    const int sekunden = static_cast<int>(std::lround(*t * 86400.0));
    const QDateTime dort(QDate(jahr, monat, tag), QTime::fromMSecsSinceStartOfDay(sekunden * 1000), z);
    if (!dort.isValid()) return ortszeit;
    const QDateTime hier = dort.toLocalTime();
    return oleDatum(hier.date().year(), hier.date().month(), hier.date().day()) +
           oleZeit(hier.time().hour(), hier.time().minute(), hier.time().second());
}

std::int64_t SekundenendeMs(double sekunde, std::int64_t bisMs) {
    // On instants: the stamp a second later may not name the same pass (the
    // repeated hour's first pass ends at 02:59:59, and 03:00:00 comes only
    // after the whole hour).
    return vergangenMs(sekunde, bisMs) + 1000;
}

std::string Endzeittext(double ole) {
    Datumsteile t = teileAusOle(ole);
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%04d%02d%02d %02d:%02d:%02d", t.jahr, t.monat, t.tag, t.stunde, t.minute,
                  t.sekunde);
    return puffer;
}


Fensteranfrage PlaneFenster(std::int64_t endeMs, std::int64_t jetztMs, std::int64_t spielraumMs) {
    constexpr std::int64_t lang = Fenstersekunden * 1000;
    Fensteranfrage f;
    if (endeMs <= 0) {
        // The TWS's "now" is this PC's give or take the margin: the beginning
        // it reads names one instant anywhere within it.
        std::int64_t ab = jetztMs - lang;
        for (int i = 0; i < 4 && (doppeldeutig(ab - spielraumMs) || doppeldeutig(ab + spielraumMs)); ++i)
            ab = vorDerFalte(doppeldeutig(ab + spielraumMs) ? ab + spielraumMs : ab - spielraumMs) - spielraumMs;
        f.dauer = std::max<std::int64_t>(Fenstersekunden, (jetztMs - ab + 999) / 1000);
        f.endeMs = jetztMs;
        f.abMs = jetztMs - f.dauer * 1000;
        return f;
    }
    const std::int64_t bis = nachDerFalte(endeMs);
    const std::int64_t ab = vorDerFalte(endeMs - lang);
    f.ende = Endzeittext(oleAusUnixMs(bis));
    f.dauer = (bis - ab) / 1000;
    f.endeMs = bis;
    f.abMs = bis - f.dauer * 1000;
    return f;
}

std::int32_t ZieheBackfillClientId(std::uint64_t saat) {
    std::mt19937_64 zufall(saat);
    // 24 random bits: exactly representable as a float below 1.
    auto einfach = [&zufall] { return static_cast<float>(zufall() >> 40) * 0x1p-24f; };
    const double r1 = einfach();
    const double r2 = einfach();
    return static_cast<std::int32_t>(rundeHalbGerade(920000000.0 + (500000.0 * r1 + 1) + (500000.0 * r2 + 1)));
}

// ---- The run -----------------------------------------------------------------

std::shared_ptr<DatenpflegeLauf> DatenpflegeLauf::Erzeuge() {
    return std::shared_ptr<DatenpflegeLauf>(new DatenpflegeLauf());
}

DatenpflegeLauf::DatenpflegeLauf() {
    control_ = tws::erzeugeTwsControl();
    if (control_) control_->setzeEreignisse(this);
}

DatenpflegeLauf::~DatenpflegeLauf() {
    if (laeuft_) IBModul::BackfillLaeuft = false;
    gibControlFrei();
}

void DatenpflegeLauf::gibControlFrei() {
    if (!control_) return;
    try {
        control_->disconnect();
    } catch (...) {
    }
    control_->setzeEreignisse(nullptr);
    // The control may be the caller of the code that let it go (an event
    // handler further down the stack): it goes when the event loop next runs.
    spaeterFreigeben(std::move(control_));
    control_.reset();
}

std::string DatenpflegeLauf::kursartName() const {
    switch (kursart_) {
        case 2: return "Brief";
        case 3: return "Geld";
        default: return "Bezahlt";
    }
}

// ---- Start and step ----------------------------------------------------------

void DatenpflegeLauf::StarteBackfill() {
    if (Abbruch || laeuft_ || entladen_) return;
    auto selbst = shared_from_this();
    laeuft_ = true;
    IBModul::BackfillLaeuft = true;
    automatisch_ = rundeHalbGerade(Startdatum) == 0;
    aufgegeben_ = false;
    titelIndex_ = 0;
    titelAnzahl_ = cAktualTitel.size();
    try {
        const auto zeit = uhr().jetzt().time_since_epoch().count();
        clientId_ = ZieheBackfillClientId(static_cast<std::uint64_t>(zeit) ^
                                          (static_cast<std::uint64_t>(monotonMs()) << 20));
        if (!control_) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
        // The live stream goes on meanwhile: its ticks are stamped as they
        // arrive, so nothing here may wait on the TWS.
        control_->verbindeImHintergrund(IBModul::Optionen.IBIPAdr, IBModul::Optionen.IBPort, clientId_, false);
    } catch (const std::exception& e) {
        fehlerImLauf(Fehlertext(e));
        return;
    }
    verbindenSeitMs_ = monotonMs();
    phase_ = Phase::Verbinden;
    Zeitgeber_Timer();
}

bool DatenpflegeLauf::verbindenSchritt() {
    const auto stand = control_ ? control_->verbindungsstand() : tws::TwsControl::Verbindungsstand::Getrennt;
    if (stand == tws::TwsControl::Verbindungsstand::Verbunden) {
        phase_ = Phase::Titelbeginn;
        return true;
    }
    if (stand == tws::TwsControl::Verbindungsstand::Verbindet && !Abbruch &&
        monotonMs() - verbindenSeitMs_ < VerbindenWarteMs)
        return false;
    if (control_) control_->disconnect();
    const bool melden = !Abbruch;
    const bool manuell = IsManuelleDatenpflege;
    // Ended first: an answer to the box may take long.
    if (laeuft_) beende();
    if (melden && manuell)
        ZeigeMeldung("Es konnte keine Verbindung zu IB hergestellt werden.");
    else if (melden)
        IBModul::NeueStatusMeldung("Es konnte keine Verbindung zu IB hergestellt werden (Datenpflege)", true);
    return false;
}

void DatenpflegeLauf::Zeitgeber_Timer() {
    if (!laeuft_ || imSchritt_) return;
    auto selbst = shared_from_this();
    imSchritt_ = true;
    try {
        fuehreAus();
    } catch (const std::exception& e) {
        if (laeuft_) fehlerImLauf(Fehlertext(e));
    }
    imSchritt_ = false;
}

void DatenpflegeLauf::fehlerImLauf(const std::string& beschreibung) {
    const std::string text = "Fehler bei Kurspflege aufgetreten: " + beschreibung;
    const bool manuell = IsManuelleDatenpflege;
    // Ended first: the flag clears whether or not someone answers the box;
    // an automatic run shows none, nobody may be there to answer.
    if (laeuft_) beende();
    if (manuell)
        ZeigeMeldung(text);
    else
        IBModul::NeueStatusMeldung(text, true);
}

// Runs the steps that need no waiting; returns when the run waits for time to
// pass or for the TWS, or when it is over.
void DatenpflegeLauf::fuehreAus() {
    while (laeuft_) {
        switch (phase_) {
            case Phase::Verbinden:
                if (!verbindenSchritt()) return;
                break;
            case Phase::Titelbeginn: beginneTitel(); break;
            case Phase::Kursartbeginn: beginneKursart(); break;
            case Phase::Anfrage:
                if (wartetAufNahtstelle()) return;
                fordereFensterAn();
                break;
            case Phase::Warten:
                if (!warteSchritt()) return;
                break;
            case Phase::PacingWarten:
                if (!pacingSchritt()) return;
                break;
            case Phase::VerbindungWarten:
                if (!verbindungSchritt()) return;
                break;
            case Phase::Speichern: speichere(); break;
            case Phase::SpeichernWarten:
                if (!speichernWartenSchritt()) return;
                break;
            case Phase::Hinweis:
                if (!hinweisSchritt()) return;
                break;
            case Phase::Kursartende: kursartEnde(); break;
            case Phase::Ende:
            case Phase::Aus: beende(); return;
        }
    }
}

void DatenpflegeLauf::beende() {
    phase_ = Phase::Aus;
    if (ansicht_) ansicht_->Verstecke();
    if (laeuft_) IBModul::BackfillLaeuft = false;
    laeuft_ = false;
    titel_.reset();
}

// ---- Titles and price kinds --------------------------------------------------

void DatenpflegeLauf::beginneTitel() {
    if (titelIndex_ >= titelAnzahl_ || titelIndex_ >= cAktualTitel.size()) {
        phase_ = Phase::Ende;
        return;
    }
    titel_ = cAktualTitel[titelIndex_++];
    if (!titel_) {
        titelEnde();
        return;
    }
    clTitelobjekt& t = *titel_;
    titelVollstaendig_ = true;
    nahtStroeme_.clear();
    ohneNaht_ = false;

    // An automatic run finds the start of every title anew; the start of the
    // title before must not carry over to the next one.
    if (AutoDatenPflegeStart > 0 || automatisch_) Startdatum = 0;
    fensterStart_ = 0;
    lueckenUhr_.reset();
    lueckenUhrVorherMs_.reset();
    lueckenUhrDarueberMs_.reset();
    lueckenUhrDanachMs_.reset();
    lueckenEnde_ = 0;
    // The instant Startdatum names where its gap was saved with it; none:
    // it is read by its local numbers.
    std::optional<std::int64_t> startdatumMs;
    if (rundeHalbGerade(Startdatum) == 0) {
        if (AutoDatenPflegeStart != 0) {
            // The run's start and the title's own gap compared as instants
            // (in the hour the clocks go back the smaller local time may be
            // the later moment); the one taken is read as every start is, in
            // the earlier pass of that hour.
            std::int64_t startMs = AutoDatenPflegeStartMs;
            if (startMs == 0) startMs = unixMsAusOle(AutoDatenPflegeStart, Faltung::Frueher);
            Startdatum = AutoDatenPflegeStart;
            std::optional<std::int64_t> uhrMs = AutoDatenPflegeUhrMs;
            std::optional<std::int64_t> vorherMs = AutoDatenPflegeUhrVorherMs;
            std::optional<std::int64_t> darueberMs = AutoDatenPflegeUhrDarueberMs;
            std::optional<std::int64_t> danachMs = AutoDatenPflegeUhrDanachMs;
            if (AutoDatenPflegeStartGespeichert && AutoDatenPflegeStartMs != 0) startdatumMs = AutoDatenPflegeStartMs;
            // With the margin a title's own gap is asked from (three minutes,
            // so history's start meets stored trades, within the book's reach).
            fensterStart_ = teileAusOle(AutoDatenPflegeStart).stunde > 1
                                ? oleVerschoben(AutoDatenPflegeStart, -180, Faltung::Frueher)
                                : AutoDatenPflegeStart;
            // The two compared on the TWS's clock, each moved by the offset
            // of the clock that stamped it (none: the TWS's now, as below):
            // this PC's clock may have been set between the two gaps.
            const auto aufTwsUhr = [](std::int64_t ms, const std::optional<std::int64_t>& u) {
                if (u) return ms + *u;
                return ms + (IBModul::TwsUhr.bekannt ? IBModul::TwsUhr.als(pcJetztMs(), monotonMs()).vonMs : 0);
            };
            if (TitelStart)
                if (const Lueckenbeginn eigener = TitelStart(t);
                    eigener.startMs != 0 && aufTwsUhr(eigener.startMs, eigener.uhrMs) < aufTwsUhr(startMs, uhrMs)) {
                    Startdatum = oleAusUnixMs(eigener.startMs);
                    // Its own clocks before a step after the margin: the
                    // outage's were none of its stored records'.
                    uhrMs = eigener.uhrMs;
                    vorherMs = eigener.vorherMs;
                    darueberMs = eigener.darueberMs;
                    danachMs = eigener.danachMs;
                    startdatumMs.reset();
                    if (eigener.gespeichert) startdatumMs = eigener.startMs;
                }
            if (uhrMs) lueckenUhr_ = IBModul::TwsUhrabstand{true, *uhrMs, 0};
            if (uhrMs) lueckenUhrVorherMs_ = vorherMs;
            if (uhrMs) lueckenUhrDarueberMs_ = darueberMs;
            if (uhrMs) lueckenUhrDanachMs_ = danachMs;
            if (uhrMs) lueckenEnde_ = Startdatum;
        } else {
            double start = 0;
            const bool gefunden = ErmittleStartDatum(t, start);
            if (!laeuft_) return;
            Startdatum = gefunden ? start : oleJetzt() + 1;
        }
        // Older gaps are left alone: a start in the future fills nothing.
        if (oleTage(oleJetzt()) - oleTage(Startdatum) > 7) {
            Startdatum = oleJetzt() + 1;
            startdatumMs.reset();
        }
        // The gap begins at a live stamp, by this PC's clock; the bars stand
        // in the TWS's, so its start moves by the offset the TWS told: by the
        // least it allows (whole seconds down), as the TWS second that holds
        // the gap's first moment may begin up to a second before the offset
        // rounded puts it. Where this PC's clock was set since the title's
        // stream began, the gap's stamps were made by the clock as it stood
        // then: the smaller of the two offsets misses none of it.
        // (Whether the start has passed, as instants: a start in the repeated
        // hour's first pass is past in its second though its numbers are not.)
        // A gap the stored end of a run before began was stamped by this
        // PC's clock as it stood then, which may have been set while the
        // program did not run: it moves by that clock's offset, and whether
        // it has passed is read on that clock's "now". A stored end saved
        // with its instant is read as that instant: its local time in the
        // repeated hour names either pass, and the latest not after now lost
        // the hour where the run before stopped in the first.
        const std::int64_t jetztMs =
            pcJetztMs() + (lueckenUhr_ && IBModul::TwsUhr.bekannt
                               ? IBModul::TwsUhr.als(pcJetztMs(), monotonMs()).vonMs - lueckenUhr_->vonMs
                               : 0);
        if (IBModul::TwsUhr.bekannt && (startdatumMs ? *startdatumMs : vergangenMs(Startdatum, jetztMs)) <= jetztMs) {
            const auto wenigstens = [](const IBModul::TwsUhrabstand& u) {
                return static_cast<std::int64_t>(std::floor(static_cast<double>(u.vonMs) / 1000.0));
            };
            std::int64_t versatz = wenigstens(IBModul::TwsUhr);
            const clTitelobjekt::ErsterLive erster = t.ErsterLiveSatz(IBModul::kursart::Bezahlt);
            if (lueckenUhr_) {
                versatz = wenigstens(*lueckenUhr_);
                // Set back after the gap's margin: the clock before the step
                // stamped the margin's records, ahead of the end's clock, and
                // they moved by its smaller offset.
                if (lueckenUhrVorherMs_ && *lueckenUhrVorherMs_ < lueckenUhr_->vonMs)
                    versatz = wenigstens(IBModul::TwsUhrabstand{true, *lueckenUhrVorherMs_, 0});
                // A clock before the step that stamped records above the
                // margin's reading only (begun after it) stamped them before
                // the margin by the end's clock: its offset misses none.
                if (lueckenUhrDarueberMs_ && *lueckenUhrDarueberMs_ < lueckenUhr_->vonMs)
                    versatz = std::min(versatz,
                                       wenigstens(IBModul::TwsUhrabstand{true, *lueckenUhrDarueberMs_, 0}));
            } else if (erster.monotonMs != 0) {
                versatz = std::min(versatz, wenigstens(IBModul::TwsUhr.als(erster.pcMs, erster.monotonMs)));
            }
            // By real seconds: moved by its local numbers, a start shortly
            // after the night the clocks go forward would land in the hour
            // skipped, read an hour later. Each is read in the pass the
            // window's start is read in (beginneKursart), the earlier of the
            // repeated hour: moved from its later reading, a start the offset
            // took out of that hour (before it with the TWS behind, past it
            // with the TWS ahead) came out an hour late, and history left
            // that hour out.
            const auto verschoben = [&](double ole) {
                const std::int64_t ms = unixMsAusOle(ole, Faltung::Frueher);
                return ole + (oleAusUnixMs(ms + versatz * 1000) - oleAusUnixMs(ms));
            };
            Startdatum = startdatumMs ? oleAusUnixMs(*startdatumMs + versatz * 1000) : verschoben(Startdatum);
            if (fensterStart_ > 0) fensterStart_ = verschoben(fensterStart_);
        }
        KursBezahlt = true;
        KursGeldBrief = t.BidAsk;
    } else if (AlleAktivenTitelAktualisieren) {
        KursBezahlt = gross(t.Typ) != "CASH";
        KursGeldBrief = t.BidAsk;
    }

    // Works the base name out once (Dateiname), also for the time-out's log line.
    const std::string basisname = IBModul::ErmittleDateiname(t, IBModul::kursart::Basisname);
    if (ansicht_) {
        ansicht_->ZeigeTitel("Titel: " + basisname);
        ansicht_->ZeigeTitelposition(Titelpositionstext(static_cast<int>(titelIndex_), static_cast<int>(titelAnzahl_)));
    }
    if (KursBezahlt) {
        kursart_ = IBModul::kursart::Bezahlt;
        phase_ = Phase::Kursartbeginn;
    } else if (!Abbruch && KursGeldBrief) {
        kursart_ = IBModul::kursart::Brief;
        phase_ = Phase::Kursartbeginn;
    } else {
        titelEnde();
    }
}

void DatenpflegeLauf::titelEnde() {
    const auto fertig = std::move(titel_);
    titel_.reset();
    phase_ = Abbruch || aufgegeben_ ? Phase::Ende : Phase::Titelbeginn;
    if (fertig && titelVollstaendig_ && !Abbruch && !aufgegeben_) {
        // History of every price kind that brought some reached the streams
        // of this subscription: a gap that opened before the earliest of them
        // began is filled for the title, whether a trade seam or a quote's
        // first live record cut it.
        if (!nahtStroeme_.empty() && !ohneNaht_ && fertig->AboLaeuft()) {
            double bis = HUGE_VAL;
            std::int64_t bisMonotonMs = INT64_MAX;
            bool dieselben = true;
            for (const auto& [k, ab] : nahtStroeme_) {
                const Nahtstelle* n = fertig->Naht(k);
                dieselben = dieselben && n && n->liveAb() == ab;
                bis = std::min(bis, ab);
                bisMonotonMs = std::min(bisMonotonMs, fertig->ErsterLiveSatz(k).monotonMs);
            }
            if (dieselben) {
                fertig->NachgetragenBis = std::max(fertig->NachgetragenBis, bis);
                fertig->NachgetragenBisMonotonMs =
                    bisMonotonMs > 0 ? std::max(fertig->NachgetragenBisMonotonMs, bisMonotonMs) : 0;
            }
        }
        if (TitelFertig) TitelFertig(*fertig);
    }
}

// The title was subscribed anew since its first window was asked (the TWS's
// link came back with its data lost, the connection came back): the answer
// met the stream that is gone, and the new one begins after it.
bool DatenpflegeLauf::aboGewechselt() const {
    return naht_ && titel_ && (!titel_->AboLaeuft() || naht_->anfrageGesendet().abo != aboBeiAnfrage_);
}

void DatenpflegeLauf::kursartEnde() {
    neuBegonnen_ = 0;
    if (zeitueberschritten_ || abgewiesen_) titelVollstaendig_ = false;
    if (aufgegeben_) {
        titelEnde();
        return;
    }
    if (kursart_ == IBModul::kursart::Bezahlt && !Abbruch && KursGeldBrief) {
        kursart_ = IBModul::kursart::Brief;
        phase_ = Phase::Kursartbeginn;
    } else if (kursart_ == IBModul::kursart::Brief) {
        // Geld follows Brief without a test for a cancel in between.
        kursart_ = IBModul::kursart::Geld;
        phase_ = Phase::Kursartbeginn;
    } else {
        titelEnde();
    }
}

void DatenpflegeLauf::beginneKursart() {
    wasZeigen_ = kursart_ == 2 ? "ASK" : kursart_ == 3 ? "BID" : "TRADES";
    if (ansicht_) {
        ansicht_->setzeWert(0);
        ansicht_->ZeigeStatus("Status: Daten laden, bitte warten...");
        ansicht_->ZeigeKursart("Kursart: " + kursartName());
    }
    // The window ends and the gap's start as instants: an automatic run's end
    // is a moment this PC's clock passed, a manual run's end the later reading
    // of what the user gave, its start (and a gap's) the earlier one, so both
    // readings of a time in the hour the clocks go back are covered.
    const std::int64_t jetztMs = pcJetztMs();
    if (BackfillEndZeit > 0)
        setzeEnde(vergangenMs(BackfillEndZeit, jetztMs));
    else if (EndDatum != 0)
        setzeEnde(unixMsAusOle(EndDatum + EineSekunde, Faltung::Spaeter));
    else
        ende_ = 0;
    startMs_ = Startdatum > 0 ? unixMsAusOle(GanzeSekundeVon(Startdatum), Faltung::Frueher)
                              : std::numeric_limits<std::int64_t>::min() / 2;
    fensterAbMs_ = 0;
    historieAbMs_ = 0;
    naht_ = titel_ && titel_->AboLaeuft() ? titel_->Naht(kursart_) : nullptr;
    aboBeiAnfrage_ = naht_ ? naht_->anfrageGesendet().abo : 0;
    abonnementBeiAnfrage_ = titel_ ? titel_->Abonnements() : 0;
    ladeEnde_ = ende_ > 0 ? ende_ : oleJetzt();
    ergebnisAnzahl_ = 0;
    spannen_.clear();
    vorBalken_.clear();
    neuererMitBalken_ = false;
    KeineDatenMehr = false;
    zeitueberschritten_ = false;
    abgewiesen_ = false;
    anfrageId_ = 1;
    erstesFenster_ = true;
    bisJetzt_ = false;
    nahtWartet_ = false;
    nachgefragt_ = false;
    nachfrageAbMs_ = 0;
    ersteAnfrage_ = 0;
    ersteAnfrageMonotonMs_ = 0;
    jetztMitBalken_ = false;
    nahtLiveAb_ = 0;
    phase_ = Phase::Anfrage;
    // A queued window's run: an earlier run brought this kind's history from
    // this start or before up to its stream, which began after the window's
    // end (its first stamp is the whole second it arrived in, so in that
    // second or later). Nothing of the window is left to fill, and merging it
    // again would add history a second time where the clocks differ.
    if (automatisch_ && BackfillEndZeit > 0 && naht_ && titel_ && kursart_ >= 1 && kursart_ <= 3) {
        const auto& n = titel_->NachtragJeKursart[static_cast<std::size_t>(kursart_ - 1)];
        if (n.strom > 0 && n.strom == naht_->liveAb() && n.abMs <= startMs_ &&
            vergangenMs(n.strom - titel_->ZeitKorrektur, jetztMs) >=
                vergangenMs(GanzeSekundeVon(BackfillEndZeit), jetztMs) - 1) {
            nahtStroeme_.push_back({kursart_, n.strom});
            phase_ = Phase::Kursartende;
        } else if (n.strom > 0 && n.abMs <= startMs_ && fensterStart_ > 0 &&
                   n.abo + 1 == titel_->Abonnements() &&
                   vergangenMs(n.strom - titel_->ZeitKorrektur, jetztMs) <=
                       vergangenMs(AutoDatenPflegeStart, jetztMs)) {
            // The title waits for an older gap (another kind, or another
            // title's, of a run stopped before it), but this kind's history
            // reached the stream that ran up to the window's outage, the one
            // subscription before this one: it holds all up to the window's
            // start. History of the span again, beyond the book's reach,
            // would stand beside what the stored records are taken for live.
            startMs_ = std::max(startMs_, unixMsAusOle(GanzeSekundeVon(fensterStart_), Faltung::Frueher));
        }
    }
}

// ---- One window --------------------------------------------------------------

void DatenpflegeLauf::setzeEnde(std::int64_t ms) {
    endeMs_ = naechsteSekundeMs(ms);
    ende_ = oleAusUnixMs(endeMs_);
}

// An automatic run asks for a subscribed title's history once the stream
// has written into the file and two seconds more have passed: the TWS has a
// bar only once its second is over, so the answer then holds the trade it
// sent again at the subscription, whatever its clock says.
bool DatenpflegeLauf::wartetAufNahtstelle() {
    if (!erstesFenster_ || !naht_ || IsManuelleDatenpflege || Abbruch || !titel_) return false;
    if (monotonMs() < nachfrageAbMs_) return true;
    // Currencies and indices bring no trades with sizes.
    if (kursart_ == IBModul::kursart::Bezahlt && (istIndex(titel_->Typ) || gross(titel_->Typ) == "CASH")) return false;
    // The stream's stamps, moved into this PC's clock, as the instants
    // nearest to now: in the repeated hour a stamp of its first pass follows
    // no "now" of its second by its numbers. Now to the whole second, as
    // the run reads it elsewhere.
    std::int64_t jetztMs = pcJetztMs();
    // In the clock that stamped the stream's first record: set forward
    // since, this PC's clock made its trades two seconds old at once, and
    // the window was asked before their bars were complete.
    if (const clTitelobjekt::ErsterLive erster = titel_->ErsterLiveSatz(kursart_); erster.monotonMs != 0)
        jetztMs = monotonMs() + (erster.pcMs - erster.monotonMs);
    jetztMs = jetztMs / 1000 * 1000;
    const auto alsPcMs = [&](double stempel) {
        return unixMsAusOleNahe(stempel - titel_->ZeitKorrektur, jetztMs);
    };
    bool bereit = naht_->liveBegonnen() && jetztMs >= alsPcMs(naht_->liveAb()) + 2000;
    const bool handel = kursart_ == IBModul::kursart::Bezahlt && !istIndex(titel_->Typ);
    if (bereit && handel) {
        // The stream's first trade after the one sent again: asked two
        // seconds after it came, its bar is complete at the TWS whatever part
        // of a second the clocks differ by, so it cannot have come after the
        // bars as well as in them.
        const auto& live = titel_->LiveHandel();
        bereit = live.size() >= 2 && jetztMs >= alsPcMs(GanzeSekundeVon(live[1].Zeitpunkt)) + 2000;
    }
    if (bereit) return false;
    const std::int64_t jetzt = monotonMs();
    if (!nahtWartet_) {
        nahtWartet_ = true;
        nahtWartenSeitMs_ = jetzt;
    }
    return jetzt - nahtWartenSeitMs_ < (handel && naht_->liveBegonnen() ? HandelWarteMs : NahtWarteMs);
}

// The first window of a subscribed title in an automatic run reaches past
// where the stream began by as much as the TWS's clock may differ, so the
// stream's first trades are among the bars.
void DatenpflegeLauf::legeErstesFensterFest() {
    if (!erstesFenster_) return;
    erstesFenster_ = false;
    ersteAnfrage_ = oleJetzt();
    ersteAnfrageMonotonMs_ = monotonMs();
    ersteAnfragePcMs_ = pcJetztMs();
    if (!naht_ || IsManuelleDatenpflege || ende_ <= 0) return;
    const double jetzt = oleJetzt();
    const std::int64_t jetztMs = pcJetztMs();
    const std::int64_t beginnMs =
        naht_->liveBegonnen() ? vergangenMs(naht_->liveAb() - titel_->ZeitKorrektur, jetztMs) : jetztMs;
    const std::int32_t weite =
        IBModul::TwsUhr.bekannt ? std::max<std::int32_t>(0, IBModul::TwsUhr.sekunden()) + 2 : HoechsterUhrversatz;
    const std::int64_t bis = std::max(endeMs_, beginnMs + std::int64_t{weite} * 1000);
    // Once the stream began, up to the TWS's "now": the answer then holds
    // every trade the stream delivered a second or more before the request.
    if (bis >= jetztMs || naht_->liveBegonnen()) {
        // "Now" by the TWS's clock, whichever it is.
        ende_ = 0;
        bisJetzt_ = true;
    } else {
        setzeEnde(bis);
    }
    ladeEnde_ = ende_ > 0 ? ende_ : jetzt;
}

void DatenpflegeLauf::fordereFensterAn() {
    clTitelobjekt& t = *titel_;
    legeErstesFensterFest();
    // Room for a window of 2000 one-second bars; the last window's buffer
    // went to the result, so this is a new one.
    Balkenpuffer.clear();
    Eroeffnungspuffer.clear();
    if (Balkenpuffer.capacity() < 2048) Balkenpuffer.reserve(2048);
    IstIndex = istIndex(t.Typ);
    if (ansicht_) ansicht_->ZeigeDatum("Datum: " + datumZeitText(ende_ > 0 ? ende_ : oleJetzt()), false);
    BlockFertig = false;
    antwortBeginn_ = 0;

    if (!control_) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
    tws::TwsContract c = control_->newContract();
    auto [boerse, primaer] = IBModul::TeileBoersenplatz(t.Börsenplatz);
    if (t.IstLokalesSymbol) {
        c.localSymbol = t.Symbol;
        c.currency = t.Währung;
        c.exchange = boerse;
        c.primaryExchange = primaer;
        c.secType = t.Typ;
    } else {
        c.symbol = t.Symbol;
        c.currency = t.Währung;
        c.exchange = boerse;
        c.primaryExchange = primaer;
        c.secType = t.Typ;
        c.expiry = t.Laufzeit;
        c.strike = t.Basispreis;
        c.right = t.Ausübungsrecht;
        c.multiplier = t.Multiplikator;
    }
    control_->reqContractDetails(anfrageId_, c);
    ++anfrageId_;
    tws::TwsTagList tags = control_->newTagList();
    // The TWS's "now" is this PC's within the offset it told, else within
    // the most an offset may be. The offset as it stands now: this PC's
    // clock set since it was told moves it by the step (the TWS's clock
    // does not move). By the offset as told, a window up to "now" began,
    // read by the TWS's clock, inside the hour the clocks go back, its
    // first bar there named no instant, and the next window ended where
    // this one was asked from by this PC's clock, before its first bar:
    // the seconds between were lost.
    const std::int64_t jetzt = pcJetztMs();
    const IBModul::TwsUhrabstand twsJetzt = IBModul::TwsUhr.als(jetzt, monotonMs());
    const std::int64_t spielraum =
        std::int64_t{twsJetzt.bekannt ? std::abs(twsJetzt.sekunden()) + 2 : HoechsterUhrversatz} * 1000;
    const Fensteranfrage fenster = PlaneFenster(ende_ > 0 ? endeMs_ : 0, jetzt, spielraum);
    fensterAbMs_ = fenster.abMs;
    // An end at or after the TWS's "now" may be taken as "now": its answer
    // then begins the duration before that.
    std::int64_t ab = fenster.abMs;
    if (ende_ <= 0 || fenster.endeMs + spielraum > jetzt) ab = std::min(ab, jetzt - fenster.dauer * 1000) - spielraum;
    // History keeps nothing before the start (UebernehmeBlock): a window
    // reaching further back past the hour the clocks go back does not make
    // that hour's stored records its first pass's.
    if (Startdatum > 0) ab = std::max(ab, startMs_);
    historieAbMs_ = historieAbMs_ == 0 ? ab : std::min(historieAbMs_, ab);
    control_->reqHistoricalData(1, c, fenster.ende, std::to_string(fenster.dauer), "1 secs", wasZeigen_, useRTH, 1,
                                false, tags);
    t0Ms_ = monotonMs();
    // The first pass of the wait follows at once: a cancel that came before
    // ends the window before its answer is taken.
    phase_ = Phase::Warten;
}

// One pass of the wait for the answer. True when the wait is over (the next
// phase is set); false to wait for the next tick.
bool DatenpflegeLauf::warteSchritt() {
    t1Ms_ = monotonMs();
    if (PacingWartet) {
        if (ansicht_)
            ansicht_->ZeigeDatum(zeitText(oleJetzt()) + ": 'Pacing Violation' - Datenpflege wartet max. 10 Minuten",
                                 true);
        phase_ = Phase::PacingWarten;
        return false;
    }
    return pruefeAbVerbindung();
}

bool DatenpflegeLauf::pruefeAbVerbindung() {
    if (VerbindungVerloren) {
        if (ansicht_)
            ansicht_->ZeigeDatum(
                zeitText(oleJetzt()) + ": 'Verbindungsabbruch!' - Datenpflege wartet max. 30 Minuten", true);
        phase_ = Phase::VerbindungWarten;
        return false;
    }
    return pruefeAbAbbruch();
}

bool DatenpflegeLauf::pruefeAbAbbruch() {
    phase_ = Phase::Warten;
    if (Abbruch) return verlasseWarten();
    const std::int64_t jetzt = monotonMs();
    const std::int64_t zeitlimitMs = std::int64_t{std::max(10, IBModul::Optionen.BFTimeOut)} * 1000;
    if (jetzt > t0Ms_ + zeitlimitMs) {
        IBModul::NeueStatusMeldung("Backfill Timeout " + titel_->Dateiname, false);
        zeitueberschritten_ = true;
        // Without a connection no further request can be answered: the run
        // ends here instead of timing out title after title.
        if (!control_ || control_->connectionTime().empty()) {
            IBModul::NeueStatusMeldung("Datenpflege abgebrochen: Die Verbindung zu IB besteht nicht mehr", true);
            aufgegeben_ = true;
        }
        return verlasseWarten();
    }
    if (BlockFertig && jetzt > t0Ms_ + FenstermindestdauerMs) return verlasseWarten();
    return false;
}

bool DatenpflegeLauf::pacingSchritt() {
    if (PacingFreigabe) {
        phase_ = Phase::Anfrage;
        return true;
    }
    if (monotonMs() - t1Ms_ >= PacingWarteMs) {
        PacingWartet = false;
        phase_ = Phase::Anfrage;
        return true;
    }
    if (Abbruch) return pruefeAbVerbindung();
    return false;
}

bool DatenpflegeLauf::verbindungSchritt() {
    if (VerbindungWieder) {
        phase_ = Phase::Anfrage;
        return true;
    }
    if (monotonMs() - t1Ms_ >= VerbindungWarteMs) {
        // Waiting on in further spells would hold whoever started the run
        // (the main loop among them) for as long as the link stays down.
        IBModul::NeueStatusMeldung(
            "Datenpflege abgebrochen: Die Verbindung zu IB war 30 Minuten lang unterbrochen", true);
        aufgegeben_ = true;
        return verlasseWarten();
    }
    if (Abbruch) return pruefeAbAbbruch();
    return false;
}

bool DatenpflegeLauf::verlasseWarten() {
    nachFenster();
    return true;
}

// Where the next window ends: at this one's first bar, else where the TWS
// said its answer began (read next to where it was asked from), else where it
// was asked from; each only where its local time names one instant, and
// always before this window's end, so the walk goes back every time.
std::int64_t DatenpflegeLauf::naechstesFensterende(const Tickdatensatz* ersterBalken) const {
    const std::int64_t bisher = ende_ > 0 ? endeMs_ : std::numeric_limits<std::int64_t>::max();
    if (ersterBalken && wiederholteSekunden(ersterBalken->Zeitpunkt) == 0) {
        const std::int64_t ms = unixMsAusOle(ersterBalken->Zeitpunkt);
        if (ms < bisher) return ms;
    }
    if (antwortBeginn_ > 0) {
        const std::int64_t beginn = unixMsAusOleNahe(antwortBeginn_, fensterAbMs_);
        if (!doppeldeutig(beginn) && beginn < bisher) return beginn;
    }
    return std::min(fensterAbMs_, bisher - 1000);
}

void DatenpflegeLauf::nachFenster() {
    if (nochmalFragen()) return;
    if (Balkenpuffer.empty()) {
        if (KeineDatenMehr) {
            phase_ = Phase::Speichern;
            return;
        }
        if (ende_ <= 0 && !bisJetzt_) {
            // A first window up to "now" that brought no bar ends the price
            // kind: its end falls below every start.
            endeMs_ = std::numeric_limits<std::int64_t>::min();
            ende_ = -static_cast<double>(Fenstersekunden) * EineSekunde;
        } else {
            setzeEnde(naechstesFensterende(nullptr));
        }
        neuererMitBalken_ = false;
    } else {
        UebernehmeBlock();
        setzeEnde(naechstesFensterende(&Balkenpuffer.front()));
    }
    if (ansicht_) {
        ansicht_->ZeigeKursart("Kursart: " + kursartName() + " (" + std::to_string(ergebnisAnzahl_) + " Kurse)");
        // The bar shows how far the walk back from the end to the start has
        // come while the windows load; the merge drives it while it writes.
        const double spanne = ladeEnde_ - Startdatum;
        if (spanne > 0 && spanne < 3650) {
            const double geschafft = std::clamp(ladeEnde_ - std::max(ende_, Startdatum), 0.0, spanne);
            ansicht_->setzeMaximum(static_cast<float>(std::round(spanne * 86400.0)));
            ansicht_->setzeWert(static_cast<float>(std::round(geschafft * 86400.0)));
        }
    }
    if (!Abbruch && endeMs_ >= startMs_ && !zeitueberschritten_ && !aufgegeben_)
        phase_ = Phase::Anfrage;
    else
        phase_ = Phase::Speichern;
}

// ---- The result ----------------------------------------------------------------

// The instant of each bar of an answer. Its bars stand in the order they
// were made, none after the TWS's "now" or the window's end: read from the
// last back, each local stamp is the latest reading not after the bar that
// follows it, so a stamp of the hour the clocks go back names the pass it
// was made in (the second pass's bars after the first's, the first pass's
// where the TWS's clock still stands in it).
std::vector<std::int64_t> DatenpflegeLauf::balkenMomente() const {
    std::vector<std::int64_t> ms(Balkenpuffer.size());
    // (A window's end was asked where its local time names one instant.)
    std::int64_t grenze = nachDerFalte(endeMs_);
    if (ende_ <= 0)
        grenze = pcJetztMs() + (IBModul::TwsUhr.bekannt ? IBModul::TwsUhr.vonMs + 2000
                                                        : std::int64_t{HoechsterUhrversatz} * 1000);
    for (std::size_t i = Balkenpuffer.size(); i-- > 0;) {
        ms[i] = vergangenMs(Balkenpuffer[i].Zeitpunkt, grenze);
        grenze = ms[i];
    }
    return ms;
}

// The window's bars, newest first, go into the free places directly below the
// records collected, down to the first one before the start. The second the
// start names is in: a start read back from its text may lie a few
// microseconds after it.
void DatenpflegeLauf::UebernehmeBlock() {
    const bool mitStart = Startdatum > 0;
    const std::vector<std::int64_t> momente = balkenMomente();
    std::size_t ab = Balkenpuffer.size();
    while (ab > 0 && !(mitStart && momente[ab - 1] < startMs_)) --ab;
    if (ab > 0 && kursart_ == IBModul::kursart::Bezahlt && !IstIndex) {
        // The last bars before the start, for where history's first bar
        // begins among stored trades (nahtplan.h).
        vorBalken_.clear();
        for (std::size_t i = ab; i-- > 0 && vorBalken_.size() < VorBalken;) {
            if (!(momente[i] < startMs_ - static_cast<std::int64_t>(VorBalkenSekunden * 1000))) {
                if (Balkenpuffer[i].Volumen > 0) vorBalken_.push_back(Balkenpuffer[i]);
            } else {
                break;
            }
        }
        std::reverse(vorBalken_.begin(), vorBalken_.end());
    }
    const std::size_t n = Balkenpuffer.size() - ab;
    if (n == 0) {
        neuererMitBalken_ = false;
        return;
    }
    const double erster = Balkenpuffer[ab].Zeitpunkt;
    if (neuererMitBalken_ && !spannen_.empty())
        spannen_.back().von = std::min(spannen_.back().von, erster);
    else
        spannen_.push_back({erster, Balkenpuffer.back().Zeitpunkt});
    if (ende_ <= 0 && bisJetzt_) jetztMitBalken_ = true;
    neuererMitBalken_ = true;
    if (ergebnis_.size() - ergebnisAnzahl_ < n) {
        // Grown at the bottom: the records collected move to the new top end.
        const std::size_t alt = ergebnis_.size();
        const std::size_t neu = std::max({alt + 100000, 2 * alt, ergebnisAnzahl_ + n});
        ergebnis_.resize(neu);
        std::copy_backward(ergebnis_.begin() + static_cast<std::ptrdiff_t>(alt - ergebnisAnzahl_),
                           ergebnis_.begin() + static_cast<std::ptrdiff_t>(alt), ergebnis_.end());
        eroeffnungen_.resize(neu);
        std::copy_backward(eroeffnungen_.begin() + static_cast<std::ptrdiff_t>(alt - ergebnisAnzahl_),
                           eroeffnungen_.begin() + static_cast<std::ptrdiff_t>(alt), eroeffnungen_.end());
    }
    const std::size_t unten = ergebnis_.size() - ergebnisAnzahl_ - n;
    std::copy(Balkenpuffer.begin() + static_cast<std::ptrdiff_t>(ab), Balkenpuffer.end(),
              ergebnis_.begin() + static_cast<std::ptrdiff_t>(unten));
    std::copy(Eroeffnungspuffer.begin() + static_cast<std::ptrdiff_t>(ab), Eroeffnungspuffer.end(),
              eroeffnungen_.begin() + static_cast<std::ptrdiff_t>(unten));
    ergebnisAnzahl_ += n;
}

// The records collected, ascending, and the spans they came in, with the
// title's time correction; the result is empty again for the next price kind.
std::span<Tickdatensatz> DatenpflegeLauf::VerdichteErgebnis(std::vector<Zeitspanne>& spannen,
                                                            std::span<const float>& eroeffnungen) {
    std::span<Tickdatensatz> daten(ergebnis_.data() + (ergebnis_.size() - ergebnisAnzahl_), ergebnisAnzahl_);
    eroeffnungen = {eroeffnungen_.data() + (eroeffnungen_.size() - ergebnisAnzahl_), ergebnisAnzahl_};
    ergebnisAnzahl_ = 0;
    spannen.assign(spannen_.rbegin(), spannen_.rend());
    spannen_.clear();
    neuererMitBalken_ = false;
    if (titel_ && titel_->ZeitKorrektur != 0) {
        for (Tickdatensatz& r : daten) r.Zeitpunkt += titel_->ZeitKorrektur;
        for (Zeitspanne& z : spannen) {
            z.von += titel_->ZeitKorrektur;
            z.bis += titel_->ZeitKorrektur;
        }
    }
    return daten;
}

// ---- Saving ------------------------------------------------------------------

void DatenpflegeLauf::speichere() {
    phase_ = Phase::Kursartende;
    if (Abbruch) {
        if (ergebnisAnzahl_ == 0) return;
        if (!OhneFrage) {
            const int antwort = ZeigeMeldung("Bereits empfangene Daten speichern?", meldung::JaNein);
            if (!laeuft_) return;
            if (antwort == meldung::ErgebnisNein) ergebnisAnzahl_ = 0;
        }
    }
    if (ergebnisAnzahl_ == 0) return;

    if (ansicht_)
        ansicht_->ZeigeStatus(kursart_ == 2   ? "Status: Daten speichern (Brief)"
                              : kursart_ == 3 ? "Status: Daten speichern (Geld)"
                                              : "Status: Daten speichern");
    if (aboGewechselt() && !Abbruch && neuBegonnen_ < 3) {
        // Asked again next to the new stream, from the start. Where the
        // stream is gone and none runs yet (the link lost after the request),
        // asked again up to the run's end like a title without a stream: the
        // answer reaches the TWS's "now", and its bars after that end, in the
        // TWS's seconds, would stand where the next stream stamps this PC's;
        // the outage's back-fill brings them next to that stream.
        ++neuBegonnen_;
        ergebnisAnzahl_ = 0;
        phase_ = Phase::Kursartbeginn;
        return;
    }
    speicherSpannen_.clear();
    speicherDaten_ = VerdichteErgebnis(speicherSpannen_, speicherEroeffnungen_);
    if (naht_ && !aboGewechselt()) {
        schneideAnDerNaht();
        // All of it came live: nothing to save, and nothing the filter took.
        if (speicherDaten_.empty()) {
            merkeNahtstrom();
            return;
        }
        const std::int64_t endeMs = historieEndeMs();
        const std::int64_t fehlt = endeMs - pcJetztMs();
        if (Abbruch && fehlt > 0) {
            verwirfVorDemWarten();
            return;
        }
        if (fehlt > 0) {
            // How long this PC's clock needs to pass history's end, counted
            // on the monotonic clock from now: a clock set back meanwhile
            // does not make the wait longer, nor does the TWS's lead it then
            // shows.
            speichernWarteBisMs_ = monotonMs() + std::min(fehlt, speichernWarteMs());
            // Counted from the stream's first record too: this PC's clock, run
            // on from that record's stamp, has passed history's end that much
            // later. Set back since (before this wait began), it would make
            // the wait as long as the step as well, title after title.
            const clTitelobjekt::ErsterLive erster = titel_->ErsterLiveSatz(kursart_);
            if (erster.monotonMs != 0)
                speichernWarteBisMs_ = std::min(speichernWarteBisMs_,
                                                erster.monotonMs + std::max<std::int64_t>(0, endeMs - erster.pcMs));
            phase_ = Phase::SpeichernWarten;
            return;
        }
    }
    schreibeErgebnis();
}

// The instant this PC's clock passes the second of history's last record
// (the merge waits for it). History's stamps are the TWS's clock's: in the
// hour the clocks go back, the last one is read in the pass that is not
// after the TWS's "now". By its numbers, history's second pass stood before
// this PC's clock still in the first, and the stream's records stamped
// after the merge stood out of order behind it.
std::int64_t DatenpflegeLauf::historieEndeMs() const {
    const double sekunde = GanzeSekundeVon(speicherDaten_.back().Zeitpunkt) - titel_->ZeitKorrektur;
    const IBModul::TwsUhrabstand tws = stromUhr();
    // (a few seconds for the part of the offset the TWS's clock leaves open)
    return SekundenendeMs(sekunde, pcJetztMs() + (tws.bekannt ? tws.vonMs : 0) + 5000);
}

// Seconds the TWS's bars stand after the live stamps of this title: as its
// trades showed them, else as the TWS's own time tells.
std::int32_t DatenpflegeLauf::uhrversatz() const {
    if (titel_ && titel_->Uhrversatz) return *titel_->Uhrversatz;
    const IBModul::TwsUhrabstand twsUhr = stromUhr();
    return twsUhr.bekannt ? twsUhr.sekunden() : 0;
}

// The stream's first trades, each in the seconds of the clock that stamped
// the first. Where this PC's clock was set against the monotonic one
// (LiveHandelUhr) by half a second or more, the later trades stand in
// another clock's seconds: taken as they are, set forward they stood seconds
// after their bars and fit no place; left out, the bars of the seconds after
// the step found too few trades to tell two places apart, and history went
// up to the clock's latest second beside the stream's trades. They are put
// back by the step as instants (across a change of the clocks too), in
// whole seconds, to the later of the two seconds the part of a second
// allows (a trade reaches the stream late, never early). A stamp before the
// one before it still ends them: the autumn night's hour, which the stamps
// step back by and the clocks do not.
std::vector<Tickdatensatz> DatenpflegeLauf::stromHandel(const clTitelobjekt& t) {
    const std::vector<Tickdatensatz>& live = t.LiveHandel();
    const std::vector<std::int64_t>& uhr = t.LiveHandelUhr();
    std::vector<Tickdatensatz> r;
    r.reserve(live.size());
    std::int64_t vorherMs = 0;  // the instant of the trade before, in the first clock
    for (std::size_t i = 0; i < live.size(); ++i) {
        Tickdatensatz s = live[i];
        const std::int64_t schritt =
            uhr.size() == live.size() && std::abs(uhr[i] - uhr[0]) >= UhrschrittMs ? uhr[i] - uhr[0] : 0;
        const std::int64_t ms =
            i == 0 ? unixMsAusOle(s.Zeitpunkt) : unixMsAusOleNahe(s.Zeitpunkt, vorherMs + schritt);
        const std::int64_t sekunden = schritt >= 0 ? schritt / 1000 : -((-schritt + 999) / 1000);
        vorherMs = ms - sekunden * 1000;
        if (sekunden != 0) s.Zeitpunkt = oleAusUnixMs(vorherMs);
        if (!r.empty() && VorNahtstelle(s.Zeitpunkt, r.back().Zeitpunkt)) break;
        r.push_back(s);
    }
    return r;
}

// When the first window was asked, in the stamps of the price kind's stream:
// counted from its first record on the monotonic clock, so a step of this
// PC's clock since does not put the request before trades the stream had.
// The seam reads the stream's first records in their pass of the autumn
// night's repeated hour, a later stamp stepping back an hour on from there
// (handelsnaht.h): a request made in the second pass, the stream begun
// before it, stands an hour past its numbers. By them alone it stood before
// the stream's first-pass trades: the newest span ended at history's last
// bar, short of the first pass's stored records, and the seam took the
// stream's trades for ones made after the request.
double DatenpflegeLauf::anfrageImStrom() const {
    if (!titel_) return ersteAnfrage_;
    const clTitelobjekt::ErsterLive erster = titel_->ErsterLiveSatz(kursart_);
    std::int64_t schrittMs = 0;  // how far this PC's clock was set since that record
    if (erster.monotonMs != 0 && ersteAnfrageMonotonMs_ != 0)
        schrittMs = (erster.pcMs - erster.monotonMs) - (ersteAnfragePcMs_ - ersteAnfrageMonotonMs_);
    // Moved by the step as an instant: this PC's clock set across a change of
    // the clocks steps its local numbers by another amount (forward over the
    // autumn change, back), and by the numbers the request stood an hour
    // before the stream's trades, none of them in the bars.
    const double stempel =
        (schrittMs != 0 ? oleAusUnixMs(unixMsAusOleNahe(ersteAnfrage_, ersteAnfragePcMs_) + schrittMs) : ersteAnfrage_) +
        titel_->ZeitKorrektur;
    if (ersteAnfrageMonotonMs_ == 0 || !naht_ || !naht_->liveBegonnen()) return stempel;
    // Both instants by the stream's clock.
    const std::int64_t anfrageMs = ersteAnfragePcMs_ + schrittMs;
    const std::int64_t stromMs = erster.monotonMs != 0
                                     ? erster.pcMs
                                     : vergangenMs(naht_->liveAb() - titel_->ZeitKorrektur, pcJetztMs());
    if (stromMs < anfrageMs && imZweitenDurchgang(anfrageMs) && !imZweitenDurchgang(stromMs))
        return stempel + static_cast<double>(wiederholteSekunden(oleAusUnixMs(anfrageMs))) / 86400.0;
    return stempel;
}

// The TWS's clock against this PC's as it stood when the stream of the price
// kind wrote its first record: the live stamps around the seam were made then,
// and this PC's clock may have been set since.
IBModul::TwsUhrabstand DatenpflegeLauf::stromUhr() const {
    if (!titel_) return IBModul::TwsUhr;
    const clTitelobjekt::ErsterLive erster = titel_->ErsterLiveSatz(kursart_);
    if (erster.monotonMs == 0) return IBModul::TwsUhr;
    return IBModul::TwsUhr.als(erster.pcMs, erster.monotonMs);
}

// The seam reads the repeated hour of the night the clocks go back in one
// pass (handelsnaht.h): a bar's second there is its local time's. Where the
// stream began on one side of that change by this PC's clock and on the
// other by the TWS's, the bars stand an hour off the live stamps by their
// local times beyond what the clocks differ by: the seconds to add to an
// offset the TWS told for the seam's reading.
std::int32_t DatenpflegeLauf::durchgangsVersatz(std::int64_t twsMinusPcMs) const {
    if (!titel_ || !naht_ || !naht_->liveBegonnen()) return 0;
    const clTitelobjekt::ErsterLive erster = titel_->ErsterLiveSatz(kursart_);
    const std::int64_t pc =
        erster.monotonMs != 0 ? erster.pcMs : vergangenMs(naht_->liveAb() - titel_->ZeitKorrektur, pcJetztMs());
    const auto wandVorMs = [](std::int64_t ms) {
        return std::llround((oleAusUnixMs(ms) - oleAusUnix(0)) * 86400000.0) - ms;
    };
    const std::int64_t unterschied = (wandVorMs(pc + twsMinusPcMs) - wandVorMs(pc)) / 1000;
    // Only the change back in autumn: the TWS ahead past it, or behind before it.
    return (unterschied < 0 && twsMinusPcMs > 0) || (unterschied > 0 && twsMinusPcMs < 0)
               ? static_cast<std::int32_t>(unterschied)
               : 0;
}

// Where the stream's first trades stand in `balken` (history's trades, in
// the file's stamps).
Handelsnaht DatenpflegeLauf::sucheHandelsnaht(std::span<const Tickdatensatz> balken,
                                              std::span<const float> eroeffnungen) const {
    const clTitelobjekt& t = *titel_;
    const std::vector<Tickdatensatz> live = stromHandel(t);
    // Live volumes taken from the day's total are no trades the TWS sent again.
    const bool gesamtvolumen = t.UseGesamtVol && IBModul::Optionen.UseGesamtvolumen;
    std::optional<Uhrbereich> uhrbereich;
    if (const IBModul::TwsUhrabstand twsUhr = stromUhr(); twsUhr.bekannt) {
        const double v = static_cast<double>(twsUhr.vonMs) / 1000.0;
        const std::int32_t d = durchgangsVersatz(twsUhr.vonMs);
        uhrbereich = Uhrbereich{static_cast<std::int32_t>(std::floor(v)) - 1 + d,
                                static_cast<std::int32_t>(std::ceil(v)) + 1 + d, twsUhr.sekunden() + d};
    }
    return SucheHandelsnaht(balken, live, !gesamtvolumen, live.size() == t.LiveHandel().size() &&
                                                             live.size() < clTitelobjekt::HoechsteLiveHandel,
                            bisJetzt_ ? anfrageImStrom() : 0, uhrbereich, eroeffnungen);
}

// The first window of a subscribed title's trades, answered up to the TWS's
// "now": where the stream's first trades fit more than one place in its bars
// (the last of them may have come after the bars or be their close, as the
// part of a second the clocks differ by allows), it is asked once more a few
// seconds later, when the bars hold them for certain.
bool DatenpflegeLauf::nochmalFragen() {
    if (nachgefragt_ || !naht_ || IsManuelleDatenpflege || !bisJetzt_ || ende_ > 0 ||
        kursart_ != IBModul::kursart::Bezahlt || IstIndex || Balkenpuffer.empty() || Abbruch || !titel_ ||
        !naht_->liveBegonnen() || aboGewechselt())
        return false;
    std::vector<Tickdatensatz> balken = Balkenpuffer;
    for (Tickdatensatz& b : balken) b.Zeitpunkt += titel_->ZeitKorrektur;
    if (!sucheHandelsnaht(balken, Eroeffnungspuffer).mehrdeutig) return false;
    nachgefragt_ = true;
    nachfrageAbMs_ = monotonMs() + NachfrageMs;
    erstesFenster_ = true;
    nahtWartet_ = false;
    Balkenpuffer.clear();
    Eroeffnungspuffer.clear();
    phase_ = Phase::Anfrage;
    return true;
}

// History is cut where the stream began (an automatic run), and its spans go
// into the time of the stored records, which the live road stamped
// (nahtplan.h).
void DatenpflegeLauf::schneideAnDerNaht() {
    clTitelobjekt& t = *titel_;
    Nahtlage lage;
    lage.historie = speicherDaten_;
    lage.eroeffnungen = speicherEroeffnungen_;
    lage.spannen = speicherSpannen_;
    std::vector<Tickdatensatz> vorBalken = vorBalken_;
    for (Tickdatensatz& b : vorBalken) b.Zeitpunkt += t.ZeitKorrektur;
    lage.vorBalken = vorBalken;
    lage.handel = kursart_ == IBModul::kursart::Bezahlt && !IstIndex;
    lage.index = IstIndex;
    lage.liveAb = naht_->liveAb();
    if (naht_->imDatei() > 0 && std::abs(naht_->ersterImDatei().Zeitpunkt - lage.liveAb) <= NahtstellenToleranz)
        lage.ersterLive = naht_->ersterImDatei();
    lage.bisZurNaht = !IsManuelleDatenpflege && lage.liveAb > 0;
    lage.fruehesterLive = t.FruehesterLiveStempel(kursart_);
    // This PC's clock past the autumn change before the plan (a long window
    // asked just before it): the stream's second-pass stamps are no clock set
    // back. Taken as one, the spans ended before them by their numbers, at the
    // hour's start, and history's first pass stood beside an earlier
    // back-fill's copy of it.
    if (lage.fruehesterLive > 0 && lage.liveAb > 0 && VorNahtstelle(lage.fruehesterLive, lage.liveAb) &&
        nurNachDenZahlenFrueher(lage.fruehesterLive, lage.liveAb, t.ZeitKorrektur, pcJetztMs()))
        lage.fruehesterLive = 0;
    lage.bisZumStrom = jetztMitBalken_ && anfrageImStrom() >= lage.liveAb;
    const std::vector<Tickdatensatz> live = stromHandel(t);
    lage.live = live;
    // Live volumes taken from the day's total are no trades the TWS sent again.
    lage.ersterWiederholt = !(t.UseGesamtVol && IBModul::Optionen.UseGesamtvolumen);
    lage.alleLive = live.size() == t.LiveHandel().size() && live.size() < clTitelobjekt::HoechsteLiveHandel;
    lage.historieBis = bisJetzt_ ? anfrageImStrom() : 0;
    if (historieAbMs_ != 0) lage.historieAbMs = historieAbMs_ + std::llround(t.ZeitKorrektur * 86400000.0);
    const IBModul::TwsUhrabstand twsUhr = stromUhr();
    // The seam's reading of the repeated hour (durchgangsVersatz).
    const std::int64_t twsMinusPcMs = twsUhr.bekannt ? twsUhr.vonMs : 1000LL * uhrversatz();
    const std::int32_t durchgang = durchgangsVersatz(twsMinusPcMs);
    // The stream's first record and history's last, each read as the instant
    // it names and taken in this PC's clock (history's moved by the TWS's
    // offset): by the numbers a stream begun in the repeated hour's second
    // pass lies before history's first pass. Only with both clocks on one
    // side of the change (the seam's hour offset 0), as the plan reads it.
    if (lage.bisZurNaht && durchgang == 0 && !speicherDaten_.empty()) {
        const double vorLive = lage.fruehesterLive > 0 ? std::min(lage.liveAb, lage.fruehesterLive) : lage.liveAb;
        lage.stromNachDerHistorie = wiederholteSekunden(vorLive) > 0 && vorLive < speicherDaten_.back().Zeitpunkt &&
                                    vergangenMs(vorLive - t.ZeitKorrektur, pcJetztMs()) > historieEndeMs() - twsMinusPcMs;
    }
    if (twsUhr.bekannt) {
        const double v = static_cast<double>(twsUhr.vonMs) / 1000.0;
        lage.uhr = Uhrbereich{static_cast<std::int32_t>(std::floor(v)) - 1 + durchgang,
                              static_cast<std::int32_t>(std::ceil(v)) + 1 + durchgang, twsUhr.sekunden() + durchgang};
    }
    if (lueckenUhr_ && lage.bisZurNaht) {
        // This PC's clock set forward or back after the gap's margin (the
        // clock before the step was still stamping there): the stored records
        // at the first span's start stand by the clock before the step, their
        // stamps below that start by the later clock though they came after
        // it (forward), or above the TWS's seconds the later clock reads them
        // in (back). The first span begins by that clock, and history's start
        // is looked for among them by it.
        const std::int64_t davorMs = lueckenUhrVorherMs_ ? *lueckenUhrVorherMs_ : lueckenUhr_->vonMs;
        const IBModul::TwsUhrabstand davor{true, davorMs, 0};
        const double v = static_cast<double>(davor.vonMs) / 1000.0;
        lage.uhrDavor = Uhrbereich{static_cast<std::int32_t>(std::floor(v)) - 1 + durchgang,
                                   static_cast<std::int32_t>(std::ceil(v)) + 1 + durchgang,
                                   davor.sekunden() + durchgang};
        std::optional<std::int64_t> nachMs;
        if (lueckenUhrVorherMs_ && *lueckenUhrVorherMs_ < lueckenUhr_->vonMs) nachMs = lueckenUhr_->vonMs;
        // A later run (killed, or stopped, before the stored end moved) whose
        // clock this PC's was set back to stamped records after the stored
        // end while its gap waited: they stand behind the end's records in
        // the file, up to the step's length below the span's start, as the
        // records of a clock set back after the margin do.
        if (lueckenUhrDanachMs_ && *lueckenUhrDanachMs_ > std::max(davorMs, nachMs.value_or(davorMs)))
            nachMs = lueckenUhrDanachMs_;
        if (nachMs) {
            const IBModul::TwsUhrabstand nach{true, *nachMs, 0};
            const double e = static_cast<double>(nach.vonMs) / 1000.0;
            lage.uhrNachDemRand = Uhrbereich{static_cast<std::int32_t>(std::floor(e)) - 1 + durchgang,
                                             static_cast<std::int32_t>(std::ceil(e)) + 1 + durchgang,
                                             nach.sekunden() + durchgang};
        }
        if (lueckenUhrDarueberMs_ && *lueckenUhrDarueberMs_ < lueckenUhr_->vonMs) {
            const double d = static_cast<double>(*lueckenUhrDarueberMs_) / 1000.0;
            lage.uhrDarueber = Uhrbereich{static_cast<std::int32_t>(std::floor(d)) - 1 + durchgang,
                                          static_cast<std::int32_t>(std::ceil(d)) + 1 + durchgang,
                                          static_cast<std::int32_t>(std::lround(d)) + durchgang};
        }
        if (lueckenEnde_ > 0) lage.lueckenEnde = lueckenEnde_ + t.ZeitKorrektur;
    }
    const bool handelsnaht = lage.handel && lage.bisZurNaht;
    lage.uhrversatz = (handelsnaht && twsUhr.bekannt ? twsUhr.sekunden() : uhrversatz()) + durchgang;
    lage.durchgang = durchgang;
    const bool ohneStrom = lage.bisZurNaht;
    lage.stromBleibt = ohneStrom;
    // The merge looks for where it rewrites as the plan read, from the file's
    // end then: the stream appends while the merge waits.
    geplantBeiSaetzen_ = 0;
    lage.lies = [this, ohneStrom](double von, double bis, std::size_t hoechstens) {
        return IBModul::LeseGespeicherte(*titel_, kursart_, von, bis, hoechstens, false, ohneStrom,
                                         &geplantBeiSaetzen_);
    };
    lage.liesVorDemSprung = [this, ohneStrom](double von, double bis, std::size_t hoechstens) {
        return IBModul::LeseGespeicherte(*titel_, kursart_, von, bis, hoechstens, false, ohneStrom, nullptr, true);
    };
    lage.liesImZweiten = [this, ohneStrom](double von, double bis, std::size_t hoechstens) {
        return IBModul::LeseGespeicherte(*titel_, kursart_, von, bis, hoechstens, true, ohneStrom,
                                         &geplantBeiSaetzen_);
    };
    lage.buch = IBModul::UhrbuchDerDatei(t, kursart_);
    Nahtplan plan = PlaneNaht(lage);

    if (plan.befund.mehrdeutig)
        IBModul::NeueStatusMeldung("Datenpflege " + t.Dateiname +
                                       ": die ersten Live-Kurse passen an mehr als eine Stelle der "
                                       "Historie; sie schließt an der spätesten Sekunde an, die die Uhr "
                                       "der TWS für sie zulässt, Kurse dazwischen können doppelt stehen",
                                   false);
    if (plan.befund.widerspruch)
        IBModul::NeueStatusMeldung("Datenpflege " + t.Dateiname +
                                       ": die ersten Live-Kurse passen nur an eine Stelle der Historie, "
                                       "an die die Uhr der TWS sie nicht stellen kann; sie schließt an der "
                                       "späteren der beiden Stellen an, Kurse dazwischen können doppelt "
                                       "stehen",
                                   false);
    if (plan.anfangUnsicher)
        IBModul::NeueZaehlmeldung("Datenpflege " + t.Dateiname +
                                  ": die gespeicherten Kurse, in die die Historie zurückreicht, passen nicht "
                                  "eindeutig zu ihr; " +
                                  (plan.anfangZweifel == 1
                                       ? std::string("1 Kurs ihrer ersten Sekunden bleibt stehen und kann doppelt "
                                                     "stehen")
                                       : std::to_string(plan.anfangZweifel) +
                                             " Kurse ihrer ersten Sekunden bleiben stehen und können doppelt "
                                             "stehen"));
    if (plan.zuViele)
        IBModul::NeueStatusMeldung("Datenpflege " + t.Dateiname +
                                       ": zu viele gespeicherte Kurse, um Historie und Live-Kurse nach ihren Uhren "
                                       "zu trennen; die Spannen gelten in der Zeit dieses PCs",
                                   false);
    nahtLiveAb_ = lage.bisZurNaht ? lage.liveAb : 0;
    if (handelsnaht) {
        // What the spans moved by (the largest offset the trades showed: a
        // trade reaches the stream late, never early).
        if (plan.befund.versatz)
            t.Uhrversatz = plan.versatz - durchgang;
        else if (twsUhr.bekannt)
            t.Uhrversatz = twsUhr.sekunden();
    }
    geplantVorLive_ = lage.fruehesterLive > 0 ? std::min(lage.liveAb, lage.fruehesterLive) : lage.liveAb;
    historieTws_ = std::move(plan.historieTws);
    bleibenTws_ = std::move(plan.bleibenTws);
    stromVersatzVon_ = plan.versatzVon;
    stromVersatzBis_ = plan.versatzBis;
    nahtDaten_ = std::move(plan.historie);
    speicherDaten_ = nahtDaten_;
    speicherSpannen_ = std::move(plan.spannen);
}

// The merge waits for this PC's clock to pass history's last second: a live
// tick stamped before it would be appended behind it. It waits as long as
// that took when it began, by the monotonic clock: where this PC's clock was
// set back meanwhile, live ticks stand out of order anyway.
bool DatenpflegeLauf::speichernWartenSchritt() {
    if (aboGewechselt() && titel_->AboLaeuft() && !Abbruch && neuBegonnen_ < 3) {
        ++neuBegonnen_;
        speicherDaten_ = {};
        nahtDaten_.clear();
        historieTws_.clear();
        bleibenTws_.clear();
        phase_ = Phase::Kursartbeginn;
        return true;
    }
    const double letzte = speicherDaten_.back().Zeitpunkt;
    if (titel_ && pcJetztMs() < historieEndeMs()) {
        if (Abbruch) {
            verwirfVorDemWarten();
            return true;
        }
        if (monotonMs() < speichernWarteBisMs_) return false;
        IBModul::NeueStatusMeldung("Datenpflege " + titel_->Dateiname + ": Kurse der TWS bis " + datumZeitText(letzte) +
                                       " liegen nach der Uhr dieses PCs in der Zukunft",
                                   false);
    }
    phase_ = Phase::Kursartende;
    schneideVorSpaeteremLive();
    schreibeErgebnis();
    return true;
}

// A stop before this PC's clock passed history's end: merged now, history
// would stand ahead of live records the stream stamps until the program
// ends, and cut at this PC's clock its spans in this PC's seconds would
// still replace the stream's trades of history's last part. The price kind
// merges nothing; its gap stays open for the next start's back-fill.
void DatenpflegeLauf::verwirfVorDemWarten() {
    phase_ = Phase::Kursartende;
    titelVollstaendig_ = false;
    speicherDaten_ = {};
    speicherEroeffnungen_ = {};
    nahtDaten_.clear();
    historieTws_.clear();
    bleibenTws_.clear();
    stromVersatzVon_ = stromVersatzBis_ = 0;
    geplantBeiSaetzen_ = 0;
    nahtLiveAb_ = 0;
}

// This PC's clock set back while the merge waited stamped live records
// before the first one the spans were cut before: the spans stop before
// them too (nahtplan.h), and a stored record the merge would have written
// again outside them stays where it stands. Not where history was cut at
// the stream: the merge keeps the stream's records wherever they stand
// (MergeZiel::stromBleibt), and the spans reach past its first stamp as the
// plan made them; cut before the later clock's stamps, they left an earlier
// back-fill's history and an ended stream's records above those stamps
// beside the new history.
void DatenpflegeLauf::schneideVorSpaeteremLive() {
    if (!naht_ || !titel_ || !(geplantVorLive_ > 0) || nahtLiveAb_ > 0) return;
    const double frueh = titel_->FruehesterLiveStempel(kursart_);
    if (!(frueh > 0) || !VorNahtstelle(frueh, geplantVorLive_)) return;
    // This PC's clock past the autumn change while the merge waited: the
    // stream's stamps of the repeated hour's second pass stand before its
    // first by their numbers only; as instants they follow it, no step of
    // the clock (cut there, the spans replaced nothing and history stood
    // beside the stored records).
    if (nurNachDenZahlenFrueher(frueh, geplantVorLive_, titel_->ZeitKorrektur, pcJetztMs())) return;
    const double bis = std::nextafter(frueh - NahtstellenToleranz, -HUGE_VAL);
    std::vector<Zeitspanne> spannen;
    for (Zeitspanne z : speicherSpannen_) {
        z.bis = std::min(z.bis, bis);
        if (z.von <= z.bis) spannen.push_back(z);
    }
    const auto drin = [&spannen](double z) {
        return std::any_of(spannen.begin(), spannen.end(), [z](const Zeitspanne& s) {
            return z >= s.von - NahtstellenToleranz && z <= s.bis + NahtstellenToleranz;
        });
    };
    // History goes in whole; of the rest only what a span still replaces.
    // Each of history's records is counted once; what goes in keeps the
    // order it had (the order it happened in, which across the hour the
    // clocks go back is not the order of the stamps).
    std::map<std::tuple<double, float, float>, std::size_t> historie;
    for (const Tickdatensatz& s : historieTws_) ++historie[{s.Zeitpunkt, s.Kurs, s.Volumen}];
    std::vector<Tickdatensatz> daten;
    daten.reserve(nahtDaten_.size());
    for (const Tickdatensatz& s : nahtDaten_) {
        const auto it = historie.find({s.Zeitpunkt, s.Kurs, s.Volumen});
        if (it != historie.end() && it->second > 0) {
            --it->second;
            daten.push_back(s);
        } else if (drin(s.Zeitpunkt)) {
            daten.push_back(s);
        }
    }
    std::erase_if(bleibenTws_, [&](const Tickdatensatz& s) { return !drin(s.Zeitpunkt); });
    if (spannen.empty() && !daten.empty()) {
        // One that holds no stored record, so nothing is replaced.
        const double vor = daten.front().Zeitpunkt - 2 * NahtstellenToleranz;
        spannen.push_back({vor, vor});
    }
    nahtDaten_ = std::move(daten);
    speicherDaten_ = nahtDaten_;
    speicherSpannen_ = std::move(spannen);
}

// The price kind's history is merged: up to its stream where the seam cut
// it there, else the title's gaps are not known to be filled by it.
void DatenpflegeLauf::merkeNahtstrom() {
    if (!(nahtLiveAb_ > 0) || !titel_ || kursart_ < 1 || kursart_ > 3) {
        ohneNaht_ = true;
        return;
    }
    nahtStroeme_.push_back({kursart_, nahtLiveAb_});
    titel_->NachtragJeKursart[static_cast<std::size_t>(kursart_ - 1)] = {nahtLiveAb_, startMs_, abonnementBeiAnfrage_};
}

void DatenpflegeLauf::schreibeErgebnis() {
    auto titel = titel_;
    bool gescheitert = false;
    std::int32_t geschrieben = 0;
    // What the merge gets besides history goes back no further than the
    // spans moved into this PC's seconds (the most the TWS's clock may lead,
    // and a book's reach) before history's first moment.
    std::int64_t historieAb = 0;
    if (historieAbMs_ != 0)
        historieAb = historieAbMs_ + std::llround(titel->ZeitKorrektur * 86400000.0) -
                     (naht_ ? static_cast<std::int64_t>(std::llround(Uhrbuch::Reichweite * 86400000.0)) : 0);
    // The stored records in the TWS's seconds as the book holds them before
    // the merge: the others are the stream's, stamped by this PC's clock.
    std::vector<Tickdatensatz> inTws;
    const auto merge = [&] {
        geschrieben =
            IBModul::ArbeiteDatenEin(weiterleitung_, *titel, speicherDaten_, kursart_, speicherSpannen_, &gescheitert,
                                     historieAb, stromVersatzVon_, stromVersatzBis_, inTws, nahtLiveAb_ > 0,
                                     geplantBeiSaetzen_);
        return !gescheitert;
    };
    if (Uhrbuch* buch = IBModul::UhrbuchDerDatei(*titel, kursart_)) {
        inTws.assign(buch->saetze().begin(), buch->saetze().end());
        // Copies: events run during the merge.
        std::vector<Zeitspanne> spannen = speicherSpannen_;
        if (spannen.empty() && !speicherDaten_.empty())
            spannen.push_back({speicherDaten_.front().Zeitpunkt, speicherDaten_.back().Zeitpunkt});
        const std::vector<Tickdatensatz> bleiben = bleibenTws_;
        const std::vector<Tickdatensatz> tws =
            naht_ ? historieTws_ : std::vector<Tickdatensatz>(speicherDaten_.begin(), speicherDaten_.end());
        MergeMitUhrbuch(*buch, spannen, bleiben, tws, merge,
                        [&](const Uhrbuch& stand) { IBModul::SichereUhrbuch(*titel, kursart_, stand); });
    } else {
        merge();
    }
    historieTws_.clear();
    bleibenTws_.clear();
    stromVersatzVon_ = stromVersatzBis_ = 0;
    geplantBeiSaetzen_ = 0;
    speicherDaten_ = {};
    speicherEroeffnungen_ = {};
    nahtDaten_.clear();
    if (gescheitert)
        titelVollstaendig_ = false;
    else
        merkeNahtstrom();
    if (!laeuft_) return;
    if (geschrieben == 0) {
        if (ansicht_) {
            ansicht_->ZeigeStatus("Es wurden keine Daten gespeichert (Umsatzfilter prüfen)!");
            ansicht_->ZeigeStatusHinweis(true);
            ansicht_->Signalton();
        }
        hinweisStart_ = sekundenSeitMitternacht();
        phase_ = Phase::Hinweis;
    }
}

bool DatenpflegeLauf::hinweisSchritt() {
    bool vorbei = false;
    if (Abbruch && OhneFrage) {
        vorbei = true;
    } else if (Abbruch) {
        const int antwort = ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein);
        if (!laeuft_) return false;
        if (antwort == meldung::ErgebnisNein)
            Abbruch = false;
        else
            vorbei = true;
    }
    const double t = sekundenSeitMitternacht();
    if (!vorbei && t < hinweisStart_ + HinweisSekunden && t >= hinweisStart_) return false;
    if (ansicht_) ansicht_->ZeigeStatusHinweis(false);
    phase_ = Phase::Kursartende;
    return true;
}

// ---- Start of a title from its tick file -------------------------------------

bool DatenpflegeLauf::ErmittleStartDatum(clTitelobjekt& AktTitel, double& AktStartDatum) {
    try {
        const std::string ordner = IBModul::ErmittleTitelordner(AktTitel);
        const std::string name = IBModul::ErmittleDateiname(AktTitel, IBModul::kursart::Bezahlt);
        std::string pfad = ordner + name;
        if (!dateiExistiert(pfad)) {
            auto anders = findeEintragOhneFall(ordner, name);
            if (!anders) return false;
            pfad = ordner + *anders;
        }
        const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return false;
            throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(errno));
        }
        struct Schliesser {
            int fd;
            ~Schliesser() { ::close(fd); }
        } schliesser{fd};
        const off_t laenge = ::lseek(fd, 0, SEEK_END);
        if (laenge < 0) throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(errno));
        // A header alone holds no record; a partial record at the end is not one.
        const std::int64_t saetze = (static_cast<std::int64_t>(laenge) - KopfLaenge) / SatzLaenge;
        if (laenge < KopfLaenge || saetze < 1) return false;
        char kennung[36];
        if (io::lese(fd, kennung, sizeof kennung, 0) != static_cast<ssize_t>(sizeof kennung))
            throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(errno ? errno : EIO));
        if (std::string_view(kennung, sizeof kennung) != Dateikennung) return false;
        std::uint8_t satz[SatzLaenge];
        const off_t pos = static_cast<off_t>(KopfLaenge + (saetze - 1) * SatzLaenge);
        if (io::lese(fd, satz, sizeof satz, pos) != static_cast<ssize_t>(sizeof satz))
            throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(errno ? errno : EIO));
        const double zeit = Tickdatensatz::ausBytes(satz).Zeitpunkt;
        if (!std::isfinite(zeit)) return false;
        AktStartDatum = zeit;
        return true;
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e));
        return false;
    }
}

// ---- Unload ------------------------------------------------------------------

void DatenpflegeLauf::Entlade() {
    if (entladen_) return;
    entladen_ = true;
    if (laeuft_) IBModul::BackfillLaeuft = false;
    laeuft_ = false;
    phase_ = Phase::Aus;
    ansicht_ = nullptr;
    gibControlFrei();
}

// ---- Events ------------------------------------------------------------------

void DatenpflegeLauf::contractDetailsEx(int, const tws::TwsContractDetails&) {}

void DatenpflegeLauf::historicalData(int, const std::string& date, double open, double, double, double close,
                                     double volume, int, double, bool) {
    try {
        if (!date.empty() && date[0] == 'f' && date.compare(0, 8, "finished") == 0) {
            BlockFertig = true;
            return;
        }
        const float kurs = static_cast<float>(close);
        // A volume a record cannot carry (NaN, an infinity, the workstation's
        // largest double for "none") is no volume.
        if (!(std::fabs(volume) <= std::numeric_limits<float>::max())) volume = 0;
        bool nehmen;
        if (IstIndex || kursart_ != IBModul::kursart::Bezahlt)
            nehmen = Balkenpuffer.empty() || kurs != Balkenpuffer.back().Kurs;
        else
            nehmen = volume > 0;
        if (!nehmen) return;
        const auto zeit = LeseBalkenzeit(date, &balkentag_);
        if (!balkentag_.unbekannt.empty()) {
            IBModul::NeueStatusMeldung("Zeitzone '" + balkentag_.unbekannt +
                                           "' der TWS ist unbekannt: Balkenzeiten werden als Ortszeit genommen",
                                       false);
            balkentag_.unbekannt.clear();
        }
        if (!zeit) return;
        if (Balkenpuffer.size() == Balkenpuffer.capacity()) Balkenpuffer.reserve(Balkenpuffer.size() + 10000);
        Balkenpuffer.push_back({*zeit, kurs, IstIndex ? 0.0f : volume >= 0 ? static_cast<float>(volume) : 0.0f});
        Eroeffnungspuffer.push_back(static_cast<float>(open));
    } catch (...) {
    }
}

void DatenpflegeLauf::historicalDataEnd(int, const std::string& startDate, const std::string&) {
    BlockFertig = true;
    try {
        if (const auto beginn = LeseBalkenzeit(startDate)) antwortBeginn_ = *beginn;
    } catch (...) {
    }
}

void DatenpflegeLauf::errMsg(int, int code, const std::string& text, const std::string&) {
    try {
        if (code == 162 && klein(text).find("pacing violation") != std::string::npos) {
            PacingWartet = true;
            PacingFreigabe = false;
            IBModul::NeueStatusMeldung(
                "Datenpflege wartet wegen 'pacing violation' (Zugriffsbegrenzung des IB Servers)", false);
            return;
        }
        switch (code) {
            case 366:
            case 2104:
            case 2106:
            case 2158:
            case 2174: break;
            case 2107:
                IBModul::NeueStatusMeldung(PacingWartet ? std::string("Datenpflege kann fortgesetzt werden")
                                                        : text + " (2107)",
                                           false);
                break;
            default: IBModul::NeueStatusMeldung("IB-Backfill: " + text + " (" + std::to_string(code) + ")", false);
        }
        switch (code) {
            case 101:
            case 102:
                abgewiesen_ = true;
                [[fallthrough]];
            case 162:
            case 200:
            case 203:
                BlockFertig = true;
                KeineDatenMehr = true;
                break;
            case 1100:
                VerbindungVerloren = true;
                VerbindungWieder = false;
                break;
            case 1101:
            case 1102:
                VerbindungVerloren = false;
                VerbindungWieder = true;
                break;
            case 2107:
                PacingWartet = false;
                PacingFreigabe = true;
                break;
            default: break;
        }
    } catch (...) {
    }
}

}  // namespace vqx
