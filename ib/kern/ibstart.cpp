/*
 * Supplies the shared start-up routines with rec_ib's own name, folder and restart program. Both
 * functions read Programmordner when called, so they follow whatever it holds at that moment.
 */
#include "ib/kern/ibstart.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <algorithm>
#include "core/einstellungen/einstellungen.h"
#include "core/programm.h"
#include "platform/dateien.h"
#include "platform/fehler.h"
#include "platform/meldung.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/zahlen.h"

namespace vqx::IBModul {

std::string ErmittleDatenordner() { return start::ErmittleDatenordner(AppName, Programmordner); }


bool StarteNeustartProgramm(bool checkOnly) {
    return start::StarteNeustartProgramm(Programmordner, NeustartProgrammName, KFlag, checkOnly);
}

}  // namespace vqx::IBModul
