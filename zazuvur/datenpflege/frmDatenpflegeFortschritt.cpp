/*
 * Runs a back-fill under a modal progress window. A starter builds the shared Nachtrag and passes
 * FuehreNachtragAus a callback that shows the form. Showing it queues the activation, so the run
 * works inside the event loop of exec() and reports through the view pointer. When the run hides
 * the window, exec() returns, the form is deleted and FuehreNachtragAus does what waited for the
 * end.
 */
#include "zazuvur/datenpflege/frmDatenpflegeFortschritt.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <cmath>

#include "formulare/qtext.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "zazuvur/datenpflege/frmDatenpflegeOptionen.h"
#include "zazuvur/datenpflege/optionen.h"

namespace vqx::zazuvur {

namespace {

Datenpflegezeilen zazuvurPflegezeilen() {
    Datenpflegezeilen z;
    z.caption = frmDatenpflegeFortschritt::Standardtitel;
    z.titeltext = "Titel: ";
    z.balkentext = true;
    z.breite = 439;
    z.hoehe = 198;
    return z;
}

int pflegeGanzzahl(float wert) {
    // The range is checked before the cast, since converting a float that int cannot hold is
    // undefined. 1234.9 becomes 1234, 2.5e9 becomes 2000000000, and NaN or a negative value
    // becomes 0.
    if (!std::isfinite(wert) || wert <= 0) return 0;
    return wert >= 2.0e9f ? 2'000'000'000 : static_cast<int>(wert);
}

}  // namespace

frmDatenpflegeFortschritt::frmDatenpflegeFortschritt(std::shared_ptr<Nachtrag> nachtrag, QWidget* parent)
    : frmDatenpflegeformular(zazuvurPflegezeilen(), parent), nachtrag_(std::move(nachtrag)) {
    if (nachtrag_) nachtrag_->Ansicht = this;
}

frmDatenpflegeFortschritt::~frmDatenpflegeFortschritt() {
    // Cleared only while it still points here, so a view set since by another window stays.
    if (nachtrag_ && nachtrag_->Ansicht == this) nachtrag_->Ansicht = nullptr;
}

void frmDatenpflegeFortschritt::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The run starts once the window is up; a window gone meanwhile starts nothing.
    QPointer<frmDatenpflegeFortschritt> selbst(this);
    // The queued call owns a share of the back-fill, which therefore outlives the window if an
    // event during the run deletes it.
    std::shared_ptr<Nachtrag> n = nachtrag_;
    QTimer::singleShot(0, qApp, [selbst, n] {
        if (!selbst || !selbst->isVisible() || !n) return;
        Fensterwache::Aufruf aufruf(selbst->wache_);
        n->Aktivierung();
    });
}

void frmDatenpflegeFortschritt::Abbrechen() {
    // Only raises the flag that the run polls; the window stays up until the run stops and hides
    // it.
    if (nachtrag_) nachtrag_->AbbruchGewuenscht = true;
}

void frmDatenpflegeFortschritt::ZeigeTitel(std::string_view text) { Titellabel->setText(q(std::string(text))); }
void frmDatenpflegeFortschritt::ZeigeDatum(std::string_view text) { Datumlabel->setText(q(std::string(text))); }
void frmDatenpflegeFortschritt::ZeigeStatus(std::string_view text) { Statuslabel->setText(q(std::string(text))); }
void frmDatenpflegeFortschritt::ZeigeKursart(std::string_view text) {
    Kursartlabel->setText(q(std::string(text)));
}
// Hiding a modal dialog ends its exec(), which lets ZeigeDatenpflegeFortschritt go on.
void frmDatenpflegeFortschritt::Verstecke() { hide(); }
void frmDatenpflegeFortschritt::setzeMaximum(float maximum) { SetzeFortschrittMaximum(pflegeGanzzahl(maximum)); }
void frmDatenpflegeFortschritt::setzeWert(float wert) { SetzeFortschrittWert(pflegeGanzzahl(wert)); }
void frmDatenpflegeFortschritt::setzeAbbruchAktiv(bool aktiv) { btnAbbruch->setEnabled(aktiv); }

// ---- Starters ----------------------------------------------------------------------------

void ZazuvurModul::ZeigeDatenpflegeFortschritt(const std::shared_ptr<Nachtrag>& nachtrag, QWidget* eltern) {
    // The parent may delete the form while exec() turns events; the pointer is then null and the
    // delete below does nothing.
    QPointer<frmDatenpflegeFortschritt> form = new frmDatenpflegeFortschritt(nachtrag, eltern);
    form->setModal(true);
    form->exec();
    delete form.data();
}

void ZazuvurModul::DatenpflegeAktiveTitel(QWidget* eltern) {
    try {
        std::vector<std::string> titel = AktiveTitelschluessel();
        if (titel.empty()) return;
        auto n = std::make_shared<Nachtrag>(std::move(titel), 0.0, true);
        // The references captured here stay valid because FuehreNachtragAus calls the lambda
        // before it returns.
        FuehreNachtragAus(n, [&] { ZeigeDatenpflegeFortschritt(n, eltern); });
    } catch (const std::exception& e) {
        ProtokolliereNachtrag({"Fehler aufgetreten: " + Fehlertext(e)});
    }
}

void ZazuvurModul::DatenpflegeAnschluesse(QWidget* eltern) {
    try {
        if (const auto laufend = LaufenderNachtrag()) {
            // Two runs must not nest, so this one is queued behind the other. The starter is
            // looked up when that run ends, not now.
            laufend->NachEnde([] {
                if (StarteAnschlussnachtrag) StarteAnschlussnachtrag();
            });
            return;
        }
        std::vector<std::string> titel = Anschlusstitel();
        if (titel.empty()) return;
        auto n = std::make_shared<Nachtrag>(std::move(titel), 0.0, true, true);
        FuehreNachtragAus(n, [&] { ZeigeDatenpflegeFortschritt(n, eltern); });
    } catch (const std::exception& e) {
        ProtokolliereNachtrag({"Fehler aufgetreten: " + Fehlertext(e)}, true);
    }
}

void ZazuvurModul::DatenpflegeMarkierteTitel(QWidget* eltern, const std::vector<std::string>& titel) {
    try {
        QPointer<frmDatenpflegeOptionen> optionen = &DatenpflegeOptionenDialog();
        optionen->exec();
        // Its close box (or a quit) unloads it: that starts nothing.
        if (!optionen || optionen->Tag.isEmpty()) return;
        // Read from the hidden dialog, which keeps its fields: 09:00 gives 0.375.
        const double ab = optionen->Uhrzeit();
        // Stored before the run, so the choice survives a cancelled back-fill.
        SpeichereDatenpflegeUhrzeit(ab);
        auto n = std::make_shared<Nachtrag>(titel, ab, false);
        FuehreNachtragAus(n, [&] { ZeigeDatenpflegeFortschritt(n, eltern); });
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
}

}  // namespace vqx::zazuvur
