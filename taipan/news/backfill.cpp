#include "taipan/news/backfill.h"

#include <cmath>
#include <string_view>

#include "core/tickfile/dateiio.h"
#include "platform/deutsch.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {

namespace {

constexpr std::int64_t Satz = static_cast<std::int64_t>(NewsIndexSatzLaenge);

void sanduhr(bool an) {
    if (Hauptfenster.Sanduhr) schritt([&] { Hauptfenster.Sanduhr(an); });
}

void aktualisiere() {
    if (NewsFenster.Aktualisiere) schritt([] { NewsFenster.Aktualisiere(); });
}

double zeitVon(const taipan::TPNewsEintrag& e) { return e.Datum() + e.Uhrzeit(); }

// The time of the index's last whole record, 0 when it has none.
double letzteIndexzeit() {
    double l = 0;
    schritt([&] {
        clDateiIO idx;
        idx.OpenFile(NewsIndexPfad());
        const std::int64_t ganz = idx.FileSize() - idx.FileSize() % Satz;
        if (ganz >= Satz) {
            std::string b(NewsIndexSatzLaenge, '\0');
            idx.SeekAbsolute(ganz - Satz);
            if (idx.ReadRaw(b.data(), b.size()) == b.size()) l = NewsIndexeintrag::aus(b).Zeit;
        }
        idx.CloseFile();
    });
    return l;
}

}  // namespace

std::int32_t NewsIndexLesen(const std::string& pfad, double zeit, NewsIndexeintrag& puffer) {
    clDateiIO idx;
    std::int32_t ergebnis = 0;
    try {
        idx.OpenFile(pfad);
        const std::int64_t groesse = idx.FileSize();
        // Whole records only: a torn last record shifts nothing and goes with a cut.
        const std::int64_t ganz = groesse - groesse % Satz;
        std::string b(NewsIndexSatzLaenge, '\0');
        auto lies = [&](std::int64_t pos) {
            idx.SeekAbsolute(pos);
            if (idx.ReadRaw(b.data(), b.size()) != b.size()) throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Zugriff auf Pfad/Datei");
            puffer = NewsIndexeintrag::aus(b);
        };
        // Back in strides of 500 records to a record before the time, then forward.
        std::int64_t ab = 0;
        for (std::int64_t pos = ganz - 500 * Satz; pos >= 0; pos -= 500 * Satz) {
            lies(pos);
            if (puffer.Zeit < zeit) {
                ab = pos + Satz;
                break;
            }
        }
        for (std::int64_t pos = ab; pos < ganz; pos += Satz) {
            lies(pos);
            if (puffer.Zeit >= zeit) {
                ergebnis = puffer.Position;
                idx.SeekAbsolute(pos);
                idx.SetzeDateiEnde();
                break;
            }
        }
        idx.CloseFile();
    } catch (...) {
        schritt([&] { idx.CloseFile(); });
    }
    return ergebnis;
}

void NewsBackfillStarten(double start, bool zeitraumGewaehlt) {
    const double letzte = zeitraumGewaehlt ? 0 : letzteIndexzeit();
    if (!NewsObjekt) {
        NeueStatusMeldung("News-Backfill nicht möglich: Keine Verbindung zu Tai-Pan RT");
        return;
    }
    std::shared_ptr<taipan::TPNewsListe> liste;
    try {
        liste = NewsObjekt->NewsListe();
        // Mode 8: the last stored item is from today.
        const std::int32_t modus = std::floor(letzte) < std::floor(oleJetzt()) ? 0 : 8;
        liste->Anfordern(modus, Optionen.NewsAboFilter, "");
        sanduhr(true);
        liste->Abrufen();
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Verbinden mit Tai-Pan RT aufgetreten: " + Fehlertext(e), meldung::OK);
        sanduhr(false);
        return;
    }
    try {
        NewsWarteschlange.emplace();
        for (std::int32_t i = liste->Anzahl(); i >= 1; --i) {
            auto e = liste->Eintrag(i);
            if (!e || zeitVon(*e) <= start) break;
            NewsWarteschlange->push_front(std::move(e));
        }
        if (NewsWarteschlange->empty())
            NewsWarteschlange.reset();
        else
            NewsBackfillAusfuehren();
    } catch (const std::exception& e) {
        // No queue may stay without a running timer: live news would wait for ever.
        NewsWarteschlange.reset();
        NewsBackfillAnzeige.ZeitgeberAktiv = false;
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
    sanduhr(false);
}

void NewsBackfillAusfuehren() {
    if (!NewsWarteschlange || NewsWarteschlange->empty()) return;
    schritt([] {
        const double d = zeitVon(*NewsWarteschlange->front());
        if (!ordnerExistiert(mitTrenner(Datenordner))) return;
        NewsIndexeintrag puffer;
        const std::int32_t p = NewsIndexLesen(NewsIndexPfad(), d, puffer);
        if (p <= 0) return;
        clDateiIO db;
        db.OpenFile(NewsDatenbankPfad());
        if (db.FileSize() > p) {  // never lengthened by a position from a foreign index
            db.SeekAbsolute(p);
            db.SetzeDateiEnde();
        }
        db.CloseFile();
    });

    auto& a = NewsBackfillAnzeige;
    a = NewsBackfillAnzeige_t{};
    a.Titel = "News nachladen (gestartet " + datumZeitText(oleJetzt()) + ")";
    if (NewsFenster.ZeigeBackfill) {
        try {
            NewsFenster.ZeigeBackfill(a.Titel);
        } catch (...) {
            // Without its window no timer would write the queue.
            NewsWarteschlange.reset();
            return;
        }
    }
    a.Offen = true;
    NeueStatusMeldung("News-Backfill gestartet");
    a.Maximum = static_cast<std::int32_t>(NewsWarteschlange->size()) + 1;
    a.Wert = 0;
    a.Info3 = std::to_string(NewsWarteschlange->size()) + " Nachrichten laden...";
    a.ZeitgeberAktiv = true;
    aktualisiere();
}

void NewsBackfillFensterEntladen() {
    auto& a = NewsBackfillAnzeige;
    const bool offen = a.Offen;
    NewsWarteschlange.reset();
    a = NewsBackfillAnzeige_t{};
    if (offen && NewsFenster.SchliesseBackfill) schritt([] { NewsFenster.SchliesseBackfill(); });
}

void NewsBackfillZeitgeber() {
    auto& a = NewsBackfillAnzeige;
    if (!NewsWarteschlange) {
        NewsBackfillFensterEntladen();
        return;
    }
    if (a.Beschaeftigt) return;
    a.Beschaeftigt = true;
    try {
        if (!a.Fertig) {
            auto& q = *NewsWarteschlange;
            if (q.empty()) {
                a.Fertig = true;
                NewsBackfillMitPrioritaet = false;
                a.Beschaeftigt = false;
                return;
            }
            const int n = NewsOptionen.BodySpeichern ? (NewsBackfillMitPrioritaet ? 15 : 5)
                                                     : (NewsBackfillMitPrioritaet ? 80 : 40);
            for (int k = 0; k < n; ++k) {
                if (q.empty()) {
                    NewsBackfillMitPrioritaet = false;
                    break;
                }
                auto e = std::move(q.front());
                q.pop_front();
                a.Info1 = "News Nr. " + std::to_string(e->Nummer()) + " vom " + datumZeitText(zeitVon(*e));
                a.Info2 = e->Zweittext();
                a.Info3 = "Noch " + std::to_string(q.size()) + " Nachrichten laden...";
                SchreibeNewsObjekt(*e);
                // Live news queued meanwhile lengthen the run.
                if (a.Maximum < static_cast<std::int32_t>(q.size())) a.Maximum = static_cast<std::int32_t>(q.size());
                ++a.Wert;
            }
            a.Beschaeftigt = false;
            aktualisiere();
            return;
        }
        NewsWarteschlange.reset();
        NeueStatusMeldung("News-Backfill beendet");
        NewsBackfillMitPrioritaet = false;
        a.Beschaeftigt = false;
        NewsBackfillFensterEntladen();
    } catch (...) {
        a.Beschaeftigt = false;  // the item taken out is lost
        aktualisiere();
    }
}

void NewsBackfillAbbrechen() {
    if (ZeigeMeldung("Soll der News-Backfill wirklich beendet werden?", meldung::JaNein) == meldung::ErgebnisNein)
        return;
    NewsBackfillAnzeige.Fertig = true;
    NewsBackfillAnzeige.ZeitgeberAktiv = true;
    aktualisiere();
}

void NewsBackfillBeimStart(double letztesEnde) {
    if (!Optionen.NewsSpeichern || !NewsOptionen.AutoBackfill) return;
    NeueStatusMeldung("News-Backfill gestartet");
    NewsBackfillStarten(letztesEnde, false);
}

// --- options ------------------------------------------------------------------

void NewsEinstellungenDialog::AlleWaehlen(bool gewaehlt) {
    for (auto& a : Abos) a.Gewaehlt = gewaehlt;
}

bool NewsEinstellungenDialog::Okay() {
    bool eines = false;
    for (const auto& a : Abos) eines = eines || a.Gewaehlt;
    if (NewsSpeichern && !eines) {
        ZeigeMeldung("Wählen Sie bitte mindestens ein News-Abo zur Aufzeichnung aus, wenn Sie News speichern möchten.",
                     meldung::OK);
        return false;
    }
    Tag = "OK";
    return true;
}

std::int32_t NewsEinstellungenDialog::Filter() const {
    std::int32_t summe = 0;
    for (const auto& a : Abos)
        if (a.Gewaehlt) summe += a.ID;
    return summe;
}

void NewsSpeicherungEinstellen() {
    if (!NewsObjekt) {
        ZeigeMeldung("Es besteht keine Verbindung zu den News von Tai-Pan RT", meldung::OK);
        return;
    }
    NewsEinstellungenDialog d;
    try {
        for (const auto& k : NewsObjekt->Kategorien())
            d.Abos.push_back({k.Name, k.ID, (k.ID & Optionen.NewsAboFilter) != 0});
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler beim Verbinden mit Tai-Pan RT aufgetreten: " + Fehlertext(e), meldung::OK);
        return;
    }
    try {
        d.NewsSpeichern = Optionen.NewsSpeichern;
        d.TextbodySpeichern = NewsOptionen.BodySpeichern;
        d.AutoBackfill = NewsOptionen.AutoBackfill;
        if (NewsFenster.Einstellungen) NewsFenster.Einstellungen(d);
        if (d.Tag.empty()) return;
        if (Optionen.NewsSpeichern) NewsObjekt->Beende();
        Optionen.NewsSpeichern = d.NewsSpeichern;
        NewsOptionen.BodySpeichern = d.TextbodySpeichern;
        NewsOptionen.AutoBackfill = d.AutoBackfill;
        Optionen.NewsAboFilter = d.Filter();
        registry::schreibe(AppName, "Optionen", "NewsSpeichern", d.NewsSpeichern ? "1" : "0");
        registry::schreibe(AppName, "Optionen", "NewsBodySpeichern", d.TextbodySpeichern ? "1" : "0");
        registry::schreibe(AppName, "Optionen", "NewsAutoBackfill", d.AutoBackfill ? "1" : "0");
        registry::schreibe(AppName, "Optionen", "NewsAboFilter", std::to_string(Optionen.NewsAboFilter));
        if (Optionen.NewsSpeichern) NewsObjekt->Abonniere(Optionen.NewsAboFilter, "");
    } catch (const std::exception& e) {
        ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
    }
}

void ZeigeNewsBackfillStart() {
    if (!Optionen.NewsSpeichern) {
        NewsSpeicherungEinstellen();
        if (!Optionen.NewsSpeichern) return;
    }
    if (NewsBackfillLaeuft()) {
        ZeigeMeldung("Es läuft bereits ein Nachladen von News. Wiederholen Sie den Vorgang bitte später.", meldung::OK);
        return;
    }
    bool prio = leseSchalter(registry::lese(AppName, "Optionen", "NewsBackfillPrio", "0"));
    std::int32_t position = leseGanzzahl(registry::lese(AppName, "Optionen", "NewsBackfillTage", "1")) - 1;
    if (position < 0 || position > 6) position = 0;
    if (!NewsFenster.BackfillStart || !NewsFenster.BackfillStart(prio, position)) return;
    if (position < 0 || position > 6) position = 0;
    NewsBackfillMitPrioritaet = prio;
    registry::schreibe(AppName, "Optionen", "NewsBackfillPrio", prio ? "1" : "0");
    registry::schreibe(AppName, "Optionen", "NewsBackfillTage", std::to_string(position + 1));
    NewsBackfillStarten(std::floor(oleJetzt()) - position, true);
}

}  // namespace vqx::TaiPanRTModul
