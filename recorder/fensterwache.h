#pragma once
// The guard of a back-fill window. Such a window drives its run from its own
// handlers (the timer's step, the start, the cancel with its question), and
// inside a handler the run lets events run: the merge's turns, a question. An
// event there may unload the window (a quit or TERM, the run's end taking its
// pane away), and Qt runs a deletion posted from a deeper event at the next
// turn, while the handler is still on the stack. The guard counts the
// window's handlers on the stack and holds the window's deferred deletion
// back until the last of them has returned, so a handler may go on with its
// window after a step.
//
// Whoever frees a guarded window frees it deferred (deleteLater, Freigeben)
// and first takes it out of a parent that goes at the same time (the shell's
// pane 2 does); a window deleted at once all the same is noticed, not held:
// Aufruf::FensterBleibt then says false.
#include <QObject>
#include <QPointer>

class QWidget;

namespace vqx {

class Fensterwache final : public QObject {
public:
    // Guards `fenster`; a member of the window itself.
    explicit Fensterwache(QWidget& fenster);
    Fensterwache(const Fensterwache&) = delete;
    Fensterwache& operator=(const Fensterwache&) = delete;

    // One handler of the window, from its first line to its return.
    class Aufruf {
    public:
        explicit Aufruf(Fensterwache& wache);
        ~Aufruf();
        Aufruf(const Aufruf&) = delete;
        Aufruf& operator=(const Aufruf&) = delete;
        // The window is there and not on its way out: the handler goes on.
        bool FensterBleibt() const;

    private:
        QPointer<Fensterwache> wache_;
    };

    // Frees the window once none of its handlers runs any more.
    void Freigeben();
    // The window is on its way out: freed, or its deletion held back.
    bool Freigegeben() const { return freigegeben_; }
    int Aufrufe() const { return aufrufe_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void loeschenSpaeter();

    QWidget& fenster_;
    int aufrufe_ = 0;
    bool freigegeben_ = false;
};

}  // namespace vqx
