// History against simsino in this event loop: taken from the very second
// it was asked for. Every file is compared with what simsino's market
// traded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "core/tickfile/nahtstelle.h"
#include "dave/datenpflegelauf.h"
#include "dave/protokoll.h"
#include "dave/simsino/simsino.h"
#include "dave/tests/testhilfe.h"
#include "platform/deutsch.h"

using namespace vqx;
using namespace vqx::dave;
using namespace vqx::dave::test;
using namespace std::chrono_literals;
namespace M = vqx::dave::DaveModul;

namespace {

std::int64_t msVon(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

sim::SimSinoEinstellungen markt() {
    sim::SimSinoEinstellungen e;
    e.markt.rate = 10;  // a busy title: trades in every second
    return e;
}

class Nachtrag : public DaveTest {
  protected:
    void SetUp() override {
        DaveTest::SetUp();
        ASSERT_TRUE(sim.lausche(0)) << sim.fehler();
        M::DaveIPAdr = "127.0.0.1";
        M::DavePort = sim.port();
        M::UTCVersatz = M::ErmittleUTCVersatz();
    }
    void TearDown() override {
        vqx::detail::VergissNahtstellen();
        DaveTest::TearDown();
    }

    std::string pfad() const { return M::Datenordner + "Aktien/SAP@ETR.VQX"; }
    // What the market traded after `vonMs` up to `bisMs`, as rec_dave stamps it.
    std::vector<Tickdatensatz> handel(std::int64_t vonMs, std::int64_t bisMs) const {
        std::vector<Tickdatensatz> r;
        for (const auto& e :
             sim.markt().ereignisse(sim::SimSino::instrument("SAP", "ETR"), vonMs, bisMs))
            if (e.art == simfeed::Ereignisart::Handel)
                r.push_back(
                    {oleAusMillisekunden(static_cast<double>(e.zeitMs)) + M::UTCVersatz * kMinute,
                     static_cast<float>(e.preis), static_cast<float>(e.groesse)});
        return r;
    }
    // Empty when the file holds exactly the ledger, byte for byte; else where they part.
    std::string vergleiche(const std::vector<Tickdatensatz>& buch) const {
        const auto datei = saetze(pfad());
        std::size_t i = 0;
        while (i < datei.size() && i < buch.size() && datei[i].alsBytes() == buch[i].alsBytes())
            ++i;
        if (i == datei.size() && i == buch.size()) return {};
        auto satz = [](const std::vector<Tickdatensatz>& v, std::size_t k) {
            return k < v.size() ? datumZeitText(v[k].Zeitpunkt) + " " + std::to_string(v[k].Kurs)
                                : std::string("-");
        };
        return std::to_string(datei.size()) + " Sätze in der Datei, " +
               std::to_string(buch.size()) + " gehandelt; ab Satz " + std::to_string(i) +
               ": Datei " + satz(datei, i) + ", gehandelt " + satz(buch, i);
    }
    sim::SimSino sim{markt()};
    UhrPumpe pumpe{uhr, 20ms};
    EreignisschleifeEinsetzen pumpeEinsetzen{pumpe};
    std::shared_ptr<clTitelobjekt> t;
};

}  // namespace

// History holds the trades of the second asked for: one half a second
// before it (which the client rounds into it), and those whose stamp, summed
// from the server's milliseconds and the UTC offset, lies a rounding step
// below the start taken from the local date and time.
TEST_F(Nachtrag, HistorieAbDerGenanntenSekunde) {
    struct Fall {
        const char* name;
        double uhrzeit;  // the clock (local)
        bool halbeSekundeDavor;
    };
    const double tag = oleDatum(2023, 11, 13);
    const std::vector<Fall> faelle = {
        {"a trade at start - 500 ms, the file recorded without a gap", tag + oleZeit(10, 0, 0),
         true},
        {"a start second whose stamps lie below it, the file recorded up to it",
         tag + oleZeit(9, 5, 0), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        uhr.setzeLokal(f.uhrzeit);
        M::UTCVersatz = M::ErmittleUTCVersatz();
        ::unlink(pfad().c_str());
        M::Titelsammlung.leere();
        t = titel("SAP", "ETR");
        const std::int64_t jetzt = msVon(uhr.jetzt());
        std::int64_t start = 0;  // the second asked for (S)
        if (f.halbeSekundeDavor) {
            // A trade at S - 500 ms with S even (rounded to S), another of second S.
            for (const auto& e : sim.markt().ereignisse(sim::SimSino::instrument("SAP", "ETR"),
                                                        jetzt - 600000, jetzt - 60000)) {
                const std::int64_t s = (e.zeitMs + 500) / 1000;
                if (e.art == simfeed::Ereignisart::Handel && e.zeitMs % 1000 == 500 && s % 2 == 0 &&
                    handel(e.zeitMs, s * 1000 + 499).size() > 0) {
                    start = s;
                    break;
                }
            }
        } else {
            start = msVon(systemzeitAusOle(tag + oleZeit(9, 0, 0))) / 1000;
        }
        ASSERT_GT(start, 0);
        const double startOle =
            oleAusSystemzeit(std::chrono::system_clock::time_point(std::chrono::seconds(start)));
        // The stamp of second S, as every trade of it gets it.
        const double stempel = oleAusMillisekunden(start * 1000.0) + M::UTCVersatz * kMinute;
        if (!f.halbeSekundeDavor) {
            ASSERT_LT(stempel, startOle);
        }
        ASSERT_FALSE(handel(start * 1000 - 500, start * 1000 + 499).empty());
        for (const auto& s : handel(jetzt - 900000, jetzt))
            if (f.halbeSekundeDavor || s.Zeitpunkt < stempel)
                M::SchreibeTick(*t, M::kursart::Bezahlt, s.Zeitpunkt, s.Kurs, s.Volumen);

        Datenpflegeauftrag a;
        a.cAktualTitel = {t};
        a.Startdatum = startOle;
        a.KursBezahlt = true;
        a.IsManuelleDatenpflege = true;
        auto lauf = DaveDatenpflegelauf::Erzeuge();
        bool zuEnde = false;
        lauf->StarteBackfill(a, [&](const Datenpflegebilanz&) { zuEnde = true; });
        for (int i = 0; i < 100000 && !zuEnde; ++i) {
            QCoreApplication::processEvents();
            lauf->Zeitgeber();
        }
        ASSERT_TRUE(zuEnde);
        EXPECT_EQ(vergleiche(handel(jetzt - 900000, jetzt)), "");
    }
}
