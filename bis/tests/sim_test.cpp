// The simulated b.i.s server: answers on a later turn, course lists, search
// answers, history blocks, and the failures a test can make it show.
#include "bis/sim/simbistransport.h"
#include "bis/tests/bistest.h"

namespace vqx::bis {
namespace {

using test::tagUm;
using D = BISKursdaten;

class SimServer : public test::BisUmgebung {
  protected:
    SimServer() {
        for (std::int16_t s : {0, 2, 26}) EXPECT_EQ(sim_.Oeffnen(s, 0), 0);
    }
    std::int32_t sende(std::int16_t s, std::int32_t code, std::int16_t typ,
                       const std::string& text) {
        const auto n = baueNachricht({26, 0, code, typ}, text);
        return sim_.Senden(s, n.data(), static_cast<std::int32_t>(n.size()));
    }
    // The waiting messages of the own slot.
    std::vector<std::vector<std::uint8_t>> empfange() {
        std::vector<std::vector<std::uint8_t>> r;
        std::vector<std::uint8_t> p(Pufferlaenge);
        for (std::int32_t n; (n = sim_.Empfangen(26, p.data(), HoechsteLaenge)) > 0;)
            r.emplace_back(p.begin(), p.begin() + n);
        return r;
    }
    void weiter(std::chrono::milliseconds d) {
        uhr_.vorstellen(d);
        sim_.Verarbeite();
    }

    sim::SimBisTransport sim_{simfeed::MarktEinstellungen{3, 4.0}};
};

TEST_F(SimServer, Slots) {
    EXPECT_EQ(sim_.Oeffnen(26, 0), -3);
    EXPECT_EQ(sim_.Oeffnen(300, 0), -1);
    sim_.stoerungen().oeffnen[1] = -4;
    EXPECT_EQ(sim_.Oeffnen(1, 0), -4);
    std::uint8_t p[16];
    EXPECT_EQ(sim_.Empfangen(1, p, 16), -1);  // not open
    EXPECT_EQ(sim_.Empfangen(26, p, 16), 0);
    EXPECT_EQ(sende(1, 0, 3006, "xxxx"), -1);
}

// The sample contracts expire in the quarters ahead of the day.
TEST(SimUniversum, VerfallAusDemTag) {
    const double tag = oleDatum(2026, 3, 21);  // the day after March's expiry
    EXPECT_EQ(sim::Quartalscode(0, false, tag), 6 * 12 + 6);
    EXPECT_EQ(sim::Quartalscode(1, false, tag), 6 * 12 + 9);
    EXPECT_EQ(sim::Quartalscode(0, true, tag), 'M' * 256 + '6');
    EXPECT_EQ(sim::Quartalscode(0, false, oleDatum(2026, 12, 18)), 6 * 12 + 12);
    EXPECT_EQ(sim::Quartalscode(0, false, oleDatum(2029, 12, 22)), 0 * 12 + 3);
    const auto u = sim::SimUniversum::standard(tag);
    EXPECT_TRUE(u.finde(1, 965264, 6 * 12 + 6, 0));
    EXPECT_TRUE(u.finde(1, 965264, 6 * 12 + 9, 0));
    EXPECT_FALSE(u.finde(1, 965264, 42, 0));
}

TEST_F(SimServer, KurslisteAufEinerSpaeterenRunde) {
    const std::int16_t verfall = sim::Quartalscode(0);
    Kurslistendatei datei{5007, 3, {{3, 846959, 0, 0}, {3, 999999, 0, 0}, {1, 846959, verfall, 1234}}};
    ASSERT_GT(sende(0, 12, 39, *Kurslistenanfragetext(datei)), 0);
    EXPECT_TRUE(empfange().empty());  // never inside the call
    sim_.Verarbeite();
    const auto n = empfange();
    ASSERT_EQ(n.size(), 1u);
    const auto zeilen = leseKurslistenantwort(n[0].data(), static_cast<std::int32_t>(n[0].size()));
    ASSERT_TRUE(zeilen);
    ASSERT_EQ(zeilen->size(), 2u);  // the unknown title is left out
    EXPECT_EQ((*zeilen)[0].name, "Muster Motoren AG");
    EXPECT_EQ((*zeilen)[0].symbol, "MMO");
    EXPECT_EQ((*zeilen)[1].schluessel.Kontraktcode1, verfall);
    EXPECT_EQ((*zeilen)[1].schluessel.Kontraktcode2, 1234);
    EXPECT_GT((*zeilen)[0].daten[D::Brief], (*zeilen)[0].daten[D::Geld]);
    EXPECT_EQ(sim_.anfragen().size(), 1u);
    EXPECT_EQ(sim_.anfragen()[0].kopf.Untercode, 12);
}

TEST_F(SimServer, Suchergebnis) {
    sim_.SendeSuchergebnis(14, "motoren");
    sim_.Verarbeite();
    const auto n = empfange();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(BISNachrichtenkopf::lese(n[0].data()).Untercode, 14);
    const auto zeilen = leseSuchantwort(n[0].data(), static_cast<std::int32_t>(n[0].size()), true);
    ASSERT_EQ(zeilen.size(), 3u);  // the share at two venues and its option
    EXPECT_EQ(zeilen[0].WKN, 846959);
}

// The server's texts are Windows-1252 bytes: a name with umlauts, one byte
// each, and the answer's reader gives it back.
TEST_F(SimServer, NamenInWindows1252) {
    sim::SimUniversum u;
    u.titel = {{3, 843002, 0, 0, "MUV2", "Münchener Rück AG", simfeed::Art::Aktie}};
    sim::SimBisTransport server{simfeed::MarktEinstellungen{3, 4.0}, u};
    ASSERT_EQ(server.Oeffnen(26, 0), 0);
    server.SendeSuchergebnis(14, "chener");
    server.Verarbeite();
    std::vector<std::uint8_t> p(Pufferlaenge);
    const std::int32_t n = server.Empfangen(26, p.data(), HoechsteLaenge);
    ASSERT_EQ(n, 18 + Suchzeilenlaenge);
    const std::string name = "M\xFCnchener R\xFC" "ck AG";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data()) + 18 + 21, name.size() + 1), name + '\0');
    const auto zeilen = leseSuchantwort(p.data(), n, true);
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0].name, "Münchener Rück AG");
}

TEST_F(SimServer, AbonnementMitServerzeitUndStille) {
    sim_.serverVersatzMs = -7000;
    ASSERT_GT(sende(0, 16, 39, Anfragetext(1, "2,723610,0,0;")), 0);
    sim_.Verarbeite();
    EXPECT_EQ(sim_.abos().size(), 1u);
    weiter(std::chrono::seconds(5));
    auto n = empfange();
    ASSERT_FALSE(n.empty());
    const auto d = D::lese(n[0].data() + 12 + 25);
    const float uhrzeit = d[D::Uhrzeit];
    EXPECT_GE(uhrzeit, 95953);  // the server's clock seven seconds behind 10:00:00-10:00:05
    EXPECT_LE(uhrzeit, 95958);

    // Silence: requests are taken and logged, nothing comes, and nothing is
    // owed afterwards.
    sim_.stoerungen().stumm = true;
    ASSERT_GT(sende(0, 12, 39, *Kurslistenanfragetext({5007, 1, {{2, 723610, 0, 0}}})), 0);
    weiter(std::chrono::seconds(30));
    EXPECT_TRUE(empfange().empty());
    sim_.stoerungen().stumm = false;
    weiter(std::chrono::seconds(2));
    for (const auto& m : empfange()) {
        EXPECT_EQ(BISNachrichtenkopf::lese(m.data()).Nachrichtentyp, 33);
        EXPECT_GE(D::lese(m.data() + 37)[D::Uhrzeit], 100028);
    }

    // A refused send is logged but not taken.
    sim_.stoerungen().sendenVerweigert.insert(0);
    EXPECT_EQ(sende(0, 16, 39, Anfragetext(1, "3,846959,0,0;")), 0);
    EXPECT_FALSE(sim_.anfragen().back().angenommen);
    EXPECT_EQ(sim_.abos().size(), 1u);
}

// A program that runs for days sends requests without end: the log keeps
// the latest ones only.
TEST_F(SimServer, DasAnfrageprotokollBleibtBegrenzt) {
    const std::size_t n = 5 * sim::SimBisTransport::MaxAnfragen + 7;
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_GT(sende(0, 12, 39, Anfragetext(1, std::to_string(i) + ";")), 0);
    EXPECT_GE(sim_.anfragen().size(), sim::SimBisTransport::MaxAnfragen);
    EXPECT_LT(sim_.anfragen().size(), 2 * sim::SimBisTransport::MaxAnfragen);
    EXPECT_EQ(sim_.anfragen().back().nutzlast, Anfragetext(1, std::to_string(n - 1) + ";"));
}

TEST_F(SimServer, HistorieInBloecken) {
    weiter(std::chrono::minutes(10));
    const auto ab = sim_.packe(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   systemzeitAusOle(tagUm(10, 0, 0)).time_since_epoch())
                                   .count());
    ASSERT_GT(sende(2, 15, 19, Historienanfragetext("3", "846959", "0", "0", ab)), 0);
    sim_.Verarbeite();
    auto n = empfange();
    ASSERT_EQ(n.size(), 1u);
    auto h = leseTickhistorie(n[0].data(), static_cast<std::int32_t>(n[0].size()));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Fortsetzung, 1);  // 10 minutes at 4 a second are more than a block
    EXPECT_GE(h->saetze.size(), 2000u);
    EXPECT_EQ(h->Satzanzahl, h->saetze.size());
    EXPECT_GE(h->saetze.front().Zeitstempel, ab);
    // The next block begins behind the last second of this one.
    const auto letzte = h->saetze.back().Zeitstempel;
    ASSERT_GT(sende(2, 15, 19, Historienanfragetext("3", "846959", "0", "0", letzte)), 0);
    sim_.Verarbeite();
    n = empfange();
    h = leseTickhistorie(n.back().data(), static_cast<std::int32_t>(n.back().size()));
    ASSERT_TRUE(h);
    ASSERT_FALSE(h->saetze.empty());
    EXPECT_GT(h->saetze.front().Zeitstempel, letzte);

    // An unknown title: an empty answer; a count that claims more than it holds.
    sim_.stoerungen().satzanzahlZuGross = true;
    ASSERT_GT(sende(2, 15, 19, Historienanfragetext("3", "1", "0", "0", ab)), 0);
    ASSERT_GT(sende(2, 15, 19, Historienanfragetext("3", "846959", "0", "0", ab)), 0);
    sim_.Verarbeite();
    n = empfange();
    ASSERT_EQ(n.size(), 2u);
    h = leseTickhistorie(n[0].data(), static_cast<std::int32_t>(n[0].size()));
    EXPECT_EQ(h->SymbolNr, 1);
    EXPECT_EQ(h->Fortsetzung, 0);
    EXPECT_TRUE(h->saetze.empty());
    h = leseTickhistorie(n[1].data(), static_cast<std::int32_t>(n[1].size()));
    EXPECT_EQ(h->Satzanzahl, h->saetze.size() + 100);
}

// A busy market half an hour into the hour, three titles subscribed and a
// history block from the hour's start asked for at once: no turn of the
// server looks at more than its share of events, the first sums of the day
// wait for later turns, and nothing is lost: every trade comes, with the
// day's volume the market sums afresh.
TEST_F(SimServer, JedeRundeMitBegrenzterArbeit) {
    uhr_.setzeLokal(tagUm(10, 30, 0));
    auto ms = [](double ole) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   systemzeitAusOle(ole).time_since_epoch())
            .count();
    };
    constexpr double Rate = 50;
    sim::SimBisTransport server{simfeed::MarktEinstellungen{3, Rate}};
    for (std::int16_t s : {0, 2, 26}) ASSERT_EQ(server.Oeffnen(s, 0), 0);
    server.protokolliereKurse = true;
    auto sende = [&](std::int16_t s, std::int32_t code, std::int16_t typ, const std::string& text) {
        const auto n = baueNachricht({26, 0, code, typ}, text);
        return server.Senden(s, n.data(), static_cast<std::int32_t>(n.size()));
    };
    const std::string verfall = std::to_string(sim::Quartalscode(0));
    ASSERT_GT(sende(0, 16, 39, Anfragetext(3, "3,846959,0,0;2,723610,0,0;1,965264," + verfall + ",0;")), 0);
    ASSERT_GT(sende(2, 15, 19, Historienanfragetext("3", "846959", "0", "0",
                                                     server.packe(ms(tagUm(10, 0, 0))))),
              0);
    const std::int64_t abonniert = ms(tagUm(10, 30, 0)) + 20;  // the first turn's
    std::optional<BISTickhistorie> historie;
    int runden = 0, historienrunde = 0;
    std::vector<std::uint8_t> p(Pufferlaenge);
    for (; runden < 250; ++runden) {
        const auto vorher = server.markt().volumenarbeit();
        uhr_.vorstellen(std::chrono::milliseconds(20));
        server.Verarbeite();
        EXPECT_LE(server.markt().volumenarbeit() - vorher,
                  static_cast<std::uint64_t>(2 * sim::SimBisTransport::ArbeitJeRunde + 20'000))
            << runden;
        for (std::int32_t n; (n = server.Empfangen(26, p.data(), HoechsteLaenge)) > 0;)
            if (BISNachrichtenkopf::lese(p.data()).Nachrichtentyp == nachrichtentyp::Historie) {
                historie = leseTickhistorie(p.data(), n);
                historienrunde = runden;
            }
    }
    ASSERT_TRUE(historie);
    EXPECT_GT(historienrunde, 0);  // its day was summed over turns

    // The trades as the market has them, with a day's volume summed afresh.
    const auto* titel = server.universum().finde(3, 846959, 0, 0);
    ASSERT_TRUE(titel);
    const auto inst = titel->instrument();
    auto handel = [&](std::int64_t von, std::int64_t bis) {
        const simfeed::Markt frisch({3, Rate});
        std::vector<std::pair<float, float>> r;  // size, day's volume
        for (const auto& e : frisch.ereignisse(inst, von, bis))
            if (e.art == simfeed::Ereignisart::Handel)
                r.emplace_back(static_cast<float>(e.groesse),
                               static_cast<float>(frisch.tagesvolumen(inst, e.zeitMs)));
        return r;
    };
    std::vector<std::pair<float, float>> gestreamt, geschichte;
    for (const auto& [k, d] : server.gesendeteKurse())
        if (k.SymbolNr == 846959 && k.Feldnummer == 3 && d[D::Letzter] != -1)
            gestreamt.emplace_back(d[D::Umsatz], d[D::Gesamtumsatz]);
    EXPECT_EQ(gestreamt, handel(abonniert, ms(tagUm(10, 30, 0)) + runden * 20));
    for (const auto& s : historie->saetze)
        if (s.Kurs >= 0) geschichte.emplace_back(s.Umsatz, s.Gesamtumsatz);
    ASSERT_FALSE(geschichte.empty());
    const auto erste = handel(ms(tagUm(10, 0, 0)) - 1, ms(tagUm(10, 30, 0)));
    EXPECT_EQ(geschichte, decltype(erste)(erste.begin(), erste.begin() + std::ptrdiff_t(geschichte.size())));
}

}  // namespace
}  // namespace vqx::bis
