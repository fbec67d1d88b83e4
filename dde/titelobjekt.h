#pragma once
// clDDETitelObjekt: one recorded title of rec_dde. Up to four DDE links
// deliver its close (the price), volume, date and time; an optional init link
// starts a server's data (the Trader Workstation's). Values come by advise
// (the callback hands them over) or by request (the main timer polls), are
// read and checked (NewClose, NewVolume, NewDate, NewTime) and written as at
// most one tick per timer run (UpdateFileOutput) into the data folder's
// "<TitelWKN>.VQX".
//
// Members are public: the settings dialog and the loader set them, tests read
// them. The main window's row of the title ("Key-" + TitelWKN) is kept current
// through Hauptmodul::Anzeige.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tickfile/format.h"
#include "core/wert.h"
#include "dde/ddelink.h"
#include "dde/link/ddeml.h"

namespace vqx::dde {

class clDDEConvObjekt;
class clDDETitelObjekt;

// The conversation of a link: the one in the collection, else a new one,
// connected and added. nullptr (and 0x400A in `fehler`) when it cannot be
// connected.
std::shared_ptr<clDDEConvObjekt> KonversationFuer(const DDELink& link, std::uint32_t& fehler);

// The columns of the main window's list a title writes.
namespace spalte {
inline constexpr int DDEStatus = 2;
inline constexpr int Datenstrom = 3;
}  // namespace spalte

class clDDETitelObjekt : public std::enable_shared_from_this<clDDETitelObjekt> {
public:
    clDDETitelObjekt() = default;
    // A title let go with a started close or volume link stops its links.
    ~clDDETitelObjekt();
    clDDETitelObjekt(const clDDETitelObjekt&) = delete;
    clDDETitelObjekt& operator=(const clDDETitelObjekt&) = delete;

    // ---- Definition ---------------------------------------------------------------
    std::string TitelName;
    std::string TitelWKN;
    std::string TitelInfo;
    DDELink CloseLink, VolumeLink, DateLink, TimeLink, InitLink;
    bool Aktiv = false;
    bool CloseAktiv = false, VolumeAktiv = false, DateAktiv = false, TimeAktiv = false;
    std::uint32_t LastDDEError = 0;
    bool UseVolume = false;
    std::int16_t UseDate = 0;  // 0 PC clock, 1 date link (with UseTime the time link), 2 time from the date link
    bool UseTime = false;
    bool CalcVolumeDiff = false;
    bool SaveNullUmsätze = true;
    std::int32_t TimeDiff = 0;  // seconds taken off every stamp
    std::string Dezimalzeichen, Tausenderzeichen, Datumzeichen, Zeitzeichen;  // empty: this PC's
    std::int16_t AktualisierungsMethode = 0;  // 0 advise, else request
    std::int32_t PrüfIntervall = 60;
    double AktStartzeit = 0;
    double AktEndzeit = 86399.0 / 86400.0;
    double CloseObergrenze = 1000000000, CloseUntergrenze = 0.001;
    double VolumeObergrenze = 1000000000, VolumeUntergrenze = 0;
    float MaxÄnderungProTick = 10000;
    std::string DateiName;
    // False for a title of no row (the link test's temporary one): it writes
    // into no row of the main window's list.
    bool HatZeile = true;

    // ---- Values and recording state ------------------------------------------------
    float WertClose = 0, WertVolume = 0;
    double WertDatum = 0, WertZeit = 0;
    float VorigerClose = 0, VorigesVolume = 0;
    double VorigesDatum = 0, VorigeZeit = 0;
    double ZeitpunktClose = 0, ZeitpunktVolume = 0, ZeitpunktDatum = 0, ZeitpunktZeit = 0;
    bool NeuClose = false, NeuVolume = false, NeuDatum = false, NeuZeit = false;
    bool Scharf = false;
    double LetzteAbfrage = 0;
    double LetzterStempel = 0;

    // ---- Links -------------------------------------------------------------------------
    // Starts every used link; false (and nothing started) when one fails or
    // the title is active already or busy connecting.
    bool DDEVerbinden();
    bool DDETrennen();
    bool StarteAdvise(const DDELink& link);
    bool StoppeAdvise(const DDELink& link, bool& gestartet);
    // One request that waits for its answer (up to 2 s, events run meanwhile).
    bool AktualisiereDDEFeld(const DDELink& link, std::string& wert);
    // The poll: every PrüfIntervall seconds the used links are asked without
    // waiting; their answers are handed on together (close, date, time,
    // volume) once all have come. A poll whose answers are not all there
    // after AntwortfristMs is given up, handing on what came; no poll starts
    // while one runs.
    void NeueKurseEinlesen();
    void SetRefreshRate(const DDELink& initLink);
    std::string ConvKey(const DDELink& link) const;
    bool CheckeWert(int suchvergleich, float& suchwert, float vergleichswert) const;
    std::string GetProtokoll() const;
    void ShowInspektor() {}
    // What letting go of the title does: its started close or volume link stops.
    void Freigeben();
    // DDEVerbinden is waiting for a server, or the title waits in a round
    // that connects several (VerbindeTitel) for its links' answers.
    bool Verbindet() const { return verbindet_ || InVerbindungsrunde; }
    bool InVerbindungsrunde = false;
    // Now lies within [AktStartzeit, AktEndzeit], both ends included.
    bool ImZeitfenster() const;
    // How long an ask without waiting waits for its answer, from its send,
    // before it is given up, and the longest pause before a stamp link is
    // asked again.
    static constexpr int AntwortfristMs = 10000;
    static constexpr int LaengstePauseMs = 60000;
    // An activation that failed because the server never answered a link's
    // start: the automatic attempts pass the title over for a pause that
    // doubles from the first to the longest; a started activation ends it.
    bool AutomatischerVersuchFaellig() const;
    // The links whose advise loops DDEVerbinden starts, in its order (none
    // for a title that polls).
    std::vector<const DDELink*> AdviseLinks() const;
    // What DDEVerbinden ends with when the server never answered the link's
    // start, for a start that learnt so without asking on the title's
    // conversation: inactive, LastDDEError the time-out, the one status line
    // and the pause of the automatic attempts.
    void StartNichtBeantwortet(const DDELink& link);
    // What a start ends with that could not connect the link's server and
    // topic (a round that tried the pair once): inactive, LastDDEError
    // 0x400A, and with `melden` one status line.
    void KeineKonversation(const DDELink& link, bool melden);
    static constexpr std::int64_t ErsteStartpauseMs = 30000;
    static constexpr std::int64_t LaengsteStartpauseMs = 600000;

    // ---- Values (texts from DDE, UTF-8) ------------------------------------------------------
    void NewClose(std::string_view vNewClose);
    void NewVolume(std::string_view vNewVolume);
    void NewDate(std::string_view vNewDate);
    void NewTime(std::string_view vNewTime);

    // ---- Tick file ---------------------------------------------------------------------------
    bool WriteToFile() const { return schreiben_; }
    void WriteToFile(bool vNewValue);
    std::string GetDateiName();
    void UpdateFileOutput();
    // The header fields rec_dde writes (into a zero image or a stored header).
    void FuelleKopf(Tickdateikopf& kopf) const;
    // Heads the tick file now (an edited title): a new one is made, rec_dde's
    // fields of a tick file are rewritten, a file that is no tick file is
    // left alone and the user told (each time). Recording stays as it was.
    bool SchreibeKopf();

    // ---- Title definitions file ----------------------------------------------------------------
    void ReadAllProperties(const Wert& allPara);
    // Its first part, for the loader that connects the titles later: the
    // stored members read, the row added and marked inactive, nothing
    // connected. Returns whether the list left the title active (with a WKN
    // that is a file name: it is to be connected) and whether it recorded.
    std::pair<bool, bool> LiesUndZeige(const Wert& allPara);
    // The stored members of an AllPara (every position ReadAllProperties
    // reads), without a row, an activation or the recording state: a title
    // given its old settings back. Raises Laufzeitfehler for an entry that
    // cannot be read.
    void LeseGespeicherteWerte(const Wert& allPara);
    Wert WriteAllProperties() const;
    // While a change of the title waits for a server or an answer (OK's
    // re-activation, the link test's pause), it is saved as it was before
    // the change: `stand` is its AllPara from then; nullopt: as it is.
    void HalteGespeichertenStand(std::optional<Wert> stand) { gespeicherterStand_ = std::move(stand); }
    Wert WriteAllPara() const { return WriteAllProperties(); }  // the name the core's list builder calls

private:
    // The conversation each started link runs on: stopping it reaches that
    // one, not a later conversation of the same server and topic.
    std::weak_ptr<clDDEConvObjekt>* konversationVon(const DDELink& link);
    std::weak_ptr<clDDEConvObjekt> konvClose_, konvVolume_, konvDate_, konvTime_, konvInit_;
    bool initAktiv_ = false;
    // One append (or, without a record, the check) through the core writer.
    bool schreibeInDatei(const std::function<Tickdatensatz()>& satz, bool& abgelehnt);
    // A request of the link's item on its conversation; false with the DDE
    // error in LastDDEError.
    bool fordereAn(clDDEConvObjekt& c, const DDELink& link, std::string& wert);
    // The conversation a started link runs on, else the collection's.
    std::shared_ptr<clDDEConvObjekt> konversationZu(const DDELink& link);
    // The links the stamp is taken from have given their values in this
    // activation (the stored ones are the last run's).
    bool stempelBereit() const;

    // An ask of a stamp link for the value it holds (an advise title's server
    // may send on change only). It goes out without waiting, and its answer
    // is taken as a value is. One that failed, was refused or busy, gave no
    // value the stamp can take or had no answer after AntwortfristMs is asked
    // again after a pause that doubles from 1 s up to LaengstePauseMs, with
    // one status line per activation.
    struct Nachfrage {
        std::uint32_t transaktion = 0;  // on its way; 0: none
        HCONV hconv = 0;
        bool wartet = false;  // the client holds it unsent
        std::int64_t gefragtMs = 0, naechsteMs = 0;  // sent at (as far as seen), asked again at
        int fehlversuche = 0;
        bool gemeldet = false;
    };
    void frageStempellinks();
    void frage(Nachfrage& n, const DDELink& link, bool datum);
    void nimmNachfrage(bool datum, std::uint32_t fehler, const std::vector<std::uint8_t>& daten);
    void nachfrageGescheitert(Nachfrage& n, const DDELink& link, bool datum, std::uint32_t fehler,
                              const std::string& wert);
    Nachfrage nachfrageDatum_, nachfrageZeit_;

    // The poll on its way: its links' requests and what they gave.
    struct Abfrageteil {
        const DDELink* link = nullptr;
        void (clDDETitelObjekt::*nimm)(std::string_view) = nullptr;
        std::uint32_t transaktion = 0;
        HCONV hconv = 0;
        bool wartet = false;  // the client holds it unsent
        std::int64_t gesendetMs = 0;
        bool fertig = false;
        std::uint32_t fehler = 0;
        std::optional<std::string> wert;
    };
    struct Abfrage {
        std::uint64_t nummer = 0;
        bool laeuft = false;
        std::vector<Abfrageteil> teile;
    };
    void nimmAbfrage(std::uint64_t nummer, std::size_t teil, std::uint32_t fehler,
                     const std::vector<std::uint8_t>& daten);
    void beendeAbfrage();
    // A poll's link gave no value: told once per activation.
    void abfrageGescheitert(const Abfrageteil& t);
    // The server never answered the start of `link`: the automatic attempts
    // pause, told at the first.
    void startUnbeantwortet(const DDELink& link);
    Abfrage abfrage_;
    // Gives up every ask and poll on their way: their answers are nobody's.
    void gibAnfragenAuf();
    std::uint64_t aktivierung_ = 0;  // counts starts and stops: an answer of an earlier one is nobody's
    bool ohneTagGemeldet_ = false;   // a date without a day was reported in this activation
    bool abfrageGemeldet_ = false;   // a poll's link that gave no value was reported in this activation
    // Activations that failed in a row because a link's start was never
    // answered; the automatic attempts wait until naechsterVersuchMs_.
    int unbeantworteteStarts_ = 0;
    std::int64_t naechsterVersuchMs_ = 0;
    bool schreiben_ = false;
    bool verbindet_ = false;        // DDEVerbinden waits for a server: a nested start is skipped
    bool geprueft_ = false;         // the tick file was checked in this activation
    bool ablehnungGezeigt_ = false; // the refusal of the file was shown in this activation
    bool datumErhalten_ = false;    // the date link gave a date in this activation
    bool zeitErhalten_ = false;     // the time link gave a time in this activation
    bool freigegeben_ = false;
    std::optional<Wert> gespeicherterStand_;
};

}  // namespace vqx::dde
