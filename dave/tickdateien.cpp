// Folder, names and headers of rec_dave's tick files, the tick writer, the
// merge of back-filled ticks and the deletion of a title's files.
#include <filesystem>

#include "core/bavolumen.h"
#include "core/dateinamen.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "core/titeldateien.h"
#include "dave/modul.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/text.h"

namespace vqx::dave::DaveModul {

namespace {

constexpr std::pair<std::int32_t, std::string_view> kArten[] = {
    {kursart::Brief, "-ASK"}, {kursart::Geld, "-BID"}, {kursart::BAVolumen, "-BAV"}};
// Every kind from -199 to -100 is ask depth, every kind of -200 or less bid depth.
constexpr Suffixtabelle kSuffixe{kArten, "-ASKMT", "-BIDMT", 0};

std::string suffix(const clTitelobjekt& t, std::int32_t k) {
    if (k == kursart::Position) return "-POS-" + BereinigeDateiname(t.AccountName);
    return KursartSuffix(kSuffixe, k);
}

// The base of the file names: kept in the title from its first use. A
// stored base is cleaned on use, so a list file can never lead elsewhere.
std::string basis(clTitelobjekt& t) {
    if (t.Dateiname.empty()) t.Dateiname = BereinigeDateiname(t.Symbol + "@" + t.Börsenplatz);
    return ErmittleDateibasis(t);
}

class Protokollziel final : public Meldungsziel {
  public:
    void NeueStatusMeldung(const std::string& text, bool fett) override {
        DaveModul::NeueStatusMeldung(text, fett);
    }
    void NeueZaehlmeldung(const std::string& text) override { DaveModul::NeueZaehlmeldung(text); }
};

// A file whose write failed says so once, until a write to it succeeds again.
Schreibmeldungen& schreibmeldungen() {
    static Protokollziel protokoll;
    static Schreibmeldungen m(protokoll);
    return m;
}

float ermittleBAVolumen(clTitelobjekt& t) {
    const BAVolumenEingabe e{t.LastPrice,   t.LastVol,    t.BidPrice,   t.AskPrice,
                             t.VorigerLast, t.VorigerBid, t.VorigerAsk, t.VorigesMDVorzeichen};
    const auto r = KlassifiziereBAVolumen(e, {.ohneKursKeinVolumen = true});
    t.VorigesMDVorzeichen = r.vorzeichen;
    return r.volumen;
}

}  // namespace

namespace detail {
void VergissSchreibfehler() { schreibmeldungen().Vergiss(); }
}  // namespace detail

std::string BereinigeDateiname(std::string_view text) { return vqx::BereinigeDateiname(text); }

std::string ErmittleDateibasis(const clTitelobjekt& t) {
    if (t.Dateiname.empty()) return BereinigeDateiname(t.Symbol + "@" + t.Börsenplatz);
    if (t.Dateiname.find_first_of(DateinamenZeichen) == std::string::npos) return t.Dateiname;
    return BereinigeDateiname(t.Dateiname);
}

std::string ErmittleTitelordner(const clTitelobjekt& t) {
    return vqx::ErmittleTitelordner(Datenordner, t.Katalog);
}

std::string ErmittleDateiname(clTitelobjekt& t, std::int32_t k) {
    std::string name = basis(t);
    if (k == kursart::OhneDatei) return name;
    name += suffix(t, k);
    name += ".VQX";
    return name;
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t k, const clTitelobjekt& t) {
    setzeFeld(kopf.Quelle, "dave");
    setzeFeld(kopf.Kontrakt, t.Symbol + ";" + t.Börsenplatz + ";;");
    static constexpr Kursartname namen[] = {{kursart::Bezahlt, "Bezahlt"},
                                            {kursart::Brief, "Brief"},
                                            {kursart::Geld, "Geld"},
                                            {kursart::BAVolumen, "BAVolume"},
                                            {kursart::Position, "Position"}};
    setzeKursartName(kopf, namen, k);
}

void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& t, std::int32_t k) {
    const std::string b = basis(t);
    const std::string s = suffix(t, k);
    const std::string name = (t.TitelName.empty() ? b : t.TitelName) + s;
    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.Titelname, name);
    setzeFeld(kopf.Langname, name);
    setzeFeld(kopf.Kurzname, b + s);
    setzeFeld(kopf.Langkurzname, b + s);
    setzeFeld(kopf.Beschreibung, std::string(k <= -100 ? "Datenfeed sino MX-PRO Markttiefe"
                                                       : "Datenfeed sino MX-PRO") +
                                     "\r\n" + name);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    SetzeKontraktfelder(kopf, k, t);
}

namespace {

// The writer's target of the title and kind: its path made once and kept
// while the data folder and the names it was made from stay.
const TickStapelZiel& schreibziel(clTitelobjekt& t, std::int32_t k) {
    clTitelobjekt::Schreibziel& z = t.Schreibziele[k];
    const std::string& konto = k == kursart::Position ? t.AccountName : z.konto;
    if (z.ziel.pfad.empty() || z.datenordner != Datenordner || z.katalog != t.Katalog ||
        z.basis != t.Dateiname || z.konto != konto) {
        z.ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
        z.datenordner = Datenordner;
        z.katalog = t.Katalog;
        z.basis = t.Dateiname;
        z.konto = konto;
    }
    // The header is written whole, once, when the file is new; a stored
    // header is never rewritten by the writer.
    z.ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    z.ziel.geprueft = t.KonsistenzFlag(k);
    z.ziel.kopfErneuern = false;
    // The junction belongs to a subscription's stream; without one (a
    // position, a title not subscribed) a tick notes none.
    z.ziel.naht = t.Abonniert() ? &t.Naht(k) : nullptr;
    // The stream's records keep the file in time order by the platform's
    // running time (the file's stamps carry the title's time correction); a
    // position is the PC's.
    z.ziel.quellzeit = t.Abonniert() ? Quellzeitlauf.rahmen(t.ZeitKorrektur) : Quellzeitrahmen{};
    return z.ziel;
}

}  // namespace

void SchreibeTick(clTitelobjekt& t, std::int32_t k, double zeit, float kurs, float volumen) {
    const TickStapelZiel* ziel = &schreibziel(t, k);
    const Tickdatensatz satz{zeit, kurs, k == kursart::BAVolumen ? ermittleBAVolumen(t) : volumen};
    Schreibmeldungen& meldung = schreibmeldungen();
    bool ok = SchreibeTicks(*ziel, &satz, 1, meldung);
    if (!ok) {
        const std::string ordner = ziel->pfad.substr(0, ziel->pfad.rfind('/') + 1);
        if (!ordnerExistiert(ordner)) {
            // The catalogue folder was removed while we ran: it is made again.
            VergissKatalogordner(ordner);
            t.Schreibziele.erase(k);
            ziel = &schreibziel(t, k);
            meldung.Verwerfen();
            ok = SchreibeTicks(*ziel, &satz, 1, meldung);
        }
    }
    meldung.Abschluss(ziel->pfad, ok);
}

std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelobjekt& t,
                             std::span<const Tickdatensatz> saetze, std::int32_t k,
                             bool ganzeAntwort, bool* misslungen,
                             std::optional<Nahtstelle::Anfragestand> anfrage,
                             std::int64_t historieAbMs) {
    if (misslungen) *misslungen = false;
    if (saetze.empty()) return 0;
    MergeZiel ziel;
    ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
    ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    ziel.geprueft = t.KonsistenzFlag(k);
    ziel.volumenFilter = k == kursart::Bezahlt ? Optionen.DaveBezahlt : Optionen.DaveAndere;
    // A subscription that ended (the connection lost) since the request
    // still has its records in the file: the seam tells them apart from
    // history's, which lacks what the stream brought after the request.
    if (t.Abonniert() || t.Naht(k).frueherImDatei() > 0) ziel.naht = &t.Naht(k);
    ziel.ganzeAntwort = ganzeAntwort;
    ziel.anfrage = anfrage;
    ziel.historieAbMs = historieAbMs;
    // The platform answers from the instant asked (one a local text names).
    ziel.historieGedecktAb = historieAbMs != 0;
    Protokollziel meldung;
    return vqx::ArbeiteDatenEin(anzeige, ziel, saetze, meldung, misslungen);
}

std::vector<std::int32_t> Tiefenkursarten(clTitelobjekt& t) {
    std::vector<std::int32_t> arten;
    for (std::int32_t rang = 0; rang < kursart::Tiefenraenge; ++rang)
        arten.push_back(kursart::BriefTiefe(rang));
    for (std::int32_t rang = 0; rang < kursart::Tiefenraenge; ++rang)
        arten.push_back(kursart::GeldTiefe(rang));
    // Deeper levels that earlier versions recorded: every such file of the
    // title goes (or moves) with the others.
    schritt([&] {
        struct Seite {
            std::string vorsatz;
            std::int32_t basis;       // the kind is -(basis + level)
            std::int64_t hoechstens;  // the deepest level the side's kinds hold
        };
        const Seite seiten[] = {{basis(t) + "-ASKMT", 100, 99},
                                {basis(t) + "-BIDMT", 200, 2147483447}};
        std::error_code fehler;
        for (const auto& eintrag :
             std::filesystem::directory_iterator(ErmittleTitelordner(t), fehler)) {
            const std::string name = eintrag.path().filename().string();
            if (name.size() <= 4 || !gleichOhneFall(name.substr(name.size() - 4), ".VQX")) continue;
            for (const Seite& seite : seiten) {
                if (name.size() <= seite.vorsatz.size() + 4 ||
                    name.compare(0, seite.vorsatz.size(), seite.vorsatz) != 0)
                    continue;
                const std::string ebene =
                    name.substr(seite.vorsatz.size(), name.size() - seite.vorsatz.size() - 4);
                if (ebene.empty() || ebene.size() > 10 || ebene[0] == '0' ||
                    ebene.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::int64_t n = std::stoll(ebene);
                if (n > kursart::Tiefenraenge && n <= seite.hoechstens)
                    arten.push_back(static_cast<std::int32_t>(-(seite.basis + n)));
            }
        }
    });
    return arten;
}

std::int32_t LoescheTickdateien(clTitelobjekt& t) {
    std::vector<std::int32_t> arten = {1, 2, 3, 4, 5};
    const auto tiefe = Tiefenkursarten(t);
    arten.insert(arten.end(), tiefe.begin(), tiefe.end());
    return vqx::LoescheTickdateien(ErmittleTitelordner(t), arten,
                                   [&t](std::int32_t k) { return ErmittleDateiname(t, k); });
}

}  // namespace vqx::dave::DaveModul
