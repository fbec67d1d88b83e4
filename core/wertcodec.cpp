#include "core/wertcodec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/ansi.h"
#include "platform/fehler.h"

namespace vqx {
namespace {

constexpr int kMaxTiefe = 32;

template <class T>
void haengeAn(std::string& z, T v) {
    static_assert(std::endian::native == std::endian::little);
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    z.append(b, sizeof(T));
}

[[noreturn]] void kaputt(const std::string& was) {
    throw Laufzeitfehler(fehlernr::DateiEAFehler,
                         std::string("Ungültiger Inhalt der Datei (") + was + ")");
}

template <class T>
T hole(std::string_view d, std::size_t& pos) {
    if (pos > d.size() || d.size() - pos < sizeof(T)) kaputt("Ende der Daten");
    T v;
    std::memcpy(&v, d.data() + pos, sizeof(T));
    pos += sizeof(T);
    return v;
}

void schreibe(std::string& z, const Wert& w, int tiefe) {
    if (tiefe > kMaxTiefe) throw Laufzeitfehler(fehlernr::Ueberlauf, "Überlauf");
    haengeAn(z, static_cast<std::uint16_t>(w.typ()));
    switch (w.typ()) {
        case Wert::Typ::Leer:
        case Wert::Typ::Null: break;
        case Wert::Typ::Ganz16: haengeAn(z, w.alsGanz16()); break;
        case Wert::Typ::Ganz32: haengeAn(z, w.alsGanz32()); break;
        case Wert::Typ::Einzel: haengeAn(z, w.alsEinzel()); break;
        case Wert::Typ::Doppel:
        case Wert::Typ::Datum: haengeAn(z, w.alsDoppel()); break;
        case Wert::Typ::Bool: haengeAn(z, static_cast<std::int16_t>(w.alsBool() ? -1 : 0)); break;
        case Wert::Typ::Text: {
            std::string ansi = zuAnsi(w.alsText());
            if (ansi.size() > 0xFFFF)
                throw Laufzeitfehler(fehlernr::Ueberlauf,
                                     "Text zu lang zum Speichern (mehr als 65535 Zeichen)");
            haengeAn(z, static_cast<std::uint16_t>(ansi.size()));
            z += ansi;
            break;
        }
        case Wert::Typ::Feld: {
            const auto& f = w.feldInhalt();
            haengeAn(z, static_cast<std::uint16_t>(1));
            haengeAn(z, static_cast<std::uint32_t>(f.elemente.size()));
            haengeAn(z, f.untergrenze);
            for (const auto& e : f.elemente) schreibe(z, e, tiefe + 1);
            break;
        }
    }
}

Wert lese(std::string_view d, std::size_t& pos, int tiefe, const Lesegrenzen& grenzen,
          std::size_t& werte) {
    if (tiefe > kMaxTiefe) kaputt("zu tief geschachtelt");
    auto typ = hole<std::uint16_t>(d, pos);
    switch (static_cast<Wert::Typ>(typ)) {
        case Wert::Typ::Leer: return Wert();
        case Wert::Typ::Null: return Wert::null();
        case Wert::Typ::Ganz16: return Wert::ganz16(hole<std::int16_t>(d, pos));
        case Wert::Typ::Ganz32: return Wert::ganz32(hole<std::int32_t>(d, pos));
        case Wert::Typ::Einzel: return Wert::einzel(hole<float>(d, pos));
        case Wert::Typ::Doppel: return Wert::doppel(hole<double>(d, pos));
        case Wert::Typ::Datum: return Wert::datum(hole<double>(d, pos));
        case Wert::Typ::Bool: return Wert::boolesch(hole<std::int16_t>(d, pos) != 0);
        case Wert::Typ::Text: {
            auto n = hole<std::uint16_t>(d, pos);
            if (d.size() - pos < n) kaputt("Ende der Daten");
            std::string t = ausAnsi(d.substr(pos, n));
            pos += n;
            return Wert::text(std::move(t));
        }
        case Wert::Typ::Feld: {
            if (hole<std::uint16_t>(d, pos) != 1) kaputt("mehrdimensionales Feld");
            auto anzahl = hole<std::uint32_t>(d, pos);
            auto untergrenze = hole<std::int32_t>(d, pos);
            // Every element takes at least its 2-byte type code: a count the
            // rest of the data cannot hold is damage, not a reason to allocate.
            if (anzahl > (d.size() - pos) / 2) kaputt("Elementanzahl");
            if (tiefe == 0 && anzahl > grenzen.elementeAussen)
                kaputt("mehr als " + std::to_string(grenzen.elementeAussen) + " Einträge");
            if (anzahl > grenzen.werte - werte)
                kaputt("mehr als " + std::to_string(grenzen.werte) + " Werte");
            werte += anzahl;
            // The upper index must be a 32-bit number too; an empty array
            // at the lowest index would wrap it to the highest.
            if (static_cast<std::int64_t>(untergrenze) + anzahl - 1 < INT32_MIN ||
                static_cast<std::int64_t>(untergrenze) + anzahl - 1 > INT32_MAX)
                kaputt("Feldgrenzen");
            std::vector<Wert> el;
            el.reserve(anzahl);
            for (std::uint32_t i = 0; i < anzahl; ++i)
                el.push_back(lese(d, pos, tiefe + 1, grenzen, werte));
            return Wert::feld(untergrenze, std::move(el));
        }
    }
    kaputt("unbekannter Typ");
}

}  // namespace

void schreibeWert(std::string& ziel, const Wert& w) { schreibe(ziel, w, 0); }

Wert leseWert(std::string_view daten, std::size_t& pos, const Lesegrenzen& grenzen) {
    std::size_t werte = 0;
    return lese(daten, pos, 0, grenzen, werte);
}

}  // namespace vqx
