/* A C11 program against the header and libfeedlink.so: it writes a small
 * feed dump, replays it and prints every record as a text line, so the
 * test compares the whole road from file to text; the remote session's
 * settings are given as a C caller gives them. */
#include <stdio.h>
#include <string.h>

#include "feedlink/feedlink.h"

/* clang-format off */
static const unsigned char dump[] = {
    /* header: magic, version 1, first block at 16, lengths, time */
    0xFE, 0xFD, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00,
    /* trade, encoding 1: symbol ABC, field 5 = 123, field 29 = "X" */
    20, 0, 244, 0xFE, 0x02, 0x00, 0x30, 0x00, 'A', 'B', 'C', 0x00, 0x10, 0x05,
    0x7B, 0x00, 0x00, 0x00, 0x30, 0x1D, 'X', 0x00,
    /* quote, encoding 2: symbol SAP, fraction 4 = 123.45, double 8 = 1.5 */
    29, 0, 243, 0xFD, 0x01, 0x28, 0x0B, 0x00, 0x00, 'S', 'A', 'P', 0x00, 0x0C,
    0x00, 0x04, 0x39, 0x30, 0x00, 0x08, 0x0A, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xF8, 0x3F,
    /* date and time 24.12.2004 9:30:05 */
    25, 0, 1, 9, 0, 0, 0, 30, 0, 0, 0, 5, 0, 0, 0, 24, 0, 0, 0, 12, 0, 0, 0,
    0xD4, 0x07, 0, 0,
    /* error -3 "kaputt" */
    11, 0, 9, 0xFD, 0xFF, 0xFF, 0xFF, 'k', 'a', 'p', 'u', 't', 't',
};
/* clang-format on */

static int32_t nie(void* kontext) {
    (void)kontext;
    return 0;
}

int main(void) {
    const char* pfad = "feedlink_c_test.dat";
    FILE* f = fopen(pfad, "wb");
    if (!f || fwrite(dump, 1, sizeof dump, f) != sizeof dump || fclose(f) != 0) return 2;

    static unsigned char puffer[4096];
    TApiRecord* satz = (TApiRecord*)puffer;
    char text[512];
    if (TApiEmulateFeedServer(pfad) != 1 || TApiInitialize(0) != 1) return 3;
    for (int i = 0; i < 6; ++i) {
        int32_t laenge = TApiReadRecord(satz);
        if (laenge == 0) continue;
        int32_t n = TApiDataToString(satz, text, (int32_t)sizeof text);
        printf("%d %d %s\n", (int)laenge, (int)TApiGetFieldCount(satz), n ? text : "-");
    }
    printf("%d %d\n", (int)TApiShutDown(), (int)TApiRealtimeFeedServer());
    SApiSetCancelCheck(nie, NULL);
    printf("%d %d\n", (int)SApiAcceptFile("SATDATA.ini", 1 << 24), (int)SApiAcceptFile("../x", 1));
    SApiSetCancelCheck(NULL, NULL);
    remove(pfad);
    return 0;
}
