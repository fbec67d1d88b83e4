// rec_vodidaz's title manager over the shared window: the list and its
// catalogue filter, switching recording (the host's keys spared), the edit
// (commands, re-keying, header bytes), the viewer on a title without a
// file, deleting, the edit dialog's checks and the tick-file chooser.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "core/tickfile/format.h"
#include "feedlink/kodierer.h"
#include "formulare/tests/modalhilfe.h"
#include "platform/ereignisse.h"
#include "recorder/FrmPNWRealtimeTitel.h"
#include "recorder/anbindung.h"
#include "recorder/frmTitelverwaltung.h"
#include "recorder/titelverwaltung.h"
#include "vodidaz/hauptfensterlogik.h"
#include "vodidaz/markttiefe.h"
#include "vodidaz/tests/vodidaztest.h"
#include "vodidaz/titel/aufzeichnung.h"
#include "vodidaz/titel/bearbeitung.h"
#include "vodidaz/titel/frmTitelBearbeiten.h"
#include "vodidaz/titel/verwaltung.h"
#include "vodidaz/titel/vodidaztitelbestand.h"

namespace vqx::vodidaz::test {
namespace {

// A view that keeps the last count it is given; each call replaces the one before, nothing is
// summed.
struct VerwaltungZaehlansicht : Vodidaz_HauptfensterAnsicht {
    double ticks = 0;
    void ZeigeTickzahl(double n) override { ticks = n; }
};

// Fixture for the manager window, the edit and the tick-file chooser. The titles, catalogues and
// settings they work on are shared module state, so a test sets these up first and opens the
// window afterwards. Commands, message answers and shown files are recorded for the checks.
class VodidazVerwaltung : public VodidazTest {
  protected:
    // The hook captures this fixture, so it must not outlive it; the destructor takes it out
    // again.
    VodidazVerwaltung() {
        M::Kataloge.fuegeAn("Test");
        IBModul::ShowDateninspektor = [this](const std::string& datei, QWidget*) { gezeigt.push_back(datei); };
    }
    // Resetting Verwaltung also drops a ZeigeEinstellungen that a test has set, so the next test
    // does not inherit an enabled settings button.
    ~VodidazVerwaltung() override {
        IBModul::ShowDateninspektor = nullptr;
        Verwaltung = {};
    }

    // Opens the window as the program would, without showing it. The list and the stored catalogue
    // choice are in place when this returns, so titles and OrdnerIndex have to be written before
    // the call.
    std::unique_ptr<frmTitelverwaltung> fenster() {
        auto f = std::make_unique<frmTitelverwaltung>(VodidazTitel(), nullptr, VodidazVerwaltungsausgabe());
        RichteTitelverwaltungEin(*f);
        return f;
    }
    // Makes the selection exactly these rows by clearing the old one first. Rows count from 0 and
    // must exist, as topLevelItem gives null beyond the end and the result is used unchecked.
    static void markiere(frmTitelverwaltung& f, std::initializer_list<int> zeilen) {
        f.lTitelliste->clearSelection();
        for (int z : zeilen) f.lTitelliste->topLevelItem(z)->setSelected(true);
    }
    static std::vector<std::string> spalte(frmTitelverwaltung& f, int s) {
        std::vector<std::string> r;
        for (int i = 0; i < f.lTitelliste->topLevelItemCount(); ++i)
            r.push_back(f.lTitelliste->topLevelItem(i)->text(s).toStdString());
        return r;
    }
    // The edit and the viewer take a number instead of the key string. It is looked up under the
    // key the title has at the time of the call.
    std::int32_t idVon(const clTitelobjekt& t) { return VodidazTitel().IdVonSchluessel(t.ID); }
    // A file of the title and kind: a header of this edition and `saetze` records.
    std::string legeAn(clTitelobjekt& t, std::int32_t k, int saetze) {
        Tickdateikopf kopf;
        M::BaueTickdateikopf(kopf, t, k);
        const auto b = kopf.alsBytes();
        std::string inhalt(b.begin(), b.end());
        // Prices rise by one per record so that records can be told apart: three records hold 10,
        // 11 and 12, each with volume 1.
        for (int i = 0; i < saetze; ++i) {
            const auto s = Tickdatensatz{46083.5, 10.f + static_cast<float>(i), 1.f}.alsBytes();
            inhalt.append(s.begin(), s.end());
        }
        const std::string pfad = tickpfad(t, k);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_TRUE(schreibeAtomar(pfad, inhalt));
        return pfad;
    }

    // Paths handed to the viewer, in call order; empty means that no viewer was opened.
    std::vector<std::string> gezeigt;
};

TEST_F(VodidazVerwaltung, ListsTitlesOfTheChosenCatalogueInAnyCaseWithTheirNames) {
    // The fixture's own "Test" would be a further entry and upset the count and positions checked
    // below.
    M::Kataloge.leere();
    M::Kataloge.fuegeAn("Zeta");
    M::Kataloge.fuegeAn("Aktien");
    auto a = titel("SAP", 1, 213);
    a->Katalog = "AKTIEN";
    a->FullName = "SAP SE";
    auto b = titel("SIE", 1, 213, false);
    b->Katalog = "aktien";
    auto c = titel("BAS", 1, 213);
    c->Katalog = "Zeta";
    c->BidAsk = true;
    // Written in lower case on purpose: the stored choice must still find the catalogue "Aktien".
    ASSERT_TRUE(M::Schreibe("Titelverwaltung", "OrdnerIndex", "aktien"));
    auto f = fenster();
    // The catalogues in their own order, after "Alle Titel"; the stored one chosen.
    ASSERT_EQ(f->LOrdner->count(), 3);
    // "Zeta" was added first and stays first, so the box is not sorted by name.
    EXPECT_EQ(f->LOrdner->itemText(1).toStdString(), "Zeta");
    EXPECT_EQ(f->LOrdner->currentText().toStdString(), "Aktien");
    // A title with a full name shows it with the base file name in brackets; one without shows the
    // base file name alone. "Zeta" holds BAS, which is therefore filtered out.
    EXPECT_EQ(spalte(*f, 1), (std::vector<std::string>{"SAP SE (SAP@XETRA_Stocks)", "SIE@XETRA_Stocks"}));
    f->LOrdner->setCurrentIndex(0);
    f->LOrdner_Click();
    EXPECT_EQ(spalte(*f, 2), (std::vector<std::string>{"SAP", "SIE", "BAS"}));
    EXPECT_EQ(spalte(*f, 3), (std::vector<std::string>(3, "XETRA")));
    // The state is stored in the first column's user data: 1 for a title that is off, 2 for one
    // recording, 3 for one recording with BidAsk.
    const std::vector<int> symbole = {f->lTitelliste->topLevelItem(0)->data(0, Qt::UserRole).toInt(),
                                      f->lTitelliste->topLevelItem(1)->data(0, Qt::UserRole).toInt(),
                                      f->lTitelliste->topLevelItem(2)->data(0, Qt::UserRole).toInt()};
    EXPECT_EQ(symbole, (std::vector<int>{2, 1, 3}));
    // The window is destroyed before the settings are read, so the checks see what the next
    // opening would find.
    f.reset();
    EXPECT_EQ(M::Lese("Titelverwaltung", "OrdnerIndex", "?"), "Alle Titel");
    // No placement kept.
    EXPECT_EQ(M::Lese("VQX-IB-Titelverwaltung", "Breite", "keine"), "keine");
}

TEST_F(VodidazVerwaltung, WithoutTitlesOnlyFourControlsAreUsable) {
    // Set before the window is built; the body can be empty because the button is only checked for
    // being enabled and is not clicked.
    Verwaltung.ZeigeEinstellungen = [](QWidget*) {};
    auto f = fenster();
    for (QPushButton* b : {f->btnAktivierenBidAsk, f->btnBearbeiten, f->btnDateninspektor, f->btnDeaktivieren,
                           f->btnLöschen, f->btnDatenpflege, f->btnRealAktivieren})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(f->LOrdner->isEnabled());
    EXPECT_TRUE(f->btnEinstellungen->isEnabled());
    EXPECT_TRUE(f->Hilfe->isEnabled());
    EXPECT_TRUE(f->Okay->isEnabled());
    // isHidden and not isVisible: the window is never shown, so isVisible would be false for every
    // control, while isHidden is true only for those hidden themselves.
    EXPECT_TRUE(f->btnKatalog->isHidden());
    EXPECT_TRUE(f->btnKontrakte->isHidden());
}

TEST_F(VodidazVerwaltung, SwitchingSparesTheHostsKeysAndARefusedRequestLeavesTheTitleOff) {
    auto gehalten = titel("SAP", 1, 213);
    auto aktiv = titel("SIE", 1, 213);
    auto aus = titel("BAS", 1, 213, false);
    // A depth entry under SAP's key stands for the host still using that subscription.
    M::Markttiefentitel.fuegeAn(gehalten->ID, std::make_shared<clLevelIITitel>());
    auto f = fenster();
    markiere(*f, {0, 1, 2});
    f->btnDeaktivieren->click();
    // Three rows are marked but one command goes out: SAP's key is held by the depth entry and BAS
    // was off already. All three titles still end up off.
    EXPECT_EQ(kommandos, (std::vector<std::string>{"symbolrequest /symbol=SIE /mkt=213 /sec=1 /deactreal"}));
    EXPECT_FALSE(gehalten->Aktiv() || aktiv->Aktiv() || aus->Aktiv());
    kommandos.clear();
    f->btnAktivierenBidAsk->click();
    // Switching on has no such exception: the held SAP is requested as well, and the commands
    // follow the order of the rows.
    EXPECT_EQ(kommandos.size(), 3u);
    EXPECT_EQ(kommandos.back(), "symbolrequest /symbol=BAS /mkt=213 /sec=1 /actreal /flt");
    EXPECT_TRUE(aus->Aktiv() && aus->BidAsk);
    EXPECT_EQ(f->lTitelliste->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 3);
    // A request that is not taken (a symbol with a blank is never sent).
    aus->Symbol = "B S";
    // Only Symbol was altered, not the ID, so the row still leads to its title. The title was
    // recording with BidAsk until now, so the checks below show that the refusal clears both
    // flags.
    markiere(*f, {2});
    f->btnRealAktivieren->click();
    EXPECT_FALSE(aus->Aktiv());
    EXPECT_FALSE(aus->BidAsk);
    EXPECT_EQ(f->lTitelliste->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 1);
    M::Markttiefentitel.leere();
}

TEST_F(VodidazVerwaltung, AnUnchangedEditTouchesNoFileAndSendsNothing) {
    auto t = titel("SAP", 1, 213);
    const std::string pfad = legeAn(*t, kursart::Bezahlt, 2);
    const auto vorher = leseDatei(pfad);
    // A depth volume other than the default, to show below that the edit sets it back to -1.
    t->SetMTVolume(false, 1, 50);
    // The title's own Typ is passed back, so symbol, market and type all match and the key stays
    // SAP@1@213.
    Titelbearbeitung neu{"SAP", "XETRA", t->Typ, true, "-90", false};
    // The result is an optional message: empty means the edit was taken, a text is the reason for
    // refusing it.
    EXPECT_FALSE(UebernehmeTitelbearbeitung(idVon(*t), neu));
    EXPECT_TRUE(kommandos.empty());
    EXPECT_EQ(leseDatei(pfad), vorher);
    EXPECT_TRUE(t->UseMarkttiefe);
    // Unchanged identifiers do not stop the other values from being taken over: the typed "-90" is
    // on the title and comes back as -90 seconds.
    EXPECT_EQ(vqx::titel::TageInSekunden(t->ZeitKorrektur), -90);
    EXPECT_EQ(t->GetMTVol(false, 1), -1);
}

// Five file situations are set up for one edit: a valid file, one too short, one without the
// identification, a depth file and a kind with no file. Only the first may change, and only in its
// contract bytes.
TEST_F(VodidazVerwaltung, AChangedSymbolMovesTheSubscriptionAndTheKeyAndRewritesOnlyTheContractBytes) {
    auto t = titel("SAP", 1, 213);
    auto anderer = titel("SIE", 1, 213);  // marked too in the manager: untouched
    const std::string bezahlt = legeAn(*t, kursart::Bezahlt, 3);
    const std::string brief = tickpfad(*t, kursart::Brief);
    // The contract bytes start at offset 556, so a file of 500 bytes does not even reach them.
    ASSERT_TRUE(schreibeAtomar(brief, std::string(500, 'x')));  // short
    const std::string geld = tickpfad(*t, kursart::Geld);
    // Long enough to hold the contract bytes, so only the missing identification keeps it from
    // being rewritten.
    ASSERT_TRUE(schreibeAtomar(geld, std::string(900, 'y')));  // no magic
    const std::string tiefe = legeAn(*t, kursart::GeldTiefe(1), 1);
    const auto tiefeVorher = leseDatei(tiefe);
    const std::string bezahltVorher = *leseDatei(bezahlt);

    // The blanks around the symbol are cut off before the key is formed: " SAPX " on Mumbai,
    // market 139, becomes SAPX@1@139.
    Titelbearbeitung neu{" SAPX ", "Mumbai", t->Typ, false, "0", true};
    EXPECT_FALSE(UebernehmeTitelbearbeitung(idVon(*t), neu));
    // The old subscription is ended under the old identifiers before the new one is requested;
    // after the re-keying the old symbol and market would no longer be on the title.
    EXPECT_EQ(kommandos, (std::vector<std::string>{"symbolrequest /symbol=SAP /mkt=213 /sec=1 /deactreal",
                                                   "symbolrequest /symbol=SAPX /mkt=139 /sec=1 /actreal /flt"}));
    EXPECT_EQ(t->ID, "SAPX@1@139");
    EXPECT_EQ(M::Titel.finde("SAPX@1@139"), t);
    EXPECT_FALSE(M::Titel.finde("SAP@1@213"));
    EXPECT_TRUE(anderer->Aktiv());

    std::string erwartet = bezahltVorher;
    // The two fields adjoin: 10 bytes from 556, then 100 from 566. Both are padded with blanks to
    // full width ("SAPX@1@139" is 10 characters plus 90 blanks), so the records behind them keep
    // their offsets.
    erwartet.replace(556, 10, "Vodidaz   ");
    erwartet.replace(566, 100, "SAPX@1@139" + std::string(90, ' '));
    EXPECT_EQ(*leseDatei(bezahlt), erwartet);
    EXPECT_EQ(*leseDatei(brief), std::string(500, 'x'));
    EXPECT_EQ(*leseDatei(geld), std::string(900, 'y'));
    // A kind that had no file must not get one through the edit.
    EXPECT_FALSE(dateiExistiert(tickpfad(*t, kursart::BAVolumen)));
    EXPECT_EQ(leseDatei(tiefe), tiefeVorher);

    // A trade under the new identifiers finds the title and goes on into its file.
    VerwaltungZaehlansicht ansicht;
    Vodidaz_HauptfensterLogik logik{ansicht};
    // The last two values are type 1 and market 139, which with the symbol SAPX give the new key.
    feedlink::Marktblock m(1, 1, 1, 139);
    m.symbol("SAPX");
    m.bruch(2, feedlink::BruchAus(12.5, 2));
    m.ganz(3, 40);
    logik.WerteKursAus(dekodiere(m.bytes()), true);
    // Read through the path taken before the edit: new identifiers do not rename the file, so the
    // three old records are followed by the new trade as the fourth.
    const auto s = saetze(bezahlt);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s.back().Kurs, 12.5f);
    EXPECT_EQ(s.back().Volumen, 40.f);
}

TEST_F(VodidazVerwaltung, AnEditToAnotherTitlesKeyIsRefusedAndChangesNothing) {
    auto t = titel("SAP", 1, 213);
    titel("SIE", 1, 213);
    // "sie" differs from the other title's symbol only in case, and keys are compared without
    // regard to case. The remaining values differ from the title's too, so a partly applied edit
    // would show.
    Titelbearbeitung neu{"sie", "XETRA", t->Typ, true, "5", true};
    const auto meldung = UebernehmeTitelbearbeitung(idVon(*t), neu);
    ASSERT_TRUE(meldung);
    EXPECT_EQ(*meldung, "Ein Titel mit denselben Verbindungsinformationen ist bereits vorhanden!");
    EXPECT_TRUE(kommandos.empty());
    EXPECT_EQ(t->ID, "SAP@1@213");
    EXPECT_EQ(t->Symbol, "SAP");
    EXPECT_FALSE(t->UseMarkttiefe);
    EXPECT_TRUE(t->Aktiv());
}

TEST_F(VodidazVerwaltung, TheViewerOnATitleWithoutFileKeepsTheEmptyFileOnNo) {
    auto t = titel("SAP", 1, 213);
    auto f = fenster();
    const std::string pfad = tickpfad(*t, kursart::Brief);
    antworten.antworten = {meldung::ErgebnisNein};
    f->ZeigeKursdaten(kursart::Brief, QString::number(idVon(*t)));
    // Compared with an optional holding 0, so that a missing file would fail the check and only an
    // existing empty one passes.
    EXPECT_EQ(dateiGroesse(pfad), std::optional<std::uint64_t>(0));
    EXPECT_TRUE(gezeigt.empty());
    antworten.antworten = {meldung::ErgebnisJa};
    // The empty file left by the first call still counts as no data, so the question comes again;
    // with Ja the file gets just its header and is then shown.
    f->ZeigeKursdaten(kursart::Brief, QString::number(idVon(*t)));
    Tickdateikopf kopf;
    M::BaueTickdateikopf(kopf, *t, kursart::Brief);
    const auto b = kopf.alsBytes();
    EXPECT_EQ(*leseDatei(pfad), std::string(b.begin(), b.end()));
    EXPECT_EQ(gezeigt, std::vector<std::string>{pfad});
    EXPECT_EQ(antworten.fragen.back().text,
              "Dieser Titel enthält noch keine Daten! Soll die Datendatei jetzt angelegt werden?");
}

TEST_F(VodidazVerwaltung, DeletingAllOfACatalogueRemovesItOnNoAndSparesTheHostsKey) {
    M::Kataloge.fuegeAn("Alt");
    auto gehalten = titel("SAP", 1, 213);
    auto aktiv = titel("SIE", 1, 213);
    auto aus = titel("BAS", 1, 213, false);
    for (auto& t : {gehalten, aktiv, aus}) t->Katalog = "alt";
    M::Markttiefentitel.fuegeAn(gehalten->ID, std::make_shared<clLevelIITitel>());
    const std::string datei = legeAn(*aktiv, kursart::Bezahlt, 1);
    ASSERT_TRUE(M::Schreibe("Titelverwaltung", "OrdnerIndex", "Alt"));
    auto f = fenster();
    ASSERT_EQ(f->lTitelliste->topLevelItemCount(), 3);
    markiere(*f, {0, 1, 2});
    // Ja deletes the titles. The Nein goes to a second question, and it is this answer after which
    // the catalogue is gone.
    antworten.antworten = {meldung::ErgebnisJa, meldung::ErgebnisNein};
    f->btnLöschen->click();
    ASSERT_EQ(antworten.fragen.size(), 2u);
    // The 59 are bytes, not characters: the sentence has 58 characters and its "ö" takes two bytes
    // in UTF-8. Text after it is not compared.
    EXPECT_EQ(antworten.fragen[0].text.substr(0, 59), "Sollen die markierten Titel aus der Liste gelöscht werden?");
    // Only SIE needs a command, as SAP is held and BAS was off. Unlike switching off, deleting
    // sends the command with /flt.
    EXPECT_EQ(kommandos, (std::vector<std::string>{"symbolrequest /symbol=SIE /mkt=213 /sec=1 /deactreal /flt"}));
    EXPECT_EQ(M::Titel.Count(), 0u);
    EXPECT_FALSE(M::Kataloge.enthaelt("Alt"));
    EXPECT_EQ(f->LOrdner->currentText().toStdString(), "Alt");  // gone at the next opening
    // Deleting takes the title out of the list but leaves its recorded data on disk.
    EXPECT_TRUE(dateiExistiert(datei));
    M::Markttiefentitel.leere();
}

TEST_F(VodidazVerwaltung, MaintenanceAndRecordingOptions) {
    titel("SAP", 1, 213);
    auto f = fenster();
    f->btnDatenpflege->click();
    ASSERT_EQ(antworten.fragen.size(), 1u);
    EXPECT_EQ(antworten.fragen[0].text, "Eine Datenpflege steht für Vodidaz derzeit nicht zur Verfügung.");
    // The typed 7 is not kept: the running option and the stored setting both become 10. The
    // second value, the only false one, is stored as "0" under VodidazAndere.
    UebernehmeAufzeichnungsoptionen({true, false, true, true, "7"});
    EXPECT_EQ(M::Optionen.BFTimeOut, 10);
    EXPECT_EQ(M::Lese("UmsatzFilter", "VodidazBezahlt", ""), "1");
    EXPECT_EQ(M::Lese("UmsatzFilter", "VodidazAndere", ""), "0");
    EXPECT_EQ(M::Lese("Optionen", "Markttiefe", ""), "1");
    EXPECT_EQ(M::Lese("Optionen", "BFTimeOut", ""), "10");
}

TEST_F(VodidazVerwaltung, EditDialogChecksTheCorrectionAndAsksOnlyForChangedIdentifiers) {
    struct Fall {
        const char* text;
        bool aendern;
        std::deque<int> antworten;
        const char* meldung;  // the last message, "" for none
        bool ok;
    };
    const std::string ungueltig = "Geben Sie für die Zeitkorrektur bitte einen gültigen Wert an.";
    const std::string bereich = "Geben Sie für die Zeitkorrektur bitte einen Wert zwischen -32000 und 32000 an.";
    const std::string frage = "Veränderte Titelangaben speichern? Der Dateiname des Titels bleibt erhalten, die Daten "
                              "werden also weiterhin in dieselbe Datei gespeichert.";
    // Both limits are still allowed and 32001 is the first value refused. The confirmation comes
    // only in the cases that change the market; a new correction alone is saved without asking.
    const Fall faelle[] = {
        {"-32000", false, {}, "", true},
        {"32000", false, {}, "", true},
        {"32001", false, {}, bereich.c_str(), false},
        {"zehn", false, {}, ungueltig.c_str(), false},
        {"5", true, {meldung::ErgebnisOK}, frage.c_str(), true},
        {"5", true, {meldung::ErgebnisAbbrechen}, frage.c_str(), false},
    };
    for (const Fall& fall : faelle) {
        antworten.fragen.clear();
        antworten.antworten = fall.antworten;
        frmTitelBearbeiten d;
        d.LBörsenplatz->addItems({QStringLiteral("XETRA"), QStringLiteral("Mumbai")});
        d.txtSymbol->setText(QStringLiteral("SAP"));
        // Filling the box and the symbol is preparation, not an edit. The flag is cleared here,
        // after both, so that only the market change on the next line can count.
        d.HasChanged = false;
        if (fall.aendern) d.LBörsenplatz->setCurrentIndex(1);
        d.txtZeitkorrektur->setText(QString::fromUtf8(fall.text));
        // Shown so that isVisible tells the outcomes apart: an accepted dialog closes itself, a
        // refused one stays open.
        d.show();
        d.Okay_Click();
        EXPECT_EQ(d.Tag == QLatin1String("OK"), fall.ok) << fall.text;
        EXPECT_EQ(d.isVisible(), !fall.ok) << fall.text;
        EXPECT_EQ(antworten.fragen.empty() ? std::string() : antworten.fragen.back().text, fall.meldung) << fall.text;
        // A refused or cancelled confirmation keeps what was typed.
        EXPECT_EQ(d.txtZeitkorrektur->text().toStdString(), fall.text);
        EXPECT_EQ(d.LBörsenplatz->currentIndex(), fall.aendern ? 1 : 0);
    }
}

TEST_F(VodidazVerwaltung, TheChooserListsFilesWithRecordsAtLeastSixHundredByFourHundredTwenty) {
    auto lang = titel("SAP", 1, 213);
    lang->FullName = "SAP SE";
    legeAn(*lang, kursart::Bezahlt, 1);
    const std::string ordner = M::ErmittleTitelordner(*lang);
    Tickdateikopf kurz;
    setzeFeld(kurz.Kennung, Dateikennung);
    setzeFeld(kurz.Titelname, "Kurz");
    setzeFeld(kurz.Kurzname, "KZ");
    const auto b = kurz.alsBytes();
    // A header with nothing behind it is left out of the list, while a single byte more is enough
    // to be listed, even though that is no whole record.
    ASSERT_TRUE(schreibeAtomar(ordner + "genau.vqx", std::string(b.begin(), b.end())));
    ASSERT_TRUE(schreibeAtomar(ordner + "einmehr.vqx", std::string(b.begin(), b.end()) + "z"));
    std::string letzter = ordner;
    vqx::test::Wachhund wachhund;
    std::vector<std::pair<std::string, std::string>> zeilen;
    QSize kleinste;
    // Set up before the chooser opens, because that call returns only once the dialog is closed.
    // The function runs inside it, writes to the locals by reference and must end with the cancel.
    vqx::test::imDialog<FrmPNWRealtimeTitel>([&](FrmPNWRealtimeTitel& d) {
        kleinste = d.minimumSize();
        for (int i = 0; i < d.Titelliste->topLevelItemCount(); ++i)
            zeilen.emplace_back(d.Titelliste->topLevelItem(i)->text(0).toStdString(),
                                d.Titelliste->topLevelItem(i)->text(1).toStdString());
        d.Abbruch_Click();
    });
    ZeigeTickdateiwahl(nullptr, letzter);
    EXPECT_EQ(kleinste, QSize(600, 420));
    // The names come from each file's header, not its file name: "einmehr.vqx" appears as Kurz and
    // KZ.
    EXPECT_EQ(zeilen, (std::vector<std::pair<std::string, std::string>>{
                          {"SAP SE (SAP)", "SAP@XETRA_Stocks"}, {"Kurz", "KZ"}}));
    EXPECT_TRUE(gezeigt.empty());
}

}  // namespace
}  // namespace vqx::vodidaz::test
