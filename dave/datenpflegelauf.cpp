#include "dave/datenpflegelauf.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/faltlesung.h"
#include "dave/modul.h"
#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "platform/uhr.h"
#include "platform/zahlen.h"
#include "platform/zeitpunkt.h"

namespace vqx::dave {

namespace M = DaveModul;

bool KuerzeTickfeld(std::vector<Tickdatensatz>& feld, double startdatum, double zeitKorrektur) {
    std::size_t erster = feld.size();
    while (erster > 0 && !(feld[erster - 1].Zeitpunkt < startdatum - 0.000001)) --erster;
    feld.erase(feld.begin(), feld.begin() + static_cast<std::ptrdiff_t>(erster));
    if (zeitKorrektur != 0)
        for (auto& s : feld) s.Zeitpunkt += zeitKorrektur;
    return !feld.empty();
}

std::vector<Tickdatensatz> UebernehmeTicks(std::span<const Tickdatensatz> empfangen,
                                           const clTitelobjekt& t, double start) {
    // A record of the start's own second is stamped from the server's
    // milliseconds plus the UTC offset, the start from the local date and
    // time: the two sums may differ in their last bit, the second is the same.
    const double ab = start - 0.0001 / 86400.0;
    // The result holds what it keeps, however long the answer was.
    std::vector<Tickdatensatz> r;
    r.reserve(empfangen.size());
    for (const Tickdatensatz& s : empfangen)
        if (!(s.Zeitpunkt < ab) && (s.Kurs > 0 || t.NegativeWerteErlaubt) &&
            (s.Volumen > 0 || !t.KeinNullVolumen))
            r.push_back(s);
    return r;
}

namespace {

// True when the tick file at `pfad`, ending at `ende` (its last record's
// stamp), holds the moment of history's last record or a later one, both
// read as the instants they were recorded at: in the hour the clocks go
// back, a file ending in the second pass lies after every stamp of the
// first, though its stamp reads earlier (faltlesung.h). `historie`: in the
// file's stamps and the order given, asked from `abMs`; `naht`: the
// stream's records at the file's end, where subscribed. A file that cannot
// be read holds it: the second is asked for again, nothing replaced.
bool HaeltDieSekunde(const std::string& pfad, double ende, std::span<const Tickdatensatz> historie,
                     std::int64_t abMs, const Nahtstelle* naht) {
    const double letzte = historie.back().Zeitpunkt;
    const double faltstempel[] = {ende, abMs != 0 ? oleAusUnixMs(abMs) : 0.0};
    Faltlesung lesung(historie, faltstempel);
    if (!lesung.aktiv()) return !(ende < letzte - 0.5 / 86400.0);
    try {
        const auto schluessel = lesung.liesNeue(historie, abMs, true);
        clDateiIO datei;
        datei.OpenFile(pfad, true);
        const std::int64_t laenge = datei.FileSize();
        if (laenge < KopfLaenge + SatzLaenge) return true;
        const std::int64_t groesse = KopfLaenge + (laenge - KopfLaenge) / SatzLaenge * SatzLaenge;
        const auto satzBei = [&](std::int64_t pos) {
            std::uint8_t b[SatzLaenge] = {};
            datei.SeekAbsolute(pos);
            datei.ReadRaw(b, sizeof b);
            return Tickdatensatz::ausBytes(b);
        };
        // The stream's records at the file's end came now (as the merge reads them).
        std::int64_t stromAb = groesse;
        if (naht && naht->imDatei() > 0) {
            const std::int64_t ab = groesse - static_cast<std::int64_t>(naht->imDatei()) * SatzLaenge;
            if (ab >= KopfLaenge && satzBei(ab).alsBytes() == naht->ersterImDatei().alsBytes()) stromAb = ab;
        }
        lesung.lerneDatei(datei, groesse, schluessel, stromAb);
        const double dateiEnde = lesung.gespeichert(groesse - SatzLaenge, satzBei(groesse - SatzLaenge)).Zeitpunkt;
        return !(dateiEnde < schluessel.back().Zeitpunkt - 0.5 / 86400.0);
    } catch (...) {
        return true;
    }
}

}  // namespace

std::shared_ptr<DaveDatenpflegelauf> DaveDatenpflegelauf::Erzeuge(std::unique_ptr<SinoSocket> s) {
    return std::shared_ptr<DaveDatenpflegelauf>(new DaveDatenpflegelauf(std::move(s)));
}

DaveDatenpflegelauf::DaveDatenpflegelauf(std::unique_ptr<SinoSocket> s)
    : sock_(s ? std::move(s) : NeuerTcpSocket()) {
    sock_->setzeEreignisse(this);
}

DaveDatenpflegelauf::~DaveDatenpflegelauf() {
    sock_->setzeEreignisse(nullptr);
    if (laeuft_) M::DatenpflegeLaeuft = false;
}

// ---- Start, step, end ----------------------------------------------------------

void DaveDatenpflegelauf::StarteBackfill(const Datenpflegeauftrag& a, Datenpflegeende ende) {
    if (Abbruch || laeuft_ || entladen_) {
        if (ende) ende({});
        return;
    }
    IsManuelleDatenpflege = a.IsManuelleDatenpflege;
    Luecken = a.Luecken;
    AutoDatenPflegeStart = a.AutoDatenPflegeStart;
    cAktualTitel = a.cAktualTitel;
    AlleAktivenTitelAktualisieren = a.AlleAktivenTitelAktualisieren;
    KursBezahlt = a.KursBezahlt;
    KursGeldBrief = a.KursGeldBrief;
    Startdatum = a.Startdatum;
    ende_ = std::move(ende);
    fremdeZeilen_ = 0;
    unterbrochen_ = false;
    laeuft_ = true;
    M::DatenpflegeLaeuft = true;
    index_ = 0;
    phase_ = Phase::Verbinden;
    verbindenAbMs_ = monotonMs();
    try {
        if (sock_->State() == sockzustand::Verbunden) {
            phase_ = Phase::Titel;
        } else {
            if (sock_->State() != sockzustand::Geschlossen) sock_->Close();
            verbindeNeu();
        }
    } catch (const std::exception& e) {
        fehler(Fehlertext(e));
        return;
    }
    spaeterSchritt();
}

void DaveDatenpflegelauf::Zeitgeber() { schritt(); }

void DaveDatenpflegelauf::spaeterSchritt() {
    if (schrittGeplant_) return;
    schrittGeplant_ = true;
    std::weak_ptr<DaveDatenpflegelauf> schwach = weak_from_this();
    QTimer::singleShot(0, [schwach] {
        if (auto l = schwach.lock()) {
            l->schrittGeplant_ = false;
            l->schritt();
        }
    });
}

void DaveDatenpflegelauf::schritt() {
    if (!laeuft_ || imSchritt_) return;
    auto selbst = shared_from_this();
    imSchritt_ = true;
    try {
        while (laeuft_) {
            if (phase_ == Phase::Verbinden) {
                const int z = sock_->State();
                if (z == sockzustand::Verbunden) {
                    phase_ = Phase::Titel;
                    continue;
                }
                if (z == sockzustand::Schliessend || z == sockzustand::Fehler ||
                    monotonMs() - verbindenAbMs_ > VerbindenMs) {
                    // Ended first: the run must not count as running while a box waits.
                    const bool manuell = IsManuelleDatenpflege;
                    if (!entladen_) beende();
                    if (manuell)
                        ZeigeMeldung(
                            "Es konnte keine Verbindung zu sino MX-PRO hergestellt werden.",
                            meldung::OK);
                    else
                        M::NeueStatusMeldung(
                            "Backfill: Es besteht keine Verbindung zu sino MX-PRO!");
                }
                break;
            }
            if (phase_ == Phase::Wiederverbinden) {
                wiederverbinden();
                if (phase_ == Phase::Wiederverbinden) break;
                continue;
            }
            if (phase_ == Phase::Titel) {
                if (!Abbruch && index_ < cAktualTitel.size() && !verbunden()) {
                    // The platform went away between two titles (a restart):
                    // the next is asked once it answers again.
                    if (!unterbrochen_)
                        M::NeueStatusMeldung("Backfill: Verbindung zu sino MX-PRO unterbrochen");
                    unterbrochen_ = true;
                    phase_ = Phase::Wiederverbinden;
                    wiederverbindenAbMs_ = monotonMs();
                    verbindeNeu();
                    break;
                }
                naechsterTitel();
                continue;
            }
            if (phase_ == Phase::Warten) {
                if (Abbruch) {
                    phase_ = Phase::Titel;  // the run ends there
                    continue;
                }
                if (!verbunden()) {
                    // Asked again once the platform answers.
                    --index_;
                    phase_ = Phase::Titel;
                    continue;
                }
                if (wartetAufLivekurs()) break;
                sendeAnfrage();
                continue;
            }
            if (phase_ == Phase::Empfangen) {
                if (Abbruch || hqe_) {
                    speichere();
                    continue;
                }
                if (!verbunden()) {
                    // No more lines can come: the request ends as its time-out would.
                    M::NeueStatusMeldung("Backfill: Verbindung zu sino MX-PRO unterbrochen (" +
                                         titel_->Dateiname + ")");
                    unterbrochen_ = true;
                    speichere();
                    continue;
                }
                if (monotonMs() - anfrageAbMs_ >
                    static_cast<std::int64_t>(M::Optionen.BFTimeOut) * 1000) {
                    M::NeueStatusMeldung("Backfill Timeout " + titel_->Dateiname);
                    speichere();
                    continue;
                }
                const double sek = sekundenSeitMitternacht();
                if (ansicht_ && (sek >= letzteAnzeige_ + 1 || sek < letzteAnzeige_)) {
                    letzteAnzeige_ = sek;
                    ansicht_->ZeigeKursart("Kursart: Bezahlt (" + std::to_string(anzahl_) +
                                           " Kurse)");
                }
                break;
            }
            break;
        }
    } catch (const std::exception& e) {
        if (laeuft_) fehler(Fehlertext(e));
    }
    imSchritt_ = false;
}

void DaveDatenpflegelauf::fehler(const std::string& beschreibung) {
    const std::string text = "Fehler bei Kurspflege aufgetreten: " + beschreibung;
    const bool manuell = IsManuelleDatenpflege;
    // Ended first: the flag clears whether or not someone answers the box;
    // an automatic run shows none, nobody may be there to answer.
    if (laeuft_ && !entladen_) beende();
    if (manuell)
        ZeigeMeldung(text, meldung::OK);
    else
        M::NeueStatusMeldung(text, true);
}

bool DaveDatenpflegelauf::verbunden() const {
    return sock_->State() == sockzustand::Verbunden;
}

void DaveDatenpflegelauf::verbindeNeu() {
    if (sock_->State() != sockzustand::Geschlossen) sock_->Close();
    rahmen_.leere();
    verbindenAbMs_ = monotonMs();
    sock_->Connect(M::DaveIPAdr, M::DavePort);
}

void DaveDatenpflegelauf::wiederverbinden() {
    if (verbunden()) {
        M::NeueStatusMeldung("Backfill: Verbindung zu sino MX-PRO wieder hergestellt");
        unterbrochen_ = false;
        phase_ = Phase::Titel;
        return;
    }
    const std::int64_t jetzt = monotonMs();
    if (Abbruch || jetzt - wiederverbindenAbMs_ > WiederverbindenMs) {
        if (!Abbruch)
            M::NeueStatusMeldung(
                "Backfill: keine Verbindung zu sino MX-PRO, die Datenpflege endet (" +
                    std::to_string(cAktualTitel.size() - index_) + " Titel nicht gepflegt)",
                true);
        beende();
        return;
    }
    // A failed attempt is made again, as is one that hangs.
    if (jetzt - verbindenAbMs_ >= VerbindenMs) verbindeNeu();
}

void DaveDatenpflegelauf::beende() {
    phase_ = Phase::Aus;
    if (ansicht_) ansicht_->Verstecke();
    if (laeuft_) M::DatenpflegeLaeuft = false;
    laeuft_ = false;
    titel_.reset();
    puffer_.clear();
    puffer_.shrink_to_fit();
    anzahl_ = 0;
    // The caller may free the form (and with it this run) from here.
    auto ende = std::move(ende_);
    ende_ = nullptr;
    if (ende) ende(Datenpflegebilanz{fremdeZeilen_});
}

void DaveDatenpflegelauf::Entlade() {
    if (entladen_) return;
    entladen_ = true;
    auto selbst = shared_from_this();
    ansicht_ = nullptr;
    Abbruch = true;
    sock_->setzeEreignisse(nullptr);
    if (sock_->State() != sockzustand::Geschlossen) sock_->Close();
    if (laeuft_) beende();
}

bool DaveDatenpflegelauf::FrageAbbruch() {
    if (ZeigeMeldung("Datenpflege jetzt abbrechen?", meldung::JaNein) != meldung::ErgebnisJa)
        return false;
    Abbruch = true;
    if (ansicht_) ansicht_->Verstecke();
    if (laeuft_) spaeterSchritt();
    return true;
}

// ---- Titles and requests -------------------------------------------------------

void DaveDatenpflegelauf::naechsterTitel() {
    if (Abbruch || index_ >= cAktualTitel.size()) {
        beende();
        return;
    }
    titel_ = cAktualTitel[index_++];
    if (!titel_) return;
    clTitelobjekt& t = *titel_;
    if (AutoDatenPflegeStart > 0) Startdatum = 0;
    if (rundeHalbGerade(Startdatum) == 0) {
        double start = 0;
        if (AutoDatenPflegeStart != 0)
            start = AutoDatenPflegeStart;
        else if (!ErmittleStartDatum(t, start))
            start = oleJetzt() + 1;
        // Older gaps stay: a start tomorrow keeps no tick.
        if (oleTage(oleJetzt()) - oleTage(start) > 7) start = oleJetzt() + 1;
        Startdatum = start;
        KursBezahlt = true;
        KursGeldBrief = t.BidAsk;
    } else if (AlleAktivenTitelAktualisieren) {
        KursBezahlt = true;
        KursGeldBrief = t.BidAsk;
    }
    // Works the base name out once (Dateiname), also for the time-out's log line.
    const std::string basis = M::ErmittleDateiname(t, M::kursart::OhneDatei);
    if (ansicht_) ansicht_->ZeigeTitel("Titel: " + basis);
    if (KursBezahlt) fordereAn();
}

void DaveDatenpflegelauf::fordereAn() {
    anfrageStart_ = Startdatum;
    nachfragen_ = 0;
    if (wartetAufLivekurs()) {
        phase_ = Phase::Warten;
        return;
    }
    sendeAnfrage();
}

bool DaveDatenpflegelauf::wartetAufLivekurs() {
    // History runs up to the platform's "now": asked once the stream has
    // written its first trade, it reaches the junction, whatever the
    // platform's clock says against ours. The user's run replaces what its
    // answer spans and needs none.
    clTitelobjekt& t = *titel_;
    if (IsManuelleDatenpflege || !t.Abonniert() || t.Naht(M::kursart::Bezahlt).liveBegonnen())
        return false;
    return monotonMs() - t.AboSeitMonotonMs() < ErsterLivekursMs;
}

void DaveDatenpflegelauf::sendeAnfrage() {
    clTitelobjekt& t = *titel_;
    if (ansicht_) {
        ansicht_->setzeWert(1);
        ansicht_->ZeigeStatus("Status: Daten laden, bitte warten...");
        ansicht_->ZeigeKursart("Kursart: Bezahlt");
        ansicht_->ZeigeDatum("Datum: " + datumZeitText(oleJetzt()));
    }
    puffer_.assign(Startpuffer, Tickdatensatz{});
    anzahl_ = 0;
    hqe_ = false;
    beantwortet_ = false;
    const Nahtstelle& naht = t.Naht(M::kursart::Bezahlt);
    nahtBeiAnfrage_ = naht.liveBegonnen() ? naht.liveAb() : 0;
    anfrage_ = naht.anfrageGesendet();
    // Asked as local text that names one instant only, at or before the start.
    const Anfragestart ab = AnfragestartFuer(anfrageStart_);
    anfrageStart_ = ab.ole;
    historieAbMs_ = ab.ms;
    const auto zeile = hqrZeile(t.Symbol, t.Börsenplatz, anfrageStart_);
    if (!zeile) {
        M::NeueStatusMeldung("Backfill: " + t.Symbol + " (" + t.Börsenplatz +
                             ") kann nicht angefragt werden: Symbol oder Börsenplatz enthält '|' "
                             "oder einen Zeilenumbruch");
        // Such a title is not subscribed either: it has no gap to fill.
        titelFertig(t);
        phase_ = Phase::Titel;
        return;
    }
    sock_->SendData(*zeile);
    anfrageAbMs_ = monotonMs();
    letzteAnzeige_ = sekundenSeitMitternacht();
    phase_ = Phase::Empfangen;
}

void DaveDatenpflegelauf::speichere() {
    phase_ = Phase::Speichern;
    auto titel = titel_;
    // Answered to its end, not cut off by a time-out, a lost connection or
    // the bound on records.
    bool fertig = beantwortet_;
    std::vector<Tickdatensatz> ergebnis;
    if (anzahl_ > 0)
        ergebnis = UebernehmeTicks(std::span<const Tickdatensatz>(puffer_.data(), anzahl_), *titel,
                                   anfrageStart_);
    puffer_.clear();
    puffer_.shrink_to_fit();
    anzahl_ = 0;
    // The instant history was asked from, as the merge gets it (in the
    // file's stamps where the title's time is corrected).
    const std::int64_t abMs = titel->ZeitKorrektur == 0 || historieAbMs_ == 0
                                  ? historieAbMs_
                                  : unixMsAusOle(anfrageStart_ + titel->ZeitKorrektur, Faltung::Frueher);
    double gespeichertBis = 0;
    const auto haeltLetzteSekunde = [&] {
        std::vector<Tickdatensatz> imDateistempel(ergebnis);
        for (auto& s : imDateistempel) s.Zeitpunkt += titel->ZeitKorrektur;
        return HaeltDieSekunde(M::ErmittleTitelordner(*titel) + M::ErmittleDateiname(*titel, M::kursart::Bezahlt),
                               gespeichertBis, imDateistempel, abMs,
                               titel->Abonniert() ? &titel->Naht(M::kursart::Bezahlt) : nullptr);
    };
    if (!beantwortet_ && !IsManuelleDatenpflege && !ergebnis.empty() &&
        ErmittleStartDatum(*titel, gespeichertBis) && haeltLetzteSekunde()) {
        // Cut off (the time-out, a lost connection, the bound), an automatic
        // run's answer may hold its last second only in part: merged, that
        // second would replace the stored trades of it that the answer lacks
        // (the user's run keeps them: its merge leaves those of a span's
        // last step). Where the file holds that second (its end is that
        // instant or a later one), it stays as stored; the gap stays open
        // and is asked for again.
        const double letzte = ergebnis.back().Zeitpunkt;
        while (!ergebnis.empty() && std::fabs(ergebnis.back().Zeitpunkt - letzte) < 0.5 / 86400.0)
            ergebnis.pop_back();
    }
    if (Abbruch && !ergebnis.empty()) {
        const int antwort = ZeigeMeldung("Bereits empfangene Daten speichern?", meldung::JaNein);
        if (entladen_) return;
        if (antwort != meldung::ErgebnisJa) {
            ergebnis.clear();
            fertig = false;
        }
    }
    // Where the answer's history ends at least, as the file stamps it: the
    // platform answered from the start up to its "now", which a request
    // sent after the stream's first trade had passed.
    double historieBis = std::max(nahtBeiAnfrage_, anfrageStart_ + titel->ZeitKorrektur);
    bool leer = true;
    if (!ergebnis.empty()) {
        if (ansicht_) ansicht_->ZeigeStatus("Status: Daten speichern");
        if (KuerzeTickfeld(ergebnis, anfrageStart_, titel->ZeitKorrektur)) {
            leer = false;
            // History comes in the order it happened: its last record is its
            // latest, also where a repeated hour's stamps step back.
            historieBis = std::max(anfrageStart_ + titel->ZeitKorrektur, ergebnis.back().Zeitpunkt);
            if (nahtBeiAnfrage_ != 0) historieBis = std::max(historieBis, nahtBeiAnfrage_);
            // The form may go while the merge lets events run (its unload
            // clears ansicht_): the progress follows the pointer, not a copy.
            Fortschrittsweiterleitung<DatenpflegeAnsicht> anzeige(ansicht_);
            bool misslungen = false;
            M::ArbeiteDatenEin(anzeige, *titel, ergebnis, M::kursart::Bezahlt,
                               IsManuelleDatenpflege, &misslungen, anfrage_, abMs);
            fertig = fertig && !misslungen;
        }
    }
    if (fertig && leer && !IsManuelleDatenpflege && !Abbruch && !entladen_) {
        // The platform answers up to its own "now": an answer without a trade
        // where the stream had brought one from the start on before the request
        // went out did not cover the span asked (a start read otherwise than
        // asked, history not yet there). Its gap stays for the next back-fill.
        // The stream's trade counts even where its subscription ended since
        // (the connection lost while the answer came): history reached it.
        const double live = anfrage_.zuletzt;
        if (live > 0 && !(live < anfrageStart_ + titel->ZeitKorrektur)) {
            M::NeueStatusMeldung("Backfill: sino MX-PRO lieferte für " + titel->Dateiname +
                                 " keine Historie ab " + datumZeitText(anfrageStart_) +
                                 ", obwohl der Live-Strom dort schon Kurse brachte; die Lücke "
                                 "bleibt offen");
            fertig = false;
        }
    }
    if (fertig && !IsManuelleDatenpflege && !Abbruch && !entladen_ && nahtBeiAnfrage_ == 0) {
        const Nahtstelle& naht = titel->Naht(M::kursart::Bezahlt);
        const auto anschluss = naht.anschluss(historieBis);
        if (titel->Abonniert() && anschluss.art == Nahtstelle::Anschluss::Art::AufDenStromWarten) {
            // The stream has not begun yet: what lies between the answer's
            // end and its first trade is unknown, the title is not done. It
            // is asked for, from the answer's last second, once the stream
            // begins; till then the gap keeps the stored end.
            titel->HistorieVorDemStrom =
                clTitelobjekt::Anschluss{GanzeSekundeVon(historieBis - titel->ZeitKorrektur), Luecken};
            fertig = false;
        } else if (const auto luecke = anschluss.art == Nahtstelle::Anschluss::Art::Nachfragen
                                           ? std::optional<Zeitspanne>(anschluss.spanne)
                                           : std::nullopt) {
            // The stream began after the answer ended: what lies between is asked
            // for again, from the answer's last second, which may have ended
            // part way. Asked after the stream's first trade, the answer reaches it.
            if (nachfragen_ < HoechsteNachfragen) {
                ++nachfragen_;
                anfrageStart_ = GanzeSekundeVon(luecke->von - titel->ZeitKorrektur);
                phase_ = Phase::Warten;
                return;
            }
            M::NeueStatusMeldung("Backfill: die Historie von " + titel->Dateiname +
                                 " reicht auch nach " + std::to_string(HoechsteNachfragen) +
                                 " weiteren Anfragen nicht bis zum Live-Strom (ab " +
                                 datumZeitText(luecke->von) + "); die Lücke bleibt offen");
            fertig = false;
        }
    }
    if (fertig) titelFertig(*titel);
    if (entladen_) return;
    if (Abbruch)
        beende();
    else
        phase_ = Phase::Titel;
}

void DaveDatenpflegelauf::titelFertig(const clTitelobjekt& t) {
    // Only the automatic run fills the gaps the stored end waits for.
    if (!IsManuelleDatenpflege)
        M::Aufzeichnungsstand.titelFertig(Luecken, clTitelobjekt::Schluessel(t.Symbol, t.Börsenplatz));
}

bool DaveDatenpflegelauf::ErmittleStartDatum(clTitelobjekt& t, double& start) {
    const std::string pfad =
        M::ErmittleTitelordner(t) + M::ErmittleDateiname(t, M::kursart::Bezahlt);
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    std::uint8_t kopf[KopfLaenge];
    const off_t laenge = ::lseek(fd, 0, SEEK_END);
    if (laenge >= KopfLaenge + SatzLaenge && ::pread(fd, kopf, sizeof kopf, 0) == KopfLaenge &&
        Tickdateikopf::ausBytes(kopf).hatKennung()) {
        const off_t letzter =
            KopfLaenge + (laenge - KopfLaenge) / SatzLaenge * SatzLaenge - SatzLaenge;
        std::uint8_t satz[SatzLaenge];
        if (::pread(fd, satz, sizeof satz, letzter) == SatzLaenge) {
            start = Tickdatensatz::ausBytes(satz).Zeitpunkt;
            ok = true;
        }
    }
    ::close(fd);
    return ok;
}

// ---- Events of BackfillSock ------------------------------------------------------

void DaveDatenpflegelauf::Verbunden() {
    try {
        sock_->SendData(ciZeile(kRevNebenverbindung, kNameBackfill));
    } catch (...) {
    }
    if (laeuft_) spaeterSchritt();
}

void DaveDatenpflegelauf::Geschlossen() {
    if (laeuft_) spaeterSchritt();
}

void DaveDatenpflegelauf::Fehler(int, const std::string&) {
    if (laeuft_) spaeterSchritt();
}

void DaveDatenpflegelauf::DatenEingang() {
    auto selbst = shared_from_this();
    const std::string daten = sock_->GetData();
    bool ende = false;
    rahmen_.fuettere(daten, [&](std::string_view z) {
        if (!ende && !entladen_) {
            zeile(z);
            ende = hqe_ && istHistorienende(z);
        }
    });
    if (hqe_ && laeuft_) spaeterSchritt();
}

void DaveDatenpflegelauf::zeile(std::string_view z) {
    if (istHistorienende(z)) {
        // A late end of an earlier title's history ends nothing here.
        if (phase_ == Phase::Empfangen && titel_ &&
            hqeGehoertZu(z, titel_->Symbol, titel_->Börsenplatz))
            hqe_ = beantwortet_ = true;
        return;
    }
    if (istFehlerzeile(z)) {
        M::NeueStatusMeldung("Backfill: " + fehlertext(z));
        return;
    }
    if (istHistorienInfo(z)) {
        try {
            sock_->SendData(apiformatZeile());
        } catch (...) {
        }
        return;
    }
    if (!istHistorienzeile(z)) return;
    // Read in place: a day of history is many lines, none copied.
    Kurszeilenfelder k;
    if (!leseKurszeile(z, k) || k.Symbol.empty() || k.Exchange.empty()) return;
    // Lines of a request that timed out may still come: they never count
    // for another title, and the run's end says how many there were.
    const auto gleich = [](std::string_view ansi, const std::string& text) {
        if (hatAnsiZeichen(ansi)) return gleichOhneFall(alsText(ansi), text);
        // Byte for byte equal is the usual case: the platform answers with
        // the symbol as asked.
        return ansi == text || gleichOhneFall(ansi, text);
    };
    if (!titel_ || !gleich(k.Symbol, titel_->Symbol) || !gleich(k.Exchange, titel_->Börsenplatz)) {
        ++fremdeZeilen_;
        return;
    }
    if (phase_ != Phase::Empfangen || hqe_) return;
    if (anzahl_ >= Kursgrenze) {
        // The request ends here; what came is saved.
        hqe_ = true;
        M::NeueStatusMeldung("Backfill: mehr als " + std::to_string(Kursgrenze) + " Kurse für " +
                             titel_->Dateiname + ", der Rest wird nicht geladen");
        return;
    }
    if (anzahl_ >= puffer_.size()) puffer_.resize(puffer_.size() + Puffernachschub);
    // Each line in the offset of its own moment: an answer may span a change of the clock.
    puffer_[anzahl_++] = Tickdatensatz{ortszeitAusMillisekunden(k.Time), k.Price, k.Size};
}

}  // namespace vqx::dave
