/* feedlink: client library of the Vodidaz ticker feed.
 *
 * Plain C (C11 and C++). One session per process, opened in one of three
 * modes (local feed server, data program, remote server over TCP), or fed
 * from a recorded feed file. The caller polls: each TApiReadRecord fetches at
 * most one raw block and decodes it into the caller's record buffer. No
 * function starts a thread or raises an error across the library boundary;
 * results are codes (0 for nothing or failure).
 *
 * Widths: integers are int32_t. Where a result is marked "16-bit", only its
 * low 16 bits carry the value (the upper half is 0). Texts are zero-terminated
 * 8-bit strings; texts the library returns stay valid until the next call
 * that changes them.
 *
 * The exports are the names below, unmangled; the original's calling
 * convention and ordinals have no counterpart on this platform. The ordinal
 * table stays here as documentation (1..51 alphabetical, DllMain was 52 and
 * has no counterpart either):
 *
 *   1 CApiDbaseRequest      18 TApiFracToDenom          35 TApiInitialize
 *   2 CApiInitialize        19 TApiFracToDouble         36 TApiLoadFeedFile
 *   3 CApiShutDown          20 TApiFracToNumerator      37 TApiOffToPtr
 *   4 CApiSymbolRequest     21 TApiGetEag2TfVersion     38 TApiPtrToOff
 *   5 SApiGetLastError      22 TApiGetExchangeId        39 TApiReadAndDropRecord
 *   6 SApiInitialize        23 TApiGetFeedServerVersion 40 TApiReadRecord
 *   7 SApiShutDown          24 TApiGetFieldCount        41 TApiRealtimeFeedServer
 *   8 TApiConvJulianDate    25 TApiGetFieldId           42 TApiSaveDataToFile
 *   9 TApiConvertRecord     26 TApiGetMarketCenter      43 TApiSendCommand
 *  10 TApiDataToString      27 TApiGetMessageType       44 TApiSetFieldFlag
 *  11 TApiDataToXml         28 TApiGetNextField         45 TApiSetMarketFlag
 *  12 TApiEmulateFeedServer 29 TApiGetRpcVersion        46 TApiSetMessageFlag
 *  13 TApiFieldToBinary     30 TApiGetSecurityType      47 TApiSetNewsFlag
 *  14 TApiFieldToDouble     31 TApiGetSymbol            48 TApiSetPrintf
 *  15 TApiFieldToFloat      32 TApiGetValueBuffer       49 TApiSetReadDelay
 *  16 TApiFieldToLong       33 TApiGetValueType         50 TApiSetSecurityFlag
 *  17 TApiFieldToString     34 TApiGetVersion           51 TApiShutDown
 *
 * Two exports of this platform stand outside the table: SApiAcceptFile and
 * SApiSetCancelCheck (see "Remote sessions" below).
 */
#ifndef FEEDLINK_H
#define FEEDLINK_H

#include <stdint.h>

#if defined(FEEDLINK_BAUE_BIBLIOTHEK)
#define FEEDLINK_EXPORT __attribute__((visibility("default")))
#else
#define FEEDLINK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Records
 *
 * A record lives in a byte buffer the caller owns, at least as large as the
 * record size given at initialisation (4096 by default). Little-endian, no
 * padding: the 30-byte header below, then fieldCount entries of 7 bytes
 * (entry i at byte 30 + 7 * i), then the out-of-line data of the entries of
 * types 10, 11 and 13 in entry order.
 *
 * The value slot of an entry of type 10, 11 or 13 holds the distance from
 * the entry to its datum, so a record can be copied or stored as bytes and
 * read again at another address without conversion.
 * ------------------------------------------------------------------------- */

#pragma pack(push, 1)
typedef struct TApiRecord {
    uint16_t messageType;  /* 4 for admin records */
    uint16_t securityType; /* in admin records the admin kind: 1 error, 2 date/time, 3 statistics */
    uint8_t exchangeId;
    uint8_t marketCenter;
    uint32_t fieldCount;
    char symbol[20]; /* at most 19 characters, zero-terminated */
    /* fieldCount TApiField entries follow, then the out-of-line data */
} TApiRecord;

typedef struct TApiField {
    uint16_t id;
    uint8_t type;   /* 1..14, see TAPI_TYPE_* */
    uint32_t value; /* the value itself, or the distance to the out-of-line datum */
} TApiField;
#pragma pack(pop)

#define TAPI_RECORD_HEADER_BYTES 30
#define TAPI_FIELD_BYTES 7

/* Value types. */
#define TAPI_TYPE_CHAR 1      /* first byte, a character */
#define TAPI_TYPE_BYTE 2      /* first byte */
#define TAPI_TYPE_SHORT 3     /* first two bytes, signed in the renderings */
#define TAPI_TYPE_USHORT 4    /* first two bytes, unsigned */
#define TAPI_TYPE_LONG 5      /* 32 bits, signed */
#define TAPI_TYPE_ULONG 6     /* 32 bits, unsigned */
#define TAPI_TYPE_LONG2 7     /* 32 bits, signed */
#define TAPI_TYPE_ULONG2 8    /* 32 bits, unsigned */
#define TAPI_TYPE_FLOAT 9     /* 32-bit float */
#define TAPI_TYPE_DOUBLE 10   /* 64-bit float, out of line */
#define TAPI_TYPE_STRING 11   /* text and its zero, out of line */
#define TAPI_TYPE_FRACTION 12 /* TApiFraction */
#define TAPI_TYPE_BINARY 13   /* 16-bit length L and L bytes, out of line */
#define TAPI_TYPE_HIDDEN 14   /* 32 bits the renderings do not show */

/* A price: bit 31 the sign, bits 26..30 the denominator index (0..7: 10^i,
 * 8..15: 2^(i-7), 16: 10^8, 17: 10^9, 18 and above: none), bits 0..25 the
 * numerator. */
typedef uint32_t TApiFraction;

/* The diagnostic callback: a printf-style function. */
typedef int (*TApiPrintf)(const char* format, ...);

/* ---------------------------------------------------------------------------
 * Session
 * ------------------------------------------------------------------------- */

/* Local feed server mode; size 0 means 4096, 1..43 and negative sizes are
 * refused. 1 opened, 0 refused. */
FEEDLINK_EXPORT int32_t TApiInitialize(int32_t recordSize);
/* Closes the session of the local modes (works without one too). 0. */
FEEDLINK_EXPORT int32_t TApiShutDown(void);
/* Data program mode. 1 opened, 0 refused. */
FEEDLINK_EXPORT int32_t CApiInitialize(int32_t recordSize);
/* The same as TApiShutDown. 0. */
FEEDLINK_EXPORT int32_t CApiShutDown(void);
/* Remote mode: logs in to the feed's server over TCP. 1 opened, 0 failed
 * (the reason in SApiGetLastError). Blocks the caller while it logs in
 * (see SApiSetCancelCheck). */
FEEDLINK_EXPORT int32_t SApiInitialize(const char* user, const char* password, const char* address,
                                       int32_t port, int32_t recordSize);
/* Closes the remote session and its connection. 1. */
FEEDLINK_EXPORT int32_t SApiShutDown(void);
/* Text of the last login or connection error (empty after a good login). */
FEEDLINK_EXPORT const char* SApiGetLastError(void);

/* Remote sessions: what a server may write, and a login the caller ends.
 *
 * A server pushes files in remote mode. A transfer is written into the
 * current folder only under a name given here (a path below it, "\" or "/"
 * between folders), compared without regard to ASCII case and written under
 * this spelling; a transfer under any other name is refused, one of more
 * than maxBytes bytes is dropped with its temporary file, and an executable
 * file is never replaced. Until a name is given nothing is written. A name
 * given again takes the new bound; name NULL forgets every name. 1 taken,
 * 0 refused (a name leading out of the current folder, maxBytes below 1,
 * more than 16 names). */
FEEDLINK_EXPORT int32_t SApiAcceptFile(const char* name, int32_t maxBytes);

/* Asked with context in every round of a login's waits (about every 20 ms,
 * while connecting too), also of the re-login inside TApiReadRecord: a result
 * other than 0 ends that login as failed at once ("Login Error: Cancelled").
 * The function must not call this library. NULL: none. */
typedef int32_t (*SApiCancelCheck)(void* context);
FEEDLINK_EXPORT void SApiSetCancelCheck(SApiCancelCheck check, void* context);

/* A text command to the server (1..255 characters). 1 handed on, 0 refused. */
FEEDLINK_EXPORT int32_t TApiSendCommand(const char* command);
/* Asks the server to play a feed file. */
FEEDLINK_EXPORT void TApiLoadFeedFile(const char* path);
/* Symbol request (28 bytes) and database request (26 bytes), passed through
 * unchanged; need an open data program or remote session. 16-bit. */
FEEDLINK_EXPORT int32_t CApiSymbolRequest(const void* request);
FEEDLINK_EXPORT int32_t CApiDbaseRequest(const void* request);

/* Stores the diagnostic callback (NULL: none) and returns it. */
FEEDLINK_EXPORT TApiPrintf TApiSetPrintf(TApiPrintf callback);

FEEDLINK_EXPORT const char* TApiGetVersion(void);           /* "1.17/31.03.04" */
FEEDLINK_EXPORT const char* TApiGetEag2TfVersion(void);     /* "1.50/03.07.03" */
FEEDLINK_EXPORT const char* TApiGetRpcVersion(void);        /* "1.30/12.05.00" */
FEEDLINK_EXPORT const char* TApiGetFeedServerVersion(void); /* "N/A" or "hh.ll" */

/* ---------------------------------------------------------------------------
 * Reading and decoding
 * ------------------------------------------------------------------------- */

/* Fetches at most one block and decodes it into record. Its length, 0 when
 * nothing was produced. */
FEEDLINK_EXPORT int32_t TApiReadRecord(TApiRecord* record);
/* Fetches one block and drops it. 16-bit: its length, 0 for none. */
FEEDLINK_EXPORT int32_t TApiReadAndDropRecord(void);
/* Decodes the caller's raw block (at most 4096 bytes). Its length or 0. */
FEEDLINK_EXPORT int32_t TApiConvertRecord(TApiRecord* record, const void* rawBlock, int32_t length);

/* Filters: id of the table's range (market 0..255, news 90..199, message
 * type 0..15, security type 0..39, field 0..1023) or -1 for all. 16-bit: the
 * send result, or the id itself when it is out of range. */
FEEDLINK_EXPORT int32_t TApiSetMarketFlag(int32_t market, int32_t on);
FEEDLINK_EXPORT int32_t TApiSetNewsFlag(int32_t newsId, int32_t on);
FEEDLINK_EXPORT int32_t TApiSetMessageFlag(int32_t messageType, int32_t on);
FEEDLINK_EXPORT int32_t TApiSetSecurityFlag(int32_t securityType, int32_t on);
FEEDLINK_EXPORT int32_t TApiSetFieldFlag(int32_t fieldId, int32_t on);

/* ---------------------------------------------------------------------------
 * Record and field access (no session needed)
 * ------------------------------------------------------------------------- */

FEEDLINK_EXPORT int32_t TApiGetMessageType(const TApiRecord* record);
FEEDLINK_EXPORT int32_t TApiGetSecurityType(const TApiRecord* record);
FEEDLINK_EXPORT int32_t TApiGetExchangeId(const TApiRecord* record);
FEEDLINK_EXPORT int32_t TApiGetMarketCenter(const TApiRecord* record);
FEEDLINK_EXPORT int32_t TApiGetFieldCount(const TApiRecord* record);
/* Copies the symbol and its zero into text (20 bytes). Its length. */
FEEDLINK_EXPORT int32_t TApiGetSymbol(const TApiRecord* record, char* text);
/* The first entry (previous NULL) or the one after previous; NULL at the end. */
FEEDLINK_EXPORT const TApiField* TApiGetNextField(const TApiRecord* record,
                                                  const TApiField* previous);
FEEDLINK_EXPORT int32_t TApiGetFieldId(const TApiField* field);   /* -1 for none */
FEEDLINK_EXPORT int32_t TApiGetValueType(const TApiField* field); /* 0 for none */

FEEDLINK_EXPORT int32_t TApiFieldToLong(const TApiField* field);
FEEDLINK_EXPORT float TApiFieldToFloat(const TApiField* field);
FEEDLINK_EXPORT double TApiFieldToDouble(const TApiField* field);
/* Type 11: copies the text and its zero. Its length, 0 for other types. */
FEEDLINK_EXPORT int32_t TApiFieldToString(const TApiField* field, char* text);
/* Type 13: copies the L data bytes when L <= size. L, else 0. */
FEEDLINK_EXPORT int32_t TApiFieldToBinary(const TApiField* field, void* buffer, int32_t size);
/* Copies the value by its type, stores id and type. Bytes copied or 0. */
FEEDLINK_EXPORT int32_t TApiGetValueBuffer(const TApiField* field, int32_t* id, int32_t* type,
                                           void* buffer);

FEEDLINK_EXPORT double TApiFracToDouble(const TApiFraction* fraction);
FEEDLINK_EXPORT int32_t TApiFracToDenom(const TApiFraction* fraction);
FEEDLINK_EXPORT int32_t TApiFracToNumerator(const TApiFraction* fraction);

/* Julian day number minus one to a calendar date. 1, or 0 for day 0 or a
 * missing output. */
FEEDLINK_EXPORT int32_t TApiConvJulianDate(int32_t dayNumber, int32_t* day, int32_t* month,
                                           int32_t* year);

/* Check the out-of-line references of a record (its entries already refer
 * by distance, see above). The number of entries checked, 0 at the first
 * reference outside the record size. */
FEEDLINK_EXPORT int32_t TApiPtrToOff(TApiRecord* record);
FEEDLINK_EXPORT int32_t TApiOffToPtr(TApiRecord* record);

/* One line of text ("<01.02.003.000.3>{0.11}ABC{5.7}123") or XML
 * ("<tapi_msg ...>...</tapi_msg>"). Length, or 0 for a buffer below 100
 * bytes, data outside the record or a text that does not fit. */
FEEDLINK_EXPORT int32_t TApiDataToString(const TApiRecord* record, char* text, int32_t size);
FEEDLINK_EXPORT int32_t TApiDataToXml(const TApiRecord* record, char* text, int32_t size);

/* ---------------------------------------------------------------------------
 * Recording and replay
 * ------------------------------------------------------------------------- */

/* on != 0: record every decoded block (path: "feedout.dat" until another is
 * given). 0, or non-zero when a recording file is already open. on == 0:
 * stop. */
FEEDLINK_EXPORT int32_t TApiSaveDataToFile(int32_t on, const char* path);
/* Replay a recorded feed file ("feedin.dat" until another is given) instead
 * of the live transport. 1, or 0 when the file cannot be opened. */
FEEDLINK_EXPORT int32_t TApiEmulateFeedServer(const char* path);
/* Back to the live transport. 1. */
FEEDLINK_EXPORT int32_t TApiRealtimeFeedServer(void);
/* Replay at most one block per this many milliseconds (0: no delay). */
FEEDLINK_EXPORT int32_t TApiSetReadDelay(int32_t milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* FEEDLINK_H */
