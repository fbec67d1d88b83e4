#pragma once
// Tagged values: the self-describing values in which title objects save
// themselves and title list files store them. Each value carries its kind; an
// array holds tagged values and keeps its lower index. The binary form (see
// wertcodec.h) is shared by the title lists of every edition.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vqx {

class Wert;

// A one-dimensional array with its own lower index.
struct WertFeld {
    std::int32_t untergrenze = 0;
    std::vector<Wert> elemente;
};

class Wert {
public:
    // The type codes of the stored form.
    enum class Typ : std::uint16_t {
        Leer = 0x0000,
        Null = 0x0001,  // "no valid data"; every conversion of it raises 94
        Ganz16 = 0x0002,
        Ganz32 = 0x0003,
        Einzel = 0x0004,
        Doppel = 0x0005,
        Datum = 0x0007,
        Text = 0x0008,
        Bool = 0x000B,
        Feld = 0x200C,
    };

    Wert() = default;  // empty
    static Wert null();
    static Wert ganz16(std::int16_t v) { return Wert(v); }
    static Wert ganz32(std::int32_t v) { return Wert(v); }
    static Wert einzel(float v) { return Wert(v); }
    static Wert doppel(double v) { return Wert(v); }
    static Wert datum(double ole);
    static Wert text(std::string utf8);
    static Wert boolesch(bool v);
    // An array of n empty values from the given lower index.
    static Wert feld(std::int32_t untergrenze, std::size_t anzahl);
    static Wert feld(std::int32_t untergrenze, std::vector<Wert> elemente);

    Wert(const Wert& o);
    Wert& operator=(const Wert& o);
    Wert(Wert&&) noexcept = default;
    Wert& operator=(Wert&&) noexcept = default;

    Typ typ() const;
    bool istLeer() const { return typ() == Typ::Leer; }
    bool istNull() const { return typ() == Typ::Null; }
    bool istFeld() const { return typ() == Typ::Feld; }

    // Conversions as the original runtime does them; they raise
    // Laufzeitfehler 13 (type mismatch), 6 (overflow) or, for Null, 94.
    std::string alsText() const;     // numbers with decimal comma, Booleans "Wahr"/"Falsch"
    double alsDoppel() const;        // texts read the German way
    float alsEinzel() const;
    std::int32_t alsGanz32() const;  // halves to even
    std::int16_t alsGanz16() const;
    bool alsBool() const;            // numbers: non-zero; texts "True"/"Wahr"/numbers

    // Array access by the array's own index; raises 9 outside the bounds and
    // 13 when the value is no array.
    std::int32_t untereGrenze() const;
    std::int32_t obereGrenze() const;
    const Wert& operator[](std::int32_t index) const;
    Wert& operator[](std::int32_t index);
    const WertFeld& feldInhalt() const;

    bool operator==(const Wert& o) const;

private:
    struct NullWert {
        bool operator==(const NullWert&) const = default;
    };
    struct DatumWert {
        double ole;
        bool operator==(const DatumWert&) const = default;
    };
    struct FeldZeiger {
        std::unique_ptr<WertFeld> p;
    };
    using Inhalt = std::variant<std::monostate, NullWert, std::int16_t, std::int32_t, float, double,
                                DatumWert, std::string, bool, FeldZeiger>;

    template <class T>
    explicit Wert(T v) : inhalt_(v) {}

    Inhalt inhalt_;
};

}  // namespace vqx
