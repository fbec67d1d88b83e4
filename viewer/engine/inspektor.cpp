#include "viewer/engine/inspektor.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dateien.h"
#include "platform/deutsch.h"
#include "platform/oledate.h"

namespace vqx::Hauptmodul {
namespace {

constexpr std::int64_t MsProTag = 86400000;

std::int64_t dateilaenge(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// The date of record i, or nullopt-like false when it cannot be read.
bool datumVon(int fd, std::int64_t i, double& datum) {
    Tickdatensatz s;
    if (i < 0 || !LeseSatz(fd, i, s)) return false;
    datum = s.Zeitpunkt;
    return true;
}

// Reads up to `anzahl` whole records from record `ab`; how many came.
std::int64_t leseBlock(int fd, std::int64_t ab, std::int64_t anzahl, std::vector<std::uint8_t>& puffer) {
    puffer.resize(static_cast<std::size_t>(anzahl * SatzLaenge));
    const ssize_t r = io::lese(fd, puffer.data(), puffer.size(), static_cast<off_t>(KopfLaenge + ab * SatzLaenge));
    if (r <= 0) return 0;
    return static_cast<std::int64_t>(r) / SatzLaenge;
}

bool istLeerwert(float f) { return std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(Leerwert); }

}  // namespace

bool IstTickdatei(int fd, bool mitSaetzen, std::int64_t* anzahl) {
    const std::int64_t laenge = dateilaenge(fd);
    if (laenge < KopfLaenge || (mitSaetzen && laenge <= KopfLaenge)) return false;
    char kennung[36];
    if (io::lese(fd, kennung, sizeof kennung, 0) != static_cast<ssize_t>(sizeof kennung)) return false;
    if (std::string_view(kennung, sizeof kennung) != Dateikennung) return false;
    if (anzahl) *anzahl = AnzahlSaetze(laenge);
    return true;
}

bool LeseSatz(int fd, std::int64_t i, Tickdatensatz& satz) {
    if (i < 0) return false;
    std::uint8_t b[SatzLaenge];
    if (io::lese(fd, b, sizeof b, static_cast<off_t>(KopfLaenge + i * SatzLaenge)) !=
        static_cast<ssize_t>(sizeof b))
        return false;
    satz = Tickdatensatz::ausBytes(b);
    return true;
}

std::int64_t AnzahlNachDatum(int fd, std::int64_t n, double D) {
    constexpr std::int64_t Schritt = 10000;
    const double t = D - 1e-6;
    double d = 0;
    std::int64_t i = 0;
    for (;;) {
        i += Schritt;
        if (i > n) i = n;
        if (!datumVon(fd, n - i, d)) return 0;
        if (d < t) break;
        if (i >= n) return 0;
    }
    i -= Schritt;
    if (i < 0) i = 0;
    for (;;) {
        if (datumVon(fd, n - i, d) && d > 0 && d < t) return n - i;
        ++i;
        if (i > n) return 0;
    }
}

std::int64_t SucheZeileZuDatum(int fd, std::int64_t n, double D, std::int64_t s, bool vorwaerts) {
    constexpr std::int64_t Schritt = 50000;
    double d = 0;
    std::int64_t zeile = s;
    if (vorwaerts) {
        for (;;) {
            zeile += Schritt;
            if (zeile > n) zeile = n - 1;
            if (zeile < 0) zeile = 0;
            if (!datumVon(fd, zeile, d) || d <= 0) return n - 1;
            if (d >= D - 1e-7) break;
            if (zeile >= n - 1) return n - 1;
            if (zeile <= 0) return 0;
        }
        zeile -= Schritt;
        if (zeile < 0) zeile = 0;
        if (zeile > n) zeile = n - 1;
        for (;;) {
            if (!datumVon(fd, zeile, d) || d <= 0) return 0;
            if (d >= D - 5e-7) return zeile;
            ++zeile;
            if (zeile > n) return 0;
        }
    }
    for (;;) {
        zeile -= Schritt;
        if (zeile > n) zeile = n - 1;
        if (zeile < 0) zeile = 0;
        if (!datumVon(fd, zeile, d) || d <= 0) return 0;
        if (d < D - 1e-6) break;
        if (zeile >= n - 1) return n - 1;
        if (zeile <= 0) return 0;
    }
    zeile += Schritt;
    if (zeile < 0) zeile = 0;
    if (zeile > n) zeile = n - 1;
    for (;;) {
        if (!datumVon(fd, zeile, d) || d <= 0) return 0;
        if (d < D - 5e-7) return zeile;
        --zeile;
        if (zeile < 0) return 0;
    }
}

double Sprungziel(double d, Zeiteinheit einheit, bool vorwaerts) {
    // No usable date: no moment to aim at (and no whole milliseconds to cut).
    if (!oleGueltig(d)) return d;
    // Whole milliseconds: a record at 10:00:00.000 is stored a hair below or
    // above 10:00 and must cut to 10:00 either way.
    const auto ms = static_cast<std::int64_t>(std::llround(d * static_cast<double>(MsProTag)));
    const std::int64_t tage = ms >= 0 ? ms / MsProTag : -((-ms + MsProTag - 1) / MsProTag);
    const std::int64_t tagesMs = ms - tage * MsProTag;
    auto alsOle = [](std::int64_t m) { return static_cast<double>(m) / static_cast<double>(MsProTag); };
    switch (einheit) {
        case Zeiteinheit::Stunde: {
            const std::int64_t voll = ms - ((tagesMs % 3600000));
            return alsOle(voll + (vorwaerts ? 3600000 : 0));
        }
        case Zeiteinheit::Tag:
            return static_cast<double>(tage + (vorwaerts ? 1 : 0));
        case Zeiteinheit::Woche:
            return d + (vorwaerts ? 7.0 : -7.0);
        case Zeiteinheit::Monat: {
            const Datumsteile t = teileAusOle(static_cast<double>(tage));
            const int monat = t.monat + (vorwaerts ? 1 : -1);
            const double erster = oleDatum(t.jahr, monat, 1);
            const int laenge = static_cast<int>(oleDatum(t.jahr, monat + 1, 1) - erster);
            return erster + (std::min(t.tag, laenge) - 1) + alsOle(tagesMs);
        }
    }
    return d;
}

Zeitsprungziel Zeitsprung(int fd, std::int64_t n, std::int64_t zeile, Zeiteinheit einheit, bool vorwaerts) {
    Zeitsprungziel z;
    if (zeile < 0 || zeile >= n) return z;
    Tickdatensatz s;
    if (!LeseSatz(fd, zeile, s) || s.Zeitpunkt == 0 || !oleGueltig(s.Zeitpunkt)) return z;
    const double t = Sprungziel(s.Zeitpunkt, einheit, vorwaerts);
    const std::int64_t r = SucheZeileZuDatum(fd, n, t, zeile, vorwaerts);
    // The lookup answers with the first or the last row when it finds
    // nothing: the row counts only when it really lies on the far side of
    // the moment (with the lookup's own tolerance).
    double d = 0;
    const bool ziel =
        datumVon(fd, r, d) && d > 0 && (vorwaerts ? r > zeile && d >= t - 5e-7 : r < zeile && d < t - 5e-7);
    if (ziel) z.zeile = r;
    // Forward to the last row or past it: the records appended meanwhile
    // are to become rows.
    z.neuLaden = vorwaerts && r >= n - 1;
    return z;
}

std::int64_t SucheStartZeile(int fd, double D, const std::function<bool()>& abbruch,
                             bool& abgebrochen) {
    abgebrochen = false;
    std::int64_t n = 0;
    if (!IstTickdatei(fd, true, &n)) return -1;
    std::int64_t p = 0;
    for (;;) {
        if (p >= n - 1) return -1;
        p = std::min(p + StartSuchschritt, n - 1);
        if (abbruch && abbruch()) {
            abgebrochen = true;
            return -1;
        }
        double d = 0;
        if (!datumVon(fd, p, d)) return -1;
        if (d >= D - 1e-7) break;
    }
    const std::int64_t ab = n <= StartSuchschritt ? 0 : p - StartSuchschritt;
    const std::int64_t anzahl = n <= StartSuchschritt ? n : StartSuchschritt + 1;
    std::vector<std::uint8_t> puffer;
    const std::int64_t gelesen = leseBlock(fd, ab, anzahl, puffer);
    for (std::int64_t k = 0; k < gelesen; ++k)
        if (Tickdatensatz::ausBytes(puffer.data() + k * SatzLaenge).Zeitpunkt >= D - 5e-7) return ab + k;
    return -1;
}

std::string Zahlenformat(int nachkomma) {
    nachkomma = std::clamp(nachkomma, 0, 6);
    return nachkomma == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(nachkomma), '0');
}

int NachkommaVon(const std::string& zahlenformat) {
    for (int k = 0; k <= 6; ++k)
        if (Zahlenformat(k) == zahlenformat) return k;
    return 4;
}

std::string NaechstesZahlenformat(const std::string& zahlenformat, bool mehr) {
    for (int k = 0; k <= 6; ++k)
        if (Zahlenformat(k) == zahlenformat) return Zahlenformat(mehr ? std::min(k + 1, 6) : std::max(k - 1, 0));
    return mehr ? Zahlenformat(6) : zahlenformat;
}

int Nachkommastellen(float kurs) {
    // The shortest text with 7 significant digits, as zahlText writes it
    // (trailing zeros dropped, exponent kept), counted without building it.
    char b[48];
    const auto r = std::to_chars(b, b + sizeof b, static_cast<double>(kurs), std::chars_format::general, 7);
    const char* ende = r.ptr;
    const char* punkt = std::find(static_cast<const char*>(b), ende, '.');
    if (punkt == ende) return 0;
    const char* e = std::find(punkt, ende, 'e');
    const char* mEnde = e;
    while (mEnde > punkt + 1 && mEnde[-1] == '0') --mEnde;
    if (mEnde == punkt + 1) mEnde = punkt;  // "1.0" is "1"
    if (mEnde == punkt) return 0;  // no separator left
    return static_cast<int>((mEnde - punkt - 1) + (ende - e));
}

std::string BerechneZahlenFormat(int fd) {
    constexpr std::int64_t Probe = 5000;
    const std::int64_t n = AnzahlSaetze(std::max<std::int64_t>(dateilaenge(fd), 0));
    int m = 0;
    std::vector<std::uint8_t> puffer;
    auto pruefe = [&](std::int64_t ab, std::int64_t anzahl) {
        const std::int64_t gelesen = leseBlock(fd, ab, anzahl, puffer);
        // Prices repeat: a price already counted is not formatted again.
        std::array<std::uint32_t, 1024> gesehen{};
        std::array<bool, 1024> belegt{};
        for (std::int64_t k = 0; k < gelesen; ++k) {
            const auto bits = static_cast<std::uint32_t>(detail::leseLE(puffer.data() + k * SatzLaenge + 8, 4));
            std::uint32_t h = (bits ^ (bits >> 16)) * 0x45d9f3bu;
            const std::size_t fach = (h ^ (h >> 16)) & 1023u;
            if (belegt[fach] && gesehen[fach] == bits) continue;
            belegt[fach] = true;
            gesehen[fach] = bits;
            m = std::max(m, Nachkommastellen(std::bit_cast<float>(bits)));
        }
    };
    if (n > 0) pruefe(0, std::min(n, Probe));
    if (n > Probe) pruefe(n - Probe, Probe);
    return Zahlenformat(m);
}

std::string ZelleDatum(double zeitpunkt) {
    if (!oleGueltig(zeitpunkt)) return UngueltigesDatum;
    return datumText(zeitpunkt) + " " + zeitText(zeitpunkt);
}

std::string ZelleKurs(float kurs, const std::string& zahlenformat) {
    if (istLeerwert(kurs)) return "K/A";
    return zahlTextMitStellen(static_cast<double>(kurs), NachkommaVon(zahlenformat));
}

std::string ZelleVolumen(float volumen) {
    if (istLeerwert(volumen)) return "K/A";
    if (volumen >= 1000.0f) {
        const double gerundet = std::round(static_cast<double>(volumen));
        if (gerundet < 9.2e18) return Tausender(static_cast<std::int64_t>(gerundet));
    }
    return zahlText(static_cast<double>(volumen), 7);
}

std::string ZellenText(const Tickdatensatz& satz, int spalte, const std::string& zahlenformat) {
    switch (spalte) {
        case 0: return ZelleDatum(satz.Zeitpunkt);
        case 1: return ZelleKurs(satz.Kurs, zahlenformat);
        case 2: return ZelleVolumen(satz.Volumen);
        default: return {};
    }
}

std::string Tausender(std::int64_t wert, int mindestStellen) {
    const bool negativ = wert < 0;
    std::string ziffern = std::to_string(negativ ? -(wert + 1) + 1ull : static_cast<unsigned long long>(wert));
    if (static_cast<int>(ziffern.size()) < mindestStellen)
        ziffern.insert(0, static_cast<std::size_t>(mindestStellen) - ziffern.size(), '0');
    std::string aus;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus.push_back('.');
        aus.push_back(ziffern[i]);
    }
    return negativ ? "-" + aus : aus;
}

std::string DateiInfoText(std::int64_t anzahl, std::int64_t groesse) {
    return Tausender(anzahl, 2) + " Kurse (" + zahlTextMitStellen(static_cast<double>(groesse) / 1024.0, 1) + "KB)";
}

std::string Anzeigepfad(const std::string& pfad) {
    std::vector<std::string> teile;
    std::size_t a = 0;
    for (;;) {
        const auto b = pfad.find('/', a);
        teile.push_back(pfad.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    const std::size_t u = teile.size() - 1;
    if (u < 4) return pfad;
    std::string kopf = teile[0] + "/" + teile[1] + "/";
    const std::string schwanz = teile[u - 1] + "/" + teile[u];
    for (std::size_t i = 2; i <= u - 2; ++i) {
        if (kopf.size() + schwanz.size() > 50) {
            kopf += ".../";
            break;
        }
        kopf += teile[i] + "/";
    }
    return kopf + schwanz;
}

bool PruefeZelle(int spalte, const std::string& text) {
    double wert = 0;
    // The time 0 marks an empty record (a file's check cuts such records off
    // its end), and a reader takes no time beyond the date range.
    if (spalte == 0) return leseDatumZeit(text, wert) && wert != 0 && oleGueltig(wert);
    if (spalte != 1 && spalte != 2) return false;
    return leseZahl(text, wert) && std::isfinite(wert) &&
           std::fabs(wert) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool SchreibeZelle(int fd, std::int64_t n, std::int64_t r, int spalte, const std::string& text) {
    if (r < 0 || r >= n || spalte < 0 || spalte > 2 || !PruefeZelle(spalte, text)) return false;
    Tickdatensatz s;
    if (!LeseSatz(fd, r, s)) return false;
    double wert = 0;
    if (spalte == 0) {
        leseDatumZeit(text, wert);
        s.Zeitpunkt = wert;
    } else {
        leseZahl(text, wert);
        (spalte == 1 ? s.Kurs : s.Volumen) = static_cast<float>(wert);
    }
    const auto b = s.alsBytes();
    return io::schreibeAlles(fd, b.data(), b.size(), static_cast<off_t>(KopfLaenge + r * SatzLaenge));
}

}  // namespace vqx::Hauptmodul
