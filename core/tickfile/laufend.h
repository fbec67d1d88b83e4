#pragma once
// The files under merge in this process. The merge lets events run; a tick
// the writer gets for such a file meanwhile is handed to the merge, which
// writes it in time order after the merged records. Single UI thread: no lock.
#include <string>
#include <vector>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"

namespace vqx::detail {

struct LaufendeZusammenfuehrung {
    Dateischluessel schluessel;
    std::vector<Tickdatensatz> nachzuegler;  // ticks that arrived during the merge
};

inline std::vector<LaufendeZusammenfuehrung*> g_laufende;

// Trivial while no merge runs: the per-tick path pays one empty() test.
inline LaufendeZusammenfuehrung* findeLaufende(const Dateischluessel& s) {
    if (g_laufende.empty()) return nullptr;
    for (auto* l : g_laufende)
        if (l->schluessel == s) return l;
    return nullptr;
}

inline void halteZurueck(const std::string& pfad, std::vector<Tickdatensatz> saetze);

// Registers a merge (or another rewrite) of the file at `pfad` for its
// lifetime. Ticks handed over that the rewrite did not take when it ends, as
// when an error cut it short, are held for the file's next tick, not dropped.
class MergeAnmeldung {
public:
  MergeAnmeldung(const Dateischluessel& s, std::string pfad) : pfad_(std::move(pfad)) {
      eintrag_.schluessel = s;
      g_laufende.push_back(&eintrag_);
  }
    ~MergeAnmeldung() {
        for (auto it = g_laufende.begin(); it != g_laufende.end(); ++it)
            if (*it == &eintrag_) {
                g_laufende.erase(it);
                break;
            }
        if (eintrag_.nachzuegler.empty()) return;
        try {
            halteZurueck(pfad_, std::move(eintrag_.nachzuegler));
        } catch (...) {
            // Out of memory even for that: nothing is left to keep them in.
        }
    }
    MergeAnmeldung(const MergeAnmeldung&) = delete;
    MergeAnmeldung& operator=(const MergeAnmeldung&) = delete;

    std::vector<Tickdatensatz>& nachzuegler() { return eintrag_.nachzuegler; }

private:
    LaufendeZusammenfuehrung eintrag_;
    std::string pfad_;
};

// Ticks of a file whose merge could not be undone: its journal waits for a
// restore, and whatever is appended before that would be cut by it. They are
// held here, in arrival order, until the journal is gone, and then written
// ahead of the file's next ticks (by the writer or the next merge). Kept in
// memory only: a program that ends first loses them.
struct ZurueckgehalteneTicks {
    std::string pfad;
    std::vector<Tickdatensatz> saetze;
};

inline std::vector<ZurueckgehalteneTicks> g_zurueckgehalten;

// Trivial while nothing is held: the per-tick path pays one empty() test.
inline ZurueckgehalteneTicks* findeZurueckgehaltene(const std::string& pfad) {
    if (g_zurueckgehalten.empty()) return nullptr;
    for (auto& z : g_zurueckgehalten)
        if (z.pfad == pfad) return &z;
    return nullptr;
}

inline void halteZurueck(const std::string& pfad, std::vector<Tickdatensatz> saetze) {
    if (saetze.empty()) return;
    if (auto* z = findeZurueckgehaltene(pfad)) {
        z->saetze.insert(z->saetze.end(), saetze.begin(), saetze.end());
        return;
    }
    g_zurueckgehalten.push_back({pfad, std::move(saetze)});
}

// Takes the held ticks of a file out of the store.
inline std::vector<Tickdatensatz> nimmZurueckgehaltene(const std::string& pfad) {
    for (auto it = g_zurueckgehalten.begin(); it != g_zurueckgehalten.end(); ++it)
        if (it->pfad == pfad) {
            std::vector<Tickdatensatz> saetze = std::move(it->saetze);
            g_zurueckgehalten.erase(it);
            return saetze;
        }
    return {};
}

// Appends the ticks that came during a rewrite at the end of an empty or
// well-formed file (an empty one gets its header first): true when they were
// written, false for a file of another shape (left alone). On failure the
// file is cut back to its old length and the error raised.
bool HaengeNachzueglerAn(clDateiIO& datei, const KopfBauer& kopfBauer,
                         const std::vector<Tickdatensatz>& saetze);

}  // namespace vqx::detail
