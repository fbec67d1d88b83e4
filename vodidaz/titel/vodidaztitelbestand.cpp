/*
 * Lets the shared title manager work with the title list in VodidazModul by way of numbers. A
 * number is turned back into its title object on each call and checked against the list, so
 * numbers of removed titles lead nowhere. Objekt answers such a number with null, while methods
 * that cannot do without a title go through pflicht and throw. Changing a title, talking to the
 * feed and saving are separate calls, so the caller has to combine them.
 */
#include "vodidaz/titel/vodidaztitelbestand.h"

#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "core/titeldateien.h"
#include "platform/fehler.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {
// Compares the object itself, not its contents, so another title under the same ID does not count.
// The scan finds a title whose ID no longer matches the key it was added under.
bool titelImBestand(const std::shared_ptr<clTitelobjekt>& t) {
    if (M::Titel.finde(t->ID) == t) return true;
    for (const auto& x : M::Titel.reihe())
        if (x == t) return true;
    return false;
}

std::string basisname(clTitelobjekt& t) { return M::ErmittleDateiname(t, kursart::OhneDatei); }
}  // namespace

std::int32_t VodidazTitelbestand::IdVon(const std::shared_ptr<clTitelobjekt>& t) const {
    return nummern_.Nummer(t);
}

// An unknown key gives 0, which stands for no title.
std::int32_t VodidazTitelbestand::IdVonSchluessel(const std::string& schluessel) const {
    auto t = M::Titel.finde(schluessel);
    return t ? IdVon(t) : 0;
}

// The numbering can still know a title that has been removed from the list, hence the second test.
std::shared_ptr<clTitelobjekt> VodidazTitelbestand::Objekt(std::int32_t id) const {
    auto t = nummern_.Objekt(id);
    return t && titelImBestand(t) ? t : nullptr;
}

// For methods that need a title: a stale number becomes an error instead of a null access.
std::shared_ptr<clTitelobjekt> VodidazTitelbestand::pflicht(std::int32_t id) const {
    auto t = Objekt(id);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return t;
}

std::vector<std::int32_t> VodidazTitelbestand::Titel() const {
    std::vector<std::int32_t> ids;
    for (const auto& t : M::Titel.reihe()) ids.push_back(IdVon(t));
    return ids;
}

std::optional<vqx::titel::Titelzeile> VodidazTitelbestand::Zeile(std::int32_t id) const {
    auto t = Objekt(id);
    if (!t) return std::nullopt;
    vqx::titel::Titelzeile z;
    z.id = id;
    const std::string basis = basisname(*t);
    // "Muster" with the base name "MUS" gives "Muster (MUS)"; without a full name the base name
    // stands alone.
    z.Name = t->FullName.empty() ? basis : t->FullName + " (" + basis + ")";
    z.Symbol = t->Symbol;
    z.Boerse = t->Börsenplatz;
    z.Katalog = t->Katalog;
    z.Aktiv = t->Aktiv();
    z.BidAsk = t->BidAsk;
    return z;
}

// Tries the ID as key first. If nothing was removed, the position of the object gives the key it
// is really stored under. A number without a title is ignored.
void VodidazTitelbestand::Entferne(std::int32_t id) {
    auto t = Objekt(id);
    if (!t) return;
    if (M::Titel.entferne(t->ID)) return;
    const auto& reihe = M::Titel.reihe();
    for (std::size_t i = 0; i < reihe.size(); ++i)
        if (reihe[i] == t) {
            M::Titel.entferne(M::Titel.schluessel(i));
            // Leaves at once, because the removal has changed the sequence the loop runs over.
            return;
        }
}

// A stale number throws here, before the catalogue list is touched.
void VodidazTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) {
    pflicht(id)->Katalog = katalog;
    M::Kataloge.fuegeAn(katalog);
}

std::vector<std::string> VodidazTitelbestand::Kataloge() const { return M::Kataloge.namen(); }

void VodidazTitelbestand::EntferneKatalog(const std::string& name) { M::Kataloge.entferne(name); }

Wert VodidazTitelbestand::Sichere(std::int32_t id) const { return pflicht(id)->WriteAllPara(); }

void VodidazTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) {
    auto t = pflicht(id);
    // The saved fields may carry an older recording state. Putting the present one back keeps a
    // restore from switching the title on or off.
    const bool aktiv = t->Aktiv();
    t->ReadAllPara(felder);
    t->Aktiv(aktiv);
}

bool VodidazTitelbestand::Verbunden() const { return M::Verbunden; }

// Changes the title's two flags only. The feed hears of it through Abonniere or Kuendige.
void VodidazTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    auto t = pflicht(id);
    t->Aktiv(aktiv);
    t->BidAsk = bidAsk;
}

std::int32_t VodidazTitelbestand::Abonniere(std::int32_t id) {
    auto t = pflicht(id);
    // The same request whether or not the title records market depth.
    if (M::SendeTitelKommando(*t, " /actreal /flt") != 1)
        throw Laufzeitfehler(5, "Die Anforderung von " + t->ID + " wurde nicht angenommen.");
    return 0;
}

// Serves both ways of unsubscribing, which differ only in the parameters appended. The result is 0
// whether the command was sent or held back for the order book.
std::int32_t VodidazTitelbestand::kuendige(std::int32_t id, const char* zusatz) {
    auto t = pflicht(id);
    // The host's order book of this key lives on the same subscription.
    if (!M::Markttiefentitel.findeZeiger(t->ID)) M::SendeTitelKommando(*t, zusatz);
    return 0;
}

std::int32_t VodidazTitelbestand::Kuendige(std::int32_t id) { return kuendige(id, " /deactreal"); }

std::int32_t VodidazTitelbestand::KuendigeZumLoeschen(std::int32_t id) {
    return kuendige(id, " /deactreal /flt");
}

void VodidazTitelbestand::TitelInfoAktualisieren() {
    if (M::Anzeige.TitelInfoAktualisieren) M::Anzeige.TitelInfoAktualisieren();
}

// Folder and file name are joined as they are, so the folder has to end with its separator.
std::string VodidazTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t k) {
    auto t = pflicht(id);
    return M::ErmittleTitelordner(*t) + M::ErmittleDateiname(*t, k);
}

std::vector<std::int32_t> VodidazTitelbestand::Hauptkursarten() const {
    return {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen};
}

// Gives twenty kinds for every title, whether it records depth or not: bid 1, ask 1, bid 2, ask 2
// and so on up to level 10.
std::vector<std::int32_t> VodidazTitelbestand::Tiefenkursarten(std::int32_t) const {
    std::vector<std::int32_t> arten;
    for (std::int32_t n = 1; n <= 10; ++n) {
        arten.push_back(kursart::GeldTiefe(n));
        arten.push_back(kursart::BriefTiefe(n));
    }
    return arten;
}

std::string VodidazTitelbestand::Katalogordner(const std::string& katalog) {
    return vqx::ErmittleTitelordner(M::Datenordner, katalog);
}

// The source folder comes from the title as it stands, so the file has to be moved before
// SetzeKatalog changes the catalogue.
bool VodidazTitelbestand::VerschiebeTickdatei(std::int32_t id, std::int32_t k, const std::string& ziel) {
    auto t = pflicht(id);
    // The namespace is needed: inside the class the plain name would find this method and hide the
    // free function.
    return vqx::VerschiebeTickdatei(M::ErmittleTitelordner(*t), Katalogordner(ziel), M::ErmittleDateiname(*t, k),
                                    " (" + basisname(*t) + ")");
}

// Covers the 4 main and 20 depth kinds, so depth files recorded under earlier settings are
// included even if the title no longer records depth.
std::int32_t VodidazTitelbestand::LoescheTickdateien(std::int32_t id) {
    auto t = pflicht(id);
    std::vector<std::int32_t> arten = Hauptkursarten();
    for (std::int32_t k : Tiefenkursarten(id)) arten.push_back(k);
    return vqx::LoescheTickdateien(M::ErmittleTitelordner(*t), arten,
                                   [&t](std::int32_t k) { return M::ErmittleDateiname(*t, k); });
}

// The header is built in a callback from the title's present data and the price kind.
void VodidazTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t k, clDateiIO& datei) {
    auto t = pflicht(id);
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { M::BaueTickdateikopf(kopf, *t, k); });
}

void VodidazTitelbestand::ErneuereKopfdaten(std::int32_t id) {
    auto t = pflicht(id);
    // Symbol "ABC" with type number 2 and market number 5 gives "ABC@2@5".
    const std::string kontrakt =
        t->Symbol + "@" + std::to_string(t->TypNr) + "@" + std::to_string(t->BörsenplatzNr);
    // Only the four main kinds are renewed, each file as a step of its own; depth files keep their
    // header.
    for (std::int32_t k : Hauptkursarten())
        schritt([&] { ErneuereKontraktfelder(Tickdateipfad(id, k), "Vodidaz", kontrakt); });
}

void VodidazTitelbestand::Speichere() { M::SpeichereTitelliste(); }

void VodidazTitelbestand::NeueStatusMeldung(const std::string& text) { M::NeueStatusMeldung(text); }

// Created on the first call and shared from then on. The numbers are valid only within one store,
// and BearbeiteTitel fetches it here again to resolve a number the window was given.
VodidazTitelbestand& VodidazTitel() {
    static VodidazTitelbestand bestand;
    return bestand;
}

}  // namespace vqx::vodidaz
