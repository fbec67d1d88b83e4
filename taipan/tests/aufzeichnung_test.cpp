#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "core/titelliste.h"
#include "platform/dateien.h"
#include "taipan/server/simtaipan.h"
#include "taipan/vorlage.h"
#include "testhilfe.h"

using namespace vqx;
using namespace vqx::TaiPanRTModul;
using namespace std::chrono_literals;

namespace {

using test::satz;

class AufzeichnungTest : public test::ModulTest {};

// The sample titles record 60 simulated seconds from the simulated server;
// every file holds exactly the market's events of its kind, byte for byte.
TEST_F(AufzeichnungTest, SixtySecondsOfTheSampleTitles) {
    taipan::SimTaiPan server(simfeed::MarktEinstellungen{3, 4.0});
    titellistendatei::schreibe(ordner_ / VorlagenName, TitellistenKennung, Beispieltitel(server.universum()));
    DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(&server, [](auto*) {});
    StarteRealtime();
    antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisOK};
    bool vorlage = false;
    LadeTitelliste(vorlage);
    ASSERT_TRUE(vorlage);
    ASSERT_EQ(Titelsammlung.Count(), server.universum().titel.size());

    const std::int64_t startMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(uhr_.jetzt().time_since_epoch()).count();
    for (int i = 0; i < 600; ++i) {  // the cache timer at its first interval
        uhr_.vorstellen(100ms);
        server.Verarbeite();
        DatenCacheTimer();
    }
    BeendeAufzeichnung();

    std::size_t dateien = 0;
    for (const auto& st : server.universum().titel) {
        auto t = Titelsammlung.finde(st.symbolNr);
        ASSERT_TRUE(t);
        std::map<std::int32_t, std::string> erwartet;
        clTitelDef klassifizierer;  // replays the quotes for the B/A volume
        for (const auto& ev : server.markt().ereignisse(st.instrument, startMs, startMs + 60000)) {
            const double z = taipan::SimTaiPan::oleAusMs(ev.zeitMs);
            if (ev.art == simfeed::Ereignisart::Handel) {
                const float p = static_cast<float>(ev.preis), v = static_cast<float>(ev.groesse);
                erwartet[kursart::Bezahlt] += satz(z, p, v);
                if (t->BidAsk) {
                    klassifizierer.VorigerLast = klassifizierer.LastPrice > 0 ? klassifizierer.LastPrice : p;
                    klassifizierer.LastPrice = p;
                    klassifizierer.LastVol = v;
                    erwartet[kursart::BAVolumen] += satz(z, p, ErmittleBAVolumen(klassifizierer));
                }
            } else if (t->BidAsk) {
                const float b = static_cast<float>(ev.kurs.brief), g = static_cast<float>(ev.kurs.geld);
                erwartet[kursart::Brief] += satz(z, b, static_cast<float>(ev.kurs.briefGroesse));
                erwartet[kursart::Geld] += satz(z, g, static_cast<float>(ev.kurs.geldGroesse));
                klassifizierer.VorigerAsk = klassifizierer.AskPrice > 0 ? klassifizierer.AskPrice : b;
                klassifizierer.AskPrice = b;
                klassifizierer.VorigerBid = klassifizierer.BidPrice > 0 ? klassifizierer.BidPrice : g;
                klassifizierer.BidPrice = g;
            }
        }
        for (std::int32_t k : {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen}) {
            SCOPED_TRACE(st.wkn + " " + std::to_string(k));
            const std::string pfad = ErmittleTitelordner(*t) + ErmittleDateiname(*t, k);
            if (erwartet[k].empty()) {
                EXPECT_FALSE(dateiExistiert(pfad));
                continue;
            }
            ++dateien;
            Tickdateikopf kopf;
            BaueTickdateikopf(kopf, *t, k);
            const auto roh = kopf.alsBytes();
            EXPECT_EQ(leseDatei(pfad).value_or(""), std::string(roh.begin(), roh.end()) + erwartet[k]);
        }
        EXPECT_NE(ErmittleTitelordner(*t).find("/RealtimeData/" + t->Katalog + "/"), std::string::npos);
    }
    EXPECT_GE(dateien, 20u);
    DIVOAnwendung.reset();
}

// The classification's cases: quote rule, tick test, quote change, last sign.
TEST(BAVolumen, Cases) {
    struct Fall {
        const char* was;
        float G, B, K, VK, VG, VB;
        std::int16_t R;
        float erwartet;
        std::int16_t vorzeichen;
    } faelle[] = {
        {"at the bid", 10.00f, 10.02f, 10.00f, 10.01f, 10.00f, 10.02f, 0, -5, -1},
        {"at the ask", 10.00f, 10.02f, 10.02f, 10.01f, 10.00f, 10.02f, 0, 5, 1},
        {"above the ask", 10.00f, 10.02f, 10.03f, 10.03f, 10.00f, 10.02f, -1, 5, 1},
        {"inside, uptick", 10.00f, 10.02f, 10.01f, 10.00f, 10.00f, 10.02f, -1, 5, 1},
        {"inside, downtick", 10.00f, 10.02f, 10.01f, 10.02f, 10.00f, 10.02f, 1, -5, -1},
        {"no bid yet counts as a valid spread", 0.0f, 10.02f, 10.02f, 10.02f, Leerwert, 10.02f, -1, 5, 1},
        {"bid equals ask: tick test", 10.00f, 10.00f, 10.00f, 10.01f, 10.00f, 10.00f, 1, -5, -1},
        {"unchanged, last sign", 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, -1, -5, -1},
        {"unchanged, no sign yet", 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0, 5, 1},
        {"unchanged, ask rose", 10.00f, 10.02f, 10.01f, 10.01f, 10.00f, 10.01f, -1, 5, 1},
        {"unchanged, bid fell", 10.00f, 10.02f, 10.01f, 10.01f, 10.005f, 10.02f, 1, -5, -1},
        {"ask still at Leerwert counts as risen", 0.0f, 0.0f, 10.0f, 10.0f, 0.0f, Leerwert, -1, 5, 1},
    };
    for (const auto& f : faelle) {
        clTitelDef t;
        t.LastPrice = f.K;
        t.LastVol = 5;
        t.BidPrice = f.G;
        t.AskPrice = f.B;
        t.VorigerLast = f.VK;
        t.VorigerBid = f.VG;
        t.VorigerAsk = f.VB;
        t.VorigesMDVorzeichen = f.R;
        EXPECT_EQ(ErmittleBAVolumen(t), f.erwartet) << f.was;
        EXPECT_EQ(t.VorigesMDVorzeichen, f.vorzeichen) << f.was;
    }
    clTitelDef null;
    null.LastPrice = 10;
    null.VorigerLast = 10;
    null.VorigesMDVorzeichen = -1;
    EXPECT_EQ(ErmittleBAVolumen(null), 0);  // volume 0: 0, and the sign goes
    EXPECT_EQ(null.VorigesMDVorzeichen, 0);
    EXPECT_FALSE(std::signbit(ErmittleBAVolumen(null)));
}

}  // namespace
