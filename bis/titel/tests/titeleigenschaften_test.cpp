// The title properties' rules without widgets: what the dialog shows of a
// title, the encoding of expiry and strike, the checks in their order and
// the write-back that keeps the title's place, files and subscription.
#include "bis/titel/titeleigenschaften.h"

#include <gtest/gtest.h>

#include "bis/markttiefe.h"
#include "bis/tests/bistest.h"
#include "platform/ansi.h"

namespace vqx::bis {
namespace {

using namespace BIS_VQXModul;

// The dialog's Handelsplatz field holds a position in Handelsplaetze(), not an HP_ID, so expected
// and entered places go through this lookup. An id that is not in the list gives -1.
int stelle(std::int32_t hp) {
    const auto& alle = Handelsplaetze();
    for (std::size_t i = 0; i < alle.size(); ++i)
        if (alle[i].HP_ID == hp) return static_cast<int>(i);
    return -1;
}

class TiteleigenschaftenTest : public test::BisUmgebung {
  protected:
    // The answer list starts empty, and the tests below show that a write-back then goes through
    // its question. A test that wants a refusal queues its own answer first.
    TiteleigenschaftenTest() {
        Hauptmodul::BaueHandelsplatzsammlung();
        antworten_.antworten = {};
    }
    // The dialog's fields for a title after the user's changes.
    Titelfelder felder(const clTitelDef& t) { return LeseTitelfelder(t, 2024); }
    // Forgets earlier message boxes first, so that letzteMeldung() and the count of fragen speak
    // of this one call only.
    bool uebernimm(const std::shared_ptr<clTitelDef>& t, Titelfelder f) {
        antworten_.fragen.clear();
        return UebernimmTitelfelder(t, f);
    }
    std::string letzteMeldung() const {
        return antworten_.fragen.empty() ? "" : antworten_.fragen.back().text;
    }
    // Picks the subscriptions out of everything sent since the test began and cuts the first 12
    // bytes, which leaves the request text. uebernimm() does not clear the sent messages, so
    // counts add up over several write-backs in one test.
    std::vector<std::string> abonnements() const {
        std::vector<std::string> r;
        for (const std::string& n : gesendet_->gesendet)
            if (BISNachrichtenkopf::lese(reinterpret_cast<const std::uint8_t*>(n.data()))
                    .Untercode == 16)
                r.push_back(n.substr(12));
        return r;
    }
};

TEST_F(TiteleigenschaftenTest, AnzeigeDesTitels) {
    auto aktie = registriere(titel(846959, 3, 0, 0, false, true, "Muster Motoren AG", "Aktien"));
    aktie->BackfillPrioritaet = 2;
    Titelfelder f = felder(*aktie);
    EXPECT_EQ(f.Name, "Muster Motoren AG");
    EXPECT_EQ(f.WKN, "846959");
    EXPECT_EQ(f.Ordner, "Aktien");
    EXPECT_EQ(f.Datei, ErmittleDateiname(*aktie, 1));
    EXPECT_EQ(f.Handelsplatz, stelle(3));
    EXPECT_EQ(f.Typ, 0);
    EXPECT_FALSE(f.MonatAktiv || f.JahrAktiv || f.BasisAktiv);
    EXPECT_TRUE(f.Markttiefe);
    EXPECT_EQ(f.Prioritaet, 2);

    // A put on EUREX: type, month, the year in this decade, the strike.
    auto put = titel(846959, 1, 4 * 12 + 12 + 120, 1234);
    // The code is year digit * 12 + month, with 120 on top for a put: 4 * 12 + 12 = 60 is December
    // of a year ending in 4, and 180 is the put. The 2024 passed by felder() supplies the decade.
    f = felder(*put);
    EXPECT_EQ(f.Typ, 3);
    EXPECT_EQ(f.Monat, "12");
    EXPECT_EQ(f.Jahr, "2024");
    EXPECT_EQ(f.Basis, "1234");
    EXPECT_TRUE(f.MonatAktiv && f.JahrAktiv && f.BasisAktiv);
    // A strike with decimals is shown as the strike field reads it back.
    put->ExpirePreis = Wert::doppel(12.5);
    EXPECT_EQ(felder(*put).Basis, "12.5");

    // A US code that is no future month letter leaves the type unselected.
    auto us = titel(4711, 45, static_cast<std::int16_t>('H' * 256 + '4'), 0);
    f = felder(*us);
    EXPECT_EQ(f.Typ, -1);
    // The US code holds two characters, the first times 256 plus the second: 72 * 256 + 52 = 18484
    // reads back as "H4".
    EXPECT_EQ(f.Monat, "H4");
    EXPECT_EQ(f.Jahr, "2024");
    // Choosing a type does not touch the Aktiv flags; SetzeFelderFuerTyp has to follow to work
    // them out from type and place.
    f.Typ = 1;
    SetzeFelderFuerTyp(f);
    EXPECT_TRUE(f.MonatAktiv);
    EXPECT_FALSE(f.JahrAktiv);  // US futures market
    EXPECT_FALSE(f.BasisAktiv);
}

TEST_F(TiteleigenschaftenTest, KodierungVonVerfallUndBasis) {
    // monat, jahr and basis are what the user types, verfall and preis the texts the title must
    // hold afterwards. March 2025 gives 5 * 12 + 3 = 63, the same formula for calls and futures.
    // "Z4" gives 90 * 256 + 52 = 23092, and "Z" alone is filled up with a blank: 90 * 256 + 32 =
    // 23072. A strike typed with a point keeps its decimals and is stored with a comma.
    struct Fall {
        const char* was;
        std::int32_t hp;
        int typ;
        const char *monat, *jahr, *basis;
        std::string verfall, preis;
    } faelle[] = {
        {"Future Dezember 2024", 1, 1, "12", "2024", "0", "60", "0"},
        {"Put Dezember 2024", 1, 3, "12", "2024", "12.5", "180", "12,5"},
        {"Call, Basis 12,5 liest 12", 1, 2, "3", "2025", "12,5", "63", "12"},
        {"US Z4", 45, 1, "Z4", "0", "0", "23092", "0"},
        {"US Z", 45, 1, "Z", "0", "0", "23072", "0"},
        {"Aktie", 3, 0, "0", "0", "0", "0", "0"},
    };
    std::int32_t wkn = 100;
    for (const Fall& fall : faelle) {
        // A fresh WKN for each row keeps the keys apart, so no row can be refused as a duplicate
        // of an earlier one.
        auto t = registriere(titel(++wkn, static_cast<std::int16_t>(fall.hp)));
        Titelfelder f = felder(*t);
        f.Typ = fall.typ;
        // The title was registered without expiry and strike, so the flags read from it belong to
        // that state. They must be set anew for the chosen type before the texts are entered.
        SetzeFelderFuerTyp(f);
        f.Monat = fall.monat;
        f.Jahr = fall.jahr;
        f.Basis = fall.basis;
        ASSERT_TRUE(uebernimm(t, f)) << fall.was << ": " << letzteMeldung();
        EXPECT_EQ(t->ExpireDatum.alsText(), fall.verfall) << fall.was;
        EXPECT_EQ(t->ExpirePreis.alsText(), fall.preis) << fall.was;
        // The key has to follow the codes. A write-back that changed expiry or strike but left the
        // old TitelID would fail here.
        EXPECT_EQ(t->TitelIDText(),
                  BildeTitelschluessel(wkn, static_cast<std::int16_t>(fall.hp),
                                       t->ExpireDatum.alsGanz16(), t->ExpirePreis.alsGanz16()))
            << fall.was;
    }
    // No type selected: the codes stay as they were.
    auto us = registriere(titel(4711, 45, static_cast<std::int16_t>('H' * 256 + '4'), 0));
    Titelfelder f = felder(*us);
    // This entry is accepted yet has no effect: with type -1 the expiry stays at 18484.
    f.Monat = "Q9";
    ASSERT_TRUE(uebernimm(us, f));
    EXPECT_EQ(us->ExpireDatum.alsGanz32(), 'H' * 256 + '4');
}

// The rows share one title: an accepted row changes it, and the next row starts from the fields as
// they then stand. A refused row must leave the key as it was.
TEST_F(TiteleigenschaftenTest, PruefungenInIhrerReihenfolge) {
    auto t = registriere(titel(846959, 1, 60, 0, false, false, "Future"));
    struct Fall {
        const char* wkn;
        const char* monat;
        const char* jahr;
        const char* name;
        bool jahrAktiv;
        const char* meldung;  // nullptr: accepted
    } faelle[] = {
        {"0012345", "12", "2024", "X", true, nullptr},
        {"0", "12", "2024", "X", true, nullptr},
        {"12345678", "12", "2024", "X", true, "Geben Sie für 'WKN' bitte einen gültigen Wert ein."},
        {"12a", "12", "2024", "X", true, "Geben Sie für 'WKN' bitte einen gültigen Wert ein."},
        {"1", "13", "2024", "X", true, "Geben Sie für 'Monat' bitte einen gültigen Wert ein."},
        {"1", "12", "1999", "X", true, "Geben Sie für 'Jahr' bitte einen gültigen Wert ein."},
        {"1", "12", "1999", "X", false, nullptr},
        {"1", "12", "9999", "X", true, nullptr},
        {"1", "12", "10000", "X", true, "Geben Sie für 'Jahr' bitte einen gültigen Wert ein."},
        {"1", "12", "1E300", "X", true, "Geben Sie für 'Jahr' bitte einen gültigen Wert ein."},
        // Only the last failing check is named.
        {"x", "13", "1999", "X", true, "Geben Sie für 'WKN' bitte einen gültigen Wert ein."},
        {"1", "13", "1999", "X", true, "Geben Sie für 'Monat' bitte einen gültigen Wert ein."},
        {"1", "12", "2024", "   ", true, "Geben Sie bitte auch einen Namen an."},
        {"1", "12", "2024", "  Mit Blanks", true, nullptr},
    };
    for (const Fall& fall : faelle) {
        Titelfelder f = felder(*t);
        f.WKN = fall.wkn;
        f.Monat = fall.monat;
        f.Jahr = fall.jahr;
        f.Name = fall.name;
        // Set after felder(), which would overwrite it. With the flag off, the year 1999 passes
        // although it is refused with the flag on.
        f.JahrAktiv = fall.jahrAktiv;
        const std::string vorher = t->TitelIDText();
        const bool ok = uebernimm(t, f);
        if (fall.meldung) {
            EXPECT_FALSE(ok) << fall.wkn;
            EXPECT_EQ(letzteMeldung(), fall.meldung) << fall.wkn;
            // One box even when several checks fail, and no question after a failed check.
            EXPECT_EQ(antworten_.fragen.size(), 1u) << fall.wkn;
            EXPECT_EQ(t->TitelIDText(), vorher) << fall.wkn;
        } else {
            EXPECT_TRUE(ok) << fall.wkn << ": " << letzteMeldung();
            // The number is stored without leading zeros: "0012345" becomes "12345". The name, by
            // contrast, keeps its leading blanks.
            EXPECT_EQ(t->WKN, std::to_string(std::stoi(fall.wkn))) << fall.wkn;
            EXPECT_EQ(t->Name, fall.name);
        }
    }
    // "Nein" on the question changes nothing.
    Titelfelder f = felder(*t);
    // The last accepted row left WKN 1, so the refused 777 must leave exactly that value.
    f.WKN = "777";
    antworten_.antworten = {meldung::ErgebnisNein};
    EXPECT_FALSE(uebernimm(t, f));
    EXPECT_EQ(t->WKN, "1");
}

TEST_F(TiteleigenschaftenTest, BasisOderVerfallUeber16BitWirdVorherAbgelehnt) {
    auto t = registriere(titel(846959, 1, 42 + 120, 1234, false, false, "Put"));
    // A snapshot of all the title's parameters, so that a partial write would show as well, not
    // just a changed strike.
    const Wert vorher = t->WriteAllPara();
    Titelfelder f = felder(*t);
    // The largest signed 16-bit value is 32767, so 40000 cannot go into the key.
    f.Basis = "40000";
    EXPECT_FALSE(uebernimm(t, f));
    EXPECT_EQ(letzteMeldung(), "Geben Sie für 'Basispreis' bitte einen gültigen Wert ein.");
    EXPECT_EQ(antworten_.fragen.size(), 1u);  // no question asked
    EXPECT_TRUE(t->WriteAllPara() == vorher);
    EXPECT_EQ(Titelsammlung.finde(t->TitelIDText()), t);
    EXPECT_TRUE(gesendet_->gesendet.empty());

    // A US month whose first character has a code above 127 does not fit either.
    auto us = registriere(titel(4711, 45, 23092, 0));
    f = felder(*us);
    // Without a type the month would not be encoded at all, as the "Q9" case shows. From code 128
    // on, the first character alone gives at least 128 * 256 = 32768, one more than 16 bits hold.
    f.Typ = 1;
    f.Monat = "Ä4";
    EXPECT_FALSE(uebernimm(us, f));
    EXPECT_EQ(letzteMeldung(),
              "Geben Sie für 'Monat (US-Terminmarkt!)' bitte einen gültigen Wert ein.");
    EXPECT_EQ(us->ExpireDatum.alsGanz32(), 23092);
}

TEST_F(TiteleigenschaftenTest, DoppelteVerbindungUndMarkttiefeOhneFelder) {
    auto a = registriere(titel(846959, 3, 0, 0, false, false, "A"));
    auto b = registriere(titel(716460, 3, 0, 0, false, false, "B"));
    Titelfelder f = felder(*b);
    f.WKN = "846959";
    f.Name = "B neu";
    EXPECT_FALSE(uebernimm(b, f));
    EXPECT_EQ(letzteMeldung(), "Ein Titel mit dieser Verbindungsinformation ist schon vorhanden!");
    // Not even the name may have changed: the duplicate is found before the first field is
    // written, and the key still leads to the other title.
    EXPECT_EQ(b->WKN, "716460");
    EXPECT_EQ(b->Name, "B");
    EXPECT_EQ(a->Name, "A");
    EXPECT_EQ(Titelsammlung.finde(BildeTitelschluessel(846959, 3, 0, 0)), a);

    // A precondition of the case below: if place 2 had depth fields, the refusal could not be
    // expected.
    ASSERT_EQ(Markttiefefelder(2), nullptr);
    f = felder(*b);
    f.Handelsplatz = stelle(2);
    f.Markttiefe = true;
    EXPECT_FALSE(uebernimm(b, f));
    EXPECT_EQ(letzteMeldung(), "Für diesen Handelsplatz steht keine Markttiefe zur Verfügung.");
    EXPECT_EQ(b->Handelsplatz.alsText(), "3");
}

TEST_F(TiteleigenschaftenTest, AktiverTitelBehaeltPlatzDateienUndWirdNeuAbonniert) {
    // The title under test stands between two others, so that removing it and adding it at the end
    // would be noticed.
    registriere(titel(716460, 3));
    auto t = registriere(titel(846959, 3, 0, 0, false, false, "Muster", "Aktien"));
    registriere(titel(723610, 2));
    SchreibeTick(1, *t, 50.0f, 100.0f, test::tagUm(10, 0, 0));
    const std::string datei = pfad(*t, 1);
    ASSERT_EQ(saetze(datei).size(), 1u);
    const std::string kennung = t->WKNIDText();
    // Clears the five header marks; the write-back is expected to set them again.
    for (std::int32_t k = 1; k <= 5; ++k) t->PruefeHeader(k, "", false);

    std::string zeile;
    Titelfelder f = felder(*t);
    f.Handelsplatz = stelle(2);  // FWB
    f.Prioritaet = 3;
    antworten_.fragen.clear();
    // Called directly for the sake of the callback, hence the clearing by hand above. The callback
    // notes the key it sees, which must already be the new one.
    ASSERT_TRUE(UebernimmTitelfelder(t, f, [&](const clTitelDef& x) { zeile = x.TitelIDText(); }));
    EXPECT_EQ(antworten_.fragen.size(), 1u);  // the question only

    const std::string neu = BildeTitelschluessel(846959, 2, 0, 0);
    EXPECT_EQ(t->TitelIDText(), neu);
    EXPECT_EQ(zeile, neu);
    EXPECT_EQ(t->BackfillPrioritaet, 3);
    ASSERT_EQ(Titelsammlung.Count(), 3u);
    EXPECT_EQ(Titelsammlung.reihe()[1], t);  // the same object in its place
    EXPECT_EQ(Titelsammlung.schluessel(1), neu);
    EXPECT_EQ(Titelsammlung.finde(neu), t);
    EXPECT_FALSE(Titelsammlung.finde(BildeTitelschluessel(846959, 3, 0, 0)));
    for (std::int32_t k = 1; k <= 5; ++k) EXPECT_TRUE(t->PruefeHeader(k, "")) << k;
    ASSERT_EQ(abonnements().size(), 1u);
    // The request names place, WKN, expiry and strike, so it must carry the new place 2 instead of
    // 3.
    EXPECT_EQ(abonnements()[0], zuAnsi(Anfragetext(1, "2,846959,0,0;")));

    // The files stay: the next tick goes into the same file.
    EXPECT_EQ(t->WKNIDText(), kennung);
    EXPECT_EQ(pfad(*t, 1), datei);
    SchreibeTick(1, *t, 51.0f, 100.0f, test::tagUm(10, 0, 5));
    EXPECT_EQ(saetze(datei).size(), 2u);
    EXPECT_TRUE(dateiExistiert(TitellistenPfad()));

    // An inactive title is re-keyed without a subscription.
    t->Aktiv(false);
    f = felder(*t);
    f.Handelsplatz = stelle(3);
    ASSERT_TRUE(uebernimm(t, f));
    // Still the one subscription from the first write-back, since the list covers the whole test.
    EXPECT_EQ(abonnements().size(), 1u);
    EXPECT_EQ(Titelsammlung.reihe()[1], t);
}

}  // namespace
}  // namespace vqx::bis
