// "RealtimeDef.Dat": the magic "Kelmoran VQX RealDefs 01.00.00" and an array
// (1 to N) of the titles' AllPara arrays (1 to 50), through the core's title
// list file (replaced atomically; after a failed load the save asks first).
#include <algorithm>
#include <cmath>
#include <map>

#include "core/titelliste.h"
#include "dde/konversation.h"
#include "dde/modul.h"
#include "dde/vorabstart.h"
#include "platform/ansi.h"
#include "platform/ereignisse.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "platform/oledate.h"

namespace vqx::dde {

namespace {
// Positions 1 to 50 are allocated but not all are filled: 8 to 15 and 41 to 50, for example, keep
// the empty value that Wert::feld gives them. The highest position read back is 40.
constexpr std::int32_t AllParaGroesse = 50;

// The result is indexed from 0, unlike the outer array, which starts at 1. The reader fetches the
// parts as [0] to [3] in the order of the arguments.
Wert vier(Wert a, Wert b, Wert c, Wert d) { return Wert::feld(0, {std::move(a), std::move(b), std::move(c), std::move(d)}); }

// A stored value that no record can carry (NaN, infinity, a date outside
// the years 100 to 9999) marks a damaged entry.
[[noreturn]] void titellisteUeberlauf() { throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf"); }
float titellisteZahl(const Wert& w) {
    const float f = w.alsEinzel();
    if (!std::isfinite(f)) titellisteUeberlauf();
    return f;
}
double titellisteDatum(const Wert& w) {
    const double d = w.alsDoppel();
    if (!oleGueltig(d)) titellisteUeberlauf();
    return d;
}
}  // namespace

// The position numbers are the file format. LeseGespeicherteWerte reads the same numbers and the
// same order inside the nested arrays, so a change here needs the matching change there, and files
// already stored keep the old layout.
Wert clDDETitelObjekt::WriteAllProperties() const {
    // While a held state exists it is returned instead of the live members, so a save during a
    // pending edit or link test writes the title as it was before.
    if (gespeicherterStand_) return *gespeicherterStand_;
    Wert a = Wert::feld(1, AllParaGroesse);
    a[1] = Wert::text(TitelName);
    a[2] = Wert::text(TitelWKN);
    a[3] = Wert::text(TitelInfo);
    a[4] = CloseLink.wert();
    a[5] = VolumeLink.wert();
    a[6] = DateLink.wert();
    a[7] = TimeLink.wert();
    a[16] = Wert::ganz16(UseDate);
    a[17] = Wert::boolesch(UseVolume);
    a[18] = Wert::boolesch(UseTime);
    a[19] = Wert::boolesch(CalcVolumeDiff);
    a[20] = Wert::ganz32(TimeDiff);
    a[21] = Wert::text(DateiName);
    a[25] = vier(Wert::text(Dezimalzeichen), Wert::text(Tausenderzeichen), Wert::text(Datumzeichen),
                 Wert::text(Zeitzeichen));
    a[27] = Wert::boolesch(Aktiv);
    // Stored apart from Aktiv: on loading, recording resumes only if this was set and the
    // connection succeeds.
    a[28] = Wert::boolesch(schreiben_);
    a[30] = vier(Wert::einzel(WertClose), Wert::einzel(WertVolume), Wert::doppel(WertDatum), Wert::doppel(WertZeit));
    a[31] = vier(Wert::einzel(VorigerClose), Wert::einzel(VorigesVolume), Wert::doppel(VorigesDatum),
                 Wert::doppel(VorigeZeit));
    a[32] = vier(Wert::datum(ZeitpunktClose), Wert::datum(ZeitpunktVolume), Wert::datum(ZeitpunktDatum),
                 Wert::datum(ZeitpunktZeit));
    a[33] = vier(Wert::boolesch(NeuClose), Wert::boolesch(NeuVolume), Wert::boolesch(NeuDatum),
                 Wert::boolesch(NeuZeit));
    a[34] = Wert::ganz16(AktualisierungsMethode);
    a[35] = Wert::ganz32(PrüfIntervall);
    a[36] = Wert::feld(0, {Wert::doppel(AktStartzeit), Wert::doppel(AktEndzeit)});
    // The upper limit comes before the lower one here, whereas the dialog's Grenze array puts the
    // low one first.
    a[37] = Wert::feld(0, {Wert::doppel(CloseObergrenze), Wert::doppel(CloseUntergrenze),
                           Wert::doppel(VolumeObergrenze), Wert::doppel(VolumeUntergrenze),
                           Wert::einzel(MaxÄnderungProTick)});
    a[38] = Wert::datum(LetzterStempel);
    a[39] = Wert::boolesch(SaveNullUmsätze);
    a[40] = InitLink.wert();
    return a;
}

// Members are assigned one after another, so an exception midway leaves the object partly
// overwritten. LadeTitelliste therefore reads into a new title and adds it to the collection only
// afterwards.
void clDDETitelObjekt::LeseGespeicherteWerte(const Wert& a) {
    // The upper bound must reach 40 because a[40] is read last; the 50 positions written above
    // satisfy this, and so would a shorter array of 40.
    if (!a.istFeld() || a.untereGrenze() != 1 || a.obereGrenze() < 40)
        throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
    TitelName = a[1].alsText();
    TitelWKN = a[2].alsText();
    TitelInfo = a[3].alsText();
    CloseLink = DDELink(a[4]);
    VolumeLink = DDELink(a[5]);
    DateLink = DDELink(a[6]);
    TimeLink = DDELink(a[7]);
    // The absolute value in 64 bits: the most negative 32-bit number has none in 32.
    const std::int64_t gespeichert = a[16].alsGanz32();
    const std::int64_t quelle = gespeichert < 0 ? -gespeichert : gespeichert;
    // Checked before the narrowing to 16 bits: -1 becomes 1 and passes, while -32768 becomes 32768
    // and raises the overflow error.
    if (quelle > 32767) titellisteUeberlauf();
    UseDate = static_cast<std::int16_t>(quelle);
    UseVolume = a[17].alsBool();
    UseTime = a[18].alsBool();
    CalcVolumeDiff = a[19].alsBool();
    TimeDiff = a[20].alsGanz32();
    DateiName = a[21].alsText();
    const Wert& trenner = a[25];
    Dezimalzeichen = trenner[0].alsText();
    Tausenderzeichen = trenner[1].alsText();
    Datumzeichen = trenner[2].alsText();
    Zeitzeichen = trenner[3].alsText();
    // These flags have no position in the array; a title that has just been read starts with no
    // link marked active.
    CloseAktiv = VolumeAktiv = DateAktiv = TimeAktiv = false;
    WertClose = titellisteZahl(a[30][0]);
    WertVolume = titellisteZahl(a[30][1]);
    WertDatum = titellisteDatum(a[30][2]);
    WertZeit = titellisteDatum(a[30][3]);
    VorigerClose = titellisteZahl(a[31][0]);
    VorigesVolume = titellisteZahl(a[31][1]);
    VorigesDatum = titellisteDatum(a[31][2]);
    VorigeZeit = titellisteDatum(a[31][3]);
    ZeitpunktClose = titellisteDatum(a[32][0]);
    ZeitpunktVolume = titellisteDatum(a[32][1]);
    ZeitpunktDatum = titellisteDatum(a[32][2]);
    ZeitpunktZeit = titellisteDatum(a[32][3]);
    NeuClose = a[33][0].alsBool();
    NeuVolume = a[33][1].alsBool();
    NeuDatum = a[33][2].alsBool();
    NeuZeit = a[33][3].alsBool();
    AktualisierungsMethode = a[34].alsGanz16();
    PrüfIntervall = a[35].alsGanz32();
    // An interval of 0 is replaced by 60, the value a new title's entries start with.
    if (PrüfIntervall == 0) PrüfIntervall = 60;
    // If this position holds no array, the object keeps the start and end time it already had; the
    // limits at position 37 are treated the same way.
    if (a[36].istFeld()) {
        AktStartzeit = titellisteDatum(a[36][0]);
        AktEndzeit = titellisteDatum(a[36][1]);
    }
    if (a[37].istFeld()) {
        const Wert& g = a[37];
        CloseObergrenze = g[0].alsDoppel();
        CloseUntergrenze = g[1].alsDoppel();
        VolumeObergrenze = g[2].alsDoppel();
        VolumeUntergrenze = g[3].alsDoppel();
        // An array of four limits has the upper bound 3 and gets 100000; the five written above
        // have the upper bound 4, so g[4] is read.
        MaxÄnderungProTick = g.obereGrenze() > 3 ? g[4].alsEinzel() : 100000.0f;
    }
    LetzterStempel = titellisteDatum(a[38]);
    // An empty position counts as true, since reading it as a plain boolean could not tell "not
    // stored" from "no".
    SaveNullUmsätze = a[39].istLeer() ? true : a[39].alsBool();
    InitLink = DDELink(a[40]);
}

// Restores one title and connects it at once. LadeTitelliste calls LiesUndZeige directly instead,
// to put off the connections until the whole list is read.
void clDDETitelObjekt::ReadAllProperties(const Wert& a) {
    const auto [verbinden, schriebe] = LiesUndZeige(a);
    if (!verbinden) return;
    const bool verbunden = DDEVerbinden();
    WriteToFile(verbunden && schriebe);
    if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::DDEStatus, Aktiv ? "Aktiv" : "Inaktiv");
}

// Returns whether the title should be connected and whether it was recording. The title itself is
// left inactive and not recording, so the caller must act on the pair.
std::pair<bool, bool> clDDETitelObjekt::LiesUndZeige(const Wert& a) {
    // Every position is read before anything shows or connects: a title
    // that cannot be read gets neither a row nor an activation.
    LeseGespeicherteWerte(a);
    const bool warAktiv = a[27].alsBool();
    const bool schriebe = a[28].alsBool();

    schritt([&] {
        if (Hauptmodul::Anzeige.ZeileZufuegen)
            Hauptmodul::Anzeige.ZeileZufuegen(Hauptmodul::Zeilenschluessel(TitelWKN), TitelName, TitelWKN);
    });
    // A WKN that is no file name (a damaged or foreign file) waits inactive
    // until the user edits it.
    Aktiv = false;
    const bool verbinden = warAktiv && Hauptmodul::IstGueltigerDateiname(TitelWKN);
    WriteToFile(false);
    if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::DDEStatus, "Inaktiv");
    return {verbinden, schriebe};
}

namespace Hauptmodul {

// Replaces the collection in stages: read the file, release the old titles, read and show the new
// ones, then connect those that were active.
void LadeTitelliste() {
    if (DDEEndet) return;
    // The destructor resets the flag on every way out, including the early returns and exceptions.
    struct Ladezeit {
        Ladezeit() { TitellisteLaedt = true; }
        ~Ladezeit() { TitellisteLaedt = false; }
    } ladezeit;
    const std::string pfad = Titellistenpfad();
    try {
        if (!dateiExistiert(pfad)) schreibeAtomar(pfad, "");
        Wert liste;
        // Any other result returns before the old titles are released, so the present collection
        // stays as it is.
        if (titellistendatei::lese(pfad, Titellistenkennung, liste) !=
            titellistendatei::Ergebnis::Geladen)
            return;
        for (const auto& t : Titel.leere()) schritt([&] { t->Freigeben(); });
        schritt([] {
            if (Anzeige.LeereListe) Anzeige.LeereListe();
        });
        if (!liste.istFeld()) return;
        std::vector<Verbindeauftrag> gespeichert;
        std::string fehler;
        try {
            for (std::int32_t i = 1; i <= liste.obereGrenze(); ++i) {
                // Only position 2, the WKN, has to be reachable for the duplicate check. An array
                // from 1 to 2 passes here and is then rejected by LeseGespeicherteWerte.
                const Wert& para = liste[i];
                // A WKN taken already fails before the title shows or connects.
                if (!para.istFeld() || para.untereGrenze() > 2 || para.obereGrenze() < 2)
                    throw Laufzeitfehler(fehlernr::Typenkonflikt, "Typen unverträglich");
                if (Titel.enthaelt(para[2].alsText()))
                    throw Laufzeitfehler(
                        457,
                        "Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet");
                auto t = std::make_shared<clDDETitelObjekt>();
                const auto [verbinden, schriebe] = t->LiesUndZeige(para);
                // Added only after reading succeeded. If entry 3 of 5 fails, titles 1 and 2
                // remain, and 4 and 5 are not read.
                Titel.fuegeAn(t->TitelWKN, t);
                TitelAnmelden(*t);
                if (verbinden) gespeichert.push_back({t, schriebe});
            }
        } catch (const std::exception& e) {
            // What was read before stays and connects.
            TitellisteNichtGeladen = true;
            fehler = Fehlertext(e);
        }
        // Connected once all are read. A quit while a title waits for its
        // server ends the load there; nothing of it is saved.
        VerbindeTitel(gespeichert, true);
        // DDEEndet is tested again because the program may have begun to end while the titles were
        // connecting.
        if (!fehler.empty() && !DDEEndet)
            ZeigeSystemMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " + fehler);
    } catch (const std::exception& e) {
        // Reached by errors outside the reading loop, such as a failure to create the file or to
        // release the old titles.
        TitellisteNichtGeladen = true;
        if (!DDEEndet)
            ZeigeSystemMeldung("Fehler beim Laden der Titeldefinitionen aufgetreten: " +
                               Fehlertext(e));
    }
}

void SpeichereTitelliste() {
    titellistendatei::speichere(Titellistenpfad(), Titellistenkennung, TitellisteNichtGeladen,
                                [] { return titellistendatei::alsListe(Titel); });
}

}  // namespace Hauptmodul

}  // namespace vqx::dde
