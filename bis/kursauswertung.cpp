// The quote evaluation: one type-33 record of an active title becomes its
// ticks (trade, bid/ask-classified volume, ask, bid, open interest, depth).
#include <cmath>

#include "bis/handelsvolumen.h"
#include "bis/modul.h"
#include "bis/serverzeit.h"
#include "core/tickfile/format.h"

namespace vqx::bis::BIS_VQXModul {
namespace {

constexpr float N = NichtGesendet;

void zaehle() {
    if (Hauptfenster.ErhoeheKursanzahl) Hauptfenster.ErhoeheKursanzahl();
}

// Writes one tick and shows it; the written price is converted from 256ths
// when the title asks for it (a copy: the title keeps the server's value).
void tick(clTitelDef& t, std::int32_t kursart, float kurs, float volumen, double zeit,
          const BISKursdaten& daten, const BISSchluessel& schluessel) {
    const float p = t.Format256 ? Wandle256tel(kurs) : kurs;
    SchreibeTick(kursart, t, p, volumen, zeit);
    if (Hauptfenster.Monitor) SetzeMonitorZeile(t, kursart, daten, schluessel, p, volumen, zeit);
    zaehle();
}

// Ask or bid of an ordinary record. A price of this side is needed: a
// volume that comes before any price of the side writes nothing.
void seite(clTitelDef& t, std::int32_t kursart, float preis, float menge, float& letzter,
           float& voriger, float& v, double zeit, const BISKursdaten& daten,
           const BISSchluessel& schluessel) {
    if (preis == N && menge <= 0) return;
    float p;
    if (preis != N) {
        p = preis;
        voriger = letzter > 0 ? letzter : p;
        letzter = p;
    } else {
        if (letzter == N) return;
        p = letzter;
    }
    if (menge != N) v = menge;
    if (v <= 0 && Optionen.BISAndere) return;
    LetzteTickzeit = zeit;
    tick(t, kursart, p, v, zeit, daten, schluessel);
}

void tiefe(clTitelDef& t, std::int32_t kursart, std::int16_t ebene, float preis, float menge,
           bool ask, double zeit, const BISKursdaten& daten, const BISSchluessel& schluessel) {
    if (preis == N && menge <= 0) return;
    float p = 0, v = 0;
    if (ask) {
        t.SetAskLevel(ebene, preis, menge);
        t.GetAskLevel(ebene, p, v);
    } else {
        t.SetBidLevel(ebene, preis, menge);
        t.GetBidLevel(ebene, p, v);
    }
    if (v > 0 && p > 0) tick(t, kursart, p, v, zeit, daten, schluessel);
}

// Every step goes on after a failure of the one before.
template <class F>
void weiter(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

}  // namespace

std::string UnentschiedeneHandelMeldung(const std::string& titel, std::size_t anzahl) {
    return (anzahl == 1 ? std::string("Ein Handel") : std::to_string(anzahl) + " Handel") + " für " + titel +
           " mit eigenem Umsatz behalten: Kurs, Umsatz und Tagesumsatz gleichen dem vorigen, der Tagesumsatz "
           "ist zu grob, um eine Wiederholung auszuschließen; er könnte doppelt stehen";
}

void MeldeUnentschiedeneHandel() {
    for (const auto& t : Titelsammlung.reihe()) {
        if (!t || t->UnentschiedeneHandel == 0) continue;
        NeueZaehlmeldung(UnentschiedeneHandelMeldung(t->Name, t->UnentschiedeneHandel));
        t->UnentschiedeneHandel = 0;
    }
}

float Wandle256tel(float kurs) {
    const float ganz = std::trunc(kurs);
    return static_cast<float>(ganz + (kurs - ganz) / 0.256);
}

void WerteKursAus(clTitelDef& t, BISKursdaten& d, const BISSchluessel& s, std::int16_t ebene) {
    float uhrzeit = d[BISKursdaten::Uhrzeit];
    const bool eigeneZeit = GueltigeUhrzeit(uhrzeit);
    const double zeit = Serverzeitstempel(uhrzeit, t.TimeDiff, t.VorigeUhrzeit);
    if (eigeneZeit) t.VorigeUhrzeit = uhrzeit;
    d[BISKursdaten::Uhrzeit] = uhrzeit;

    if (ebene == 0) {
        float v = 0;  // the working volume; ask and bid keep it where they carry none
        const float letzter = d[BISKursdaten::Letzter];
        if (letzter != N)
            weiter([&] {
                float umsatz = d[BISKursdaten::Umsatz];
                const float gesamt = d[BISKursdaten::Gesamtumsatz];
                LetzterHandel vorher{t.LetzterKurs, t.LetzterGesamtUmsatz, t.LetzterVol,
                                     std::floor(t.LetzteAktualisierung) < std::floor(zeit)};
                const auto& n = t.NachgetragenerHandel;
                // The back-fill stored trades after what the live road saw.
                const bool nachgetragen = n.zeit > t.LetzteAktualisierung;
                const bool hinterDemNachtrag = nachgetragen && !(zeit < n.zeit);
                if (hinterDemNachtrag && gesamt > 0 && gesamt == n.gesamt && letzter == n.kurs) {
                    // The stream's copy of the last trade stored: as stored.
                    vorher = {n.kurs, 0, n.volumen, false};
                    umsatz = n.volumen;
                } else if (hinterDemNachtrag) {
                    // A later trade: the stored one's total is the one before it.
                    vorher = {n.kurs, n.gesamt, n.volumen, std::floor(n.zeit) < std::floor(zeit)};
                } else if (vorher.neuerTag && umsatz > 0 &&
                           (nachgetragen || LastEnd.offenFuer(t.TitelIDText()) > 0)) {
                    // The back-fill stores, or stored, the day's earlier
                    // trades: this one is not the file's first of the day
                    // and has its own size, not the day's total.
                    vorher = {t.LetzterKurs, 0, t.LetzterVol, false};
                }
                bool unentschieden = false;
                v = Handelsvolumen(vorher, letzter, umsatz, gesamt, &unentschieden);
                if (unentschieden) ++t.UnentschiedeneHandel;
                if (gesamt > 0) t.LetzterGesamtUmsatz = gesamt;
                t.LetzterVol = v;
                t.VorigerLast = t.LetzterKurs > 0 ? t.LetzterKurs : letzter;
                t.LetzterKurs = letzter;
                if (v <= 0 && Optionen.BISBezahlt) return;
                // The classified volume sees the quotes before this record's own.
                if (t.BidAsk)
                    weiter([&] {
                        SchreibeTick(kursart::BAVolumen, t,
                                     t.Format256 ? Wandle256tel(letzter) : letzter, v, zeit);
                    });
                LetzteTickzeit = zeit;
                tick(t, kursart::Bezahlt, letzter, v, zeit, d, s);
            });

        if (t.BidAsk) {
            weiter([&] {
                seite(t, kursart::Brief, d[BISKursdaten::Brief], d[BISKursdaten::BriefVolumen],
                      t.LetztesAngebot, t.VorigerAsk, v, zeit, d, s);
            });
            weiter([&] {
                seite(t, kursart::Geld, d[BISKursdaten::Geld], d[BISKursdaten::GeldVolumen],
                      t.LetzteNachfrage, t.VorigerBid, v, zeit, d, s);
            });
            const float oi = d[BISKursdaten::OffeneKontrakte];
            if (oi != N)
                weiter([&] {
                    // The open-interest file carries the last trade price.
                    float p = N;
                    if (letzter != N) p = letzter;
                    if (t.LetzterKurs != N) p = t.LetzterKurs;
                    if (p == N) return;
                    if (oi <= 0 && Optionen.BISAndere) return;
                    LetzteTickzeit = zeit;
                    tick(t, kursart::OpenInterest, p, oi, zeit, d, s);
                });
        }
    } else if (t.UseMarkttiefe()) {
        weiter([&] {
            tiefe(t, kursart::AskTiefe(ebene), ebene, d[BISKursdaten::Brief],
                  d[BISKursdaten::BriefVolumen], true, zeit, d, s);
        });
        weiter([&] {
            tiefe(t, kursart::BidTiefe(ebene), ebene, d[BISKursdaten::Geld],
                  d[BISKursdaten::GeldVolumen], false, zeit, d, s);
        });
    }
    t.LetzteAktualisierung = zeit;
}

}  // namespace vqx::bis::BIS_VQXModul
