// The tick file of a DDE title: "<data folder>/<TitelWKN>.VQX", no price-kind
// suffix and no catalogue folder. Written through the core writer with the
// header rec_dde fills; its check runs once per activation and refuses a file
// that is no tick file (1 to 855 bytes, another magic), telling the user once
// per activation.
#include <cmath>
#include <cstdio>

#include "core/statusprotokoll.h"
#include "core/tickfile/tickschreiber.h"
#include "dde/modul.h"
#include "dde/zeit.h"
#include "platform/dateien.h"
#include "platform/meldung.h"
#include "platform/oledate.h"
#include "platform/uhr.h"

namespace vqx::dde {

namespace {

// rec_dde has no status log: the writer's lines go to standard error, one
// line each (Einzeilig), except the refusal of a foreign file, which the
// user is told of.
class Schreibmeldungen final : public Meldungsziel {
public:
    void NeueStatusMeldung(const std::string& text, bool) override { zeilen_.push_back(text); }
    void gibAus() {
        for (const auto& z : zeilen_) std::fprintf(stderr, "%s\n", Einzeilig(z).c_str());
        zeilen_.clear();
    }

private:
    std::vector<std::string> zeilen_;
};

}  // namespace

void clDDETitelObjekt::FuelleKopf(Tickdateikopf& kopf) const {
    setzeFeld(kopf.Kennung, Dateikennung);
    kopf.MitVolumen = UseVolume ? -1 : 0;
    setzeFeld(kopf.Titelname, TitelName);
    setzeFeld(kopf.Kurzname, TitelWKN);
    setzeFeld(kopf.Beschreibung, TitelInfo);
    setzeFeld(kopf.LangnamenGueltig, "Ja");
    setzeFeld(kopf.Langname, TitelName);
    setzeFeld(kopf.Langkurzname, TitelWKN);
    setzeFeld(kopf.Quelle, "DDE");
}

bool clDDETitelObjekt::schreibeInDatei(const std::function<Tickdatensatz()>& satz, bool& abgelehnt) {
    Schreibmeldungen meldungen;
    TickZiel ziel{DateiName, [this](Tickdateikopf& k) { FuelleKopf(k); }, &geprueft_, satz};
    ziel.pruefeKopf = [this](Tickdateikopf& k) {
        if (!k.hatKennung()) return Kopfpruefung::Ablehnen;
        FuelleKopf(k);
        return Kopfpruefung::Schreiben;
    };
    ziel.abgelehnt = &abgelehnt;
    const bool geschrieben = SchreibeTick(ziel, meldungen);
    if (!abgelehnt) meldungen.gibAus();
    return geschrieben;
}

void clDDETitelObjekt::WriteToFile(bool vNewValue) {
    schreiben_ = vNewValue;
    schritt([&] { DateiName = Hauptmodul::Tickdateipfad(TitelWKN); });
    if (vNewValue) {
        try {
            bool abgelehnt = false;
            // A WKN that is no file name never names a file.
            if (!Hauptmodul::IstGueltigerDateiname(TitelWKN) || !schreibeInDatei({}, abgelehnt)) {
                schreiben_ = false;
                if (abgelehnt && !ablehnungGezeigt_) {
                    ablehnungGezeigt_ = true;
                    ZeigeSystemMeldung("Die Datei " + DateiName +
                                       " ist keine gültige Kelmoran VQX Datei. Wenn Sie den Datenstrom in diese Datei "
                                       "aktivieren möchten, müssen Sie die bestehende Datei zunächst löschen oder "
                                       "umbenennen.");
                }
            }
        } catch (...) {
            schreiben_ = false;
        }
    }
    if (HatZeile) Hauptmodul::SetzeZeilentext(TitelWKN, spalte::Datenstrom, schreiben_ ? "Aktiv" : "Inaktiv");
}
bool clDDETitelObjekt::SchreibeKopf() {
    const bool vorher = schreiben_;
    geprueft_ = false;
    ablehnungGezeigt_ = false;
    WriteToFile(true);
    const bool gut = schreiben_;
    if (!vorher) WriteToFile(false);
    return gut;
}

std::string clDDETitelObjekt::GetDateiName() {
    try {
        auto benenne = [&] {
            WriteToFile(true);
            WriteToFile(false);
        };
        if (!Hauptmodul::IstGueltigerDateiname(TitelWKN)) {
            ZeigeSystemMeldung("Dieser Titel enthält noch keine Daten!");
            return {};
        }
        if (DateiName.empty()) {
            if (!schreiben_) benenne();
            if (schreiben_ || DateiName.empty()) {
                ZeigeSystemMeldung("Dieser Titel enthält noch keine Daten!");
                return {};
            }
        } else if (dateiGroesse(DateiName).value_or(0) == 0 && !schreiben_) {
            benenne();
        }
    } catch (...) {
    }
    return DateiName;
}

void clDDETitelObjekt::UpdateFileOutput() {
    if (!Aktiv) return;
    if (!ImZeitfenster()) {
        if (schreiben_) WriteToFile(false);
        return;
    }
    if (!NeuClose && !NeuVolume && !NeuDatum && !NeuZeit) return;
    if (ZeitpunktClose == 0) return;  // no price taken yet: a volume or a date waits for one
    // A stamp from the links waits for their values of this activation (the
    // stored ones are the last run's). They are asked without waiting: their
    // answers come as values do, and a later run writes.
    if (!stempelBereit()) {
        frageStempellinks();
        return;
    }
    if (!schreiben_) {
        WriteToFile(true);
        if (!schreiben_) return;  // the file cannot take ticks; the values wait
    }
    try {
        double t = LetzterStempel;
        switch (UseDate) {
            case 0:
                t = zieheSekundenAb(oleJetzt(), TimeDiff);
                break;
            case 1:
                t = UseTime ? zieheSekundenAb(ganzeTage(WertDatum) + tagesbruchteil(WertZeit), TimeDiff)
                            : zieheSekundenAb(WertDatum, TimeDiff);
                break;
            case 2:
                WertZeit = tagesbruchteil(WertDatum);
                t = zieheSekundenAb(oleHeute() + WertZeit, TimeDiff);
                break;
            default:
                break;
        }
        const float kurs = WertClose;
        float volumen = Leerwert;
        if (UseVolume && CalcVolumeDiff) {
            if (ganzeTage(t) != ganzeTage(LetzterStempel)) {  // a new day
                if (NeuVolume) {
                    volumen = WertVolume;
                    VorigesVolume = WertVolume;
                } else {
                    volumen = 0;
                    VorigesVolume = WertVolume = 0;
                }
            } else if (WertVolume > VorigesVolume) {
                volumen = WertVolume - VorigesVolume;
                VorigesVolume = WertVolume;
            } else {
                VorigesVolume = WertVolume;
                volumen = 0;
            }
        } else if (UseVolume) {
            volumen = WertVolume;
        }
        // A tick without volume waits for one.
        if (UseVolume && volumen == 0 && !SaveNullUmsätze) return;

        // A stamp outside the file's years or a value that is no number makes
        // no record; the values are used up all the same.
        if (!oleGueltig(t) || !std::isfinite(kurs) || !std::isfinite(volumen)) {
            NeuClose = NeuVolume = NeuDatum = NeuZeit = false;
            return;
        }
        LetzterStempel = t;
        NeuClose = NeuVolume = NeuDatum = NeuZeit = false;
        bool abgelehnt = false;
        if (schreibeInDatei([t, kurs, volumen] { return Tickdatensatz{t, kurs, volumen}; }, abgelehnt)) {
            ++Hauptmodul::Datensaetze;
            Hauptmodul::InfoAktualisieren();
        } else if (abgelehnt) {
            WriteToFile(true);  // made into something else while recording: as at the switch
        }
    } catch (...) {
    }
}

}  // namespace vqx::dde
