/*
 * Runs the client side of a TCP session: it logs in, sends and receives data blocks, answers
 * keep-alives and reconnects after a loss. Both login and empfange pull messages through
 * empfangeNachricht, which leaves the current one in m_, and outgoing messages are built in
 * ausgang_. After a good login anmelden stores the credentials that empfange needs to log in
 * again. Keep-alives, timeouts and reconnects happen only inside empfange, so the caller has to
 * keep calling it even when no data is expected.
 */
#include "feedlink/tcpsitzung.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "feedlink/sitzung.h"
#include "feedlink/uhr.h"

namespace vqx::feedlink {
namespace {

bool zuLang(const char* text) {
    // Looks at no more than 256 bytes, enough to tell 255 from too long.
    return strnlen(text, tcp::MaxZugangstext + 1) > tcp::MaxZugangstext;
}

void kopiere(char* ziel, const char* quelle) {
    // anmelden may be handed the stored texts themselves; they are already in place then. ziel
    // needs room for 255 bytes and the terminating zero.
    if (ziel == quelle) return;
    std::size_t n = strnlen(quelle, tcp::MaxZugangstext);
    std::memmove(ziel, quelle, n);
    ziel[n] = 0;
}

}  // namespace

TcpSitzung::~TcpSitzung() { vergiss(); }

void TcpSitzung::setzeFehler(const char* format, ...) {
    va_list a;
    va_start(a, format);
    std::vsnprintf(fehler_, sizeof fehler_, format, a);
    va_end(a);
}

void TcpSitzung::vergiss() {
    ::explicit_bzero(&zugang_, sizeof zugang_);
    zugang_.gueltig = false;
}

void TcpSitzung::trenneVerbindung() {
    netz_.reset();
    sitzung_ = tcp::KeineSitzung;
}

bool TcpSitzung::sendeNachricht(std::size_t laenge) {
    // False without a connection or when fewer bytes than the whole message were taken.
    return netz_ && netz_->sende(ausgang_, laenge) == long(laenge);
}

// ReceiveMessage: one message in m_ (read in place, expanded into
// nachricht_ when it came compressed).
long TcpSitzung::empfangeNachricht() {
    if (!netz_) return 0;
    const std::uint8_t* p = nullptr;
    // Negative is a network error, which callers see as a negated error number; 0 means nothing to
    // read.
    long n = netz_->nimm(p, tcp::MaxNachricht);
    if (n <= 0) return n;
    m_ = p;
    if (n == long(tcp::KopfBytes) || !(tcp::lies16(p + 4) & tcp::KomprimiertBit)) return n;
    const std::uint32_t e = expander_.expandiere(
        expandiert_, sizeof expandiert_, p + tcp::KopfBytes, std::size_t(n) - tcp::KopfBytes);
    // A value above GroessterErfolg is an error, not a length. The 0 returned for it looks like
    // "nothing pending" to the callers, so it ends their round but keeps the connection.
    if (e > Expander::GroessterErfolg || e + tcp::KopfBytes > sizeof nachricht_) {
        spur("CX Decompression error %d", int(e));
        return 0;
    }
    std::memcpy(nachricht_, p, tcp::KopfBytes);
    std::memcpy(nachricht_ + tcp::KopfBytes, expandiert_, e);
    n = long(e + tcp::KopfBytes);
    // The header copied above still has the compressed length and KomprimiertBit. login reads this
    // field to bound the error text, so it must hold the expanded length.
    tcp::schreibe16(nachricht_ + 4, std::uint16_t(n));
    m_ = nachricht_;
    return n;
}

// One wait of the login: rounds of receiving until nothing is pending or the
// awaited message came, each followed by the deadline check and a sleep.
TcpSitzung::Warten TcpSitzung::warteAuf(bool herausforderung, long& abbruch) {
    // Each call starts its own deadline, so the two waits of a login do not share one.
    const std::int64_t frist = uhr().monotonMs() + WartezeitMs;
    for (;;) {
        long da = 0;
        // The cap brings the loop back to the deadline and cancel checks even when unrelated
        // messages keep coming.
        for (int gelesen = 0; gelesen < MaxNachrichtenJeAufruf; ++gelesen) {
            const long n = empfangeNachricht();
            if (n < 0) {
                abbruch = n;
                return Warten::Abbruch;
            }
            if (n == 0) break;
            const std::uint16_t art = tcp::lies16(m_);
            const bool gesucht = herausforderung
                                     ? art == tcp::Herausforderung || art == tcp::KlartextVerlangt
                                     : art == tcp::Anmeldebestaetigung;
            if (!gesucht) continue;
            // The bytes the login goes on to read: the challenge word at 8 to 11, the
            // acknowledgement code at 8, or just the header.
            const long noetig = art == tcp::Herausforderung       ? 12
                                : art == tcp::Anmeldebestaetigung ? 9
                                                                  : 6;
            if (n < noetig) {
                spur("Nachricht %d zu kurz (%ld Bytes), verworfen\n", int(art), n);
                continue;
            }
            da = n;
            break;
        }
        // Checked before da, so a message found after the deadline still counts as a timeout.
        if (uhr().monotonMs() > frist) return Warten::Frist;
        if (da) return Warten::Da;
        if (LoginAbbrechen()) return Warten::Abgebrochen;
        uhr().schlafeMs(SchlafMs);
    }
}

bool TcpSitzung::login(const char* benutzer, const char* passwort, const char* adresse,
                       std::int32_t port) {
    fehler_[0] = 0;
    if (!benutzer) benutzer = "";
    if (!passwort) passwort = "";
    // Checked before trenneVerbindung, so a bad argument does not close the present connection.
    if (!adresse || !*adresse || port < 1 || port > 65535 || zuLang(benutzer) || zuLang(passwort) ||
        zuLang(adresse)) {
        setzeFehler("Invalid Parameter");
        return false;
    }
    trenneVerbindung();
    const char* abgebrochen = "Login Error: Cancelled";
    if (LoginAbbrechen()) {
        setzeFehler("%s", abgebrochen);
        return false;
    }
    int fehler = 0;
    netz_ = Netzverbindung::oeffne(adresse, std::uint16_t(port), WartezeitMs, fehler,
                                   sendeschlange_, [] { return LoginAbbrechen(); });
    const char* keineVerbindung =
        "Login Error: Unable to connect to QuoteSpeed server. Network error = %d";
    if (!netz_) {
        if (fehler == ECANCELED)
            setzeFehler("%s", abgebrochen);
        else
            setzeFehler(keineVerbindung, fehler);
        return false;
    }
    // Kept in a member because the keep-alives sent by empfange reuse it.
    info_ = tcp::baueClientinfo(tcp::kontonameDesProzesses());
    long abbruch = 0;
    // Sets the error text for a failed wait and drops the connection. abbruch holds a negated
    // error number, so -ECONNRESET is reported as a positive ECONNRESET; fristText is read only
    // for a timeout and may otherwise be null.
    auto scheitere = [&](Warten w, const char* fristText) {
        if (w == Warten::Frist)
            setzeFehler("%s", fristText);
        else if (w == Warten::Abgebrochen)
            setzeFehler("%s", abgebrochen);
        else
            setzeFehler(keineVerbindung, int(-abbruch));
        trenneVerbindung();
        return false;
    };
    if (!sendeNachricht(tcp::baueAnmeldeanfrage(ausgang_, benutzer, info_))) {
        abbruch = -ECONNRESET;
        return scheitere(Warten::Abbruch, nullptr);
    }

    Warten w = warteAuf(true, abbruch);
    if (w != Warten::Da)
        return scheitere(w,
                         "Login Error: Timeout waiting for server response from QuoteSpeed Server");
    std::size_t laenge;
    // The server's reply picks the form: a challenge is answered from the password, while
    // KlartextVerlangt gets the plain message, which holds the user name but not the password.
    if (tcp::lies16(m_) == tcp::Herausforderung) {
        tcp::Pruefsummen summen = tcp::ComputeChallengeSums(passwort);
        const tcp::Antwortworte a = tcp::AnswerChallenge(summen, tcp::lies32(m_ + 8));
        ::explicit_bzero(&summen, sizeof summen);
        laenge = tcp::baueHerausforderungsantwort(ausgang_, benutzer, a.wort1, a.wort2, info_);
    } else {
        laenge = tcp::baueKlartextanmeldung(ausgang_, benutzer, info_);
    }
    if (!sendeNachricht(laenge)) {
        abbruch = -ECONNRESET;
        return scheitere(Warten::Abbruch, nullptr);
    }

    w = warteAuf(false, abbruch);
    if (w != Warten::Da)
        return scheitere(w, "Login Error: Timeout waiting for login acknowlegdement");
    const std::uint8_t code = m_[8];
    if (code != tcp::AnmeldungOk && code != tcp::AnmeldungOkAlt) {
        const std::size_t n = tcp::lies16(m_ + 4);
        const char* text = reinterpret_cast<const char*>(m_ + 9);
        // The server's text need not end in a zero, so the message length bounds it. With 9 bytes
        // there is no text and the code is shown instead. The text is formatted before
        // disconnecting, as m_ may point into the connection's memory.
        const int textlaenge = int(strnlen(text, n - 9));
        if (textlaenge > 0)
            setzeFehler("Login Error: %.*s", textlaenge, text);
        else
            setzeFehler("Login Error: %d", int(code));
        trenneVerbindung();
        return false;
    }
    spur("Login finished");
    // Until this id is set, sende refuses blocks.
    sitzung_ = tcp::lies16(m_ + 2);
    // Starts the idle time afresh; with an old value empfange could close the new connection at
    // once.
    letzteAktivitaet_ = uhr().monotonMs();
    return true;
}

bool TcpSitzung::anmelden(const char* benutzer, const char* passwort, const char* adresse,
                          std::int32_t port) {
    verloren_ = false;
    if (!login(benutzer, passwort, adresse, port)) {
        vergiss();
        return false;
    }
    // Stored only after success. login has already refused a null adresse, so only the other two
    // need a substitute.
    kopiere(zugang_.benutzer, benutzer ? benutzer : "");
    kopiere(zugang_.passwort, passwort ? passwort : "");
    kopiere(zugang_.adresse, adresse);
    zugang_.port = port;
    zugang_.gueltig = true;
    return true;
}

void TcpSitzung::schliesse() {
    trenneVerbindung();
    // Without credentials empfange makes no attempt to reconnect.
    vergiss();
    verloren_ = false;
}

int TcpSitzung::sende(const std::uint8_t* block, std::size_t laenge) {
    // A block of MaxNutzlast, 4087 bytes, plus the 9 added by baueDaten fills exactly 4096.
    if (!netz_ || sitzung_ == tcp::KeineSitzung || !block || laenge == 0 ||
        laenge > tcp::MaxNutzlast)
        return 0;
    return sendeNachricht(tcp::baueDaten(ausgang_, sitzung_, block, laenge)) ? 1 : 0;
}

long TcpSitzung::empfange(std::uint8_t* ziel, std::size_t kapazitaet) {
    // After an idle timeout this holds on the next call; after a network error it waits until the
    // last message is old enough. It calls login, not anmelden, so a failed attempt keeps the
    // credentials.
    if (verloren_ && zugang_.gueltig &&
        uhr().monotonMs() - letzteAktivitaet_ > RuheBisSchliessenMs) {
        if (!login(zugang_.benutzer, zugang_.passwort, zugang_.adresse, zugang_.port)) {
            spur("Reconnect failed: %s", fehler_);
            // Puts off the next attempt by another RuheBisSchliessenMs.
            letzteAktivitaet_ = uhr().monotonMs();
            return 0;
        }
        verloren_ = false;
        spur("Reconnected to server");
        TApiSendCommand("qsinternal/reactivateall");
        TApiSendCommand("qsinternal/handshake");
    }

    for (int gelesen = 0; gelesen < MaxNachrichtenJeAufruf; ++gelesen) {
        const long n = empfangeNachricht();
        if (n < 0) {
            spur("Network error %d\n", int(n));
            trenneVerbindung();
            verloren_ = true;
            // With netz_ gone the next read gives 0 and ends the loop.
            continue;
        }
        if (n == 0) break;
        // Any message counts as activity, even one of an unknown kind.
        letzteAktivitaet_ = uhr().monotonMs();
        const std::uint16_t art = tcp::lies16(m_);
        switch (art) {
            case tcp::Lebenszeichen: {
                const std::uint16_t echo = n >= 8 ? tcp::lies16(m_ + 6) : 0;
                sendeNachricht(tcp::baueLebenszeichen(ausgang_, tcp::Lebenszeichenantwort, sitzung_,
                                                      echo, info_));
                break;
            }
            case tcp::UebertragungStart:
                uebertragung_.start(m_, std::size_t(n));
                break;
            case tcp::UebertragungDaten:
                uebertragung_.daten(m_, std::size_t(n));
                break;
            case tcp::UebertragungEnde:
                uebertragung_.ende(m_, std::size_t(n));
                break;
            case tcp::Reaktivierung:
                TApiSendCommand("qsinternal/reactivateall");
                break;
            case tcp::Handschlag: {
                if (n < 8) {
                    spur("Nachricht %d zu kurz (%ld Bytes), verworfen\n", int(art), n);
                    break;
                }
                const unsigned nummer = tcp::lies16(m_ + 6);
                // 65024 is still sent back as num=65024; from 65025 on the command goes out
                // without a number.
                if (nummer > 0xFE00) {
                    TApiSendCommand("qsinternal/handshake");
                } else {
                    char text[48];
                    std::snprintf(text, sizeof text, "qsinternal/handshake/num=%d", int(nummer));
                    TApiSendCommand(text);
                }
                break;
            }
            case tcp::Daten: {
                const std::size_t l = n >= 8 ? tcp::lies16(m_ + 6) : 0;
                // A 100-byte block needs n of at least 108; the pad byte is not required. The
                // checks keep the copy inside both the message and ziel.
                if (n < 8 || 8 + l > std::size_t(n) || l > kapazitaet) {
                    spur("Datennachricht fehlerhaft (%ld Bytes), verworfen\n", n);
                    break;
                }
                // Returning 0 would tell the caller there is no data, so an empty block is
                // skipped.
                if (l == 0) break;
                std::memcpy(ziel, m_ + 8, l);
                // Later messages wait for the next call.
                return long(l);
            }
            default:
                break;
        }
    }

    if (netz_) {
        const std::int64_t jetzt = uhr().monotonMs();
        const std::int64_t ruhe = jetzt - letzteAktivitaet_;
        // Tested before the keep-alive, since a silence this long may satisfy both conditions.
        // letzteAktivitaet_ stays unchanged, which lets the next call reconnect.
        if (ruhe > RuheBisSchliessenMs) {
            spur("Network timeout. Connection has been closed\n");
            trenneVerbindung();
            verloren_ = true;
        } else if (ruhe > RuheBisLebenszeichenMs && jetzt - letzterPing_ > LebenszeichenAbstandMs) {
            sendeNachricht(
                tcp::baueLebenszeichen(ausgang_, tcp::Lebenszeichen, sitzung_, 0, info_));
            // Only the ping time moves; the idle time runs on until the server sends something.
            letzterPing_ = jetzt;
        }
    }
    return 0;
}

}  // namespace vqx::feedlink
