#include "viewer/dialoge/operationen_fenster.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <optional>

#include "formulare/waehledatei.h"
#include "platform/deutsch.h"
#include "platform/ereignisse.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/registry.h"
#include "platform/zahlen.h"
#include "viewer/dialoge/dialoge.h"
#include "viewer/engine/operationen.h"
#include "viewer/escapewaechter.h"

namespace vqx {

namespace Hauptmodul {
std::string& LetzterPfad() {
    static std::string pfad;
    return pfad;
}
}  // namespace Hauptmodul

namespace {

using namespace Dateninspektor;

constexpr const char* KeineDaten = "Es wurden noch keine Daten aufgezeichnet!";

void meldeFehler(const std::exception& e) {
    ZeigeMeldung("Fehler aufgetreten: " + Fehlertext(e), meldung::OK);
}

// Runs a button's steps; an error ends them with its message.
template <class F>
void knopf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        meldeFehler(e);
    }
}

double datumVon(frmDatenInspektor& f, std::int64_t zeile) {
    Tickdatensatz s;
    if (!f.Dateiobjekt.IsOpen() || !Hauptmodul::LeseSatz(f.Dateiobjekt.FileHandle(), zeile, s))
        throw Laufzeitfehler(fehlernr::DateiEAFehler, "Fehler beim Lesen der Datei '" + f.Dateipfad + "'.");
    return s.Zeitpunkt;
}

void hilfe(frmDatenInspektor& f, ViewerDialog& d) {
    if (d.btnHilfe) QObject::connect(d.btnHilfe, &QPushButton::clicked, &f, &frmDatenInspektor::btnHilfe_Click);
}

// A dialog of the window. It goes with the window when the window goes while
// it is shown (the calling program closed the viewer from a timer, say);
// `zeige` then says no and the button ends.
template <class D>
class Fensterdialog {
public:
    explicit Fensterdialog(frmDatenInspektor& f) : fenster_(&f), d_(new D(&f)) { hilfe(f, *d_); }
    ~Fensterdialog() { delete d_.data(); }
    Fensterdialog(const Fensterdialog&) = delete;
    Fensterdialog& operator=(const Fensterdialog&) = delete;
    D* operator->() const { return d_.data(); }
    // Modal; false when cancelled or when the window or the dialog is gone.
    bool zeige() {
        d_->exec();
        return fenster_ && d_ && !d_->Tag.empty();
    }

private:
    QPointer<frmDatenInspektor> fenster_;
    QPointer<D> d_;
};

double zahl(const QString& text) {
    double w = 0;
    leseZahl(text.toStdString(), w);
    return w;
}

// ---- Correction ---------------------------------------------------------------------

void Datenkorrektur(frmDatenInspektor& f) {
    knopf([&] {
        if (f.AnzahlKurse < 1) {
            ZeigeMeldung(KeineDaten, meldung::OK);
            return;
        }
        Fensterdialog<frmDatenkorrektur> d(f);
        // The exact dates of the rows, so that every record of the row's
        // second is inside the range.
        const double erste = datumVon(f, 0);
        const auto zeile = f.AktuelleZeile();
        d->Bereich[0].setze(erste);
        d->Bereich[1].setze(zeile ? datumVon(f, *zeile) : erste);
        d->KorrekturPreisfeld->setEnabled(f.DoUseVolume);
        if (!d.zeige()) return;
        const int feld = d->KorrekturPreisfeld->currentIndex();
        const double start = d->Bereich[0].wert(), ende = d->Bereich[1].wert();
        const int art = std::stoi(d->Tag);
        double wert = 0;
        if (feld == DatumErsetzen) {
            const QDate t = d->DatumErsetzen->date();
            wert = oleDatum(t.year(), t.month(), t.day());
        } else {
            wert = zahl(d->Korrekturwert->text());
        }
        const std::string pfad = f.Dateipfad;
        f.Umschreibrahmen([&] { Dateninspektor::Datenkorrektur(pfad, start, ende, art, wert, feld); });
    });
}

// ---- Deletion -----------------------------------------------------------------------------

void ZeilenLoeschen(frmDatenInspektor& f) {
    knopf([&] {
        if (f.AnzahlKurse < 1) {
            ZeigeMeldung(KeineDaten, meldung::OK);
            return;
        }
        QPointer<frmDatenInspektor> lebt(&f);
        Fensterdialog<frmDatenloeschen> d(f);
        const std::vector<std::int64_t> markiert = f.MarkierteZeilen();
        d->Loeschart[0]->setEnabled(!markiert.empty());
        if (markiert.empty() && d->Loeschart[0]->isChecked()) d->Loeschart[1]->setChecked(true);
        d->Kursanzahl->setText(QString::number(f.AnzahlKurse));
        d->ButtonCheck();
        const bool ok = d.zeige();
        ereignisse().einmal();
        if (!ok || !lebt) return;
        const int art = std::stoi(d->Tag);
        double d1 = 0, d2 = 0;
        if (art == 1) d1 = zahl(d->Kursanzahl->text());
        if (art == 2) {
            d1 = alsOle(d->BereichsZeit[0]->dateTime());
            d2 = alsOle(d->BereichsZeit[1]->dateTime());
        }
        if (art == 3) {
            const auto zeile = f.AktuelleZeile();
            if (!zeile) {
                ZeigeSystemMeldung("Es ist keine aktuelle Zeile markiert.", meldung::OK);
                f.Umschreibrahmen([] {});
                return;
            }
            d1 = static_cast<double>(*zeile);
        }
        const std::string pfad = f.Dateipfad;
        f.Umschreibrahmen([&] { LoescheZeilen(pfad, art, d1, d2, markiert); });
    });
}

// ---- Insertion ------------------------------------------------------------------------------

void ZeilenEinfuegen(frmDatenInspektor& f) {
    knopf([&] {
        const auto zeile = f.AktuelleZeile();
        if (f.AnzahlKurse >= 1 && !zeile) {
            ZeigeMeldung("Legen Sie bitte zunächst die aktuelle Zeile fest (durch Klicken mit der Maus in die "
                         "Datentabelle).",
                         meldung::OK);
            return;
        }
        Fensterdialog<frmZeilenEinfuegen> d(f);
        if (!d.zeige()) return;
        std::int64_t reihe = zeile.value_or(0);
        const std::int32_t anzahl = ganzzahl32(zahl(d->Zeilenanzahl->text()));
        const bool vor = d->OptWoEinfuegen[0]->isChecked();
        bool amEnde = d->OptWoEinfuegen[2]->isChecked();
        if (f.AnzahlKurse == 0) {
            reihe = 0;
            amEnde = true;
        }
        const std::string pfad = f.Dateipfad;
        QPointer<frmDatenInspektor> lebt(&f);
        f.Umschreibrahmen([&] { Dateninspektor::ZeilenEinfuegen(pfad, reihe, anzahl, vor, amEnde); });
        if (!lebt) return;
        // The same record stays current.
        if (vor && !amEnde) reihe += anzahl;
        if (reihe >= f.AnzahlKurse) reihe = f.AnzahlKurse - 1;
        f.GeheZuZeile(reihe);
    });
}

// ---- Import -------------------------------------------------------------------------------------

void Importieren(frmDatenInspektor& f) {
    knopf([&] {
        const std::string start = registry::lese("datascope", "Pfade", "Import", Hauptmodul::LetzterPfad());
        std::string quelle;
        if (!WaehleDatei(1, quelle, "Importdatei wählen",
                         "VQX- und Textdateien|*.vqx;*.txt;*.asc;*.tab;*.dat|Alle Dateien|*.*", start, false) ||
            quelle.empty())
            return;
        Hauptmodul::LetzterPfad() = quelle;
        registry::schreibe("datascope", "Pfade", "Import", quelle);
        Fensterdialog<frmDatenimport> d(f);
        if (!d.zeige()) return;
        const Importplatz platz = d->optAnfangeinfuegen->isChecked()      ? Importplatz::Anfang
                                  : d->optErsetzen->isChecked()           ? Importplatz::Ersetzen
                                  : d->optZeitblockEinfuegen->isChecked() ? Importplatz::Zeitblock
                                                                         : Importplatz::Ende;
        const auto zeile = f.AktuelleZeile();
        const std::string pfad = f.Dateipfad;
        QPointer<frmDatenInspektor> lebt(&f);
        f.Umschreibrahmen([&] { Dateninspektor::Importieren(pfad, quelle, platz); });
        if (lebt && zeile) f.GeheZuZeile(f.AnzahlKurse - 1);
    });
}

// ---- Search ----------------------------------------------------------------------------------------

struct Suchstand {
    std::optional<Sucheinstellungen> zuletzt;
};

void sucheMit(frmDatenInspektor& f, const Sucheinstellungen& e, bool weiter) {
    auto zeile = f.AktuelleZeile();
    if (!zeile) {
        f.GeheZuZeile(0);
        zeile = 0;
    }
    QPointer<frmDatenInspektor> lebt(&f);
    const std::string pfad = f.Dateipfad;
    Suchergebnis r;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Escapewaechter* escape = nullptr;
        Escapeblick blick([&] { return escape && escape->gedrueckt; });
        ereignisse().einmal();
        // From here keys and clicks go to the watcher: Escape ends the search
        // and does not close the window.
        Escapewaechter waechter;
        escape = &waechter;
        r = SucheDaten(pfad, e, *zeile, std::ref(blick));
        QApplication::restoreOverrideCursor();
        ereignisse().warteBis([&] { return !waechter.gehalten; }, std::chrono::milliseconds(3000));
    }
    if (r.abgebrochen) ZeigeSystemMeldung("Die Suche wurde abgebrochen!", meldung::OK);
    if (r.nullDatum) ZeigeSystemMeldung("Die Suche wurde wegen 0-Datum abgebrochen!", meldung::OK);
    if (!lebt) return;
    // A search stopped by a zero date has said so; its row -1 (the zero date
    // was the first record it read) needs no second message.
    if (r.Zeile < 0 && !r.nullDatum)
        ZeigeSystemMeldung(weiter ? "Die Suche ist beendet. Die gesuchten Daten wurden nicht gefunden."
                                  : "Die gesuchten Daten konnten nicht gefunden werden.",
                           meldung::OK);
    else
        f.GeheZuZeile(r.Zeile);
}

void Suchen(frmDatenInspektor& f, Suchstand& stand) {
    knopf([&] {
        Fensterdialog<frmSuchen> d(f);
        if (!d.zeige()) return;
        Sucheinstellungen e;
        e.Suchart = d->LSuchoptionen->currentIndex();
        e.Relation = d->LGroesserKleiner->currentIndex();
        e.Suchwert = d->txtWert->text().toStdString();
        e.Suchdatum = alsOle(d->Zeitfeld->dateTime());
        e.Suchbereich = d->LSuchbereich->currentIndex();
        stand.zuletzt = e;
        sucheMit(f, e, false);
    });
}

void WeiterSuchen(frmDatenInspektor& f, Suchstand& stand) {
    if (!stand.zuletzt) {
        Suchen(f, stand);
        return;
    }
    knopf([&] {
        stand.zuletzt->Suchbereich = 1;
        const Sucheinstellungen e = *stand.zuletzt;
        sucheMit(f, e, true);
    });
}

// ---- Export ------------------------------------------------------------------------------------------

void Exportieren(frmDatenInspektor& f) {
    knopf([&] {
        if (f.AnzahlKurse < 1) {
            ZeigeMeldung(KeineDaten, meldung::OK);
            return;
        }
        Fensterdialog<frmDatenexport> d(f);
        auto vorgabe = [](const char* schluessel, double sonst) {
            double w = 0;
            const std::string t = registry::lese("Kelmoran", "Dateninspektor", schluessel, "");
            return !t.empty() && leseDatumZeit(t, w) ? w : sonst;
        };
        d->Start.setze(vorgabe("ExportStartzeit", datumVon(f, 0)));
        d->Ende.setze(vorgabe("ExportEndzeit", datumVon(f, f.AnzahlKurse - 1)));
        if (!d.zeige()) return;
        const double start = d->Start.wert(), ende = d->Ende.wert();
        if (ende > start) {
            registry::schreibe("Kelmoran", "Dateninspektor", "ExportStartzeit",
                               datumZeitText(alsOle(d->Startzeit->dateTime())));
            registry::schreibe("Kelmoran", "Dateninspektor", "ExportEndzeit",
                               datumZeitText(alsOle(d->Endzeit->dateTime())));
            if (ende - start > 2 && f.AnzahlKurse > 100000 &&
                ZeigeSystemMeldung("Bei diesem Vorgang wird gegebenenfalls eine große Anzahl Kurse im Textformat "
                                   "exportiert. Dies kann eine sehr große Datei ergeben. Dennoch fortfahren?",
                                   meldung::JaNein) != meldung::ErgebnisJa)
                return;
        }
        Hauptmodul::LetzterPfad() = registry::lese("datascope", "Pfade", "Export", Hauptmodul::LetzterPfad());
        std::string ziel = ExportVorschlag(f.Dateipfad);
        if (!WaehleDatei(2, ziel, "Exportdatei wählen", "Textdateien|*.txt;*.asc;*.tab;*.dat|Alle Dateien|*.*",
                         Hauptmodul::LetzterPfad(), false))
            return;
        Hauptmodul::LetzterPfad() = ziel;
        registry::schreibe("datascope", "Pfade", "Export", ziel);
        ziel = MitTextendung(ziel);
        // The open tick file is never the target: it would be lost.
        if (SelbeDatei(ziel, f.Dateipfad)) {
            ZeigeMeldung("Die geöffnete Tickdatei kann nicht als Exportdatei gewählt werden.", meldung::OK);
            return;
        }
        Dateninspektor::Exportieren(f.Dateipfad, ziel, start, ende);
    });
}

}  // namespace

Inspektoroperationen InspektorOperationen() {
    auto stand = std::make_shared<Suchstand>();
    Inspektoroperationen ops;
    ops.Exportieren = [](frmDatenInspektor& f) { Exportieren(f); };
    ops.Importieren = [](frmDatenInspektor& f) { Importieren(f); };
    ops.ZeilenEinfuegen = [](frmDatenInspektor& f) { ZeilenEinfuegen(f); };
    ops.Datenkorrektur = [](frmDatenInspektor& f) { Datenkorrektur(f); };
    ops.ZeilenLoeschen = [](frmDatenInspektor& f) { ZeilenLoeschen(f); };
    ops.Suchen = [stand](frmDatenInspektor& f) { Suchen(f, *stand); };
    ops.WeiterSuchen = [stand](frmDatenInspektor& f) { WeiterSuchen(f, *stand); };
    return ops;
}

}  // namespace vqx
