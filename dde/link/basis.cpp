/*
 * Queues DDE callbacks and hands them to the client from a zero-delay timer, so that no client
 * code runs inside the call that produced them. stelleZu and stelleFertig feed one queue in order
 * of arrival, and liefere empties it one turn at a time. The timer hangs on kontext_, which also
 * shows during delivery whether a callback has destroyed this object. Format numbers come from
 * quotebridge, and the last error is kept here until it is read.
 */
#include "dde/link/basis.h"

#include <QTimer>
#include <cstdio>

#include "quotebridge/ddesocket.h"

namespace vqx::dde {

DDEBasis::DDEBasis() : kontext_(std::make_unique<QObject>()) {}

DDEBasis::~DDEBasis() = default;

std::uint32_t DDEBasis::registriereFormat(std::string_view name) {
    if (name.empty() || name.size() > ddeml::LaengsterName) return 0;
    return quotebridge::DDESocketTransport().registriereFormat(name);
}

// Reading clears the error, so a second call returns DMLERR_NO_ERROR; the instance is not looked
// at.
std::uint32_t DDEBasis::letzterFehler(std::uint32_t) {
    const std::uint32_t f = fehler_;
    fehler_ = ddeml::DMLERR_NO_ERROR;
    return f;
}

std::string DDEBasis::formatname(std::uint32_t format) {
    std::string name;
    if (!quotebridge::formatname(format, name)) return {};
    return name;
}

std::uint32_t DDEBasis::formatnummer(std::string_view name) {
    if (name == quotebridge::CF_TEXT_NAME) return ddeml::CF_TEXT;
    return quotebridge::formatnummer(name);
}

// Without a callback set the event is dropped. Advise data that matches a waiting entry in
// conversation, format and item takes over its place in the queue: values 10, 11 and 12 arriving
// before the next turn are delivered once, as 12.
void DDEBasis::stelleZu(std::uint32_t typ, std::uint32_t format, HCONV hconv, std::string thema, std::string item,
                        std::vector<std::uint8_t> daten) {
    if (!rueckruf_) return;
    if (typ == ddeml::XTYP_ADVDATA) {
        for (auto& r : schlange_)
            if (r.typ == typ && r.hconv == hconv && r.format == format && r.item == item) {
                r.daten = std::move(daten);  // the item's newest state replaces the one not yet taken
                return;
            }
    }
    reiheEin({typ, format, hconv, std::move(thema), std::move(item), std::move(daten), 0, 0, nullptr});
}

void DDEBasis::stelleFertig(HCONV hconv, std::uint32_t transaktion, DDEAbschluss fertig, std::uint32_t fehler,
                            std::vector<std::uint8_t> daten) {
    if (!rueckruf_ || !fertig) return;
    reiheEin({ddeml::XTYP_XACT_COMPLETE, ddeml::CF_TEXT, hconv, {}, {}, std::move(daten), transaktion, fehler,
              std::move(fertig)});
}

bool DDEBasis::vergissTransaktion(std::uint32_t transaktion) {
    // Ordinary callbacks carry the number 0 and no completion, so the test for fertig keeps them
    // out of the match.
    return std::erase_if(schlange_, [&](const Ruf& r) { return r.fertig && r.transaktion == transaktion; }) > 0;
}

std::uint32_t DDEBasis::neueTransaktion() {
    // After the largest 32-bit value the counter wraps to 0, which is skipped because 0 means "no
    // request" to the callers.
    if (++naechsteTransaktion_ == 0) ++naechsteTransaktion_;
    return naechsteTransaktion_;
}

void DDEBasis::reiheEin(Ruf r) {
    if (schlange_.size() >= HoechsteWartende) {
        // Reported once until liefere runs again, so a flood of dropped callbacks does not flood
        // the log too.
        if (!ueberlaufGemeldet_)
            std::fprintf(stderr, "DDE: mehr als %zu Rückrufe warten; weitere werden verworfen\n", HoechsteWartende);
        ueberlaufGemeldet_ = true;
        return;
    }
    schlange_.push_back(std::move(r));
    if (!geplant_) {
        geplant_ = true;
        // One timer serves all entries that arrive before it fires. Bound to kontext_, it does not
        // fire once this object is destroyed.
        QTimer::singleShot(0, kontext_.get(), [this] { liefere(); });
    }
}

void DDEBasis::liefere() {
    // Cleared before the first callback, so an entry queued during delivery can plan its own turn.
    geplant_ = false;
    ueberlaufGemeldet_ = false;
    // What a callback makes come waits for the next turn.
    std::size_t anzahl = schlange_.size();
    QPointer<QObject> lebt(kontext_.get());
    while (anzahl-- > 0 && !schlange_.empty()) {
        // Taken out before the call, since the callback may add to the queue or clear it.
        Ruf r = std::move(schlange_.front());
        schlange_.pop_front();
        // The copy keeps the function alive while it runs, even if the callback resets rueckruf_.
        const DDERueckruf ruf = rueckruf_;  // the client may end inside the call
        if (!ruf) return;
        if (r.fertig)
            r.fertig(r.fehler, std::move(r.daten));
        else
            ruf(r.typ, r.format, r.hconv, r.thema, r.item, r.daten);
        // The object was destroyed inside the callback, so no member may be touched any more.
        if (!lebt) return;
    }
    if (!schlange_.empty() && !geplant_) {
        geplant_ = true;
        QTimer::singleShot(0, kontext_.get(), [this] { liefere(); });
    }
}

void DDEBasis::vergiss(HCONV hconv) {
    // Takes completions of asynchronous requests along with the data, so their fertig is not
    // called either.
    std::erase_if(schlange_, [&](const Ruf& r) { return r.hconv == hconv; });
}

void DDEBasis::vergissAlle() { schlange_.clear(); }

}  // namespace vqx::dde
