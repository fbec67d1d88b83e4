/*
 * Connects the module's data maintenance to the main window and runs it for titles picked by hand.
 * InstalliereDatenpflege fills the module's hook table, through which a start gets its progress
 * form, a place in the pane and the options dialog, and it extends the window's commands.
 * DatenpflegeMarkierteTitel bypasses those hooks: it asks for options, stores them, builds the
 * order and drives a modal form of its own, unless the module says a run is already going.
 */
#include "dave/datenpflege/anbindung.h"

#include <QDockWidget>
#include <QPointer>

#include "core/datenpflegereihe.h"
#include "dave/datenpflege.h"
#include "dave/datenpflege/frmDatenpflegeFortschritt.h"
#include "dave/datenpflege/frmDatenpflegeOptionen.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/modul.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::dave {

namespace M = DaveModul;

void InstalliereDatenpflege(Dave_Hauptfenster& fenster) {
    // The hooks live in the module and may be called after the window is gone, so they hold a
    // guarded pointer that turns null with it.
    QPointer<Dave_Hauptfenster> f(&fenster);
    auto& a = M::Datenpflegeanbindung;
    a.ErzeugeFenster = [] { return std::make_shared<DaveDatenpflegefenster>(); };
    a.ZeigeInPane = [f](Datenpflegefenster& fenster) {
        auto* d = dynamic_cast<DaveDatenpflegefenster*>(&fenster);
        if (!f || !d || !d->Form()) return;
        // The form is built as a dialog; the plain widget flag lets it sit inside the pane.
        // Changing the flags hides a widget, hence the show() afterwards.
        d->Form()->setWindowFlags(Qt::Widget);
        f->DatenpflegePane(d->Form());
        d->Form()->show();
    };
    a.EntfernePane = [f] {
        if (f) f->EntferneDatenpflegePane();
    };
    a.Optionsdialog = [f] {
        return ZeigeDatenpflegeOptionen(f, QStringLiteral("Datenpflege der aktiven Titel"), false);
    };
    Dave_Befehle b = fenster.Befehle();
    b.DatenpflegeAktiveTitel = [] { M::DatenpflegeAktiveTitel(); };
    auto vorher = b.Entladen;
    // The run is ended before the earlier unload handler, which is kept and still called.
    b.Entladen = [vorher] {
        M::EntladeDatenpflege();
        if (vorher) vorher();
    };
    fenster.SetzeBefehle(b);
}

void DatenpflegeMarkierteTitel(QWidget* eltern,
                               const std::vector<std::shared_ptr<clTitelobjekt>>& titel) {
    try {
        const auto wahl = ZeigeDatenpflegeOptionen(
            eltern, QStringLiteral("Datenpflege der markierten Titel"), true);
        if (!wahl) return;
        M::Schreibe("Datenpflege", "DaveStartTage",
                    std::to_string(oleTage(oleHeute()) - oleTage(wahl->Datum)));
        M::Schreibe("Datenpflege", "DaveUhrzeit", M::DaveZahltext(oleTagesanteil(wahl->Zeit)));
        // A bit mask: 1 for Bezahlt, 2 for GeldBrief, so both boxes give 3.
        M::Schreibe("Datenpflege", "DaveFelder",
                    std::to_string((wahl->Bezahlt ? 1 : 0) + 2 * (wahl->GeldBrief ? 1 : 0)));
        Datenpflegeauftrag auftrag;
        SortiereNachBackfillPrioritaet(titel, auftrag.cAktualTitel, true);
        auftrag.KursBezahlt = wahl->Bezahlt;
        auftrag.KursGeldBrief = wahl->GeldBrief;
        auftrag.Startdatum = oleHeute() + oleTagesanteil(wahl->Zeit);
        auftrag.IsManuelleDatenpflege = true;
        auftrag.Rahmenlos = false;
        if (M::DatenpflegeLaeuft) {
            ZeigeMeldung("Es läuft bereits eine Datenpflege (automatische Aktualisierung).",
                         meldung::OK);
            return;
        }
        QPointer<frmDatenpflegeFortschritt> form = new frmDatenpflegeFortschritt({}, eltern);
        form->setModal(true);
        bool fertig = false;
        // The run can end before StarteBackfill returns. fertig then keeps exec() from opening a
        // modal loop that nothing would close.
        form->StarteBackfill(auftrag, [&fertig](const Datenpflegebilanz& b) {
            fertig = true;
            if (b.fremdeZeilen > 0) M::NeueStatusMeldung(M::Endzeile("Datenpflege beendet", b));
        });
        if (form && !fertig) form->exec();
        // The run may outlive the modal loop only when the form was closed
        // from outside: its deletion ends it.
        delete form.data();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
}

}  // namespace vqx::dave
