#include "taipan/news/news.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/tickfile/dateiio.h"
#include "platform/ansi.h"
#include "platform/deutsch.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"
#include "taipan/modul.h"

namespace vqx::TaiPanRTModul {

namespace {

constexpr std::array<std::string_view, 14> Kategorienamen = {
    "Analysen",   "Anleihen", "Asien",     "Deutschland",         "Europa",
    "Futures",    "Gewinne, GewinnPrognosen", "Konjunktur", "Rohstoffe & Energie",
    "Sport",      "Überblick", "USA",      "Währungen",           "Wirtschaft & Politik"};

std::string nullen(std::int64_t wert, std::size_t stellen) {
    std::string s = std::to_string(wert);
    if (s.size() < stellen) s.insert(0, stellen - s.size(), '0');
    return s;
}

// Opens a news file; a data folder that went away is created again first.
void oeffne(clDateiIO& datei, const std::string& ordner, const char* name) {
    try {
        datei.OpenFile(ordner + name);
    } catch (...) {
        std::error_code ec;
        std::filesystem::create_directories(ordner, ec);  // a failure shows when the file opens
        datei.OpenFile(ordner + name);
    }
}

}  // namespace

std::string NewsDatenbankPfad() { return mitTrenner(Datenordner) + NewsDatenbankName; }
std::string NewsIndexPfad() { return mitTrenner(Datenordner) + NewsIndexName; }

std::string NewsIndexeintrag::alsBytes() const {
    std::string b(NewsIndexSatzLaenge, ' ');
    std::memcpy(b.data(), &Zeit, 8);
    std::memcpy(b.data() + 8, &NewsNr, 4);
    std::memcpy(b.data() + 12, &Position, 4);
    std::memcpy(b.data() + 16, &Kategorien, 4);
    b.replace(20, std::min(Schlagzeile.size(), NewsSchlagzeilenLaenge), Schlagzeile, 0, NewsSchlagzeilenLaenge);
    return b;
}

NewsIndexeintrag NewsIndexeintrag::aus(std::string_view b) {
    NewsIndexeintrag e;
    std::memcpy(&e.Zeit, b.data(), 8);
    std::memcpy(&e.NewsNr, b.data() + 8, 4);
    std::memcpy(&e.Position, b.data() + 12, 4);
    std::memcpy(&e.Kategorien, b.data() + 16, 4);
    e.Schlagzeile.assign(b.substr(20, NewsSchlagzeilenLaenge));
    return e;
}

void LeseNewsOptionen() {
    NewsOptionen.BodySpeichern = leseSchalter(registry::lese(AppName, "Optionen", "NewsBodySpeichern", "0"));
    NewsOptionen.AutoBackfill = leseSchalter(registry::lese(AppName, "Optionen", "NewsAutoBackfill", "0"));
}

std::int32_t NewsKategorieNr(std::string_view name) {
    // The table in lower case once: every news body asks for several names.
    static const auto kleineNamen = [] {
        std::array<std::string, Kategorienamen.size()> k;
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = klein(Kategorienamen[i]);
        return k;
    }();
    std::string k(name);
    if (std::all_of(k.begin(), k.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        std::transform(k.begin(), k.end(), k.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    else
        k = klein(name);
    for (std::size_t i = 0; i < kleineNamen.size(); ++i)
        if (kleineNamen[i] == k) return static_cast<std::int32_t>(i + 1);
    return 0;
}

std::int32_t ErmittleNewsKategorien(std::string_view text) {
    const std::size_t marke = text.find("-- LP Start --");
    if (marke == std::string_view::npos) return 0;
    std::int32_t maske = 0;
    std::size_t ab = marke + 1;
    for (;;) {
        const std::size_t praefix = text.find("--> ", ab);
        if (praefix == std::string_view::npos) break;
        const std::size_t name = praefix + 4;
        const std::size_t ende = text.find("\r\n", name);
        if (ende == std::string_view::npos) break;  // a last line without its end does not count
        if (const std::int32_t nr = NewsKategorieNr(text.substr(name, ende - name)); nr > 0)
            maske |= std::int32_t{1} << nr;
        ab = praefix + 1;
    }
    return maske;
}

void SchreibeNewsEintrag(std::int32_t nummer, double zeit, std::string schlagzeile, std::string zweittext,
                         std::string text) {
    const std::string ordner = mitTrenner(Datenordner);
    const std::string ueb = zuAnsi(schlagzeile), zweit = zuAnsi(zweittext), rumpf = zuAnsi(text);

    // The magic goes in front when the database turns out empty.
    std::string block;
    block.reserve(NewsMagie.size() + 2 + 64 + ueb.size() + zweit.size() + rumpf.size() + 6);
    block.append("**NewsNr. #").append(nullen(nummer, 10)).append("\r\n");
    block.append(datumText(zeit)).append(" ").append(zeitText(zeit)).append("\r\n");
    block.append(nullen(static_cast<std::int64_t>(ueb.size()), 5)).append("-");
    block.append(nullen(static_cast<std::int64_t>(zweit.size()), 5)).append("-");
    block.append(nullen(static_cast<std::int64_t>(rumpf.size()), 5)).append("\r\n");
    block.append(ueb).append("\r\n").append(zweit).append("\r\n").append(rumpf).append("\r\n");

    // The database: the magic into an empty file, then the block at its end.
    // A failed write cuts the file back to its old length.
    clDateiIO db;
    std::int64_t altDb = -1;
    std::int64_t position = 0;
    try {
        oeffne(db, ordner, NewsDatenbankName);
        altDb = db.FileSize();  // 64-bit: a size past 2 GB is never wrapped
        if (altDb == 0) {
            const std::string magie = zuAnsi(NewsMagie) + "\r\n";
            block.insert(0, magie);
            position = static_cast<std::int64_t>(magie.size());
        } else {
            position = altDb;
        }
        // The index keeps the position in 32 bits.
        if (position > std::numeric_limits<std::int32_t>::max()) {
            db.CloseFile();
            return;
        }
        db.SeekAbsolute(altDb);
        db.WriteRaw(block.data(), block.size());
        db.CloseFile();
    } catch (...) {
        if (altDb >= 0) schritt([&] {
            db.SeekAbsolute(altDb);
            db.SetzeDateiEnde();
        });
        schritt([&] { db.CloseFile(); });
        return;
    }

    NewsIndexeintrag e;
    e.Zeit = zeit;
    e.NewsNr = nummer;
    e.Position = static_cast<std::int32_t>(position);
    e.Kategorien = ErmittleNewsKategorien(text);
    e.Schlagzeile = ueb.size() <= NewsSchlagzeilenLaenge ? ueb : std::string("@UFT@");

    // The index: behind the last whole record, so a torn record left by an
    // earlier failure never shifts the records that follow.
    clDateiIO idx;
    std::int64_t ganz = -1;
    try {
        oeffne(idx, ordner, NewsIndexName);
        const std::int64_t groesse = idx.FileSize();
        ganz = groesse - groesse % static_cast<std::int64_t>(NewsIndexSatzLaenge);
        const std::string satz = e.alsBytes();
        idx.SeekAbsolute(ganz);
        idx.WriteRaw(satz.data(), satz.size());
        if (groesse > ganz + static_cast<std::int64_t>(NewsIndexSatzLaenge)) idx.SetzeDateiEnde();
        idx.CloseFile();
    } catch (...) {
        if (ganz >= 0) schritt([&] {
            idx.SeekAbsolute(ganz);
            idx.SetzeDateiEnde();
        });
        schritt([&] { idx.CloseFile(); });
        // Without its index record the block would never be found: take it back.
        schritt([&] {
            clDateiIO zurueck;
            zurueck.OpenFile(ordner + NewsDatenbankName);
            zurueck.SeekAbsolute(altDb);
            zurueck.SetzeDateiEnde();
            zurueck.CloseFile();
        });
    }
}

void SchreibeNewsObjekt(const taipan::TPNewsEintrag& eintrag) {
    // The body first, as the server hands it out; not fetched when not stored.
    std::string rumpf = NewsOptionen.BodySpeichern ? eintrag.Text() : std::string();
    const std::int32_t nummer = eintrag.Nummer();
    const double uhrzeit = eintrag.Uhrzeit();
    const double datum = eintrag.Datum();
    std::string ueb = eintrag.Ueberschrift();
    std::string zweit = eintrag.Zweittext();
    SchreibeNewsEintrag(nummer, datum + uhrzeit, std::move(ueb), std::move(zweit), std::move(rumpf));
}

void NewsEmpfang::News(std::int32_t nummer) {
    try {
        if (!NewsObjekt) return;
        auto eintrag = NewsObjekt->EintragNr(nummer);
        if (!eintrag) return;  // nothing delivered for the number: nothing written
        if (NewsWarteschlange) {
            NewsWarteschlange->push_back(std::move(eintrag));  // the back-fill writes it in order
            return;
        }
        SchreibeNewsObjekt(*eintrag);
    } catch (...) {
        // The item is lost; the tick path goes on.
    }
}

void UebernehmeNewsObjekt(std::shared_ptr<taipan::TPNews> news) {
    if (NewsObjekt && NewsObjekt != news) schritt([] { NewsObjekt->Verbinde(nullptr); });
    NewsObjekt = std::move(news);
    if (NewsObjekt) schritt([] { NewsObjekt->Verbinde(&NewsEmpfaenger); });
}

void NewsNeuerLauf() {
    if (NewsObjekt) schritt([] { NewsObjekt->Verbinde(nullptr); });
    NewsObjekt.reset();
    NewsWarteschlange.reset();
    NewsBackfillMitPrioritaet = false;
    NewsOptionen = {};
}

}  // namespace vqx::TaiPanRTModul
