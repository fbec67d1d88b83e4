// rec_vodidaz's tick files: folder, names and header of a title's files, the
// writer on the core's, the bid/ask-classified volume.
#include "core/bavolumen.h"
#include "core/dateinamen.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "core/titeldateien.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::VodidazModul {

namespace detail {
void VergissSchreibfehler();
}

namespace {

constexpr std::pair<std::int32_t, std::string_view> kArten[] = {
    {kursart::Brief, "-ASK"}, {kursart::Geld, "-BID"}, {kursart::BAVolumen, "-BAV"}};
// Every kind from -199 to -100 is ask depth, every kind of -200 or less bid depth.
constexpr Suffixtabelle kSuffixe{kArten, "-ASKMT", "-BIDMT", 0};

class Protokollziel final : public Meldungsziel {
  public:
    void NeueStatusMeldung(const std::string& text, bool) override {
        VodidazModul::NeueStatusMeldung(text);
    }
};

Schreibmeldungen& schreibmeldungen() {
    static Protokollziel protokoll;
    static Schreibmeldungen m(protokoll);
    return m;
}

// The base of the names: the stored one (cleaned on use, so a list file can
// never lead elsewhere), else built once from the title and kept.
const std::string& basis(clTitelobjekt& t) {
    if (t.Dateiname.empty())
        t.Dateiname = BereinigeDateiname(t.Symbol + "@" + t.Börsenplatz + "_" + t.Typ);
    else if (t.Dateiname.find_first_of(DateinamenZeichen) != std::string::npos)
        t.Dateiname = BereinigeDateiname(t.Dateiname);
    return t.Dateiname;
}

bool istTiefe(std::int32_t k) { return k <= -100; }

// The writer's target of the title and kind, its path made once and kept
// while the data folder and the names it was made from stay.
TickZiel& schreibziel(clTitelobjekt& t, std::int32_t k) {
    clTitelobjekt::Schreibziel& z = t.Schreibziele[k];
    const std::string& b = basis(t);
    if (z.ziel.pfad.empty() || z.datenordner != Datenordner || z.katalog != t.Katalog ||
        z.basis != b) {
        z.ziel.pfad = ErmittleTitelordner(t) + ErmittleDateiname(t, k);
        z.datenordner = Datenordner;
        z.katalog = t.Katalog;
        z.basis = b;
        z.ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
        z.ziel.geprueft = t.KonsistenzFlag(k);
        z.ziel.kopfErneuern = false;  // a stored header is never rewritten
    }
    return z.ziel;
}

}  // namespace

namespace detail {
void VergissSchreibfehler() { schreibmeldungen().Vergiss(); }
}  // namespace detail

std::string ErmittleTitelordner(const clTitelobjekt& t) {
    return vqx::ErmittleTitelordner(Datenordner, t.Katalog);
}

std::string ErmittleDateiname(clTitelobjekt& t, std::int32_t k) {
    const std::string& b = basis(t);
    if (k == kursart::OhneDatei) return b;
    return b + KursartSuffix(kSuffixe, k) + ".VQX";
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t k, const clTitelobjekt& t) {
    setzeFeld(kopf.Quelle, "Vodidaz");
    setzeFeld(kopf.Kontrakt,
              t.Symbol + "@" + std::to_string(t.TypNr) + "@" + std::to_string(t.BörsenplatzNr));
    const char* wort = nullptr;
    switch (k) {
        case kursart::Bezahlt:
            wort = "Bezahlt";
            break;
        case kursart::Brief:
            wort = "Brief";
            break;
        case kursart::Geld:
            wort = "Geld";
            break;
        case kursart::BAVolumen:
            wort = "BAVolume";
            break;
        default:
            break;
    }
    if (wort) setzeFeld(kopf.KursartName, wort);
}

void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& t, std::int32_t k) {
    const std::string suffix = KursartSuffix(kSuffixe, k);
    const std::string n = basis(t) + suffix;
    const std::string titelname = t.FullName + " (" + n + ")";
    setzeFeld(kopf.Kennung, Dateikennung);
    setzeFeld(kopf.Titelname, titelname);
    setzeFeld(kopf.Kurzname, n);
    setzeFeld(kopf.Beschreibung,
              std::string(istTiefe(k) ? "Datenfeed Vodidaz Markttiefe" : "Datenfeed Vodidaz") +
                  "\r\n" + n);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname,
              t.FullName.empty() ? titelname : t.FullName + suffix + " (" + t.Symbol + ")");
    setzeFeld(kopf.Langkurzname, n);
    SetzeKontraktfelder(kopf, k, t);
}

float ErmittleBAVolumen(clTitelobjekt& t) {
    const BAVolumenEingabe e{t.LastPrice,   t.LastVol,    t.BidPrice,   t.AskPrice,
                             t.VorigerLast, t.VorigerBid, t.VorigerAsk, t.VorigesMDVorzeichen};
    const auto r = KlassifiziereBAVolumen(e, {.ohneKursKeinVolumen = true});
    t.VorigesMDVorzeichen = r.vorzeichen;
    return r.volumen;
}

void SchreibeTick(clTitelobjekt& t, std::int32_t k, float kurs, float volumen) {
    Schreibmeldungen& meldung = schreibmeldungen();
    try {
        TickZiel* ziel = &schreibziel(t, k);
        // The record is made only when it is written: a file left alone
        // takes no BAV volume (and no sign) of the title. (Two references:
        // the function keeps them without allocating.)
        const struct {
            std::int32_t k;
            float kurs, volumen;
        } werte{k, kurs, volumen};
        ziel->satz = [&t, &werte] {
            return Tickdatensatz{oleJetzt() + t.ZeitKorrektur, werte.kurs,
                                 werte.k == kursart::BAVolumen ? ErmittleBAVolumen(t) : werte.volumen};
        };
        bool ok = vqx::SchreibeTick(*ziel, meldung);
        if (!ok) {
            const std::string ordner = ziel->pfad.substr(0, ziel->pfad.rfind('/') + 1);
            if (!ordnerExistiert(ordner)) {
                // The catalogue folder was removed while we ran: it is made again.
                VergissKatalogordner(ordner);
                auto satz = std::move(ziel->satz);
                t.Schreibziele.erase(k);
                ziel = &schreibziel(t, k);
                ziel->satz = std::move(satz);
                meldung.Verwerfen();
                ok = vqx::SchreibeTick(*ziel, meldung);
            }
        }
        ziel->satz = nullptr;
        meldung.Abschluss(ziel->pfad, ok);
    } catch (const std::exception& e) {
        meldung.NeueStatusMeldung("Fehler beim Speichern eines Ticks von " + t.ID + " (" +
                                      Fehlertext(e) + ")",
                                  false);
        meldung.Abschluss("#" + t.ID, false);
    }
}

}  // namespace vqx::vodidaz::VodidazModul
