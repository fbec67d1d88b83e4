#pragma once
// rec_ib's side of the tick-file library: its header builder and the writer
// and merge entry points for a title and price kind.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/tickfile/format.h"
#include "core/tickfile/merge.h"
#include "ib/kern/titelobjekt.h"

namespace vqx::IBModul {

// Fills the zero-filled header image for title and price kind: names, feed
// text, and the contract fields.
void BaueTickdateikopf(Tickdateikopf& kopf, clTitelobjekt& titel, std::int32_t kursart);
// Sets Quelle "IB", Kontrakt (eleven values joined by ";") and KursartName.
void SetzeKontraktfelder(Tickdateikopf& kopf, std::int16_t kursart, const clTitelobjekt& titel);

// Appends one tick of the title and price kind, stamped with now plus the
// title's time correction; price kind 5 carries the classified volume instead
// of `volumen`. With the account flag the tick goes into the account folder
// (KontenDatenSpeicherOrdner, when it holds at least 2 characters). A
// subscribed title's record goes through the junction of its file, and a
// trade is kept among the subscription's first ones (clTitelobjekt).
// Failures go to the status log.
void SchreibeTick(clTitelobjekt& titel, std::int32_t kursart, float kurs, float volumen,
                  bool konto);

// Merges back-filled records (ascending by time) into the title's tick file of
// the price kind, with the volume filter of that kind: stored records within
// the spans that returned data (empty: from the first new record to the last)
// are replaced. For a subscribed title the caller has cut history at the
// junction and put the spans into the time of the stored records (rec_ib's
// two roads stamp by two clocks, see datenpflegelauf.h): the merge takes both
// as given, every span (live records too), and the ticks that come meanwhile
// go in by time. Returns how many new records were written; `gescheitert`,
// when given, tells whether the merge failed (it was then undone or waits for
// its restore). `historieAbMs`: the instant the answers were asked from
// (merge.h, MergeZiel::historieAbMs; 0: not known). `stromVersatzVon/Bis`:
// the seconds history's stamps may stand after the stream's, `inTwsSekunden`:
// the stored records in the TWS's seconds (the book's), by which the merge
// reads the stream's stored records (MergeZiel::stromVersatzVon).
// `geplantBeiSaetzen`: the file's records when the seam's plan read them
// (LeseGespeicherte), where the merge looks for its start from (0: the end).
std::int32_t ArbeiteDatenEin(Fortschrittsanzeige& anzeige, clTitelobjekt& titel,
                             std::span<const Tickdatensatz> neu, std::int32_t kursart,
                             std::span<const Zeitspanne> spannen = {}, bool* gescheitert = nullptr,
                             std::int64_t historieAbMs = 0, std::int32_t stromVersatzVon = 0,
                             std::int32_t stromVersatzBis = 0,
                             std::span<const Tickdatensatz> inTwsSekunden = {}, bool stromBleibt = false,
                             std::int64_t geplantBeiSaetzen = 0);

// The book of the title's file of the price kind (trades, ask, bid; nullptr
// for others): which stored records stand in the TWS's seconds. Read from the
// file's side record the first time the program asks for that file; one that
// is damaged or another file's is not used, and a status line says so.
Uhrbuch* UhrbuchDerDatei(clTitelobjekt& titel, std::int32_t kursart);
// Before and after a merge: `stand`, the book as it then stands, goes to the
// side record of the file `UhrbuchDerDatei` read (a failure to the status log).
void SichereUhrbuch(clTitelobjekt& titel, std::int32_t kursart, const Uhrbuch& stand);

// The last of the title's stored trades the live road wrote (of the file's
// last 256 records, those the book does not hold as history); nullopt where
// none or the file cannot be read.
std::optional<Tickdatensatz> LetzterLiveHandel(clTitelobjekt& titel);

// The title's stored records of the price kind from the first one stamped at
// or after `von` (found as the merge finds where it rewrites, back from the
// end a block at a time: the file is in time order but for the few seconds
// its two clocks leave and where this PC's clock was set back; in the hour the
// clocks go back the first such record in the file, of the first pass where it
// holds one) to the last before
// `bis`, at most `hoechstens`; none where the file is missing or cannot be read.
// `ohneStrom`: the records of the title's stream at the file's end, as its
// junction knows them, are not read (a back-fill cut at the stream keeps
// them whatever their stamps).
// `zweiterDurchgang`: a `von` of that hour is read in its second pass where
// the file holds one (its stamps step back before the hour ends).
// `saetze`, where given, gets the number of records the file held as it was
// read, without the stream's left out (the first record from `von` is looked
// for back from there, and the merge looks so too: MergeZiel::suchendeSaetze).
// `vorDemSprung`: where the stretch that search lands in holds no record from
// `von` before the stream's (this PC's clock set back since by more: every
// stamp after it below `von`), read from the first such record of the last
// stretch before it that holds one (within an hour's stamps of `von`).
std::vector<Tickdatensatz> LeseGespeicherte(clTitelobjekt& titel, std::int32_t kursart, double von, double bis,
                                            std::size_t hoechstens, bool zweiterDurchgang = false,
                                            bool ohneStrom = false, std::int64_t* saetze = nullptr,
                                            bool vorDemSprung = false);

}  // namespace vqx::IBModul
