#pragma once
// Where a back-fill meets the live stream of a tick file. Both roads can
// deliver the trades around that place: a source sends its last trades again
// at a subscription, history runs up to the source's "now" while the stream
// already records. The junction is taken from the data, never from a clock:
// it is the first record the live stream of this subscription wrote into the
// file (before one came, the source's own "now" where the source tells it).
// An automatic back-fill merges history only before it, the stream owns the
// file from it on; a trade delivered both ways stands once, history's copy
// before the junction, the stream's from it.
//
// After a merge, a live tick is left out only where the file holds the same
// trade from history already (the same stamp at the source's resolution, the
// same price and volume), in the last seconds of the merged history, and only
// until the stream has passed them; a tick is never left out for its stamp
// alone, so a clock step, a new day or a changed time correction never
// silence a file. Every tick left out is counted in one status line.
//
// One Nahtstelle per subscription and file (price kind): the edition owns it
// with its title and starts it afresh with every subscription (a new
// connection, a title switched off and on), so nothing outlives the stream it
// was taken for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tickfile/format.h"

namespace vqx {

// A span of time (OLE dates, both ends included).
struct Zeitspanne {
    double von = 0;
    double bis = 0;
    friend bool operator==(const Zeitspanne&, const Zeitspanne&) = default;
};

inline constexpr double AufloesungSekunde = 1.0 / 86400.0;
inline constexpr double AufloesungMillisekunde = 0.001 / 86400.0;

// A stamp within this distance of a moment counts as at it: stamps made by
// different arithmetic (a whole second from a server's text, the same second
// from parts) differ by far less, a millisecond by far more.
inline constexpr double NahtstellenToleranz = 0.0001 / 86400.0;

// True when a record stamped `zeitpunkt` lies before the moment `ab` (0:
// there is none, nothing lies before it).
inline bool VorNahtstelle(double zeitpunkt, double ab) {
    return ab > 0 && zeitpunkt < ab - NahtstellenToleranz;
}

// The whole second that holds `ole` (a stamp that is a whole second but for
// the arithmetic stays on it): for sources whose history and live stamps
// differ in resolution.
double GanzeSekundeVon(double ole);

// The status line for `anzahl` ticks of `pfad` left out as history's copies.
std::string AusgelasseneKopien(const std::string& pfad, std::size_t anzahl);

// History's records of the last seconds a merge wrote, each answering for one
// live tick at most: what a tick of the live stream is compared with after
// the merge, until the stream has passed those seconds.
class Historienvergleich {
public:
    Historienvergleich() = default;
    // `geschrieben`: what the merge wrote, sorted by time (with
    // `nurMitVolumen` the records without volume were not written);
    // `stufeMs`: the source's resolution in milliseconds.
    Historienvergleich(std::span<const Tickdatensatz> geschrieben, std::int64_t stufeMs,
                       bool nurMitVolumen = false);
    bool leer() const { return saetze_.empty(); }
    // True when `s` is one of them not yet taken (it is taken now).
    bool istKopie(const Tickdatensatz& s);
    // True once a live tick of a later second than the last one came.
    bool vorbei(const Tickdatensatz& s) const;

    static constexpr std::size_t HoechsteSaetze = 16384;

private:
    std::vector<Tickdatensatz> saetze_;
    std::vector<bool> genommen_;
    std::int64_t stufeMs_ = 1000;
    std::int64_t bisSekunde_ = 0;
};

class Nahtstelle {
public:
    // `aufloesung` (days): the step in which both roads stamp one trade alike
    // (AufloesungSekunde where either carries whole seconds, AufloesungMillisekunde where
    // both carry milliseconds).
    explicit Nahtstelle(double aufloesung = AufloesungSekunde);

    // A new subscription (or connection): nothing of the last one holds.
    void neuesAbo();
    // The source's own "now" at which this subscription's stream is complete
    // (it said so), in the file's stamps: the junction until a live record
    // comes. 0 forgets it.
    void setzeQuellzeit(double jetzt);

    // The junction: the first live record's stamp, else the source's time,
    // else 0 (none known yet).
    double liveAb() const { return ersterLive_ > 0 ? ersterLive_ : quellzeit_; }
    bool liveBegonnen() const { return ersterLive_ > 0; }

    // For an answer asked before the stream began (one asked after it
    // reaches it): the part of history it left between its end `historieBis`
    // (what it covered, in the file's stamps) and the first live record, to
    // be asked for again. None before a live record came, or when the answer
    // reached past the junction's own stamp: the data cannot say where in
    // that stamp the stream began, so an answer that ends inside it may lack
    // its trades before the stream's first.
    std::optional<Zeitspanne> fehlt(double historieBis) const;

    // ---- the live road (the tick writer)
    // Every live record about to be written. False: it is history's copy of
    // a trade the file holds already; it is left out and counted.
    bool nimmLive(const Tickdatensatz& s);
    // How many were left out, once the comparison after a merge has ended
    // (then 0 again, so one status line says them all).
    std::size_t nimmAusgelassene();

    // ---- the merge
    // Of history (sorted by time), what an automatic back-fill merges: the
    // records before the junction, and those of its own stamp before the
    // live records of that stamp in the file (history's last ones of the
    // stamp, matched from the back). All of it while no junction is known.
    std::vector<Tickdatensatz> historieVorDerNaht(std::span<const Tickdatensatz> neu) const;
    // Which stored records of the junction's own stamp stay: those the stream
    // of this subscription wrote (each of them answers once), and of the
    // others (an earlier stream's, sent again by this one; a program's before
    // this one) those history does not bring. One per pass over the file;
    // it keeps copies, so a new subscription meanwhile changes nothing.
    class GespeicherteDerNaht {
    public:
        bool bleibt(const Tickdatensatz& s);

    private:
        friend class Nahtstelle;
        std::int64_t stufeMs_ = 1000;
        std::vector<Tickdatensatz> live_, historie_;
        std::vector<bool> liveVergeben_, historieVergeben_;
    };
    // `historie`: history's records of the junction's own stamp.
    GespeicherteDerNaht gespeicherteDerNaht(std::vector<Tickdatensatz> historie) const;
    // True when `s` lies in the junction's own stamp (a first live record is known).
    bool inDerNaht(const Tickdatensatz& s) const;
    // Where the junction's own stamp begins (a first live record is known).
    double anfangDerNaht() const;
    // Two stamps alike at the resolution; two records of one trade.
    bool gleicherStempel(double a, double b) const;
    bool gleicherHandel(const Tickdatensatz& a, const Tickdatensatz& b) const;

    // The comparison for what a merge writes (sorted by time); the merge
    // checks its late ticks with it and hands it over once it has written.
    Historienvergleich vergleichFuer(std::span<const Tickdatensatz> geschrieben,
                                     bool nurMitVolumen = false) const {
        return {geschrieben, stufeMs_, nurMitVolumen};
    }
    void uebernimm(Historienvergleich vergleich);

    // Bound on the live records of the junction's stamp that are kept.
    static constexpr std::size_t HoechsteLiveSaetze = 4096;

private:
    std::int64_t stufeMs_;
    double quellzeit_ = 0;
    double ersterLive_ = 0;
    std::int64_t ersterLiveStufe_ = 0;  // its step at the resolution
    std::vector<Tickdatensatz> liveDerNaht_;  // the live records of the first record's stamp
    Historienvergleich vergleich_;  // after a merge, until the stream passed it
    std::size_t ausgelassen_ = 0;
    bool meldungFaellig_ = false;
};

}  // namespace vqx
