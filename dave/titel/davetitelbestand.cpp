/*
 * Gives title management by number access to rec_dave's collection, files, subscriptions and
 * options. Objekt turns a number into its title and rejects one that has left the collection; the
 * methods that take a number go through it, directly or by way of Zeile's catch. Folders follow
 * from the title's current Katalog and subscription lines from its current symbol and exchange, so
 * the order of changes matters. UebernehmeTitelaenderung shows that order for an edit: cancel,
 * change, rename the key, renew the headers, subscribe, save.
 */
#include "dave/titel/davetitelbestand.h"

#include <unistd.h>

#include <cmath>

#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "core/titeldateien.h"
#include "dave/hauptfensterlogik.h"
#include "dave/modul.h"
#include "dave/protokoll.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/text.h"

namespace vqx::dave {

namespace M = DaveModul;

// Throws error 5 for an unknown number and for a removed title alike. The returned shared pointer
// keeps the title alive while the caller works with it, even if it leaves the collection
// meanwhile.
std::shared_ptr<clTitelobjekt> DaveTitelbestand::Objekt(std::int32_t id) const {
    auto t = nummern_.Objekt(id);
    // Only a title still in the collection counts.
    if (t) {
        const auto& reihe = M::Titelsammlung.reihe();
        if (std::find(reihe.begin(), reihe.end(), t) == reihe.end()) t.reset();
    }
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return t;
}

std::int32_t DaveTitelbestand::IdVon(const std::shared_ptr<clTitelobjekt>& t) const {
    return nummern_.Nummer(t);
}

std::vector<std::int32_t> DaveTitelbestand::Titel() const {
    std::vector<std::int32_t> ids;
    for (const auto& t : M::Titelsammlung.reihe()) ids.push_back(IdVon(t));
    return ids;
}

// Here a missing title is an ordinary result: the error from Objekt becomes an empty optional, so
// a caller can ask with an outdated number.
std::optional<titel::Titelzeile> DaveTitelbestand::Zeile(std::int32_t id) const {
    std::shared_ptr<clTitelobjekt> t;
    try {
        t = Objekt(id);
    } catch (const Laufzeitfehler&) {
        return std::nullopt;
    }
    titel::Titelzeile z;
    z.id = id;
    // For a title without a name this shows the base of its file names. The call also stores that
    // base in Dateiname if it was still empty, which fixes the file names from then on.
    z.Name = t->TitelName.empty() ? M::ErmittleDateiname(*t, M::kursart::OhneDatei) : t->TitelName;
    z.Symbol = t->Symbol;
    z.Boerse = t->Börsenplatz;
    z.Katalog = t->Katalog;
    z.Aktiv = t->Aktiv();
    z.BidAsk = t->BidAsk;
    z.Prioritaet = t->BackfillPrioritaet;
    return z;
}

void DaveTitelbestand::Entferne(std::int32_t id) {
    auto t = Objekt(id);
    M::Titelsammlung.entferne(t->id);
}

// Changes the field only and moves no file. VerschiebeTickdatei takes its source folder from the
// old value, so files have to be moved before this call.
void DaveTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) {
    Objekt(id)->Katalog = katalog;
}

std::vector<std::string> DaveTitelbestand::Kataloge() const { return M::Katalogsammlung.namen(); }

void DaveTitelbestand::EntferneKatalog(const std::string& name) {
    M::Katalogsammlung.entferne(name);
}

Wert DaveTitelbestand::Sichere(std::int32_t id) const { return Objekt(id)->WriteAllPara(); }

void DaveTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) {
    Objekt(id)->ReadAllPara(felder);
}

bool DaveTitelbestand::Verbunden() const {
    SinoSocket* s = M::daveSock();
    return s && s->State() == sockzustand::Verbunden;
}

void DaveTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    auto t = Objekt(id);
    t->setzeAktiv(aktiv);
    t->BidAsk = bidAsk;
}

// Tests only that a socket exists, not its state. Failure is reported by exception; the return
// value is 0 in every other case.
std::int32_t DaveTitelbestand::Abonniere(std::int32_t id) {
    auto t = Objekt(id);
    SinoSocket* s = M::daveSock();
    if (!s)
        throw Laufzeitfehler(sockfehler::FalscherZustand,
                             "Falscher Protokoll- oder Verbindungszustand");
    M::AbonniereKurse(*t);
    return 0;
}

std::int32_t DaveTitelbestand::Kuendige(std::int32_t id) {
    auto t = Objekt(id);
    SinoSocket* s = M::daveSock();
    if (!s)
        throw Laufzeitfehler(sockfehler::FalscherZustand,
                             "Falscher Protokoll- oder Verbindungszustand");
    // The line is built from the current symbol and exchange, so cancelling must come before
    // either is changed. If qtsZeile yields no line, nothing is sent, but the title still counts
    // as unsubscribed.
    if (auto z = qtsZeile(t->Symbol, t->Börsenplatz, "OFF")) s->SendData(*z);
    t->AboBeendet();
    return 0;
}

void DaveTitelbestand::TitelInfoAktualisieren() {
    if (M::Anzeige.TitelInfoAktualisieren) M::Anzeige.TitelInfoAktualisieren(false);
}

std::string DaveTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t kursart) {
    auto t = Objekt(id);
    return M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, kursart);
}

std::vector<std::int32_t> DaveTitelbestand::Hauptkursarten() const { return {1, 2, 3, 4, 5}; }

std::vector<std::int32_t> DaveTitelbestand::Tiefenkursarten(std::int32_t id) const {
    return M::Tiefenkursarten(*Objekt(id));
}

bool DaveTitelbestand::VerschiebeTickdatei(std::int32_t id, std::int32_t kursart,
                                           const std::string& ziel) {
    auto t = Objekt(id);
    const std::string quelle = M::ErmittleTitelordner(*t);
    // The target catalogue is set in a copy, so the same function finds both folders while the
    // title itself keeps its old catalogue. The caller enters the new one through SetzeKatalog.
    clTitelobjekt kopie = *t;
    kopie.Katalog = ziel;
    const std::string zielordner = M::ErmittleTitelordner(kopie);
    return vqx::VerschiebeTickdatei(quelle, zielordner, M::ErmittleDateiname(*t, kursart),
                                    " (" + M::ErmittleDateiname(*t, M::kursart::OhneDatei) + ")");
}

std::int32_t DaveTitelbestand::LoescheTickdateien(std::int32_t id) {
    return M::LoescheTickdateien(*Objekt(id));
}

// Uses the same header builder as the tick writer, so a header written here has the same fields as
// one in a newly made file.
void DaveTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) {
    auto t = Objekt(id);
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, *t, kursart); });
}

void DaveTitelbestand::ErneuereKopfdaten(std::int32_t id) {
    auto t = Objekt(id);
    // Each kind is a step of its own, so trouble with one file does not keep the others from being
    // renewed. Position and the depth kinds are not included.
    for (std::int32_t k :
         {M::kursart::Bezahlt, M::kursart::Brief, M::kursart::Geld, M::kursart::BAVolumen})
        schritt([&] {
            // The text must have the form SetzeKontraktfelder writes: symbol ABC and exchange XYZ
            // give "ABC;XYZ;;".
            ErneuereKontraktfelder(M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, k), "dave",
                                   t->Symbol + ";" + t->Börsenplatz + ";;");
        });
}

void DaveTitelbestand::Speichere() { M::SpeichereTitelliste(); }

void DaveTitelbestand::NeueStatusMeldung(const std::string& text) { M::NeueStatusMeldung(text); }

std::string DaveTitelbestand::Kontenordner() const { return M::Datenordner + "Kontodaten/"; }

bool DaveTitelbestand::KontenAufzeichnen() const { return M::Optionen.KontenDatenAufzeichnen; }

bool DaveTitelbestand::KontotitelVorhanden() const { return !M::Positionstitel.empty(); }

DaveTitelbestand& DaveTitel() {
    // One instance for the whole program, made on first use, so all callers share the same numbers
    // for titles.
    static DaveTitelbestand bestand;
    return bestand;
}

// Returns a message if the edit is refused, otherwise an empty optional. The test for duplicates
// comes before any change, so a refused edit leaves title and subscription as they were.
std::optional<std::string> UebernehmeTitelaenderung(DaveTitelbestand& b, std::int32_t id,
                                                    const Titelaenderung& neu) {
    auto t = b.Objekt(id);
    const bool warAktiv = t->Aktiv();
    const std::string symbol = trimme(neu.Symbol), boerse = trimme(neu.Börsenplatz);
    const std::string schluessel = clTitelobjekt::Schluessel(symbol, boerse);
    // Finding the edited title itself is no conflict: that happens when symbol and exchange stay
    // the same.
    if (auto anderer = M::Titelsammlung.finde(schluessel); anderer && anderer != t)
        return "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!";
    // Only the edited title leaves and rejoins the subscriptions.
    if (warAktiv) schritt([&] { b.Kuendige(id); });
    t->Symbol = symbol;
    t->Börsenplatz = boerse;
    t->StartZeit = M::NurUhrzeit(neu.StartZeit);
    t->UseMarkttiefe = neu.UseMarkttiefe;
    t->NegativeWerteErlaubt = neu.NegativeWerteErlaubt;
    // kMinute / 60 is one second in the unit of ZeitKorrektur: 120 seconds become two kMinute.
    t->ZeitKorrektur = neu.ZeitkorrekturSekunden * (kMinute / 60);
    t->KeinNullVolumen = neu.KeinNullVolumen;
    t->BackfillPrioritaet = neu.BackfillPrioritaet;
    // The quote lines of the new symbol find the title at once.
    M::Titelsammlung.benenneUm(t->id, schluessel);
    // Needs the new symbol and exchange in the title. A stored Dateiname keeps the files under
    // their old names; only the contract fields inside them change.
    b.ErneuereKopfdaten(id);
    if (warAktiv) {
        try {
            b.Abonniere(id);
        } catch (const std::exception&) {
            // A failed subscription does not undo the edit: the title keeps its new values, is
            // switched off and is saved in that state.
            t->setzeAktiv(false);
            t->BidAsk = false;
        }
    }
    schritt([&] { b.Speichere(); });
    return std::nullopt;
}

}  // namespace vqx::dave
