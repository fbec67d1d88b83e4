/*
 * Checks how a title's fields become a file name and its catalogue a folder under the data root.
 * ErmittleDateiname builds a base name, keeps it in the title and adds a suffix for the kind of
 * price; ErmittleTitelordner cleans the catalogue name and creates the folder if the data root
 * exists. Datenordner is global, so the folder test sets it first and clears it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ib/kern/ibdateinamen.h"
#include "core/programm.h"
#include "ib/kern/titelobjekt.h"
#include "platform/testhilfe.h"

using namespace vqx;
using namespace vqx::IBModul;

TEST(Dateinamen, NamesByKind) {
    clTitelobjekt fut;
    fut.Symbol = "DAX";
    fut.Börsenplatz = "EUREX";
    fut.Typ = "FUT";
    fut.Laufzeit = "202603";
    struct Fall {
        std::int32_t kursart;
        const char* name;
    } faelle[] = {
        {kursart::Basisname, "DAX@EUREX_FUT_202603"},
        {kursart::Bezahlt, "DAX@EUREX_FUT_202603.VQX"},
        {4, "DAX@EUREX_FUT_202603.VQX"},  // any other kind names the trade file
        {kursart::Brief, "DAX@EUREX_FUT_202603-ASK.VQX"},
        {kursart::Geld, "DAX@EUREX_FUT_202603-BID.VQX"},
        {kursart::BAVolumen, "DAX@EUREX_FUT_202603-BAV.VQX"},
        {kursart::AskTiefe(10), "DAX@EUREX_FUT_202603-ASKMT10.VQX"},
        {kursart::BidTiefe(1), "DAX@EUREX_FUT_202603-BIDMT1.VQX"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ErmittleDateiname(fut, f.kursart), f.name);
    EXPECT_EQ(fut.Dateiname, "DAX@EUREX_FUT_202603");

    // Fixed by its first use: later contract changes do not rename the files.
    fut.Symbol = "ESTX50";
    EXPECT_EQ(ErmittleDateiname(fut, kursart::Bezahlt), "DAX@EUREX_FUT_202603.VQX");

    // Slashes in symbol, exchange and account become "-", the strike is written with a decimal
    // comma (1.125 gives 1,125), and a position file carries the account name at its end.
    clTitelobjekt opt;
    opt.Symbol = "EUR/USD";
    opt.Börsenplatz = "SMART\\IBIS";
    opt.Typ = "OPT";
    opt.Laufzeit = "202606";
    opt.Basispreis = 1.125;
    opt.Ausübungsrecht = "Call";
    opt.Währung = "USD";
    opt.AccountName = "DU1/2";
    EXPECT_EQ(ErmittleDateiname(opt, kursart::Position),
              "EUR-USD@SMART-IBIS_OPT_202606_1,125_Call_USD-POS-DU1-2.VQX");

    // A stored name from a damaged title list cannot reach another folder.
    clTitelobjekt boese;
    boese.Dateiname = "../../etc/x";
    EXPECT_EQ(ErmittleDateiname(boese, kursart::Bezahlt), "..-..-etc-x.VQX");
    EXPECT_EQ(ErmittleDateiname(boese, kursart::Basisname), "..-..-etc-x");
}

TEST(Dateinamen, CleaningFileAndFolderNames) {
    EXPECT_EQ(BereinigeDateiname("a/b\\c:d*e?f\"g<h>i|j"), "a-b-c-d-e-f-g-h-i-j");
    // The length is given because a plain literal would end at the NUL.
    EXPECT_EQ(BereinigeDateiname(std::string("a\0b", 3)), "a-b");
    // A name of dots alone would mean the folder itself or its parent, so the dots are replaced;
    // in "../x" the slash becomes "-", which leaves an ordinary name, and the dots stay.
    EXPECT_EQ(BereinigeOrdnername(".."), "--");
    EXPECT_EQ(BereinigeOrdnername("."), "-");
    EXPECT_EQ(BereinigeOrdnername("../x"), "..-x");
    EXPECT_EQ(BereinigeOrdnername("US-Aktien"), "US-Aktien");
}

TEST(Dateinamen, TitleFolderIsCreatedAndStaysInsideTheDataFolder) {
    test::TempOrdner tmp;
    std::filesystem::create_directory(tmp / "daten");
    Datenordner = tmp / "daten";
    clTitelobjekt t;
    t.Katalog = "Futures";
    EXPECT_EQ(ErmittleTitelordner(t), tmp / "daten/Futures/");
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "daten/Futures"));

    t.Katalog = "futures";  // another spelling uses the existing folder
    EXPECT_EQ(ErmittleTitelordner(t), tmp / "daten/Futures/");

    t.Katalog = "..";
    EXPECT_EQ(ErmittleTitelordner(t), tmp / "daten/--/");
    // No catalogue means the data root itself, not a subfolder.
    t.Katalog = "";
    EXPECT_EQ(ErmittleTitelordner(t), tmp / "daten/");

    // A missing data root: the path comes back all the same, nothing is created.
    Datenordner = tmp / "fehlt";
    t.Katalog = "Indizes";
    EXPECT_EQ(ErmittleTitelordner(t), tmp / "fehlt/Indizes/");
    EXPECT_FALSE(std::filesystem::exists(tmp / "fehlt"));
    Datenordner.clear();
}
