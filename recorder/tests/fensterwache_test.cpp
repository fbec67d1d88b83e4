// The guard of a back-fill window: unloaded by an event inside the window's
// own step (a quit while the step merges), the window stays until the step
// is back and goes at the next turn.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "recorder/fensterwache.h"

namespace vqx {
namespace {

class Pflegefenster : public QWidget {
public:
    Fensterwache wache{*this};
};

// Runs a step of `f` from an event, as its timer would: the step lets events
// run, and `entlade` comes as one of them. True when the window was still
// there after the step's turns; `bleibt` what the step's guard said then.
bool schritt(QPointer<Pflegefenster>& f, const std::function<void(Pflegefenster&)>& entlade, bool& bleibt) {
    bool da = false;
    QTimer::singleShot(0, f, [&] {
        Fensterwache::Aufruf aufruf(f->wache);
        Pflegefenster* fenster = f;
        QTimer::singleShot(0, fenster, [&entlade, fenster] { entlade(*fenster); });
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        da = !f.isNull();
        bleibt = aufruf.FensterBleibt();
    });
    QCoreApplication::processEvents();
    return da;
}

TEST(Fensterwache, EntladenImEigenenSchrittGibtDasFensterDanachFrei) {
    struct Fall {
        const char* name;
        std::function<void(Pflegefenster&)> entlade;
    };
    const std::vector<Fall> faelle = {
        {"deferred deletion (its pane taken away)", [](Pflegefenster& f) { f.deleteLater(); }},
        {"its own unload, which lets events run too",
         [](Pflegefenster& f) {
             Fensterwache::Aufruf aufruf(f.wache);
             QCoreApplication::processEvents();
             f.wache.Freigeben();
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        QPointer<Pflegefenster> f = new Pflegefenster;
        bool bleibt = true;
        EXPECT_TRUE(schritt(f, fall.entlade, bleibt));
        EXPECT_FALSE(bleibt);
        EXPECT_EQ(f ? f->wache.Aufrufe() : -1, 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.isNull());
    }
}

TEST(Fensterwache, EinSofortGeloeschtesFensterWirdBemerkt) {
    QPointer<Pflegefenster> f = new Pflegefenster;
    bool bleibt = true;
    EXPECT_FALSE(schritt(f, [](Pflegefenster& g) { delete &g; }, bleibt));
    EXPECT_FALSE(bleibt);
}

}  // namespace
}  // namespace vqx
