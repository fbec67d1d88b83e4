/* quotebridge: fast copies out of automation arrays, number and date
 * conversions of old chart-data formats, b.i.s time stamps and DDE requests.
 *
 * Plain C (C99 and C++). Every function returns a result and never raises;
 * nothing here keeps a pointer it was given beyond the call.
 *
 * Types: "long" of the callers is int32_t, "short" int16_t, "single" float.
 */
#ifndef QUOTEBRIDGE_H
#define QUOTEBRIDGE_H

#include <stdint.h>

#if defined(QB_BAUE_BIBLIOTHEK)
#define QB_EXPORT __attribute__((visibility("default")))
#else
#define QB_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Automation arrays
 *
 * A variant is 16 bytes: its type word at byte 0, its value at byte 8. A
 * variant holding an array has QB_VT_ARRAY set in its type word (the low bits
 * name the element type, which the copiers do not look at) and the array
 * descriptor's address at byte 8. The descriptor gives the dimensions, the
 * element size, the lock count, the data and per dimension the number of
 * elements and the lower bound; its data hold elementgroesse times the
 * product of the element counts bytes.
 * ------------------------------------------------------------------------- */

#define QB_VT_EMPTY 0
#define QB_VT_I4 3
#define QB_VT_R4 4
#define QB_VT_R8 5
#define QB_VT_UI1 17
#define QB_VT_RECORD 36
#define QB_VT_ARRAY 0x2000
#define QB_VT_BYREF 0x4000

#define QB_MAX_DIMENSIONEN 8

typedef struct QB_Grenze {
    uint32_t anzahl;     /* elements in this dimension */
    int32_t untergrenze; /* index of the first element */
} QB_Grenze;

typedef struct QB_Array {
    uint16_t dimensionen;    /* 1 .. QB_MAX_DIMENSIONEN */
    uint16_t merkmale;       /* the owner's; the library does not read it */
    uint32_t elementgroesse; /* bytes per element, > 0 */
    uint32_t sperren;        /* lock count: raised while a copier reads */
    void* daten;             /* the elements, first dimension varying fastest */
    QB_Grenze grenzen[QB_MAX_DIMENSIONEN];
} QB_Array;

typedef struct QB_Variant {
    uint16_t typ;
    uint16_t reserviert[3];
    union {
        QB_Array* array; /* with QB_VT_ARRAY */
        int32_t i4;
        float r4;
        double r8;
    } wert;
} QB_Variant;

/* Status of the copiers (0 is the status of a successful release). */
#define QB_OK 0
#define QB_FEHLER_ZEIGER (-1)  /* no variant, or no destination for a count > 0 */
#define QB_FEHLER_TYP (-2)     /* the variant holds no array (or only a reference to one) */
#define QB_FEHLER_ARRAY (-3)   /* the descriptor is inconsistent */
#define QB_FEHLER_ZU_KURZ (-4) /* fewer bytes than the count asks for */
#define QB_FEHLER_SPERRE (-5)  /* the lock count cannot be raised or was already 0 */

/* Describes `anzahl` elements of `elementgroesse` bytes at `daten` as a
 * one-dimensional array with first index `untergrenze`, not locked. */
QB_EXPORT void QB_SetzeArray(QB_Array* array, void* daten, uint32_t elementgroesse,
                             uint32_t anzahl, int32_t untergrenze);

/* Makes `variante` hold `array` with the element type `elementtyp`
 * (QB_VT_UI1, QB_VT_R4, ...). */
QB_EXPORT void QB_SetzeVariante(QB_Variant* variante, uint16_t elementtyp, QB_Array* array);

/* The byte size of the array's data, or a negative status when the descriptor
 * is inconsistent (QB_FEHLER_ZEIGER, QB_FEHLER_ARRAY). */
QB_EXPORT int64_t QB_ArrayBytes(const QB_Array* array);

/* ---------------------------------------------------------------------------
 * Array copies
 * ------------------------------------------------------------------------- */

/* The size of the record of an intraday history block; the library copies it
 * without looking inside (its layout belongs to the recorder that reads it). */
#define QB_INTRADAYSATZ_BYTES 12

/* Copy from the start of the array held by `variante` to `ziel`:
 * FastTickDataAccess `anzahl` 12-byte records, VariantToSingle `anzahl` 4-byte
 * values, ByteArrayToString `anzahl` bytes. The array is locked while it is read.
 * A count of 0 or less copies nothing. Result: QB_OK or a QB_FEHLER_ status;
 * on an error nothing is copied. */
QB_EXPORT int32_t FastTickDataAccess(const QB_Variant* variante, void* ziel, int32_t anzahl);
QB_EXPORT int32_t VariantToSingle(const QB_Variant* variante, void* ziel, int32_t anzahl);
QB_EXPORT int32_t ByteArrayToString(const QB_Variant* variante, void* ziel, int32_t anzahl);

/* The same copy of `anzahl` 12-byte records between plain buffers, without a
 * variant: source and destination with their capacities in records. */
QB_EXPORT int32_t FastTickDataCopy(const void* quelle, int32_t quellAnzahl, void* ziel,
                                   int32_t zielAnzahl, int32_t anzahl);

/* Copies `anzahl` bytes; overlapping areas are allowed. Nothing for a count of
 * 0 or less or a missing pointer. */
QB_EXPORT void CopyMem(void* ziel, const void* quelle, int32_t anzahl);

/* ---------------------------------------------------------------------------
 * Number conversions. None changes its input.
 * ------------------------------------------------------------------------- */

/* The MBF single (Microsoft Binary Format) in the 4 bytes at `p`; 0 for a
 * missing pointer. */
QB_EXPORT double CVSMBF(const void* p);

/* The 4 bytes at `p` as a little-endian long; 0 for a missing pointer. */
QB_EXPORT int32_t StringToLong(const void* p);

/* `tabelle` holds `anzahl` records of K MBF singles; record 0 is a header.
 * Records whose field 0, truncated to a long, lies in [von, bis] are kept:
 * Out1 gets that long; MSConvert4's Out2 the truncated field 1; every other
 * output the field as a float, values below 1E-35 as 0. Each output must hold
 * anzahl - 1 entries. Result: the number kept (0 when anzahl < 2 or a pointer
 * is missing). */
QB_EXPORT int32_t MSConvert4(const void* tabelle, int32_t anzahl, int32_t von, int32_t bis,
                             int32_t* out1, int32_t* out2, float* out3, float* out4);
QB_EXPORT int32_t MSConvert5(const void* tabelle, int32_t anzahl, int32_t von, int32_t bis,
                             int32_t* out1, float* out2, float* out3, float* out4, float* out5);
QB_EXPORT int32_t MSConvert6(const void* tabelle, int32_t anzahl, int32_t von, int32_t bis,
                             int32_t* out1, float* out2, float* out3, float* out4, float* out5,
                             float* out6);
QB_EXPORT int32_t MSConvert7(const void* tabelle, int32_t anzahl, int32_t von, int32_t bis,
                             int32_t* out1, float* out2, float* out3, float* out4, float* out5,
                             float* out6, float* out7);

/* The no-price mark of the chart imports. */
#define QB_LEERWERT (-2.123456E+38f)

/* Ring buffers of packed chart records (columns of 3 bytes, little-endian,
 * unsigned): `anzahl` records starting at ring position `start` (0 when it
 * equals `anzahl`). Records whose column 1 is not 0 and whose date lies in
 * [von, bis] are kept: dates are moved down in place, Out1 and columns 3 on
 * are value x faktor, Out2 the raw value; a zero in a later column repeats 0
 * (Out2) or Out1 (columns 3 on) once that column had a value, QB_LEERWERT
 * before. Record sizes 3, 6, 15 and 12 bytes. Result: the number kept (0 when
 * anzahl <= 0, start lies outside 0 .. anzahl or a pointer is missing). */
QB_EXPORT int32_t WinChartImp1(int16_t anzahl, int16_t start, int32_t von, int32_t bis,
                               const void* saetze, float faktor, double* datum,
                               float* out1);
QB_EXPORT int32_t WinChartImp2(int16_t anzahl, int16_t start, int32_t von, int32_t bis,
                               const void* saetze, float faktor, double* datum,
                               float* out1, float* out2);
QB_EXPORT int32_t WinChartImp3(int16_t anzahl, int16_t start, int32_t von, int32_t bis,
                               const void* saetze, float faktor, double* datum,
                               float* out1, float* out2, float* out3, float* out4, float* out5);
QB_EXPORT int32_t WinChartImp4(int16_t anzahl, int16_t start, int32_t von, int32_t bis,
                               const void* saetze, float faktor, double* datum,
                               float* out1, float* out2, float* out3, float* out4);

/* ---------------------------------------------------------------------------
 * b.i.s time stamps: months of 31 days, minutes of 61 second steps,
 * (year - 1900) x 32676480 + (month - 1) x 2723040 + (day - 1) x 87840
 * + hour x 3660 + minute x 61 + second, modulo 2^32.
 * teile: year, month, day, hour, minute, second (six longs).
 * ------------------------------------------------------------------------- */

QB_EXPORT void BISDateToString(uint32_t zeitstempel, int32_t* teile);
QB_EXPORT void BISStringToDate(uint32_t* zeitstempel, const int32_t* teile);

/* For callers that bind the two by name at run time. */
typedef void (*QB_BISDateToString_t)(uint32_t, int32_t*);
typedef void (*QB_BISStringToDate_t)(uint32_t*, const int32_t*);

/* ---------------------------------------------------------------------------
 * DDE requests. One request at a time per process (a second caller waits).
 * Texts are zero-terminated Windows-1252.
 * ------------------------------------------------------------------------- */

#define QB_DDE_OK 0
#define QB_DDE_NICHT_GESTARTET 1 /* the library's start-up did not run */
#define QB_DDE_INITIALISIERUNG 2 /* the DDE client could not start */
#define QB_DDE_VERBINDUNG 3      /* no server for service and topic */
#define QB_DDE_LEER 4            /* the answer was empty */
#define QB_DDE_FORMAT 5          /* the price-series format could not be registered */
#define QB_DDE_ANFRAGE 6         /* the request failed (time-out, refusal, a malformed block) */

/* Asks the server "TaipanKursStamm" for the price series `item` of `thema`.
 * On entry *anzahl is the capacity of `saetze` in 8-byte records; on code 0 it
 * holds the number of records received, and `saetze` the records with their
 * day numbers reduced by 693960. A series with more records than the capacity
 * changes neither and returns minus its size in bytes (records x 8); a block
 * shorter than its own record count is refused with QB_DDE_ANFRAGE. */
QB_EXPORT int32_t DDEGetKursDaten(const char* thema, const char* item, void* saetze,
                                  int16_t* anzahl);

/* Asks `dienst` for the text item `item` of `thema`. Code 0: the whole answer
 * with its terminating zero is in `puffer` (the zero is added when the server
 * sent none); when that does not fit in `groesse` bytes nothing is copied and
 * the result is minus the size it needs, its zero included. */
QB_EXPORT int32_t DDEGetTextBlock(const char* dienst, const char* thema, const char* item,
                                  void* puffer, int32_t groesse);

#ifdef __cplusplus
}
#endif

#endif /* QUOTEBRIDGE_H */
