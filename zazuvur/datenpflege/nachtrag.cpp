#include "zazuvur/datenpflege/nachtrag.h"

#include <exception>
#include <utility>

namespace vqx::zazuvur {

namespace {

std::weak_ptr<Nachtrag>& laufenderNachtragZeiger() {
    static std::weak_ptr<Nachtrag> laufend;
    return laufend;
}

}  // namespace

Nachtrag::Nachtrag(std::vector<std::string> titel, double aktualisierungAb, bool automatisch,
                   bool anschluesse)
    : Automatisch(automatisch || anschluesse), Anschluesse(anschluesse) {
    Lauf.Pflegetitel = std::move(titel);
    Lauf.AktualisierungAb = aktualisierungAb;
    // The user's run fills what its list covers, also a hole in a stream.
    Lauf.GanzeAntwort = !Automatisch;
    Lauf.NurAnschluesse = Anschluesse;
    if (Automatisch) Lauf.Melde = [this](const std::string& text) { Fehler.push_back(text); };
}

void Nachtrag::setzeTitel(std::string_view text) {
    if (Ansicht) Ansicht->ZeigeTitel(text);
}
void Nachtrag::setzeDatum(std::string_view text) {
    if (Ansicht) Ansicht->ZeigeDatum(text);
}
void Nachtrag::setzeStatus(std::string_view text) {
    if (Ansicht) Ansicht->ZeigeStatus(text);
}
void Nachtrag::setzeKursart(std::string_view text) {
    if (Ansicht) Ansicht->ZeigeKursart(text);
}
void Nachtrag::verstecke() {
    if (Ansicht) Ansicht->Verstecke();
}

void FuehreNachtragAus(const std::shared_ptr<Nachtrag>& nachtrag, const std::function<void()>& zeige) {
    if (!nachtrag) return;
    auto& laufend = laufenderNachtragZeiger();
    const std::weak_ptr<Nachtrag> vorher = laufend;
    laufend = nachtrag;
    std::exception_ptr fehler;
    try {
        zeige();
    } catch (...) {
        fehler = std::current_exception();
    }
    if (laufend.lock() == nachtrag) laufend = vorher;
    // An automatic run's errors, once, now that it has ended.
    if (nachtrag->Automatisch && !nachtrag->Fehler.empty())
        ZazuvurModul::ProtokolliereNachtrag(std::exchange(nachtrag->Fehler, {}), nachtrag->Anschluesse);
    // The unload that waited: once, after the window has gone, also after a failure.
    auto danach = std::move(nachtrag->danach_);
    nachtrag->danach_.clear();
    for (auto& d : danach)
        if (d) d();
    if (fehler) std::rethrow_exception(fehler);
}

void ZazuvurModul::ProtokolliereNachtrag(const std::vector<std::string>& fehler, bool anschluesse) {
    const std::string anlass =
        anschluesse ? "Datenpflege bei Beginn des Datenstroms" : "Datenpflege beim Programmstart";
    std::string text = anlass + ": ";
    // Not every line is an error: most say what the seam with the stream left
    // out or kept.
    if (fehler.size() > 1) text = anlass + " (" + std::to_string(fehler.size()) + " Meldungen): ";
    for (std::size_t i = 0; i < fehler.size(); ++i) text += (i ? "\r\n" : "") + fehler[i];
    if (Nachtragsprotokoll)
        Nachtragsprotokoll(text);
    else
        MeldeStatus(text);
}

std::shared_ptr<Nachtrag> ZazuvurModul::LaufenderNachtrag() { return laufenderNachtragZeiger().lock(); }

bool ZazuvurModul::BeendeNachtragVorEntladen(std::function<void()> danach) {
    const std::shared_ptr<Nachtrag> n = LaufenderNachtrag();
    if (!n) return false;
    n->AbbruchGewuenscht = true;
    n->NachEnde(std::move(danach));
    return true;
}

}  // namespace vqx::zazuvur
