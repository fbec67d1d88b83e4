#pragma once
// A back-fill over the simulated TWS on a settable clock, in a private
// program folder: the event pump advances the clock by 100 ms per step, pumps
// the simulated TWS and gives the run (and the form, when one exists) its
// timer step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ib/kern/ibdateinamen.h"
#include "ib/kern/optionen.h"
#include "ib/kern/ibtickdatei.h"
#include "core/programm.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/backfill/datenpflege.h"
#include "ib/backfill/datenpflegelauf.h"
#include "core/tickfile/nahtstelle.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "ib/feed/tests/programmzustand.h"
#include "ib/tws/simtws.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/oledate.h"
#include "platform/testhilfe.h"
#include "platform/testmeldung.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"

namespace vqx {
// A record as the failure messages show it: time of day, price, volume.
inline void PrintTo(const Tickdatensatz& s, std::ostream* os) {
    const double sek = (s.Zeitpunkt - std::floor(s.Zeitpunkt)) * 86400.0;
    char b[64];
    std::snprintf(b, sizeof b, "%02d:%02d:%06.3f %.4f x %.0f", static_cast<int>(sek / 3600),
                  static_cast<int>(std::fmod(sek, 3600) / 60), std::fmod(sek, 60), s.Kurs, s.Volumen);
    *os << b;
}
}  // namespace vqx

namespace vqx::test {

// A number from the environment (seeds and case counts of the generated runs).
inline std::uint64_t umgebung(const char* name, std::uint64_t vorgabe) {
    const char* w = std::getenv(name);
    return w && *w ? std::strtoull(w, nullptr, 0) : vorgabe;
}

// 25.10.2026 01:00 UTC (03:00 summer time becomes 02:00 winter time),
// 29.03.2026 01:00 UTC (02:00 winter time becomes 03:00 summer time), and
// midnight of 15.12.2026 (23:00 UTC the day before).
constexpr std::int64_t Herbst = 1792890000000LL;
constexpr std::int64_t Fruehling = 1774746000000LL;
constexpr std::int64_t Mitternacht = 1797289200000LL;

// The main window as far as the logic sees it: the tick monitor, with the
// moment of every tick the live stream dispatched.
struct Livemonitor : IB_HauptfensterAnsicht {
    struct Eintrag {
        std::int32_t id, kursart;
        Tickdatensatz satz;
        std::int64_t pcMs;  // the instant this PC's clock read (its stamp names two in the repeated hour)
    };
    std::vector<Eintrag> eintraege;
    void Protokolleintrag(clTitelobjekt& t, std::int32_t k, float kurs, float vol, bool) override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(uhr().jetzt().time_since_epoch());
        eintraege.push_back({t.id, k, {oleJetzt() + t.ZeitKorrektur, kurs, vol}, ms.count()});
    }
};

// The trade volume a title's file owes from `von` (history's first second)
// on, where `l` are the last stream's records, the first of them the trade
// the TWS sent again at the subscription (`versatz`: the TWS's lead in
// seconds): the market's trades before that one, each once, and the
// stream's records. `handel` holds the market's trades up to that one.
struct Sollvolumen {
    double volumen = 0;
    std::vector<simfeed::Ereignis> handel;
};
// `vonMs` and `l0Ms` (the instant of the second this PC's clock stamped the
// stream's first record in) as instants: in the repeated hour of the autumn
// night a stamp names two.
inline Sollvolumen SollvolumenAbInstant(const tws::SimTwsServer& server, const simfeed::Instrument& instrument,
                                        std::int64_t vonMs, std::int64_t l0Ms, std::int64_t versatz,
                                        const std::vector<Tickdatensatz>& l) {
    Sollvolumen r;
    if (l.empty()) return r;
    const std::int64_t bisMs = l0Ms + (versatz + 1) * 1000;
    std::vector<simfeed::Ereignis> alle;  // with the trades after, which the stream got next
    for (const auto& x : server.markt().ereignisse(instrument, vonMs - 1, bisMs + 3600 * 1000))
        if (x.art == simfeed::Ereignisart::Handel && x.zeitMs >= vonMs) alle.push_back(x);
    // The trade sent again is the latest made by then that the stream's next
    // records follow, trade for trade (equal trades may stand side by side;
    // a trade equal to the stream's first alone does not decide).
    const auto gleich = [](const simfeed::Ereignis& x, const Tickdatensatz& s) {
        return static_cast<float>(x.preis) == s.Kurs && static_cast<float>(x.groesse) == s.Volumen;
    };
    std::size_t wieder = alle.size();
    for (std::size_t i = alle.size(); i-- > 0 && wieder == alle.size();) {
        if (alle[i].zeitMs >= bisMs) continue;
        bool folgt = true;
        for (std::size_t j = 0; folgt && j < l.size() && j < 20; ++j)
            folgt = i + j < alle.size() && gleich(alle[i + j], l[j]);
        if (folgt) wieder = i;
    }
    if (wieder == alle.size()) return r;
    r.handel.assign(alle.begin(), alle.begin() + static_cast<std::ptrdiff_t>(wieder) + 1);
    for (std::size_t i = 0; i + 1 < r.handel.size(); ++i) r.volumen += r.handel[i].groesse;
    for (const auto& s : l) r.volumen += s.Volumen;
    return r;
}
inline Sollvolumen SollvolumenBisZumStrom(const tws::SimTwsServer& server, const simfeed::Instrument& instrument,
                                          double von, std::int64_t versatz, const std::vector<Tickdatensatz>& l) {
    if (l.empty()) return {};
    return SollvolumenAbInstant(server, instrument, unixAusOle(von) * 1000,
                                unixAusOle(GanzeSekundeVon(l[0].Zeitpunkt)) * 1000, versatz, l);
}

// Records as expected; else the first place they differ, with its neighbours.
inline ::testing::AssertionResult GleicheSaetze(const std::vector<Tickdatensatz>& ist,
                                                const std::vector<Tickdatensatz>& soll) {
    std::size_t i = 0;
    while (i < ist.size() && i < soll.size() && ist[i] == soll[i]) ++i;
    if (i == ist.size() && i == soll.size()) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    r << ist.size() << " records, " << soll.size() << " expected; from #" << i << ":";
    const auto zeige = [&r](const char* was, const std::vector<Tickdatensatz>& v, std::size_t von) {
        r << "\n  " << was << ":";
        for (std::size_t j = von; j < v.size() && j < von + 8; ++j) r << "\n    " << ::testing::PrintToString(v[j]);
    };
    const std::size_t von = i >= 2 ? i - 2 : 0;
    zeige("is", ist, von);
    zeige("expected", soll, von);
    return r;
}

// A history request as the TWS got it.
struct Anfrage {
    std::string ende, dauer, balken, was;
    bool rth = false;
    std::int64_t ms = 0;     // monotonic time of the request
    double sekunde = 0;      // the whole second of the clock at the request (local)
};

// The simulated TWS, with every history request written down.
class MitschreibendeTws final : public tws::TwsControl {
public:
    MitschreibendeTws(std::shared_ptr<tws::SimTwsServer> server, std::vector<Anfrage>* anfragen,
                      std::function<void(std::size_t)>* nachAnfrage, std::vector<int>* abos = nullptr)
        : sim_(std::move(server)), anfragen_(anfragen), nachAnfrage_(nachAnfrage), abos_(abos) {}
    tws::SimTws& sim() { return sim_; }

    void setzeEreignisse(tws::TwsEreignisse* e) override { sim_.setzeEreignisse(e); }
    void connect(const std::string& h, int p, int id, bool x) override { sim_.connect(h, p, id, x); }
    void disconnect() override { sim_.disconnect(); }
    std::string connectionTime() const override { return sim_.connectionTime(); }
    int serverVersion() const override { return sim_.serverVersion(); }
    void reqCurrentTime() override { sim_.reqCurrentTime(); }
    void reqMktData(int a, const std::string& b, const std::string& c, const std::string& d, double e,
                    const std::string& f, const std::string& g, const std::string& h, const std::string& i,
                    const std::string& j, const std::string& k, bool l, bool m, const tws::TwsTagList& n) override {
        if (abos_) abos_->push_back(a);
        sim_.reqMktData(a, b, c, d, e, f, g, h, i, j, k, l, m, n);
    }
    void reqMktDataByLocalSymbol(int a, const std::string& b, const std::string& c, const std::string& d,
                                 const std::string& e, const std::string& f, const std::string& g, bool h, bool i,
                                 const tws::TwsTagList& j) override {
        if (abos_) abos_->push_back(a);
        sim_.reqMktDataByLocalSymbol(a, b, c, d, e, f, g, h, i, j);
    }
    void reqMktDepth(int a, const std::string& b, const std::string& c, const std::string& d, double e,
                     const std::string& f, const std::string& g, const std::string& h, const std::string& i, int j,
                     bool k, const tws::TwsTagList& l) override {
        sim_.reqMktDepth(a, b, c, d, e, f, g, h, i, j, k, l);
    }
    void reqMktDepthByLocalSymbol(int a, const std::string& b, const std::string& c, const std::string& d,
                                  const std::string& e, int f, bool g, const tws::TwsTagList& h) override {
        sim_.reqMktDepthByLocalSymbol(a, b, c, d, e, f, g, h);
    }
    void cancelMktData(int id) override { sim_.cancelMktData(id); }
    void cancelMktDepth(int id, bool s) override { sim_.cancelMktDepth(id, s); }
    void reqAccountUpdates(bool s, const std::string& n) override { sim_.reqAccountUpdates(s, n); }
    tws::TwsContract newContract() override { return sim_.newContract(); }
    tws::TwsTagList newTagList() override { return sim_.newTagList(); }
    void reqContractDetails(int id, const tws::TwsContract& c) override { sim_.reqContractDetails(id, c); }
    void reqHistoricalData(int id, const tws::TwsContract& c, const std::string& ende, const std::string& dauer,
                           const std::string& balken, const std::string& was, bool rth, int format, bool halten,
                           const tws::TwsTagList& tags) override {
        sim_.reqHistoricalData(id, c, ende, dauer, balken, was, rth, format, halten, tags);
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(uhr().jetzt().time_since_epoch()).count();
        anfragen_->push_back({ende, dauer, balken, was, rth, monotonMs(), oleAusUnix(s)});
        if (*nachAnfrage_) (*nachAnfrage_)(anfragen_->size());
    }

private:
    tws::SimTws sim_;
    std::vector<Anfrage>* anfragen_;
    std::function<void(std::size_t)>* nachAnfrage_;
    std::vector<int>* abos_;  // the ticker ids of the market-data requests
};

// What the run showed.
struct TestAnsicht : DatenpflegeAnsicht {
    std::string titel, datum, position, status, kursart;
    bool datumRot = false, hinweis = false, versteckt = false, abbruchAktiv = true;
    std::vector<std::string> datumRotTexte;
    int signale = 0;
    float maximum = 0, wert = 0;
    std::vector<std::pair<float, float>> balken;  // (maximum, value) at every value set
    void ZeigeTitel(const std::string& t) override { titel = t; }
    void ZeigeDatum(const std::string& t, bool rot) override {
        datum = t;
        datumRot = rot;
        if (rot) datumRotTexte.push_back(t);
    }
    void ZeigeTitelposition(const std::string& t) override { position = t; }
    void ZeigeStatus(const std::string& t) override { status = t; }
    void ZeigeStatusHinweis(bool an) override { hinweis = an; }
    void ZeigeKursart(const std::string& t) override { kursart = t; }
    void Verstecke() override { versteckt = true; }
    void Signalton() override { ++signale; }
    void setzeMaximum(float m) override { maximum = m; }
    void setzeWert(float w) override {
        wert = w;
        balken.emplace_back(maximum, w);
    }
    void setzeAbbruchAktiv(bool a) override { abbruchAktiv = a; }
};

// Every step of the pump: 100 ms on the clock, the TWS, the run's timer.
struct Pumpe : Ereignisschleife {
    StellbareUhr& uhr;
    std::shared_ptr<tws::SimTwsServer> server;
    std::shared_ptr<DatenpflegeLauf> lauf;  // a run without a form
    std::function<void()> nebenbei;         // more work per step (the main loop, a test's trigger)
    std::int64_t schritte = 0;
    std::int64_t grenze = 20'000'000;

    Pumpe(StellbareUhr& u, std::shared_ptr<tws::SimTwsServer> s) : uhr(u), server(std::move(s)) {}
    void einmal() override {
        if (++schritte > grenze) {
            std::fprintf(stderr, "Die Ereignispumpe läuft ohne Ende\n");
            std::abort();
        }
        uhr.vorstellen(std::chrono::milliseconds(100));
        server->takt();
        if (lauf) lauf->Zeitgeber_Timer();
        if (auto f = IBModul::DatenpflegeFenster) f->Zeitgeber_Timer();
        if (nebenbei) nebenbei();
        // What is let go for later goes now, as soon as the program's event
        // loop could free it: whoever still used it would be caught here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool warteBis(const std::function<bool()>& b, std::chrono::milliseconds h) override {
        auto ende = uhr.monoton() + h;
        while (!b() && uhr.monoton() < ende) einmal();
        return b();
    }
};

inline std::string satzBytes(const Tickdatensatz& r) {
    auto b = r.alsBytes();
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

class BackfillTest : public ::testing::Test {
protected:
    // Tuesday, 15 December 2026, 12:00:00.
    BackfillTest()
        : uhr(jetztAnfang()),
          uhrEinsetzen(uhr),
          server(std::make_shared<tws::SimTwsServer>()),
          pumpe(uhr, server),
          pumpeEinsetzen(pumpe) {
        frischesProgramm(tmp, &status);
        IBModul::Optionen.BFTimeOut = 60;
        tws::setzeTwsFabrik([this] {
            auto t = std::make_unique<MitschreibendeTws>(server, &anfragen, &nachAnfrage, &abos);
            letzteTws = &t->sim();
            return t;
        });
        IBModul::InstalliereDatenpflege(
            {[this](QWidget*, const std::string& t) { paneTitel.push_back(t); }, [this] { ++paneEntfernt; }});
    }
    ~BackfillTest() override {
        if (IBModul::DatenpflegeFenster) IBModul::DatenpflegeFenster->Entlade();
        IBModul::DatenpflegeFenster = nullptr;
        pumpe.lauf.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        IBModul::StarteAutoDatenpflege = {};
        IBModul::DatenpflegeFensterOffen = {};
        IBModul::SchliesseDatenpflegeFenster = {};
        IBModul::DatenpflegePane = {};
        IBModul::Protokoll().setzeListe(nullptr);
        tws::setzeTwsFabrik({});
        IBModul::Titelsammlung.leere();
        IBModul::Katalogsammlung.leere();
        IBModul::BackfillLaeuft = false;
        IBModul::Datenpflegewarteschlange.clear();
        IBModul::Programmordner.clear();
        IBModul::Datenordner.clear();
    }

    static double jetztAnfang() { return oleDatum(2026, 12, 15) + oleZeit(12, 0, 0); }
    static double um(int h, int m, int s) { return oleDatum(2026, 12, 15) + oleZeit(h, m, s); }

    std::shared_ptr<clTitelobjekt> titel(const std::string& symbol, bool bidAsk = false,
                                         const std::string& typ = "STK", std::int16_t prioritaet = 0) {
        auto t = std::make_shared<clTitelobjekt>();
        t->Symbol = symbol;
        t->Börsenplatz = "SMART\\NASDAQ";
        t->Typ = typ;
        t->Währung = "USD";
        t->Katalog = "Aktien";
        t->BidAsk = bidAsk;
        t->BackfillPrioritaet = prioritaet;
        t->setzeAktiv(true);
        IBModul::RegistriereTitel(t);
        return t;
    }

    std::string datei(clTitelobjekt& t, std::int32_t k) {
        return IBModul::ErmittleTitelordner(t) + IBModul::ErmittleDateiname(t, k);
    }

    // The simulated market's 1-second bars of a stock title as records (for
    // trades only the bars with volume), for the seconds von <= s < bis.
    std::vector<Tickdatensatz> marktsaetze(const std::string& symbol, std::int32_t k, double von, double bis) {
        simfeed::Instrument i;
        i.symbol = gross(symbol) + "|STK|USD|||";
        i.art = simfeed::Art::Aktie;
        const auto art = k == 1 ? simfeed::Balkenart::Handel : k == 2 ? simfeed::Balkenart::Brief
                                                                      : simfeed::Balkenart::Geld;
        std::vector<Tickdatensatz> r;
        for (const auto& b : server->markt().sekundenbalken(i, art, unixAusOle(von), unixAusOle(bis))) {
            Tickdatensatz s{oleAusUnix(b.zeit), static_cast<float>(b.schluss), static_cast<float>(b.volumen)};
            if (k == 1 && b.volumen <= 0) continue;
            r.push_back(s);
        }
        return r;
    }

    void schreibeDatei(clTitelobjekt& t, std::int32_t k, const std::vector<Tickdatensatz>& saetze) {
        Tickdateikopf kopf;
        IBModul::BaueTickdateikopf(kopf, t, k);
        auto b = kopf.alsBytes();
        std::string inhalt(reinterpret_cast<const char*>(b.data()), b.size());
        for (const auto& s : saetze) inhalt += satzBytes(s);
        std::ofstream(datei(t, k), std::ios::binary) << inhalt;
    }

    std::vector<Tickdatensatz> leseSaetze(clTitelobjekt& t, std::int32_t k) {
        std::vector<Tickdatensatz> r;
        auto inhalt = leseDatei(datei(t, k));
        if (!inhalt || inhalt->size() < KopfLaenge) return r;
        for (std::size_t p = KopfLaenge; p + SatzLaenge <= inhalt->size(); p += SatzLaenge)
            r.push_back(Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt->data() + p)));
        return r;
    }

    // A run without a form, prepared like a manual run over the given titles.
    std::shared_ptr<DatenpflegeLauf> lauf(std::vector<std::shared_ptr<clTitelobjekt>> titel, double start,
                                          double ende = 0) {
        auto l = DatenpflegeLauf::Erzeuge();
        l->setzeAnsicht(&ansicht);
        l->cAktualTitel = std::move(titel);
        l->Startdatum = start;
        l->EndDatum = ende;
        l->KursBezahlt = true;
        l->IsManuelleDatenpflege = true;
        pumpe.lauf = l;
        return l;
    }

    void bisZumEnde(DatenpflegeLauf& l) {
        l.StarteBackfill();
        pumpe.warteBis([&l] { return !l.Laeuft(); }, std::chrono::hours(24));
        ASSERT_FALSE(l.Laeuft());
    }

    // Requests for one kind ("TRADES", "ASK", "BID").
    std::vector<Anfrage> nur(const std::string& was) const {
        std::vector<Anfrage> r;
        for (const auto& a : anfragen)
            if (a.was == was) r.push_back(a);
        return r;
    }

    TempOrdner tmp;
    StellbareUhr uhr;
    UhrEinsetzen uhrEinsetzen;
    std::shared_ptr<tws::SimTwsServer> server;
    Pumpe pumpe;
    EreignisschleifeEinsetzen pumpeEinsetzen;
    Beantworter antworten;
    Statuszeilen status;
    TestAnsicht ansicht;
    std::vector<Anfrage> anfragen;
    std::function<void(std::size_t)> nachAnfrage;
    std::vector<int> abos;  // the market-data requests of every control, by ticker id
    tws::SimTws* letzteTws = nullptr;
    std::vector<std::string> paneTitel;
    int paneEntfernt = 0;
};

// The program's road against the simulated TWS: the main window's logic with
// its tick monitor, the automatic back-fill on.
class ProgrammlaufTest : public BackfillTest {
protected:
    ProgrammlaufTest() { IBModul::Optionen.AutoDatenpflege = true; }

    // A start of the program with the titles: the stored gap, the main
    // window's connection and the subscriptions.
    void starte() {
        IBModul::OeffneGespeicherteLuecke();
        logik = std::make_unique<IB_HauptfensterLogik>(startmonitor ? *startmonitor : monitor);
        logik->Lade();
        IBModul::VerbindeMitTWS();
        IBModul::AktiviereAlleTitel(0);
    }
    void laufe(double sekunden) {
        pumpe.warteBis([] { return false; }, std::chrono::milliseconds(std::llround(sekunden * 1000)));
    }
    static std::string alsText(double ole) { return ersetzeAlle(zahlText(ole, 17), ",", "."); }
    static double ganzeSekundeAb(double ole) { return std::ceil(ole * 86400.0 - 1e-6) / 86400.0; }
    static simfeed::Instrument instrument(const std::string& symbol) {
        return {gross(symbol) + "|STK|USD|||", simfeed::Art::Aktie};
    }
    // A simulated TWS with a market of `rate` trades a second.
    void neuerMarkt(double rate) {
        tws::SimTwsEinstellungen e;
        e.markt.rate = rate;
        server = std::make_shared<tws::SimTwsServer>(e);
        pumpe.server = server;
    }
    // The tick files of a run before go.
    void leereDatenordner() {
        for (const auto& d : std::filesystem::recursive_directory_iterator(tmp / "RealtimeData"))
            if (d.is_regular_file()) std::filesystem::remove(d.path());
    }

    // A title's live trades the main window showed (from entry `ab` on).
    std::vector<Tickdatensatz> liveHandel(const clTitelobjekt& t, std::size_t ab = 0) const {
        std::vector<Tickdatensatz> r;
        for (std::size_t i = ab; i < monitor.eintraege.size(); ++i)
            if (monitor.eintraege[i].id == t.id && monitor.eintraege[i].kursart == 1)
                r.push_back(monitor.eintraege[i].satz);
        return r;
    }

    Livemonitor monitor;
    // A test's own monitor for the program's starts, where it watches more than the ticks.
    Livemonitor* startmonitor = nullptr;
    std::unique_ptr<IB_HauptfensterLogik> logik;
};

}  // namespace vqx::test
