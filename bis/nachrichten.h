#pragma once
// The b.i.s slot messages, both directions: the 12-byte header of every
// message and each payload rec_bis builds or reads. All numbers are
// little-endian; text is Windows-1252. Readers take what the server sent and
// never read beyond the bytes received.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vqx::bis {

namespace slot {
inline constexpr std::int16_t Anfragen = 0;      // subscriptions, course lists
inline constexpr std::int16_t Startanfrage = 1;  // open only around the start-up request
inline constexpr std::int16_t Historie = 2;      // tick-history requests
inline constexpr std::int16_t Eigener = 26;      // every answer and every quote arrives here
}  // namespace slot

namespace nachrichtentyp {
inline constexpr std::int16_t Historie = 19;
inline constexpr std::int16_t Kurse = 33;
inline constexpr std::int16_t Anfrage = 39;  // subscription (16) and course list (12)
inline constexpr std::int16_t Suche = 50;
inline constexpr std::int16_t Start = 3006;
inline constexpr std::int16_t Neuinitialisierung = 23100;
}  // namespace nachrichtentyp

namespace untercode {
inline constexpr std::int32_t Kursliste = 12;
inline constexpr std::int32_t Suche13 = 13;
inline constexpr std::int32_t Suche14 = 14;
inline constexpr std::int32_t Historienanfrage = 15;
inline constexpr std::int32_t Abonnement = 16;
}  // namespace untercode

inline constexpr std::int32_t Kopflaenge = 12;
inline constexpr std::int32_t Pufferlaenge = 65536;    // a receive buffer
inline constexpr std::int32_t HoechsteLaenge = 65535;  // the longest message

struct BISNachrichtenkopf {
    std::int16_t Antwortslot = 0;
    std::int32_t Reserviert = 0;
    std::int32_t Untercode = 0;
    std::int16_t Nachrichtentyp = 0;

    void schreibeNach(std::uint8_t* ziel) const;                // 12 bytes
    static BISNachrichtenkopf lese(const std::uint8_t* daten);  // 12 bytes
};

// Header and payload as one message.
std::vector<std::uint8_t> baueNachricht(const BISNachrichtenkopf& kopf, std::string_view nutzlast);

// ---- quote records (type 33) ------------------------------------------------

inline constexpr std::int32_t Kurssatzlaenge = 109;
inline constexpr std::int32_t Schluessellaenge = 25;
inline constexpr std::int32_t Datenlaenge = 84;

// The key part of a quote record. The server's fields are read as signed
// numbers of their width, the way every title key is written.
struct BISSchluessel {
    std::int16_t Feldnummer = 0;  // venue or one of its depth fields
    std::int32_t SymbolNr = 0;
    std::int16_t Kontraktcode1 = 0;
    std::int16_t Kontraktcode2 = 0;

    void schreibeNach(std::uint8_t* ziel) const;  // 25 bytes, unused bytes 0
    static BISSchluessel lese(const std::uint8_t* daten);
};

// The data part: 21 single floats; exactly -1.0 marks a field not sent.
struct BISKursdaten {
    static constexpr int Letzter = 7;
    static constexpr int Uhrzeit = 8;  // HHMMSS as a number
    static constexpr int Umsatz = 10;
    static constexpr int Gesamtumsatz = 11;
    static constexpr int Geld = 12;
    static constexpr int GeldVolumen = 13;
    static constexpr int Brief = 14;
    static constexpr int BriefVolumen = 15;
    static constexpr int OffeneKontrakte = 18;

    std::array<float, 21> wert{};

    float& operator[](int i) { return wert[static_cast<std::size_t>(i)]; }
    float operator[](int i) const { return wert[static_cast<std::size_t>(i)]; }

    static BISKursdaten leer();                   // every field -1.0 (nothing sent)
    void schreibeNach(std::uint8_t* ziel) const;  // 84 bytes
    static BISKursdaten lese(const std::uint8_t* daten);
};

inline constexpr float NichtGesendet = -1.0f;

// A depth field of the server: the base venue whose depth it carries and
// the level 1 to 9; nullopt for any other field number (a venue of its own).
struct Tiefenfeld {
    std::int16_t basis = 0;
    std::int16_t ebene = 0;
};
std::optional<Tiefenfeld> TiefenfeldZuordnung(std::int16_t feld);

// Whole records a type-33 message of `laenge` bytes holds; a partial last
// record is not one.
std::int32_t Kurssatzanzahl(std::int32_t laenge);

// A type-33 message of the given records (the simulated server, tests).
std::vector<std::uint8_t> baueKursnachricht(
    std::int16_t antwortslot, const std::vector<std::pair<BISSchluessel, BISKursdaten>>& saetze);

// ---- requests to the server -------------------------------------------------

// The start-up request (type 3006 on slot 1): 16 bytes.
std::array<std::uint8_t, 16> Startanfrage(std::int16_t eigenerSlot);

// The text of a subscription or course-list request: "18," n ";", the
// entries (each ending in ";"), a backslash, the digit zero and a 0 byte.
std::string Anfragetext(std::int32_t n, std::string_view eintraege);

// A request text taken apart (the simulated server): n and the entries, each
// split at ",". nullopt when the text is not of that form.
struct Anfrageinhalt {
    std::int32_t n = 0;
    std::vector<std::vector<std::string>> eintraege;
};
std::optional<Anfrageinhalt> leseAnfragetext(std::string_view text);

// ---- tick history (type 19) -------------------------------------------------

// The request text: "1;" venue ";" symbol ";" code 1 ";" code 2 ";" the start
// as a signed decimal of the packed time stamp ";-1" and the terminator.
std::string Historienanfragetext(std::string_view handelsplatz, std::string_view wkn,
                                 std::string_view kontraktcode1, std::string_view kontraktcode2,
                                 std::uint32_t ab);

struct Historienanfrage {
    std::int16_t Handelsplatz = 0;
    std::int32_t SymbolNr = 0;
    std::int16_t Kontraktcode1 = 0;
    std::int16_t Kontraktcode2 = 0;
    std::uint32_t Ab = 0;
};
std::optional<Historienanfrage> leseHistorienanfrage(std::string_view text);

struct BISTickhistoriensatz {
    std::uint32_t Zeitstempel = 0;
    float Kurs = -1;  // negative: no trade
    float Umsatz = -1;
    float Gesamtumsatz = -1;  // below -1: open interest, negated
    float Geld = -1;          // -1: nothing; above 0: price; else a volume, negated
    float Brief = -1;
};
inline constexpr std::int32_t Historiensatzlaenge = 24;
inline constexpr std::int32_t Historienkopf = 25;  // records start here

struct BISTickhistorie {
    std::uint8_t Fortsetzung = 0;
    std::int16_t Handelsplatz = 0;
    std::int32_t SymbolNr = 0;
    std::int16_t Kontraktcode1 = 0;
    std::int16_t Kontraktcode2 = 0;
    std::uint16_t Satzanzahl = 0;              // as the server claims it
    std::vector<BISTickhistoriensatz> saetze;  // the records within the bytes received
};

// nullopt when the message is too short for the answer's head.
std::optional<BISTickhistorie> leseTickhistorie(const std::uint8_t* puffer, std::int32_t laenge);
// Writes Satzanzahl as given (a test may claim more than it sends).
std::vector<std::uint8_t> baueTickhistorie(std::int16_t antwortslot, std::int32_t untercode,
                                           const BISTickhistorie& antwort);

// ---- course lists ("*.scr", requests and answers of type 39/12) ---------------

struct Kurslisteneintrag {
    std::int16_t Handelsplatz = 0;
    std::int32_t WKN = 0;
    std::int16_t Verfallcode = 0;  // first contract code
    std::int16_t Preiscode = 0;    // second contract code
};

struct Kurslistendatei {
    std::int16_t Version = 0;
    std::int32_t Anzahl = 0;
    std::vector<Kurslisteneintrag> eintraege;
};
inline constexpr std::int16_t KurslistenMindestversion = 5007;

// nullopt for a file the request cannot be built from: shorter than 7 bytes,
// a version below 5007, no entries, or fewer bytes than its entries need.
std::optional<Kurslistendatei> leseKurslistendatei(std::string_view bytes);
std::string schreibeKurslistendatei(const Kurslistendatei& datei);  // tests
// The request text: each entry as venue "," WKN "," price code "," expiry
// code ";". nullopt when the message would be longer than 65535 bytes.
std::optional<std::string> Kurslistenanfragetext(const Kurslistendatei& datei);

struct Kurslistenzeile {
    BISSchluessel schluessel;  // Feldnummer: the venue
    std::string symbol;        // up to 9 characters
    BISKursdaten daten = BISKursdaten::leer();
    std::string name;  // up to 40 characters shown; 41 without a 0 byte
};
inline constexpr std::int32_t Kurslistenzeilenlaenge = 150;
inline constexpr std::int32_t Kurslistenkopf = 18;

// The rows of a course-list answer; nullopt when the count at byte 12 does
// not match the length or its rows do not fit in it.
std::optional<std::vector<Kurslistenzeile>> leseKurslistenantwort(const std::uint8_t* puffer,
                                                                  std::int32_t laenge);
std::vector<std::uint8_t> baueKurslistenantwort(std::int16_t antwortslot,
                                                const std::vector<Kurslistenzeile>& zeilen);

// ---- search answers (type 50) -------------------------------------------------

struct Suchergebniszeile {
    std::int16_t Handelsplatz = 0;
    std::int32_t WKN = 0;
    std::string symbol;
    std::string name;
};
inline constexpr std::int32_t Suchzeilenlaenge = 62;

// The whole records from their start (byte 18 for sub-code 14, else 14).
std::vector<Suchergebniszeile> leseSuchantwort(const std::uint8_t* puffer, std::int32_t laenge,
                                               bool ab18);
std::vector<std::uint8_t> baueSuchantwort(std::int16_t antwortslot, std::int32_t untercode,
                                          const std::vector<Suchergebniszeile>& zeilen);

}  // namespace vqx::bis
