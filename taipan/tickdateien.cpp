// Folder, names and headers of rec_taipan's tick files, and the procedures on
// a title's existing files (header refresh, renaming, deleting, moving).
#include <array>

#include "core/dateinamen.h"
#include "core/tickdateiverwaltung.h"
#include "core/tickfile/dateiio.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {
namespace {

using std::string_view_literals::operator""sv;

constexpr std::pair<std::int32_t, std::string_view> kDateiArten[] = {
    {kursart::Brief, "-B"}, {kursart::Geld, "-G"}, {kursart::BAVolumen, "-BAV"}};
// ErmittleDateiname and BaueTickdateikopf both take their suffix from this table, so a file's name
// and the Kurzname in its header agree. Changing an entry makes the procedures below look for
// names that existing files do not carry.
constexpr Suffixtabelle kDateiSuffixe{kDateiArten, "-BMT", "-GMT", 0};

constexpr std::pair<std::int32_t, std::string_view> kAnzeigeArten[] = {
    {kursart::Brief, ", Brief"}, {kursart::Geld, ", Geld"}, {kursart::BAVolumen, ", BAV"}};
constexpr Suffixtabelle kAnzeigeSuffixe{kAnzeigeArten, ", -BMT", ", -GMT", 0};

constexpr std::pair<std::int32_t, std::string_view> kBeschreibungArten[] = {
    {kursart::Brief, ", Brief"}, {kursart::Geld, ", Geld"}, {kursart::BAVolumen, ", B/A-Volumen"}};
constexpr Suffixtabelle kBeschreibungSuffixe{kBeschreibungArten, ", Brief Markttiefe ", ", Geld Markttiefe ", 0};

// A SymbolNr of 0 adds nothing to the name; 4711 gives "-TP4711".
std::string tp(const clTitelDef& t) { return t.SymbolNr != 0 ? "-TP" + std::to_string(t.SymbolNr) : std::string(); }

// The name comes as a parameter, so AendereDateikopfNamen can build the text for a new name while
// t.Name still holds another. "Muster" traded in "Berlin" gives "Muster (Berlin), Brief" for
// kursart::Brief; without a Börsenplatz the brackets are dropped.
std::string anzeigename(const std::string& name, const clTitelDef& t, std::int32_t k) {
    std::string r = name;
    if (!t.Börsenplatz.empty()) r += " (" + t.Börsenplatz + ")";
    return r + KursartSuffix(kAnzeigeSuffixe, k);
}

// Unlike in anzeigename, the brackets stay even when a part is empty: WKN "123" without a
// Börsenplatz gives "Muster (123, )" before the suffix.
std::string beschreibung(const std::string& name, const clTitelDef& t, std::int32_t k) {
    return name + " (" + t.WKN + ", " + t.Börsenplatz + ")" + KursartSuffix(kBeschreibungSuffixe, k);
}

// The file of a title and kind as the header procedures find it: a cached
// name when it is longer than 4 characters, else worked out.
std::optional<std::string> vorhandeneDatei(clTitelDef& t, std::int32_t k) {
    std::string name;
    // The extension ".VQX" alone has 4 characters, so an entry must be longer to hold a real name.
    // An empty entry, as ErmittleDateiname leaves for kinds not yet asked for, is worked out
    // instead.
    if (k >= 0 && static_cast<std::size_t>(k) < t.Dateipfad.size() && t.Dateipfad[static_cast<std::size_t>(k)].size() > 4)
        name = BereinigeDateiname(t.Dateipfad[static_cast<std::size_t>(k)]);
    else
        name = ErmittleDateiname(t, k);
    return FindeTickdatei(ErmittleTitelordner(t), name);
}

// Reads the header of an existing tick file, lets `aendern` change it and
// writes it back; a file shorter than a header or with another magic stays
// as it is. Every failure ends it quietly.
template <class F>
void aendereKopf(clTitelDef& t, std::int32_t k, F&& aendern) {
    // Declared outside the try block so that the catch below can still close a file left open by a
    // failure.
    clDateiIO datei;
    try {
        auto pfad = vorhandeneDatei(t, k);
        if (!pfad) return;
        datei.OpenFile(*pfad, false);
        if (datei.FileSize() < KopfLaenge) {
            datei.CloseFile();
            return;
        }
        std::array<std::uint8_t, KopfLaenge> roh{};
        datei.SeekAbsolute(0);
        if (datei.ReadRaw(roh.data(), roh.size()) != roh.size()) {
            datei.CloseFile();
            return;
        }
        Tickdateikopf kopf = Tickdateikopf::ausBytes(roh.data());
        if (!kopf.hatKennung()) {
            datei.CloseFile();
            return;
        }
        aendern(kopf);
        const auto neu = kopf.alsBytes();
        // Reading has moved the position to the end of the header; without going back, the new
        // header would be written over the first ticks.
        datei.SeekAbsolute(0);
        datei.WriteRaw(neu.data(), neu.size());
        datei.CloseFile();
    } catch (...) {
        // Closing can fail as well, so it runs in a schritt of its own.
        if (datei.IsOpen()) schritt([&] { datei.CloseFile(); });
    }
}

}  // namespace

std::string BereinigeDateiname(std::string_view text) {
    // The qualifier is needed: without it the name would resolve to this very function, which
    // would call itself without end.
    return vqx::BereinigeDateiname(text);
}

std::string BereinigeOrdnername(std::string_view text) {
    return vqx::BereinigeOrdnername(text, OrdnerZeichen);
}

// The result follows t.Katalog at the moment of the call, which VerschiebeTiteldateien uses to get
// two folders from one title. Callers must expect it to throw.
std::string ErmittleTitelordner(const clTitelDef& t) {
    // The catalogue is cleaned on use too: a name from the list file, the
    // user or the server never leads out of the data folder.
    return ErmittleKatalogordner(Datenordner, t.Katalog);
}

// WKN "123", kursart::Brief and SymbolNr 77 give "123-B-TP77.VQX". For k from 0 to 4 the name is
// also stored in t.Dateipfad, where vorhandeneDatei and the tick cache look first; another k is
// not stored here. After a change of WKN or SymbolNr a stored name stays in use until this is
// called again for that kind.
std::string ErmittleDateiname(clTitelDef& t, std::int32_t k) {
    const std::string name = BereinigeDateiname(t.WKN) + KursartSuffix(kDateiSuffixe, k) + tp(t) + ".VQX";
    if (k >= 0 && k <= 4) {
        // A list that is too short is replaced as a whole, so names it already held are dropped
        // and come back only when their kind is asked for again.
        if (t.Dateipfad.size() < 5) t.Dateipfad.assign(5, std::string());
        t.Dateipfad[static_cast<std::size_t>(k)] = name;
    }
    return name;
}

// Shared by BaueTickdateikopf and PruefeDateikoepfe, so a new file and a refreshed one get the
// same contract fields. Here a SymbolNr of 0 is written as "0", whereas tp leaves it out.
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int32_t k, const clTitelDef& t) {
    setzeFeld(kopf.Quelle, "DIVO");
    setzeFeld(kopf.Kontrakt, std::to_string(t.SymbolNr));
    static constexpr Kursartname namen[] = {{kursart::Bezahlt, "Bezahlt"},
                                            {kursart::Brief, "Brief"},
                                            {kursart::Geld, "Geld"},
                                            {kursart::BAVolumen, "BAVolume"}};
    setzeKursartName(kopf, namen, k);
}

// The tick cache hands this to the writer as the builder of a file's header. The basis has no
// extension, and it is cleaned as a whole, while ErmittleDateiname cleans just the WKN part.
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelDef& t, std::int32_t k) {
    const std::string anzeige = anzeigename(t.Name, t, k);
    const std::string basis = BereinigeDateiname(t.WKN + KursartSuffix(kDateiSuffixe, k) + tp(t));
    setzeFeld(kopf.Kennung, Dateikennung);
    setzeFeld(kopf.Titelname, anzeige);
    setzeFeld(kopf.Kurzname, basis);
    setzeFeld(kopf.Beschreibung, beschreibung(t.Name, t, k));
    kopf.MitVolumen = -1;
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, anzeige);
    setzeFeld(kopf.Langkurzname, basis);
    SetzeKontraktfelder(kopf, k, t);
}

// Refreshes the contract fields alone; names and description in the file stay as they are, and a
// file that does not exist is not created.
void PruefeDateikoepfe(clTitelDef& t, std::int32_t k) {
    aendereKopf(t, k, [&](Tickdateikopf& kopf) { SetzeKontraktfelder(kopf, k, t); });
}

// Kurzname and Langkurzname are left alone, since they come from the WKN and not from the name.
// t.Name is not changed here either; that is up to the caller.
void AendereDateikopfNamen(clTitelDef& t, std::int32_t k, const std::string& neuerName) {
    const std::string anzeige = anzeigename(neuerName, t, k);
    const std::string text = beschreibung(neuerName, t, k);
    aendereKopf(t, k, [&](Tickdateikopf& kopf) {
        setzeFeld(kopf.Beschreibung, text);
        setzeFeld(kopf.Langname, anzeige);
        setzeFeld(kopf.Titelname, anzeige);
    });
}

// Returns for how many kinds LoescheTickdatei gave true. The result is also 0 when the folder
// cannot be worked out, and then no deletion was tried.
std::int32_t LoescheTiteldateien(clTitelDef& t) {
    std::vector<std::int32_t> arten = {kursart::Bezahlt, kursart::Brief, kursart::Geld, kursart::BAVolumen};
    for (int n = 1; n <= 10; ++n) arten.push_back(kursart::BriefTiefe(n));
    for (int n = 1; n <= 10; ++n) arten.push_back(kursart::GeldTiefe(n));
    std::string ordner;
    try {
        ordner = ErmittleTitelordner(t);
    } catch (...) {
        return 0;
    }
    std::int32_t geblieben = 0;
    // One schritt per kind, so that trouble with one file does not keep the remaining kinds from
    // being tried.
    for (std::int32_t k : arten)
        schritt([&] {
            if (LoescheTickdatei(ordner, ErmittleDateiname(t, k))) ++geblieben;
        });
    // Once after the loop, so that one sync covers the whole batch of deletions.
    syncOrdner(ordner);
    return geblieben;
}

// Moves the file of one kind; a caller moving a whole title has to call it per kind. The title
// keeps its old Katalog on every way out, so entering the new one is left to the caller.
bool VerschiebeTiteldateien(clTitelDef& t, std::int32_t k, const std::string& zielKatalog) {
    std::string name, zielOrdner, quellOrdner;
    try {
        name = ErmittleDateiname(t, k);
        const std::string katalog = t.Katalog;
        // ErmittleTitelordner reads the catalogue from the title, so the target is put in for just
        // this one call.
        t.Katalog = zielKatalog;
        try {
            zielOrdner = ErmittleTitelordner(t);
        } catch (...) {
            // Without this the title would be left pointing at a catalogue its files were never
            // moved to.
            t.Katalog = katalog;
            throw;
        }
        // Has to come before the next call, or source and target would be the same folder.
        t.Katalog = katalog;
        quellOrdner = ErmittleTitelordner(t);
    } catch (...) {
        // Nothing has been moved at this point; the caller gets true.
        return true;
    }
    return VerschiebeTickdatei(quellOrdner, zielOrdner, name, " (" + t.Name + ")");
}

}  // namespace vqx::TaiPanRTModul
