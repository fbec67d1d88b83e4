#pragma once
// File-system helpers shared by every room: the program folder, atomic
// replacement of a user's file, free space, and the positional I/O calls of
// the tick path with a fault injector for tests.
#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vqx {

// The folder of the running program, or $VQX_PROGRAM_DIR when set; always
// ending in "/".
std::string programmOrdner();
// The running executable's path, and its folder (ending in "/"), whatever
// VQX_PROGRAM_DIR says.
std::string ausfuehrbareDatei();
std::string ausfuehrungsOrdner();

// Appends "/" unless the text is empty or already ends in one.
std::string mitTrenner(std::string ordner);

bool dateiExistiert(const std::string& pfad);      // a regular file
bool ordnerExistiert(const std::string& pfad);
std::optional<std::uint64_t> dateiGroesse(const std::string& pfad);

// Replaces the file with the given content so that a crash or a full disk at
// any moment leaves either the old or the new file, never half of one: writes
// a temporary file beside it, syncs it, renames it over the old one and syncs
// the folder. On failure the old file is untouched and `fehler` says why.
// Temporary files of this file that a killed writer left behind
// ("<file>.tmp<pid>-<n>" of a process that no longer runs) are removed.
bool schreibeAtomar(const std::string& pfad, std::string_view inhalt,
                    std::string* fehler = nullptr);

// Reads a whole file; nullopt when it cannot be read. A file longer than
// `hoechstens` bytes is not read at all: nullopt with errno EFBIG, so a
// damaged or foreign file never costs its size in memory.
std::optional<std::string> leseDatei(const std::string& pfad,
                                     std::uint64_t hoechstens = UINT64_MAX);

// Syncs a folder entry (after a rename or a create).
void syncOrdner(const std::string& ordner);

// Free kilobytes of the file system holding `pfad`; nullopt when unknown.
std::optional<double> freierSpeicherKB(const std::string& pfad);

// An entry of `ordner` whose name equals `name` without regard to case; the
// exact spelling wins when both exist. nullopt when there is none.
std::optional<std::string> findeEintragOhneFall(const std::string& ordner, std::string_view name);

// Text of an errno value (the platform's description of an error).
std::string systemFehlertext(int fehlernummer);

namespace io {

// Writes all n bytes at pos, looping over short writes and EINTR. False with
// errno set when the bytes could not all be written.
bool schreibeAlles(int fd, const void* daten, std::size_t n, off_t pos);
// Reads up to n bytes at pos; returns the count read (less at end of file), or
// -1 with errno set.
ssize_t lese(int fd, void* daten, std::size_t n, off_t pos);

// Test seam: after `bytes` more bytes have been written through
// schreibeAlles, every further write fails with ENOSPC (the write that crosses
// the budget writes only what is left of it, as a full disk does).
// A negative value switches the injector off.
void setzeSchreibbudget(std::int64_t bytes);
std::int64_t schreibbudget();

// Opens a folder for reading its entries (closedir() it); nullptr with errno
// set when it cannot be read.
DIR* oeffneOrdner(const std::string& pfad);
// Test seam: opening exactly this path through oeffneOrdner or leseDatei
// fails with the errno value (a device gone, a disc missing), until it is set
// to 0 or to another path.
void setzeOeffnungsfehler(const std::string& pfad, int fehlernummer);

}  // namespace io

}  // namespace vqx
