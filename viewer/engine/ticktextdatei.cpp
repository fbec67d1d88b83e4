#include "viewer/engine/ticktextdatei.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/deutsch.h"
#include "platform/fehler.h"
#include "platform/oledate.h"

namespace vqx::Ticktextdatei {
namespace {

void zweiZiffern(std::string& aus, int n) {
    aus.push_back(static_cast<char>('0' + n / 10));
    aus.push_back(static_cast<char>('0' + n % 10));
}

float alsSingle(double wert) {
    if (std::fabs(wert) > static_cast<double>(std::numeric_limits<float>::max()))
        throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    return static_cast<float>(wert);
}

}  // namespace

void Zeilenschreiber::schreibe(std::string& aus, const Tickdatensatz& satz) {
    // The date is the whole-day part, the time the fraction by itself.
    const std::int64_t tag = oleTage(satz.Zeitpunkt);
    if (tag != tag_) {
        tag_ = tag;
        datum_ = datumText(static_cast<double>(tag));
    }
    aus += datum_;
    aus.push_back('\t');
    const Datumsteile t = teileAusOle(satz.Zeitpunkt - static_cast<double>(tag));
    zweiZiffern(aus, t.stunde);
    aus.push_back(':');
    zweiZiffern(aus, t.minute);
    aus.push_back(':');
    zweiZiffern(aus, t.sekunde);
    aus.push_back('\t');
    const auto kursBits = std::bit_cast<std::uint32_t>(satz.Kurs);
    if (!kursDa_ || kursBits != kursBits_) {
        kursDa_ = true;
        kursBits_ = kursBits;
        kurs_ = zahlText(static_cast<double>(satz.Kurs), 7);
    }
    aus += kurs_;
    aus.push_back('\t');
    const auto volumenBits = std::bit_cast<std::uint32_t>(satz.Volumen);
    if (volumenBits != std::bit_cast<std::uint32_t>(Leerwert)) {
        if (!volumenDa_ || volumenBits != volumenBits_) {
            volumenDa_ = true;
            volumenBits_ = volumenBits;
            volumen_ = zahlText(static_cast<double>(satz.Volumen), 7);
        }
        aus += volumen_;
    }
    aus += "\r\n";
}

bool Zeilenleser::lese(std::string_view zeile, Tickdatensatz& satz) {
    std::string_view feld[4];
    int anzahl = 0;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t tab = zeile.find('\t', anfang);
        feld[anzahl++] = zeile.substr(anfang, tab == std::string_view::npos ? std::string_view::npos : tab - anfang);
        if (tab == std::string_view::npos || anzahl == 4) break;
        anfang = tab + 1;
    }
    if (anzahl < 3) return false;
    // Lines of one day share the date text: it is read once.
    if (!datumDa_ || feld[0] != datumText_) {
        double d = 0;
        if (!leseDatumZeit(feld[0], d)) return false;
        datumText_.assign(feld[0]);
        datum_ = d;
        datumDa_ = true;
    }
    double zeit = 0, kurs = 0, volumen = 0;
    if (!leseDatumZeit(feld[1], zeit)) return false;
    if (!leseZahl(feld[2], kurs)) return false;
    satz.Zeitpunkt = datum_ + zeit;
    satz.Kurs = alsSingle(kurs);
    satz.Volumen = anzahl == 4 && leseZahl(feld[3], volumen) ? alsSingle(volumen) : Leerwert;
    return true;
}

}  // namespace vqx::Ticktextdatei
