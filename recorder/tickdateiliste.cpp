/*
 * Lists the tick files of a folder from their headers. LeseTickdateiliste checks the path,
 * collects and sorts the matching names, then reads one header after another and lets
 * TickdateizeileAusKopf turn it into a row. Nothing is kept between calls: the returned list
 * carries the outcome, with ordnerGefunden for the path and fehler for a failure after that.
 */
#include "recorder/tickdateiliste.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/tickfile/dateiio.h"
#include "core/tickfile/format.h"
#include "platform/fehler.h"
#include "viewer/engine/umschreiben.h"

namespace vqx {

namespace {

// Removes blanks only, inner ones stay; a field of nothing but blanks becomes empty.
std::string ohneRandleerzeichen(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Lowers ASCII letters by hand, so the result does not depend on the locale.
bool endetAufVqx(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ende = name.substr(name.size() - 4);
    std::transform(ende.begin(), ende.end(), ende.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ende == ".vqx";
}

}  // namespace

Tickdateizeile TickdateizeileAusKopf(const Tickdateikopf& kopf, const std::string& name) {
    Tickdateizeile zeile;
    // Compares exactly two bytes, case included: "ja" or blanks select the short names.
    if (std::memcmp(kopf.LangnamenGueltig.data(), "Ja", 2) == 0) {
        zeile.Titel = ohneRandleerzeichen(leseFeld(kopf.Langname));
        zeile.WKN = ohneRandleerzeichen(leseFeld(kopf.Langkurzname));
    } else {
        zeile.Titel = ohneRandleerzeichen(leseFeld(kopf.Titelname));
        zeile.WKN = ohneRandleerzeichen(leseFeld(kopf.Kurzname));
    }
    zeile.Tag = leseFeld(kopf.Beschreibung);
    zeile.Key = name;
    return zeile;
}

Tickdateiliste LeseTickdateiliste(const std::string& ordner, bool nurMitSaetzen) {
    namespace fs = std::filesystem;
    Tickdateiliste liste;
    liste.pfad = ordner;
    if (liste.pfad.empty() || liste.pfad.back() != '/') liste.pfad += '/';
    std::error_code ec;
    // Tests ordner, not liste.pfad, for emptiness: an empty path has already become "/" here.
    if (ordner.empty() || liste.pfad.front() != '/' || !fs::is_directory(liste.pfad, ec)) return liste;
    liste.ordnerGefunden = true;

    std::vector<std::string> namen;
    for (fs::directory_iterator it(liste.pfad, ec), ende; !ec && it != ende; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // An error code per entry: a file whose type can't be read is skipped without ending the
        // walk through ec.
        std::error_code fec;
        // A rewrite's copy (one a killed rewrite left, too) is no tick file to choose.
        if (endetAufVqx(name) && !IstTempKopie(name) && it->is_regular_file(fec)) namen.push_back(std::move(name));
    }
    if (ec) {
        liste.fehler = ec.message();
        return liste;
    }
    // Directory order is unspecified. This sorts by bytes, so "B.vqx" comes before "a.vqx".
    std::sort(namen.begin(), namen.end());

    for (const std::string& name : namen) {
        try {
            clDateiIO datei;
            datei.OpenFile(liste.pfad + name, true);
            // With nurMitSaetzen a file needs at least one byte after the header.
            if (datei.FileSize() < KopfLaenge + (nurMitSaetzen ? 1 : 0)) continue;  // closed by the destructor
            datei.SeekAbsolute(0);
            const std::vector<std::uint8_t> bytes = datei.ReadHeader(static_cast<std::int32_t>(KopfLaenge));
            datei.CloseFile();
            liste.zeilen.push_back(
                TickdateizeileAusKopf(Tickdateikopf::ausBytes(bytes.data(), bytes.size()), name));
        } catch (const Laufzeitfehler& f) {
            liste.fehler = f.beschreibung();
            // The first file that fails ends the listing; rows read before it stay.
            break;
        } catch (const std::exception& f) {
            liste.fehler = f.what();
            break;
        }
    }
    return liste;
}

}  // namespace vqx
