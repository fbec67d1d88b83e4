#include "dde/zeitgeber.h"

#include "dde/modul.h"
#include "dde/zeit.h"
#include "platform/meldung.h"
#include "platform/uhr.h"

namespace vqx::dde {

namespace {
bool g_versuchLaeuft = false;  // an activation attempt waits for a server
}  // namespace

Hauptzeitgeber::Hauptzeitgeber() : timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(IntervallMs);
    // A timer does not fire again while its own slot runs: a run that waits
    // (an activation's server, a message) would hold every later run. Run
    // from the loop instead, the timer's next runs come as runs of their own.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(),
                     [this] {
                         QMetaObject::invokeMethod(timer_.get(), [this] {
                             if (timer_->isActive()) Lauf();  // not after the timer was stopped
                         }, Qt::QueuedConnection);
                     });
}

Hauptzeitgeber::~Hauptzeitgeber() = default;

void Hauptzeitgeber::starte() { timer_->start(); }
void Hauptzeitgeber::stoppe() { timer_->stop(); }
bool Hauptzeitgeber::laeuft() const { return timer_->isActive(); }

void Hauptzeitgeber::Lauf() {
    namespace H = Hauptmodul;
    const bool sekunde = Ticknummer == 0;
    // A run that starts while the next runs (a message, a slow server) is a
    // run of its own; only the attempt and a title's start are not doubled.
    Ticknummer = (Ticknummer + 1) % 10;

    for (const auto& t : H::Titel.reihe()) {
        if (!H::Titel.haelt(t) || !t->Aktiv) continue;
        if (sekunde && minutenwechsel(LetztePlattenpruefung, oleJetzt()) > 5) {
            LetztePlattenpruefung = oleJetzt();  // a nested run does not ask again
            bool genug = true;
            schritt([&] { genug = H::PruefeFreienSpeicher(Mindestplatz); });
            if (!genug) {
                ZeigeSystemMeldung("Der verwendete Datenträger (Laufwerk " + H::Laufwerkstext() +
                                   ") hat nicht mehr genügend freien Speicherplatz! Alle Echtzeittitel werden daher "
                                   "jetzt deaktiviert. Sorgen Sie bitte zunächst für mehr freien Speicherplatz auf "
                                   "dem Laufwerk.");
                for (const auto& u : H::Titel.reihe()) schritt([&] { u->DDETrennen(); });
            }
        }
        if (sekunde) schritt([&] { t->NeueKurseEinlesen(); });
        schritt([&] { t->UpdateFileOutput(); });
    }

    // After the pass: an attempt may wait for a server, and the ticks that
    // are due now are not held by it. None while the title list loads: the
    // load connects its titles itself.
    if (H::AutoAktivierungsIntervall > 0 && sekunde && !g_versuchLaeuft && !H::TitellisteLaedt &&
        sekundenwechsel(H::LetzterAktivierungsversuch, oleJetzt()) >= H::AutoAktivierungsIntervall) {
        g_versuchLaeuft = true;
        schritt([] { H::AutoAktivierungsVersuch(); });
        g_versuchLaeuft = false;
        H::LetzterAktivierungsversuch = oleJetzt();
    }
}

}  // namespace vqx::dde
