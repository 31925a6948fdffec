#pragma once
// Models 7 and 19: the weight is read through the scale vendor's library "peso32.dll",
// which drives the serial link itself. Each attempt loads the library, has it configure
// the link, asks it for readings until one is acceptable, and releases it again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "platform/guarded_buffer.h"
#include "platform/text.h"
#include "weighing/weighing_state.h"

namespace korvalin::weighing {

// The handle of the vendor library's latest load (0 when that load failed). It outlives
// the release of the library and the weighing; only the next attempt replaces it.
inline platform::LibraryHandle TDLL_ZORVADI = 0;

// The memory the library gets to write into, for both exports: the serial mode string
// that ConfiguraRs receives and the reading that LePeso writes. Either ends with its NUL
// on the last byte before an inaccessible page, and an inaccessible page lies below the
// block too, so a library that writes past what it was given, or below it, stops the
// program instead of overwriting anything of ours.
class LibraryBuffer {
public:
    static constexpr std::size_t kCharacters = 255;

    LibraryBuffer();
    // 255 blanks and the NUL behind them.
    void blank();
    char* data() { return memory_.data(); }
    // The 255 characters, whatever the library wrote: a NUL among them is a character.
    std::string_view characters() const { return memory_.bytes().substr(0, kCharacters); }

    // Puts the text and a NUL at the end of the block; where the text begins.
    // A text longer than 255 characters is a fault of the caller (std::length_error).
    char* holdAtEnd(std::string_view text);

private:
    platform::GuardedBuffer memory_;
};

// One attempt: the reply text (7 characters of the reading) or "SEM_SINAL" when the
// library cannot be loaded. Writes nothing of the run state.
std::string PESO_ZORVADI_DLL(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                             const text::Number& wordbit, const text::Number& stopbit);

// ConfiguraRs of the library in TDLL_ZORVADI with the mode string, handed over at the end
// of the buffer; empty when the library lacks the export.
std::optional<std::int32_t> ABRE_PORTA_ZORVADI(std::string_view cMode, LibraryBuffer& buffer);

// LePeso of the library in TDLL_ZORVADI, writing into cBuf; empty when the library lacks
// the export (then cBuf is untouched).
std::optional<std::int32_t> BUSCA_PESO_ZORVADI(LibraryBuffer& cBuf);

// The same scales read over the COM port directly instead of through the library; the
// weighing does not use it. The port is opened once (requests sent once), then read
// every MILESEG milliseconds until the first 7 characters of a reply, trimmed, are 7
// characters long; those are returned after 200 ms and the port is closed. After
// kSerialVariantReadings readings without such a reply the port is closed and the
// answer is "SEM_SINAL". A port that cannot be opened is reported ("Erro ao Buscar o
// Peso"), run.VERRO becomes "S" and the answer is empty.
inline constexpr int kSerialVariantReadings = 19;
std::string PESO_ZORVADI(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                         const text::Number& wordbit, const text::Number& stopbit, std::string_view envia1,
                         std::string_view envia2, const text::Number& totalbit, std::string_view parity);

}  // namespace korvalin::weighing
