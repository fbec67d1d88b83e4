/* Calls every export of libquotebridge.so from C: the header is plain C and
 * the names are those the library exports. Exit status 0 when all agree. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "quotebridge/quotebridge.h"

static int fehler = 0;

typedef struct Satz {
    int32_t sekunden;
    float kurs;
    int32_t volumen;
} Satz;

#define PRUEFE(b)                                                  \
    do {                                                           \
        if (!(b)) {                                                \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #b); \
            fehler = 1;                                            \
        }                                                          \
    } while (0)

int main(void) {
    /* A private runtime folder: the DDE requests find no server there. */
    char ordner[] = "/tmp/qbctest-XXXXXX";
    if (!mkdtemp(ordner)) return 2;
    setenv("XDG_RUNTIME_DIR", ordner, 1);

    Satz saetze[2] = {{36000, 10.5f, 100}, {36001, 11.0f, 200}}, ziel[2];
    QB_Array array;
    QB_Variant variante;
    QB_SetzeArray(&array, saetze, 1, sizeof saetze, 0);
    QB_SetzeVariante(&variante, QB_VT_UI1, &array);
    PRUEFE(QB_ArrayBytes(&array) == 24);
    memset(ziel, 0, sizeof ziel);
    PRUEFE(FastTickDataAccess(&variante, ziel, 2) == QB_OK && ziel[1].volumen == 200);
    PRUEFE(FastTickDataAccess(&variante, ziel, 3) == QB_FEHLER_ZU_KURZ);
    PRUEFE(VariantToSingle(&variante, ziel, 6) == QB_OK);
    PRUEFE(ByteArrayToString(&variante, ziel, 24) == QB_OK);
    PRUEFE(FastTickDataCopy(saetze, 2, ziel, 2, 2) == QB_OK && ziel[0].sekunden == 36000);
    CopyMem(ziel, saetze, (int32_t)sizeof saetze);
    PRUEFE(ziel[1].kurs == 11.0f);

    const unsigned char eins[4] = {0x00, 0x00, 0x00, 0x81};
    const unsigned char lang[4] = {0x01, 0x02, 0x03, 0x04};
    PRUEFE(CVSMBF(eins) == 1.0);
    PRUEFE(StringToLong(lang) == 0x04030201);

    /* Header and one record: 5, 1.0, 1.0, 1.0 ... as MBF singles. */
    unsigned char tabelle[2 * 7 * 4];
    memset(tabelle, 0, sizeof tabelle);
    const unsigned char fuenf[4] = {0x00, 0x00, 0x20, 0x83};
    memcpy(tabelle + 7 * 4, fuenf, 4);
    for (int f = 1; f < 7; ++f) memcpy(tabelle + 7 * 4 + f * 4, eins, 4);
    int32_t o1[1], o2l[1];
    float o[6][1];
    PRUEFE(MSConvert4(tabelle, 2, 5, 5, o1, o2l, o[0], o[1]) == 0); /* 4-field records: another layout */
    PRUEFE(MSConvert5(tabelle, 1, 0, 9, o1, o[0], o[1], o[2], o[3]) == 0);
    PRUEFE(MSConvert6(tabelle, 1, 0, 9, o1, o[0], o[1], o[2], o[3], o[4]) == 0);
    PRUEFE(MSConvert7(tabelle, 2, 5, 5, o1, o[0], o[1], o[2], o[3], o[4], o[5]) == 1 && o1[0] == 5 &&
           o[5][0] == 1.0f);

    const unsigned char chart[15] = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    double datum[1];
    float a[1], b[1], c[1], d[1], e[1];
    datum[0] = 1;
    PRUEFE(WinChartImp1(1, 0, 0, 2, chart, 0.5f, datum, a) == 1 && a[0] == 5.0f);
    datum[0] = 1;
    PRUEFE(WinChartImp2(1, 1, 0, 2, chart, 1.0f, datum, a, b) == 1 && b[0] == QB_LEERWERT);
    datum[0] = 1;
    PRUEFE(WinChartImp3(1, 0, 0, 2, chart, 1.0f, datum, a, b, c, d, e) == 1 && e[0] == QB_LEERWERT);
    datum[0] = 1;
    PRUEFE(WinChartImp4(1, 0, 0, 2, chart, 1.0f, datum, a, b, c, d) == 1);

    int32_t teile[6] = {2005, 3, 15, 14, 30, 7}, zurueck[6];
    uint32_t stempel = 0;
    QB_BISStringToDate_t packe = BISStringToDate;
    QB_BISDateToString_t entpacke = BISDateToString;
    packe(&stempel, teile);
    PRUEFE(stempel == 3437759317u);
    entpacke(stempel, zurueck);
    PRUEFE(memcmp(teile, zurueck, sizeof teile) == 0);

    char puffer[8];
    int16_t anzahl = 1;
    PRUEFE(DDEGetTextBlock("Niemand", "Thema", "Item", puffer, sizeof puffer) == QB_DDE_VERBINDUNG);
    PRUEFE(DDEGetKursDaten("DAX", "Tage", puffer, &anzahl) == QB_DDE_VERBINDUNG && anzahl == 1);

    char dde[64];
    snprintf(dde, sizeof dde, "%s/vqx-dde", ordner);
    rmdir(dde);
    rmdir(ordner);
    return fehler;
}
