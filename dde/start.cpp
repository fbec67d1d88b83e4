#include "dde/start.h"

#include <cmath>
#include <memory>

#include "core/einstellungen/einstellungen.h"
#include "core/start.h"
#include "dde/modul.h"
#include "dde/zeitgeber.h"
#include "platform/dateien.h"
#include "platform/einzelinstanz.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/zahlen.h"

namespace vqx::dde::Hauptmodul {

namespace {

std::unique_ptr<Einzelinstanz>& ddeStartInstanz() {
    static std::unique_ptr<Einzelinstanz> instanz;
    return instanz;
}

bool ddeStartEnde(int& exitcode, int code) {
    exitcode = code;
    return false;
}

// Ends the DDE instance of a start that ends early: no title was loaded, so
// nothing is saved (an empty list would replace the user's).
void ddeStartInstanzBeenden() {
    if (DDEModul::DDEInstanz == 0) return;
    schritt([] { DDEModul::DDE().beende(DDEModul::DDEInstanz); });
    DDEModul::DDEInstanz = 0;
}

}  // namespace

std::int32_t Aktivierungsintervall(double sekunden) {
    if (!(sekunden > 0)) return 0;  // also NaN
    const double s = rundeHalbGerade(std::min(sekunden, 1e6));
    if (s <= 0) return 0;
    if (s < 5) return 5;
    return s > 999 ? 999 : static_cast<std::int32_t>(s);
}

std::string DDEStartfehler(std::uint32_t ergebnis, std::uint32_t instanz) {
    const std::string kopf = "Die DDE-Funktionalität konnte nicht initialisiert werden.";
    switch (ergebnis) {
        case ddeml::DMLERR_NO_ERROR:
            if (instanz != 0) return {};
            return "DDE konnte aus unbekannten Gründen nicht korrekt initialisiert werden! Überprüfen Sie die "
                   "Installation des Systems und starten Sie das Programm nochmals.";
        case ddeml::DMLERR_INVALIDPARAMETER:
            return kopf + "DDEML meldet fehlerhaften Parameter beim Aufruf der Initialisierung!";
        case ddeml::DMLERR_DLL_USAGE:
            return kopf + "Fehler in der Windows-Bibliothek aufgetreten (Überlastung des Systems).";
        case ddeml::DMLERR_SYS_ERROR:
            return kopf + "Fehler im Windows-System aufgetreten (Überlastung des Systems).";
        default:
            return {};
    }
}

bool TaskleisteGesetzt(const std::string& wert) { return !wert.empty() && zahlAmAnfang(wert) != 0; }

bool Main(const std::string& kommandozeile, const Startfenster& fenster, int& exitcode) {
    const start::Kommandozeile k = start::LeseKommandozeile(kommandozeile);
    if (Programmordner.empty()) Programmordner = mitTrenner(programmOrdner());
    // A failure no step handled: the last one is told at the end.
    std::string offenerFehler;
    auto versuche = [&offenerFehler](auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            offenerFehler = Fehlertext(e);
        }
    };

    // One instance per program folder.
    auto& instanz = ddeStartInstanz();
    instanz = std::make_unique<Einzelinstanz>(AppName, Programmordner);
    if (!instanz->erworben()) {
        instanz.reset();
        return ddeStartEnde(exitcode, WeiseStartAb("Kelmoran VQX wurde bereits gestartet!", 0, true));
    }

    // The start hint.
    if (zahlAmAnfang(IBModul::LeseEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "0")) == 0 &&
        fenster.StartHinweis) {
        bool nichtMehr = false;
        const bool bestaetigt = fenster.StartHinweis(nichtMehr);
        if (nichtMehr) IBModul::SchreibeEinstellung("Kelmoran", "VQXStart", "VersionsHinweis", "1");
        if (!bestaetigt || Beendet()) return ddeStartEnde(exitcode, 0);
    }

    // The DDE client: four results end the start.
    const std::uint32_t ergebnis = DDEModul::InitialisiereDDE();
    if (const std::string text = DDEStartfehler(ergebnis, DDEModul::DDEInstanz); !text.empty()) {
        ZeigeSystemMeldung(text);
        return ddeStartEnde(exitcode, 1);
    }

    schritt([] {
        IBModul::SchreibeEinstellung("Kelmoran", "Programm", "VQXPfad", start::OhneEndtrenner(Programmordner));
    });

    // The data folder, one level created; its file system's free space is the
    // one the ticks use.
    const std::string daten = start::ErmittleDatenordner(AppName, Programmordner);
    if (!start::LegeDatenordnerAn(daten)) {
        ZeigeSystemMeldung("Der Ordner " + start::OhneEndtrenner(daten) +
                           " wurde nicht gefunden. Legen Sie diesen Ordner bitte an oder ändern Sie den "
                           "Speicherordner für Realtimedaten auf den gewünschten Ort. Starten Sie dann VQX erneut.");
        ddeStartInstanzBeenden();
        return ddeStartEnde(exitcode, 1);
    }
    Datenordner = daten;
    if (!PruefeFreienSpeicher(20000))
        ZeigeSystemMeldung("Warnung: der verwendete Datenträger (Laufwerk " + Laufwerkstext() +
                           ") hat weniger als 20 MB freien Speichernplatz! Sorgen Sie wenn möglich für mehr freien "
                           "Speicherplatz auf dem Laufwerk, um einen sicheren Betrieb von Kelmoran VQX zu "
                           "gewährleisten.");

    // Collections empty; value texts read with German separators, whatever
    // this PC's settings say.
    Titel.leere();
    Konversationen.leere();
    Links.leere();
    Trennzeichen = {};

    if (k.WSekunden >= 1 && fenster.Warte) versuche([&] { fenster.Warte(k.WSekunden); });
    if (Beendet()) {
        ddeStartInstanzBeenden();
        return ddeStartEnde(exitcode, 0);
    }
    KeineBeendenFrage = k.K;
    AutoAktivierungsIntervall = Aktivierungsintervall(k.ASekunden);

    versuche([&] {
        if (fenster.LadeHauptfenster) fenster.LadeHauptfenster();
    });
    // The timer runs while the titles load: a title records from its own
    // connection on, while others still wait for their servers.
    Zeitgeber().starte();
    versuche([] { LadeTitelliste(); });
    // Ended while a title waited for its server (a quit signal unloaded the
    // window): nothing was saved, nothing more starts.
    if (DDEEndet) return ddeStartEnde(exitcode, 0);
    bool taskleiste = false;
    versuche([&] { taskleiste = TaskleisteGesetzt(IBModul::LeseEinstellung(AppName, "Hauptfenster", "Taskbar", "")); });
    versuche([&] {
        if (fenster.ZeigeHauptfenster) fenster.ZeigeHauptfenster(taskleiste, AutoAktivierungsIntervall != 0);
    });
    if (!offenerFehler.empty())
        ZeigeSystemMeldung("Fehler beim Starten von Kelmoran VQX aufgetreten: " + offenerFehler);
    exitcode = 0;
    return true;
}

void GibInstanzFrei() { ddeStartInstanz().reset(); }

}  // namespace vqx::dde::Hauptmodul
