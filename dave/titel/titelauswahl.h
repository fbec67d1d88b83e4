#pragma once
// rec_dave's title selection apart from its widgets: the exchange codes of
// the platform, the checks of a new title in their order, the duplicates,
// adding a title (subscribed at once when connected), removing titles of the
// list, and the search connection ("Kelmoran-VQX-Search") with its answers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dateinamen.h"
#include "dave/protokoll.h"
#include "dave/sinosocket.h"
#include "dave/titelobjekt.h"

namespace vqx::dave {

// The 114 exchange codes of LBörsenplatz, in alphabetical order; the 62nd,
// "LSX", stands between "LSE" and "LUS".
extern const std::array<const char*, 114> Boersenplaetze;

// The search dialog lists at most this many results of an answer.
inline constexpr std::size_t MaxSuchergebnisse = 1000;

namespace DaveModul {

// The characters a catalogue name may not hold; each becomes "-", and a name
// of dots only ("." or "..") becomes dashes too.
inline constexpr std::string_view OrdnerZeichen = vqx::KatalognamenZeichen;
std::string BereinigeOrdnername(std::string_view text);

// The checks of "Neuen Titel zufügen" before the search, in order: a symbol,
// a folder (trimmed and written back), a folder the cleaner leaves as it is.
// The message of the first that fails.
std::optional<std::string> PruefeTitelangaben(std::string_view symbol, std::string& ordner);
// After the search: an exchange, then no title with the same contract or the
// same file base name (both without regard to case).
std::optional<std::string> PruefeNeuenTitel(clTitelobjekt& neu);
// Adds the title: its catalogue when new, id Symbol "#" Börsenplatz, the
// collection, and its subscription when the realtime connection is up.
// Raises what the subscription raises (the title stays added).
void FuegeTitelHinzu(const std::shared_ptr<clTitelobjekt>& titel);
// Removes the titles at these positions of the collection (from the last
// to the first), sending "MODE=OFF" for active ones while connected.
void EntferneTitel(std::vector<std::size_t> positionen);

}  // namespace DaveModul

// The search connection of the selection dialog: connects at once, sends
// its "CI" line when connected and hands every complete "SR|" line on.
class Titelsuche : public SinoSocketEreignisse {
  public:
    explicit Titelsuche(std::unique_ptr<SinoSocket> sock = {});
    ~Titelsuche() override;
    Titelsuche(const Titelsuche&) = delete;
    Titelsuche& operator=(const Titelsuche&) = delete;

    void Verbinde(const std::string& host, int port);
    bool IstVerbunden() const;
    // Sends the search; false when it could not be sent.
    bool Suche(std::string_view text, std::string_view exchange);
    std::function<void(const Suchantwort&)> Antwort;
    SinoSocket& daveSock() { return *sock_; }

    void Verbunden() override;
    void DatenEingang() override;
    void Geschlossen() override;

  private:
    std::unique_ptr<SinoSocket> sock_;
    Zeilenrahmen rahmen_;
};

}  // namespace vqx::dave
