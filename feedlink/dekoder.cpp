// Turns one raw feed block into one record in the caller's buffer: market
// data in three item encodings and the admin blocks; the five filter tables
// and their exports; counters and trace.
//
// Every read stays inside the block and every write inside the record size:
// an item that runs past its block ends the items, a block shorter than its
// layout gives no record, and out-of-line data that no longer fits is left
// out together with its entry.
#include <cstring>

#include "feedlink/datensatz.h"
#include "feedlink/sitzung.h"

namespace vqx::feedlink {
namespace {

// The first byte of a raw block selects its layout; DecodeBlock switches on these values.
enum : std::uint8_t {
    ArtDatumZeit = 1,
    ArtStatistik = 5,
    ArtFehler = 9,
    ArtKodierung2 = 243,
    ArtKodierung1 = 244,
    ArtKodierung0 = 248,
    ArtAdmintext = 251,
};

// Serves both as the message type written into admin records and as the index of their entry in
// messageFilter.
constexpr std::uint16_t AdminNachricht = 4;
// Counts characters without the closing zero, so a text's datum takes up to 128 bytes. Binary data
// has the same bound, without its two length bytes.
constexpr std::size_t MaxText = 127;
// Together with its zero, a symbol of this length fills the 20 symbol bytes of the header exactly.
constexpr std::size_t MaxSymbol = 19;

// A set of field ids 0..127 of encoding 0.
struct Idmenge {
    // Indexed by id directly. The tables below are constexpr, so an id outside 0..127 in one of
    // them stops the build.
    bool enthalten[128] = {};
    constexpr Idmenge(std::initializer_list<int> ids) {
        for (int id : ids) enthalten[id] = true;
    }
    // Both ends belong to the range. Returning the object lets ranges be chained on the temporary,
    // which is copied into the table before it goes away.
    constexpr Idmenge& bereich(int von, int bis) {
        for (int id = von; id <= bis; ++id) enthalten[id] = true;
        return *this;
    }
};

// Encoding 0 does not carry a value's type, so these tables supply it. Message type 6 uses its ids
// differently and has its own pair: id 2 is a text there and a fraction elsewhere.
constexpr Idmenge TexteTyp6 = Idmenge{2, 9, 11, 12, 13, 19, 21}.bereich(31, 34).bereich(36, 40);
constexpr Idmenge TexteSonst{29, 47, 88, 89, 93};
constexpr Idmenge BruecheTyp6{7, 17, 18};
constexpr Idmenge BruecheSonst = Idmenge{2, 4, 6, 10, 14, 53, 54, 80, 86, 87, 90, 91}
                                     .bereich(17, 20)
                                     .bereich(34, 43)
                                     .bereich(56, 59)
                                     .bereich(95, 106);

// The record under construction. While items are taken, the slot of an
// out-of-line entry holds the datum's offset in rawBlock.
struct Bau {
    // The sizes are written before they are read: no need to clear them.
    Bau(TApiSession& s_, std::uint8_t* satz_, const std::uint8_t* block_, std::size_t laenge_)
        : s(s_), satz(satz_), block(block_), laenge(laenge_) {}

    TApiSession& s;
    std::uint8_t* satz;
    const std::uint8_t* block;  // rawBlock
    std::size_t laenge;
    // Entries taken so far. The header's count stays 0 until FinishRecord or ohneDaten writes this
    // number.
    std::uint32_t n = 0;
    // The size of each entry's out-of-line datum, known when it is taken. A
    // block of MaxBlock bytes holds at most one item per two bytes.
    std::uint16_t groessen[MaxBlock / 2 + 16];

    // false: the record is full. groesse: that of an out-of-line datum.
    bool AddField(std::uint32_t id, std::uint8_t typ, std::uint32_t wert, std::size_t groesse = 0) {
        // With this entry the record would reach 30 + 7 * (n + 1) bytes, and the length
        // FinishRecord returns counts 7 more, hence 7 * n + 44. At a limit of 4096 the last entry
        // accepted is the 579th, giving 4090.
        if (std::int64_t(Eintrag) * n + 44 > s.recordLimit) return false;
        // A filtered field reports success, so the caller steps over the item and goes on. Ids
        // from 1024 up, possible in encodings 1 and 2, have no filter and always pass.
        if (id < 1024 && !s.fieldFilter[id]) return true;
        std::uint8_t* e = satz + OffEintraege + Eintrag * n;
        schreibe16(e, id);
        e[2] = typ;
        schreibe32(e + 3, wert);
        groessen[n] = std::uint16_t(groesse);
        ++n;
        return true;
    }

    // Copies the out-of-line data behind the entries; an entry whose datum
    // no longer fits, and every later out-of-line entry, is left out.
    std::int32_t FinishRecord() {
        // Starts from the length the result would have without any out-of-line data: header,
        // entries and the 7 extra bytes. The first pass only adds up sizes and moves nothing.
        std::int64_t laengeNeu = 37 + std::int64_t(Eintrag) * n;
        std::uint32_t halt = n;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* e = satz + OffEintraege + Eintrag * i;
            if (!ausserhalb(e[2])) continue;
            std::size_t g = groessen[i];
            // Example with a limit of 100 and two texts of 30 bytes: 37 + 14 = 51, then 81, then
            // 111, so halt becomes 1. The first text stays, the second entry goes, and the result
            // is 74.
            if (laengeNeu + std::int64_t(g) > s.recordLimit) {
                halt = i;
                break;
            }
            laengeNeu += std::int64_t(g);
        }
        if (halt < n) {
            std::uint32_t w = halt;
            // Closes the gaps by moving later in-line entries forward. w never passes i, so no
            // entry is overwritten before it has been looked at, and groessen keeps the same index
            // as the entries.
            for (std::uint32_t i = halt; i < n; ++i) {
                std::uint8_t* e = satz + OffEintraege + Eintrag * i;
                if (ausserhalb(e[2])) continue;
                if (w != i) std::memmove(satz + OffEintraege + Eintrag * w, e, Eintrag);
                groessen[w] = groessen[i];
                ++w;
            }
            n = w;
        }
        // The data area begins behind the last remaining entry, so it can only be placed once n is
        // final.
        std::size_t frei = OffEintraege + Eintrag * n;
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* e = satz + OffEintraege + Eintrag * i;
            if (!ausserhalb(e[2])) continue;
            const std::size_t g = groessen[i];
            // The slot still holds the offset in rawBlock here. The copy must come before the next
            // line, which replaces that offset with the distance from the entry.
            std::memcpy(satz + frei, block + lies32(e + 3), g);
            // With two entries, the second a text, the data starts at 44 and the entry lies at 37,
            // so the slot gets 7. The distance is never below 7, which keeps it apart from the 0
            // that datumVon takes as no datum.
            schreibe32(e + 3, std::uint32_t(frei - (OffEintraege + Eintrag * i)));
            frei += g;
        }
        schreibe32(satz + OffAnzahl, n);
        // Seven more than the bytes up to the end of the last datum, matching the start value of
        // laengeNeu and the bound in AddField.
        return std::int32_t(frei + 7);
    }

    // The zero-terminated text at pos: its length, or -1 when its zero is
    // not inside the block.
    long text(std::size_t pos) const {
        // Without this test laenge - pos would wrap around for an item head at the very end of the
        // block.
        if (pos >= laenge) return -1;
        // The search stops at laenge, so the zero DecodeBlock puts behind the block does not count
        // as the end of a text.
        const void* null = std::memchr(block + pos, 0, laenge - pos);
        return null ? long(static_cast<const std::uint8_t*>(null) - (block + pos)) : -1;
    }

    // A symbol item; false ends the items.
    bool symbol(std::size_t pos, long n) {
        // n is the result of text(): -1 for a missing zero and 0 for an empty symbol both end the
        // items.
        if (n <= 0 || std::size_t(n) > MaxSymbol) return false;
        char* ziel = reinterpret_cast<char*>(satz + OffSymbol);
        std::memcpy(ziel, block + pos, std::size_t(n));
        // The symbol goes into the header, not into an entry: no field filter applies, it does not
        // count in n, and a later symbol item replaces an earlier one.
        ziel[n] = 0;
        spur("%-12s ", static_cast<const char*>(ziel));
        return true;
    }
};

// 30 header bytes and the first entry. A block that is refused afterwards thus leaves a record
// with a field count of 0.
void loesche(std::uint8_t* satz) { std::memset(satz, 0, 37); }

// Encoding 0: one-byte item heads with the field id in the low 7 bits.
void items0(Bau& b, std::uint16_t nachricht) {
    const bool typ6 = nachricht == 6;
    const Idmenge& texte = typ6 ? TexteTyp6 : TexteSonst;
    const Idmenge& brueche = typ6 ? BruecheTyp6 : BruecheSonst;
    // The items start behind the four header bytes that DecodeMarketBlock reads.
    std::size_t pos = 4;
    while (pos < b.laenge) {
        std::uint8_t k = b.block[pos];
        std::uint8_t id = k & 0x7F;
        // The high bit marks a four-byte value. Head 0x87 is id 7: a fraction in message type 6, a
        // LONG2 in others. Head 0x80 is an ordinary field 0, because this test comes before the
        // one for the symbol.
        if (k & 0x80) {
            if (pos + 5 > b.laenge) return;
            std::uint8_t typ = brueche.enthalten[id] ? TAPI_TYPE_FRACTION : TAPI_TYPE_LONG2;
            if (!b.AddField(id, typ, lies32(b.block + pos + 1))) return;
            pos += 5;
        } else if (k == 0) {
            long n = b.text(pos + 1);
            if (!b.symbol(pos + 1, n)) return;
            // One head byte, n characters and the zero. symbol() has already refused a negative n.
            pos += std::size_t(n) + 2;
        } else if (texte.enthalten[id]) {
            long n = b.text(pos + 1);
            if (n < 0 || std::size_t(n) > MaxText) return;
            // Only the text's offset in the block goes into the slot; FinishRecord copies the
            // characters. The size includes the zero.
            if (!b.AddField(id, TAPI_TYPE_STRING, std::uint32_t(pos + 1), std::size_t(n) + 1))
                return;
            pos += std::size_t(n) + 2;
        } else {
            if (pos + 2 > b.laenge) return;
            // The single byte is widened without sign, so 0xFF becomes 255.
            if (!b.AddField(id, TAPI_TYPE_LONG2, b.block[pos + 1])) return;
            pos += 2;
        }
    }
}

// Encoding 1: 12-bit field ids, the form in the high four bits.
void items1(Bau& b) {
    std::size_t pos = 4;
    while (pos < b.laenge) {
        if (pos + 2 > b.laenge) return;
        std::uint8_t k = b.block[pos];
        // Bytes 0x12 0x34 give form 0x10 and id 0x234, which is 564.
        std::uint32_t id = (std::uint32_t(k & 0x0F) << 8) | b.block[pos + 1];
        switch (k & 0xF0) {
            case 0x00:
                // The length test must stand first, as the value byte is read while the arguments
                // of AddField are evaluated.
                if (pos + 3 > b.laenge || !b.AddField(id, TAPI_TYPE_LONG2, b.block[pos + 2]))
                    return;
                pos += 3;
                break;
            case 0x10:
            case 0x20:
                if (pos + 6 > b.laenge ||
                    !b.AddField(id, (k & 0xF0) == 0x10 ? TAPI_TYPE_LONG2 : TAPI_TYPE_FRACTION,
                                lies32(b.block + pos + 2)))
                    return;
                pos += 6;
                break;
            case 0x30: {
                long n = b.text(pos + 2);
                // Id 0 in the text form is the symbol; in the other forms it is an ordinary field.
                if (id == 0) {
                    if (!b.symbol(pos + 2, n)) return;
                } else if (n < 0 || std::size_t(n) > MaxText ||
                           !b.AddField(id, TAPI_TYPE_STRING, std::uint32_t(pos + 2),
                                       std::size_t(n) + 1)) {
                    return;
                }
                // Two head bytes, the text and its zero. Both branches above have returned for a
                // negative n.
                pos += std::size_t(n) + 3;
                break;
            }
            default:
                return;
        }
    }
}

// Encoding 2: the form in the low four bits, a 16-bit id (high byte first),
// the value from offset 3.
void items2(Bau& b) {
    // Value width and type by form; 0: ending form.
    static constexpr std::uint8_t Breite[16] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 4, 8, 0, 4, 0, 4, 0};
    // Forms 5 and 6 give the same types as 7 and 8. Forms 10, 11 and 13 are out of line and take
    // their sizes from their own branches below, not from Breite.
    static constexpr std::uint8_t Typ[16] = {0, 1, 2, 3, 4, 7, 8, 7, 8, 9, 10, 11, 12, 13, 14, 0};
    std::size_t pos = 4;
    while (pos < b.laenge) {
        if (pos + 3 > b.laenge) return;
        std::uint8_t form = b.block[pos] & 0x0F;
        // Bytes 1 and 2 give id 258; the values that follow have their low byte first.
        std::uint32_t id = (std::uint32_t(b.block[pos + 1]) << 8) | b.block[pos + 2];
        std::size_t wert = pos + 3;
        std::uint8_t typ = Typ[form];
        if (typ == 0) return;
        if (typ == TAPI_TYPE_STRING) {
            long n = b.text(wert);
            if (id == 0) {
                if (!b.symbol(wert, n)) return;
            } else if (n < 0 || std::size_t(n) > MaxText ||
                       !b.AddField(id, typ, std::uint32_t(wert), std::size_t(n) + 1)) {
                return;
            }
            pos += std::size_t(n) + 4;
        } else if (typ == TAPI_TYPE_BINARY) {
            if (wert + 2 > b.laenge) return;
            std::size_t l = lies16(b.block + wert);
            if (l > MaxText || wert + 2 + l > b.laenge) return;
            // The datum begins at its length word, so the word is copied along and the size is l +
            // 2.
            if (!b.AddField(id, typ, std::uint32_t(wert), l + 2)) return;
            pos += l + 5;
        } else if (typ == TAPI_TYPE_DOUBLE) {
            if (wert + 8 > b.laenge || !b.AddField(id, typ, std::uint32_t(wert), 8)) return;
            pos += 11;
        } else {
            std::size_t w = Breite[form];
            if (wert + w > b.laenge) return;
            // Narrow values are extended with zeros, whatever their type; a signed SHORT keeps its
            // bit pattern in the low two bytes. Floats and fractions pass through as raw bits.
            std::uint32_t v = w == 1   ? b.block[wert]
                              : w == 2 ? lies16(b.block + wert)
                                       : lies32(b.block + wert);
            if (!b.AddField(id, typ, v)) return;
            pos += w + 3;
        }
    }
}

// Fills the header, asks the filters and only then takes the items. Items that end early do not
// void the record: the entries taken up to there are delivered.
std::int32_t DecodeMarketBlock(TApiSession& s, std::uint8_t* satz, std::size_t laenge,
                               int kodierung) {
    const std::uint8_t* block = s.rawBlock;
    loesche(satz);
    if (laenge < 4) return 0;
    // The block carries the type as its complement: 249 stands for message type 6.
    std::uint16_t nachricht = std::uint16_t(255 - block[1]);
    std::uint8_t wertpapier = block[2], markt = block[3];
    std::uint8_t boerse = markt, center = 0;
    // For these messages the market byte names the center and the exchange becomes 3. Security
    // type 2, market 65 and message 1 give exchange 3, center 65; with message 5 the exchange
    // stays 65 and the center 0.
    if (wertpapier == 2 && markt < 127 &&
        (nachricht < 4 || nachricht > 13 || nachricht == 6 || nachricht == 9 || nachricht == 11 ||
         nachricht == 12)) {
        boerse = 3;
        center = markt;
    }
    schreibe16(satz + OffNachricht, nachricht);
    schreibe16(satz + OffWertpapier, wertpapier);
    satz[OffBoerse] = boerse;
    satz[OffCenter] = center;
    // The filters look at the market byte as received, not at the exchange derived from it. In
    // message type 10 the byte is a news id.
    bool marktAn = nachricht == 10 ? s.newsFilter[markt] : s.marketFilter[markt];
    // The header is already written at this point, so a block held back still shows its types in
    // the buffer, with a field count of 0. It does not reach the counters below.
    if (!s.messageFilter[nachricht] || !s.securityFilter[wertpapier] || !marktAn) return 0;

    static const char* const Kopf[3] = {"Dyn: %3d %2d %3d ", "Dy1: %3d %2d %3d ",
                                        "Dy2: %3d %2d %3d "};
    // Opens a trace line that symbol() adds to and the newline after FinishRecord closes.
    // kodierung also indexes Kopf and must be 0..2.
    spur(Kopf[kodierung], int(nachricht), int(wertpapier), int(markt));
    Bau b{s, satz, block, laenge};
    if (kodierung == 0)
        items0(b, nachricht);
    else if (kodierung == 1)
        items1(b);
    else
        items2(b);
    std::int32_t ergebnis = b.FinishRecord();
    spur("\n");
    if (nachricht == 1) ++s.trades;
    if (nachricht == 2) ++s.quotes;
    if (nachricht == 3) ++s.typ3;
    return ergebnis;
}

// Admin records: message type 4, the admin kind as security type. false
// when the filters hold them back.
bool adminKopf(TApiSession& s, std::uint8_t* satz, std::uint16_t art) {
    // Runs before the filters and before the callers' length tests, so a refused admin block
    // leaves no entries of an earlier record counted.
    loesche(satz);
    schreibe16(satz + OffNachricht, AdminNachricht);
    schreibe16(satz + OffWertpapier, art);
    return s.messageFilter[AdminNachricht] && s.securityFilter[art];
}

// The end step for records whose values all sit in their slots. It returns the exact length
// without FinishRecord's 7 extra bytes: six date fields give 72.
std::int32_t ohneDaten(const Bau& b) {
    schreibe32(b.satz + OffAnzahl, b.n);
    return std::int32_t(OffEintraege + Eintrag * b.n);
}

std::int32_t DatumZeit(TApiSession& s, std::uint8_t* satz, std::size_t laenge) {
    const std::uint8_t* block = s.rawBlock;
    if (!adminKopf(s, satz, 2) || laenge < 25) return 0;
    auto w = [&](std::size_t off) { return lies32(block + off); };
    spur("Date: %lu.%lu.%lu %lu:%lu:%lu\n", (unsigned long)w(13), (unsigned long)w(17),
         (unsigned long)w(21), (unsigned long)w(1), (unsigned long)w(5), (unsigned long)w(9));
    Bau b{s, satz, block, laenge};
    // The block has the time at 1, 5, 9 and the date at 13, 17, 21, while the record puts the date
    // first: field 22 comes from offset 13, field 25 from offset 1.
    const std::size_t quellen[6] = {13, 17, 21, 1, 5, 9};
    for (int i = 0; i < 6 && b.AddField(22 + i, TAPI_TYPE_LONG2, w(quellen[i])); ++i) {
    }
    return ohneDaten(b);
}

std::int32_t Statistik(TApiSession& s, std::uint8_t* satz, std::size_t laenge) {
    const std::uint8_t* block = s.rawBlock;
    if (laenge < StatistikBytes) {
        loesche(satz);
        return 0;
    }
    // Kept before the filters are asked, because TApiGetFeedServerVersion reads this copy even
    // when statistics records are held back.
    std::memcpy(s.letzteStatistik, block, StatistikBytes);
    if (!adminKopf(s, satz, 3)) return 0;
    auto w = [&](std::size_t off) { return long(std::int32_t(lies32(block + off))); };
    spur("Msg: %ld  Bytes: %ld  Trd: %ld Qt: %ld Rcp: %ld: Max: %ld Drp: %ld\n",
         long(std::int32_t(s.bloecke)), long(std::int32_t(s.bytes)), long(std::int32_t(s.trades)),
         long(std::int32_t(s.quotes)), long(std::int32_t(s.typ3)), w(17), w(61));
    // The counters cover the time since the last statistics block that passed the filters; one
    // held back returns above and leaves them running. The current block is already included in
    // bloecke and bytes.
    s.bloecke = s.bytes = s.trades = s.quotes = s.typ3 = 0;
    Bau b{s, satz, block, laenge};
    // Fields 100..115 follow block order except in one place: 108 takes offset 41, and 109 and 110
    // take 33 and 37.
    const std::size_t quellen[16] = {1, 5, 9, 13, 17, 21, 25, 29, 41, 33, 37, 45, 49, 53, 57, 61};
    for (int i = 0; i < 16 && b.AddField(100 + i, TAPI_TYPE_LONG2, lies32(block + quellen[i]));
         ++i) {
    }
    return ohneDaten(b);
}

std::int32_t Fehler(TApiSession& s, std::uint8_t* satz, std::size_t laenge) {
    // A block of exactly 5 bytes is accepted; its text is empty and its datum is just the zero.
    if (!adminKopf(s, satz, 1) || laenge < 5) return 0;
    // The text runs to the block's end; rawBlock holds a zero behind it.
    const char* text = reinterpret_cast<const char*>(s.rawBlock + 5);
    std::int32_t code = std::int32_t(lies32(s.rawBlock + 1));
    spur("Error: %ld %s\n", long(code), text);
    Bau b{s, satz, s.rawBlock, laenge};
    // The text is tried only if the record had room for the code. A filtered field 28 also counts
    // as success, so the text can stand alone.
    if (b.AddField(28, TAPI_TYPE_LONG2, std::uint32_t(code)))
        b.AddField(29, TAPI_TYPE_STRING, 5, std::strlen(text) + 1);
    // A text too long for the record is dropped here while the code entry remains.
    return b.FinishRecord();
}

// Goes to the trace only; the caller's record is not touched.
void Admintext(TApiSession& s, std::size_t laenge) {
    if (!s.messageFilter[AdminNachricht] || laenge < 9) return;
    std::int64_t anzahl = std::int32_t(lies32(s.rawBlock + 5));
    if (anzahl < 0) anzahl = 0;
    // The stated count is held to the bytes present: in a block of 20 bytes a count of 50 becomes
    // 11. The precision in the format then ends the output, as the text needs no zero.
    if (anzahl > std::int64_t(laenge - 9)) anzahl = std::int64_t(laenge - 9);
    int n = int(anzahl);
    spur("Admin: %d %-*.*s\n", n, n, n, reinterpret_cast<const char*>(s.rawBlock + 9));
}

}  // namespace

std::int32_t DecodeBlock(std::uint8_t* satz, const std::uint8_t* block, std::size_t laenge) {
    TApiSession& s = sitzung();
    if (!satz || !block || laenge == 0) return 0;
    if (laenge > MaxBlock) {
        spur("Block mit %d Bytes ist zu lang und wird verworfen\n", int(laenge));
        return 0;
    }
    // TApiReadRecord passes rawBlock itself, and memcpy must not be given overlapping areas. The
    // decoders read from rawBlock, so a caller's block has to be copied there first.
    if (block != s.rawBlock) std::memcpy(s.rawBlock, block, laenge);
    // Fehler relies on this zero. A block of MaxBlock bytes puts it at index MaxBlock, so the
    // buffer needs one byte more than the longest block.
    s.rawBlock[laenge] = 0;
    ++s.bloecke;
    s.bytes += std::uint32_t(laenge);
    // Handed on before the dispatch, so blocks the filters hold back and blocks of an unknown kind
    // are passed here too.
    WriteDumpBlock(s.rawBlock, laenge);
    switch (s.rawBlock[0]) {
        case ArtDatumZeit:
            return DatumZeit(s, satz, laenge);
        case ArtStatistik:
            return Statistik(s, satz, laenge);
        case ArtFehler:
            return Fehler(s, satz, laenge);
        case ArtKodierung0:
            return DecodeMarketBlock(s, satz, laenge, 0);
        case ArtKodierung1:
            return DecodeMarketBlock(s, satz, laenge, 1);
        case ArtKodierung2:
            return DecodeMarketBlock(s, satz, laenge, 2);
        case ArtAdmintext:
            Admintext(s, laenge);
            return 0;
        default:
            return 0;
    }
}

namespace {

std::int32_t sendeFilter(std::uint8_t tabelle, std::uint8_t id, bool an) {
    // Two fixed bytes, the table number, a one-byte id and the flag. Ids that do not fit in one
    // byte need the longer form in setzeFeld.
    const std::uint8_t block[5] = {0xFF, 0xFA, tabelle, id, std::uint8_t(an)};
    return SendBlock(block, sizeof block);
}

std::int32_t setzeMarkt(int markt, bool an) {
    // The local flag is set whatever the send returns, so the decoder follows the new setting even
    // if the server was not reached.
    sitzung().marketFilter[markt] = an;
    std::int32_t r = sendeFilter(0x00, std::uint8_t(markt), an);
    int gruppe = markt == 200 ? 1 : markt == 201 ? 0 : markt == 212 ? 2 : markt == 213 ? 4 : -1;
    // Four markets also switch an entry of table 1, for instance market 212 entry 2. The result is
    // then that of this second send.
    if (gruppe >= 0) r = sendeFilter(0x01, std::uint8_t(gruppe), an);
    return r;
}

std::int32_t setzeNachricht(int id, bool an) {
    sitzung().messageFilter[id] = an;
    return sendeFilter(0x02, std::uint8_t(id), an);
}

std::int32_t setzeWertpapier(int id, bool an) {
    sitzung().securityFilter[id] = an;
    return sendeFilter(0x03, std::uint8_t(id), an);
}

std::int32_t setzeNews(int id, bool an) {
    sitzung().newsFilter[id] = an;
    // The server's table starts at 0, so 90 is sent as 0 and 199 as 109. The local table keeps the
    // full id, since the decoder indexes it with the market byte.
    return sendeFilter(0x05, std::uint8_t(id - 90), an);
}

std::int32_t setzeFeld(int id, bool an) {
    sitzung().fieldFilter[id] = an;
    if (id < 256) return sendeFilter(0x04, std::uint8_t(id), an);
    // Ids from 256 up use a command with a two-byte id, low byte first: 564 is sent as 0x34 0x02.
    const std::uint8_t block[6] = {
        0xFF, 0xFA, 0x09, std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(an)};
    return SendBlock(block, sizeof block);
}

// One id of the range, or -1 for every id in ascending order; any other id
// changes nothing and is the result.
template <class F>
std::int32_t filterExport(std::int32_t id, std::int32_t on, int von, int bis, F setze) {
    // Without an open session neither the local table nor the server changes.
    if (!sitzung().open) return 0;
    bool an = on != 0;
    if (id == -1) {
        std::int32_t r = 0;
        // Sends at least one command per id; r keeps only the result of the last one.
        for (int i = von; i <= bis; ++i) r = setze(i, an);
        return ergebnis16(r);
    }
    if (id < von || id > bis) return ergebnis16(id);
    return ergebnis16(setze(id, an));
}

}  // namespace
}  // namespace vqx::feedlink

using namespace vqx::feedlink;

extern "C" {

int32_t TApiReadRecord(TApiRecord* record) {
    TApiSession& s = sitzung();
    // A missing record is refused before ReceiveBlock, so no block is used up by such a call.
    if (!s.open || !record) return 0;
    std::size_t n = ReceiveBlock();
    if (n == 0) return 0;
    return DecodeBlock(reinterpret_cast<std::uint8_t*>(record), s.rawBlock, n);
}

int32_t TApiReadAndDropRecord(void) {
    if (!sitzung().open) return 0;
    // The block does not pass through DecodeBlock, so the session's counters and the stored
    // statistics do not take it in.
    return ergebnis16(long(ReceiveBlock()));
}

int32_t TApiConvertRecord(TApiRecord* record, const void* rawBlock, int32_t length) {
    // The sign must be tested before the cast to size_t, where a negative length would turn into a
    // huge one. Null pointers are refused in DecodeBlock.
    if (!sitzung().open || length <= 0) return 0;
    return DecodeBlock(reinterpret_cast<std::uint8_t*>(record),
                       static_cast<const std::uint8_t*>(rawBlock), std::size_t(length));
}

int32_t TApiSetMarketFlag(int32_t market, int32_t on) {
    return filterExport(market, on, 0, 255, setzeMarkt);
}
int32_t TApiSetNewsFlag(int32_t newsId, int32_t on) {
    return filterExport(newsId, on, 90, 199, setzeNews);
}
int32_t TApiSetMessageFlag(int32_t messageType, int32_t on) {
    return filterExport(messageType, on, 0, 15, setzeNachricht);
}
int32_t TApiSetSecurityFlag(int32_t securityType, int32_t on) {
    return filterExport(securityType, on, 0, 39, setzeWertpapier);
}
int32_t TApiSetFieldFlag(int32_t fieldId, int32_t on) {
    // With -1 this sends 1024 commands: 256 in the short form, then 768 in the long one.
    return filterExport(fieldId, on, 0, 1023, setzeFeld);
}

const char* TApiGetFeedServerVersion(void) {
    TApiSession& s = sitzung();
    // Offset 57 is the value that Statistik delivers as field 114. While it is 0, the text already
    // in the session is returned unchanged.
    if (lies32(s.letzteStatistik + 57) != 0) {
        static const char Ziffern[] = "0123456789ABCDEF";
        // The value has its low byte first, so offset 58 holds the part before the point. Each
        // half byte gives one hex digit: 0x0117 becomes "01.17".
        std::uint8_t hoch = s.letzteStatistik[58], tief = s.letzteStatistik[57];
        // Written in the session's own buffer, which needs 6 bytes. The returned pointer therefore
        // outlives the call, and a later call may rewrite the text behind it.
        char* v = s.feedServerVersion;
        v[0] = Ziffern[hoch >> 4];
        v[1] = Ziffern[hoch & 15];
        v[2] = '.';
        v[3] = Ziffern[tief >> 4];
        v[4] = Ziffern[tief & 15];
        v[5] = 0;
    }
    return s.feedServerVersion;
}

}  // extern "C"
