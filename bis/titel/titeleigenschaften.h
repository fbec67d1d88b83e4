#pragma once
// The rules of rec_bis's title properties without widgets: what the dialog
// shows of a title, which of month, year and strike the instrument type
// enables, the encoding of expiry and strike into the title's contract codes,
// the checks in their order and the write-back that keeps the title's place
// in the title collection. FrmTiteleigenschaften shows what this holds.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vqx::bis {

class clTitelDef;

inline constexpr std::array<const char*, 4> Titeltypen = {"Aktie/Sonstige", "Future", "Call-Option",
                                                          "Put-Option"};

// The US futures exchanges, whose expiry is a two-character month code.
bool IstUSTerminmarkt(std::int32_t handelsplatz);

// What the dialog's controls hold.
struct Titelfelder {
    std::string Name, WKN, Ordner, Datei;
    int Handelsplatz = -1;  // position in the venue list (LHandelsplatz); -1: none selected
    int Typ = -1;           // LTyp: 0 to 3; -1: none selected
    std::string Monat = "0", Jahr = "0", Basis = "0";
    bool MonatAktiv = true, JahrAktiv = true, BasisAktiv = true;
    bool Format256 = false;
    bool Markttiefe = false;
    int Prioritaet = 0;  // -5 to 5
};

// The venue of list position `index` (HP_ID); nullopt-like -1 for none.
std::int32_t HandelsplatzAnStelle(int index);

// ShowTitelPara: the controls filled from the title; `jahr` is the current
// year (a one-digit contract year lies in its decade).
Titelfelder LeseTitelfelder(const clTitelDef& titel, int jahr);
// LTyp's Click: month, year and strike enabled for the type and the venue
// selected now.
void SetzeFelderFuerTyp(Titelfelder& f);

// Okay: checks (messages through ZeigeMeldung), the question, then the
// write-back into `AktTitel` (re-keyed in place, subscribed again when
// active, headers checked again, `zeile` told, title list saved). True when
// the dialog may close with "OK"; false: it stays open and nothing changed.
bool UebernimmTitelfelder(const std::shared_ptr<clTitelDef>& AktTitel, const Titelfelder& f,
                          const std::function<void(const clTitelDef&)>& zeile = {});

}  // namespace vqx::bis
