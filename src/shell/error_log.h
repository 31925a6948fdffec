#pragma once
// "error.log": what an unexpected internal failure leaves behind, in the current folder,
// replacing an earlier one. Windows-1252, lines ended by CR LF:
//
//   Erro interno do sistema Korvalin - Vs. 1.0004
//   Data.: dd/mm/yyyy - hh:mm:ss
//   Descrição.: <the description>
//
// The text is made in three pieces (what precedes the date, the date, what follows it)
// so that the fatal-signal handler can prepare the first and the last beforehand and only
// format the date and write; everything it calls here is async-signal-safe.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace korvalin::shell {

// "Erro interno do sistema <window title>" CR LF "Data.: "
std::string errorLogHead();
// CR LF "Descrição.: " <description> CR LF
std::string errorLogTail(std::string_view description);

// "dd/mm/yyyy - hh:mm:ss" for a moment given as local seconds since 1970-01-01 00:00
// (UTC seconds plus the zone's offset). Writes exactly kStampLength characters, no NUL.
// Plain arithmetic: async-signal-safe.
inline constexpr std::size_t kStampLength = 21;
void formatStamp(std::int64_t localSeconds, char* out) noexcept;

// Now, as local seconds for formatStamp().
std::int64_t localSecondsNow();
// The zone's offset from UTC at that moment, in seconds.
std::int64_t utcOffsetAt(std::time_t moment);

// Replaces "error.log" in the current folder with the text. The file is opened as the
// capture files are: a symbolic link in its place is not followed, a new file gets 0644
// less the umask, and a FIFO planted in its place does not block. When the file cannot be
// written whole, `onStandardError` goes to standard error instead, so that the failure is
// never lost. Only open, write and close: async-signal-safe.
void writeErrorLog(std::string_view text, std::string_view onStandardError) noexcept;

// Writes all the bytes, going on after interruptions; false when a write fails.
// Async-signal-safe.
bool writeAll(int fd, std::string_view bytes) noexcept;

}  // namespace korvalin::shell
