#pragma once
// What both DDE clients share: the instance, its last error, the registered
// formats (quotebridge's, so every road numbers a format alike) and the
// callbacks, which wait for the next loop turn.
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>
#include <string>

#include "dde/link/ddeml.h"

namespace vqx::dde {

class DDEBasis : public DDESchnittstelle {
public:
    DDEBasis();
    ~DDEBasis() override;
    std::uint32_t registriereFormat(std::string_view name) override;
    std::uint32_t letzterFehler(std::uint32_t instanz) override;

    // The most callbacks that wait for their turn; advise data of one item of
    // one conversation waits only once (the newest data), so this is reached
    // only by a client that never gives its events a turn.
    static constexpr std::size_t HoechsteWartende = 10000;

protected:
    bool initialisiert() const { return instanz_ != 0; }
    void setzeFehler(std::uint32_t fehler) { fehler_ = fehler; }
    // Hands a callback to the next loop turn. Texts are UTF-8.
    void stelleZu(std::uint32_t typ, std::uint32_t format, HCONV hconv, std::string thema, std::string item,
                  std::vector<std::uint8_t> daten);
    // Hands the end of an asynchronous request to the next loop turn.
    void stelleFertig(HCONV hconv, std::uint32_t transaktion, DDEAbschluss fertig, std::uint32_t fehler,
                      std::vector<std::uint8_t> daten);
    // The end of that request is still to be handed over: it is taken back.
    bool vergissTransaktion(std::uint32_t transaktion);
    // A number for an asynchronous request, never 0.
    std::uint32_t neueTransaktion();
    // Callbacks of a conversation the client itself ended never come.
    void vergiss(HCONV hconv);
    void vergissAlle();
    // The format's registered name; empty for a number never given.
    static std::string formatname(std::uint32_t format);
    // The number of a name registered before; 0 for any other (a name a
    // server sends is never registered).
    static std::uint32_t formatnummer(std::string_view name);

    DDERueckruf rueckruf_;
    std::uint32_t instanz_ = 0;
    std::uint32_t fehler_ = 0;

private:
    struct Ruf {
        std::uint32_t typ, format;
        HCONV hconv;
        std::string thema, item;
        std::vector<std::uint8_t> daten;
        std::uint32_t transaktion = 0, fehler = 0;  // an asynchronous request's end
        DDEAbschluss fertig;
    };
    void reiheEin(Ruf r);
    void liefere();
    std::unique_ptr<QObject> kontext_;
    std::deque<Ruf> schlange_;
    bool geplant_ = false;
    bool ueberlaufGemeldet_ = false;
    std::uint32_t naechsteTransaktion_ = 0;
};

}  // namespace vqx::dde
