// Number and date conversions: MBF singles of old chart-data files, packed
// chart records and b.i.s time stamps. Every conversion only reads its input.
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quotebridge/quotebridge.h"

static_assert(std::endian::native == std::endian::little, "the record layouts are little-endian");

namespace {

inline double mbf(const unsigned char* b) {
    // Without branches: the tables it reads mix zeros and values at random.
    const std::uint64_t exponent = b[3];
    const std::uint64_t vorzeichen = b[2] >> 7;
    const std::uint64_t bruch = (std::uint64_t(b[2] & 0x7F) << 16) | (std::uint64_t(b[1]) << 8) | b[0];
    const std::uint64_t bits = (vorzeichen << 63) | ((exponent + 894) << 52) | (bruch << 29);
    return std::bit_cast<double>(exponent != 0 ? bits : 0);
}

// Truncation toward zero to a long; what does not fit becomes the smallest
// long, as the processor's own conversion gives it.
inline std::int32_t abgeschnitten(double x) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(x);
#endif
}

inline float alsSingle(double x) {
    const float f = static_cast<float>(x);
    return x < 1E-35 ? 0.0f : f;
}

// K fields per record; Out1 (and MSConvert4's Out2) are longs, the rest floats.
template <int K>
std::int32_t msKonvertiere(const void* tabelle, std::int32_t anzahl, std::int32_t von, std::int32_t bis,
                           std::int32_t* out1, std::int32_t* out2Long, float* const* outs) {
    if (anzahl < 2 || !tabelle || !out1) return 0;
    for (int f = 1; f < K; ++f)
        if (!(f == 1 && K == 4 ? out2Long != nullptr : outs[f] != nullptr)) return 0;
    const auto* t = static_cast<const unsigned char*>(tabelle);
    std::int32_t i = 0;
    for (std::int32_t r = 1; r < anzahl; ++r) {
        const unsigned char* satz = t + std::size_t(r) * K * 4;
        const std::int32_t d = abgeschnitten(mbf(satz));
        if (d < von || d > bis) continue;
        out1[i] = d;
#pragma GCC unroll 8
        for (int f = 1; f < K; ++f) {
            const double x = mbf(satz + 4 * f);
            if (K == 4 && f == 1)
                out2Long[i] = abgeschnitten(x);
            else
                outs[f][i] = alsSingle(x);
        }
        ++i;
    }
    return i;
}

inline std::uint32_t dreiBytes(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// Spalten columns of 3 bytes per record.
template <int Spalten>
std::int32_t winChart(std::int16_t anzahl, std::int16_t start, std::int32_t von, std::int32_t bis,
                      const void* saetze, float faktor, double* datum, float* const* out) {
    if (anzahl <= 0 || start < 0 || start > anzahl || !saetze || !datum) return 0;
    for (int c = 0; c < Spalten; ++c)
        if (!out[c]) return 0;
    constexpr int Satzgroesse = 3 * Spalten;
    const auto* basis = static_cast<const unsigned char*>(saetze);
    const double untergrenze = von, obergrenze = bis;
    bool gesehen[Spalten] = {};
    int p = start == anzahl ? 0 : start;
    std::int32_t behalten = 0;
    for (int k = 0; k < anzahl; ++k) {
        const unsigned char* satz = basis + std::size_t(p) * Satzgroesse;
        const std::uint32_t wert = dreiBytes(satz);
        const double d = datum[k];
        if (wert != 0 && untergrenze <= d && d <= obergrenze) {
            datum[behalten] = d;
            const float kurs = static_cast<float>(wert) * faktor;
            out[0][behalten] = kurs;
#pragma GCC unroll 8
            for (int c = 1; c < Spalten; ++c) {
                const std::uint32_t v = dreiBytes(satz + 3 * c);
                if (v != 0) {
                    gesehen[c] = true;
                    out[c][behalten] = c == 1 ? static_cast<float>(v) : static_cast<float>(v) * faktor;
                } else {
                    out[c][behalten] = !gesehen[c] ? QB_LEERWERT : c == 1 ? 0.0f : kurs;
                }
            }
            ++behalten;
        }
        p = p + 1 == anzahl ? 0 : p + 1;
    }
    return behalten;
}

constexpr std::uint32_t ProJahr = 32676480, ProMonat = 2723040, ProTag = 87840, ProStunde = 3660,
                        ProMinute = 61;
static_assert(ProJahr == 12 * ProMonat && ProMonat == 31 * ProTag && ProTag == 24 * ProStunde &&
              ProStunde == 60 * ProMinute);

}  // namespace

extern "C" {

double CVSMBF(const void* p) {
    if (!p) return 0.0;
    unsigned char b[4];
    std::memcpy(b, p, 4);
    return mbf(b);
}

std::int32_t StringToLong(const void* p) {
    if (!p) return 0;
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::int32_t MSConvert4(const void* tabelle, std::int32_t anzahl, std::int32_t von, std::int32_t bis,
                        std::int32_t* out1, std::int32_t* out2, float* out3, float* out4) {
    float* const outs[] = {nullptr, nullptr, out3, out4};
    return msKonvertiere<4>(tabelle, anzahl, von, bis, out1, out2, outs);
}

std::int32_t MSConvert5(const void* tabelle, std::int32_t anzahl, std::int32_t von, std::int32_t bis,
                        std::int32_t* out1, float* out2, float* out3, float* out4, float* out5) {
    float* const outs[] = {nullptr, out2, out3, out4, out5};
    return msKonvertiere<5>(tabelle, anzahl, von, bis, out1, nullptr, outs);
}

std::int32_t MSConvert6(const void* tabelle, std::int32_t anzahl, std::int32_t von, std::int32_t bis,
                        std::int32_t* out1, float* out2, float* out3, float* out4, float* out5,
                        float* out6) {
    float* const outs[] = {nullptr, out2, out3, out4, out5, out6};
    return msKonvertiere<6>(tabelle, anzahl, von, bis, out1, nullptr, outs);
}

std::int32_t MSConvert7(const void* tabelle, std::int32_t anzahl, std::int32_t von, std::int32_t bis,
                        std::int32_t* out1, float* out2, float* out3, float* out4, float* out5,
                        float* out6, float* out7) {
    float* const outs[] = {nullptr, out2, out3, out4, out5, out6, out7};
    return msKonvertiere<7>(tabelle, anzahl, von, bis, out1, nullptr, outs);
}

std::int32_t WinChartImp1(std::int16_t anzahl, std::int16_t start, std::int32_t von, std::int32_t bis,
                          const void* saetze, float faktor, double* datum, float* out1) {
    float* const out[] = {out1};
    return winChart<1>(anzahl, start, von, bis, saetze, faktor, datum, out);
}

std::int32_t WinChartImp2(std::int16_t anzahl, std::int16_t start, std::int32_t von, std::int32_t bis,
                          const void* saetze, float faktor, double* datum, float* out1, float* out2) {
    float* const out[] = {out1, out2};
    return winChart<2>(anzahl, start, von, bis, saetze, faktor, datum, out);
}

std::int32_t WinChartImp3(std::int16_t anzahl, std::int16_t start, std::int32_t von, std::int32_t bis,
                          const void* saetze, float faktor, double* datum, float* out1, float* out2,
                          float* out3, float* out4, float* out5) {
    float* const out[] = {out1, out2, out3, out4, out5};
    return winChart<5>(anzahl, start, von, bis, saetze, faktor, datum, out);
}

std::int32_t WinChartImp4(std::int16_t anzahl, std::int16_t start, std::int32_t von, std::int32_t bis,
                          const void* saetze, float faktor, double* datum, float* out1, float* out2,
                          float* out3, float* out4) {
    float* const out[] = {out1, out2, out3, out4};
    return winChart<4>(anzahl, start, von, bis, saetze, faktor, datum, out);
}

void BISDateToString(std::uint32_t z, std::int32_t* teile) {
    if (!teile) return;
    teile[0] = static_cast<std::int32_t>(z / ProJahr + 1900);
    z %= ProJahr;
    teile[1] = static_cast<std::int32_t>(z / ProMonat + 1);
    z %= ProMonat;
    teile[2] = static_cast<std::int32_t>(z / ProTag + 1);
    z %= ProTag;
    teile[3] = static_cast<std::int32_t>(z / ProStunde);
    z %= ProStunde;
    teile[4] = static_cast<std::int32_t>(z / ProMinute);
    teile[5] = static_cast<std::int32_t>(z % ProMinute);
}

void BISStringToDate(std::uint32_t* zeitstempel, const std::int32_t* teile) {
    if (!zeitstempel || !teile) return;
    // Unsigned throughout: out-of-range parts wrap modulo 2^32 as the format does.
    auto u = [&](int i) { return static_cast<std::uint32_t>(teile[i]); };
    *zeitstempel = (u(0) - 1900u) * ProJahr + (u(1) - 1u) * ProMonat + (u(2) - 1u) * ProTag +
                   u(3) * ProStunde + u(4) * ProMinute + u(5);
}

}  // extern "C"
