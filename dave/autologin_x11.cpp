// The desktop's top-level windows under X11, for the automatic login: the
// window manager's client list (EWMH) or else the root window's children,
// their titles, raising and activating one, and the Return key sent to that
// window itself (XSendEvent), as a posted key message reaches one window
// only: whatever window has the focus, no other program ever gets the key.
#include <cstdlib>

#include "dave/modul.h"

// Xlib's macros (Bool, None, Status) come last: our headers use those names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vqx::dave::DaveModul {

namespace {

int ignoriere(Display*, XErrorEvent*) { return 0; }

// A window that vanished between listing and use gives an X error; it is
// passed over like any failure of the login.
class Fehlerschirm {
  public:
    explicit Fehlerschirm(Display* d) : d_(d), alt_(XSetErrorHandler(ignoriere)) {}
    ~Fehlerschirm() {
        XSync(d_, False);
        XSetErrorHandler(alt_);
    }

  private:
    Display* d_;
    int (*alt_)(Display*, XErrorEvent*);
};

class X11Liste final : public Fensterliste {
  public:
    ~X11Liste() override {
        if (d_) XCloseDisplay(d_);
    }

    bool verfuegbar() override {
        if (!versucht_) {
            versucht_ = true;
            const char* anzeige = std::getenv("DISPLAY");
            if (anzeige && *anzeige) d_ = XOpenDisplay(nullptr);
        }
        return d_ != nullptr;
    }

    std::vector<Fenster> fenster() override {
        std::vector<Fenster> liste;
        if (!verfuegbar()) return liste;
        Fehlerschirm schirm(d_);
        for (Window w : kandidaten()) liste.push_back({static_cast<std::uint64_t>(w), titel(w)});
        return liste;
    }

    void nachOben(std::uint64_t kennung) override {
        if (!verfuegbar()) return;
        Fehlerschirm schirm(d_);
        XRaiseWindow(d_, static_cast<Window>(kennung));
    }

    void aktiviere(std::uint64_t kennung) override {
        if (!verfuegbar()) return;
        Fehlerschirm schirm(d_);
        const Window w = static_cast<Window>(kennung);
        // Asked of the window manager, as a pager does.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, DefaultRootWindow(d_), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSetInputFocus(d_, w, RevertToParent, CurrentTime);
    }

    void drueckeEingabe(std::uint64_t kennung) override {
        if (!verfuegbar()) return;
        Fehlerschirm schirm(d_);
        const Window w = static_cast<Window>(kennung);
        const KeyCode taste = XKeysymToKeycode(d_, XK_Return);
        if (taste == 0) return;
        XKeyEvent e{};
        e.display = d_;
        e.window = w;
        e.root = DefaultRootWindow(d_);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = taste;
        // Only to the clients that listen for keys on this very window, never
        // passed on to its parents (the window manager's frame).
        e.type = KeyPress;
        XSendEvent(d_, w, False, KeyPressMask, reinterpret_cast<XEvent*>(&e));
        // The key goes up again: a key left down would repeat in the program.
        e.type = KeyRelease;
        XSendEvent(d_, w, False, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        XFlush(d_);
    }

  private:
    std::vector<Window> kandidaten() {
        std::vector<Window> fenster;
        const Window wurzel = DefaultRootWindow(d_);
        Atom typ = None;
        int format = 0;
        unsigned long anzahl = 0, rest = 0;
        unsigned char* daten = nullptr;
        const Atom liste = XInternAtom(d_, "_NET_CLIENT_LIST", False);
        if (XGetWindowProperty(d_, wurzel, liste, 0, 1 << 16, False, XA_WINDOW, &typ, &format,
                               &anzahl, &rest, &daten) == Success &&
            daten && typ == XA_WINDOW && format == 32) {
            const auto* w = reinterpret_cast<const Window*>(daten);
            fenster.assign(w, w + anzahl);
        }
        if (daten) XFree(daten);
        if (!fenster.empty()) return fenster;
        Window wurzelAus = 0, eltern = 0;
        Window* kinder = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d_, wurzel, &wurzelAus, &eltern, &kinder, &n) && kinder) {
            fenster.assign(kinder, kinder + n);
            XFree(kinder);
        }
        return fenster;
    }

    std::string titel(Window w) {
        Atom typ = None;
        int format = 0;
        unsigned long anzahl = 0, rest = 0;
        unsigned char* daten = nullptr;
        std::string text;
        const Atom name = XInternAtom(d_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        if (XGetWindowProperty(d_, w, name, 0, 1024, False, utf8, &typ, &format, &anzahl, &rest,
                               &daten) == Success &&
            daten && format == 8)
            text.assign(reinterpret_cast<const char*>(daten), anzahl);
        if (daten) XFree(daten);
        if (!text.empty()) return text;
        char* alt = nullptr;
        if (XFetchName(d_, w, &alt) && alt) {
            text = alt;
            XFree(alt);
        }
        return text;
    }

    Display* d_ = nullptr;
    bool versucht_ = false;
};

}  // namespace

std::unique_ptr<Fensterliste> X11Fensterliste() { return std::make_unique<X11Liste>(); }

}  // namespace vqx::dave::DaveModul
