#include "ib/fenster/monitorliste.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/dateinamen.h"
#include "core/titelliste.h"
#include "core/titelobjekt.h"
#include "platform/deutsch.h"
#include "platform/uhr.h"

namespace vqx {

std::string einzelText(float x) { return zahlText(x, 7); }

std::string kursMitStellen(float kurs, int stellen) { return zahlTextMitStellen(kurs, stellen); }

std::string volumenText(float volumen) {
    if (!(volumen >= 1000) || !std::isfinite(volumen)) return einzelText(volumen);
    const std::string ziffern = std::to_string(static_cast<long long>(std::round(static_cast<double>(volumen))));
    std::string s;
    const int n = static_cast<int>(ziffern.size());
    for (int i = 0; i < n; ++i) {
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
    return static_cast<int>(text.size() - (p + Dezimaltrenner.size()));
}

int Monitorliste::finde(const std::string& schluessel) const {
    auto it = nachSchluessel_.find(schluessel);
    return it == nachSchluessel_.end() ? -1 : it->second;
}

void Monitorliste::ergaenzeZellen(Monitorzeile& z, bool statisch) {
    if (z.zellen.size() < 7) z.zellen.resize(z.zellen.size() + 5);
    if (statisch && z.zellen.size() < 9) z.zellen.resize(z.zellen.size() + 2);
}

void Monitorliste::fuegeAn(Monitorzeile zeile) {
    const int index = zeilenzahl();
    if (beobachter_) beobachter_->vorEinfuegen(index);
    if (!zeile.schluessel.empty()) nachSchluessel_[zeile.schluessel] = index;
    zeilen_.push_back(std::move(zeile));
    if (beobachter_) beobachter_->nachEinfuegen();
}

void Monitorliste::RefreshListe(bool statisch) {
    if (beobachter_) beobachter_->vorZuruecksetzen();
    zeilen_.clear();
    nachSchluessel_.clear();
    statisch_ = statisch;
    if (statisch_) {
        for (const auto& titel : IBModul::Titelsammlung.alle()) {
            if (!titel || !titel->Aktiv()) continue;
            Monitorzeile z;
            z.schluessel = TitelRegister::Schluessel(titel->id);
            z.text = IBModul::ErmittleDateiname(*titel, IBModul::kursart::Basisname);
            z.zellen.resize(9);
            z.zellen[0].text = titel->Symbol;
            z.zellen[1].text = titel->Börsenplatz;
            nachSchluessel_[z.schluessel] = zeilenzahl();
            zeilen_.push_back(std::move(z));
        }
    }
    if (beobachter_) beobachter_->nachZuruecksetzen();
}

void Monitorliste::Protokolleintrag(clTitelobjekt& titel, std::int16_t kursart, float kurs, float volumen,
                                    bool wirdNichtGespeichert) {
    const bool statisch = statisch_;
    double zeit = oleJetzt() + titel.ZeitKorrektur;

    Monitorzeile neu;
    Monitorzeile* z = nullptr;
    bool istNeu = false;
    int index = -1;
    if (statisch) {
        if (kursart <= -100) return;  // market depth only in the log
        zeit -= std::floor(zeit);
        const std::string schluessel = TitelRegister::Schluessel(titel.id);
        index = finde(schluessel);
        if (index < 0) {
            istNeu = true;
            neu.schluessel = schluessel;
            z = &neu;
        } else {
            z = &zeilen_[static_cast<std::size_t>(index)];
        }
    } else {
        istNeu = true;
        z = &neu;
    }

    z->tag = "!";
    if (istNeu) {
        const std::string basis = IBModul::ErmittleDateiname(titel, IBModul::kursart::Basisname);
        z->text = (!statisch && wirdNichtGespeichert) ? "Verworfen: " + basis : basis;
        z->zellen.resize(2);
        if (kursart <= -200)
            z->zellen[0].text = titel.Symbol + " (Bid " + std::to_string(-200 - kursart) + ")";
        else if (kursart <= -100)
            z->zellen[0].text = titel.Symbol + " (Ask " + std::to_string(-100 - kursart) + ")";
        else
            z->zellen[0].text = titel.Symbol;
        z->zellen[1].text = titel.Börsenplatz;
        ergaenzeZellen(*z, statisch);
    }

    // Cell n is zellen[n - 1]; statisch cells get their next text as a tag.
    auto setze = [&](int zelle, const std::string& text) {
        auto& c = z->zellen[static_cast<std::size_t>(zelle - 1)];
        (statisch ? c.tag : c.text) = text;
    };

    setze(3, zeitText(zeit));

    std::string kursText;
    if (statisch) {
        int d = ErmittleNachkommastellen(kurs);
        if (d > z->nachkommastellen)
            z->nachkommastellen = d;
        else
            d = z->nachkommastellen;
        kursText = d > 0 ? kursMitStellen(kurs, d) : einzelText(kurs);
    } else {
        kursText = einzelText(kurs);
    }
    const std::string volText = volumenText(volumen);

    if (statisch) {
        switch (kursart) {
            case 1: setze(6, kursText), setze(7, volText); break;
            case 2: setze(8, kursText), setze(9, volText); break;
            case 3: setze(4, kursText), setze(5, volText); break;
            default: break;
        }
    } else {
        if (kursart == 1)
            setze(5, kursText);
        else if (kursart == 2 || (kursart >= -199 && kursart <= -100))
            setze(6, kursText);
        else if (kursart == 3 || kursart <= -200)
            setze(4, kursText);
        setze(7, volText);
    }

    if (istNeu) fuegeAn(std::move(neu));

    if (!statisch && zeilenzahl() > LogGrenze) {
        if (beobachter_) beobachter_->vorEntfernen(0, LogEntfernen - 1);
        zeilen_.erase(zeilen_.begin(), zeilen_.begin() + LogEntfernen);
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
    if (anzahl > 0 && beobachter_) beobachter_->geaendert(erste, letzte);
    return anzahl;
}

}  // namespace vqx
