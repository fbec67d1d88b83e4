#include "viewer/engine/umschreiben.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/journal.h"
#include "core/tickfile/laufend.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "viewer/engine/inspektor.h"

namespace vqx {
namespace {

constexpr std::size_t Blocksaetze = 65536;  // 1 MB per read and per write

[[noreturn]] void dateifehler(int err) {
    throw Laufzeitfehler(fehlernr::DateiEAFehler, systemFehlertext(err));
}

std::string ordnerVon(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    if (p == std::string::npos) return ".";
    return p == 0 ? std::string("/") : pfad.substr(0, p);
}

// The copy being written: records go into a buffer that is written in blocks
// at the end of what is already there.
class Kopie final : public Satzausgabe {
  public:
    explicit Kopie(int fd) : fd_(fd) { puffer_.reserve(Blocksaetze * SatzLaenge); }

    void roh(const std::uint8_t* daten, std::size_t n) {
        if (n >= Blocksaetze * SatzLaenge / 2) {
            // A long run goes straight from the read buffer.
            leere();
            schreibeDirekt(daten, n);
            return;
        }
        puffer_.insert(puffer_.end(), daten, daten + n);
        if (puffer_.size() >= Blocksaetze * SatzLaenge) leere();
    }
    void schreibe(const Tickdatensatz& satz) override {
        std::uint8_t b[SatzLaenge];
        satz.schreibeNach(b);
        roh(b, sizeof b);
    }
    void leere() {
        if (puffer_.empty()) return;
        schreibeDirekt(puffer_.data(), puffer_.size());
        puffer_.clear();
    }
    void schreibeDirekt(const std::uint8_t* daten, std::size_t n) {
        if (!io::schreibeAlles(fd_, daten, n, static_cast<off_t>(laenge_))) dateifehler(errno);
        laenge_ += static_cast<std::int64_t>(n);
    }
    // Continues behind what the file holds now (after others appended to it).
    void setzeLaenge(std::int64_t laenge) { laenge_ = laenge; }

  private:
    int fd_;
    std::int64_t laenge_ = 0;
    std::vector<std::uint8_t> puffer_;
};

std::string inArbeit(const std::string& pfad) {
    return "Die Datei '" + pfad + "' wird gerade von einem anderen Vorgang bearbeitet.";
}

double datumVon(const std::uint8_t* satz) { return std::bit_cast<double>(detail::leseLE(satz, 8)); }

class Umschreibung {
  public:
    explicit Umschreibung(const Umschreibauftrag& a) : a_(a), kopiePfad_(TempKopiePfad(a.pfad)) {}
    ~Umschreibung() {
        if (kopieFd_ >= 0) ::close(kopieFd_);
        if (tickFd_ >= 0) ::close(tickFd_);
    }

    Umschreibergebnis lauf() {
        if (auto halt = pruefeKopie()) return *halt;
        std::optional<Umschreibergebnis> ergebnis;
        try {
            ergebnis = umschreiben();
        } catch (const Laufzeitfehler& e) {
            melde(e.beschreibung());
        } catch (const std::exception& e) {
            melde(e.what());
        }
        if (!ergebnis || *ergebnis != Umschreibergebnis::Ersetzt) {
            verwirfKopie();
            try {
                sperre_.uebergibNachzuegler();
            } catch (const Laufzeitfehler& e) {
                melde(e.beschreibung());
            }
        }
        sperre_.gibFrei();
        return ergebnis.value_or(Umschreibergebnis::Fehler);
    }

  private:
    void melde(const std::string& beschreibung) {
        const std::string text = "Fehler aufgetreten: " + beschreibung;
        if (a_.systemMeldung)
            ZeigeSystemMeldung(text, meldung::OK);
        else
            ZeigeMeldung(text, meldung::OK);
    }

    // The existing-copy check, before the tick file is opened: a result
    // ends the rewrite there.
    std::optional<Umschreibergebnis> pruefeKopie() {
        // A copy a killed rewrite left goes first; what is left of one after
        // that meets the operation's policy.
        const Kopiezustand zustand = RaeumeKopieAuf(a_.pfad);
        if (zustand == Kopiezustand::Keine) return std::nullopt;
        // A running rewrite's copy is never deleted from under it.
        if (zustand == Kopiezustand::InArbeit && a_.kopie != Kopiepolitik::Ablehnen) {
            melde(inArbeit(a_.pfad));
            return Umschreibergebnis::Fehler;
        }
        switch (a_.kopie) {
            case Kopiepolitik::Ablehnen:
                ZeigeMeldung(
                    "Um diese Funktion zu verwenden löschen Sie bitte zunächst die Datei " +
                        kopiePfad_ + ", oder benennen Sie diese Datei um.",
                    meldung::OK);
                return Umschreibergebnis::Abgelehnt;
            case Kopiepolitik::Fragen:
                if (ZeigeSystemMeldung(
                        "Die temporäre Datei '" + kopiePfad_ +
                            "' existiert bereits und muss zuerst gelöscht werden. Die temporäre "
                            "Datei jetzt (unwiderruflich) löschen?",
                        meldung::JaNein) != meldung::ErgebnisJa)
                    return Umschreibergebnis::Abgelehnt;
                [[fallthrough]];
            case Kopiepolitik::Loeschen:
                if (::unlink(kopiePfad_.c_str()) != 0 && errno != ENOENT) {
                    melde(systemFehlertext(errno));
                    return Umschreibergebnis::Fehler;
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    Umschreibergebnis umschreiben() {
        // An interrupted merge is undone first; a merge or rewrite that is
        // still running (here or elsewhere) holds the journal: wait for it.
        StelleTickdateiWiederHer(a_.pfad);
        tickFd_ = ::open(a_.pfad.c_str(), O_RDWR | O_CLOEXEC);
        if (tickFd_ < 0) {
            if (errno == ENOENT) return Umschreibergebnis::Unveraendert;  // never created here
            dateifehler(errno);
        }
        struct stat st;
        if (::fstat(tickFd_, &st) != 0) dateifehler(errno);
        std::int64_t n = 0;
        if (!Hauptmodul::IstTickdatei(tickFd_, !a_.nurKopfGenuegt, &n))
            return Umschreibergebnis::Unveraendert;
        sperre_.halte(a_.pfad, tickFd_);

        kopieFd_ = ::open(kopiePfad_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (kopieFd_ < 0) dateifehler(errno);
        kopieAngelegt_ = true;
        // Held while the rewrite runs: a copy nobody holds is left over.
        // Another operation may have taken the fresh copy for such a one
        // before the lock: then it is no longer ours.
        struct stat ks;
        if (::flock(kopieFd_, LOCK_EX | LOCK_NB) != 0 || ::fstat(kopieFd_, &ks) != 0 ||
            ks.st_nlink == 0) {
            kopieAngelegt_ = false;
            throw Laufzeitfehler(dateiio_fehler::SchonOffen, inArbeit(a_.pfad));
        }
        (void)::fchmod(kopieFd_, st.st_mode & 07777);

        Kopie kopie(kopieFd_);
        std::uint8_t kopf[KopfLaenge];
        if (io::lese(tickFd_, kopf, sizeof kopf, 0) != static_cast<ssize_t>(sizeof kopf))
            dateifehler(EIO);
        kopie.roh(kopf, sizeof kopf);
        if (a_.anfang) a_.anfang(kopie);
        gelesen_ = a_.ab;
        uebernimm(kopie, a_.ab, n);
        // Records another program appended while the copy was written.
        for (std::int64_t neu; (neu = ganzeSaetze()) > gelesen_;) uebernimm(kopie, gelesen_, neu);
        if (a_.ende) a_.ende(kopie);
        if (a_.tauschen && !a_.tauschen()) return Umschreibergebnis::Unveraendert;
        kopie.leere();
        setzeMarke();
        if (::fsync(kopieFd_) != 0) dateifehler(errno);
        zieheNach(kopie);
        return tausche(kopie);
    }

    // Syncing a large copy takes long, and another program's recorder goes
    // on appending to the tick file meanwhile: those records go in (synced)
    // before the exchange, so that only the moment of the rename is left to
    // the look at the old file after it. That look shares the new file's end
    // with the recorder, which appends to it from then on.
    void zieheNach(Kopie& kopie) {
        for (int runde = 0; runde < 50; ++runde) {
            const std::int64_t neu = ganzeSaetze();
            if (neu <= gelesen_) return;
            uebernimm(kopie, gelesen_, neu);
            kopie.leere();
            if (::fsync(kopieFd_) != 0) dateifehler(errno);
        }
    }

    // The header as the tick file has it now, marked, over the copy's.
    void setzeMarke() {
        if (!a_.konvertierungsmarke) return;
        std::uint8_t kopf[KopfLaenge];
        if (io::lese(tickFd_, kopf, sizeof kopf, 0) != static_cast<ssize_t>(sizeof kopf)) dateifehler(EIO);
        kopf[MarkenOffset] = Konvertierungsmarke;
        if (!io::schreibeAlles(kopieFd_, kopf, sizeof kopf, 0)) dateifehler(errno);
    }

    std::int64_t ganzeSaetze() const {
        struct stat st;
        if (::fstat(tickFd_, &st) != 0) dateifehler(errno);
        return Hauptmodul::AnzahlSaetze(st.st_size);
    }

    // Records [von, bis) of the tick file into the copy, through the operation.
    void uebernimm(Kopie& kopie, std::int64_t von, std::int64_t bis) {
        std::vector<std::uint8_t> puffer;
        for (std::int64_t i = von; i < bis;) {
            const std::int64_t anzahl = std::min<std::int64_t>(bis - i, Blocksaetze);
            puffer.resize(static_cast<std::size_t>(anzahl * SatzLaenge));
            const ssize_t r = io::lese(tickFd_, puffer.data(), puffer.size(),
                                       static_cast<off_t>(KopfLaenge + i * SatzLaenge));
            if (r < 0) dateifehler(errno);
            const std::int64_t gekommen = static_cast<std::int64_t>(r) / SatzLaenge;
            if (gekommen == 0) break;  // the file became shorter meanwhile
            if (!a_.satz) {
                // Keep every record: copy runs of non-empty ones as they are.
                std::int64_t lauf = 0;
                for (std::int64_t k = 0; k < gekommen; ++k) {
                    const std::uint8_t* p = puffer.data() + k * SatzLaenge;
                    if (a_.leereVerwerfen && !(datumVon(p) > 0)) {
                        kopie.roh(puffer.data() + lauf * SatzLaenge,
                                  static_cast<std::size_t>((k - lauf) * SatzLaenge));
                        lauf = k + 1;
                    }
                }
                kopie.roh(puffer.data() + lauf * SatzLaenge,
                          static_cast<std::size_t>((gekommen - lauf) * SatzLaenge));
            } else {
                for (std::int64_t k = 0; k < gekommen; ++k) {
                    Tickdatensatz s = Tickdatensatz::ausBytes(puffer.data() + k * SatzLaenge);
                    if (a_.leereVerwerfen && !(s.Zeitpunkt > 0)) continue;
                    if (a_.satz(i + k, s, kopie)) kopie.schreibe(s);
                }
            }
            i += gekommen;
            gelesen_ = i;
            if (gekommen < anzahl) break;
        }
    }

    int umbenennen() {
        if (detail::g_umbenennen) return detail::g_umbenennen(kopiePfad_.c_str(), a_.pfad.c_str());
        return ::rename(kopiePfad_.c_str(), a_.pfad.c_str());
    }

    Umschreibergebnis tausche(Kopie& kopie) {
        for (;;) {
            if (umbenennen() == 0) break;
            const int err = errno;
            if (a_.austausch == Austauschform::Einfach) dateifehler(err);
            // The question lets events run: ticks of this process are handed
            // to the rewrite meanwhile, those of others land in the tick file
            // and are copied before the next try.
            if (ZeigeSystemMeldung(
                    "Das Umbenennen der temporären Datei in die Datei " + a_.pfad +
                        " hat nicht funktioniert. Stellen Sie sicher, dass die Datei " + a_.pfad +
                        " von keinem anderen Programm (auch nicht von Kelmoran) verwendet wird. "
                        "Klicken Sie dann 'Wiederholen'.",
                    meldung::WiederholenAbbrechen) != meldung::ErgebnisWiederholen)
                return Umschreibergebnis::Abgebrochen;
            struct stat st;
            if (::fstat(kopieFd_, &st) != 0) dateifehler(errno);
            kopie.setzeLaenge(st.st_size);
            for (std::int64_t neu; (neu = ganzeSaetze()) > gelesen_;)
                uebernimm(kopie, gelesen_, neu);
            kopie.leere();
            setzeMarke();
            if (::fsync(kopieFd_) != 0) dateifehler(errno);
        }
        kopieAngelegt_ = false;

        // From here the copy is the tick file. What reached the old file after
        // the last look goes behind it at once (the folder is synced after
        // that), then the ticks handed over here. Recorders of other
        // processes append under a shared lock (core/tickfile/tickschreiber):
        // the exclusive one on the old file waits for the appends under way,
        // and the one this rewrite holds on the copy keeps new appends back
        // until this is done.
        try {
            while (::flock(tickFd_, LOCK_EX) != 0 && errno == EINTR) {
            }
            struct stat st;
            if (::fstat(kopieFd_, &st) != 0) dateifehler(errno);
            kopie.setzeLaenge(st.st_size);
            for (std::int64_t neu; (neu = ganzeSaetze()) > gelesen_;) {
                std::vector<std::uint8_t> puffer(
                    static_cast<std::size_t>((neu - gelesen_) * SatzLaenge));
                const ssize_t r = io::lese(tickFd_, puffer.data(), puffer.size(),
                                           static_cast<off_t>(KopfLaenge + gelesen_ * SatzLaenge));
                if (r <= 0) break;
                const std::int64_t gekommen = static_cast<std::int64_t>(r) / SatzLaenge;
                for (std::int64_t k = 0; k < gekommen; ++k) {
                    const std::uint8_t* p = puffer.data() + k * SatzLaenge;
                    if (!a_.leereVerwerfen || Tickdatensatz::ausBytes(p).Zeitpunkt > 0)
                        kopie.roh(p, SatzLaenge);
                }
                gelesen_ += gekommen;
            }
            kopie.leere();
            (void)::fsync(kopieFd_);
            sperre_.uebergibNachzuegler();
        } catch (const Laufzeitfehler& e) {
            melde(e.beschreibung());
        }
        syncOrdner(ordnerVon(a_.pfad));
        if (a_.uebernommen) *a_.uebernommen = gelesen_ - a_.ab;
        return Umschreibergebnis::Ersetzt;
    }

    void verwirfKopie() {
        if (kopieFd_ >= 0) {
            ::close(kopieFd_);
            kopieFd_ = -1;
        }
        if (kopieAngelegt_) {
            ::unlink(kopiePfad_.c_str());
            kopieAngelegt_ = false;
        }
    }

    const Umschreibauftrag& a_;
    std::string kopiePfad_;
    int tickFd_ = -1;
    int kopieFd_ = -1;
    bool kopieAngelegt_ = false;
    std::int64_t gelesen_ = 0;  // records of the tick file taken so far
    // Ticks of this process's writer go to the new file after the exchange,
    // to the old one when there was none.
    Vorgangssperre sperre_;
};

}  // namespace

// ---- Other writers -----------------------------------------------------------------

Kopiezustand RaeumeKopieAuf(const std::string& pfad) {
    const std::string kopie = TempKopiePfad(pfad);
    const int fd = ::open(kopie.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        struct stat l;  // a link, say, or a file we may not read
        return errno != ENOENT || ::lstat(kopie.c_str(), &l) == 0 ? Kopiezustand::Bleibt
                                                                  : Kopiezustand::Keine;
    }
    Kopiezustand zustand = Kopiezustand::Bleibt;
    struct stat an, im;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        zustand = errno == EWOULDBLOCK ? Kopiezustand::InArbeit : Kopiezustand::Bleibt;
    } else if (dateiExistiert(pfad) && ::fstat(fd, &an) == 0 && S_ISREG(an.st_mode) &&
               an.st_nlink > 0 && ::lstat(kopie.c_str(), &im) == 0 && im.st_dev == an.st_dev &&
               im.st_ino == an.st_ino) {
        // Ours and stale; the tick file beside it holds every record the
        // rewrite had read, since a rewrite never deletes it before the rename.
        if (::unlink(kopie.c_str()) == 0) {
            syncOrdner(ordnerVon(kopie));
            zustand = Kopiezustand::Keine;
        }
    }
    ::close(fd);
    return zustand;
}

Vorgangssperre::~Vorgangssperre() {
    try {
        gibFrei();
    } catch (...) {
    }
}

void Vorgangssperre::halte(const std::string& pfad, int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) dateifehler(errno);
    const Dateischluessel schluessel{static_cast<std::uint64_t>(st.st_dev),
                                     static_cast<std::uint64_t>(st.st_ino)};
    if (detail::findeLaufende(schluessel))
        throw Laufzeitfehler(dateiio_fehler::SchonOffen, inArbeit(pfad));
    try {
        sperre_.sperren(pfad);
    } catch (const Laufzeitfehler&) {
        throw Laufzeitfehler(dateiio_fehler::SchonOffen, inArbeit(pfad));
    }
    pfad_ = pfad;
    anmeldung_.emplace(schluessel, pfad);
}

void Vorgangssperre::uebergibNachzuegler() {
    if (!anmeldung_) return;
    try {
        auto& saetze = anmeldung_->nachzuegler();
        if (!saetze.empty()) {
            clDateiIO datei;
            datei.OpenFile(pfad_, false);
            if (detail::HaengeNachzueglerAn(datei, KopfBauer{}, saetze)) saetze.clear();
            datei.CloseFile();
        }
    } catch (...) {
        // Ending the registration holds what was not written for the file's
        // next tick.
        anmeldung_.reset();
        throw;
    }
    anmeldung_.reset();
}

void Vorgangssperre::gibFrei() {
    // The journal goes last: until the handed-over ticks are written, no
    // merge may start.
    try {
        uebergibNachzuegler();
    } catch (...) {
        if (sperre_.angelegt()) sperre_.entfernen();
        throw;
    }
    if (sperre_.angelegt()) sperre_.entfernen();
}

namespace {
constexpr std::string_view TempKopieVorsatz = "_@TempKopie von ";
}

std::string TempKopiePfad(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    if (p == std::string::npos) return std::string(TempKopieVorsatz) + pfad;
    return pfad.substr(0, p + 1) + std::string(TempKopieVorsatz) + pfad.substr(p + 1);
}

bool IstTempKopie(std::string_view name) { return name.substr(0, TempKopieVorsatz.size()) == TempKopieVorsatz; }

Umschreibergebnis SchreibeTickdateiUm(const Umschreibauftrag& auftrag) {
    try {
        Umschreibung u(auftrag);
        return u.lauf();
    } catch (...) {
        return Umschreibergebnis::Fehler;
    }
}

}  // namespace vqx
