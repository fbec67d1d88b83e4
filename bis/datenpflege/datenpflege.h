#pragma once
// rec_bis's data maintenance without widgets: the run of the progress form
// frmDatenpflegeFortschritt as a state machine. Each title of cAktualTitel in
// turn: a history request (type 19/15 on slot 2), the answers' records
// collected in Tickpuffer (one entry per moment and field), on the last block
// the conversion per price kind and the merge into the tick files; a 30 s
// time-out per title; cancel. The form shows the labels through `Anzeige`.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"

namespace vqx::bis {

class clTitelDef;

namespace Hauptmodul {
// A local date and time as the server's packed time stamp (signed). Raises
// Laufzeitfehler for times the stamp cannot hold (before 1900, after
// 2031-06-09 08:19:56: they would wrap around).
std::int32_t WandleDatumInBISZeit(double datum);
double WandleBISZeitInDatum(std::int32_t stempel);
}  // namespace Hauptmodul

namespace BIS_VQXModul {
inline bool DatenpflegeLaeuft = false;
}

struct Tickpuffereintrag {
    double Zeit = 0;
    float Kurs = -1, Umsatz = -1, Gesamtumsatz = -1;
    float Brief = -1, BriefVolumen = -1;
    float Geld = -1, GeldVolumen = -1;
    float OffeneKontrakte = -1;
};

// The records of one price kind (1 to 4) from the entries, in their order.
// An ask, bid or open interest without a price to carry (none sent yet)
// makes no record: a price of 0 is no quote.
// `unentschieden` (when given) counts the trades kept with their own size
// that may be the last one sent again (`Handelsvolumen`).
std::vector<Tickdatensatz> WandleTickpuffer(const std::vector<Tickpuffereintrag>& eintraege,
                                            std::int32_t kursart, std::size_t* unentschieden = nullptr);

// Whoever shows the run or calls into it from an event holds it by
// shared_ptr: a run may end, and another start, while one of its steps lets
// events run.
class Datenpflegelauf : public std::enable_shared_from_this<Datenpflegelauf> {
  public:
    static constexpr int ZeitlimitSekunden = 30;
    // How long an automatic run's first request for a subscribed title waits
    // for the title's stream to write its first record (monotonic clock).
    static constexpr std::int64_t HoechstesWartenMs = 5000;
    // The entries one title may collect: a server that answers "continued"
    // for ever ends the title here, with what it sent so far.
    static constexpr std::size_t HoechsteEintraege = 2'000'000;
    static inline std::size_t VorgabeEintragsgrenze = HoechsteEintraege;  // tests set less
    std::size_t Eintragsgrenze = VorgabeEintragsgrenze;

    // What the form shows.
    struct Anzeige {
        std::function<void(const std::string&)> Titel, Datum, Status;
        std::function<void()> Verstecke;          // UpdateAbbruch hides the form
        std::function<void()> NachrichtenLaufen;  // let window messages run
        // 0 to 100: the titles done, the current one by the time its answers
        // have reached between the start and now.
        std::function<void(int prozent)> Fortschritt;
    };
    Anzeige anzeige;
    Fortschrittsanzeige* fortschritt = nullptr;  // for the merge; none: nothing shown
    // Called when the run has ended (UpdateAbbruch), once per run.
    std::function<void()> Beendet;
    // Called for each title whose history ran to its end and is written (an
    // answer without records counts); not for one skipped by the time-out,
    // cancelled, or whose merge failed.
    std::function<void(const std::string& TitelID)> TitelFertig;
    // Called for a title the entry bound ended, once what it got is written:
    // its history is in the file up to `bis`, the rest waits for the next run.
    std::function<void(const std::string& TitelID, double bis)> TitelBis;

    // Options and titles, set by the starter.
    bool Abbruch = false;
    double Startdatum = 0;
    bool KursBezahlt = false, KursGeld = false, KursBrief = false, KursOpenInt = false;
    bool AktiveTitelBackfill = false;
    bool Automatisch = false;  // nobody may be there: failures go to the status log, not a box
    std::deque<std::string> cAktualTitel;

    bool InitKurspflege();
    // An automatic run's first request for a subscribed title waits until
    // the title's stream has written its first record, or at most
    // HoechstesWartenMs (Takt sends it then): the history then reaches where
    // the stream began, and the merge takes it only up to there.
    void NaechsteTickAnfrage(const std::string& TitelID, double Startdatum);
    void WerteTickantwortAus(const std::uint8_t* DatenBytes, std::int32_t ByteAnzahl);
    // True when every merge of the title went through.
    bool TickdatenSpeichern(clTitelDef& TitelDef);
    void UpdateAbbruch();
    // Ends the run, then tells of the failure (box, or status line when automatic).
    void Fehler(const std::string& text);
    void UpdateDatenInit();
    // The 1000 ms timer: the 30 s answer time-out. It does nothing while a
    // title is being saved; the time-out counts from the save's end.
    void Zeitgeber();
    // btnAbbruch and the window's close box: asks; true when it stopped.
    bool FrageAbbruch();
    // Each turn of the receive timer, after the receive loop: the waiting
    // request goes out once the stream has written, or its wait is over; a
    // subscribed title's complete history of an automatic run is saved.
    void Takt();

    bool Laeuft() const { return laeuft_; }
    const std::vector<Tickpuffereintrag>& Tickpuffer() const { return puffer_; }
    const std::string& AktuellerTitel() const { return aktuell_; }

  private:
    // A request from `ab`, the moment it names being `abMs` (ms since 1970).
    void anfrage(const std::string& TitelID, double ab, std::int64_t abMs);
    Tickpuffereintrag& neuerEintrag(double t, std::int32_t& neue);
    // The current title's history is complete: saved, and the next title.
    void titelAbschliessen();
    // Tells the title's live road the last trade the history stored
    // (`letzter`: its converted record), so the stream's next trade of that
    // day follows it.
    void merkeLetztenHandel(clTitelDef& titel, const Tickdatensatz& letzter) const;
    // The price kinds the title's history goes into (1 to 4).
    std::vector<std::int32_t> kursarten(const clTitelDef& titel) const;
    // Whether the history the title got ended before its stream began: the
    // stream began only after the request (it waited in vain), so the span
    // between them is asked for once more.
    bool luecke(clTitelDef& titel) const;
    void zeigeFortschritt(double abDatum);
    void status(const std::string& s) {
        if (anzeige.Status) anzeige.Status(s);
    }
    // A copy: the form those events unload empties `anzeige`.
    void nachrichtenLaufen() {
        if (auto f = anzeige.NachrichtenLaufen) f();
    }
    std::vector<Tickpuffereintrag> puffer_;
    std::int64_t letzteAnfrageMs_ = 0;  // monotonic
    double abDatum_ = 0;
    // The moments of the last request's start and of the last record read:
    // an answer's local stamps run on across the hour the clocks go back.
    std::int64_t abMs_ = 0;
    std::int64_t zuletztMs_ = 0;
    // The moment the buffer's first request asked from: history holds
    // nothing before it.
    std::int64_t pufferAbMs_ = 0;
    std::string aktuell_;
    // The current title: no request of it has gone out yet; its first one
    // waits for its stream (from the start `wartetAb_`, until
    // `wartenBisMs_`); its stream had written when the first went out; the
    // span up to where the stream began was asked for again; what its
    // answers covered; whether its merges so far went through. Its complete
    // history waits for its save (until the receive loop has emptied the
    // queue, or `wartenBisMs_`), cut at the bound or not.
    bool ersteAnfrage_ = true;
    bool wartet_ = false;
    double wartetAb_ = 0;
    std::int64_t wartenBisMs_ = 0;
    bool speichernFaellig_ = false;
    bool voll_ = false;
    bool liveVorAnfrage_ = false;
    bool nachgefragt_ = false;
    double historieBis_ = 0;
    std::int64_t historieBisMs_ = 0;
    // Each kind's stream as the last request of the title went out (or as
    // its answer's receive was through).
    void merkeStroeme(clTitelDef& titel);
    std::vector<std::pair<std::int32_t, Nahtstelle::Anfragestand>> anfragen_;
    bool ganz_ = true;
    bool laeuft_ = false;
    bool speichert_ = false;
    std::size_t gesamt_ = 0;  // titles of the run
};

}  // namespace vqx::bis
