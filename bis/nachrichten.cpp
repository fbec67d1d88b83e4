/*
 * Converts between the byte layouts of the slot messages and plain structs, with a builder and a
 * reader for most formats. Binary builders allocate a zeroed buffer of the final size and write
 * fields at fixed offsets through schreib, so gaps stay 0; readers fetch the same offsets through
 * lies. Readers that take a length check it before they touch the payload, while the header, key
 * and data readers take a bare pointer and rely on the caller for enough bytes. Request texts are
 * built as strings closed by Abschluss, and baueNachricht can put a header before such a payload.
 * Nothing is kept between calls.
 */
#include "bis/nachrichten.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/ansi.h"

namespace vqx::bis {
namespace {

// lies and schreib copy bytes in the machine's own order, so on a big-endian machine every number
// would come out reversed.
static_assert(std::endian::native == std::endian::little, "the messages are little-endian");

// Copies instead of casting the pointer, because many fields lie at odd offsets (13, 15, 19 in the
// tick history) where a direct access would be misaligned. The caller guarantees sizeof(T)
// readable bytes.
template <class T>
T lies(const std::uint8_t* p) {
    T wert;
    std::memcpy(&wert, p, sizeof wert);
    return wert;
}

// The type of the argument decides how many bytes are written, so a field must have its exact wire
// type; a plain int literal writes four bytes.
template <class T>
void schreib(std::uint8_t* p, T wert) {
    std::memcpy(p, &wert, sizeof wert);
}

// A text field of fixed width: the bytes up to the first 0, as UTF-8.
std::string textfeld(const std::uint8_t* p, std::size_t breite) {
    std::size_t n = 0;
    while (n < breite && p[n] != 0) ++n;
    return ausAnsi(std::string_view(reinterpret_cast<const char*>(p), n));
}

// Cuts the text to the field width and writes no 0 byte of its own. The rest of the field must
// already be 0, which the builders ensure with their fresh buffers.
void setzeTextfeld(std::uint8_t* p, std::size_t breite, std::string_view utf8) {
    const std::string ansi = zuAnsi(utf8);
    std::memcpy(p, ansi.data(), std::min(breite, ansi.size()));
}

// Accepts a number only if it fills the whole field and fits the type: "12x" fails, and so does
// 40000 for a 16-bit field. from_chars knows no leading plus, so one is removed first. After
// false, wert may already have been changed ("12x" leaves 12), so callers discard it.
template <class T>
bool leseGanz(std::string_view s, T& wert) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto* ende = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), ende, wert);
    return ec == std::errc() && p == ende && !s.empty();
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a;;b" gives three, and an empty text
// gives one empty piece. The pieces are views into s and are valid only as long as its characters.
std::vector<std::string_view> teile(std::string_view s, char trenner) {
    std::vector<std::string_view> teile;
    std::size_t anfang = 0;
    for (;;) {
        const auto pos = s.find(trenner, anfang);
        if (pos == std::string_view::npos) {
            teile.push_back(s.substr(anfang));
            return teile;
        }
        teile.push_back(s.substr(anfang, pos - anfang));
        anfang = pos + 1;
    }
}

// The length is given because the last of the three characters is a 0 byte; built from the literal
// alone, the view would end before it and hold two.
constexpr std::string_view Abschluss{"\\0\0", 3};

}  // namespace

// Written field by field, since the wire format is packed (offsets 0, 2, 6, 10) while the struct
// has padding after its first 16-bit member.
void BISNachrichtenkopf::schreibeNach(std::uint8_t* z) const {
    schreib(z, Antwortslot);
    schreib(z + 2, Reserviert);
    schreib(z + 6, Untercode);
    schreib(z + 10, Nachrichtentyp);
}

BISNachrichtenkopf BISNachrichtenkopf::lese(const std::uint8_t* d) {
    return {lies<std::int16_t>(d), lies<std::int32_t>(d + 2), lies<std::int32_t>(d + 6),
            lies<std::int16_t>(d + 10)};
}

std::vector<std::uint8_t> baueNachricht(const BISNachrichtenkopf& kopf, std::string_view nutzlast) {
    std::vector<std::uint8_t> n(Kopflaenge + nutzlast.size());
    kopf.schreibeNach(n.data());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!nutzlast.empty()) std::memcpy(n.data() + Kopflaenge, nutzlast.data(), nutzlast.size());
    return n;
}

void BISSchluessel::schreibeNach(std::uint8_t* z) const {
    // Clears all 25 bytes, including 16 to 24, where a course-list row keeps its symbol. Anything
    // placed there has to be written after the key.
    std::memset(z, 0, Schluessellaenge);
    schreib(z + 2, Feldnummer);
    schreib(z + 4, SymbolNr);
    schreib(z + 8, Kontraktcode1);
    schreib(z + 10, Kontraktcode2);
}

BISSchluessel BISSchluessel::lese(const std::uint8_t* d) {
    return {lies<std::int16_t>(d + 2), lies<std::int32_t>(d + 4), lies<std::int16_t>(d + 8),
            lies<std::int16_t>(d + 10)};
}

BISKursdaten BISKursdaten::leer() {
    BISKursdaten d;
    d.wert.fill(NichtGesendet);
    return d;
}

void BISKursdaten::schreibeNach(std::uint8_t* z) const { std::memcpy(z, wert.data(), Datenlaenge); }

namespace {
// A float of the server that is no number (NaN, an infinity) is taken as the
// server's "nothing" (-1): no record may carry it as a price or a volume.
float zahlOderNichts(float x) { return std::isfinite(x) ? x : NichtGesendet; }
}  // namespace

// Cleans the values on reading; schreibeNach writes them as they are, so a NaN written out comes
// back as -1.
BISKursdaten BISKursdaten::lese(const std::uint8_t* d) {
    BISKursdaten k;
    std::memcpy(k.wert.data(), d, Datenlaenge);
    for (float& w : k.wert) w = zahlOderNichts(w);
    return k;
}

// The level is the field number minus the range's abzug: 258 lies in 257 to 261, so it is level
// 258 - 252 = 6 of venue 1. A book may be split over two ranges, as venue 1 has levels 1 to 4 in
// 180 to 183 and 5 to 9 in 257 to 261. The ranges do not overlap, so their order does not matter;
// a new one must keep that and give levels 1 to 9.
std::optional<Tiefenfeld> TiefenfeldZuordnung(std::int16_t f) {
    struct Bereich {
        std::int16_t von, bis, basis, abzug;
    };
    static constexpr Bereich bereiche[] = {
        {180, 183, 1, 179},   {257, 261, 1, 252},   {104, 107, 3, 103},   {99, 103, 3, 94},
        {250, 254, 343, 249}, {292, 295, 291, 291}, {267, 271, 291, 262}, {376, 384, 48, 375},
        {272, 275, 23, 271},  {287, 290, 284, 286}, {276, 280, 284, 271},
    };
    for (const auto& b : bereiche)
        if (f >= b.von && f <= b.bis)
            return Tiefenfeld{b.basis, static_cast<std::int16_t>(f - b.abzug)};
    return std::nullopt;
}

// Integer division drops a partial record: 262 bytes leave 250 after the header, which is 2
// records of 109. A length up to the header's, or a negative one, gives 0.
std::int32_t Kurssatzanzahl(std::int32_t laenge) {
    return laenge <= Kopflaenge ? 0 : (laenge - Kopflaenge) / Kurssatzlaenge;
}

std::vector<std::uint8_t> baueKursnachricht(
    std::int16_t antwortslot, const std::vector<std::pair<BISSchluessel, BISKursdaten>>& saetze) {
    std::vector<std::uint8_t> n(Kopflaenge + saetze.size() * Kurssatzlaenge);
    BISNachrichtenkopf{antwortslot, 0, 0, nachrichtentyp::Kurse}.schreibeNach(n.data());
    std::uint8_t* p = n.data() + Kopflaenge;
    for (const auto& [schluessel, daten] : saetze) {
        schluessel.schreibeNach(p);
        daten.schreibeNach(p + Schluessellaenge);
        p += Kurssatzlaenge;
    }
    return n;
}

std::array<std::uint8_t, 16> Startanfrage(std::int16_t eigenerSlot) {
    std::array<std::uint8_t, 16> a{};
    BISNachrichtenkopf{eigenerSlot, 0, 0, nachrichtentyp::Start}.schreibeNach(a.data());
    // The type is named so that two bytes are written; bytes 14 and 15 are set separately below.
    schreib<std::int16_t>(a.data() + 12, 2);
    a[14] = 1;
    a[15] = 1;
    return a;
}

// n is written as given and not compared with the entries, so the caller must pass the matching
// number. Anfragetext(1, "1,2,3,4;") gives "18,1;1,2,3,4;" and the terminator.
std::string Anfragetext(std::int32_t n, std::string_view eintraege) {
    std::string t = "18," + std::to_string(n) + ";";
    t += eintraege;
    t += Abschluss;
    return t;
}

std::optional<Anfrageinhalt> leseAnfragetext(std::string_view text) {
    if (!text.starts_with("18,") || !text.ends_with(Abschluss)) return std::nullopt;
    text.remove_prefix(3);
    text.remove_suffix(Abschluss.size());
    const auto semikolon = text.find(';');
    if (semikolon == std::string_view::npos) return std::nullopt;
    Anfrageinhalt inhalt;
    if (!leseGanz(text.substr(0, semikolon), inhalt.n)) return std::nullopt;
    text.remove_prefix(semikolon + 1);
    while (!text.empty()) {
        const auto ende = text.find(';');
        // An entry must be closed by its own semicolon; a trailing piece without one rejects the
        // whole text. The number of entries found is not checked against n.
        if (ende == std::string_view::npos) return std::nullopt;
        std::vector<std::string> felder;
        for (auto f : teile(text.substr(0, ende), ',')) felder.emplace_back(f);
        inhalt.eintraege.push_back(std::move(felder));
        text.remove_prefix(ende + 1);
    }
    return inhalt;
}

std::string Historienanfragetext(std::string_view handelsplatz, std::string_view wkn,
                                 std::string_view kontraktcode1, std::string_view kontraktcode2,
                                 std::uint32_t ab) {
    std::string t = "1;";
    t += handelsplatz;
    t += ';';
    t += wkn;
    t += ';';
    t += kontraktcode1;
    t += ';';
    t += kontraktcode2;
    t += ';';
    // A time stamp from 2^31 upwards appears as a negative number, for example 4294967295 as -1.
    // leseHistorienanfrage reads it signed and casts back, which restores the same 32 bits.
    t += std::to_string(static_cast<std::int32_t>(ab));
    t += ";-1";
    t += Abschluss;
    return t;
}

std::optional<Historienanfrage> leseHistorienanfrage(std::string_view text) {
    if (!text.ends_with(Abschluss)) return std::nullopt;
    text.remove_suffix(Abschluss.size());
    const auto f = teile(text, ';');
    // Exactly seven pieces are expected: the leading 1, four key fields, the start and the closing
    // -1. An extra semicolon in a field therefore rejects the request.
    if (f.size() != 7 || f[0] != "1" || f[6] != "-1") return std::nullopt;
    Historienanfrage a;
    std::int32_t ab = 0;
    if (!leseGanz(f[1], a.Handelsplatz) || !leseGanz(f[2], a.SymbolNr) ||
        !leseGanz(f[3], a.Kontraktcode1) || !leseGanz(f[4], a.Kontraktcode2) || !leseGanz(f[5], ab))
        return std::nullopt;
    a.Ab = static_cast<std::uint32_t>(ab);
    return a;
}

std::optional<BISTickhistorie> leseTickhistorie(const std::uint8_t* p, std::int32_t laenge) {
    if (laenge < Historienkopf) return std::nullopt;
    BISTickhistorie h;
    h.Fortsetzung = p[12];
    h.Handelsplatz = lies<std::int16_t>(p + 13);
    h.SymbolNr = lies<std::int32_t>(p + 15);
    h.Kontraktcode1 = lies<std::int16_t>(p + 19);
    h.Kontraktcode2 = lies<std::int16_t>(p + 21);
    h.Satzanzahl = lies<std::uint16_t>(p + 23);
    const std::int32_t vorhanden = (laenge - Historienkopf) / Historiensatzlaenge;
    // The smaller of claimed and received counts is read. With 100 claimed in 73 bytes, (73 - 25)
    // / 24 = 2 records are taken; Satzanzahl keeps the 100, so a caller can see the difference.
    const std::int32_t anzahl = std::min<std::int32_t>(h.Satzanzahl, vorhanden);
    h.saetze.reserve(static_cast<std::size_t>(anzahl));
    for (std::int32_t k = 0; k < anzahl; ++k) {
        const std::uint8_t* s = p + Historienkopf + k * Historiensatzlaenge;
        h.saetze.push_back({lies<std::uint32_t>(s), zahlOderNichts(lies<float>(s + 4)),
                            zahlOderNichts(lies<float>(s + 8)), zahlOderNichts(lies<float>(s + 12)),
                            zahlOderNichts(lies<float>(s + 16)), zahlOderNichts(lies<float>(s + 20))});
    }
    return h;
}

std::vector<std::uint8_t> baueTickhistorie(std::int16_t antwortslot, std::int32_t untercode,
                                           const BISTickhistorie& h) {
    // The size follows the records in saetze, not Satzanzahl, which goes into the head unchecked.
    std::vector<std::uint8_t> n(Historienkopf + h.saetze.size() * Historiensatzlaenge);
    BISNachrichtenkopf{antwortslot, 0, untercode, nachrichtentyp::Historie}.schreibeNach(n.data());
    n[12] = h.Fortsetzung;
    schreib(n.data() + 13, h.Handelsplatz);
    schreib(n.data() + 15, h.SymbolNr);
    schreib(n.data() + 19, h.Kontraktcode1);
    schreib(n.data() + 21, h.Kontraktcode2);
    schreib(n.data() + 23, h.Satzanzahl);
    std::uint8_t* s = n.data() + Historienkopf;
    for (const auto& r : h.saetze) {
        schreib(s, r.Zeitstempel);
        schreib(s + 4, r.Kurs);
        schreib(s + 8, r.Umsatz);
        schreib(s + 12, r.Gesamtumsatz);
        schreib(s + 16, r.Geld);
        schreib(s + 20, r.Brief);
        s += Historiensatzlaenge;
    }
    return n;
}

std::optional<Kurslistendatei> leseKurslistendatei(std::string_view bytes) {
    if (bytes.size() < 7) return std::nullopt;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    Kurslistendatei d;
    d.Version = lies<std::int16_t>(p);
    d.Anzahl = lies<std::int32_t>(p + 2);
    if (d.Version < KurslistenMindestversion || d.Anzahl <= 0) return std::nullopt;
    // A file shorter than its count says is damaged: no request from a part of it.
    if ((bytes.size() - 6) / 12 < static_cast<std::size_t>(d.Anzahl)) return std::nullopt;
    // Reserving comes after the size check, so the count is already bounded by the bytes present.
    // That check divides the size rather than multiplying the count, which avoids an overflow. Two
    // entries need 6 + 24 = 30 bytes; bytes beyond the counted entries are ignored.
    d.eintraege.reserve(static_cast<std::size_t>(d.Anzahl));
    for (std::int32_t k = 0; k < d.Anzahl; ++k) {
        const std::uint8_t* e = p + 6 + 12 * static_cast<std::size_t>(k);
        // The first two bytes of an entry are skipped here and left 0 by schreibeKurslistendatei.
        d.eintraege.push_back({lies<std::int16_t>(e + 2), lies<std::int32_t>(e + 4),
                               lies<std::int16_t>(e + 8), lies<std::int16_t>(e + 10)});
    }
    return d;
}

std::string schreibeKurslistendatei(const Kurslistendatei& d) {
    std::string b(6 + 12 * d.eintraege.size(), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(b.data());
    schreib(p, d.Version);
    // Anzahl is written as given, while the file size follows eintraege. If it is larger than the
    // entries, the reader refuses the file; if smaller, the surplus entries are not read.
    schreib(p + 2, d.Anzahl);
    for (std::size_t k = 0; k < d.eintraege.size(); ++k) {
        std::uint8_t* e = p + 6 + 12 * k;
        schreib(e + 2, d.eintraege[k].Handelsplatz);
        schreib(e + 4, d.eintraege[k].WKN);
        schreib(e + 8, d.eintraege[k].Verfallcode);
        schreib(e + 10, d.eintraege[k].Preiscode);
    }
    return b;
}

std::optional<std::string> Kurslistenanfragetext(const Kurslistendatei& d) {
    std::string eintraege;
    for (const auto& e : d.eintraege) {
        // The price code goes before the expiry code here, the reverse of their order in the file.
        eintraege += std::to_string(e.Handelsplatz) + "," + std::to_string(e.WKN) + "," +
                     std::to_string(e.Preiscode) + "," + std::to_string(e.Verfallcode) + ";";
        // Stops as soon as the entries alone exceed the limit, so an oversized list does not build
        // a huge text. The check after the loop is still needed, because it adds the header, the
        // "18,n;" part and the terminator.
        if (eintraege.size() > static_cast<std::size_t>(HoechsteLaenge)) return std::nullopt;
    }
    std::string t = Anfragetext(static_cast<std::int32_t>(d.eintraege.size()), eintraege);
    if (Kopflaenge + t.size() > static_cast<std::size_t>(HoechsteLaenge)) return std::nullopt;
    return t;
}

std::optional<std::vector<Kurslistenzeile>> leseKurslistenantwort(const std::uint8_t* p,
                                                                  std::int32_t laenge) {
    if (laenge < 14) return std::nullopt;  // the count is at bytes 12-13
    const std::int16_t anzahl = lies<std::int16_t>(p + 12);
    // The count is checked against the length rounded to whole rows (halves
    // to even), and its rows must lie within the bytes received.
    const double roh = static_cast<double>(laenge - Kurslistenkopf) / Kurslistenzeilenlaenge;
    // Both tests are needed. 400 bytes give 382 / 150 = 2.55, rounded to 3: a count of 2 fails the
    // comparison, and a count of 3 passes it but needs 468 bytes. 390 bytes round to 2, so a count
    // of 2 is accepted with 72 bytes left over. Lengths 14 to 17 round to 0 and fail the second
    // test, as the head alone needs 18.
    const double gerundet = std::nearbyint(roh);
    if (anzahl < 0 || gerundet != anzahl ||
        Kurslistenkopf + static_cast<std::int64_t>(anzahl) * Kurslistenzeilenlaenge > laenge)
        return std::nullopt;
    std::vector<Kurslistenzeile> zeilen;
    zeilen.reserve(static_cast<std::size_t>(anzahl));
    for (std::int32_t k = 0; k < anzahl; ++k) {
        const std::uint8_t* z = p + Kurslistenkopf + k * Kurslistenzeilenlaenge;
        Kurslistenzeile zeile;
        zeile.schluessel = BISSchluessel::lese(z);
        // The symbol occupies bytes 16 to 24, inside the 25 bytes of the key part that
        // BISSchluessel::lese leaves unread.
        zeile.symbol = textfeld(z + 16, 9);
        zeile.daten = BISKursdaten::lese(z + Schluessellaenge);
        zeile.name = textfeld(z + Kurssatzlaenge, 41);
        zeilen.push_back(std::move(zeile));
    }
    return zeilen;
}

std::vector<std::uint8_t> baueKurslistenantwort(std::int16_t antwortslot,
                                                const std::vector<Kurslistenzeile>& zeilen) {
    std::vector<std::uint8_t> n(Kurslistenkopf + zeilen.size() * Kurslistenzeilenlaenge);
    BISNachrichtenkopf{antwortslot, 0, untercode::Kursliste, nachrichtentyp::Anfrage}.schreibeNach(
        n.data());
    schreib(n.data() + 12, static_cast<std::int16_t>(zeilen.size()));
    std::uint8_t* z = n.data() + Kurslistenkopf;
    for (const auto& zeile : zeilen) {
        zeile.schluessel.schreibeNach(z);
        zeile.daten.schreibeNach(z + Schluessellaenge);
        // Must follow the key, whose schreibeNach clears these bytes.
        setzeTextfeld(z + 16, 9, zeile.symbol);
        // One byte less than the reader's 41, so the last byte stays 0 and ends the name.
        setzeTextfeld(z + Kurssatzlaenge, 40, zeile.name);
        z += Kurslistenzeilenlaenge;
    }
    return n;
}

// The number of rows comes from the length alone and a partial last row is dropped. An answer too
// short for its head gives an empty list, the same as one without rows.
std::vector<Suchergebniszeile> leseSuchantwort(const std::uint8_t* p, std::int32_t laenge,
                                               bool ab18) {
    const std::int32_t anfang = ab18 ? 18 : 14;
    std::vector<Suchergebniszeile> zeilen;
    if (laenge < anfang) return zeilen;
    const std::int32_t anzahl = (laenge - anfang) / Suchzeilenlaenge;
    zeilen.reserve(static_cast<std::size_t>(anzahl));
    for (std::int32_t k = 0; k < anzahl; ++k) {
        const std::uint8_t* z = p + anfang + k * Suchzeilenlaenge;
        zeilen.push_back({lies<std::int16_t>(z + 6), lies<std::int32_t>(z + 8), textfeld(z + 12, 9),
                          textfeld(z + 21, 41)});
    }
    return zeilen;
}

std::vector<std::uint8_t> baueSuchantwort(std::int16_t antwortslot, std::int32_t untercode,
                                          const std::vector<Suchergebniszeile>& zeilen) {
    // Must agree with the ab18 flag given to leseSuchantwort; otherwise the rows are read four
    // bytes off.
    const std::size_t anfang = untercode == untercode::Suche14 ? 18 : 14;
    std::vector<std::uint8_t> n(anfang + zeilen.size() * Suchzeilenlaenge);
    BISNachrichtenkopf{antwortslot, 0, untercode, nachrichtentyp::Suche}.schreibeNach(n.data());
    std::uint8_t* z = n.data() + anfang;
    for (const auto& zeile : zeilen) {
        schreib(z + 6, zeile.Handelsplatz);
        schreib(z + 8, zeile.WKN);
        setzeTextfeld(z + 12, 9, zeile.symbol);
        setzeTextfeld(z + 21, 40, zeile.name);
        z += Suchzeilenlaenge;
    }
    return n;
}

}  // namespace vqx::bis
