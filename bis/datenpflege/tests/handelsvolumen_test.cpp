// One trade sequence on the three roads a b.i.s trade takes: the live
// evaluation into the trade file, the back-fill's conversion of the history
// and the market-depth server's book. Each trade gets the same volume on all
// three, so where history meets the stream the same trades meet.
#include <gtest/gtest.h>

#include "bis/datenpflege/datenpflege.h"
#include "bis/markttiefe.h"
#include "bis/tests/bistest.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;
using test::tagUm;
using D = BISKursdaten;

class DreiWege : public test::BisUmgebung {};

TEST_F(DreiWege, JederHandelGleichesVolumen) {
    constexpr float Kein = -1;  // not sent
    // Past 2^24 the float total steps by 16 (at 2^27).
    constexpr float Gross = 134217728.0f;
    struct Handel {
        const char* was;
        int tag, stunde, minute, sekunde;
        float kurs, umsatz, gesamt, soll;
    };
    const Handel folge[] = {
        {"der erste des Tages", 0, 9, 0, 0, 10, 100, 100, 100},
        {"ein neuer Kurs", 0, 9, 0, 1, 10.5f, 20, 120, 20},
        {"derselbe Kurs, der Umsatz wächst", 0, 9, 0, 2, 10.5f, 30, 150, 30},
        {"ohne eigene Größe: der Zuwachs", 0, 9, 0, 3, 10.5f, 0, 160, 10},
        {"ohne Tagesumsatz: die eigene Größe", 0, 9, 0, 4, 11, 7, Kein, 7},
        {"dann mit stehendem Umsatz: nur derselbe Handel", 0, 9, 0, 5, 11, 7, 160, 0},
        {"ein kleinerer Tagesumsatz", 0, 9, 0, 6, 11, 5, 150, 5},
        {"der erste am nächsten Tag", 1, 9, 0, 0, 12, 100, Gross, Gross},
        {"der Umsatz zeigt 448", 1, 9, 0, 1, 12, 450, Gross + 448, 450},
        {"kleiner als der Schritt, Umsatz steht", 1, 9, 0, 2, 12, 4, Gross + 448, 4},
        // A new trade of the same size or the last one sent again: the
        // total cannot tell; kept with its own size and counted.
        {"kleiner als der Schritt, dieselbe Größe", 1, 9, 0, 3, 12, 4, Gross + 448, 4},
        {"größer als der Schritt, Umsatz steht", 1, 9, 0, 4, 12, 450, Gross + 448, 0},
        {"wieder ein neuer Kurs", 1, 9, 0, 5, 12.5f, 30, Gross + 480, 30},
    };

    auto t = registriere(titel(846959, 3));
    clLevelIITitel buch;
    std::vector<Tickpuffereintrag> historie;
    std::vector<float> tiefe;
    for (const Handel& h : folge) {
        const double zeit = tagUm(h.stunde, h.minute, h.sekunde) + h.tag;
        uhr_.setzeLokal(zeit);
        D d = D::leer();
        d[D::Letzter] = h.kurs;
        d[D::Umsatz] = h.umsatz;
        d[D::Gesamtumsatz] = h.gesamt;
        d[D::Uhrzeit] = static_cast<float>(h.stunde * 10000 + h.minute * 100 + h.sekunde);
        D kopie = d;
        WerteKursAus(*t, d, {3, 846959, 0, 0}, 0);
        WerteMarkttiefeAus(buch, kopie, 0);
        tiefe.push_back(static_cast<float>(buch.LastBezahltVol));
        Tickpuffereintrag e;
        e.Zeit = zeit;
        e.Kurs = h.kurs;
        e.Umsatz = h.umsatz;
        e.Gesamtumsatz = h.gesamt;
        historie.push_back(e);
    }
    const auto live = saetze(pfad(*t, kursart::Bezahlt));
    std::size_t unentschieden = 0;
    const auto nachgetragen = WandleTickpuffer(historie, kursart::Bezahlt, &unentschieden);
    EXPECT_EQ(unentschieden, 1u);
    EXPECT_EQ(t->UnentschiedeneHandel, 1u);
    ASSERT_EQ(live.size(), std::size(folge));
    ASSERT_EQ(nachgetragen.size(), std::size(folge));
    for (std::size_t i = 0; i < std::size(folge); ++i) {
        SCOPED_TRACE(folge[i].was);
        EXPECT_EQ(live[i].Volumen, folge[i].soll);
        EXPECT_EQ(nachgetragen[i].Volumen, folge[i].soll);
        EXPECT_EQ(tiefe[i], folge[i].soll);
        EXPECT_EQ(live[i].Zeitpunkt, nachgetragen[i].Zeitpunkt);
        EXPECT_EQ(live[i].Kurs, nachgetragen[i].Kurs);
    }
    EXPECT_EQ(buch.LastBezahlt, t->LetzterKurs);
}

}  // namespace
}  // namespace vqx::bis
