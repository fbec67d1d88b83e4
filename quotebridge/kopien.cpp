// Copies out of automation arrays and between plain buffers. The copiers
// check the variant and the array's size before they touch a byte: their
// callers pass counts that come from elsewhere (a history series' record
// count), and a count larger than the array must not read past its end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quotebridge/quotebridge.h"

namespace {

constexpr std::int64_t GroessteGroesse = INT64_MAX;

// Raises the lock count; false when it cannot go higher.
bool sperre(QB_Array& a) {
    std::atomic_ref<std::uint32_t> z(a.sperren);
    std::uint32_t alt = z.load();
    do {
        if (alt == UINT32_MAX) return false;
    } while (!z.compare_exchange_weak(alt, alt + 1));
    return true;
}

// Lowers the lock count; QB_FEHLER_SPERRE when it was already 0.
std::int32_t gibFrei(QB_Array& a) {
    std::atomic_ref<std::uint32_t> z(a.sperren);
    std::uint32_t alt = z.load();
    do {
        if (alt == 0) return QB_FEHLER_SPERRE;
    } while (!z.compare_exchange_weak(alt, alt - 1));
    return QB_OK;
}

std::int32_t kopiere(const QB_Variant* v, void* ziel, std::int32_t anzahl, std::int64_t breite) {
    if (!v) return QB_FEHLER_ZEIGER;
    if (!(v->typ & QB_VT_ARRAY) || (v->typ & QB_VT_BYREF)) return QB_FEHLER_TYP;
    QB_Array* a = v->wert.array;
    if (!a) return QB_FEHLER_ARRAY;
    const std::int64_t bytes = QB_ArrayBytes(a);
    if (bytes < 0) return static_cast<std::int32_t>(bytes);
    if (!sperre(*a)) return QB_FEHLER_SPERRE;
    std::int32_t fehler = QB_OK;
    if (anzahl > 0) {
        const std::int64_t noetig = anzahl * breite;
        if (!ziel)
            fehler = QB_FEHLER_ZEIGER;
        else if (bytes < noetig)
            fehler = QB_FEHLER_ZU_KURZ;
        else
            std::memcpy(ziel, a->daten, static_cast<std::size_t>(noetig));
    }
    const std::int32_t freigabe = gibFrei(*a);
    return fehler != QB_OK ? fehler : freigabe;
}

}  // namespace

extern "C" {

void QB_SetzeArray(QB_Array* array, void* daten, std::uint32_t elementgroesse, std::uint32_t anzahl,
                   std::int32_t untergrenze) {
    if (!array) return;
    std::memset(array, 0, sizeof *array);
    array->dimensionen = 1;
    array->elementgroesse = elementgroesse;
    array->daten = daten;
    array->grenzen[0].anzahl = anzahl;
    array->grenzen[0].untergrenze = untergrenze;
}

void QB_SetzeVariante(QB_Variant* variante, std::uint16_t elementtyp, QB_Array* array) {
    if (!variante) return;
    std::memset(variante, 0, sizeof *variante);
    variante->typ = static_cast<std::uint16_t>(QB_VT_ARRAY | (elementtyp & 0x0FFF));
    variante->wert.array = array;
}

std::int64_t QB_ArrayBytes(const QB_Array* a) {
    if (!a) return QB_FEHLER_ZEIGER;
    if (a->dimensionen < 1 || a->dimensionen > QB_MAX_DIMENSIONEN || a->elementgroesse == 0)
        return QB_FEHLER_ARRAY;
    std::int64_t bytes = a->elementgroesse;
    for (int d = 0; d < a->dimensionen; ++d) {
        const std::uint32_t n = a->grenzen[d].anzahl;
        if (n != 0 && bytes > GroessteGroesse / n) return QB_FEHLER_ARRAY;
        bytes *= n;
    }
    if (bytes > 0 && !a->daten) return QB_FEHLER_ARRAY;
    return bytes;
}

std::int32_t FastTickDataAccess(const QB_Variant* variante, void* ziel, std::int32_t anzahl) {
    return kopiere(variante, ziel, anzahl, QB_INTRADAYSATZ_BYTES);
}

std::int32_t VariantToSingle(const QB_Variant* variante, void* ziel, std::int32_t anzahl) {
    return kopiere(variante, ziel, anzahl, 4);
}

std::int32_t ByteArrayToString(const QB_Variant* variante, void* ziel, std::int32_t anzahl) {
    return kopiere(variante, ziel, anzahl, 1);
}

std::int32_t FastTickDataCopy(const void* quelle, std::int32_t quellAnzahl, void* ziel, std::int32_t zielAnzahl,
                              std::int32_t anzahl) {
    if (anzahl <= 0) return QB_OK;
    if (!quelle || !ziel) return QB_FEHLER_ZEIGER;
    if (anzahl > quellAnzahl || anzahl > zielAnzahl) return QB_FEHLER_ZU_KURZ;
    std::memmove(ziel, quelle, static_cast<std::size_t>(anzahl) * QB_INTRADAYSATZ_BYTES);
    return QB_OK;
}

void CopyMem(void* ziel, const void* quelle, std::int32_t anzahl) {
    if (anzahl <= 0 || !ziel || !quelle) return;
    std::memmove(ziel, quelle, static_cast<std::size_t>(anzahl));
}

}  // extern "C"

static_assert(sizeof(QB_Variant) == 16 && offsetof(QB_Variant, wert) == 8);
