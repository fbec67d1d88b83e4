#pragma once
// The running record of what happened: every status message goes to the main
// window's status list (when it exists) and, as "date time: text", to the
// edition's log file in the program folder, which keeps itself below about a
// megabyte by cutting its oldest part.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/tickfile/tickschreiber.h"

namespace vqx {

// A message as one line of a log (UTF-8 in, UTF-8 out): a line break (CR LF,
// a lone CR or LF, U+2028, U+2029) becomes one blank, every other control
// character (C0, DEL, C1) "?". Text from outside (a server's status text, a
// file name, a host's symbol) can then neither start a line of its own in a
// log nor carry terminal escapes into it; the file layer's own error texts,
// which hold CR LF, stay readable on their line.
std::string Einzeilig(std::string_view text);

// The status list of a main window; plugged in once the window exists.
class StatusListe {
public:
    virtual ~StatusListe() = default;
    virtual int Zeilenzahl() const = 0;
    virtual void EntferneErsteZeile() = 0;
    // Appends a row, scrolls it into view and selects it.
    virtual void FuegeZeileAn(const std::string& zeit, const std::string& text, bool fett) = 0;
};

struct Protokollgrenzen {
    int listeMax = 500;                 // the list is cut when it holds more rows...
    int listeRest = 400;                // ...until fewer than this remain
    std::int64_t dateiMax = 1000000;    // the file is cut when longer than this...
    std::int64_t dateiRest = 100000;    // ...to about its last this many characters
};

// How an edition writes its entries.
struct Protokollform {
    // The file: false "line CR LF" per entry; true CR LF before each line
    // (the file then begins with an empty line and ends without a line end).
    bool umbruchDavor = false;
    // A line equal to the previous one (same text within the same second)
    // is dropped; a count line (NeueZaehlmeldung) never is.
    bool gleicheWeglassen = true;
};

class Statusprotokoll : public Meldungsziel {
public:
    explicit Statusprotokoll(std::string dateipfad = {}, Protokollgrenzen grenzen = {},
                             Protokollform form = {});

    void setzeDatei(std::string dateipfad) { datei_ = std::move(dateipfad); }
    const std::string& datei() const { return datei_; }
    void setzeListe(StatusListe* liste) { liste_ = liste; }

    // Records one entry (a repeated line dropped unless the form keeps it),
    // the text made one line (Einzeilig) for the list and the file alike.
    // Never fails towards the caller.
    void NeueStatusMeldung(const std::string& text, bool fett) override;
    // Records a count line as above, never dropped as a repeat.
    void NeueZaehlmeldung(const std::string& text) override;

private:
    void eintragen(const std::string& text, bool fett, bool zaehlt);
    void schreibeDatei(const std::string& zeile);

    std::string datei_;
    Protokollgrenzen grenzen_;
    Protokollform form_;
    StatusListe* liste_ = nullptr;
    std::string letzteZeile_;
};

}  // namespace vqx
