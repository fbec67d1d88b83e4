/*
 * Brings rec_ib up step by step and takes it down again. Main claims the single-instance lock,
 * reads the options and settles the data folder before it builds the main window, wires it,
 * connects to the TWS and loads the titles. The window, the clock adjustment and the lock lie in
 * the one Programm object that Laufendes hands out, and raeumeAuf lets go of them once the event
 * loop has ended or the start was broken off. The wiring comes before the connection, so the
 * progress callbacks already have a window to write to.
 */
#include "ib/rec_ib/start.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <chrono>
#include <cmath>
#include <memory>

#include "core/einstellungen/einstellungen.h"
#include "ib/kern/optionen.h"
#include "core/programm.h"
#include "core/start.h"
#include "ib/kern/ibstart.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/backfill/datenpflege.h"
#include "ib/dialoge/frmVQXEinstellungen.h"
#include "ib/fenster/IB_Hauptfenster.h"
#include "ib/fenster/frmDemoTitelzufuegen.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/feed/ibzustand.h"
#include "ib/dialoge/frmIBBrokerOptionen.h"
#include "formulare/meldung.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "ib/titel/FrmTitelauswahl.h"
#include "ib/titel/frmTitelParaTabelle.h"
#include "recorder/frmTitelverwaltung.h"
#include "ib/uhrzeit/uhrzeitabgleich.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "viewer/DatenInspektorAPI.h"

namespace vqx::IBModul {

// Defined here, where the types its members hold are complete: a unique_ptr needs the full type to
// delete its object.
Programm::~Programm() = default;

// Runs after every return of Main, also an early one; a null pointer passes through reset and
// delete without effect. The window has to go here and not with the static Programm, which is
// destroyed only after the QApplication in main has gone.
void Programm::raeumeAuf() {
    uhrzeit.reset();
    delete hauptfenster;
    hauptfenster = nullptr;
    // The lock goes last: the restart program polls it for up to 600 times 200 ms, two minutes,
    // and starts the next instance as soon as it is free. Released earlier, the next instance
    // could start while this one's window still unloads.
    instanz.reset();
}

Programm& Laufendes() {
    static Programm p;
    return p;
}

namespace {

// Fills the window's commands and the hooks the other modules call. The lambdas hold the window as
// QPointer, which turns null when the window is deleted, so a hook called later does nothing
// instead of reaching into a dead object.
void VerdrahteHauptfenster(IB_Hauptfenster& f) {
    auto& p = Laufendes();
    p.uhrzeit = std::make_unique<Uhrzeitabgleich>(echterUhrsteller());
    p.uhrzeit->verbinde(f.Logik());
    Hauptfensterbefehle befehle;
    befehle.ZeigeEinstellungen = [] { ZeigeEinstellungen(); };
    // Looks the clock object up at each call, since raeumeAuf resets it before the window is
    // deleted.
    befehle.AtomZeitAbfrage = [] {
        if (Laufendes().uhrzeit) Laufendes().uhrzeit->AtomZeitAbfrage();
    };
    befehle.DatenpflegeAktiveTitel = [] { DatenpflegeAktiveTitel(); };
    QPointer<IB_Hauptfenster> eltern(&f);
    befehle.ZeigeTitelauswahl = [eltern] { ZeigeTitelassistent(eltern); };
    befehle.ZeigeTitelverwaltung = [eltern] { ZeigeTitelverwaltung(eltern); };
    befehle.ZeigeKontrakttabelle = [eltern] { ZeigeKontrakttabelle(eltern); };
    auto letzterOrdner = std::make_shared<std::string>();  // the folder chosen last in this run
    // A std::function copies its lambda; through the shared_ptr all copies go on with the same
    // folder.
    befehle.OeffneDateninspektor = [eltern, letzterOrdner] {
        OeffneTickdateiAusOrdner(eltern, *letzterOrdner, Datenordner, [](const std::string& d, QWidget* w) {
            if (IBModul::ShowDateninspektor) IBModul::ShowDateninspektor(d, w);
        });
    };
    f.SetzeBefehle(befehle);
    // The qualified name is needed: inside this namespace the bare one finds the hook itself,
    // which would then call itself without end.
    IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* fenster) {
        vqx::ShowDateninspektor(datei, fenster);
    };
    Datenpflegepane pane;
    QPointer<IB_Hauptfenster> hier(&f);
    pane.Zeige = [hier](QWidget* form, const std::string& titel) {
        if (hier) hier->ZeigeDatenpflegePane(form, QString::fromStdString(titel));
    };
    pane.Entferne = [hier] {
        if (hier) hier->EntferneDatenpflegePane();
    };
    InstalliereDatenpflege(pane);

    // The order of the tests matters: the control is asked only once the window and the control
    // exist. An empty connection time counts as not connected.
    Anbindung.TwsVerbunden = [] {
        auto* h = Hauptfenster();
        return h && h->HatControl() && !h->IBControl().connectionTime().empty();
    };
    Anbindung.AbonniereKurse = [](clTitelobjekt& t) { return IBModul::AbonniereKurse(t); };
    QPointer<IB_Hauptfenster> fenster(&f);
    Anbindung.Startinfo = [fenster](const std::string& text) {
        if (fenster)
            fenster->SetzeStartinfo("Die Verbindung zu Interactive Brokers wird initialisiert. " +
                                    QString::fromStdString(text));
    };
    Anbindung.FortschrittMaximum = [fenster](int n) {
        if (fenster) fenster->SetzeFortschrittMaximum(n);
    };
    Anbindung.Fortschritt = [fenster](int n) {
        if (fenster) fenster->SetzeFortschritt(n);
    };
    Anbindung.TitelInfoAktualisieren = [fenster](bool nurRate) {
        if (fenster) fenster->TitelInfoAktualisieren(nurRate);
    };
    // Qt stacks override cursors, so each call with true needs one with false, or the wait cursor
    // stays.
    Anbindung.Sanduhr = [](bool an) {
        if (an)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}

// Lets Main set its exit code and leave in one statement; on false, main skips the event loop and
// only cleans up.
bool Ende(int& exitcode, int code) {
    exitcode = code;
    return false;
}

}  // namespace

void WarteAufZeitabfrage() {
    const double beginn = sekundenSeitMitternacht();
    // The wait sleeps while nothing happens: midnight is its end at the latest.
    const double bisMitternacht = std::ceil((86400.0 - beginn) * 1000.0);
    // Seconds since midnight smaller than at the beginning mean that midnight passed or the clock
    // was set back; the tenth of a second lets tiny steps back go by. The limit is the shorter of
    // 3 seconds and the time to midnight: begun at 86398.5, it is 1500 ms.
    ereignisse().warteBis(
        [beginn] { return ZeitabfrageBeendet || sekundenSeitMitternacht() < beginn - 0.1; },
        std::chrono::milliseconds(
            bisMitternacht < 3000.0 ? static_cast<std::int64_t>(bisMitternacht) : 3000));
    // Cleared after the wait and not before it, so a query that ended before the wait began still
    // counts.
    ZeitabfrageBeendet = false;
}

// True means the window stands and the event loop is to run; false means the program ends with
// `exitcode`.
bool Main(const std::string& kommandozeile, int& exitcode) {
    const Kommandozeile k = LeseKommandozeile(kommandozeile);
    auto& p = Laufendes();

    // Steps 1 to 5 go on after their own errors.
    Datenpflegewarteschlange.clear();
    Programmordner = mitTrenner(programmOrdner());
    Hilfedatei = Programmordner + "KelmoranVQX.CHM";
    try {
        LeseLokalSettings();
    } catch (...) {
    }
    // A command left from an earlier run would end the start delay below. This has to come before
    // a second start writes its own command, or it would wipe that out.
    LoescheRegistry(AppName, "Kommando", "DoQuit");
    LoescheRegistry(AppName, "Kommando", "Restart");

    try {
        // Step 6: one instance per program folder; a second start talks to it.
        p.instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
        if (!p.instanz->erworben()) {
            // With both switches given, quit wins. The running instance gets the command through
            // the registry, and this start ends with 0.
            if (k.Quit || k.Restart) {
                SchreibeRegistry(AppName, "Kommando", k.Quit ? "DoQuit" : "Restart", "1");
                return Ende(exitcode, 0);
            }
            return Ende(exitcode, WeiseStartAb(AppName + " wurde bereits aus dem Ordner " +
                                                   start::OhneEndtrenner(Programmordner) + " gestartet!",
                                               5));
        }

        // Steps 7 and 8: the options.
        OptionenHinweis hinweis = LeseOptionen();
        for (const auto& zeile : hinweis.Statusmeldungen) NeueStatusMeldung(zeile, false);
        if (hinweis.ZeitformatMelden)
            ZeigeSystemMeldung("Falsches Zeitformat in VQX-Einstellung Neustart-Uhrzeit (bitte prüfen!).");
        OeffneGespeicherteLuecke();

        // Step 9: the start hint.
        if (zahlAmAnfang(LeseEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "0")) == 0) {
            frmStartHinweis hinweisFenster(nullptr, QString::fromStdString(ErmittleDatenordner()));
            hinweisFenster.exec();
            // Saved before the Tag is looked at, so the choice holds even if the start is broken
            // off here.
            if (hinweisFenster.optNichtmehrAnzeigen->isChecked())
                SchreibeEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweisFenster.Tag.isEmpty()) return Ende(exitcode, 0);
        }

        // Step 10: the program folder for Kelmoran and the viewer.
        SchreibeRegistry("Kelmoran", "Programm", "VQXPfad", start::OhneEndtrenner(Programmordner));

        // Steps 11 and 12: the data folder.
        const std::string daten = ErmittleDatenordner();
        if (!LegeDatenordnerAn(daten)) {
            ZeigeMeldung("Der Ordner " + start::OhneEndtrenner(daten) +
                             " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie "
                             "den Speicherordner für Realtimedaten auf den gewünschten Ort. Starten "
                             "Sie dann VQX erneut.",
                         meldung::OK);
            return Ende(exitcode, 1);
        }
        // Set only once the folder is known to exist.
        Datenordner = daten;
        Inspektorordner = daten;

        // Step 13: free space of the file system the ticks go to.
        if (!start::PruefeFreienSpeicher(daten, 100000))
            ZeigeMeldung("Warnung: der verwendete Datenträger (Laufwerk " + start::OhneEndtrenner(daten) +
                             ") hat weniger als 100 MB freien Speichernplatz! Sorgen Sie wenn möglich "
                             "für mehr freien Speicherplatz auf dem Laufwerk, um einen sicheren "
                             "Betrieb von Kelmoran VQX zu gewährleisten.",
                         meldung::OK);

        // Steps 14 to 16.
        // A quit another start leaves in the mailbox meanwhile ends the start
        // too: nothing is loaded or connected yet.
        bool beendet = false;
        if (k.WSekunden >= 1)
            frmStartverzögerung::Warte(k.WSekunden, [&beendet] {
                // Assigns and returns in one: the value ends the wait and tells the code after it
                // why it ended.
                return beendet = zahlAmAnfang(LeseRegistry(AppName, "Kommando", "DoQuit", "0")) != 0;
            });
        if (beendet) {
            schritt([] { LoescheRegistry(AppName, "Kommando", "DoQuit"); });
            return Ende(exitcode, 0);
        }
        // A quit during the delay ends the start: nothing is loaded yet.
        if (Beendet()) return Ende(exitcode, 0);
        KFlag = k.K;
        Titelsammlung.leere();
        Katalogsammlung.leere();

        // Steps 17 to 19: the main window, loaded, then shown disabled.
        auto* f = new IB_Hauptfenster;
        // Stored before the wiring, so that if a later step throws, the end of Main can unload the
        // window and raeumeAuf can delete it.
        p.hauptfenster = f;
        VerdrahteHauptfenster(*f);
        // The first read tells an unset value from a stored one; while unset, the button is left
        // as it is.
        if (!LeseEinstellung(AppName, "Hauptfenster", "Taskbar", "").empty() &&
            zahlAmAnfang(LeseEinstellung(AppName, "Hauptfenster", "Taskbar", "1")) != 0)
            f->SetzeTaskleistenknopf(true);
        // Events are let through during the steps below, so an enabled window would take clicks
        // before the titles are loaded.
        f->setEnabled(false);
        f->show();
        f->SetzeStartinfo("Die Verbindung zu Interactive Brokers wird initialisiert. ");

        // Step 20: connect.
        try {
            LeseVerbindungswerte();
            // Port 0 counts as not set, so the broker options are shown before the first attempt
            // to connect.
            if (Optionen.IBPort == 0) ZeigeBrokerOptionen();
            VerbindeMitTWS();
            ereignisse().einmal();
        } catch (const Laufzeitfehler& fehler) {
            int antwort = ZeigeMeldung(
                "Es konnte keine Verbindung zur TWS hergestellt werden (Fehler Nr. " +
                    std::to_string(fehler.nummer()) +
                    "). Prüfen Sie bitte, ob die aktuelle API von IB installiert und in der TWS unter "
                    "'Einstellungen' freigegeben ist.\r\nSoll Kelmoran VQX jetzt dennoch ohne "
                    "Datenverbindung gestartet werden (dies ist nur sinnvoll, wenn Sie aufgezeichnete "
                    "Daten mit dem Dateninspektor bearbeiten möchten)?",
                meldung::JaNein);
            // Any answer but No goes on without a data connection.
            if (antwort == meldung::ErgebnisNein) {
                f->Entlade();
                return Ende(exitcode, 0);
            }
        }

        // Step 21: the clock, at most 3 seconds.
        if (Optionen.AutoUhrzeitStellen) {
            f->AtomZeitAbfrage();
            WarteAufZeitabfrage();
        }
        ZeitabfrageBeendet = false;

        // Step 22: the titles (subscribed when connected).
        LadeTitelliste();
        // The window may have been unloaded while the titles loaded; its object stands until
        // raeumeAuf, so it can still be asked.
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Steps 23 and 24: the window is ready.
        f->BeendeStartanzeige(Datenordner);
        const bool kompakt =
            zahlAmAnfang(LeseEinstellung(AppName, "Optionen", "KomprimierteAnsicht", "0")) != 0;
        f->Befehl(1039)->setChecked(kompakt);
        f->Befehl(1041)->setChecked(LokalSettings);
        f->KomprimierteAnsichtSetzen(kompakt ? 1 : 0);
        f->InitSysTray();

        // Step 25: sample titles at the first start.
        if (Titelsammlung.leer() &&
            zahlAmAnfang(LeseRegistry(AppName, "Optionen", "DontShowStartUpTitel", "0")) == 0) {
            frmDemoTitelzufügen demo(f);
            demo.exec();
        }

        // Step 26: the automatic back-fill after a countdown.
        if (Optionen.AutoDatenpflege) {
            // The counter is set before the timer starts, so the first tick finds it ready.
            StartDatenpflegeZaehler = 4;
            f->SetzeStartDatenpflegeZeitgeber(true);
        }
        exitcode = 0;
        // A window closed during the last steps must not lead into the event loop; the program
        // then ends with 0.
        return !f->IstEntladen();
    } catch (const Laufzeitfehler& fehler) {
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + fehler.beschreibung(), meldung::OK);
    } catch (const std::exception& fehler) {
        ZeigeMeldung(std::string("Fehler beim Starten aufgetreten: ") + fehler.what(), meldung::OK);
    }
    // Reached only after an error: a window already built is unloaded first, unless that has
    // happened.
    if (p.hauptfenster && !p.hauptfenster->IstEntladen()) p.hauptfenster->Entlade();
    return Ende(exitcode, 1);
}

// Has to run before Main, which uses AppName for the lock and the settings, and after the
// QApplication is built, since an empty path falls back on Qt's own.
void SetzeAnwendungsname(const std::string& programmpfad) {
    AppName = Anwendungsname(programmpfad.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                                  : programmpfad);
    QCoreApplication::setApplicationName(QString::fromStdString(AppName));
}

void BeendeVonAussen() {
    NeueStatusMeldung("VQX wird durch ein Signal des Systems beendet", true);
    // Set before the back-fill window closes, so code that goes on after the closing already finds
    // the request.
    BeendenAngefordert = true;
    // A back-fill the main loop waits in ends now, saving what it received.
    if (DatenpflegeFensterOffen && DatenpflegeFensterOffen() && SchliesseDatenpflegeFenster)
        SchliesseDatenpflegeFenster();
}

}  // namespace vqx::IBModul
