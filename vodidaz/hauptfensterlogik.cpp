/*
 * Turns the feed's records into title state, ticks, monitor rows and status lines. A trade or
 * quote record is reduced to a folded key that finds its title; its fields are then walked in
 * order, where a price is only stored and a volume releases the tick. Depth fields travel through
 * the hooks filled in the constructor and are written together once the record's fields are done.
 * A record without an active title can still feed a host depth title of the same key. Admin
 * records drive the connection state and the status list instead. Titles, options and times are
 * shared through VodidazModul, so order within a record matters.
 */
#include "vodidaz/hauptfensterlogik.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ansi.h"
#include "platform/fehler.h"
#include "platform/uhr.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz {

namespace M = VodidazModul;

namespace {

// Market 126, "US composite": a trade carries its kind in field 138.
constexpr std::int32_t USComposite = 126;
constexpr std::int32_t Handelsart = 138;
// An integer field of this id ends an admin record's evaluation.
constexpr std::int32_t AdminEnde = 3876;

// Builds a key a byte at a time and stores it a whole word at a time: the
// lookup that hashes it right away then reads its words straight from the
// pending stores instead of waiting for them to reach the cache.
class Wortschreiber {
  public:
    // The target needs room beyond the text, because whole words are stored. The longest key here
    // is 19 + 1 + 5 + 1 + 5 = 31 bytes, which fills four words or 32 bytes of the 48 in the
    // caller's buffer.
    explicit Wortschreiber(char* ziel) : ziel_(ziel) {}
    void an(char c) {
        // The first character goes into the lowest byte, so on a little-endian machine the stored
        // word reads in text order. Without the unsigned cast a byte from 0x80 up could
        // sign-extend and overwrite the bytes above it.
        wort_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * n_);
        if (++n_ == 8) {
            std::memcpy(ziel_, &wort_, 8);
            ziel_ += 8;
            wort_ = 0;
            n_ = 0;
        }
    }
    // The decimal digits of a record's 16-bit number, without leading zeros.
    void dezimal(std::int32_t n) {
        // Expects 0 to 65535, hence five digits. They come out lowest first and are written back
        // in reverse: 213 is collected as 3, 1, 2. The do loop makes 0 yield one digit instead of
        // none.
        char ziffern[5];
        int k = 0;
        do {
            ziffern[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0 && k < 5);
        while (k > 0) an(ziffern[--k]);
    }
    // The last word (its unused bytes zero); the length written.
    std::size_t ende(const char* anfang) {
        // Stores eight bytes even when no character is pending. The argument must be the pointer
        // given to the constructor: for "ABC@1@213" one full word has moved ziel_ by 8 and one
        // character is pending, so the length is 9.
        std::memcpy(ziel_, &wort_, 8);
        return static_cast<std::size_t>(ziel_ - anfang) + static_cast<std::size_t>(n_);
    }

  private:
    char* ziel_;
    // Characters not yet stored; it must be zero after each store, since an() only ORs bytes in.
    std::uint64_t wort_ = 0;
    // Characters pending in wort_, 0 to 7 between calls.
    int n_ = 0;
};

}  // namespace

Monitorart VodidazMonitorart() {
    Monitorart art;
    art.kursarten = {{static_cast<std::int16_t>(kursart::Bezahlt), 5, 0, 0},
                     {static_cast<std::int16_t>(kursart::Brief), 6, 0, 0},
                     {static_cast<std::int16_t>(kursart::Geld), 4, 0, 0}};
    art.logGrenze = 1000;
    art.logEntfernen = 100;
    // The time of day plus a correction: with a date only where the
    // correction carries it over midnight.
    art.logZeitMitDatum = true;
    art.logVolumenTausender = false;
    // Captures nothing, so it stays valid after this function returns and the settings are copied
    // into the monitor.
    art.logBeschriftung = [](Monitorzeile& z, const Monitortitel& t, std::int16_t k, bool) {
        z.text = t.name;
        z.zellen[0].text = schluesselMitRang(t.wkn, k);
    };
    return art;
}

// Composed afresh for each monitor row, file name included, so a hidden monitor costs none of it.
Monitortitel VodidazMonitortitel(clTitelobjekt& t) {
    return {t.ID, M::ErmittleDateiname(t, kursart::OhneDatei), t.Symbol, t.Börsenplatz};
}

Vodidaz_HauptfensterLogik::Vodidaz_HauptfensterLogik(Vodidaz_HauptfensterAnsicht& ansicht)
    : ansicht_(ansicht), monitor_(VodidazMonitorart()) {
    // The hooks capture this, so they must not be called once this object is gone. Both depth
    // hooks end in the same step, and the last argument tells volume from price.
    haken.TiefenVolumen = [this](clTitelobjekt& t, std::int32_t id, std::int32_t v) {
        TiefenFeldschritt(t, id, v, true);
    };
    haken.TiefenKurs = [this](clTitelobjekt& t, std::int32_t id, float p) {
        TiefenFeldschritt(t, id, p, false);
    };
    haken.NachDenFeldern = [this](clTitelobjekt& t, std::string_view k) { NachDenTiefenfeldern(t, k); };
    // Reached for records whose title is unknown or inactive; the key must already be folded, as
    // Schluessel delivers it.
    haken.NurLevelII = [this](std::string_view k, const Datensatz& satz) {
        if (clLevelIITitel* l = M::Markttiefentitel.findeGefaltet(k)) NurLevelIIAuswertung(*l, satz);
    };
}

// ---- Trade and quote records ------------------------------------------------------------

std::string_view Vodidaz_HauptfensterLogik::Schluessel(const Datensatz& satz, char (&puffer)[48],
                                                       std::string& breit) {
    // Builds SYMBOL@type@exchange, so "sap" with type 1 on exchange 2 becomes "SAP@1@2". The
    // returned view points into puffer or breit, so both must outlive its use.
    const std::string_view symbol = satz.Symbol();  // at most 19 bytes: the key fits
    Wortschreiber w(puffer);
    bool ascii = true;
    for (char c : symbol) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // Folds only a to z. Bytes from 0x80 up pass unchanged and merely clear the ascii flag,
        // which sends the key through the slower conversion below.
        w.an(c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c);
    }
    w.an('@');
    w.dezimal(satz.Wertpapiertyp());
    w.an('@');
    w.dezimal(satz.Boerse());
    const std::size_t n = w.ende(puffer);
    // The usual case needs no allocation. Otherwise the symbol is converted and the
    // "@type@exchange" tail is reused; it starts at symbol.size() because the buffer holds exactly
    // one byte per symbol byte, whatever length the UTF-8 form has.
    if (ascii) return {puffer, n};
    // Titles keep their symbols as UTF-8.
    breit = FalteSchluessel(ausAnsi(symbol) + std::string(puffer + symbol.size(), puffer + n));
    return breit;
}

// A volume is paired with the latest price stored for its side. With field 2 = 101.5 followed by
// field 3 = 300, the price is stored and marked as lacking a volume, then the volume writes the
// tick 101.5 / 300 and clears the mark.
void Vodidaz_HauptfensterLogik::WerteKursAus(const Datensatz& satz, bool handel) {
    if (satz.Symbol().empty()) return;
    char puffer[48];
    std::string breit;
    const std::string_view schluessel = Schluessel(satz, puffer, breit);

    // Nothing below lets events run (the hooks neither), so the title stays
    // in the collection while its record is evaluated.
    clTitelobjekt* const t = M::Titel.findeGefaltet(schluessel);
    if (!t || !t->Aktiv()) {
        if (haken.NurLevelII) schritt([&] { haken.NurLevelII(schluessel, satz); });
        return;
    }
    const std::int32_t n = satz.Feldzahl();
    // A rejected trade is dropped before any field is read, so neither prices nor depth of the
    // title change. Quotes and records of up to three fields skip this check.
    if (satz.Boerse() == USComposite && n > 3 && handel && !PruefeUSComposite(satz, n)) return;

    // A price whose side gets no volume field later in the record is
    // written with volume 0 at the end.
    bool ohneVolumen[3] = {false, false, false};
    // The side constants index ohneVolumen directly, so they must stay distinct and within 0 to 2.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t typ = satz.Typ(i);
        if (istGanzzahltyp(typ)) {
            const std::int32_t v = satz.Ganz(i);
            switch (satz.Id(i)) {
                case 3:
                    SetzeVolumen(*t, seite::Bezahlt, static_cast<float>(v));
                    ohneVolumen[seite::Bezahlt] = false;
                    break;
                case 5:
                    SetzeVolumen(*t, seite::Geld, static_cast<float>(v));
                    ohneVolumen[seite::Geld] = false;
                    break;
                case 7:
                    SetzeVolumen(*t, seite::Brief, static_cast<float>(v));
                    ohneVolumen[seite::Brief] = false;
                    break;
                default:
                    // Any other integer id is offered as depth; ids that are no depth field fall
                    // out in TiefenFeldschritt.
                    if (haken.TiefenVolumen) schritt([&] { haken.TiefenVolumen(*t, satz.Id(i), v); });
                    break;
            }
        } else if (typ == TAPI_TYPE_FRACTION) {
            const float p = satz.Bruch(i);
            switch (satz.Id(i)) {
                case 2:
                    SetzeKurs(*t, seite::Bezahlt, p);
                    ohneVolumen[seite::Bezahlt] = true;
                    break;
                case 4:
                    SetzeKurs(*t, seite::Geld, p);
                    ohneVolumen[seite::Geld] = true;
                    break;
                case 6:
                    SetzeKurs(*t, seite::Brief, p);
                    ohneVolumen[seite::Brief] = true;
                    break;
                default:
                    if (haken.TiefenKurs) schritt([&] { haken.TiefenKurs(*t, satz.Id(i), p); });
                    break;
            }
        }
    }
    // Several prices of one side without a volume between them give a single tick at the last
    // price. The options that drop ticks of volume 0 apply to these as well.
    for (std::int16_t s : {seite::Bezahlt, seite::Geld, seite::Brief})
        if (ohneVolumen[s]) SetzeVolumen(*t, s, 0);
    // Has to follow the loop above: the hook copies the last prices and volumes into the host's
    // title, and they are complete only now.
    if (haken.NachDenFeldern) schritt([&] { haken.NachDenFeldern(*t, schluessel); });
}

// A trade passes unless one of its kind texts fails to begin with "."; a record without such a
// field passes too.
bool Vodidaz_HauptfensterLogik::PruefeUSComposite(const Datensatz& satz, std::int32_t feldzahl) const {
    const std::int32_t n = std::min(feldzahl, satz.Feldzahl());
    for (std::int32_t i = 0; i < n; ++i) {
        if (satz.Typ(i) != TAPI_TYPE_STRING || satz.Id(i) != Handelsart) continue;
        const std::string_view text = satz.Text(i);
        // An empty text reads as its zero, which is no "." either.
        if (text.empty() || text[0] != '.') return false;
    }
    return true;
}

// Stores a price without writing a tick; SetzeVolumen does that. The first price fills both
// values, so 100 gives 100/100, and a following 101 gives previous 100, current 101.
void Vodidaz_HauptfensterLogik::SetzeKurs(clTitelobjekt& t, std::int16_t s, float kurs) {
    auto setze = [kurs](float& voriger, float& aktuell) {
        voriger = aktuell != Leerwert ? aktuell : kurs;
        aktuell = kurs;
    };
    switch (s) {
        case seite::Geld:
            setze(t.VorigerBid, t.BidPrice);
            break;
        case seite::Brief:
            setze(t.VorigerAsk, t.AskPrice);
            break;
        case seite::Bezahlt:
            setze(t.VorigerLast, t.LastPrice);
            break;
        default:
            break;
    }
}

// The step that releases ticks. Bid and ask volumes are not even stored for a title without
// BidAsk, and on every side a tick needs a price above 0.
void Vodidaz_HauptfensterLogik::SetzeVolumen(clTitelobjekt& t, std::int16_t s, float volumen) {
    switch (s) {
        case seite::Geld:
            if (!t.BidAsk) return;
            t.BidVol = volumen;
            if (t.BidPrice > 0) {
                SchreibeGeldTick(t);
                M::ZeitLetzteDaten = oleJetzt();
            }
            break;
        case seite::Brief:
            if (!t.BidAsk) return;
            t.AskVol = volumen;
            if (t.AskPrice > 0) {
                SchreibeBriefTick(t);
                M::ZeitLetzteDaten = oleJetzt();
            }
            break;
        case seite::Bezahlt:
            t.LastVol = volumen;
            if (t.Aktiv() && t.LastPrice > 0) {
                SchreibeBezahltTick(t);
                M::ZeitLetzteDaten = oleJetzt();
            }
            break;
        default:
            break;
    }
}

void Vodidaz_HauptfensterLogik::ZaehleTick() {
    Tickzaehler += 1;
    schritt([&] { ansicht_.ZeigeTickzahl(Tickzaehler); });
}

// One trade counts once and gives one monitor row, but writes two ticks when the title also
// records bid and ask.
void Vodidaz_HauptfensterLogik::SchreibeBezahltTick(clTitelobjekt& t) {
    // Set ahead of the volume filter, so a trade that is filtered out still counts as received
    // data. The unload saves this time as the end of the data.
    M::ZeitLetzteDaten = oleJetzt();
    if (M::Optionen.VodidazBezahlt && t.LastVol == 0) return;
    ZaehleTick();
    schritt([&] { Protokolleintrag(t, kursart::Bezahlt, t.LastPrice, t.LastVol); });
    // The BAV tick first: its volume is classified from the state the record left.
    if (t.BidAsk) M::SchreibeTick(t, kursart::BAVolumen, t.LastPrice, t.LastVol);
    M::SchreibeTick(t, kursart::Bezahlt, t.LastPrice, t.LastVol);
}

void Vodidaz_HauptfensterLogik::SchreibeBriefTick(clTitelobjekt& t) {
    M::ZeitLetzteDaten = oleJetzt();
    // Bid and ask share this option, while trades have their own. A dropped quote is neither
    // counted, shown nor written.
    if (M::Optionen.VodidazAndere && t.AskVol == 0) return;
    ZaehleTick();
    schritt([&] { Protokolleintrag(t, kursart::Brief, t.AskPrice, t.AskVol); });
    M::SchreibeTick(t, kursart::Brief, t.AskPrice, t.AskVol);
}

void Vodidaz_HauptfensterLogik::SchreibeGeldTick(clTitelobjekt& t) {
    M::ZeitLetzteDaten = oleJetzt();
    if (M::Optionen.VodidazAndere && t.BidVol == 0) return;
    ZaehleTick();
    schritt([&] { Protokolleintrag(t, kursart::Geld, t.BidPrice, t.BidVol); });
    M::SchreibeTick(t, kursart::Geld, t.BidPrice, t.BidVol);
}

// ---- Market depth ------------------------------------------------------------------------

void Vodidaz_HauptfensterLogik::TiefenFeldschritt(clTitelobjekt& t, std::int32_t id, double wert,
                                                  bool volumen) {
    // Level 0 means the id is no depth field. The double carries both kinds without loss, since it
    // holds every 32-bit integer and every float exactly.
    const Tiefenfeld f = volumen ? TiefenVolumenfeld(id) : TiefenKursfeld(id);
    if (f.ebene == 0) return;
    if (volumen)
        t.SetMTVolume(f.ask, f.ebene, static_cast<std::int32_t>(wert));
    else
        t.SetMTKurs(f.ask, f.ebene, static_cast<float>(wert));
}

void Vodidaz_HauptfensterLogik::NachDenTiefenfeldern(clTitelobjekt& t, std::string_view schluessel) {
    // The host's title is refreshed whenever one exists for the key, even if the title itself
    // records no depth or this record brought none.
    if (clLevelIITitel* l = M::Markttiefentitel.findeGefaltet(schluessel)) {
        schritt([&] {
            l->HasChanged = true;
            l->SetAllData(seite::Geld, t.GetKursFeld(false, false), t.GetKursFeld(true, false));
            l->SetAllData(seite::Brief, t.GetKursFeld(false, true), t.GetKursFeld(true, true));
            l->LastBezahlt = t.LastPrice;
            l->LastBezahltVol = VolumenAlsGanz(t.LastVol);
            l->LastBrief = t.AskPrice;
            l->LastBriefVol = VolumenAlsGanz(t.AskVol);
            l->LastGeld = t.BidPrice;
            l->LastGeldVol = VolumenAlsGanz(t.BidVol);
            l->LastDate = oleJetzt();
        });
    }
    // From here on only the depth files are concerned: the title must record depth and have new
    // depth data.
    if (!t.UseMarkttiefe || !t.NeueLevelIIData) return;
    // Up to 20 ticks per record, level by level from 1 to 10, bid before ask.
    for (std::int16_t ebene = 1; ebene <= 10; ++ebene) {
        for (std::int16_t s : {seite::Geld, seite::Brief})
            schritt([&] {
                const bool ask = s == seite::Brief;
                SchreibeMarkttiefe(t, ebene, s, t.GetMTKurs(ask, ebene), t.GetMTVol(ask, ebene));
            });
    }
    // Must stay behind the copy to the host and the loop, which both read the title's levels.
    t.LöscheMT();
}

void Vodidaz_HauptfensterLogik::SchreibeMarkttiefe(clTitelobjekt& t, std::int32_t ebene,
                                                   std::int16_t s, float kurs, std::int32_t volumen) {
    // A negative price or volume drops the level. Only a level with both values 0 is dropped
    // below: price 50 with volume 0 is still written.
    if (kurs < 0 || volumen < 0) return;
    // A level the feed empties (price and volume 0) leaves the host's book;
    // its file gets no tick at price 0.
    if (kurs == 0 && volumen == 0) return;
    ZaehleTick();
    const std::int32_t k = s == seite::Brief ? kursart::BriefTiefe(ebene) : kursart::GeldTiefe(ebene);
    // A float holds whole numbers exactly up to 16,777,216; larger volumes are rounded.
    const auto vol = static_cast<float>(volumen);
    schritt([&] { Protokolleintrag(t, k, kurs, vol); });
    M::SchreibeTick(t, k, kurs, vol);
}

// Writes straight into the host's title: no tick, no count and no monitor row. Prices and volumes
// are independent here, so a price without a volume leaves the previous volume standing.
void Vodidaz_HauptfensterLogik::NurLevelIIAuswertung(clLevelIITitel& l, const Datensatz& satz) {
    const std::int32_t n = satz.Feldzahl();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t typ = satz.Typ(i);
        const std::int32_t id = satz.Id(i);
        if (typ == TAPI_TYPE_FRACTION) {
            const float p = satz.Bruch(i);
            if (id == 2) l.LastBezahlt = p;
            else if (id == 4) l.LastGeld = p;
            else if (id == 6) l.LastBrief = p;
            else if (const Tiefenfeld f = TiefenKursfeld(id); f.ebene > 0)
                l.SetKurs(clLevelIITitel::Index(f.ask, f.ebene), p);
        } else if (istGanzzahltyp(typ)) {
            const std::int32_t v = satz.Ganz(i);
            if (id == 3) l.LastBezahltVol = v;
            else if (id == 5) l.LastGeldVol = v;
            else if (id == 7) l.LastBriefVol = v;
            else if (const Tiefenfeld f = TiefenVolumenfeld(id); f.ebene > 0)
                l.SetVolume(clLevelIITitel::Index(f.ask, f.ebene), static_cast<float>(v));
        }
    }
    // Set even when no field matched, so each record that gets here marks the title as changed and
    // renews its time.
    l.HasChanged = true;
    l.LastDate = oleJetzt();
}

// ---- Admin records ------------------------------------------------------------------------

bool Vodidaz_HauptfensterLogik::IstStatustext(std::string_view text) {
    // Keeps file transfer paths and configuration file names out of the status list. The
    // comparison is case-sensitive: "a.ini" is refused, "a.INI" passes.
    return !text.empty() && text.find("FileTxTmp\\") == std::string_view::npos &&
           !text.ends_with(".ini") && !text.ends_with(".cp");
}

// Works in two passes: the record's type settles the connection state first, then the fields
// supply status texts. A type without a case still has its texts shown.
void Vodidaz_HauptfensterLogik::WerteAdminAus(const Datensatz& satz) {
    // State 0 reports a lost connection and 1 a restored one. The hook belongs to the read loop
    // and may be empty.
    auto melde = [&](std::int16_t zustand) {
        if (haken.MeldeVerbindungsabbruch) schritt([&] { haken.MeldeVerbindungsabbruch(zustand); });
    };
    switch (satz.Wertpapiertyp()) {
        case 2:
            M::LetzteAdminZeit = oleJetzt();
            // Only a reported loss makes this record an event; otherwise it just renews the admin
            // time.
            if (AbbruchGemeldet) {
                M::NeueStatusMeldung("Datenstrom nach Abbruch wieder aktiv...");
                M::LetzterNeuverbindungsversuch = 0;
                melde(1);
            }
            break;
        case 4:
            M::LetzteAdminZeit = oleJetzt();
            // The loss is reported first if that has not happened yet, so the restoration that
            // follows always has a loss before it.
            if (!AbbruchGemeldet) melde(0);
            M::LetzterNeuverbindungsversuch = 0;
            melde(1);
            break;
        case 7:
            // Leaves LetzteAdminZeit alone, unlike the two cases above.
            melde(0);
            break;
        default:
            break;
    }
    const std::int32_t n = satz.Feldzahl();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t typ = satz.Typ(i);
        if (istGanzzahltyp(typ)) {
            // The field's id decides, not its value. Texts before it have already been shown;
            // those after it are ignored.
            if (satz.Id(i) == AdminEnde) return;
        } else if (typ == TAPI_TYPE_STRING) {
            const std::string_view text = satz.Text(i);
            if (IstStatustext(text)) M::NeueStatusMeldung(ausAnsi(text));
        }
    }
}

// ---- Monitor and title line ------------------------------------------------------------

void Vodidaz_HauptfensterLogik::Protokolleintrag(clTitelobjekt& t, std::int32_t k, float kurs,
                                                 float vol) {
    // Entries made while the monitor is hidden are not kept for later, so it starts with the ticks
    // that arrive after it is shown.
    if (!MonitorSichtbar) return;
    // The fraction of an OLE date is the time of day: 45349.5 gives 0.5, noon. A correction of
    // 0.75 days would make it 1.25, past midnight, which is the case where the row shows a date.
    const double jetzt = oleJetzt();
    monitor_.Protokolleintrag(VodidazMonitortitel(t), static_cast<std::int16_t>(k), kurs, vol,
                              jetzt - std::floor(jetzt) + t.ZeitKorrektur, false);
}

// Bid/ask titles are counted among the active ones only, so the second number never exceeds the
// first. An active title with BidAsk beside an inactive one gives "1 Titel aktiviert, 1 mit
// Geld/Brief".
std::string Vodidaz_HauptfensterLogik::TitelInfoText() const {
    int aktiv = 0, bidAsk = 0;
    for (const auto& t : M::Titel.reihe()) {
        if (!t->Aktiv()) continue;
        ++aktiv;
        if (t->BidAsk) ++bidAsk;
    }
    return std::to_string(aktiv) + " Titel aktiviert, " + std::to_string(bidAsk) + " mit Geld/Brief";
}

// Evaluating records does not call this, so code that activates titles or switches their BidAsk
// has to.
void Vodidaz_HauptfensterLogik::TitelInfoAktualisieren() {
    schritt([&] { ansicht_.ZeigeTitelInfo(TitelInfoText()); });
}

}  // namespace vqx::vodidaz
