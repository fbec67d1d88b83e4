#pragma once
// The data-maintenance run of rec_dave ("Datenpflege"): over its own history
// connection BackfillSock ("Kelmoran-VQX-Backfill") one "HQR" per title,
// the answered trades collected until "HQE", a cancel or the time-out
// BFTimeOut counted from the request, then selected (from the start on,
// price and volume rules of the title), cut by the start and the title's time
// correction, and merged into the title's trade tick file. An automatic run
// aligns a subscribed title's history with its live stream in the file
// (clTitelobjekt::Naht; core/tickfile/nahtstelle.h): its request waits for
// the stream's first trade (at most ErsterLivekursMs after the
// subscription), so the answer, which runs up to the platform's "now",
// reaches it; an answer that ended before it (the stream came later) is
// asked again from its end, at most HoechsteNachfragen times. A run the user
// started replaces what the answer spans, live records too. An automatic run
// tells the module's Aufzeichnungsstand of every title answered to its end
// ("HQE") and merged; a time-out, a lost connection, a cancel or a failed
// merge leaves the title's gap open.
//
// A state machine: socket events collect lines and set flags, every decision
// is taken by Zeitgeber (the progress form's timer; tests call it from their
// pump) or right after an event on a fresh turn of the event loop. Only the
// merge and the questions to the user let events run inside a step; after
// each the run checks whether it was unloaded meanwhile. `ende` is called
// exactly once per started run, on every path (unload included), and the
// run counts as running until then, never longer: a message about its end
// waits after it. Whoever calls into the run holds it by shared_ptr.
//
// A history connection that closes or fails ends the request under way as
// its time-out would (what came is saved); the run connects again, every
// VerbindenMs, and goes on with the next title once the platform answers,
// or ends with a status line after WiederverbindenMs. An automatic run
// writes its errors to the status log: nobody may be there to answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "dave/datenpflege.h"
#include "dave/protokoll.h"
#include "dave/sinosocket.h"
#include "dave/titelobjekt.h"

namespace vqx::dave {

// What the run shows; the progress bar is the merge's Fortschrittsanzeige.
class DatenpflegeAnsicht : public Fortschrittsanzeige {
  public:
    virtual void ZeigeTitel(const std::string& text) = 0;    // Titellabel
    virtual void ZeigeKursart(const std::string& text) = 0;  // Kursartlabel
    virtual void ZeigeDatum(const std::string& text) = 0;    // Datumlabel (black)
    virtual void ZeigeStatus(const std::string& text) = 0;   // Statuslabel
    virtual void Verstecke() = 0;
};

// The records of `feld` from `startdatum` less 0.000001 day on, counted from
// the end back to the first earlier one, moved to the front; the title's
// time correction added. False when none remain.
bool KuerzeTickfeld(std::vector<Tickdatensatz>& feld, double startdatum, double zeitKorrektur);

// The received records of one request that a title takes, in their order:
// not before `start`, price above 0 unless negative values are allowed,
// volume above 0 when the title wants no zero volume. Sized to what it keeps.
std::vector<Tickdatensatz> UebernehmeTicks(std::span<const Tickdatensatz> empfangen,
                                           const clTitelobjekt& titel, double start);

class DaveDatenpflegelauf : public SinoSocketEreignisse,
                            public std::enable_shared_from_this<DaveDatenpflegelauf> {
  public:
    static constexpr int Startpuffer = 15000;
    static constexpr int Puffernachschub = 10000;
    // The records one request may collect (32 MB): a server that goes on
    // sending ends the request here, with what it sent so far.
    static constexpr std::size_t HoechsteKurse = 2'000'000;
    std::size_t Kursgrenze = HoechsteKurse;  // tests set less
    static constexpr std::int64_t VerbindenMs = 10000;
    static constexpr std::int64_t WiederverbindenMs = 120000;
    // How long after a title's subscription its history waits for the
    // stream's first trade: a quiet title may have none for long.
    static constexpr std::int64_t ErsterLivekursMs = 10000;
    static constexpr int HoechsteNachfragen = 3;

    // Without a socket the run makes one over QTcpSocket.
    static std::shared_ptr<DaveDatenpflegelauf> Erzeuge(std::unique_ptr<SinoSocket> sock = {});
    ~DaveDatenpflegelauf() override;
    DaveDatenpflegelauf(const DaveDatenpflegelauf&) = delete;
    DaveDatenpflegelauf& operator=(const DaveDatenpflegelauf&) = delete;

    // ---- Public members of the run ----
    bool Abbruch = false;
    double Startdatum = 0;
    bool KursBezahlt = false;
    bool KursGeldBrief = false;
    bool IsManuelleDatenpflege = false;
    Aufzeichnungsende::Lauf Luecken = 0;  // the gaps this run fills for the stored end
    std::vector<std::shared_ptr<clTitelobjekt>> cAktualTitel;
    double AutoDatenPflegeStart = 0;
    bool AlleAktivenTitelAktualisieren = false;

    void setzeAnsicht(DatenpflegeAnsicht* a) { ansicht_ = a; }
    // Takes the members of `auftrag` and starts: connects BackfillSock and
    // returns at once. While Abbruch is set or a run is under way nothing
    // starts and `ende` is called at once.
    void StarteBackfill(const Datenpflegeauftrag& auftrag, Datenpflegeende ende);
    // One step (the form's timer).
    void Zeitgeber();
    bool Laeuft() const { return laeuft_; }
    // btnAbbruch and the close box: asks "Datenpflege jetzt abbrechen?"; true on Ja.
    bool FrageAbbruch();
    // The form is unloaded: the run ends where it stands, BackfillSock closes.
    void Entlade();

    // True and the time of the last record of the title's trade file when it
    // has a header with the magic and at least one record.
    static bool ErmittleStartDatum(clTitelobjekt& titel, double& start);

    SinoSocket& BackfillSock() { return *sock_; }
    // Records received for the request under way.
    std::size_t Empfangen() const { return anzahl_; }
    std::size_t Puffergroesse() const { return puffer_.size(); }
    // History lines of this run for another symbol or exchange.
    std::size_t FremdeZeilen() const { return fremdeZeilen_; }

    // ---- Events of BackfillSock ----
    void Verbunden() override;
    void DatenEingang() override;
    void Geschlossen() override;
    void Fehler(int nummer, const std::string& beschreibung) override;

  private:
    explicit DaveDatenpflegelauf(std::unique_ptr<SinoSocket> sock);
    enum class Phase { Aus, Verbinden, Titel, Warten, Empfangen, Speichern, Wiederverbinden };

    void schritt();
    void spaeterSchritt();
    void naechsterTitel();
    void fordereAn();
    bool wartetAufLivekurs();
    void sendeAnfrage();
    void speichere();
    void titelFertig(const clTitelobjekt& titel);
    void beende();
    void fehler(const std::string& beschreibung);
    void zeile(std::string_view z);
    bool verbunden() const;
    void verbindeNeu();
    void wiederverbinden();

    std::unique_ptr<SinoSocket> sock_;
    DatenpflegeAnsicht* ansicht_ = nullptr;
    Datenpflegeende ende_;
    Zeilenrahmen rahmen_;
    Phase phase_ = Phase::Aus;
    bool laeuft_ = false;
    bool entladen_ = false;
    bool imSchritt_ = false;
    bool schrittGeplant_ = false;
    std::size_t index_ = 0;
    std::shared_ptr<clTitelobjekt> titel_;
    std::int64_t verbindenAbMs_ = 0;
    std::int64_t wiederverbindenAbMs_ = 0;
    bool unterbrochen_ = false;  // said in the log, not yet back
    std::size_t fremdeZeilen_ = 0;
    double anfrageStart_ = 0;   // the start of the request under way (local time)
    std::int64_t historieAbMs_ = 0;  // the instant it asks from (0: not known)
    double nahtBeiAnfrage_ = 0;  // the junction when it was sent (0: none yet)
    Nahtstelle::Anfragestand anfrage_;  // the stream when it was sent
    int nachfragen_ = 0;         // requests of the title again, for the part before the junction
    std::int64_t anfrageAbMs_ = 0;
    double letzteAnzeige_ = -1;
    bool hqe_ = false;
    bool beantwortet_ = false;  // the title's "HQE" came
    std::vector<Tickdatensatz> puffer_;
    std::size_t anzahl_ = 0;
};

}  // namespace vqx::dave
