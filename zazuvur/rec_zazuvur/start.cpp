#include "zazuvur/rec_zazuvur/start.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>

#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/zahlen.h"
#include "recorder/anbindung.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "viewer/DatenInspektorAPI.h"
#include "zazuvur/datenpflege/frmDatenpflegeFortschritt.h"
#include "zazuvur/datenpflege/nachtrag.h"
#include "zazuvur/fenster/Zazuvur_Hauptfenster.h"
#include "zazuvur/modul.h"
#include "zazuvur/sitzung.h"
#include "zazuvur/titel/dateninspektor.h"
#include "zazuvur/titel/frmTitelauswahl.h"
#include "zazuvur/verwaltung/titelverwaltung.h"

namespace vqx::zazuvur::ZazuvurModul {

Programm::~Programm() = default;

void Programm::raeumeAuf() {
    delete hauptfenster;
    hauptfenster = nullptr;
    // Whatever the unload did not reach goes while the application exists.
    Titelobjekte.leere();
    SetzeSitzung(nullptr);
    Kataloge.leere();
    Titeldefinitionen.leere();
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

int fehlernummer(const std::exception& e) {
    if (const auto* l = dynamic_cast<const Laufzeitfehler*>(&e)) return l->nummer();
    return 51;  // "Interner Fehler"
}

}  // namespace

bool Main(const std::string& kommandozeile, int& exitcode) {
    const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
    auto& p = Laufendes();
    if (Programmordner.empty()) Programmordner = mitTrenner(programmOrdner());

    Zazuvur_Hauptfenster* f = nullptr;
    try {
        // Step 1: one instance per program folder.
        p.instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
        if (!p.instanz->erworben()) {
            return Ende(exitcode, WeiseStartAb(AppName + " wurde bereits gestartet!"));
        }

        // Steps 2 and 3.
        Hilfedatei = Programmordner + "KelmoranVQX.CHM";
        LeseOptionen();

        // Step 4: the start hint.
        if (zahlAmAnfang(IBModul::LeseRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "0")) ==
            0) {
            frmStartHinweis hinweis(nullptr, QString::fromStdString(start::OhneEndtrenner(
                                                 start::ErmittleDatenordner(AppName, Programmordner))),
                                     {QStringLiteral("Kelmoran VQX für Zazuvur"), QStringLiteral("der Zazuvur-API")});
            hinweis.exec();
            if (hinweis.optNichtmehrAnzeigen->isChecked())
                IBModul::SchreibeRegistry("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweis.Tag.isEmpty() || Beendet()) return Ende(exitcode, 0);
        }

        // Step 5.
        IBModul::SchreibeRegistry("Kelmoran", "Programm", "VQXPfad",
                                  start::OhneEndtrenner(Programmordner));

        // Step 6: the data folder (one level is made).
        const std::string daten = start::ErmittleDatenordner(AppName, Programmordner);
        if (!start::LegeDatenordnerAn(daten))
            throw Laufzeitfehler(fehlernr::PfadNichtGefunden,
                                 "Pfad nicht gefunden: " + start::OhneEndtrenner(daten));
        Datenordner = daten;
        Tickdateiordner = daten;

        // Step 7: the free space where the ticks go.
        start::WarneBeiWenigSpeicher(Datenordner);

        // Steps 8 and 9: the delay (cancelling it starts at once), "/K" and
        // the collections.
        if (k.WSekunden >= 1) frmStartverzögerung::Warte(k.WSekunden);
        if (Beendet()) return Ende(exitcode, 0);
        KeineBeendenFrage = k.K;
        Titelobjekte.leere();
        Kataloge.leere();
        Titeldefinitionen.leere();

        // Step 10: the main window, loaded, then shown disabled.
        f = new Zazuvur_Hauptfenster;
        p.hauptfenster = f;
        Zazuvur_Befehle befehle = f->Befehle();
        befehle.ZeigeTitelauswahl = [f] { ZeigeTitelauswahl(f); };
        befehle.OeffneDateninspektor = [f] { OeffneDateninspektor(f); };
        befehle.ZeigeTitelverwaltung = [f] { ZeigeTitelverwaltung(f); };
        befehle.VorEntladen = BeendeNachtragVorEntladen;
        f->SetzeBefehle(befehle);
        // A hook given before (a test's) stays.
        if (!StarteAutoDatenpflege)
            StarteAutoDatenpflege = [] { DatenpflegeAktiveTitel(Laufendes().hauptfenster); };
        // Called inside a quote event: the run starts once the event is done.
        if (!StarteAnschlussnachtrag)
            StarteAnschlussnachtrag = [] {
                QTimer::singleShot(0, qApp, [] {
                    Zazuvur_Hauptfenster* h = Laufendes().hauptfenster;
                    if (h && !h->IstEntladen()) DatenpflegeAnschluesse(h);
                });
            };
        IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) {
            vqx::ShowDateninspektor(datei, w);
        };
        if (const std::string t = Lese("Hauptfenster", "Taskbar", "");
            !t.empty() && zahlAmAnfang(t) != 0)
            f->SetzeTaskleistenknopf(true);
        f->setEnabled(false);
        f->show();
        ereignisse().einmal();
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 11: the session; without a login the user may go on offline.
        SetzeSitzung(std::make_unique<clZazuvurSession>());
        if (!Sitzung()->InitSession()) {
            if (f->IstEntladen()) return Ende(exitcode, 0);
            if (ZeigeMeldung("Soll Kelmoran VQX jetzt dennoch ohne Datenverbindung gestartet "
                             "werden (dies ist nur sinnvoll, wenn Sie aufgezeichnete Daten mit dem "
                             "Dateninspektor bearbeiten möchten)?",
                             meldung::JaNein) != meldung::ErgebnisJa) {
                f->Entlade();
                return Ende(exitcode, 0);
            }
        }
        if (f->IstEntladen()) return Ende(exitcode, 0);
        // What records here, said at every start.
        if (DatenquelleSimuliert()) MeldeStatus(Datenquellentext, Datenquellenzeile);

        // Step 12: the titles, subscribed when logged in.
        LadeTitelliste();
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 13: the window is ready, with its tray icon.
        f->BeendeStartanzeige(Datenordner);
        f->InitSysTray();
        if (f->IstEntladen()) return Ende(exitcode, 0);

        // Step 14: the back-fill of the active titles, at once.
        if (Optionen.AutoDatenpflege && StarteAutoDatenpflege)
            schritt([] { StarteAutoDatenpflege(); });
        exitcode = 0;
        return !f->IstEntladen();
    } catch (const std::exception& fehler) {
        // No advice on the vendor's installation: there is none on this platform.
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + Fehlertext(fehler) + " (Fehler " +
                         std::to_string(fehlernummer(fehler)) + ")",
                     meldung::OK);
    }
    if (f && !f->IstEntladen()) f->Entlade();
    return Ende(exitcode, 1);
}

void SetzeAnwendungsname(const std::string& programmpfad) {
    AppName = start::Anwendungsname(
        programmpfad.empty() ? QCoreApplication::applicationFilePath().toStdString() : programmpfad,
        "rec_zazuvur");
    QCoreApplication::setApplicationName(QString::fromStdString(AppName));
}

void BeendeVonAussen() {
    KeineBeendenFrage = true;
    Zazuvur_Hauptfenster* f = Laufendes().hauptfenster;
    if (!f || f->IstEntladen()) {
        QCoreApplication::exit(0);
        return;
    }
    f->Entlade();
}

}  // namespace vqx::zazuvur::ZazuvurModul
