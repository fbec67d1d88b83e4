#pragma once
// rec_taipan's news recording, headless: the news database
// "VQX_DIVO_NewsDB.DAT" (magic line, then one text block per item) and its
// index "VQX_DIVO_NewsIndex.DAT" (one 200-byte record per item), both in the
// data folder, opened and closed for every item.
//
// What the program and its main window call:
//   LeseNewsOptionen()          at start, after TaiPanRTModul::LeseOptionen()
//   UebernehmeNewsObjekt(news)  as the window's Hauptfenster.NewsObjekt hook: keeps the
//                               news object and connects `NewsEmpfaenger` (News_News)
//   NewsBackfillLaeuft()        quit check and the back-fill command: refuse while true
// Back-fill and options: taipan/news/backfill.h.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "taipan/server/taipanserver.h"

namespace vqx::TaiPanRTModul {

inline constexpr const char* NewsDatenbankName = "VQX_DIVO_NewsDB.DAT";
inline constexpr const char* NewsIndexName = "VQX_DIVO_NewsIndex.DAT";
// Written only into an empty database, never checked.
inline constexpr std::string_view NewsMagie = "##PNW Quote-Catcher NewsDB V1 - ACHTUNG: Inhalt nicht verändern!##";
inline constexpr std::size_t NewsIndexSatzLaenge = 200;
inline constexpr std::size_t NewsSchlagzeilenLaenge = 180;

std::string NewsDatenbankPfad();
std::string NewsIndexPfad();

// One record of the index, as it lies in the file (little-endian).
struct NewsIndexeintrag {
    double Zeit = 0;
    std::int32_t NewsNr = 0;
    std::int32_t Position = 0;
    std::int32_t Kategorien = 0;
    std::string Schlagzeile;  // the 180 ANSI bytes, blank-padded

    std::string alsBytes() const;                  // 200 bytes
    static NewsIndexeintrag aus(std::string_view bytes);  // at least 200 bytes
};

// The news options not kept in Optionen (NewsSpeichern and NewsAboFilter are).
struct NewsOptionen_t {
    bool BodySpeichern = false;
    bool AutoBackfill = false;
};
inline NewsOptionen_t NewsOptionen;
void LeseNewsOptionen();

// Appends one item to both files. The texts are UTF-8; the files get them in
// Windows-1252 and the lengths count those bytes. Failures are silent; a failed
// append cuts both files back, so an item is either whole in both or absent.
void SchreibeNewsEintrag(std::int32_t nummer, double zeit, std::string schlagzeile, std::string zweittext,
                         std::string text);

// The category bit mask of a news body (bit n for category n of the table).
std::int32_t ErmittleNewsKategorien(std::string_view text);
// The category number of a name (case-insensitive), 0 when unknown.
std::int32_t NewsKategorieNr(std::string_view name);

// The queue of a running back-fill, oldest first; no queue: no back-fill.
using NewsWarteschlange_t = std::deque<std::shared_ptr<taipan::TPNewsEintrag>>;
inline std::optional<NewsWarteschlange_t> NewsWarteschlange;
inline bool NewsBackfillMitPrioritaet = false;
inline bool NewsBackfillLaeuft() { return NewsWarteschlange.has_value(); }

// The main window's news object and the handler of its news event.
inline std::shared_ptr<taipan::TPNews> NewsObjekt;
class NewsEmpfang final : public taipan::NewsEreignisse {
public:
    void News(std::int32_t nummer) override;  // News_News
};
inline NewsEmpfang NewsEmpfaenger;
void UebernehmeNewsObjekt(std::shared_ptr<taipan::TPNews> news);

// Writes one item object (body fetched only when stored), as the live event
// and the back-fill do.
void SchreibeNewsObjekt(const taipan::TPNewsEintrag& eintrag);

// Forgets news state (tests, a new run).
void NewsNeuerLauf();

}  // namespace vqx::TaiPanRTModul
