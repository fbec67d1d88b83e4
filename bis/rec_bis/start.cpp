/*
 * Brings the recorder up step by step, keeps what the running program owns in one shared Programm,
 * and takes it down again. Main goes from settings and the instance lock over the link and its
 * slots to the window, the titles and the receive timer; a step that cannot go on leaves with
 * false and an exit code. What it has built by then stays in the object behind Laufendes(), so the
 * caller must run raeumeAuf after Main whether it returned true or false. The window closes the
 * link and ends the maintenance through commands handed to it here, and a signal from outside
 * takes the same way out through the tray's menu.
 */
#include "bis/rec_bis/start.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>

#include "bis/datenpflege/frmDatenpflegeFortschritt.h"
#include "bis/dialoge/frmVQXEinstellungen.h"
#include "bis/datenpflege/starter.h"
#include "bis/fenster/BISVQX_Hauptfenster.h"
#include "bis/handelsplaetze.h"
#include "bis/marktiefe/bisbuecher.h"
#include "recorder/marktiefe/dbusdienst.h"
#include "bis/marktiefe/namen.h"
#include "bis/markttiefe.h"
#include "bis/modul.h"
#include "bis/sim/simbistransport.h"
#include "bis/titel/FrmTiteleigenschaften.h"
#include "bis/verwaltung/verwaltung.h"
#include "core/programm.h"
#include "core/start.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/zahlen.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"

namespace vqx::bis::Hauptmodul {

namespace M = BIS_VQXModul;

// Defined here because the header only forward-declares the members' types, and a unique_ptr needs
// the complete type to delete its object.
Programm::~Programm() = default;

// Takes the program apart against the order of construction where one part refers to another: the
// bus service uses the depth module, which uses the books. The timer is stopped first so that no
// receive turn meets half-removed parts, and the instance lock goes last, so a new start is
// refused until the rest is gone. After an early end of Main most pointers are still null; that
// and a second call do no harm.
void Programm::raeumeAuf() {
    if (empfang) empfang->Stoppe();
    EntladeDatenpflege();
    DatenpflegeFenster = {};
    dienst.reset();
    tiefe.reset();
    buecher.reset();
    delete hauptfenster;
    hauptfenster = nullptr;
    empfang.reset();
    instanz.reset();
}

// The static object outlives main's QApplication, so the window and the timer must be gone through
// raeumeAuf before main returns, not left to the destructor.
Programm& Laufendes() {
    static Programm p;
    return p;
}

namespace {

// Returns false so that a step of Main can set the exit code and leave in one return statement.
bool Ende(int& exitcode, int code) {
    exitcode = code;
    return false;
}

void nach(int schritt) {
    if (NachSchritt) NachSchritt(schritt);
}

// Slots 2, 0 and 26 closed, the receive timer stopped.
void SchliesseVerbindung() {
    auto& p = Laufendes();
    // Stopped before the slots close, so no receive turn reads from a closed slot.
    if (p.empfang) p.empfang->Stoppe();
    if (!M::Transport) return;
    for (std::int16_t s : {slot::Historie, slot::Anfragen, M::EigenerSlot})
        schritt([&] { M::Transport->Schliessen(s); });
}

}  // namespace

bool Main(const std::string& kommandozeile, int& exitcode) {
    auto& p = Laufendes();
    // A folder set beforehand stays. The value ends with a separator, as file names are appended
    // to it directly.
    if (M::Programmordner.empty()) M::Programmordner = mitTrenner(programmOrdner());
    IBModul::AppName = M::AppName;
    IBModul::Programmordner = M::Programmordner;
    if (!ErzeugeTransport)
        ErzeugeTransport = [] { return std::make_shared<sim::SimBisTransport>(); };
    BISVQX_Hauptfenster* f = nullptr;
    try {
        // 1: a second start is told so.
        if (Einzelinstanz::laeuft(M::AppName, M::Programmordner)) {
            return Ende(exitcode, WeiseStartAb(std::string(M::AppName) + " wurde bereits gestartet!"));
        }
        nach(1);
        // 2, 3: help and options (numbers are written with "." whatever the locale).
        Hilfedatei = M::Programmordner + "KelmoranVQX.CHM";
        M::LeseOptionen();
        // The gap since the stored end waits for the maintenance at start:
        // from here on nothing stores an end past its start.
        M::LastEnd = {};
        // Without the maintenance at start no gap is opened and the stored end follows the live
        // ticks. With it, a stored 9:30 stays 9:30 if the program stops at 10:00 in mid-run, so
        // the next start asks for the whole gap again.
        if (M::Optionen.BISAutoDatenpflege) M::LastEnd.oeffneLuecke(LeseLastEnd());
        nach(3);
        // 4: the start hint; its cancel button ends the program.
        if (zahlAmAnfang(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", "0")) == 0) {
            frmStartHinweis hinweis(
                nullptr,
                QString::fromStdString(start::OhneEndtrenner(start::ErmittleDatenordner(M::AppName, M::Programmordner))),
                {QStringLiteral("Kelmoran VQX für BIS"), QStringLiteral("dem BIS-Server")});
            hinweis.exec();
            // Saved before the cancel is looked at: ticking the box and then cancelling still
            // suppresses the hint next time.
            if (hinweis.optNichtmehrAnzeigen->isChecked())
                registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweis.Tag.isEmpty()) return Ende(exitcode, 0);
        }
        // 5, 6: the path for the host; the data folder.
        registry::schreibe("Kelmoran", "Programm", "VQXPfad", start::OhneEndtrenner(M::Programmordner));
        const std::string daten = start::ErmittleDatenordner(M::AppName, M::Programmordner);
        if (!start::LegeDatenordnerAn(daten)) {
            ZeigeMeldung(
                "Der Ordner " + start::OhneEndtrenner(daten) +
                    " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie den "
                    "Speicherordner für Realtimedaten auf den gewünschten Ort. Starten Sie dann "
                    "VQX erneut.",
                meldung::OK);
            return Ende(exitcode, 1);
        }
        // Set only once the folder is known to exist; both modules must name the same one.
        M::Datenordner = daten;
        IBModul::Datenordner = daten;
        nach(6);
        // 7: another instance that started meanwhile wins, silently; from
        // here on the lock is held, so the test of step 9 cannot fail.
        p.instanz = std::make_unique<Einzelinstanz>(M::AppName, M::Programmordner);
        if (!p.instanz->erworben()) {
            p.instanz.reset();
            return Ende(exitcode, 0);
        }
        // 8: free space, a warning only.
        start::WarneBeiWenigSpeicher(M::Datenordner);
        nach(9);
        // 10, 11: the start delay, "/K".
        const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
        // "/W 1.5" waits 1500 ms; "/W 0" and a bare "/W" do not wait, nor does any value below one
        // second.
        if (k.WSekunden >= 1) frmStartverzögerung::Warte(k.WSekunden);
        // A quit during the delay ends the start: nothing is loaded yet.
        if (Beendet()) return Ende(exitcode, 0);
        IBModul::KFlag = k.K;
        nach(11);
        // 12: collections, the link, the depth field table.
        M::Titelsammlung.leere();
        M::Katalogsammlung.leere();
        M::Transport = ErzeugeTransport();
        if (!M::Transport)
            throw Laufzeitfehler(429, "Objekterstellung durch ActiveX-Komponente nicht möglich");
        // Must be set before the loop below, which opens this slot, and before
        // SchliesseVerbindung, which closes it.
        M::EigenerSlot = slot::Eigener;
        M::LegeMarkttiefeFelderAn();
        // 13, 14: slots 0, 2, 26, the start-up request.
        for (std::int16_t s : {slot::Anfragen, slot::Historie, M::EigenerSlot})
            if (!OeffneBISSlot(s, 0)) return Ende(exitcode, 1);
        if (!AnfragenUndAuswertungen::SendeStartanfrage()) return Ende(exitcode, 1);
        // 15: the host's symbols, the venues.
        M::Level2Sammlung.leere();
        p.buecher = std::make_unique<BisBuecher>();
        p.tiefe = std::make_unique<marktiefe::Modul>(*p.buecher, BisGrenzen);
        p.tiefe->Statusmeldung = [](const std::string& text) { M::NeueStatusMeldung(text); };
        p.dienst = std::make_unique<marktiefe::Dbusdienst>(
            *p.tiefe, BisDbusnamen(),
            Busverbindung ? Busverbindung() : QDBusConnection::sessionBus());
        // Not fatal: without the bus the program records on, and only the host's access to the
        // market depth is missing.
        if (!p.dienst->Starte()) {
            p.dienst.reset();
            M::NeueStatusMeldung(
                "Der Markttiefen-Server für Kelmoran ist nicht verfügbar (kein Sitzungsbus oder "
                "der Name vqx.rec_bis ist belegt).");
        }
        BaueHandelsplatzsammlung();
        nach(15);

        // 16: the main window.
        f = new BISVQX_Hauptfenster;
        // Stored at once, so that a signal or a failure in a later step finds the window.
        p.hauptfenster = f;
        {
            // The set is read, changed and written back, which keeps the window's other commands.
            BIS_Befehle b = f->Befehle();
            b.SchliesseVerbindung = SchliesseVerbindung;
            b.EntladeDatenpflege = EntladeDatenpflege;
            b.ZeigeEinstellungen = ZeigeEinstellungen;
            f->SetzeBefehle(b);
        }
        InstalliereTitelverwaltung(*f);
        Verwaltung.ZeigeEinstellungen = ZeigeEinstellungen;
        Verwaltung.ZeigeTiteleigenschaften = [](const std::shared_ptr<clTitelDef>& t, QWidget* w) {
            return ZeigeTiteleigenschaften(t, w);
        };
        // An unload stores "-1" for a shown button, so any number other than 0 counts as on; an
        // absent value leaves the window's default.
        if (const std::string t = registry::lese(M::AppName, "Hauptfenster", "Taskbar", "");
            !t.empty() && zahlAmAnfang(t) != 0)
            f->SetzeTaskleistenknopf(true);
        f->SetzeStartinfo(QStringLiteral("Der Datenstrom wird initialisiert. Bitte warten..."));
        f->show();
        // One turn of the event loop, so the window can show the waiting text before the titles
        // load.
        ereignisse().einmal();
        // What records here, said at every start: the vendor's component has
        // no counterpart on this platform, only the simulated server does.
        if (std::dynamic_pointer_cast<sim::SimBisTransport>(M::Transport))
            M::NeueStatusMeldung(
                "Datenquelle: der simulierte b.i.s-Server in diesem Programm (Beispielkurse, keine "
                "Marktdaten; die Transportkomponente von b.i.s gibt es unter Linux nicht)",
                true);
        // 17: titles, subscribed.
        M::LadeTitelliste();
        // 18, 19: ready; the compact view.
        f->BeendeStartanzeige(M::Datenordner);
        f->TitelInfoAktualisieren(false);
        const bool kompakt =
            leseSchalter(registry::lese(M::AppName, "Optionen", "KomprimierteAnsicht", "0"));
        if (QAction* a = f->Befehl(1038)) a->setChecked(kompakt);
        f->KomprimierteAnsichtSetzen(kompakt);
        f->show();
        nach(19);
        // 20: the receive timer; the simulated server takes its turn before each run.
        p.empfang = std::make_unique<Empfangstimer>();
        if (VorEmpfang) {
            p.empfang->vorEmpfang = VorEmpfang;
        } else if (auto sim = std::dynamic_pointer_cast<sim::SimBisTransport>(M::Transport)) {
            // Held weakly: the timer's callback must not keep the link alive once M::Transport has
            // let go of it.
            std::weak_ptr<sim::SimBisTransport> schwach = sim;
            p.empfang->vorEmpfang = [schwach] {
                if (auto s = schwach.lock()) s->Verarbeite();
            };
        }
        p.empfang->Starte();
        // 21: the tray.
        f->InitSysTray();
        nach(21);
        // 22: the maintenance at start runs in pane 2 while the program records.
        QPointer<BISVQX_Hauptfenster> fp(f);
        // These callbacks can outlast the window; the QPointer turns null when it is deleted and
        // they then do nothing.
        DatenpflegeFenster.Zeige = [fp](Datenpflegelauf& lauf) {
            if (fp) fp->DatenpflegePane(new frmDatenpflegeFortschritt(lauf));
        };
        DatenpflegeFenster.Entferne = [fp] {
            if (fp) fp->EntferneDatenpflegePane();
        };
        DatenpflegeFenster.Titel = [fp](const std::string& titel) {
            if (fp) fp->DatenpflegePane(nullptr)->setWindowTitle(QString::fromStdString(titel));
        };
        VerbindeDatenpflegeMitEmpfang();
        if (M::Optionen.BISAutoDatenpflege) {
            M::NeueStatusMeldung("Datenpflege beim Programmstart gestartet");
            auto beendet = [] { M::NeueStatusMeldung("Datenpflege beim Programmstart beendet"); };
            // If no run starts, nobody else would call beendet, so it is called here and the log's
            // start line still gets its end line.
            if (!StarteAutoDatenpflege(0, beendet)) beendet();
        }
        exitcode = 0;
        // Events handled during the start may already have unloaded the window, for instance after
        // a signal. The result is then false with exit code 0, and main does not enter the event
        // loop.
        return !f->IstEntladen();
    } catch (const std::exception& fehler) {
        // Only a Laufzeitfehler carries a number, such as 429 for a link that cannot be created;
        // other exceptions are shown with 0.
        const auto* l = dynamic_cast<const Laufzeitfehler*>(&fehler);
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + Fehlertext(fehler) + " (Fehler " +
                         std::to_string(l ? l->nummer() : 0) + ")",
                     meldung::OK);
    }
    // Unloaded but not deleted here: raeumeAuf still holds the pointer and deletes the window.
    if (f && !f->IstEntladen()) f->Entlade();
    return Ende(exitcode, 1);
}

// Without a loaded window there is nothing to save, so only the event loop is told to end. During
// the start delay it is the Beendet() test in Main that then stops the start.
void BeendeVonAussen() {
    auto* f = Laufendes().hauptfenster;
    M::NeueStatusMeldung("VQX wird durch ein Signal des Systems beendet", true);
    if (!f || f->IstEntladen()) {
        QCoreApplication::exit(0);
        return;
    }
    // Must come before the menu click, or the unload would ask the user for confirmation.
    IBModul::KFlag = true;
    f->m_frmSysTray_MenuClick(0, QStringLiteral("Beenden"));
}

}  // namespace vqx::bis::Hauptmodul
