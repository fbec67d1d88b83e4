#include "ib/titel/ibtitelbestand.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/programm.h"
#include "core/tickfile/dateiio.h"
#include "ib/feed/hauptfensterlogik.h"
#include "ib/kern/ibdateinamen.h"
#include "ib/kern/ibprotokoll.h"
#include "ib/kern/ibtickdatei.h"
#include "ib/kern/ibtickdateiverwaltung.h"
#include "ib/kern/ibtitelliste.h"
#include "ib/kern/optionen.h"
#include "platform/dateien.h"
#include "platform/fehler.h"

namespace vqx::titel {

namespace {
// The bytes of the header that carry the contract: Quelle and Kontrakt.
constexpr std::size_t KontraktVon = 556;
constexpr std::size_t KontraktBis = 666;  // exclusive

tws::TwsControl& control() {
    auto* h = IBModul::Hauptfenster();
    if (!h || !h->HatControl()) throw Laufzeitfehler(91, "Objektvariable nicht festgelegt");
    return h->IBControl();
}

// Rewrites Quelle and Kontrakt of one tick file in place: only those 110
// bytes are written, so records appended meanwhile stay as they are; they lie
// inside one disk sector, so an interrupted write cannot leave half of them.
// Returns the bytes they held, empty when the file was left alone.
std::vector<std::uint8_t> erneuereKontrakt(const std::string& pfad, const clTitelobjekt& t,
                                           std::int32_t kursart) {
    clDateiIO datei;
    datei.OpenFile(pfad);
    if (datei.FileSize() < KopfLaenge) return {};
    datei.SeekAbsolute(0);
    const auto alt = datei.ReadHeader(static_cast<std::int32_t>(KopfLaenge));
    Tickdateikopf kopf = Tickdateikopf::ausBytes(alt.data(), alt.size());
    if (!kopf.hatKennung()) return {};
    IBModul::SetzeKontraktfelder(kopf, static_cast<std::int16_t>(kursart), t);
    const auto neu = kopf.alsBytes();
    datei.SeekAbsolute(static_cast<std::int64_t>(KontraktVon));
    datei.WriteRaw(neu.data() + KontraktVon, KontraktBis - KontraktVon);
    datei.CloseFile();
    return std::vector<std::uint8_t>(alt.begin() + KontraktVon, alt.begin() + KontraktBis);
}

// Puts the contract bytes a rewrite replaced back.
void stelleKontraktWiederHer(const std::string& pfad, const std::vector<std::uint8_t>& alt) {
    clDateiIO datei;
    datei.OpenFile(pfad);
    datei.SeekAbsolute(static_cast<std::int64_t>(KontraktVon));
    datei.WriteRaw(alt.data(), alt.size());
    datei.CloseFile();
}
}  // namespace

std::shared_ptr<clTitelobjekt> IBTitelbestand::Objekt(std::int32_t id) {
    auto t = IBModul::Titelsammlung.finde(id);
    if (!t) throw Laufzeitfehler(5, "Ungültiger Prozeduraufruf oder ungültiges Argument");
    return t;
}

std::vector<std::int32_t> IBTitelbestand::Titel() const {
    std::vector<std::int32_t> ids;
    for (const auto& t : IBModul::Titelsammlung.reihe()) ids.push_back(t->id);
    return ids;
}

std::optional<Titelzeile> IBTitelbestand::Zeile(std::int32_t id) const {
    auto t = IBModul::Titelsammlung.finde(id);
    if (!t) return std::nullopt;
    Titelzeile z;
    z.id = t->id;
    z.Name = IBModul::ErmittleDateiname(*t, IBModul::kursart::Basisname);
    z.Symbol = t->Symbol;
    z.Boerse = t->Börsenplatz;
    z.Katalog = t->Katalog;
    z.Aktiv = t->Aktiv();
    z.BidAsk = t->BidAsk;
    z.Prioritaet = t->BackfillPrioritaet;
    return z;
}

void IBTitelbestand::Entferne(std::int32_t id) { IBModul::Titelsammlung.entferne(id); }

void IBTitelbestand::SetzeKatalog(std::int32_t id, const std::string& katalog) { Objekt(id)->Katalog = katalog; }

std::vector<std::string> IBTitelbestand::Kataloge() const { return IBModul::Katalogsammlung.namen(); }

void IBTitelbestand::EntferneKatalog(const std::string& name) { IBModul::Katalogsammlung.entferne(name); }

Wert IBTitelbestand::Sichere(std::int32_t id) const { return Objekt(id)->WriteAllPara(); }

void IBTitelbestand::StelleWiederHer(std::int32_t id, const Wert& felder) {
    auto t = Objekt(id);
    const bool aktiv = felder[7].alsBool();
    t->ReadAllPara(felder);
    t->setzeAktiv(aktiv);
}

bool IBTitelbestand::Verbunden() const {
    auto* h = IBModul::Hauptfenster();
    return h && h->HatControl() && !h->IBControl().connectionTime().empty();
}

void IBTitelbestand::SetzeAufzeichnung(std::int32_t id, bool aktiv, bool bidAsk) {
    auto t = Objekt(id);
    t->setzeAktiv(aktiv);
    t->BidAsk = bidAsk;
}

std::int32_t IBTitelbestand::Abonniere(std::int32_t id) {
    auto t = Objekt(id);
    control();  // no control: an error, as the subscription itself would raise
    return IBModul::AbonniereKurse(*t);
}

std::int32_t IBTitelbestand::Kuendige(std::int32_t id) {
    auto t = Objekt(id);
    auto& c = control();
    t->EndeAbo();
    c.cancelMktData(t->id);
    if (!t->UseMarkttiefe) return 1;
    c.cancelMktDepth(t->id, false);
    return 2;
}

void IBTitelbestand::TitelInfoAktualisieren() {
    if (IBModul::Anbindung.TitelInfoAktualisieren) IBModul::Anbindung.TitelInfoAktualisieren(false);
}

std::string IBTitelbestand::Tickdateipfad(std::int32_t id, std::int32_t kursart) {
    auto t = Objekt(id);
    return IBModul::ErmittleTitelordner(*t) + IBModul::ErmittleDateiname(*t, kursart);
}

std::vector<std::int32_t> IBTitelbestand::Hauptkursarten() const { return {1, 2, 3, 4, 5, 6}; }

std::vector<std::int32_t> IBTitelbestand::Tiefenkursarten(std::int32_t) const {
    std::vector<std::int32_t> arten;
    for (int ebene = 1; ebene <= 10; ++ebene) {
        arten.push_back(IBModul::kursart::BidTiefe(ebene));
        arten.push_back(IBModul::kursart::AskTiefe(ebene));
    }
    return arten;
}

bool IBTitelbestand::VerschiebeTickdatei(std::int32_t id, std::int32_t kursart, const std::string& ziel) {
    return IBModul::VerschiebeTickdatei(*Objekt(id), kursart, ziel);
}

std::int32_t IBTitelbestand::LoescheTickdateien(std::int32_t id) {
    return IBModul::LoescheTickdateien(*Objekt(id));
}

void IBTitelbestand::SchreibeKopf(std::int32_t id, std::int32_t kursart, clDateiIO& datei) {
    auto t = Objekt(id);
    datei.WriteNewHeader([&](Tickdateikopf& kopf) { IBModul::BaueTickdateikopf(kopf, *t, kursart); });
}

void IBTitelbestand::ErneuereKopfdaten(std::int32_t id) {
    auto t = Objekt(id);
    const std::string ordner = IBModul::ErmittleTitelordner(*t);
    // The headers rewritten so far: a file that fails puts them back, so no
    // file of the title is left with a contract the title does not have.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> erneuert;
    try {
        for (std::int32_t k : {IBModul::kursart::Bezahlt, IBModul::kursart::Brief,
                               IBModul::kursart::Geld, IBModul::kursart::BAVolumen}) {
            if (auto pfad = IBModul::FindeTickdatei(ordner, IBModul::ErmittleDateiname(*t, k))) {
                auto alt = erneuereKontrakt(*pfad, *t, k);
                if (!alt.empty()) erneuert.emplace_back(*pfad, std::move(alt));
            }
        }
    } catch (...) {
        for (const auto& [pfad, alt] : erneuert) {
            const std::string& p = pfad;
            const auto& a = alt;
            schritt([&] { stelleKontraktWiederHer(p, a); });
        }
        throw;
    }
}

void IBTitelbestand::Speichere() { IBModul::SpeichereTitelliste(); }

void IBTitelbestand::NeueStatusMeldung(const std::string& text) { IBModul::NeueStatusMeldung(text); }

std::string IBTitelbestand::Kontenordner() const {
    if (!IBModul::Optionen.KontenDatenSpeicherOrdner.empty()) return mitTrenner(IBModul::Optionen.KontenDatenSpeicherOrdner);
    return mitTrenner(IBModul::Datenordner) + "Kontodaten/";
}

bool IBTitelbestand::KontenAufzeichnen() const { return IBModul::Optionen.KontenDatenAufzeichnen; }

bool IBTitelbestand::KontotitelVorhanden() const {
    auto* h = IBModul::Hauptfenster();
    return h && !h->Kontotitel.empty();
}

IBTitelbestand& IBTitel() {
    static IBTitelbestand bestand;
    return bestand;
}

}  // namespace vqx::titel
