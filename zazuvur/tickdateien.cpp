// The tick handlers, the tick writer and the names, folders and headers of
// rec_zazuvur's tick files.
#include <cmath>

#include "core/dateinamen.h"
#include "core/tickfile/tickschreiber.h"
#include "core/titeldateien.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "zazuvur/modul.h"
#include "zazuvur/titelobjekt.h"

namespace vqx::zazuvur::ZazuvurModul {

namespace {

namespace T = titeldef;

constexpr std::pair<std::int32_t, std::string_view> kArten[] = {
    {kursart::Geld, "-G"}, {kursart::Brief, "-B"}};
// Every kind from -199 to -100 is ask depth, every kind of -200 or less bid depth.
constexpr Suffixtabelle kSuffixe{kArten, "-BMT", "-GMT", 0};

// The texts after the display name and after the description of a kind.
struct Kursarttexte {
    std::string anzeige;
    std::string beschreibung;
};
Kursarttexte texte(std::int32_t k) {
    if (k == kursart::Geld) return {", Geld", ", Geld"};
    if (k == kursart::Brief) return {", Brief", ", Brief"};
    if (k <= -200) {
        const std::string n = std::to_string(-200 - static_cast<std::int64_t>(k));
        return {", -GMT" + n, ", Geld Markttiefe " + n};
    }
    if (k <= -100) {
        const std::string n = std::to_string(-100 - k);
        return {", -BMT" + n, ", Brief Markttiefe " + n};
    }
    return {};
}

// The back-fills' holds of live trades (a handful at most).
std::vector<Handelshalt*> g_halte;

// rec_zazuvur keeps no status log: what the writer would report is dropped
// (the tick is lost, as with any failed write of this edition), all but the
// seam's count of live trades left out as copies of what a back-fill wrote
// or kept undecided, and what keeping the file in time order did, which go
// to the status line: a tick is never left out or moved unsaid.
class Schreibmeldung final : public Meldungsziel {
  public:
    explicit Schreibmeldung(const std::string& pfad) : pfad_(pfad) {}
    void NeueStatusMeldung(const std::string& text, bool) override {
        if (IstNahtMeldung(pfad_, text) ||
            text.rfind("Ticks für " + pfad_ + " in Zeitfolge gehalten: ", 0) == 0)
            MeldeStatus(text);
    }

  private:
    const std::string& pfad_;
};

// The junction of the title's stream in the file of a kind; the back-fill
// writes trades only.
Nahtstelle* nahtstelle(const Wert& TitelDef, std::int32_t Kursart) {
    if (Kursart != kursart::Bezahlt || Titelobjekte.leer()) return nullptr;
    const auto* o = Titelobjekte.finde(BildeTitelschluessel(TitelDef));
    return o && *o ? &(*o)->NahtBezahlt : nullptr;
}

// What a recording title's records are held to: its stream's records keep
// the file in time order by the source's running time (a record behind the
// file's end is the source's copy of a stored one, or goes in with the end's
// stamp). Empty for a title that does not record.
Quellzeitrahmen quellzeitrahmen(const Wert& TitelDef) {
    if (Titelobjekte.leer()) return {};
    const auto* o = Titelobjekte.finde(BildeTitelschluessel(TitelDef));
    return o && *o && (*o)->Abonniert ? Quellzeitlauf.rahmen() : Quellzeitrahmen{};
}

// The check of a stored header, run before every tick: a file of another
// kind takes nothing, a header without the source fields gets them.
Kopfpruefung pruefeKopf(Tickdateikopf& kopf, std::int32_t k, const Wert& TitelDef) {
    if (!kopf.hatKennung()) return Kopfpruefung::Ablehnen;
    if (kopf.Quelle[0] != '\0') return Kopfpruefung::Lassen;
    SetzeKontraktfelder(kopf, static_cast<std::int16_t>(k), TitelDef);
    return Kopfpruefung::Schreiben;
}

bool kopfMoeglich(const Wert& TitelDef, std::int32_t k) {
    try {
        Tickdateikopf probe;
        BaueTickdateikopf(probe, TitelDef, k);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void verarbeite(std::int32_t k, bool filter, const std::string& key, const std::string& symbolNr,
                float kurs, float volumen, double zeit) {
    if (filter && volumen == 0) return;
    Wert* t = Titeldefinitionen.finde("K" + key);
    if (Hauptfensteranzeige* f = Hauptfenster()) {
        schritt([&] { f->ZaehleKurs(); });
        if (t) schritt([&] { f->Protokolleintrag(*t, k, symbolNr, kurs, volumen, zeit); });
    }
    if (t) SchreibeTick(*t, k, key, kurs, volumen, zeit);
}

}  // namespace

void VerarbeiteTickBezahlt(const std::string& Key, const std::string& SymbolNr, float Kurs,
                           float Volume, double Zeit) {
    verarbeite(kursart::Bezahlt, Optionen.ZazuvurBezahlt, Key, SymbolNr, Kurs, Volume, Zeit);
}

void VerarbeiteTickGeld(const std::string& Key, const std::string& SymbolNr, float Kurs,
                        float Volume, double Zeit) {
    verarbeite(kursart::Geld, Optionen.ZazuvurAndere, Key, SymbolNr, Kurs, Volume, Zeit);
}

void VerarbeiteTickBrief(const std::string& Key, const std::string& SymbolNr, float Kurs,
                         float Volume, double Zeit) {
    verarbeite(kursart::Brief, Optionen.ZazuvurAndere, Key, SymbolNr, Kurs, Volume, Zeit);
}

double WendeMitternachtsregelAn(double stempel, double jetzt) {
    if (stempel >= 1.0) return stempel;
    const double D = std::floor(jetzt);
    const double T = jetzt - D;
    if (stempel > 0.666 && T < 0.375) return D - 1 + stempel;
    if (stempel < 0.05 && T > 0.95) return D + 1 + stempel;
    return D + stempel;
}

bool SatzSchreibbar(const Tickdatensatz& s) {
    return istSchreibbar(s) && std::isfinite(s.Volumen);
}

Handelshalt* FindeHandelshalt(const std::string& Key) {
    for (Handelshalt* h : g_halte)
        if (gleichOhneFall(h->Key, Key)) return h;
    return nullptr;
}

HalteHandel::HalteHandel(const std::string& Key) {
    halt_.Key = Key;
    g_halte.push_back(&halt_);
}

HalteHandel::~HalteHandel() { std::erase(g_halte, &halt_); }

void SchreibeTick(Wert& TitelDef, std::int32_t Kursart, const std::string& Key, float Kurs,
                  float Volume, double Zeit) {
    try {
        const double jetzt = oleJetzt();
        const Tickdatensatz satz{WendeMitternachtsregelAn(Zeit, jetzt), Kurs, Volume};
        if (!SatzSchreibbar(satz)) return;
        // A time of day the PC's date completed into the future says nothing
        // of the source's time, nor does a subscription's quote in force: taken
        // as the running time's first stamp, an old one would move the
        // stream's next records back to it.
        using Herkunft = Quellzeit::Herkunft;
        const bool zukunft = Zeit < 1.0 && satz.Zeitpunkt > jetzt + 1.0 / 24;
        if (!KursBeimAbo)
            Quellzeitlauf.nimm(satz.Zeitpunkt,
                               std::hash<std::string>{}(Sammlung<int>::Vergleichsform(Key)),
                               zukunft ? Herkunft::InDieZukunftErgaenzt : Herkunft::Titel);
        if (Kursart == kursart::Bezahlt && !g_halte.empty())
            if (Handelshalt* h = FindeHandelshalt(BildeTitelschluessel(TitelDef))) {
                if (h->Saetze.size() < HoechsteGehalteneHandel)
                    h->Saetze.push_back(satz);
                else
                    ++h->Verworfen;
                return;
            }
        SchreibeSaetze(TitelDef, Kursart, Key, {&satz, 1});
    } catch (...) {
        // The tick is lost; nothing is reported.
    }
}

bool SchreibeSaetze(Wert& TitelDef, std::int32_t Kursart, const std::string& Key,
                    std::span<const Tickdatensatz> saetze) {
    if (saetze.empty()) return true;
    try {
        std::string name;
        if (Kursart >= 0 && TitelDef[T::Dateinamen].istFeld()) {
            const std::string gemerkt = TitelDef[T::Dateinamen][Kursart].alsText();
            if (gemerkt.size() > 4) name = gemerkt;
        }
        if (name.empty()) {
            // What names the file and fills its header is checked before the
            // writer makes the file: a title that cannot build them would
            // leave an empty file and lose every tick.
            try {
                Tickdateikopf probe;
                BaueTickdateikopf(probe, TitelDef, Kursart);
                // The cache lives in the collection's entry, so filling it
                // keeps the title's place there.
                name = ErmittleDateiname(TitelDef, Kursart);
            } catch (const std::exception& e) {
                MeldeTitelfehler(Key, e);
                return false;
            }
        }
        TickZiel ziel;
        ziel.pfad = ErmittleTitelordner(TitelDef) + name;
        const Wert& t = TitelDef;
        ziel.kopf = [&t, Kursart](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, Kursart); };
        // No once-per-run mark: magic and source fields are looked at every tick.
        ziel.geprueft = nullptr;
        ziel.pruefeKopf = [&t, Kursart](Tickdateikopf& kopf) { return pruefeKopf(kopf, Kursart, t); };
        ziel.satz = [&] { return saetze.front(); };
        ziel.naht = nahtstelle(TitelDef, Kursart);
        ziel.quellzeit = quellzeitrahmen(TitelDef);
        Schreibmeldung meldung(ziel.pfad);
        bool geschrieben = vqx::SchreibeTick(ziel, meldung);
        if (!geschrieben) {
            // The catalogue folder was removed while we ran: it is made again.
            const std::string ordner = ziel.pfad.substr(0, ziel.pfad.rfind('/') + 1);
            if (!ordnerExistiert(ordner)) {
                VergissKatalogordner(ordner);
                ziel.pfad = ErmittleTitelordner(TitelDef) + name;
                geschrieben = vqx::SchreibeTick(ziel, meldung);
            }
        }
        if (!geschrieben || saetze.size() == 1) return geschrieben;
        // The rest in one append: the file was looked at with the first.
        bool geprueft = true;
        const TickStapelZiel rest{ziel.pfad, ziel.kopf, &geprueft, false, ziel.naht,
                                  ziel.quellzeit};
        return vqx::SchreibeTicks(rest, saetze.data() + 1, saetze.size() - 1, meldung);
    } catch (...) {
        return false;
    }
}

// ---- Names, folders, headers -----------------------------------------------------------

std::string BereinigeDateiname(std::string_view text) { return vqx::BereinigeDateiname(text); }

std::string BereinigeOrdnername(std::string_view text) {
    return vqx::BereinigeOrdnername(text, KatalognamenZeichen);
}

std::string ErmittleDateiname(Wert& TitelDef, std::int32_t Kursart) {
    std::string name = Element(TitelDef, T::WKN) + KursartSuffix(kSuffixe, Kursart);
    if (Schalter(TitelDef, T::PlatzImDateinamen))
        name += "-CONSOR-" + Element(TitelDef, T::Handelsplatz);
    else
        name += "-CONSOR" + Element(TitelDef, T::SymbolNr);
    // Id and place come from the API or the list file: cleaned like the rest.
    name = BereinigeDateiname(name) + ".VQX";
    // Only a name whose title also fills the file's header is kept: the
    // writer checks the header where it finds no name, before any file is made.
    if (Kursart >= 0 && kopfMoeglich(TitelDef, Kursart)) {
        Wert& cache = TitelDef[T::Dateinamen];
        if (!cache.istFeld()) cache = Wert::feld(0, std::vector<Wert>(3, Wert::text("")));
        cache[Kursart] = Wert::text(name);
    }
    return name;
}

std::string ErmittleTitelordner(const Wert& TitelDef) {
    return vqx::ErmittleTitelordner(Datenordner, Element(TitelDef, T::Katalog));
}

void BaueTickdateikopf(Tickdateikopf& kopf, const Wert& TitelDef, std::int32_t Kursart) {
    const std::string name = Element(TitelDef, T::Name);
    const std::string wkn = Element(TitelDef, T::WKN);
    const std::string platz = Element(TitelDef, T::Handelsplatz);
    const Kursarttexte k = texte(Kursart);
    const std::string anzeige = name + (platz.empty() ? "" : " (" + platz + ")") + k.anzeige;
    const std::string kurz =
        BereinigeDateiname(wkn + KursartSuffix(kSuffixe, Kursart) + "-CONSOR-" + platz);
    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.Titelname, anzeige);
    setzeFeld(kopf.Langname, anzeige);
    setzeFeld(kopf.Kurzname, kurz);
    setzeFeld(kopf.Langkurzname, kurz);
    setzeFeld(kopf.Beschreibung, name + " (" + wkn + ", " + platz + ")" + k.beschreibung);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    SetzeKontraktfelder(kopf, static_cast<std::int16_t>(Kursart), TitelDef);
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t Kursart, const Wert& TitelDef) {
    setzeFeld(kopf.Quelle, "ZAZUVUR");
    setzeFeld(kopf.Kontrakt, BildeTitelschluessel(TitelDef));
    switch (Kursart) {
        case kursart::Bezahlt:
            setzeFeld(kopf.KursartName, "Bezahlt");
            break;
        case kursart::Geld:
            setzeFeld(kopf.KursartName, "Geld");
            break;
        case kursart::Brief:
            setzeFeld(kopf.KursartName, "Brief");
            break;
        default:
            break;
    }
}

}  // namespace vqx::zazuvur::ZazuvurModul
