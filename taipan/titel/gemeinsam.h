#pragma once
// Small pieces the title forms of rec_taipan share: the busy pointer for the
// length of a block, the text of an error as the messages show it, and the
// help button's way to the main window's help.
#include <exception>
#include <functional>
#include <string>

#include "platform/fehler.h"

namespace vqx::taipan {

// The busy pointer (the main window's Sanduhr hook) while the object lives.
class Sanduhr {
public:
    Sanduhr();
    ~Sanduhr();
    Sanduhr(const Sanduhr&) = delete;
    Sanduhr& operator=(const Sanduhr&) = delete;
};

// The text of an error as the messages show it: vqx::Fehlertext.
using vqx::Fehlertext;

// Opens the program's help at a topic; the program sets it (the main
// window's help). Empty: the button does nothing.
inline std::function<void(int thema)> ZeigeHilfe;
void Hilfe(int thema);

}  // namespace vqx::taipan
