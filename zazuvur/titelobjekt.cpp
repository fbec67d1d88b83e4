#include "zazuvur/titelobjekt.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <utility>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "platform/zeitpunkt.h"
#include "zazuvur/modul.h"
#include "zazuvur/sitzung.h"

namespace vqx::zazuvur {

namespace M = ZazuvurModul;

namespace {

// A price or size as the handlers take it (32 bits); too large raises 6,
// and so does a value that is no number or infinite: no tick file can hold it.
float alsEinzel(double wert) {
    if (!std::isfinite(wert) || std::fabs(wert) > std::numeric_limits<float>::max())
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return static_cast<float>(wert);
}

// One side of a quote, as the evaluation reads it.
struct Seite {
    bool (api::Quote::*hatPreis)() const;
    double (api::Quote::*preis)() const;
    bool (api::Quote::*hatGroesse)() const;
    double (api::Quote::*groesse)() const;
    std::shared_ptr<const api::TimeOfDay> (api::Quote::*zeit)() const;
    void (*handler)(const std::string&, const std::string&, float, float, double);
};

constexpr Seite Bezahlt{&api::Quote::HasLastPrice, &api::Quote::LastPrice,
                        &api::Quote::HasLastSize,  &api::Quote::LastSize,
                        &api::Quote::LastTime,     &M::VerarbeiteTickBezahlt};
constexpr Seite Geld{&api::Quote::HasBidPrice, &api::Quote::BidPrice, &api::Quote::HasBidSize,
                     &api::Quote::BidSize,     &api::Quote::BidTime,  &M::VerarbeiteTickGeld};
constexpr Seite Brief{&api::Quote::HasAskPrice, &api::Quote::AskPrice, &api::Quote::HasAskSize,
                      &api::Quote::AskSize,     &api::Quote::AskTime,  &M::VerarbeiteTickBrief};

std::shared_ptr<const api::TimeOfDay> zeitobjekt(const api::Quote& q, const Seite& s) {
    auto z = (q.*s.zeit)();
    if (!z) api::ApiFehler("Objektvariable nicht festgelegt", 91);
    return z;
}

// The trades file's last record, if it has one.
std::optional<Tickdatensatz> letzterHandelDerDatei(const std::string& key) {
    try {
        Wert* t = M::Titeldefinitionen.finde("K" + key);
        if (!t) return std::nullopt;
        std::ifstream datei(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, M::kursart::Bezahlt),
                            std::ios::binary | std::ios::ate);
        if (!datei) return std::nullopt;
        const std::int64_t laenge = datei.tellg();
        if (!istWohlgeformt(laenge) || laenge == KopfLaenge) return std::nullopt;
        std::array<std::uint8_t, SatzLaenge> roh{};
        datei.seekg(laenge - SatzLaenge);
        if (!datei.read(reinterpret_cast<char*>(roh.data()), roh.size())) return std::nullopt;
        return Tickdatensatz::ausBytes(roh.data());
    } catch (...) {
        return std::nullopt;
    }
}

// Whether a trade stamped at the time of day `t` (a fraction of a day, on
// the source's clock) lies within a second of the source's time now, as its
// stream's running time carries it: the two are instants of one clock, the
// day taken next to the running time (a trade just before midnight). This
// PC's clock may be minutes off the source's and says nothing of it. Before
// any stream has shown the source's time (the program's first quotes) this
// PC's clock is all there is: a trade of its second stays a record rather
// than being lost where no back-fill runs (the writer leaves out one the
// file already holds).
bool imLetztenAugenblick(double t) {
    const double quelle = M::Quellzeitlauf.laufzeit();
    if (!(quelle > 0)) return std::fabs(t - sekundenSeitMitternacht() / 86400.0) < 1.0 / 86400.0;
    const std::int64_t jetztMs = unixMsAusOle(quelle);
    const std::int64_t ms = unixMsAusOleNahe(M::WendeMitternachtsregelAn(t, quelle), jetztMs);
    return std::llabs(ms - jetztMs) < 1000;
}

}  // namespace

clTitelObjekt::~clTitelObjekt() {
    if (!RealtimeSubscription) return;
    schritt([&] { RealtimeSubscription->Verbinde(nullptr); });
    schritt([&] { RealtimeSubscription->Unsubscribe(); });
    RealtimeSubscription.reset();
}

std::string clTitelObjekt::Key() const { return SymbolNr + "@" + Handelsplatz; }

bool clTitelObjekt::InitSubscription(const std::string& id, const std::string& platz) {
    SymbolNr = id;
    Handelsplatz = platz;
    if (!RealtimeSubscription) {
        auto sitzung = [] {
            clZazuvurSession* s = M::Sitzung();
            auto api = s ? s->SF() : nullptr;
            if (!api)
                throw Laufzeitfehler(91, "Objektvariable oder With-Blockvariable nicht festgelegt");
            return api;
        };
        auto anfrage = sitzung()->NewRealtimeRequest();
        anfrage->Id = id;
        anfrage->TradingPlace = platz;
        RealtimeSubscription = sitzung()->SubscribeRealtime(*anfrage);
        if (RealtimeSubscription) RealtimeSubscription->Verbinde(this);
    }
    if (!RealtimeSubscription) return false;
    if (!Abonniert) {
        NahtBezahlt.neuesAbo();
        // The source sends its last trade again at the subscription; after a
        // start it may be the file's last record.
        if (const auto letzter = letzterHandelDerDatei(Key())) NahtBezahlt.letzterDerDatei(*letzter);
        Geliefert = false;
    }
    Abonniert = true;
    return true;
}

void clTitelObjekt::ClearSubscription() {
    Abonniert = false;
    NahtBezahlt.neuesAbo();
    Geliefert = false;
}

void clTitelObjekt::OnQuoteUpdate(const api::Quote& quote, const api::RealtimeRequest&,
                                  const std::string&) {
    RealtimeSubscription_OnQuoteUpdate(quote);
}

void clTitelObjekt::RealtimeSubscription_OnQuoteUpdate(const api::Quote& q) {
    if (!Abonniert) return;
    Geliefert = true;
    const std::string key = Key();
    // One side: store a new time or size; hand it on once live.
    auto seite = [&](const Seite& s, double& zeit, float& umsatz, bool ersteProbe) {
        if (!(q.*s.hatPreis)()) return;
        const auto uhrzeit = zeitobjekt(q, s);
        const double t = M::WandleUhrzeitUm(*uhrzeit);
        if (ersteProbe && !IstLive && imLetztenAugenblick(t)) IstLive = true;
        float volumen = 0;
        if ((q.*s.hatGroesse)()) {
            volumen = alsEinzel((q.*s.groesse)());
            if (volumen == umsatz && t == zeit) return;
            umsatz = volumen;
        } else if (t == zeit) {
            return;
        }
        zeit = t;
        if (IstLive) s.handler(key, SymbolNr, alsEinzel((q.*s.preis)()), volumen,
                               M::WandleZeittextUm(*uhrzeit));
    };
    const bool stromVorher = NahtBezahlt.liveBegonnen();
    const bool kursBeimAboVorher = std::exchange(M::KursBeimAbo, !IstLive);
    try {
        seite(Bezahlt, ZeitBezahlt, UmsatzBezahlt, true);
        if (BidAsk) {
            seite(Geld, ZeitGeld, UmsatzGeld, false);
            seite(Brief, ZeitBrief, UmsatzBrief, false);
        }
    } catch (...) {
        // The sides not yet evaluated are skipped; nothing is reported.
    }
    M::KursBeimAbo = kursBeimAboVorher;
    IstLive = true;
    // The stream began after the list: the span between is asked for now.
    if (ListeBis > 0 && !stromVorher && NahtBezahlt.liveBegonnen() && M::StarteAnschlussnachtrag)
        M::StarteAnschlussnachtrag();
}

double ZazuvurModul::WandleUhrzeitUm(const api::TimeOfDay& z) {
    return (((z.Milliseconds() * 0.001 + z.Seconds()) / 60 + z.Minutes()) / 60 + z.Hours()) / 24;
}

double ZazuvurModul::WandleZeittextUm(const api::TimeOfDay& z) {
    double wert = 0;
    if (!leseDatumZeit(z.Text(), wert))
        throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    return wert;
}

bool M::AbonniereTitel(const Wert& TitelDef, bool AlleKursarten) {
    const std::string schluessel = BildeTitelschluessel(TitelDef);
    std::shared_ptr<clTitelObjekt> objekt;
    if (auto* vorhanden = Titelobjekte.finde(schluessel)) objekt = *vorhanden;
    if (!objekt) objekt = std::make_shared<clTitelObjekt>();
    objekt->BidAsk = AlleKursarten;
    bool ok = false;
    try {
        ok = objekt->InitSubscription(Element(TitelDef, titeldef::SymbolNr),
                                      Element(TitelDef, titeldef::Handelsplatz));
    } catch (...) {
        ok = false;
    }
    if (ok) Titelobjekte.fuegeAn(objekt->Key(), objekt);
    return ok;
}

void M::StoppeAufzeichnung(const Wert& TitelDef) {
    if (auto* o = Titelobjekte.finde(BildeTitelschluessel(TitelDef))) (*o)->ClearSubscription();
}

}  // namespace vqx::zazuvur
