#include "ib/feed/hauptfensterlogik.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/aufzeichnungsende.h"
#include "core/einstellungen/einstellungen.h"
#include "ib/feed/ibzustand.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibstart.h"
#include "ib/kern/ibtickdatei.h"
#include "ib/kern/optionen.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx {

using namespace IBModul;

namespace {

constexpr double kSekunde = 1.0 / 86400.0;

// Seconds on the monotonic clock: the echo test must not be fooled by the
// time of day falling back to 0 at midnight or by a clock correction.
double monotonSek() { return static_cast<double>(monotonMs()) / 1000.0; }

double tageszeit(double ole) { return ole - std::floor(ole); }

// Whole seconds between two dates, counted as second boundaries.
std::int64_t sekundenZwischen(double von, double bis) {
    return std::llround(std::floor(bis * 86400.0 + 1e-6) - std::floor(von * 86400.0 + 1e-6));
}

// Whether the program has run more than ten seconds, by the time passed:
// this PC's clock set back while it ran may stand before its start, and the
// stored end must still follow the ticks.
bool laengerAlsZehnSekunden() {
    const double seitStart = static_cast<double>(gelaufenMs() - ProgrammstartGelaufenMs) / 86400000.0;
    return sekundenZwischen(Programmstart, Programmstart + seitStart) > 10;
}

// A size a record can carry: a number within a float's range (not NaN, an
// infinity or the workstation's largest double).
bool brauchbareGroesse(double groesse) { return std::fabs(groesse) <= std::numeric_limits<float>::max(); }

bool gueltigerKurs(const clTitelobjekt& t, float p) {
    return t.NegativeWerteErlaubt ? p != Leerwert : p > 0;
}

// A size that repeats the one just taken over, shortly after its price: the
// TWS sends each size twice.
bool istEcho(bool neu, double volTimer, double preisTimer, double groesse, float alt) {
    const double jetzt = monotonSek();
    return neu && jetzt <= volTimer + 0.2 && jetzt <= preisTimer + 0.4 &&
           static_cast<float>(groesse) == alt;
}

// The original's IsNumeric for values the TWS sends ("12345.67", "-3").
bool istZahltext(const std::string& s) {
    std::string_view t = trimmeLeer(s);
    if (t.empty()) return false;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    bool ziffern = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ziffern = true;
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ziffern = true;
    }
    if (ziffern && i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        bool exp = false;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, exp = true;
        if (exp) i = j;
    }
    return ziffern && i == t.size();
}

// Of a gap that begins at the last tick, stamped by the clock of `uhrMs`:
// the clocks that stamped the records at the margin before it, where this
// PC's clock was set after that margin (by the monotonic clock).
UhrenVorDerLuecke uhrenVorDemTick(std::int64_t uhrMs) {
    UhrenVorDerLuecke r;
    const std::int64_t randMs = LetzteTickMonotonMs - LueckenrandVor(LetzteTickzeitMs);
    // Set forward, the clock before the step stamped the records there.
    if (const auto g = LetzteTickUhren.groesster(randMs); g && *g > uhrMs + 1000)
        r.vorherMs = g;
    else
        r.vorherMs = LetzteTickUhren.zurueckgestellt(randMs, uhrMs);
    r.darueberMs = LetzteTickUhren.kleinsterDarueber(randMs, uhrMs);
    // Set back (while this run recorded, or in the pause before it), and
    // this run's stream began only after every clock of it read the margin's
    // reading: the records there are the run before's, where that reading
    // lies at or before the stored end it left (on the TWS's clock, both
    // moved by that run's clock), stamped by its clock.
    if (!r.vorherMs && GespeicherteEndeUhr.ende > 0 && GespeicherteEndeUhr.vonMs &&
        *GespeicherteEndeUhr.vonMs < uhrMs - 1000 && LetzteTickUhren.begannDanach(randMs, uhrMs)) {
        const std::int64_t davorMs = *GespeicherteEndeUhr.vonMs;
        const std::int64_t endeTwsMs =
            GespeicherteEndeUhr.ms.value_or(unixMsAusOle(GespeicherteEndeUhr.ende, Faltung::Frueher)) + davorMs;
        const std::int64_t randTwsMs = LetzteTickzeitMs - LueckenrandVor(LetzteTickzeitMs) + davorMs;
        if (randTwsMs <= endeTwsMs) r.vorherMs = davorMs;
    }
    return r;
}

// "IBLastEnd" as it is to be stored now: the start of the oldest gap whose
// back-fill has not completed, else the latest tick. Beside it the offset of
// the clock that stamped it (this PC's clock may have been set since): where
// the stored end's gap still waits, the run before's (as saved with it, else
// none); else a lost connection's gap's or the stamped tick's own, where
// known; else this PC's clock as it is (and where it was set forward or back
// after the margin before the stamped tick, the clock's before the step, and
// the smallest of the clocks before a set-back that stamped above the
// margin's reading). And the
// instant it names: where the stored end's gap still waits, the one read with
// it (else none), else the open gap's or the stamped tick's.
void speichereEnde() {
    const double ende = Aufzeichnung.zuSpeichern(LetzteTickzeit);
    std::optional<std::int64_t> uhrMs;
    std::optional<std::int64_t> ms;
    std::optional<std::int64_t> vorherMs;
    std::optional<std::int64_t> darueberMs;
    std::optional<std::int64_t> danachMs;
    if (GespeicherteEndeUhr.ende > 0 && ende == GespeicherteEndeUhr.ende) {
        uhrMs = GespeicherteEndeUhr.vonMs;
        ms = GespeicherteEndeUhr.ms;
        vorherMs = GespeicherteEndeUhr.vorherMs;
        darueberMs = GespeicherteEndeUhr.darueberMs;
    } else {
        if (Aufzeichnung.lueckeOffen()) {
            ms = Aufzeichnung.lueckeMs(ende);
            if (const auto u = UhrDerVerbindungsluecke.find(ende); u != UhrDerVerbindungsluecke.end())
                uhrMs = u->second;
            if (const auto u = UhrenVorDerVerbindungsluecke.find(ende);
                uhrMs && u != UhrenVorDerVerbindungsluecke.end()) {
                vorherMs = u->second.vorherMs;
                darueberMs = u->second.darueberMs;
            }
            // This PC's clock set back after the gap began, the stream after
            // it stands up to the step's length below the gap's start: the
            // next start's back-fill must reach down over it by that clock.
            if (uhrMs && LetzteTickUhrMs && *LetzteTickUhrMs > *uhrMs + 1000) danachMs = LetzteTickUhrMs;
        } else if (LetzteTickzeitMs != 0 && oleAusUnixMs(LetzteTickzeitMs) == LetzteTickzeit) {
            ms = LetzteTickzeitMs;
            uhrMs = LetzteTickUhrMs;
            // Set forward or back after the margin the next start's back-fill
            // begins at before the tick (on the monotonic clock), the clock
            // before the step stamped the records there.
            if (uhrMs) {
                const UhrenVorDerLuecke u = uhrenVorDemTick(*uhrMs);
                vorherMs = u.vorherMs;
                darueberMs = u.darueberMs;
            }
        }
        if (!uhrMs && TwsUhr.bekannt) {
            const auto pc =
                std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
            uhrMs = TwsUhr.als(pc, monotonMs()).vonMs;
        }
    }
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndUhr", uhrMs && ende > 0 ? UhrDesEndesText(ende, *uhrMs) : "");
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndUhrVorher",
                        vorherMs && ende > 0 ? UhrDesEndesText(ende, *vorherMs) : "");
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndUhrDarueber",
                        darueberMs && ende > 0 ? UhrDesEndesText(ende, *darueberMs) : "");
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndZeitpunkt", ms && ende > 0 ? UhrDesEndesText(ende, *ms) : "");
    // (the clocks after a waiting end stay with it; a new end's are the ones above)
    if (!(GespeicherteEndeUhr.ende > 0 && ende == GespeicherteEndeUhr.ende)) {
        SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndUhrDanach",
                            danachMs && ende > 0 ? UhrDesEndesText(ende, *danachMs) : "");
        UhrNachDemEnde.reset();
    }
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEnd", Aufzeichnungsende::alsText(ende));
}

// A tick stamped by the clock of `uhrMs` while the stored end's gap still
// waits came after that end. This PC's clock set back since the end was
// stamped, the tick stands up to the step's length below it, and so do the
// records of this run that the file keeps there: the next start's back-fill
// must know that clock to reach down over them. It is kept as it becomes
// known (a stop stores only the waiting end's clocks again, and a killed run
// stores nothing more).
void merkeUhrNachDemEnde(std::int64_t uhrMs) {
    const UhrDesEndes& e = GespeicherteEndeUhr;
    if (!(e.ende > 0) || !e.vonMs) return;
    const std::int64_t bekannt =
        std::max({*e.vonMs, e.danachMs.value_or(*e.vonMs), UhrNachDemEnde.value_or(*e.vonMs)});
    if (uhrMs <= bekannt + 1000) return;
    if (Aufzeichnung.zuSpeichern(LetzteTickzeit) != e.ende) return;
    UhrNachDemEnde = uhrMs;
    SchreibeEinstellung(AppName, "Datenpflege", "IBLastEndUhrDanach", UhrDesEndesText(e.ende, uhrMs));
}

// A tick's time is this PC's clock to the second, kept with the instant it
// names: in the hour the clocks go back the local time alone names two.
void stempleTick() {
    const auto jetzt = uhr().jetzt();
    const auto sek = std::chrono::floor<std::chrono::seconds>(jetzt).time_since_epoch().count();
    LetzteTickzeitMs = static_cast<std::int64_t>(sek) * 1000;
    LetzteTickzeit = oleAusUnixMs(LetzteTickzeitMs);
    LetzteTickUhrMs.reset();
    LetzteTickMonotonMs = monotonMs();
    if (TwsUhr.bekannt) {
        LetzteTickUhrMs =
            TwsUhr.als(std::chrono::duration_cast<std::chrono::milliseconds>(jetzt.time_since_epoch()).count(),
                       LetzteTickMonotonMs)
                .vonMs;
        LetzteTickUhren.merke(LetzteTickMonotonMs, *LetzteTickUhrMs);
        merkeUhrNachDemEnde(*LetzteTickUhrMs);
    }
}

// The instant of the last tick; a time not stamped here is read in its
// earlier pass.
std::int64_t letzteTickMs() {
    if (LetzteTickzeitMs != 0 && oleAusUnixMs(LetzteTickzeitMs) == LetzteTickzeit) return LetzteTickzeitMs;
    return unixMsAusOle(LetzteTickzeit, Faltung::Frueher);
}

// The gap of a lost connection begins at the last tick, unless one opened
// earlier (as an instant on the TWS's clock: this PC's clock may have been
// set back between the two) still waits.
void oeffneLueckeSeitLetztemTick(double& seit, std::int64_t& seitMs) {
    const std::int64_t ms = letzteTickMs();
    const bool gestempelt = LetzteTickUhrMs && LetzteTickzeitMs != 0 && oleAusUnixMs(LetzteTickzeitMs) == LetzteTickzeit;
    const auto uhrDerLuecke = [](double von) {
        const auto u = UhrDerVerbindungsluecke.find(von);
        return u != UhrDerVerbindungsluecke.end() ? std::optional<std::int64_t>(u->second) : std::nullopt;
    };
    const auto seitUhr = uhrDerLuecke(seit);
    if (!(seit > 0) || (gestempelt && seitUhr ? ms + *LetzteTickUhrMs < seitMs + *seitUhr : ms < seitMs)) {
        seit = LetzteTickzeit;
        seitMs = ms;
        // Its back-fill moves it into the TWS's seconds by the offset of the
        // clock that stamped it: this PC's clock may be set before it runs.
        if (gestempelt) {
            if (UhrDerVerbindungsluecke.size() >= Aufzeichnungsende::HoechsteLuecken)
                UhrDerVerbindungsluecke.erase(UhrDerVerbindungsluecke.begin());
            UhrDerVerbindungsluecke[seit] = *LetzteTickUhrMs;
            // and the clocks that stamped its margin, where this PC's clock
            // was set after it.
            if (UhrenVorDerVerbindungsluecke.size() >= Aufzeichnungsende::HoechsteLuecken)
                UhrenVorDerVerbindungsluecke.erase(UhrenVorDerVerbindungsluecke.begin());
            UhrenVorDerVerbindungsluecke[seit] = uhrenVorDemTick(*LetzteTickUhrMs);
        }
    }
    Aufzeichnung.oeffneLuecke(seit, seitMs, uhrDerLuecke(seit));
}

}  // namespace

IB_HauptfensterLogik::IB_HauptfensterLogik(IB_HauptfensterAnsicht& ansicht) : ansicht_(ansicht) {}

IB_HauptfensterLogik::~IB_HauptfensterLogik() {
    if (control_) control_->setzeEreignisse(nullptr);
    if (Hauptfenster() == this) SetzeHauptfenster(nullptr);
}

void IB_HauptfensterLogik::Lade() {
    control_ = tws::erzeugeTwsControl();
    control_->setzeEreignisse(this);
    Kontotitel.clear();
    Programmstart = oleJetzt();
    ProgrammstartGelaufenMs = gelaufenMs();
    SetzeHauptfenster(this);
}

// --- tick dispatch ------------------------------------------------------------

bool IB_HauptfensterLogik::StartzeitErreicht(const clTitelobjekt& t) const {
    return tageszeit(oleJetzt()) + t.ZeitKorrektur >= t.StartZeit;
}

void IB_HauptfensterLogik::tickPrice(int id, int tickType, double price, bool, bool, bool) {
    LetzterKursEingang = oleJetzt();
    auto t = Titelsammlung.finde(id);  // held: a dialog may delete the title meanwhile
    if (!t) return;
    const float p = static_cast<float>(price);
    const double jetzt = monotonSek();
    switch (tickType) {
        case tws::ticktyp::Bid:
            t->VorigerBid = t->BidPrice == Leerwert ? p : t->BidPrice;
            t->BidPrice = p;
            t->NewBid = true;
            t->LastBidTimer = jetzt;
            break;
        case tws::ticktyp::Ask:
            t->VorigerAsk = t->AskPrice == Leerwert ? p : t->AskPrice;
            t->AskPrice = p;
            t->NewAsk = true;
            t->LastAskTimer = jetzt;
            break;
        case tws::ticktyp::Last:
            t->VorigerLast = t->LastPrice == Leerwert ? p : t->LastPrice;
            t->LastPrice = p;
            t->NewLast = true;
            t->LastPriceTimer = jetzt;
            t->LastPriceDate = oleHeute();
            break;
        default:
            break;
    }
}

void IB_HauptfensterLogik::tickSize(int id, int tickType, double size) {
    LetzterKursEingang = oleJetzt();
    auto t = Titelsammlung.finde(id);
    if (!t) return;
    if (!brauchbareGroesse(size)) return;
    switch (tickType) {
        case tws::ticktyp::BidSize:
        case tws::ticktyp::AskSize: {
            const bool geld = tickType == tws::ticktyp::BidSize;
            if (!t->BidAsk) return;
            if (t->TitelBidAskWartetaufLast && t->LastPriceDate != oleHeute()) return;
            bool& neu = geld ? t->NewBid : t->NewAsk;
            double& volTimer = geld ? t->LastBidVolTimer : t->LastAskVolTimer;
            float& vol = geld ? t->BidVol : t->AskVol;
            if (istEcho(neu, volTimer, geld ? t->LastBidTimer : t->LastAskTimer, size, vol)) {
                neu = false;
                return;
            }
            vol = static_cast<float>(size);
            volTimer = monotonSek();
            if (gueltigerKurs(*t, geld ? t->BidPrice : t->AskPrice)) {
                if (StartzeitErreicht(*t)) {
                    if (geld)
                        VerarbeiteGeld(*t);
                    else
                        VerarbeiteBrief(*t);
                }
                stempleTick();
            }
            break;
        }
        case tws::ticktyp::LastSize:
            if (istEcho(t->NewLast, t->LastPriceVolTimer, t->LastPriceTimer, size, t->LastVol)) {
                t->NewLast = false;
                return;
            }
            t->LastVol = static_cast<float>(size);
            t->LastPriceVolTimer = monotonSek();
            if (!t->Aktiv()) return;
            if (gueltigerKurs(*t, t->LastPrice)) {
                if (!(t->UseGesamtVol && Optionen.UseGesamtvolumen) && StartzeitErreicht(*t))
                    VerarbeiteBezahlt(*t);
                stempleTick();
            }
            break;
        case tws::ticktyp::Volume: {
            if (!Optionen.UseGesamtvolumen || t->DontUseGesamtVol) return;
            t->UseGesamtVol = true;
            if (size == 0) return;
            std::int32_t gesamt = 0;
            try {
                gesamt = ganzzahl32(size);
            } catch (...) {
                return;
            }
            if (t->LastGesamtVolume == 0 || t->LastGesamtVolume >= gesamt) {
                t->LastGesamtVolume = gesamt;
                return;
            }
            t->LastVol = static_cast<float>(gesamt - t->LastGesamtVolume);
            t->LastPriceVolTimer = monotonSek();
            t->LastGesamtVolume = gesamt;
            if (!t->Aktiv()) return;
            if (gueltigerKurs(*t, t->LastPrice)) {
                if (StartzeitErreicht(*t)) VerarbeiteBezahlt(*t);
                stempleTick();
            }
            break;
        }
        default:
            break;
    }
}

void IB_HauptfensterLogik::tickString(int, int, const std::string&) {}

void IB_HauptfensterLogik::Verarbeite(clTitelobjekt& t, std::int32_t k, float kurs, float vol,
                                      bool filter) {
    stempleTick();
    if (filter && vol == 0) return;
    const bool pause = PruefeAufzeichnungspause(t);
    schritt([&] { ansicht_.Protokolleintrag(t, k, kurs, vol, pause); });
    if (pause) return;
    AnzahlTicks += 1;
    if (k == kursart::Bezahlt && t.BidAsk) SchreibeTick(t, kursart::BAVolumen, kurs, vol, false);
    SchreibeTick(t, k, kurs, vol, false);
}

void IB_HauptfensterLogik::VerarbeiteBezahlt(clTitelobjekt& t) {
    Verarbeite(t, kursart::Bezahlt, t.LastPrice, t.LastVol, Optionen.IBBezahlt);
}
void IB_HauptfensterLogik::VerarbeiteBrief(clTitelobjekt& t) {
    Verarbeite(t, kursart::Brief, t.AskPrice, t.AskVol, Optionen.IBAndere);
}
void IB_HauptfensterLogik::VerarbeiteGeld(clTitelobjekt& t) {
    Verarbeite(t, kursart::Geld, t.BidPrice, t.BidVol, Optionen.IBAndere);
}

namespace {
bool imPausenfenster(double t) {
    const double s = Optionen.KeineAufzeichungStart, e = Optionen.KeineAufzeichungEnde;
    if (s == e) return false;
    if (s < e) return s <= t && t <= e;
    return t >= s || t <= e;
}
}  // namespace

bool IB_HauptfensterLogik::PruefeAufzeichnungspause(const clTitelobjekt& t) const {
    if (!t.AufzeichnungspauseVerwenden) return false;
    return imPausenfenster(tageszeit(oleJetzt()));
}

bool IB_HauptfensterLogik::PruefeKursfreieZeit() const {
    const int tag = wochentag(oleHeute());
    if (tag == 7 || tag == 1) return true;  // Saturday, Sunday
    if (!Optionen.KursAufzeichnungDeaktivieren) return false;
    return imPausenfenster(tageszeit(oleJetzt()));
}

void IB_HauptfensterLogik::updateMktDepth(int id, int position, int operation, int side,
                                          double price, double size) {
    if (price == 0 || operation == tws::tiefe::Loeschen || !brauchbareGroesse(size)) return;
    // Rows beyond the ten levels have no file of their own; writing them would
    // put depth prices into the trade file.
    if (position < 0 || position > 9) return;
    auto t = Titelsammlung.finde(id);
    if (!t || !t->UseMarkttiefe) return;
    const int ebene = position + 1;
    const std::int32_t k =
        side == tws::tiefe::SeiteBrief ? kursart::AskTiefe(ebene) : kursart::BidTiefe(ebene);
    const bool pause = PruefeAufzeichnungspause(*t);
    const float p = static_cast<float>(price), v = static_cast<float>(size);
    schritt([&] { ansicht_.Protokolleintrag(*t, k, p, v, pause); });
    if (pause) return;
    AnzahlTicks += 1;
    SchreibeTick(*t, k, p, v, false);
}

void IB_HauptfensterLogik::updateAccountValue(const std::string& key, const std::string& value,
                                              const std::string& currency,
                                              const std::string& accountName) {
    if (!Optionen.KontenDatenAufzeichnen || !istZahltext(value)) return;
    const std::string schluessel = "#" + key + "-" + currency + "-" + accountName;
    auto& t = Kontotitel[schluessel];
    if (!t) {
        t = std::make_shared<clTitelobjekt>();
        t->setzeAktiv(true);
        t->Symbol = key;
        t->Börsenplatz = Optionen.KontenDatenUseNoKontoName ? std::string() : accountName;
        t->Typ = currency;
        t->Katalog = "Kontodaten";
    }
    auto titel = t;  // held across the write
    SchreibeTick(*titel, kursart::Bezahlt,
                 static_cast<float>(zahlAmAnfang(ersetzeAlle(value, ",", "."))), 0, true);
}

void IB_HauptfensterLogik::updatePortfolioEx(const tws::TwsContract& c, double position,
                                             double marketPrice, double, double, double, double,
                                             const std::string& accountName) {
    if (!Optionen.KontenDatenAufzeichnen || !Optionen.PortfolioAufzeichnen || !brauchbareGroesse(position))
        return;
    TitelRegister::Zeiger treffer;
    for (const auto& t : Titelsammlung.alle()) {
        try {
            if (!gleichOhneFall(t->Börsenplatz, c.primaryExchange)) continue;
            if (t->IstLokalesSymbol) {
                if (gleichOhneFall(t->Symbol, c.localSymbol)) {
                    treffer = t;
                    break;
                }
                continue;
            }
            if (!gleichOhneFall(t->Symbol, c.symbol) || !gleichOhneFall(t->Typ, c.secType))
                continue;
            const std::string typ = klein(t->Typ);
            bool passt;
            if (typ == "stk")
                passt = true;
            else if (typ == "fut")
                passt = gleichOhneFall(c.expiry.substr(0, t->Laufzeit.size()), t->Laufzeit);
            else if (typ == "cash")
                passt = gleichOhneFall(t->Währung, c.currency);
            else
                passt = c.expiry == t->Laufzeit && gleichOhneFall(c.right, t->Ausübungsrecht) &&
                        c.strike == t->Basispreis && c.multiplier == t->Multiplikator;
            if (passt) {
                treffer = t;
                break;
            }
        } catch (...) {
            // A comparison that fails counts as no match.
        }
    }
    if (!treffer) return;
    treffer->AccountName = Optionen.KontenDatenUseNoKontoName ? std::string() : accountName;
    if (marketPrice < -500000 || marketPrice > 500000) marketPrice = 0;
    SchreibeTick(*treffer, kursart::Position, static_cast<float>(marketPrice),
                 static_cast<float>(position), false);
}

// --- connection and error events ----------------------------------------------------

void IB_HauptfensterLogik::nextValidId(int) {
    Verbunden = true;
    if (Optionen.KontenDatenAufzeichnen) schritt([] { FordereKontodatenAn(); });
    schritt([&] { ansicht_.VersteckeOfflineWarnung(); });
}

void IB_HauptfensterLogik::connectionClosed() {
    Verbunden = false;
    for (const auto& t : Titelsammlung.alle()) t->EndeAbo();  // no subscription lives on
    if (wirdBeendet_) return;  // the unload closes it itself
    OeffneVerbindungsluecke();
    NeueStatusMeldung("Verbindung zur TWS ist unterbrochen!", true);
    schritt([&] { ansicht_.ZeigeOfflineWarnung(""); });
}

void IB_HauptfensterLogik::currentTime(std::int64_t time) {
    const auto pc = std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch()).count();
    TwsUhr = {true, time * 1000 - pc, pc - monotonMs()};
    if (CurrentTimeHandler) schritt([&] { CurrentTimeHandler(time); });
}

void IB_HauptfensterLogik::errMsg(int id, int code, const std::string& msg, const std::string&) {
    std::string zeile;
    if (id < 1) {
        zeile = msg + " (" + std::to_string(code) + ")";
    } else {
        zeile = "IB: " + msg + " (" + std::to_string(code);
        if (auto t = Titelsammlung.finde(id)) zeile += " " + t->GetTitelInfo();
        zeile += ")";
    }
    NeueStatusMeldung(zeile, false);

    switch (code) {
        case 1100:
            schritt([&] { ansicht_.Signalton(); });
            OfflineGemeldet = true;
            MarktdatenFarmBereit = false;
            if (!ansicht_.OfflineWarnungSichtbar()) {
                schritt([&] { ansicht_.HoleNachVorn(); });
                schritt([&] {
                    ansicht_.ZeigeOfflineWarnung(
                        "Achtung: Die TWS ist offline!\r\nEs werden keine Daten aufgezeichnet!");
                });
            }
            break;
        case 1101:
        case 1102:
            schritt([&] { ansicht_.VersteckeOfflineWarnung(); });
            if (OfflineGemeldet) {
                OfflineGemeldet = false;
                // 1101: the TWS dropped the subscriptions, they are made anew
                // whatever the options and the clock say. The gap begins with
                // the last tick before the loss and waits for a back-fill;
                // ticks that come before it starts must not move it.
                const bool luecke = LetzteTickzeit > 0 && Optionen.AutoDatenpflege &&
                                    (code == 1101 || oleJetzt() > LetzteTickzeit + kSekunde);
                if (code == 1101 || luecke) {
                    if (luecke) {
                        NeueStatusMeldung(
                            "Verbindung wiederhergestellt - Datenpflege wartet bis zu drei Sekunden "
                            "auf Marktdaten-Farm-Aktivierung",
                            false);
                        oeffneLueckeSeitLetztemTick(LueckeSeit, LueckeSeitMs);
                    } else {
                        NeueStatusMeldung("Verbindung wiederhergestellt - Kurse werden neu abonniert", false);
                    }
                    MarktdatenFarmBereit = false;
                    WiederverbundenUm = oleJetzt();
                    wiederverbundenMs_ = monotonMs();
                    aboErneuern_ = true;
                    nachtragen_ = luecke;
                    schritt([&] { ansicht_.HoleNachVorn(); });
                }
            }
            break;
        case 2104:
            MarktdatenFarmBereit = true;
            break;
        case -1:
            OeffneVerbindungsluecke();
            if (OfflineGemeldet) break;
            schritt([&] { ansicht_.Signalton(); });
            if (ansicht_.OfflineWarnungSichtbar()) break;
            schritt([&] { ansicht_.HoleNachVorn(); });
            schritt([&] {
                ansicht_.ZeigeOfflineWarnung(
                    "Problem mit der Socket-Verbindung. Die Verbindung muss neu hergestellt "
                    "werden. Bitte warten...");
            });
            SocketProblem();
            break;
        default:
            break;
    }
    if (code != 0 && !Optionen.NeustartFehlernummern.empty()) PruefeNeustartnummer(code);
}

// With the automatic back-fill the gap of a lost connection begins at the
// last tick; the connection's return fills it as after the TWS's notice that
// its own link is back.
void IB_HauptfensterLogik::OeffneVerbindungsluecke() {
    if (wirdBeendet_ || !Optionen.AutoDatenpflege || LetzteTickzeit <= 0) return;
    oeffneLueckeSeitLetztemTick(LueckeSeit, LueckeSeitMs);
    VerbindungslueckeWartet = true;
}

void IB_HauptfensterLogik::SocketProblem() {
    schritt([] {
        std::int32_t anzahl = 0;
        DeaktiviereAlleTitel(anzahl);
    });
    schritt([&] { control_->disconnect(); });
    // This handler may run inside the old control's own delivery: it is freed
    // once the event loop is back at the level that called us.
    if (control_) {
        control_->setzeEreignisse(nullptr);
        spaeterFreigeben(std::shared_ptr<tws::TwsControl>(std::move(control_)));
    }
    Verbunden = false;
    control_ = tws::erzeugeTwsControl();
    control_->setzeEreignisse(this);
}

void IB_HauptfensterLogik::PruefeNeustartnummer(int code) {
    for (const auto& eintrag : Optionen.NeustartFehlernummern) {
        if (!istZahltext(eintrag) || zahlAmAnfang(eintrag) != code) continue;
        double letzter = 0;
        if (!leseDatumZeit(LeseEinstellung(AppName, "Optionen", "LetzterNeustartFehler", "0"),
                           letzter))
            letzter = 0;
        const double jetzt = oleJetzt();
        if (sekundenZwischen(letzter, jetzt) >= 20) {
            NeueStatusMeldung("VQX wird wegen Fehlermeldung neu gestartet (bei Fehler Nr. " +
                                  std::to_string(code) + ")",
                              true);
            schritt([&] {
                SchreibeEinstellung(AppName, "Optionen", "LetzterNeustartFehler",
                                    datumZeitText(jetzt));
            });
            NeustartAngefordert = true;
        } else {
            NeueStatusMeldung("VQX wird trotz Fehlermeldung Nr. " + std::to_string(code) +
                                  " nicht neu gestartet (<20 s nach letztem Neustart wegen "
                                  "Fehlermeldung)",
                              true);
        }
        break;
    }
}

std::int32_t IB_HauptfensterLogik::ErmittleUTCVersatz() {
    return static_cast<std::int32_t>(utcAbweichungSekunden(uhr().jetzt()) / 60);
}

// --- title line and tick rate ------------------------------------------------------

void IB_HauptfensterLogik::TitelInfoAktualisieren(bool nurTickRate) {
    if (!nurTickRate) {
        AnzahlAktiveTitel = 0;
        AnzahlBidAskTitel = 0;
        for (const auto& t : Titelsammlung.reihe()) {
            if (!t->Aktiv()) continue;
            ++AnzahlAktiveTitel;
            if (t->BidAsk) ++AnzahlBidAskTitel;
        }
    }
    const double jetzt = oleJetzt();
    if (vorigeTickzahl_ > 0) {
        const float sekunden = static_cast<float>((jetzt - vorigeZeit_) * 86400.0);
        if (sekunden > 0) {
            const double differenz = rundeHalbGerade(AnzahlTicks - vorigeTickzahl_);
            tickrate_ = differenz == 0 ? 0.0f : static_cast<float>(differenz / sekunden);
            vorigeTickzahl_ = AnzahlTicks;
            vorigeZeit_ = jetzt;
        }
    } else {
        vorigeTickzahl_ = AnzahlTicks;
        vorigeZeit_ = jetzt;
    }
    schritt([&] { ansicht_.ZeigeTitelInfo(TitelInfoText(), tickrate_); });
}

std::string IB_HauptfensterLogik::TitelInfoText() const {
    return std::to_string(AnzahlAktiveTitel) + " Titel aktiviert, " +
           std::to_string(AnzahlBidAskTitel) + " mit Geld/Brief";
}

// --- main loop -------------------------------------------------------------------------

void IB_HauptfensterLogik::Zeitgeber_Timer() {
    if (ZeitgeberLaeuft) return;
    ZeitgeberLaeuft = true;
    const double jetzt = oleJetzt();

    // Restored connection: renew the subscriptions (once: a new connection
    // made them already) and fill the gap. The wait is measured on the
    // monotonic clock, so a clock set back does not hold it.
    if (WiederverbundenUm != 0 &&
        (sekundenZwischen(WiederverbundenUm, jetzt) > 5 ||
         (wiederverbundenMs_ > 0 && monotonMs() - wiederverbundenMs_ > 5000) || MarktdatenFarmBereit)) {
        // A new connection subscribed every title when it was made: its
        // streams began then, and the gap ends there, not seconds later
        // when the farm was ready (a run whose history reached those streams
        // filled it).
        const double neueStroemeUm = aboErneuern_ ? 0.0 : WiederverbundenUm;
        const std::int64_t neueStroemeMonotonMs = aboErneuern_ ? 0 : wiederverbundenMs_;
        WiederverbundenUm = 0;
        wiederverbundenMs_ = 0;
        if (aboErneuern_) {
            aboErneuern_ = false;
            schritt([] {
                std::int32_t anzahl = 0;
                DeaktiviereAlleTitel(anzahl);
                AktiviereAlleTitel(anzahl);
            });
        }
        schritt([this, neueStroemeUm, neueStroemeMonotonMs] {
            if (!nachtragen_) return;
            const double start = LueckeSeit > 0 ? LueckeSeit : LetzteTickzeit;
            LueckeSeit = 0;
            LueckeSeitMs = 0;
            const double ende = neueStroemeUm > 0 ? neueStroemeUm : oleJetzt();
            const std::int64_t endeMonotonMs = neueStroemeUm > 0 ? neueStroemeMonotonMs : monotonMs();
            bool gestartet = StarteAutoDatenpflege && StarteAutoDatenpflege(start);
            if (!gestartet) {
                Datenpflegewarteschlange.push_back({start, ende, static_cast<double>(endeMonotonMs)});
                NeueStatusMeldung(
                    "Datenpflege nach Neuverbindung derzeit nicht möglich (läuft bereits)", false);
                NeueStatusMeldung("Backfill von " + datumZeitText(start) + " bis " +
                                      datumZeitText(ende) + " wird nachgeholt",
                                  true);
            }
        });
        schritt([] { FordereKontodatenAn(); });
        stempleTick();
    }

    // Restart rules (not while a dialog changes titles or options, and not
    // again once a restart is pending: its failure is reported once).
    if (!DialogOffen && !NeustartAngefordert) {
        schritt([&] {
            // Compared in seconds of the day: day fractions of equal times
            // need not be equal floats.
            const double start = Programmstart;
            const double neustart = Optionen.NeustartUhrzeit * 86400.0;
            if (Optionen.NeuStartbeiUhrzeit &&
                (std::floor(jetzt) > std::floor(start) ||
                 std::llround(neustart) - 1 > std::llround(tageszeit(start) * 86400.0)) &&
                tageszeit(jetzt) * 86400.0 >= neustart - 0.0432) {
                NeueStatusMeldung("VQX wird zeitbedingt neu gestartet (" +
                                      zeitText(Optionen.NeustartUhrzeit) + ")",
                                  true);
                NeustartAngefordert = true;
            }
        });
        schritt([&] {
            if (NeustartAngefordert) return;
            if (Optionen.NeuStartBeiFehlendenKursen && AnzahlAktiveTitel > 0 &&
                jetzt > Programmstart + 5.0 / 1440.0 &&
                jetzt >
                    LetzterKursEingang + Optionen.NeuStartBeiFehlendenKursenSekunden * kSekunde &&
                control_ && !control_->connectionTime().empty()) {
                if (PruefeKursfreieZeit()) {
                    LetzterKursEingang = jetzt;
                } else {
                    NeueStatusMeldung(
                        "VQX wird neu gestartet, weil längere Zeit keine Kurse eingetroffen sind",
                        true);
                    NeustartAngefordert = true;
                }
            }
        });
    }

    // Mailbox of a second start.
    schritt([&] {
        if (zahlAmAnfang(LeseRegistry(AppName, "Kommando", "DoQuit", "0")) != 0 &&
            !BeendenAngefordert) {
            NeueStatusMeldung("VQX wird durch Kommand /Quit beendet (" + datumZeitText(jetzt) + ")",
                              true);
            BeendenAngefordert = true;
        }
    });
    schritt([&] {
        if (zahlAmAnfang(LeseRegistry(AppName, "Kommando", "Restart", "0")) != 0 &&
            !NeustartAngefordert) {
            NeueStatusMeldung(
                "VQX wird durch Kommand /Restart neu gestartet (" + datumZeitText(jetzt) + ")",
                true);
            NeustartAngefordert = true;
        }
    });

    // Quit or restart.
    if (NeustartAngefordert || BeendenAngefordert) {
        schritt([] {
            if (DatenpflegeFensterOffen && DatenpflegeFensterOffen() && SchliesseDatenpflegeFenster)
                SchliesseDatenpflegeFenster();
        });
        if (BeendenAngefordert) {
            schritt([&] { control_->disconnect(); });
            ereignisse().einmal();
            ansicht_.Entlade();
            ZeitgeberLaeuft = false;
            return;
        }
        bool gestartet = false;
        schritt([&] { gestartet = StarteNeustartProgramm(false); });
        if (gestartet) {
            ansicht_.Entlade();
            ZeitgeberLaeuft = false;
            return;
        }
        if (!neustartFehltGemeldet_) {
            neustartFehltGemeldet_ = true;
            std::string text = "Kein Neustart von VQX möglich (Datei '";
            text += NeustartProgrammName;
            text += "' fehlt). ";
            NeueStatusMeldung(text, true);
        }
        if (Optionen.NeuStartbeiUhrzeit) {
            NeueStatusMeldung("Die Option 'Automatischer Neustart' bei Uhrzeit wird deaktiviert.",
                              true);
            Optionen.NeuStartbeiUhrzeit = false;
        }
    }

    // Once a minute.
    const double timer = sekundenSeitMitternacht();
    if (timer > Minutenmarke + 60) {
        Minutenmarke = static_cast<std::int32_t>(rundeHalbGerade(timer));
        schritt([&] {
            if (laengerAlsZehnSekunden() && LetzteTickzeit > 0) speichereEnde();
        });
        schritt([&] {
            if (Verbunden) control_->reqCurrentTime();
        });
        schritt([&] {
            if (Optionen.AutoUhrzeitStellen) ansicht_.AtomZeitAbfrage();
        });
    } else if (timer < Minutenmarke) {
        Minutenmarke = 0;
    }

    // Reconnect every 20 seconds.
    if (static_cast<std::int64_t>(rundeHalbGerade(timer)) % 20 == 0) {
        if (Verbunden) {
            Verbindungsversuche = 0;
        } else if (control_ && control_->connectionTime().empty() && Verbindungsversuche < 30) {
            schritt([] { VerbindeMitTWS(); });
            schritt([&] {
                if (control_ && !control_->connectionTime().empty()) {
                    AktiviereAlleTitel(0);
                    ansicht_.VersteckeOfflineWarnung();
                    if (VerbindungslueckeWartet) {
                        // Back as after 1101/1102: renewed and filled once the farm is ready.
                        VerbindungslueckeWartet = false;
                        NeueStatusMeldung(
                            "Verbindung wiederhergestellt - Datenpflege wartet bis zu drei Sekunden "
                            "auf Marktdaten-Farm-Aktivierung",
                            false);
                        MarktdatenFarmBereit = false;
                        WiederverbundenUm = oleJetzt();
                        wiederverbundenMs_ = monotonMs();
                        aboErneuern_ = false;
                        nachtragen_ = true;
                    }
                }
            });
            ++Verbindungsversuche;
        }
    }

    // Queued back-fill.
    schritt([] {
        if (!Datenpflegewarteschlange.empty() && !BackfillLaeuft && StarteAutoDatenpflege)
            StarteAutoDatenpflege(0);
    });

    ZeitgeberLaeuft = false;
}

void IB_HauptfensterLogik::StartDatenpflegeZeitgeber_Timer() {
    switch (StartDatenpflegeZaehler) {
        case 0:
            StartDatenpflegeZeitgeberAn = false;
            schritt([&] { ansicht_.SetzeStartDatenpflegeZeitgeber(false); });
            break;
        case 1:
            if (!control_ || control_->connectionTime().empty() || DialogOffen) break;
            StartDatenpflegeZeitgeberAn = false;
            schritt([&] { ansicht_.SetzeStartDatenpflegeZeitgeber(false); });
            schritt([] {
                if (!StarteAutoDatenpflege) return;
                StarteAutoDatenpflege(0);
                if (!Datenpflegewarteschlange.empty()) StarteAutoDatenpflege(0);
            });
            break;
        default:
            --StartDatenpflegeZaehler;
            break;
    }
}

// --- unload ---------------------------------------------------------------------------

void IB_HauptfensterLogik::BeendeVerbindung() {
    wirdBeendet_ = true;
    for (const auto& t : Titelsammlung.alle()) {
        t->EndeAbo();
        if (!t->Aktiv() || !control_) continue;
        schritt([&] { control_->cancelMktData(t->id); });
        if (t->UseMarkttiefe) schritt([&] { control_->cancelMktDepth(t->id, false); });
    }
    Titelsammlung.leere();
    schritt([&] {
        if (control_) control_->disconnect();
    });
    Katalogsammlung.leere();
    ereignisse().einmal();
    schritt([&] {
        if (LetzteTickzeit > 0 && laengerAlsZehnSekunden()) speichereEnde();
    });
}

}  // namespace vqx
