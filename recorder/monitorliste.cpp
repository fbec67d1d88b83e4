/*
 * Turns ticks into the text rows of the monitor and tells the observer before and after the row
 * set changes. A tick enters through Protokolleintrag, which in log mode appends a finished row
 * and trims the oldest, and in the quote list finds the title's row by key and parks the new texts
 * in tags. Aktualisiere later moves those tags into the visible texts. RefreshListe sets the mode
 * and starts the rows and the key index afresh, so it comes before the ticks of a new mode.
 */
#include "recorder/monitorliste.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/deutsch.h"

namespace vqx {

std::string einzelText(float x) { return zahlText(x, 7); }

std::string kursMitStellen(float kurs, int stellen) { return zahlTextMitStellen(kurs, stellen); }

std::string schluesselMitRang(const std::string& wkn, std::int16_t kursart) {
    // The bid test has to come first, since -203 would also pass the ask test; it gives " (Bid
    // 3)", while -105 gives " (Ask 5)".
    if (kursart <= -200) return wkn + " (Bid " + std::to_string(-200 - kursart) + ")";
    if (kursart <= -100) return wkn + " (Ask " + std::to_string(-100 - kursart) + ")";
    return wkn;
}

std::string volumenText(float volumen) {
    // NaN and infinity take the plain form, and so does 999.6, because the limit is tested before
    // rounding.
    if (!(volumen >= 1000) || !std::isfinite(volumen)) return einzelText(volumen);
    const std::string ziffern = std::to_string(static_cast<long long>(std::round(static_cast<double>(volumen))));
    std::string s;
    const int n = static_cast<int>(ziffern.size());
    for (int i = 0; i < n; ++i) {
        // A dot goes in wherever a multiple of three digits is left: 1234567 has seven, so dots
        // precede the digits at 1 and 4, giving 1.234.567.
        if (i > 0 && (n - i) % 3 == 0) s.push_back('.');
        s.push_back(ziffern[i]);
    }
    return s;
}

int Monitorliste::ErmittleNachkommastellen(float kurs) const {
    const std::string text = einzelText(kurs);
    if (Dezimaltrenner.empty()) return 2;
    const auto p = text.rfind(Dezimaltrenner);
    if (p == std::string::npos) return 0;
    // Counts what follows the separator: "101,25" has 6 characters with the comma at 3, so 6 - (3
    // + 1) = 2.
    return static_cast<int>(text.size() - (p + Dezimaltrenner.size()));
}

int Monitorliste::finde(const std::string& schluessel) const {
    auto it = nachSchluessel_.find(schluessel);
    return it == nachSchluessel_.end() ? -1 : it->second;
}

void Monitorliste::ergaenzeZellen(Monitorzeile& z, bool statisch) {
    // A new row arrives with 2 cells and grows to 7, in the quote list on to 9, the highest cell a
    // price kind may name.
    if (z.zellen.size() < 7) z.zellen.resize(z.zellen.size() + 5);
    if (statisch && z.zellen.size() < 9) z.zellen.resize(z.zellen.size() + 2);
}

void Monitorliste::fuegeAn(Monitorzeile zeile) {
    const int index = zeilenzahl();
    if (beobachter_) beobachter_->vorEinfuegen(index);
    // The index is the row's position at the time of appending; it stays right because rows are
    // cut from the front only in log mode, which doesn't look rows up by key.
    if (!zeile.schluessel.empty()) nachSchluessel_[zeile.schluessel] = index;
    zeilen_.push_back(std::move(zeile));
    if (beobachter_) beobachter_->nachEinfuegen();
}

Monitorliste::Monitorliste(Monitorart art) : art_(std::move(art)) {}

void Monitorliste::RefreshListe(bool statisch) {
    if (beobachter_) beobachter_->vorZuruecksetzen();
    zeilen_.clear();
    nachSchluessel_.clear();
    statisch_ = statisch;
    if (statisch_ && art_.aktiveTitel) {
        for (auto& titel : art_.aktiveTitel()) {
            Monitorzeile z;
            z.schluessel = std::move(titel.schluessel);
            z.text = std::move(titel.name);
            z.zellen.resize(9);
            z.zellen[0].text = std::move(titel.wkn);
            z.zellen[1].text = std::move(titel.boerse);
            // If two titles share a key, the later row takes the entry and receives the ticks. The
            // row's own tag stays empty, so the refresh skips it until its first tick.
            nachSchluessel_[z.schluessel] = zeilenzahl();
            zeilen_.push_back(std::move(z));
        }
    }
    if (beobachter_) beobachter_->nachZuruecksetzen();
}

void Monitorliste::Protokolleintrag(const Monitortitel& titel, std::int16_t kursart, float kurs, float volumen,
                                    double zeit, bool wirdNichtGespeichert) {
    const bool statisch = statisch_;

    Monitorzeile neu;
    Monitorzeile* z = nullptr;
    bool istNeu = false;
    if (statisch) {
        if (kursart <= -100) return;  // market depth only in the log
        zeit -= std::floor(zeit);
        const int index = finde(titel.schluessel);
        if (index < 0) {
            istNeu = true;
            neu.schluessel = titel.schluessel;
            z = &neu;
        } else {
            z = &zeilen_[static_cast<std::size_t>(index)];
        }
    } else {
        istNeu = true;
        z = &neu;
    }

    z->tag.assign(1, '!');  // (a literal here trips a false -Wrestrict of GCC 12)
    if (istNeu) {
        // Both cells must exist before the edition's labelling function runs, as it may write to
        // cell 1; cell 2 is set after it and overrides what it put there.
        z->zellen.resize(2);
        if (!statisch && art_.logBeschriftung) {
            art_.logBeschriftung(*z, titel, kursart, wirdNichtGespeichert);
        } else {
            z->text = titel.name;
            z->zellen[0].text = titel.wkn;
        }
        z->zellen[1].text = titel.boerse;
        ergaenzeZellen(*z, statisch);
    }

    // Cell n is zellen[n - 1]; statisch cells get their next text as a tag.
    auto setze = [&](int zelle, const std::string& text) {
        if (zelle <= 0) return;
        auto& c = z->zellen[static_cast<std::size_t>(zelle - 1)];
        (statisch ? c.tag : c.text) = text;
    };

    setze(3, statisch || !art_.logZeitMitDatum ? zeitText(zeit) : datumZeitText(zeit));

    std::string kursText;
    if (statisch) {
        int d = ErmittleNachkommastellen(kurs);
        // The row keeps its highest decimal count so that prices line up: after 101,25 a price of
        // 101,5 is shown as 101,50.
        if (d > z->nachkommastellen)
            z->nachkommastellen = d;
        else
            d = z->nachkommastellen;
        kursText = d > 0 ? kursMitStellen(kurs, d) : einzelText(kurs);
    } else {
        kursText = einzelText(kurs);
    }
    const std::string volText =
        statisch || art_.logVolumenGruppiert ? volumenText(volumen) : einzelText(volumen);

    const Kursartspalten* spalten = nullptr;
    for (const auto& k : art_.kursarten)
        if (k.kursart == kursart) {
            spalten = &k;
            break;
        }
    if (statisch) {
        if (spalten) setze(spalten->listeKurs, kursText), setze(spalten->listeVolumen, volText);
    } else {
        if (spalten)
            setze(spalten->logKurs, kursText);
        else if (kursart <= -200)
            setze(4, kursText);  // bid depth: "Geld"
        else if (kursart <= -100)
            setze(6, kursText);  // ask depth: "Brief"
        setze(7, spalten ? volText + spalten->logVolumenZusatz : volText);
    }

    if (istNeu) fuegeAn(std::move(neu));

    // The cut runs after the append. With a limit of 2000 and a cut of 500, row 2001 leaves 1501
    // rows; a cut of 0 lets the log grow.
    if (!statisch && zeilenzahl() > art_.logGrenze && art_.logEntfernen > 0) {
        const int weg = std::min(art_.logEntfernen, zeilenzahl());
        if (beobachter_) beobachter_->vorEntfernen(0, weg - 1);
        zeilen_.erase(zeilen_.begin(), zeilen_.begin() + weg);
        if (beobachter_) beobachter_->nachEntfernen();
    }
}

int Monitorliste::Aktualisiere() {
    if (!statisch_) return 0;
    int anzahl = 0;
    int erste = -1, letzte = -1;
    for (std::size_t i = 0; i < zeilen_.size(); ++i) {
        Monitorzeile& z = zeilen_[i];
        if (z.tag.empty()) continue;
        for (std::size_t c = 2; c < z.zellen.size() && c < 9; ++c) {
            if (!z.zellen[c].tag.empty()) {
                z.zellen[c].text = std::move(z.zellen[c].tag);
                z.zellen[c].tag.clear();
            }
        }
        z.tag.clear();
        ++anzahl;
        if (erste < 0) erste = static_cast<int>(i);
        letzte = static_cast<int>(i);
    }
    // One range covers the first to the last refreshed row, so untouched rows in between are
    // reported too.
    if (anzahl > 0 && beobachter_) beobachter_->geaendert(erste, letzte);
    return anzahl;
}

}  // namespace vqx
