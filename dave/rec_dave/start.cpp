#include "dave/rec_dave/start.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>

#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "dave/datenpflege.h"
#include "dave/datenpflege/anbindung.h"
#include "dave/dialoge/frmDaveBrokerOptionen.h"
#include "dave/dialoge/frmVQXEinstellungen.h"
#include "dave/einstellungen.h"
#include "dave/fenster/Dave_Hauptfenster.h"
#include "dave/modul.h"
#include "dave/sinosocket.h"
#include "dave/titel/titelverwaltung.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "viewer/DatenInspektorAPI.h"

namespace vqx::dave::DaveModul {

Programm::~Programm() = default;

void Programm::raeumeAuf() {
    delete hauptfenster;
    hauptfenster = nullptr;
    instanz.reset();
}

Programm& Laufendes() {
    static Programm p;
    return p;
}

namespace {

bool Ende(int& exitcode, int code) {
    exitcode = code;
    return false;
}

// The commands whose forms the shared rooms already have.
void VerdrahteBefehle(Dave_Hauptfenster& f) {
    Dave_Befehle befehle = f.Befehle();
    QPointer<Dave_Hauptfenster> fenster(&f);
    befehle.OeffneDateninspektor = [fenster] {
        OeffneTickdateiAusOrdner(fenster, LetzterTickdateiordner, Datenordner,
                                 [](const std::string& datei, QWidget* w) {
                                     if (IBModul::ShowDateninspektor)
                                         IBModul::ShowDateninspektor(datei, w);
                                 });
    };
    befehle.ZeigeEinstellungen = [] { ZeigeEinstellungen(); };
    f.SetzeBefehle(befehle);
    Einstellungsdialog = ZeigeEinstellungsformular;
    InstalliereDatenpflege(f);
    InstalliereTitelbefehle(f);
    IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) {
        vqx::ShowDateninspektor(datei, w);
    };
}

}  // namespace

bool Main(const std::string& kommandozeile, int& exitcode) {
    const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
    auto& p = Laufendes();
    if (Programmordner.empty()) Programmordner = mitTrenner(programmOrdner());

    // Step 1: what an earlier run left in the mailbox goes.
    schritt([] { IBModul::LoescheRegistry(AppName, "Kommando", "DoQuit"); });
    schritt([] { IBModul::LoescheRegistry(AppName, "Kommando", "Restart"); });

    Dave_Hauptfenster* f = nullptr;
    try {
        // Step 3: one instance per program folder; a second start talks to it.
        p.instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
        if (!p.instanz->erworben()) {
            if (k.Quit)
                IBModul::SchreibeRegistry(AppName, "Kommando", "DoQuit", "1");
            else if (k.Restart)
                IBModul::SchreibeRegistry(AppName, "Kommando", "Restart", "1");
            else
                return Ende(exitcode, WeiseStartAb(AppName + " MX-PRO wurde bereits gestartet!"));
            return Ende(exitcode, 0);
        }

        // Steps 4 to 6: help file and options; a stored time that is no time
        // keeps its default, as the status log says.
        Hilfedatei = Programmordner + "KelmoranVQX.CHM";
        for (const std::string& hinweis : LeseOptionen()) NeueStatusMeldung(hinweis, true);
        // The gap since the last recording, before the main window can save the end.
        OeffneLueckeBisZumStart();

        // Step 7: the start hint.
        if (zahlAmAnfang(IBModul::LeseRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "0")) ==
            0) {
            frmStartHinweis hinweis(
                nullptr,
                QString::fromStdString(start::OhneEndtrenner(start::ErmittleDatenordner(AppName, Programmordner))),
                {QStringLiteral("Kelmoran VQX für sino MX-PRO"), QStringLiteral("der sino MX-PRO-Plattform")});
            hinweis.exec();
            if (hinweis.optNichtmehrAnzeigen->isChecked())
                IBModul::SchreibeRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweis.Tag.isEmpty() || Beendet()) return Ende(exitcode, 0);
        }

        // Steps 8 and 9.
        UTCVersatz = ErmittleUTCVersatz();
        IBModul::SchreibeRegistry("Kelmoran", "Programm", "VQXPfad",
                                  start::OhneEndtrenner(Programmordner));

        // Step 10: the data folder.
        const std::string daten = start::ErmittleDatenordner(AppName, Programmordner);
        if (!start::LegeDatenordnerAn(daten)) {
            ZeigeMeldung(
                "Der Ordner " + start::OhneEndtrenner(daten) +
                    " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie den "
                    "Speicherordner für Realtimedaten auf den gewünschten Ort. Starten Sie dann "
                    "VQX erneut.",
                meldung::OK);
            return Ende(exitcode, 1);
        }
        Datenordner = daten;
        LetzterTickdateiordner = daten;

        // Steps 11 and 12: the lock is held since step 3, so no second
        // instance can have started meanwhile; the free space of the data folder.
        start::WarneBeiWenigSpeicher(Datenordner);

        // Steps 13 and 14.
        // A quit another start leaves in the mailbox meanwhile ends the start
        // too: nothing is loaded or connected yet.
        bool beendet = false;
        if (k.WSekunden >= 1)
            frmStartverzögerung::Warte(k.WSekunden, [&beendet] {
                return beendet = zahlAmAnfang(IBModul::LeseRegistry(AppName, "Kommando", "DoQuit", "0")) != 0;
            });
        if (beendet) {
            schritt([] { IBModul::LoescheRegistry(AppName, "Kommando", "DoQuit"); });
            return Ende(exitcode, 0);
        }
        if (Beendet()) return Ende(exitcode, 0);
        KeineBeendenFrage = k.K;

        // Steps 15 and 16: the main window, loaded, then shown disabled.
        Titelsammlung.leere();
        Katalogsammlung.leere();
        f = new Dave_Hauptfenster;
        p.hauptfenster = f;
        VerdrahteBefehle(*f);
        if (const std::string t = Lese("Hauptfenster", "Taskbar", "");
            !t.empty() && zahlAmAnfang(t) != 0)
            f->SetzeTaskleistenknopf(true);
        f->setEnabled(false);
        f->SetzeStartinfo(
            QStringLiteral("Die Verbindung zu sino MX-PRO wird hergestellt. Bitte warten..."));
        f->show();

        // Step 17: the connection; a connection simply not made is no failure.
        try {
            LeseVerbindungswerte();
            if (DavePort == 0) ZeigeBrokerOptionen();
            if (f->IstEntladen()) return Ende(exitcode, 0);
            VerbindeMitServer();
            ereignisse().einmal();
        } catch (const Laufzeitfehler&) {
            if (f->IstEntladen()) return Ende(exitcode, 0);
            if (ZeigeMeldung("Es konnte keine Verbindung zu sino MX-PRO hergestellt werden. Prüfen "
                             "Sie bitte, ob die "
                             "sino MX-PRO Plattform gestartet und der API-Zugriff freigegeben "
                             "ist.\r\nSoll Kelmoran VQX "
                             "jetzt dennoch ohne Datenverbindung gestartet werden (dies ist nur "
                             "sinnvoll, wenn Sie "
                             "aufgezeichnete Daten mit dem Dateninspektor bearbeiten möchten)?",
                             meldung::JaNein) != meldung::ErgebnisJa) {
                f->Entlade();
                return Ende(exitcode, 0);
            }
        }
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 18: the titles (subscribed when connected).
        LadeTitelliste();
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 19: the window is ready.
        f->BeendeStartanzeige(Datenordner);
        const bool kompakt = zahlAmAnfang(Lese("Optionen", "KomprimierteAnsicht", "0")) != 0;
        if (QAction* a = f->Befehl(1038)) a->setChecked(kompakt);
        f->KomprimierteAnsichtSetzen(kompakt);

        // Step 20: the tray.
        f->InitSysTray();
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 21: data maintenance from the end of the last recording, once
        // the platform is reached.
        StarteDatenpflegeDesStarts(f->Logik().daveSock().State() == sockzustand::Verbunden);
        exitcode = 0;
        return !f->IstEntladen();
    } catch (const std::exception& fehler) {
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + Fehlertext(fehler), meldung::OK);
    }
    if (f && !f->IstEntladen()) f->Entlade();
    return Ende(exitcode, 1);
}

void SetzeAnwendungsname(const std::string& programmpfad) {
    AppName = start::Anwendungsname(
        programmpfad.empty() ? QCoreApplication::applicationFilePath().toStdString() : programmpfad,
        "rec_dave");
    QCoreApplication::setApplicationName(QString::fromStdString(AppName));
}

void BeendeVonAussen() {
    NeueStatusMeldung("VQX wird durch ein Signal des Systems beendet", true);
    Dave_Hauptfenster* f = Laufendes().hauptfenster;
    if (!f || f->IstEntladen()) {
        QCoreApplication::exit(0);
        return;
    }
    f->Entlade();
}

}  // namespace vqx::dave::DaveModul
