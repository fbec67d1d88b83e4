#include "taipan/rec_taipan/start.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTimer>

#include "core/start.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/datenpflege/anbindung.h"
#include "taipan/datenpflege/datenpflege.h"
#include "taipan/datenpflege/frmDatenpflegeFortschritt.h"
#include "taipan/datenpflege/frmDatenpflegeOptionen.h"
#include "taipan/fenster/DIVO_Hauptfenster.h"
#include "taipan/fenster/frmVQXEinstellungen.h"
#include "taipan/fenster/hauptfensterlogik.h"
#include "taipan/modul.h"
#include "taipan/monitor/monitor.h"
#include "taipan/news/backfill.h"
#include "taipan/news/frmNewsBackfill.h"
#include "taipan/server/simtaipan.h"
#include "taipan/tickindex/frmTickIndizesBearbeiten.h"
#include "taipan/tickindex/tickindex.h"
#include "taipan/verwaltung/verwaltung.h"
#include "taipan/titel/frmTitelauswahl.h"
#include "taipan/titel/gemeinsam.h"

namespace vqx::TaiPanRTModul {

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

constexpr const char* Datenquellentext =
    "Datenquelle: der simulierte Tai-Pan-RT-Server in diesem Programm (Beispielkurse, keine "
    "Marktdaten; Tai-Pan RT gibt es unter Linux nicht)";

// The simulated server delivers its events from the event loop.
std::shared_ptr<taipan::TPAnwendung> SimulierterServer() {
    auto server = std::make_shared<taipan::SimTaiPan>();
    auto* takt = new QTimer(QCoreApplication::instance());
    std::weak_ptr<taipan::SimTaiPan> schwach = server;
    QObject::connect(takt, &QTimer::timeout, [schwach] {
        if (auto s = schwach.lock()) schritt([&] { s->Verarbeite(); });
    });
    takt->start(20);
    return server;
}

bool Ende(int& exitcode, int code) {
    exitcode = code;
    return false;
}

// The tick-index editor's members come from the title selection in
// choose-only mode, over the editor.
std::optional<std::vector<TickIndexZeile>> WaehleTickIndexTitel() {
    const auto gewaehlt = taipan::WaehleTitel(QApplication::activeModalWidget());
    if (!gewaehlt) return std::nullopt;
    std::vector<TickIndexZeile> zeilen;
    for (const taipan::Auswahlzeile& z : *gewaehlt) zeilen.push_back({z.SymbolNr, z.Name, z.WKN, z.Boerse});
    return zeilen;
}

}  // namespace

bool Main(const std::string& kommandozeile, int& exitcode) {
    auto& p = Laufendes();
    if (Programmordner.empty()) Programmordner = mitTrenner(programmOrdner());
    if (!ErzeugeAnwendung) ErzeugeAnwendung = SimulierterServer;
    DIVO_Hauptfenster* f = nullptr;
    try {
        // Step 1: one instance per program folder.
        p.instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
        if (!p.instanz->erworben()) {
            return Ende(exitcode, WeiseStartAb(std::string(AppName) + " wurde bereits gestartet!"));
        }
        // Step 2: help; step 3 has no counterpart (calls into the server never block).
        Hilfedatei = Programmordner + "KelmoranVQX.CHM";
        // Steps 4 to 6: options and the restart time.
        LeseOptionen();
        LeseNewsOptionen();
        if (LeseNeustartOptionen())
            ZeigeSystemMeldung("Falsches Zeitformat in VQX-Einstellung Neustart-Uhrzeit (bitte prüfen!). "
                               "Auto-Neustart wurde deaktiviert.");

        // Step 7: the start hint.
        if (zahlAmAnfang(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", "0")) == 0) {
            frmStartHinweis hinweis(
                nullptr, QString::fromStdString(start::OhneEndtrenner(start::ErmittleDatenordner(AppName, Programmordner))),
                {QStringLiteral("Kelmoran VQX für Tai-Pan Realtime"), QStringLiteral("Tai-Pan Realtime")});
            hinweis.exec();
            if (hinweis.optNichtmehrAnzeigen->isChecked()) registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweis.Tag.isEmpty()) return Ende(exitcode, 0);
        }
        // Steps 8 and 9.
        DatenpflegeWarteschlange.clear();
        registry::schreibe("Kelmoran", "Programm", "VQXPfad", start::OhneEndtrenner(Programmordner));

        // Step 10: the data folder.
        const std::string daten = start::ErmittleDatenordner(AppName, Programmordner);
        if (!start::LegeDatenordnerAn(daten)) {
            ZeigeMeldung("Der Ordner " + start::OhneEndtrenner(daten) +
                             " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie den "
                             "Speicherordner für Realtimedaten auf den gewünschten Ort. Starten Sie dann VQX erneut.",
                         meldung::OK);
            return Ende(exitcode, 1);
        }
        Datenordner = daten;

        // Steps 11 to 13: the lock is held since step 1, so no second
        // instance can have started meanwhile; the free space of the data folder.
        start::WarneBeiWenigSpeicher(Datenordner);

        // Steps 14 and 15.
        const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
        if (k.WSekunden >= 1) frmStartverzögerung::Warte(k.WSekunden);
        // A quit during the delay ends the start: nothing is loaded yet.
        if (Beendet()) return Ende(exitcode, 0);
        KeineBeendenFrage = k.K;
        // The gap since the last recording, where the maintenance of this
        // start reaches it: until it has filled the gap for every title, the
        // stored end stays at its start (before anything can save the end).
        if (const double ende = zahlAmAnfang(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "0"));
            ende > 0 && oleGueltig(ende) &&
            (k.AutoNeustart ? StarttagNachNeustart(oleJetzt(), Optionen.NeustartBackfillTage) <= ende
                            : Optionen.AutoDatenpflege))
            Aufzeichnungsluecken.oeffneLuecke(ende);

        // Steps 16 to 18: the main window, loaded, then shown disabled.
        Titelsammlung.leere();
        Katalogsammlung.clear();
        f = new DIVO_Hauptfenster;
        p.hauptfenster = f;
        VerbindeDatenpflege(*f);
        // News: the live event, the back-fill in pane 3, commands 1041 and 1042.
        Hauptfenster.NewsObjekt = UebernehmeNewsObjekt;
        InstalliereNewsFenster(f);
        {
            DIVO_Befehle befehle = f->Befehle();
            befehle.NewsSpeicherungEinstellen = NewsSpeicherungEinstellen;
            befehle.ZeigeNewsBackfillStart = ZeigeNewsBackfillStart;
            // The tick monitor in pane 1, command 1026.
            befehle.ZeigeMonitor = [f](bool an) { ZeigeMonitor(*f, an); };
            befehle.AktualisiereMonitor = AktualisiereMonitor;
            f->SetzeBefehle(befehle);
        }
        // Tick indices: one tick per index every interval.
        QObject::connect(f->TickIndexZeitgeber, &QTimer::timeout, f, [] { schritt([] { TickIndexZeitgeber_Timer(); }); });
        f->Logik().dienste.AnzahlTickIndizes = AnzahlTickIndizes;
        // The settings dialog (1028) and its "Einrichten..." (the tick-index editor).
        ZeigeTickIndexEditor = [] { ZeigeTickIndizesBearbeiten(); };
        TickIndexEditorVorgaben.Hilfe = [fenster = QPointer<DIVO_Hauptfenster>(f)] {
            if (fenster) fenster->ZeigeHilfe();
        };
        TickIndexEditorVorgaben.WaehleTitel = WaehleTickIndexTitel;
        {
            DIVO_Befehle befehle = f->Befehle();
            befehle.ZeigeEinstellungen = ZeigeEinstellungen;
            f->SetzeBefehle(befehle);
        }
        // Title manager and viewer: commands 1021 and 1022, the manager's settings.
        InstalliereTitelverwaltung(*f);
        Verwaltung.Einstellungen = [] { ZeigeEinstellungen(); };
        // The manager's maintenance of marked titles: options, then the run window modally.
        Verwaltung.DatenpflegeOptionen = ZeigeDatenpflegeOptionen;
        Verwaltung.DatenpflegeLaufen = [](const std::shared_ptr<taipan::DatenpflegeLauf>& lauf, const std::string& c) {
            FuehreDatenpflegeModalAus(lauf, c, QApplication::activeWindow());
        };
        // The title selection (command 1020 and its tray entry).
        {
            DIVO_Befehle befehle = f->Befehle();
            befehle.ZeigeTitelauswahl = [f] { taipan::ZeigeTitelauswahl(f); };
            f->SetzeBefehle(befehle);
        }
        taipan::ZeigeHilfe = [f](int) { f->ZeigeHilfe(); };
        if (const std::string t = registry::lese(AppName, "Hauptfenster", "Taskbar", ""); !t.empty() && zahlAmAnfang(t) != 0)
            f->SetzeTaskleistenknopf(true);
        f->setEnabled(false);
        f->SetzeStartinfo(QStringLiteral(
            "Die Verbindung zu Tai-Pan Realtime wird initialisiert. Falls die Verbindung nicht zustande kommt, kann "
            "es einige Zeit dauern, bis Kelmoran VQX wieder reagiert."));
        f->show();

        // Step 19: the server; on failure the offline choice. Tai-Pan RT is
        // not installed or registered on this platform (its server is
        // simulated in the program), so no question asks the user to
        // install, end or register it.
        bool online = false;
        try {
            ereignisse().einmal();
            DIVOAnwendung = ErzeugeAnwendung();
            if (!DIVOAnwendung) throw Laufzeitfehler(429, "Objekterstellung durch ActiveX-Komponente nicht möglich");
            StarteRealtime();
            online = true;
        } catch (const Laufzeitfehler& e) {
            DIVOAnwendung.reset();
            RealtimeDaten.reset();
            NeueStatusMeldung("Die Verbindung zu Tai-Pan Realtime konnte nicht hergestellt werden: " + e.beschreibung(),
                              true);
        }
        if (!online) {
            if (ZeigeMeldung("Soll Kelmoran VQX jetzt dennoch ohne Datenverbindung gestartet werden (dies ist nur "
                             "sinnvoll, wenn Sie aufgezeichnete Daten mit dem Dateninspektor bearbeiten möchten)?",
                             meldung::JaNein) != meldung::ErgebnisJa) {
                f->Entlade();
                return Ende(exitcode, 0);
            }
            Optionen.TickIndexBerechnen = false;
        }
        // What records here, said at every start: Tai-Pan RT has no
        // counterpart on this platform, only the simulated server does.
        if (std::dynamic_pointer_cast<taipan::SimTaiPan>(DIVOAnwendung))
            NeueStatusMeldung(Datenquellentext, true);

        // Steps 20 and 21: titles and tick indices, the tick-index timer.
        bool vorlage = false;
        LadeTitelliste(vorlage);
        if (f->IstEntladen()) return Ende(exitcode, 0);
        LadeTickIndizes();
        if (const int ms = TickIndexZeitgeberIntervall(); ms > 0) {
            f->TickIndexZeitgeber->setInterval(ms);
            if (TickIndexZeitgeberAktiv()) f->TickIndexZeitgeber->start();
        }

        // Steps 22 to 24: the window is ready.
        f->BeendeStartanzeige(Datenordner);
        f->TitelInfoAktualisieren(false);
        const bool kompakt = Optionen.KomprimierteAnsicht;
        if (QAction* a = f->Befehl(1038)) a->setChecked(kompakt);
        f->KomprimierteAnsichtSetzen(kompakt);
        f->InitSysTray();

        // Step 25: the news since the end of the last recording.
        NewsBackfillBeimStart(zahlAmAnfang(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "0")));

        // Steps 26 to 28: the maintenance at start runs in pane 2 while the
        // program goes on; what follows it waits for its end.
        QPointer<DIVO_Hauptfenster> fp(f);
        auto verwaltung = [fp, vorlage] {
            if (!vorlage || !fp || fp->IstEntladen()) return;
            // Not from inside the run's last step: the manager is modal.
            QTimer::singleShot(0, fp, [fp] {
                if (fp && !fp->IstEntladen()) fp->ExecuteVerwaltung();
            });
        };
        auto nachDatenpflege = [fp, verwaltung](bool) {
            if (!fp || fp->IstEntladen()) return;
            NeueStatusMeldung("Datenpflege beim Programmstart beendet");
            if (!DatenpflegeWarteschlange.empty() && StarteAutoDatenpflege(0, [verwaltung](bool) { verwaltung(); }))
                return;
            verwaltung();
        };
        if (!k.AutoNeustart && Optionen.AutoDatenpflege) {
            const double letztesEnde = zahlAmAnfang(registry::lese(AppName, "Datenpflege", "DIVOLastEnd", "0"));
            if (letztesEnde > 0 && oleGueltig(letztesEnde)) {
                NeueStatusMeldung("Datenpflege beim Programmstart gestartet (ab " + datumZeitText(letztesEnde) + ")");
                if (!StarteAutoDatenpflege(0, nachDatenpflege)) nachDatenpflege(false);
            } else {
                // A fresh profile: no recording ended yet, nothing to fill.
                NeueStatusMeldung(
                    "Keine Datenpflege beim Programmstart: es ist noch kein Ende einer Aufzeichnung gespeichert");
                verwaltung();
            }
        } else if (k.AutoNeustart) {
            const double tag = StarttagNachNeustart(oleJetzt(), Optionen.NeustartBackfillTage);
            NeueStatusMeldung("Datenpflege beim automatischem Neustart gestartet (ab " + datumText(tag) + ")");
            if (!StarteAutoDatenpflege(tag, nachDatenpflege)) nachDatenpflege(false);
        } else if (vorlage) {
            f->ExecuteVerwaltung();
        }
        exitcode = 0;
        return !f->IstEntladen();
    } catch (const Laufzeitfehler& fehler) {
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + fehler.beschreibung(), meldung::OK);
    } catch (const std::exception& fehler) {
        ZeigeMeldung(std::string("Fehler beim Starten aufgetreten: ") + fehler.what(), meldung::OK);
    }
    if (f && !f->IstEntladen()) f->Entlade();
    return Ende(exitcode, 1);
}

void BeendeVonAussen() {
    auto* f = Laufendes().hauptfenster;
    NeueStatusMeldung("VQX wird durch ein Signal des Systems beendet", true);
    if (!f || f->IstEntladen()) {
        QCoreApplication::exit(0);
        return;
    }
    // Open dialogs are closed first, so the unload never runs under a modal loop.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    f->Entlade();
}

}  // namespace vqx::TaiPanRTModul
