#pragma once
// rec_taipan's news back-fill and news options, headless.
//
// What the program and its main window call:
//   NewsBackfillBeimStart(letztesEnde)  start-up, with Datenpflege/DIVOLastEnd: back-fills when
//                                       NewsSpeichern and NewsAutoBackfill are on
//   ZeigeNewsBackfillStart()            command 1042 "News nachladen"
//   NewsSpeicherungEinstellen()         command 1041, and the start dialog's "Einstellungen"
//   NewsBackfillLaeuft() (news.h)       the quit check refuses while it is true
//   NewsBackfillZeitgeber()             frmNewsBackfill's 100 ms timer, while
//                                       NewsBackfillAnzeige.ZeitgeberAktiv
//   NewsBackfillAbbrechen()             its "Abbrechen" button and its close box
//   NewsBackfillFensterEntladen()       when the progress window goes (drops the queue)
// The window fills `NewsFenster`: pane 3 with the progress window, the two
// dialogs shown modally. Without hooks the back-fill runs headless.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "taipan/news/news.h"

namespace vqx::TaiPanRTModul {

// What frmNewsBackfill shows; the window reads it after every Aktualisiere.
struct NewsBackfillAnzeige_t {
    bool Offen = false;           // the window is in pane 3
    bool ZeitgeberAktiv = false;  // its timer runs (100 ms)
    std::string Titel;            // the pane's title
    std::int32_t Maximum = 0;
    std::int32_t Wert = 0;
    std::string Info1 = "Bitte warten...", Info2 = "Bitte warten...", Info3 = "Bitte warten...";
    bool Beschaeftigt = false;  // a timer call is working
    bool Fertig = false;        // the next timer call ends the back-fill
};
inline NewsBackfillAnzeige_t NewsBackfillAnzeige;

// frmNewsEinstellungen without widgets: the window shows it and forwards its events.
struct NewsAbo {
    std::string Name;
    std::int32_t ID = 0;
    bool Gewaehlt = false;
};
struct NewsEinstellungenDialog {
    bool NewsSpeichern = false;
    bool AutoBackfill = false;
    bool TextbodySpeichern = false;
    std::vector<NewsAbo> Abos;
    std::string Tag;

    // The list and the two other check boxes follow "News speichern".
    bool TeileAktiv() const { return NewsSpeichern; }
    void AlleWaehlen(bool gewaehlt);
    // "OK": refused with a message while recording is on and no row is chosen.
    bool Okay();
    void Abbruch() { Tag.clear(); }
    std::int32_t Filter() const;
};

struct NewsFenster_t {
    // Pane 3 with frmNewsBackfill (created docked at the bottom when missing),
    // titled; its timer runs while NewsBackfillAnzeige.ZeitgeberAktiv.
    std::function<void(const std::string& titel)> ZeigeBackfill;
    std::function<void()> SchliesseBackfill;  // pane 3 destroyed, window unloaded
    std::function<void()> Aktualisiere;       // labels, bar and timer from NewsBackfillAnzeige
    // frmNewsBackfillStart shown modally: true on "OK"; the choices come back.
    std::function<bool(bool& prioritaet, std::int32_t& listenposition)> BackfillStart;
    // frmNewsEinstellungen shown modally; the dialog's Tag tells the outcome.
    std::function<void(NewsEinstellungenDialog&)> Einstellungen;
};
inline NewsFenster_t NewsFenster;

// The position of the first index record at or after `zeit` (0: none, or an
// empty index); the index is cut before that record. Works on whole records.
std::int32_t NewsIndexLesen(const std::string& pfad, double zeit, NewsIndexeintrag& puffer);

void NewsBackfillStarten(double start, bool zeitraumGewaehlt);
void NewsBackfillAusfuehren();
void NewsBackfillZeitgeber();
void NewsBackfillAbbrechen();
void NewsBackfillFensterEntladen();
void NewsBackfillBeimStart(double letztesEnde);

void NewsSpeicherungEinstellen();
void ZeigeNewsBackfillStart();

}  // namespace vqx::TaiPanRTModul
