// rec_bis's tick files: folder, names and header of a title's files, the
// writer and the merge on the core's, the bid/ask-classified volume, the
// deletion of a title's files.
#include <cmath>

#include "bis/handelsplaetze.h"
#include "bis/modul.h"
#include "core/bavolumen.h"
#include "core/dateinamen.h"
#include "core/tickfile/schreibmeldungen.h"
#include "core/tickfile/tickschreiber.h"
#include "core/titeldateien.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::bis::BIS_VQXModul {
namespace {

// The file-name suffixes; depth kinds carry their level.
constexpr std::pair<std::int32_t, std::string_view> kDateiArten[] = {{kursart::Brief, "-Ask"},
                                                                     {kursart::Geld, "-Bid"},
                                                                     {kursart::OpenInterest, "-OI"},
                                                                     {kursart::BAVolumen, "-BAV"}};
constexpr Suffixtabelle kDateiSuffixe{kDateiArten, "-ASKMT", "-BIDMT", 0};

// The name texts of the header.
constexpr std::pair<std::int32_t, std::string_view> kNamenArten[] = {
    {kursart::Brief, ", Brief"},
    {kursart::Geld, ", Geld"},
    {kursart::OpenInterest, ", OpenInt"},
    {kursart::BAVolumen, ", BAV"}};
constexpr Suffixtabelle kNamenSuffixe{kNamenArten, "-ASKMT", "-BIDMT", 0};

constexpr std::pair<std::int32_t, std::string_view> kBeschreibungArten[] = {
    {kursart::Brief, ", Brief"},
    {kursart::Geld, ", Geld"},
    {kursart::OpenInterest, ", OpenInt"},
    {kursart::BAVolumen, ", B/A-Volumen"}};
constexpr Suffixtabelle kBeschreibungSuffixe{kBeschreibungArten, "", "", 0};

bool hatDatei(std::int32_t k) { return (k >= 1 && k <= 5) || k <= -100; }
bool istTiefe(std::int32_t k) { return k <= -100; }

// The base of the names is the identity text. A contract code of the US
// exchanges is two raw bytes from the server: whatever cannot stand in a
// file name (separators, control characters) becomes "-".
const std::string& basisZeichen() {
    static const std::string zeichen = [] {
        std::string z(DateinamenZeichen);
        for (char c = 1; c < 32; ++c) z += c;
        return z;
    }();
    return zeichen;
}
std::string basis(const clTitelDef& t) { return BereinigeDateiname(t.WKNIDText(), basisZeichen()); }

std::string venue(const clTitelDef& t) {
    try {
        return ErmittleHandelsplatzName(t.Handelsplatz.alsGanz32());
    } catch (const Laufzeitfehler&) {
        return ErmittleHandelsplatzName(0);
    }
}

struct Statusziel final : Meldungsziel {
    void NeueStatusMeldung(const std::string& text, bool fett) override {
        BIS_VQXModul::NeueStatusMeldung(text, fett);
    }
    void NeueZaehlmeldung(const std::string& text) override { BIS_VQXModul::NeueZaehlmeldung(text); }
};

// Failed ticks go to the status log once per file until one is written again.
Schreibmeldungen& tickmeldungen() {
    static Statusziel protokoll;
    static Schreibmeldungen m(protokoll);
    return m;
}

// The path of the title's file of a kind, built once while its parts stay.
const std::string& tickpfad(clTitelDef& t, std::int32_t k) {
    auto& d = t.Dateien();
    if (d.datenordner != Datenordner || d.katalog != t.Katalog || !(d.wknid == t.WKNID)) {
        d.pfade.clear();
        d.datenordner = Datenordner;
        d.katalog = t.Katalog;
        d.wknid = t.WKNID;
    }
    for (const auto& [art, pfad] : d.pfade)
        if (art == k) return pfad;
    d.pfade.emplace_back(k, ErmittleTitelordner(t) + ErmittleDateiname(t, k));
    return d.pfade.back().second;
}

// Levels 0 to 9 of each side (the kinds a deletion knows), else -1.
int tiefeIndex(std::int32_t k) {
    if (k <= -100 && k >= -109) return -100 - k;
    if (k <= -200 && k >= -209) return 10 + (-200 - k);
    return -1;
}

}  // namespace

std::string ErmittleTitelordner(const clTitelDef& t) {
    return vqx::ErmittleTitelordner(Datenordner, t.Katalog);
}

std::string ErmittleDateiname(const clTitelDef& t, std::int32_t k) {
    if (!hatDatei(k)) return {};
    return basis(t) + KursartSuffix(kDateiSuffixe, k) + ".VQX";
}

void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t k, const clTitelDef& t) {
    setzeFeld(kopf.Quelle, "BIS");
    setzeFeld(kopf.Kontrakt, t.Handelsplatz.alsText() + "," + t.WKN + "," +
                                 t.ExpireDatumText() + "," + t.ExpirePreisText());
    static constexpr Kursartname namen[] = {{kursart::Bezahlt, "Bezahlt"},
                                            {kursart::Brief, "Brief"},
                                            {kursart::Geld, "Geld"},
                                            {kursart::OpenInterest, "OpenInt"},
                                            {kursart::BAVolumen, "BAVolume"}};
    setzeKursartName(kopf, namen, k);
}

void BaueTickdateikopf(Tickdateikopf& kopf, const clTitelDef& t, std::int32_t k) {
    const std::string v = venue(t);
    std::string titel = t.Name;
    if (!t.Handelsplatz.istLeer()) titel += " (" + v + ")";
    titel += KursartSuffix(kNamenSuffixe, k);
    const std::string kurz = basis(t) + KursartSuffix(kDateiSuffixe, k);
    std::string beschreibung = t.Name + " (" + t.WKN + ", " + v + ")";
    if (istTiefe(k))
        beschreibung = "Datenfeed bis Markttiefe\r\n" + beschreibung;
    else
        beschreibung += KursartSuffix(kBeschreibungSuffixe, k);

    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = -1;
    setzeFeld(kopf.Titelname, titel);
    setzeFeld(kopf.Kurzname, kurz);
    setzeFeld(kopf.Beschreibung, beschreibung);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, titel);
    setzeFeld(kopf.Langkurzname, kurz);
    SetzeKontraktfelder(kopf, k, t);
}

float ErmittleBAVolumen(clTitelDef& t) {
    // The title's quotes start at -1.0: a side without a price yet is no
    // quote, so the quote rule waits until both are known.
    auto quote = [](float q) { return q == NichtGesendet ? Leerwert : q; };
    const BAVolumenEingabe e{t.LetzterKurs,
                             t.LetzterVol,
                             quote(t.LetzteNachfrage),
                             quote(t.LetztesAngebot),
                             t.VorigerLast,
                             t.VorigerBid,
                             t.VorigerAsk,
                             t.VorigesMDVorzeichen};
    const auto r = KlassifiziereBAVolumen(e);
    t.VorigesMDVorzeichen = r.vorzeichen;
    return r.volumen;
}

void SchreibeTick(std::int32_t k, clTitelDef& t, float kurs, float volumen, double zeitstempel) {
    if (!hatDatei(k)) return;
    auto& meldungen = tickmeldungen();
    try {
        auto& dateien = t.Dateien();
        TickZiel ziel;
        ziel.pfad = tickpfad(t, k);
        ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
        ziel.naht = t.Naht(k);
        // Depth files are checked again after two idle minutes. While this
        // program wrote the file within them, its time need not be asked.
        bool tiefeGeprueft = true;
        const int ebene = tiefeIndex(k);
        std::int64_t minute = 0;
        if (bool* merker = t.KopfGeprueft(k)) {
            ziel.geprueft = merker;
        } else {
            minute = Minute(uhr().jetzt());
            const bool kuerzlich =
                ebene >= 0 && dateien.tiefeMinute[static_cast<std::size_t>(ebene)] != 0 &&
                minute - dateien.tiefeMinute[static_cast<std::size_t>(ebene)] <= 2;
            tiefeGeprueft = kuerzlich || !t.PruefeHeader(k, ziel.pfad);
            ziel.geprueft = &tiefeGeprueft;
        }
        // The first write of a run refreshes source, contract and price-kind
        // word of a file of a normal kind; a depth file only when its source
        // was never written.
        ziel.pruefeKopf = [&t, k](Tickdateikopf& kopf) {
            if (!kopf.hatKennung()) return Kopfpruefung::Ablehnen;
            if (kopf.Quelle[0] != '\0' && k < 0) return Kopfpruefung::Lassen;
            SetzeKontraktfelder(kopf, k, t);
            return Kopfpruefung::Schreiben;
        };
        const double zeit = zeitstempel < 1.0 ? zeitstempel + oleHeute() : zeitstempel;
        ziel.satz = [&t, k, kurs, volumen, zeit] {
            Tickdatensatz s;
            s.Zeitpunkt = zeit;
            s.Kurs = kurs;
            s.Volumen = k == kursart::BAVolumen ? ErmittleBAVolumen(t) : volumen;
            return s;
        };
        bool geschrieben = vqx::SchreibeTick(ziel, meldungen);
        if (auto* einer = t.EinerkurseDerNaht(k);
            einer && volumen == 1 && ziel.naht && einer->size() < clTitelDef::HoechsteEinerkurse &&
            ziel.naht->liveBegonnen())
            einer->push_back({zeit, kurs, volumen});
        if (!geschrieben) {
            // The catalogue folder was removed while the program ran: made
            // again, and the tick tried once more.
            const std::string ordner = ziel.pfad.substr(0, ziel.pfad.rfind('/') + 1);
            if (!ordnerExistiert(ordner)) {
                VergissKatalogordner(ordner);
                dateien.pfade.clear();
                ziel.pfad = tickpfad(t, k);
                meldungen.Verwerfen();
                geschrieben = vqx::SchreibeTick(ziel, meldungen);
            }
        }
        meldungen.Abschluss(ziel.pfad, geschrieben);
        if (geschrieben && ebene >= 0) dateien.tiefeMinute[static_cast<std::size_t>(ebene)] = minute;
    } catch (const Laufzeitfehler& e) {
        meldungen.NeueStatusMeldung("Fehler Nr. " + std::to_string(e.nummer()) +
                                        " beim Speichern eines Ticks von " + t.Name + " (" +
                                        e.beschreibung() + ")",
                                    false);
        meldungen.Abschluss("#" + t.TitelIDText(), false);
    }
}

std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelDef& t,
                             std::span<const Tickdatensatz> neu, std::int32_t k, bool ganzeAntwort,
                             bool* fehler, std::optional<Nahtstelle::Anfragestand> anfrage,
                             std::int64_t historieAbMs) {
    if (fehler) *fehler = false;
    if (neu.empty()) return 0;
    const std::string name = ErmittleDateiname(t, k);
    if (name.empty()) return 0;
    MergeZiel ziel;
    // The path as the live writer names the file: its ticks that come during
    // the merge are then handed to it.
    ziel.pfad = tickpfad(t, k);
    ziel.kopf = [&t, k](Tickdateikopf& kopf) { BaueTickdateikopf(kopf, t, k); };
    ziel.geprueft = t.MergeGeprueft(k);
    ziel.volumenFilter = k == kursart::Bezahlt ? Optionen.BISBezahlt : Optionen.BISAndere;
    ziel.naht = t.Naht(k);
    ziel.ganzeAntwort = ganzeAntwort;
    ziel.anfrage = anfrage;
    ziel.historieAbMs = historieAbMs;
    // The server answers from the second its stamp names (its earlier
    // reading in the repeated hour) with every record after it: a stored
    // record of that hour history lacks is not of a pass read there, also
    // before history's first record of it.
    ziel.historieGedecktAb = historieAbMs != 0;
    Statusziel status;
    const auto* einer = t.EinerkurseDerNaht(k);
    const bool einerPruefen =
        einer && !einer->empty() && ziel.naht && !ganzeAntwort && ziel.naht->liveBegonnen();
    if (!t.Format256 && !einerPruefen) return vqx::ArbeiteDatenEin(anzeige, ziel, neu, status, fehler);
    std::vector<Tickdatensatz> gewandelt(neu.begin(), neu.end());
    // Prices in 256ths: a fraction above .256 cannot be one and stays.
    if (t.Format256)
        for (auto& s : gewandelt) {
            const float bruch = s.Kurs - std::trunc(s.Kurs);
            if (bruch <= 0.256001f) s.Kurs = Wandle256tel(s.Kurs);
        }
    // A quote of the stream's seconds without a size in the history, at the
    // price of one the stream brought with size 1 in that second, is that
    // one: given its size, the two roads' copies align. The stream's are
    // history's last ones of their second.
    if (einerPruefen) {
        std::vector<bool> vergeben(einer->size(), false);
        const double ab = ziel.naht->anfangDerNaht();
        for (auto it = gewandelt.rbegin(); it != gewandelt.rend() && !(it->Zeitpunkt < ab); ++it) {
            auto& s = *it;
            if (s.Volumen != 0) continue;
            for (std::size_t i = 0; i < einer->size(); ++i)
                if (!vergeben[i] && (*einer)[i].Kurs == s.Kurs && ziel.naht->gleicherStempel((*einer)[i].Zeitpunkt, s.Zeitpunkt)) {
                    vergeben[i] = true;
                    s.Volumen = 1;
                    break;
                }
        }
    }
    return vqx::ArbeiteDatenEin(anzeige, ziel, gewandelt, status, fehler);
}

const std::vector<std::int32_t>& Loeschkursarten() {
    static const std::vector<std::int32_t> arten = [] {
        std::vector<std::int32_t> a{1, 2, 3, 5, 4};
        for (int n = 0; n <= 9; ++n) a.push_back(kursart::AskTiefe(n));
        for (int n = 0; n <= 9; ++n) a.push_back(kursart::BidTiefe(n));
        return a;
    }();
    return arten;
}

std::int32_t LoescheTickdateien(clTitelDef& t) {
    std::string ordner;
    try {
        ordner = ErmittleTitelordner(t);
    } catch (...) {
        return 0;
    }
    return vqx::LoescheTickdateien(ordner, Loeschkursarten(),
                                   [&t](std::int32_t k) { return ErmittleDateiname(t, k); });
}

}  // namespace vqx::bis::BIS_VQXModul
