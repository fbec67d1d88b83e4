#pragma once
// The viewer's tab-separated text form of tick records, written by the export
// and read by the import:
//   "Datum" TAB "Uhrzeit" TAB "Kurs" TAB "Volume" CR LF
//   dd.MM.yyyy TAB HH:mm:ss TAB price TAB volume CR LF    (one per record)
// Numbers with the German decimal comma and up to 7 significant digits; the
// volume field is empty for Leerwert. Only ASCII is written, so the text is
// Windows-1252 as it stands.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/tickfile/format.h"

namespace vqx::Ticktextdatei {

inline constexpr std::string_view Kopfzeile = "Datum\tUhrzeit\tKurs\tVolume\r\n";

// Builds the lines of records; remembers the last day and numbers it wrote,
// because consecutive records mostly share them.
class Zeilenschreiber {
  public:
    // Appends the record's line, CR LF included.
    void schreibe(std::string& aus, const Tickdatensatz& satz);

  private:
    std::int64_t tag_ = INT64_MIN;
    std::string datum_;
    std::uint32_t kursBits_ = 0, volumenBits_ = 0;
    bool kursDa_ = false, volumenDa_ = false;
    std::string kurs_, volumen_;
};

// Reads one line (without its end). False when the line is skipped: fewer
// than three fields, a date, time or price that does not read (a title line).
// The volume is Leerwert when its field is missing or no number. A price or
// volume beyond the 32-bit float range raises Laufzeitfehler 6.
class Zeilenleser {
  public:
    bool lese(std::string_view zeile, Tickdatensatz& satz);

  private:
    std::string datumText_;
    double datum_ = 0;
    bool datumDa_ = false;
};

// Splits a stream of bytes into lines: CR LF, a lone CR and a lone LF each
// end a line; a last line without an end counts too. Feed blocks of any size.
// A line longer than Zeilengrenze (a file that is no text, say) is a bad line:
// it is skipped, and no more than the limit of it is ever held.
class Zeilenteiler {
  public:
    static constexpr std::size_t Zeilengrenze = 64 * 1024;

    template <class F>
    void fuettere(std::string_view block, F&& zeile);
    template <class F>
    void ende(F&& zeile);

  private:
    std::string rest_;
    bool nachCR_ = false;
    bool ueberlang_ = false;  // the line being read is past the limit: dropped to its end
};

template <class F>
void Zeilenteiler::fuettere(std::string_view block, F&& zeile) {
    std::size_t i = 0;
    if (nachCR_ && !block.empty()) {
        if (block[0] == '\n') i = 1;  // the LF of a CR LF split between blocks
        nachCR_ = false;
    }
    std::size_t anfang = i;
    for (; i < block.size(); ++i) {
        const char c = block[i];
        if (c != '\r' && c != '\n') continue;
        if (ueberlang_ || rest_.size() + (i - anfang) > Zeilengrenze) {
            ueberlang_ = false;
        } else if (rest_.empty()) {
            zeile(block.substr(anfang, i - anfang));
        } else {
            rest_.append(block.data() + anfang, i - anfang);
            zeile(std::string_view(rest_));
        }
        rest_.clear();
        if (c == '\r') {
            if (i + 1 < block.size()) {
                if (block[i + 1] == '\n') ++i;
            } else {
                nachCR_ = true;
            }
        }
        anfang = i + 1;
    }
    if (anfang >= block.size() || ueberlang_) return;
    if (rest_.size() + (block.size() - anfang) > Zeilengrenze) {
        ueberlang_ = true;
        rest_.clear();
        return;
    }
    rest_.append(block.data() + anfang, block.size() - anfang);
}

template <class F>
void Zeilenteiler::ende(F&& zeile) {
    if (!rest_.empty() && !ueberlang_) zeile(std::string_view(rest_));
    rest_.clear();
    nachCR_ = false;
    ueberlang_ = false;
}

}  // namespace vqx::Ticktextdatei
