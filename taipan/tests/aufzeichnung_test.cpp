/*
 * Runs the recorder against the simulated market and checks what it leaves on disk, then checks
 * the trade classification on its own. In the first test a stepped clock drives the server's turn
 * and the cache timer; afterwards the market is asked for the same span of events, and the
 * expected bytes are built from them and compared with each title's files. The recorder works on
 * global state, so each case resets it, loads the title list from the template and lets go of the
 * server at the end. The second test feeds hand-made prices straight to ErmittleBAVolumen and
 * checks both the signed volume and the sign it remembers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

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

// The sample titles record from the simulated server; every file holds
// exactly the market's events of its kind, byte for byte, in time order:
// as they come; when the server's clock steps back a minute (it sends its
// last minute again with their stamps: each record stands once, a status
// line counts what was sent again); and beside a single trade with an odd
// stamp (four hours ahead, a week back), which is kept where the stream
// stood when it came.
TEST_F(AufzeichnungTest, TheSampleTitlesRecordEveryEventOnceInTimeOrder) {
    // The odd trade goes to a title without bid and ask: its price would
    // classify the B/A volume of the next trade.
    const auto ohneBidAsk = [](taipan::SimTaiPan& server) {
        for (const auto& st : server.universum().titel)
            if (auto t = Titelsammlung.finde(st.symbolNr); t && !t->BidAsk) return st.symbolNr;
        // ADD_FAILURE marks the test as failed but doesn't leave the lambda, so a symbol number
        // must still be returned.
        ADD_FAILURE() << "no title without bid and ask";
        return server.universum().titel[0].symbolNr;
    };
    struct Fall {
        const char* name;
        int schritte;  // 100 ms each
        // Runs after the server's turn and before the cache timer: a clock change shows from the
        // next turn on, and a trade sent here follows the market events of its own step.
        std::function<void(int schritt, taipan::SimTaiPan& server)> eingriff;
        std::size_t seltsam = 0;       // trades with an odd stamp (price 999)
        bool nochmalGesendet = false;  // the server sent records again
    };
    // 600 steps are 60 s. In the second case the clock has advanced 701 times at step 700, so the
    // server falls from 70.1 s to 10.1 s after the start and ends at 160 - 60 = 100 s.
    const std::vector<Fall> faelle = {
        {"as they come", 600, [](int, taipan::SimTaiPan&) {}},
        {"the server's clock a minute back after 70 s", 1600,
         [](int schritt, taipan::SimTaiPan& server) {
             if (schritt == 700) server.setzeUhrversatz(-60s);
         },
         0, true},
        {"a trade four hours ahead", 600,
         [&](int schritt, taipan::SimTaiPan& server) {
             // OLE dates count in days, so 4.0 / 24 is four hours. The call goes directly to the
             // receiver, so the market knows nothing of this trade and the expected bytes leave it
             // out.
             if (schritt == 300) Empfang.Bezahlt(ohneBidAsk(server), 999, 7, oleJetzt() + 4.0 / 24);
         },
         1},
        {"a trade a week back", 600,
         [&](int schritt, taipan::SimTaiPan& server) {
             if (schritt == 300) Empfang.Bezahlt(ohneBidAsk(server), 999, 7, oleJetzt() - 7);
         },
         1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        TaiPanRTModul::NeuerLauf();
        TaiPanRTModul::Programmordner = ordner_.ordner();
        TaiPanRTModul::Datenordner = ordner_.ordner() + "RealtimeData/";
        std::filesystem::remove_all(TaiPanRTModul::Datenordner);
        std::filesystem::create_directories(TaiPanRTModul::Datenordner);
        ::unlink((ordner_ / "TaiPanRTLog.txt").c_str());
        ::unlink((ordner_ / TitellistenName).c_str());  // the template again
        taipan::SimTaiPan server(simfeed::MarktEinstellungen{3, 4.0});
        titellistendatei::schreibe(ordner_ / VorlagenName, TitellistenKennung, Beispieltitel(server.universum()));
        // The server lives on the stack, so the deleter does nothing; the pointer only lends it to
        // the program.
        DIVOAnwendung = std::shared_ptr<taipan::TPAnwendung>(&server, [](auto*) {});
        StarteRealtime();
        // The answers must be in place before LadeTitelliste, which asks its questions during the
        // call.
        antworten_.antworten = {meldung::ErgebnisJa, meldung::ErgebnisOK};
        bool vorlage = false;
        LadeTitelliste(vorlage);
        ASSERT_TRUE(vorlage);
        ASSERT_EQ(Titelsammlung.Count(), server.universum().titel.size());

        // The clock has not moved since the list was loaded, so the expected span opens at the
        // moment recording began.
        const std::int64_t startMs = server.jetztMs();
        for (int i = 0; i < f.schritte; ++i) {  // the cache timer at its first interval
            uhr_.vorstellen(100ms);
            server.Verarbeite();
            f.eingriff(i, server);
            DatenCacheTimer();
        }
        BeendeAufzeichnung();
        // After the step back the server's now is 100 s past the start, still later than anything
        // it reached before (70.1 s), so one span covers both passes and holds each event once.
        const std::int64_t endeMs = std::max(server.jetztMs(), startMs + 60000);

        std::size_t dateien = 0, seltsam = 0;
        for (const auto& st : server.universum().titel) {
            auto t = Titelsammlung.finde(st.symbolNr);
            ASSERT_TRUE(t);
            std::map<std::int32_t, std::string> erwartet;
            // It carries state from event to event, so trades and quotes must pass through it in
            // market order: a trade is judged by the quotes before it.
            clTitelDef klassifizierer;  // replays the quotes for the B/A volume
            for (const auto& ev : server.markt().ereignisse(st.instrument, startMs, endeMs)) {
                const double z = taipan::SimTaiPan::oleAusMs(ev.zeitMs);
                if (ev.art == simfeed::Ereignisart::Handel) {
                    // The server's events carry prices and volumes as float; the same narrowing is
                    // needed here for the bytes to match.
                    const float p = static_cast<float>(ev.preis), v = static_cast<float>(ev.groesse);
                    erwartet[kursart::Bezahlt] += satz(z, p, v);
                    if (t->BidAsk) {
                        // The first trade has no predecessor and takes its own price as the
                        // previous one, so it counts as neither uptick nor downtick.
                        klassifizierer.VorigerLast = klassifizierer.LastPrice > 0 ? klassifizierer.LastPrice : p;
                        klassifizierer.LastPrice = p;
                        klassifizierer.LastVol = v;
                        erwartet[kursart::BAVolumen] += satz(z, p, ErmittleBAVolumen(klassifizierer));
                    }
                } else if (t->BidAsk) {
                    // One quote change gives two records with the same stamp, one per side, even
                    // if only one side moved.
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
                // Indexing the map creates an empty string for a kind without events; such a kind
                // must have no file at all, not one with just a header.
                if (erwartet[k].empty()) {
                    EXPECT_FALSE(dateiExistiert(pfad));
                    continue;
                }
                ++dateien;
                Tickdateikopf kopf;
                BaueTickdateikopf(kopf, *t, k);
                const auto roh = kopf.alsBytes();
                const std::string inhalt = leseDatei(pfad).value_or("");
                ASSERT_EQ(inhalt.compare(0, roh.size(), std::string(roh.begin(), roh.end())), 0);
                // The odd trades apart, the file is the market's.
                std::string saetze;
                double zuvor = 0;
                for (std::size_t p = roh.size(); p + 16 <= inhalt.size(); p += 16) {
                    const Tickdatensatz s = Tickdatensatz::ausBytes(reinterpret_cast<const std::uint8_t*>(inhalt.data()) + p);
                    // Equal stamps are allowed, going back is not. The odd trades are checked here
                    // too, before they are filtered out.
                    EXPECT_GE(s.Zeitpunkt, zuvor) << "record " << (p - roh.size()) / 16;
                    zuvor = s.Zeitpunkt;
                    if (s.Kurs == 999.0f && k == kursart::Bezahlt)
                        ++seltsam;
                    else if (s.Kurs != 999.0f)
                        saetze.append(inhalt, p, 16);
                }
                EXPECT_EQ(test::ersteAbweichung(saetze, erwartet[k]), "");
            }
            EXPECT_NE(ErmittleTitelordner(*t).find("/RealtimeData/" + t->Katalog + "/"), std::string::npos);
        }
        // Guards against a run that records next to nothing and would pass with few comparisons.
        EXPECT_GE(dateien, 20u);
        EXPECT_EQ(seltsam, f.seltsam);
        const std::string log = leseDatei(ordner_ / "TaiPanRTLog.txt").value_or("");
        EXPECT_EQ(log.find("nicht noch einmal geschrieben") != std::string::npos, f.nochmalGesendet) << log;
        // Records sent again after the step back are reported here as well, not only the odd
        // stamps.
        EXPECT_EQ(log.find("in Zeitfolge gehalten") != std::string::npos, f.nochmalGesendet || f.seltsam > 0) << log;
        // Must come before the server goes out of scope at the end of this pass.
        DIVOAnwendung.reset();
    }
}

// The classification's cases: quote rule, tick test, quote change, last sign.
TEST(BAVolumen, Cases) {
    struct Fall {
        const char* was;
        // Bid, ask and last price, then the previous last, bid and ask, as assigned in the loop
        // below. R is the sign remembered from the trade before, often set opposite to the
        // expected one to show that it doesn't decide.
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
        // This call must come first, since it also updates the sign checked next. With volume 5, a
        // last price of 10.01 between 10.00 and 10.02 after 10.00 is an uptick and gives +5.
        EXPECT_EQ(ErmittleBAVolumen(t), f.erwartet) << f.was;
        EXPECT_EQ(t.VorigesMDVorzeichen, f.vorzeichen) << f.was;
    }
    clTitelDef null;
    null.LastPrice = 10;
    null.VorigerLast = 10;
    null.VorigesMDVorzeichen = -1;
    EXPECT_EQ(ErmittleBAVolumen(null), 0);  // volume 0: 0, and the sign goes
    EXPECT_EQ(null.VorigesMDVorzeichen, 0);
    // Minus zero compares equal to 0, so the sign bit needs its own check; it would change the
    // bytes of a record.
    EXPECT_FALSE(std::signbit(ErmittleBAVolumen(null)));
}

}  // namespace
