// A look at rec_vodidaz's title dialogs with sample data, without a server:
//
//   schau_vodidaz_titel [symbollisten|suche|auswahl] [BILD.png]
//
// With BILD.png the dialog is drawn once it stands and saved there (also
// with QT_QPA_PLATFORM=offscreen), then the program ends; without, the
// dialog stays open until it is closed (for a screen or a screenshot tool).
// Settings and files go to a temporary folder; messages are answered with
// their default button and not shown. Built on demand only:
//   cmake --build build --target schau_vodidaz_titel
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "feedlink/feedlink.h"
#include "feedlink/kodierer.h"
#include "feedlink/sitzung.h"
#include "feedlink/transport.h"
#include "formulare/uebersetzung.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "vodidaz/modul.h"
#include "vodidaz/titel/FrmTitelauswahl.h"
#include "vodidaz/titel/frmSymbollistenAufbauen.h"
#include "vodidaz/titel/frmTitelSuchen.h"

namespace {

using namespace vqx;
using namespace vqx::vodidaz;
namespace M = VodidazModul;

constexpr const char* Liste =
    "; Liste\r\n[MultiTableList]\r\n1=DAX\r\n2=Dow\r\n\r\n[DAX]\r\n1=SAPxe\r\n2=BMWxe\r\n3=DTExe\r\n"
    "[Dow]\r\n1=IBMny\r\n2=KOny\r\n";

// The server's end: takes every block, sends nothing.
class StilleGegenstelle final : public feedlink::Fernverbindung {
  public:
    bool anmelden(const char*, const char*, const char*, std::int32_t) override { return true; }
    void schliesse() override {}
    const char* letzterFehler() const override { return ""; }
    int sende(const std::uint8_t*, std::size_t) override { return 1; }
    long empfange(std::uint8_t*, std::size_t) override { return 0; }
};

// Every message answered with its default button, none shown.
class StilleMeldungen final : public Meldungsanzeige {
  public:
    int zeige(const std::string&, int stil, int) override { return Standardergebnis(stil); }
    int zeigeSystem(const std::string&, int stil) override { return Standardergebnis(stil); }
};

// A master-data answer as the server sends it, decoded into `puffer`.
Datensatz Antwort(std::array<std::uint8_t, M::Satzgroesse + 1>& puffer, const std::string& symbol,
                  const std::string& name) {
    feedlink::Marktblock m(0, 6, 1, 213);
    m.symbol(symbol).text(12, name);
    const auto block = m.bytes();
    puffer.fill(0);
    TApiConvertRecord(reinterpret_cast<TApiRecord*>(puffer.data()), block.data(),
                      static_cast<std::int32_t>(block.size()));
    return Datensatz(puffer.data(), puffer.size());
}

void titel(const std::string& symbol, std::int32_t typ, std::int32_t markt) {
    auto t = std::make_shared<clTitelobjekt>();
    t->Symbol = symbol;
    t->TypNr = typ;
    t->BörsenplatzNr = markt;
    if (const std::string* n = M::Marktnamen.finde(markt)) t->Börsenplatz = *n;
    if (const std::string* n = M::Wertpapiertypnamen.finde(typ)) t->Typ = *n;
    t->Katalog = "Aktien";
    t->Aktiv(true);
    t->ErzeugeID();
    M::Titel.fuegeAn(t->ID, t);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vqx::richteDeutschEin();  // German locale and Qt's own texts in German
    const std::string was = argc > 1 ? argv[1] : "symbollisten";
    const QString bild = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (was != "symbollisten" && was != "suche" && was != "auswahl") {
        std::fprintf(stderr, "Aufruf: %s [symbollisten|suche|auswahl] [BILD.png]\n", argv[0]);
        return 2;
    }

    QTemporaryDir ordner;
    if (!ordner.isValid()) return 1;
    const std::string pfad = mitTrenner(ordner.path().toStdString());
    ::setenv("VQX_REGISTRY_DIR", (pfad + "registry").c_str(), 1);
    StilleMeldungen meldungen;
    setzeMeldungsanzeige(&meldungen);
    M::FuelleMarkttabelle();
    M::FuelleWertpapiertypen();
    M::Programmordner = pfad;
    M::Datenordner = pfad + "RealtimeData/";
    schreibeAtomar(pfad + "SatData.INI", Liste);
    feedlink::setzeFernverbindung(std::make_unique<StilleGegenstelle>());
    SApiInitialize("demo", "demo", "127.0.0.1", 18247, M::Satzgroesse);
    M::Verbunden = true;
    M::Kataloge.fuegeAn("Aktien");
    titel("SAP.xe", 1, 213);
    titel("BMW.xe", 1, 213);
    titel("FDAX0Y.ex", 3, 201);

    std::array<std::uint8_t, M::Satzgroesse + 1> puffer{};
    std::unique_ptr<QDialog> d;
    if (was == "suche") {
        auto* s = new frmTitelSuchen;
        s->txtQuoteSpeedKürzel->setText(QStringLiteral("SAP.xe"));
        s->WertpapierSymbolAuswerten(Antwort(puffer, "SAP.xe", "SAP SE"));
        d.reset(s);
    } else if (was == "auswahl") {
        auto* a = new FrmTitelauswahl(nullptr, nullptr, {});
        a->lTitelliste_DblClick(0);
        d.reset(a);
    } else {
        auto* b = new frmSymbollistenAufbauen;
        d.reset(b);
        // Once built: the first market's answers, its row ticked.
        auto* warte = new QTimer(b);
        QObject::connect(warte, &QTimer::timeout, b, [b, warte, &puffer] {
            if (b->Karteikasten->count() < 2) return;
            warte->stop();
            for (const auto& [sym, name] : {std::pair{"SAP.xe", "SAP SE"},
                                            {"BMW.xe", "BMW AG"},
                                            {"DTE.xe", "Deutsche Telekom"}})
                b->Aufbau().WerteSymbolantwortAus(Antwort(puffer, sym, name));
            b->LMarktListe->topLevelItem(0)->setCheckState(0, Qt::Checked);
        });
        warte->start(20);
    }
    d->show();
    if (bild.isEmpty()) return app.exec();
    int ergebnis = 1;
    QTimer::singleShot(800, &app, [&] {
        ergebnis = d->grab().save(bild) ? 0 : 1;
        if (ergebnis) std::fprintf(stderr, "%s kann nicht geschrieben werden\n", bild.toLocal8Bit().constData());
        app.quit();
    });
    app.exec();
    d.reset();
    SApiShutDown();
    return ergebnis;
}
