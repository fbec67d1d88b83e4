/*
 * Turns one comma-separated tick file into many small appends. KonvertiereDatei reads the header
 * once to learn which columns hold prices, then takes each later line through splitting, checking,
 * time shift and window test before the first record of that row is written. Instruments and their
 * write targets are built on first use and kept in a map for the rest of the file. The targets
 * hold callbacks into that map and into one shared record buffer, so the buffer has to be filled
 * before each write. Field views point into the line reader's buffer and die with the next line.
 */
#include "vodidaz/konverter/tickkonverter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "core/tickfile/tickschreiber.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/oledate.h"
#include "platform/zahlen.h"
#include "vodidaz/modul.h"

namespace vqx::vodidaz::konverter {

namespace M = VodidazModul;

namespace {

// The second argument must already be in lower case, since only the first is folded. Folding
// covers A to Z only and so does not depend on the locale.
bool gleichKlein(std::string_view a, std::string_view klein) {
    if (a.size() != klein.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != klein[i]) return false;
    }
    return true;
}

bool beginntKlein(std::string_view a, std::string_view klein) {
    return a.size() >= klein.size() && gleichKlein(a.substr(0, klein.size()), klein);
}

// An empty text is no number here, so callers need no length test of their own. A sign or a blank
// fails too.
bool nurZiffern(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// Digits only, exactly `n` of them.
std::optional<int> zahlAus(std::string_view t, std::size_t n) {
    // The fixed length bounds the value: with the two to four digits used in this code the int
    // below cannot overflow.
    if (t.size() != n || !nurZiffern(t)) return std::nullopt;
    int wert = 0;
    for (char c : t) wert = wert * 10 + (c - '0');
    return wert;
}

std::optional<std::int32_t> ganzzahlAus(std::string_view t) {
    std::int32_t wert = 0;
    const char* ende = t.data() + t.size();
    auto [p, fehler] = std::from_chars(t.data(), ende, wert);
    // from_chars stops at the first character it cannot use, so "12x" would give 12; comparing p
    // with the end rejects it. A value beyond 32 bits arrives as an error code rather than
    // wrapped.
    if (fehler != std::errc() || p != ende || t.empty()) return std::nullopt;
    return wert;
}

// The whole of `t` as a decimal number with an optional exponent ("1.5",
// "-2", ".5", "1.5E2"); nullopt when it is no such number.
std::optional<double> ganzeZahl(std::string_view t) {
    double wert = 0;
    const char* ende = t.data() + t.size();
    const char* anfang = t.data();
    // from_chars takes no "+"; a leading one is skipped.
    if (anfang != ende && *anfang == '+') ++anfang;
    auto [p, fehler] = std::from_chars(anfang, ende, wert, std::chars_format::general);
    // A number outside a double's range, such as "1e999", comes back as an error and ends here.
    // The texts "inf" and "nan" are accepted by from_chars and pass, which is why LeseVolumen
    // sends the result through alsFloat.
    if (fehler != std::errc() || p == anfang || p != ende) return std::nullopt;
    return wert;
}

// A number as a 32-bit float: nothing for what is no finite number or lies
// beyond a float's range, so no record gets such a price or volume.
std::optional<float> alsFloat(double wert) {
    // The range is tested on the double before the cast, because converting a value a float cannot
    // hold is undefined.
    if (!std::isfinite(wert) || std::fabs(wert) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(wert);
}

// Level behind "bid" or "ask", with 0 meaning none: "5" and "05" give 5, while "0", "100", "size"
// and an empty rest give 0. The callers use the 0 as false.
std::int32_t ebeneAus(std::string_view rest) {
    if (!nurZiffern(rest) || rest.size() > 2) return 0;
    const int n = zahlAus(rest, rest.size()).value_or(0);
    return n >= 1 && n <= 99 ? n : 0;
}

// Splits at every comma without quoting rules, and keeps empty fields: "T,,5" gives three and "T,"
// gives two. Even an empty line yields one empty field, so felder[0] exists after each call. The
// fields are views into the line and copy nothing; the caller's vector is reused from row to row
// to keep its memory.
void teileZeile(std::string_view zeile, std::vector<std::string_view>& felder) {
    felder.clear();
    std::size_t von = 0;
    while (true) {
        const std::size_t komma = zeile.find(',', von);
        if (komma == std::string_view::npos) {
            felder.push_back(zeile.substr(von));
            return;
        }
        felder.push_back(zeile.substr(von, komma - von));
        von = komma + 1;
    }
}

// Lets the first three messages through and drops the rest. The count belongs to the object, so
// KonvertiereDatei makes a new one for each file.
class KonverterMeldung final : public Meldungsziel {
  public:
    void NeueStatusMeldung(const std::string& text, bool) override {
        // A file that refuses every record says so once, not once a row.
        if (anzahl_++ < 3) M::NeueStatusMeldung(text);
    }

  private:
    int anzahl_ = 0;
};

// One instrument of a file with its targets per price kind.
struct Importtitel {
    clTitelobjekt titel;
    std::unordered_map<std::int32_t, TickZiel> ziele;
};

// The record about to be written. One instance serves all targets of a file, whose satz callbacks
// read it by reference.
struct Satzwerte {
    double zeitpunkt = 0;
    float kurs = 0, volumen = 0;
};

// Reads a file a block at a time and hands out its lines (without CR LF);
// a line longer than Zeilengrenze is handed out once as over-long.
class Zeilenleser {
  public:
    explicit Zeilenleser(int fd) : fd_(fd), puffer_(kBlock) {}

    // False at the end of the file (or a read error: `fehler`).
    bool naechste(std::string_view& zeile, bool& zuLang) {
        zuLang = false;
        zeile_.clear();
        bool verworfen = false;
        while (true) {
            if (pos_ == fuellung_) {
                // Once the end or an error has been seen, no further read is tried; a later call
                // falls through to the final test and returns false.
                if (ende_) break;
                const ssize_t n = ::read(fd_, puffer_.data(), puffer_.size());
                if (n < 0) {
                    // A signal can interrupt read before any data arrives; that is no error, so
                    // the read is repeated.
                    if (errno == EINTR) continue;
                    fehler = errno;
                    ende_ = true;
                    break;
                }
                if (n == 0) {
                    ende_ = true;
                    break;
                }
                gelesen += n;
                pos_ = 0;
                fuellung_ = static_cast<std::size_t>(n);
            }
            const char* anfang = puffer_.data() + pos_;
            const auto* nl = static_cast<const char*>(std::memchr(anfang, '\n', fuellung_ - pos_));
            // Without a newline in the rest of the block, all of it belongs to the current line
            // and the loop fetches the next block.
            const std::size_t stueck = nl ? static_cast<std::size_t>(nl - anfang) : fuellung_ - pos_;
            if (!verworfen) {
                // Tested before appending, so the collected line never exceeds the limit. From
                // here to its newline the line is only skipped over, and it is delivered as an
                // empty view with zuLang set.
                if (zeile_.size() + stueck > Zeilengrenze) {
                    verworfen = true;
                    zeile_.clear();
                } else {
                    zeile_.append(anfang, stueck);
                }
            }
            pos_ += stueck;
            if (nl) {
                ++pos_;
                return liefere(zeile, zuLang, verworfen);
            }
        }
        // A last line without a newline still counts as a line. A file that ends in a newline
        // leaves nothing collected here, so no extra empty line appears.
        if (zeile_.empty() && !verworfen) return false;
        return liefere(zeile, zuLang, verworfen);
    }

    std::int64_t gelesen = 0;
    int fehler = 0;

  private:
    static constexpr std::size_t kBlock = 64 * 1024;

    bool liefere(std::string_view& zeile, bool& zuLang, bool verworfen) {
        zuLang = verworfen;
        if (!zeile_.empty() && zeile_.back() == '\r') zeile_.pop_back();
        zeile = zeile_;
        return true;
    }

    int fd_;
    std::vector<char> puffer_;
    std::size_t pos_ = 0, fuellung_ = 0;
    bool ende_ = false;
    std::string zeile_;
};

// Closes the descriptor on every return path of KonvertiereDatei; a failed open leaves it negative
// and nothing is closed.
struct DateiHalter {
    int fd = -1;
    ~DateiHalter() {
        if (fd >= 0) ::close(fd);
    }
};

std::string nameTeil(const std::string& pfad) {
    const auto p = pfad.rfind('/');
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

}  // namespace

// Finds the price columns by name and records their positions for all later rows. The column after
// a price is taken as its volume and its name is not looked at: with "last,size,bid,size" from
// position 7 the map gets 7 and 9, but with "last,bid,ask" it gets 7 and 9 as well, as "bid"
// counts as the volume of "last".
Kopfzeile LeseKopfzeile(std::string_view zeile, bool mitLII) {
    Kopfzeile k;
    std::vector<std::string_view> namen;
    teileZeile(zeile, namen);
    k.typErkannt = !namen.empty() && gleichKlein(namen[0], "type");
    for (std::size_t i = 0; i < namen.size(); ++i) {
        const std::string_view n = namen[i];
        // Zero stands for "no price column"; a column whose name matches nothing is passed over.
        std::int32_t art = 0;
        if (gleichKlein(n, "tind")) {
            k.tind = i;
        } else if (gleichKlein(n, "last")) {
            art = kursart::Bezahlt;
        } else if (gleichKlein(n, "bid")) {
            art = kursart::Geld;
        } else if (gleichKlein(n, "ask")) {
            art = kursart::Brief;
        } else if (mitLII && beginntKlein(n, "bid")) {
            // A level without number ("bidsize") is no price column.
            if (const std::int32_t e = ebeneAus(n.substr(3))) art = kursart::GeldTiefe(e);
        } else if (mitLII && beginntKlein(n, "ask")) {
            if (const std::int32_t e = ebeneAus(n.substr(3))) art = kursart::BriefTiefe(e);
        }
        if (art != 0) {
            k.karte.push_back({i, art});
            // Together with the loop's own step this moves two columns on.
            ++i;  // its volume column, whatever its name
        }
    }
    return k;
}

std::optional<double> LeseZeitpunkt(std::string_view datum, std::string_view zeit) {
    std::optional<int> tag, monat, jahr;
    // The places of the separators decide the layout. When neither fits, the three values stay
    // empty and the test below rejects the date.
    if (datum.size() == 10 && datum[2] == '.' && datum[5] == '.') {
        tag = zahlAus(datum.substr(0, 2), 2);
        monat = zahlAus(datum.substr(3, 2), 2);
        jahr = zahlAus(datum.substr(6, 4), 4);
    } else if (datum.size() == 10 && datum[4] == '-' && datum[7] == '-') {
        jahr = zahlAus(datum.substr(0, 4), 4);
        monat = zahlAus(datum.substr(5, 2), 2);
        tag = zahlAus(datum.substr(8, 2), 2);
    }
    // Years below 100 are refused, as OLE dates begin with the year 100. The month is checked here
    // because it indexes the table of days below.
    if (!tag || !monat || !jahr || *jahr < 100 || *monat < 1 || *monat > 12 || *tag < 1) return std::nullopt;
    static constexpr int kTage[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool schalt = (*jahr % 4 == 0 && *jahr % 100 != 0) || *jahr % 400 == 0;
    // The leap day is added for February only: 29.02.2000 passes with 28 + 1 days, 29.02.1900
    // fails since 1900 divides by 100 but not by 400.
    if (*tag > kTage[*monat - 1] + (*monat == 2 && schalt ? 1 : 0)) return std::nullopt;
    if (zeit.size() != 8 || zeit[2] != ':' || zeit[5] != ':') return std::nullopt;
    const auto h = zahlAus(zeit.substr(0, 2), 2), m = zahlAus(zeit.substr(3, 2), 2), s = zahlAus(zeit.substr(6, 2), 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
    // The date gives whole days and the time a fraction of a day, so 12:00:00 adds 0.5.
    return oleDatum(*jahr, *monat, *tag) + oleZeit(*h, *m, *s);
}

float LesePreis(std::string_view text) {
    double wert = 0;
    try {
        wert = zahlAmAnfang(text);
    } catch (const Laufzeitfehler&) {
        return 0;  // beyond every range
    }
    // A zero stands for "no price"; KonvertiereDatei writes prices above 0 only, so such a field
    // produces no record.
    return alsFloat(wert).value_or(0.f);
}

std::optional<float> LeseVolumen(std::string_view text) {
    const auto wert = ganzeZahl(text);
    if (!wert) return std::nullopt;
    return alsFloat(*wert);
}

std::string Zielordner() {
    // The result ends in "/" because KonvertiereDatei puts the file name directly behind the
    // folder.
    return (M::Programmordner.empty() ? programmOrdner() : mitTrenner(M::Programmordner)) + Zielordnername + "/";
}

// An empty list can mean an empty folder or one that could not be opened; only the second sets the
// error text, and without a failure the caller's string stays untouched.
std::vector<std::string> ListeDateien(const std::string& ordner, std::string* fehler) {
    std::vector<std::string> namen;
    DIR* d = io::oeffneOrdner(ordner);
    if (!d) {
        if (fehler) *fehler = systemFehlertext(errno);
        return namen;
    }
    const std::string basis = mitTrenner(ordner);
    while (dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        // Five characters are the least, so a file called just ".dat" is left out.
        if (n.size() < 5 || !gleichKlein(n.substr(n.size() - 4), ".dat")) continue;
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) continue;
        // Some file systems report no type, and a link says nothing about its target, so these two
        // kinds are looked up by path. Plain files save that call.
        if (e->d_type != DT_REG && !dateiExistiert(basis + std::string(n))) continue;
        namen.emplace_back(n);
        if (namen.size() >= 10000) break;
    }
    ::closedir(d);
    return namen;
}

// Rows fall into three groups: written, counted as skipped because unreadable, and passed over
// silently because they are empty, of another kind or outside the window. One "Q" row can write
// several records, so the two counters do not add up to the number of rows.
Dateiergebnis KonvertiereDatei(const std::string& pfad, const Einstellungen& e, const Fortschritt& fortschritt) {
    Dateiergebnis r;
    DateiHalter datei;
    datei.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (datei.fd < 0) {
        r.fehler = systemFehlertext(errno);
        M::NeueStatusMeldung("Tickdaten einpflegen: " + nameTeil(pfad) + " kann nicht gelesen werden (" + r.fehler +
                             ")");
        return r;
    }
    Zeilenleser leser(datei.fd);
    std::string_view zeile;
    bool zuLang = false;
    Kopfzeile kopf;
    // The first line is used up as the header in any case. If it is missing or over-long, kopf
    // stays empty and the file is refused below.
    if (leser.naechste(zeile, zuLang) && !zuLang) kopf = LeseKopfzeile(zeile, e.mitLII);
    r.kopfOk = kopf.typErkannt && !kopf.karte.empty();
    if (!r.kopfOk) {
        M::NeueStatusMeldung("Tickdaten einpflegen: " + nameTeil(pfad) +
                             " hat keine Kopfzeile mit \"type\" und bekannten Kursspalten");
        return r;
    }
    if (!ordnerExistiert(e.zielordner)) ::mkdir(e.zielordner.c_str(), 0777);

    // The margin absorbs rounding in the sum of day and fraction, so a stamp exactly on a limit is
    // kept. A millionth of a day is about 0.09 seconds, too little to let in the neighbouring
    // whole second.
    const double start = e.start - 0.000001;
    const double ende = e.ende + 0.000001;
    std::unordered_map<std::string, std::unique_ptr<Importtitel>> titel;
    KonverterMeldung meldung;
    Satzwerte werte;
    std::vector<std::string_view> felder;
    std::string schluessel;
    std::int64_t zeilennummer = 1;
    while (leser.naechste(zeile, zuLang)) {
        ++zeilennummer;
        // Placed before all row tests so that skipped rows count towards the distance as well. The
        // bytes reported run ahead of the line in hand, since the reader counts whole blocks.
        if (fortschritt && zeilennummer % Meldeabstand == 0 && !fortschritt(leser.gelesen)) {
            r.abgebrochen = true;
            break;
        }
        if (zuLang) {
            ++r.uebersprungen;
            continue;
        }
        if (zeile.empty()) continue;
        teileZeile(zeile, felder);
        // The comparison is exact, unlike that of the header names, and a row too short to have
        // this column is not treated as marked.
        if (kopf.tind && *kopf.tind < felder.size() && felder[*kopf.tind] == "ind") continue;
        const std::string_view typ = felder[0];
        if (typ != "T" && typ != "Q") continue;
        if (felder.size() < 7) {
            ++r.uebersprungen;
            continue;
        }
        const auto markt = ganzzahlAus(felder[2]);
        const auto wpTyp = ganzzahlAus(felder[3]);
        const auto zeitpunkt = LeseZeitpunkt(felder[5], felder[6]);
        if (!markt || !wpTyp || !zeitpunkt) {
            ++r.uebersprungen;
            continue;
        }
        const bool handel = typ == "T";
        // Every price of the row's kind must have a readable volume beside it.
        bool lesbar = true;
        // The row is checked as a whole before anything is written, so it goes in completely or
        // not at all: with bid 10.5 and volume 100 but ask 10.6 and volume "x", the bid is dropped
        // too. An empty or absent price is allowed. The write loop below relies on this check when
        // it reads the volume without testing it.
        for (const Spalte& s : kopf.karte)
            if (handel == (s.kursart == kursart::Bezahlt) && s.position < felder.size() &&
                !felder[s.position].empty() &&
                (s.position + 1 >= felder.size() || !LeseVolumen(felder[s.position + 1]))) {
                lesbar = false;
                break;
            }
        if (!lesbar) {
            ++r.uebersprungen;
            continue;
        }
        // The correction comes before the day is taken, so the window applies to the shifted time.
        // A row at 23:30 with a correction of one hour becomes 00:30 of the next day and passes a
        // window from 00:00 to 00:59.
        const double stempel = *zeitpunkt + e.korrektur;
        const double tag = std::floor(stempel);
        // Asked this way round, a stamp that is no number is outside too.
        if (!(stempel >= tag + start && stempel <= tag + ende)) continue;

        // Built from the parsed numbers, so "05" and "5" as market lead to the same instrument. A
        // symbol containing "@" stays unambiguous, because the last two parts are plain numbers.
        schluessel.assign(felder[1]);
        schluessel += '@';
        schluessel += std::to_string(*wpTyp);
        schluessel += '@';
        schluessel += std::to_string(*markt);
        auto it = titel.find(schluessel);
        if (it == titel.end()) {
            // Only new instruments are turned away at the limit; those already in the map go on
            // receiving records.
            if (titel.size() >= Titelgrenze) {
                ++r.uebersprungen;
                continue;
            }
            auto neu = std::make_unique<Importtitel>();
            clTitelobjekt& t = neu->titel;
            // Copied, because the field is a view that ends with the next line.
            t.Symbol = std::string(felder[1]);
            t.BörsenplatzNr = *markt;
            if (const std::string* n = M::Marktnamen.finde(*markt)) t.Börsenplatz = *n;
            t.TypNr = *wpTyp;
            if (const std::string* n = M::Wertpapiertypnamen.finde(*wpTyp)) t.Typ = *n;
            t.Katalog = "TickImport";
            // Uses the market and type names, so it has to follow both lookups.
            t.FullName = "TickImport " + t.Symbol + "@" + t.Börsenplatz + "-" + t.Typ;
            t.BidAsk = true;
            t.Aktiv(true);
            t.ErzeugeID();
            it = titel.emplace(schluessel, std::move(neu)).first;
        }
        Importtitel& imp = *it->second;
        for (const Spalte& s : kopf.karte) {
            if (s.position >= felder.size() || felder[s.position].empty()) continue;
            if (handel != (s.kursart == kursart::Bezahlt)) continue;
            const float kurs = LesePreis(felder[s.position]);
            const float volumen = *LeseVolumen(felder[s.position + 1]);
            if (!(kurs > 0) || !(volumen > 0 || e.mitNullVolumen)) continue;
            auto z = imp.ziele.find(s.kursart);
            // The path and the callbacks are set up once per instrument and price kind and reused
            // for all further records of this file.
            if (z == imp.ziele.end()) {
                TickZiel ziel;
                clTitelobjekt* t = &imp.titel;
                const std::int32_t k = s.kursart;
                ziel.pfad = e.zielordner + M::ErmittleDateiname(*t, k);
                ziel.kopf = [t, k](Tickdateikopf& h) { M::BaueTickdateikopf(h, *t, k); };
                ziel.geprueft = t->KonsistenzFlag(k);
                ziel.kopfErneuern = false;
                // Reads the shared values at the time of the call, which lets one stored callback
                // serve every record.
                ziel.satz = [&werte] { return Tickdatensatz{werte.zeitpunkt, werte.kurs, werte.volumen}; };
                z = imp.ziele.emplace(k, std::move(ziel)).first;
            }
            werte = {stempel, kurs, volumen};
            // A record the writer turns down adds to neither counter; its reason goes to meldung.
            if (SchreibeTick(z->second, meldung)) ++r.geschrieben;
        }
    }
    // Records written before a read error stay in place, so a result can carry an error text and a
    // count above 0 together.
    if (leser.fehler != 0) r.fehler = systemFehlertext(leser.fehler);
    M::NeueStatusMeldung("Tickdaten einpflegen: " + nameTeil(pfad) + ": " + std::to_string(r.geschrieben) +
                         " Ticks gespeichert, " + std::to_string(r.uebersprungen) +
                         " unlesbare Zeilen übersprungen" + (r.fehler.empty() ? "" : " (" + r.fehler + ")") +
                         (r.abgebrochen ? ", abgebrochen" : ""));
    return r;
}

}  // namespace vqx::vodidaz::konverter
