#include "vodidaz/rec_vodidaz/start.h"

#include <QApplication>
#include <QCheckBox>

#include "core/start.h"
#include "feedlink/feedlink.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/zahlen.h"
#include "recorder/anbindung.h"
#include "recorder/frmStartHinweis.h"
#include "recorder/frmStartverzoegerung.h"
#include "viewer/DatenInspektorAPI.h"
#include "vodidaz/dialoge/frmVodidazOptionen.h"
#include "vodidaz/fenster/Vodidaz_Hauptfenster.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"
#include "vodidaz/optionen.h"
#include "vodidaz/titel/symbollisten.h"

namespace vqx::vodidaz::VodidazModul {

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

bool VodidazEnde(int& exitcode, int code) {
    exitcode = code;
    return false;
}

constexpr const char* VodidazOhneVerbindungFrage =
    "Es konnte keine Verbindung zum Vodidaz Server hergestellt werden. Soll VQX für Vodidaz "
    "dennoch gestartet werden? Sie können dann danach gegebenenfalls die ";

// The server's symbol-list file: the one file it may write into the program
// folder, no larger than the symbol-list builder reads.
void FordereSymbollisteAn() {
    SApiAcceptFile("SATDATA.ini", static_cast<std::int32_t>(Symbollistengrenzen{}.dateigroesse));
    SendeKommando("FileRequest /Name=SATDATA.ini");
}

bool VodidazDennochStarten(const char* schluss) {
    return ZeigeMeldung(std::string(VodidazOhneVerbindungFrage) + schluss, meldung::JaNein) ==
           meldung::ErgebnisJa;
}

}  // namespace

bool Main(const std::string& kommandozeile, int& exitcode) {
    auto& p = Laufendes();
    if (Programmordner.empty()) Programmordner = mitTrenner(programmOrdner());
    Vodidaz_Hauptfenster* f = nullptr;
    try {
        // 1: a second start is told so.
        if (Einzelinstanz::laeuft(AppName, Programmordner)) {
            return VodidazEnde(exitcode, WeiseStartAb(AppName + " wurde bereits gestartet!"));
        }
        // 2 to 6: help, tables, options.
        Hilfedatei = Programmordner + "KelmoranVQX.CHM";
        FuelleMarkttabelle();
        FuelleWertpapiertypen();
        LeseOptionen();

        // 7: the start hint; its cancel button ends the program.
        if (zahlAmAnfang(registry::lese("Kelmoran", "VQXStart", "VersionsHinweis", "0")) == 0) {
            frmStartHinweis hinweis(
                nullptr,
                QString::fromStdString(
                    start::OhneEndtrenner(start::ErmittleDatenordner(AppName, Programmordner))),
                {QStringLiteral("Kelmoran VQX für Vodidaz"), QStringLiteral("dem Vodidaz-Server")});
            hinweis.exec();
            if (hinweis.optNichtmehrAnzeigen->isChecked())
                registry::schreibe("Kelmoran", "VQXStart", "VersionsHinweis", "1");
            if (hinweis.Tag.isEmpty() || Beendet()) return VodidazEnde(exitcode, 0);
        }

        // 8 to 10: the path for the host; the data folder.
        registry::schreibe("Kelmoran", "Programm", "VQXPfad", start::OhneEndtrenner(Programmordner));
        const std::string daten = start::ErmittleDatenordner(AppName, Programmordner);
        if (!start::LegeDatenordnerAn(daten)) {
            ZeigeMeldung(
                "Der Ordner " + start::OhneEndtrenner(daten) +
                    " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie den "
                    "Speicherordner für Realtimedaten auf den gewünschten Ort. Starten Sie dann "
                    "VQX erneut.",
                meldung::OK);
            return VodidazEnde(exitcode, 1);
        }
        Datenordner = daten;

        // 11 to 13: another instance that started meanwhile wins, silently;
        // from here on the lock is held. Then the free space of the data folder.
        p.instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
        if (!p.instanz->erworben()) {
            p.instanz.reset();
            return VodidazEnde(exitcode, 0);
        }
        start::WarneBeiWenigSpeicher(Datenordner);

        // 14, 15: the start delay (monotonic: midnight neither stretches nor
        // cuts it), "/K".
        const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
        if (k.WSekunden >= 1) {
            if (Startverzoegerung)
                Startverzoegerung(k.WSekunden);
            else
                frmStartverzögerung::Warte(k.WSekunden);
        }
        if (Beendet()) return VodidazEnde(exitcode, 0);
        KeineBeendenFrage = k.K;

        // 16 to 18: collections, the main window, shown disabled.
        Titel.leere();
        Kataloge.leere();
        Markttiefentitel.leere();
        f = new Vodidaz_Hauptfenster;
        p.hauptfenster = f;
        f->Viewerordner = Datenordner;
        if (!IBModul::ShowDateninspektor)
            IBModul::ShowDateninspektor = [](const std::string& datei, QWidget* w) {
                vqx::ShowDateninspektor(datei, w);
            };
        if (VerdrahteFenster) VerdrahteFenster(*f);
        if (StoppeMarkttiefenserver) {
            Vodidaz_Befehle b = f->Befehle();
            b.Entladen = [vorher = b.Entladen] {
                if (vorher) vorher();
                StoppeMarkttiefenserver();
            };
            f->SetzeBefehle(b);
        }
        if (const std::string t = Lese("Hauptfenster", "Taskbar", "");
            !t.empty() && zahlAmAnfang(t) != 0)
            f->SetzeTaskleistenknopf(true);
        f->setEnabled(false);
        f->SetzeStartinfo(
            QStringLiteral("Die Verbindung zum Vodidaz-Server wird hergestellt. Bitte warten..."));
        f->show();
        ereignisse().einmal();
        if (f->IstEntladen()) return VodidazEnde(exitcode, 0);

        // 19 to 21: the login; a failure (a stored password that cannot be
        // decoded, a port beyond 32 bits) asks as a login that did not succeed.
        try {
            LeseVerbindungswerte();
            if (LoginName.empty()) ZeigeBrokerOptionen();
            if (f->IstEntladen()) return VodidazEnde(exitcode, 0);
            if (VerbindeMitServer()) {
                FordereSymbollisteAn();
                ereignisse().einmal();
            } else if (!f->IstEntladen() && !BeendenSignalisiert() &&
                       !VodidazDennochStarten("Verbindungsangaben korrigieren.")) {
                f->Entlade();
                return VodidazEnde(exitcode, 0);
            }
        } catch (const std::exception&) {
            if (f->IstEntladen()) return VodidazEnde(exitcode, 0);
            if (!BeendenSignalisiert() &&
                !VodidazDennochStarten("Verbindungsinformationen korrigieren.")) {
                f->Entlade();
                return VodidazEnde(exitcode, 0);
            }
        }
        // A quit signal during the login (which it ended) acts now, also
        // before the event loop has seen it.
        if (BeendenSignalisiert() && !f->IstEntladen()) f->Entlade();
        if (f->IstEntladen()) return VodidazEnde(exitcode, 0);
        if (StarteMarkttiefenserver) schritt([] { StarteMarkttiefenserver(); });

        // 22, 23: the tray; the titles (subscribed when logged in).
        f->InitSysTray();
        if (f->IstEntladen()) return VodidazEnde(exitcode, 0);
        LadeTitelliste();
        if (f->IstEntladen()) return VodidazEnde(exitcode, 0);

        // 24, 25: the window is ready; this edition's maintenance does nothing.
        f->BeendeStartanzeige(Datenordner);
        f->TitelInfoAktualisieren();
        if (Optionen.AutoDatenpflege && Verbunden) StarteAutoDatenpflege(0);
        exitcode = 0;
        return !f->IstEntladen();
    } catch (const std::exception& fehler) {
        ZeigeMeldung("Fehler beim Starten aufgetreten: " + Fehlertext(fehler), meldung::OK);
    }
    if (f && !f->IstEntladen()) f->Entlade();
    return VodidazEnde(exitcode, 1);
}

void BeendeVonAussen() {
    NeueStatusMeldung("VQX wird durch ein Signal des Systems beendet");
    Vodidaz_Hauptfenster* f = Laufendes().hauptfenster;
    if (!f || f->IstEntladen()) {
        QCoreApplication::exit(0);
        return;
    }
    f->Entlade();
}

}  // namespace vqx::vodidaz::VodidazModul
