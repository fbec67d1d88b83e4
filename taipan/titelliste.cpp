// "DIVO_Titel.Dat": the title list of rec_taipan, through the shared title
// list file (magic, then one tagged value) with this edition's magic.
#include "core/titelliste.h"
#include "platform/dateien.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

void sanduhr(bool an) {
    if (Hauptfenster.Sanduhr) schritt([&] { Hauptfenster.Sanduhr(an); });
}
// Ties the hourglass to a scope, so that it is switched off on every way out, exceptions included.
// Calls are not counted: the guard of a nested save already switches it off, and the outer one
// repeats that.
struct SanduhrAn {
    SanduhrAn() { sanduhr(true); }
    ~SanduhrAn() { sanduhr(false); }
};

void startinfo(const std::string& text) {
    if (Hauptfenster.Startinfo) schritt([&] { Hauptfenster.Startinfo(text); });
    schritt([] { ereignisse().einmal(); });
}

// A set Programmordner takes precedence over the platform's folder. File names are appended
// directly, so the result has to end with a separator.
std::string programmordner() { return Programmordner.empty() ? programmOrdner() : mitTrenner(Programmordner); }

// The template becomes the title list under the list's own name, replaced
// atomically so a failed copy leaves no half list.
void kopiereVorlage() {
    auto inhalt = titellistendatei::leseInhalt(programmordner() + VorlagenName);
    // Both failures here leave as Laufzeitfehler; LadeTitelliste reports them and then goes on to
    // read the list as usual.
    if (!inhalt) throw Laufzeitfehler(fehlernr::DateiNichtGefunden, "Datei nicht gefunden");
    std::string fehler;
    if (!schreibeAtomar(TitellistenPfad(), *inhalt, &fehler)) throw Laufzeitfehler(fehlernr::DateiEAFehler, fehler);
}

void newsEinrichten() {
    if (!DIVOAnwendung) return;
    std::shared_ptr<taipan::TPNews> news;
    schritt([&] { news = DIVOAnwendung->NeueNews(); });
    // The object is created inside schritt, so it is tested here before the window and the
    // subscription use it.
    if (!news) return;
    if (Hauptfenster.NewsObjekt) schritt([&] { Hauptfenster.NewsObjekt(news); });
    if (Optionen.NewsSpeichern) schritt([&] { news->Abonniere(Optionen.NewsAboFilter, ""); });
}

}  // namespace

std::string TitellistenPfad() { return programmordner() + TitellistenName; }

// Runs in four stages: offer the template if there is no list yet, read the file, rebuild the
// titles from it, then set up news and display. VorlageUebernommen is only ever set to true, so
// the caller has to initialise it.
void LadeTitelliste(bool& VorlageUebernommen) {
    SanduhrAn uhr;
    bool vorlageInstalliert = false;
    bool titelUeberspringen = false;
    bool speichern = false;
    bool fehler = false;
    Wert liste;
    // Starts as Leer, so that a read skipped or broken off by an error does not count as loaded.
    auto ergebnis = titellistendatei::Ergebnis::Leer;
    try {
        if (!dateiExistiert(TitellistenPfad()) && dateiExistiert(programmordner() + VorlagenName)) {
            const int antwort = ZeigeMeldung(
                "Es sind noch keine Titel ausgewählt. Sollen nun automatisch einige Standard-Titel aus den "
                "Bereichen Devisen, Futures, Indizes und Aktien zur Datenaufzeichnung zugefügt werden? Sie können "
                "die Titel später jederzeit bearbeiten oder weitere Titel zufügen.",
                meldung::JaNein);
            if (antwort != meldung::ErgebnisJa) {
                // Only the titles are skipped: news and the title line are set up all the same.
                titelUeberspringen = true;
            } else {
                try {
                    kopiereVorlage();
                    vorlageInstalliert = true;
                } catch (const Laufzeitfehler& f) {
                    ZeigeMeldung("Die Titelvorlage konnte nicht erzeugt werden. Fehlermeldung: " + f.beschreibung(),
                                 meldung::OK);
                }
            }
        }
        if (!titelUeberspringen) {
            startinfo("Die Titeldefinitionen werden geladen. Bitte warten...");
            ergebnis = titellistendatei::lese(TitellistenPfad(), TitellistenKennung, liste);
            // The flag outlives the load: SpeichereTitelliste passes it on when the list is next
            // written.
            if (ergebnis == titellistendatei::Ergebnis::FremdeKennung) TitellisteNichtGeladen = true;
        }
    } catch (const Laufzeitfehler& f) {
        TitellisteNichtGeladen = true;
        ZeigeMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + f.beschreibung(), meldung::OK);
        fehler = true;
    }

    const bool geladen = !fehler && !titelUeberspringen && ergebnis == titellistendatei::Ergebnis::Geladen;
    if (geladen) {
        // The old titles and catalogues go only once the file has been read; after a failed read
        // they stay as they were.
        Titelsammlung.leere();
        Katalogsammlung.clear();
        startinfo("Der Datenstrom wird initialisiert. Bitte warten...");
        if (liste.istFeld()) {
            schritt([&] {
                if (Hauptfenster.FortschrittMaximum) Hauptfenster.FortschrittMaximum(liste.obereGrenze());
            });
            bool hinweisGezeigt = false;
            // The counter is wider than the 32-bit element index, so stepping past the highest
            // possible bound cannot overflow.
            for (std::int64_t i = liste.untereGrenze(); i <= liste.obereGrenze(); ++i) {
                auto t = std::make_shared<clTitelDef>();
                schritt([&] { t->ReadAllPara(liste[static_cast<std::int32_t>(i)]); });
                // Titles without the new header format have their three main tick files handled
                // before they are subscribed. The hint appears once for the whole list, and
                // speichern leads to a single save at the end instead of one per title.
                if (!t->NewHeaderFormat) {
                    if (!hinweisGezeigt) {
                        hinweisGezeigt = true;
                        if (Hauptfenster.ZeigeIsinHinweis)
                            schritt([] { Hauptfenster.ZeigeIsinHinweis("Datei-Informationen werden aktualisiert. Bitte warten..."); });
                        schritt([] { ereignisse().einmal(); });
                    }
                    for (std::int32_t k : {kursart::Bezahlt, kursart::Brief, kursart::Geld})
                        schritt([&] { PruefeDateikoepfe(*t, k); });
                    t->NewHeaderFormat = true;
                    speichern = true;
                }
                // A repeated symbol number is not added, and so not subscribed either, but its
                // catalogue is still noted below. The pointer is passed as a copy because t is
                // used afterwards.
                const bool neu = Titelsammlung.fuegeAn(t);
                if (neu && RealtimeDaten && t->Aktiv())
                    schritt([&] { AbonniereTitel(*RealtimeDaten, *t); });
                MerkeKatalog(t->Katalog);
                // Progress moves at every twentieth index: for indexes 0 to 45 it is reported at
                // 0, 20 and 40.
                if (i % 20 == 0 && Hauptfenster.Fortschritt)
                    schritt([&] { Hauptfenster.Fortschritt(static_cast<int>(i)); });
            }
        }
    }

    // A list without the magic (or none) still gets the news set-up, but the
    // title line only follows a load or a declined template.
    if (!fehler) newsEinrichten();
    if ((geladen || titelUeberspringen) && Hauptfenster.TitelInfoAktualisieren)
        schritt([] { Hauptfenster.TitelInfoAktualisieren(false); });
    if (geladen && vorlageInstalliert) {
        ZeigeMeldung(
            "Starten Sie nun am besten gleich unter 'Verwaltung' eine Datenpflege, um Tickhistorien zu erhalten.",
            meldung::OK);
        VorlageUebernommen = true;
    }
    if (Hauptfenster.VersteckeIsinHinweis) schritt([] { Hauptfenster.VersteckeIsinHinweis(); });
    // Saved after the loop, when the collection is complete; a save in between would write a list
    // with the later titles missing.
    if (speichern) SpeichereTitelliste();
}

void SpeichereTitelliste() {
    SanduhrAn uhr;
    // The list is handed over as a function, which builds it from Titelsammlung when called.
    titellistendatei::speichere(TitellistenPfad(), TitellistenKennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titelsammlung); });
}

}  // namespace vqx::TaiPanRTModul
