#include "weighing/vendor_dll_transport.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/serial/comm.h"
#include "platform/services.h"
#include "shell/busy_window.h"
#include "shell/notice_titles.h"
#include "weighing/direct_transport.h"

namespace korvalin::weighing {

namespace {

constexpr std::string_view kLibraryName = "peso32.dll";
constexpr std::string_view kLoadFailure =
    "Erro ao Carregar a DLL, Favor Verificar se na pasta do sistema existe o arquivo (peso32.dll)";
constexpr double kAfterLoadMs = 300;
constexpr double kBeforeReadingMs = 800;
constexpr int kPassWithoutReading = 20;  // at most 19 readings
constexpr long long kReplyCharacters = 7;
constexpr double kBeforeClosingMs = 200;

// The loader's handles are addresses; the numbers 1 to 32 never name a loaded library.
bool isLoadedHandle(platform::LibraryHandle h) {
    auto magnitude = h < 0 ? -static_cast<std::uintmax_t>(h) : static_cast<std::uintmax_t>(h);
    return magnitude > 32;
}

std::optional<std::int32_t> callExport(std::string_view exportName, char* argument) {
    const platform::LibraryHandle handle = TDLL_ZORVADI;
    auto descriptor = platform::GETPROCADD(handle, exportName, true, platform::kResultInt32,
                                           platform::kArgumentTextPointer);
    return platform::CALLDLL(descriptor, argument);
}

// A reading the library itself marks as not yet usable.
bool isRefusedReading(std::string_view characters) {
    if (text::trimmed(characters) == "/") return true;
    return text::beginsWith(text::trimmed(text::upper(characters)), "ERRO");
}

}  // namespace

LibraryBuffer::LibraryBuffer() : memory_(kCharacters + 1) { blank(); }

void LibraryBuffer::blank() {
    std::memset(memory_.data(), ' ', kCharacters);
    memory_.data()[kCharacters] = '\0';
}

char* LibraryBuffer::holdAtEnd(std::string_view text) {
    if (text.size() > kCharacters) throw std::length_error("texto maior que o buffer da DLL");
    char* start = memory_.data() + memory_.size() - text.size() - 1;
    std::memcpy(start, text.data(), text.size());
    start[text.size()] = '\0';
    return start;
}

std::optional<std::int32_t> ABRE_PORTA_ZORVADI(std::string_view cMode, LibraryBuffer& buffer) {
    return callExport("ConfiguraRs", buffer.holdAtEnd(cMode));
}

std::optional<std::int32_t> BUSCA_PESO_ZORVADI(LibraryBuffer& cBuf) {
    return callExport("LePeso", cBuf.data());
}

std::string PESO_ZORVADI_DLL(WeighingRun& /*run*/, const text::Number& porta, const text::Number& baud,
                             const text::Number& wordbit, const text::Number& stopbit) {
    LibraryBuffer buffer;
    int pass = 0;

    TDLL_ZORVADI = platform::LOADLIBRARY(kLibraryName);
    if (TDLL_ZORVADI == 0) {
        // The busy window stays open: the weighing loop asks next whether to try again.
        platform::boxes().stop(kLoadFailure, shell::kSystemNoticeSmallS);
        return std::string(kNoSignal);
    }

    platform::MILLISEC(kAfterLoadMs);

    if (isLoadedHandle(TDLL_ZORVADI)) {
        ABRE_PORTA_ZORVADI(serialModeString(porta, baud, "e", wordbit, stopbit), buffer);
        for (;;) {
            ++pass;
            buffer.blank();
            if (pass == kPassWithoutReading) break;
            platform::MILLISEC(kBeforeReadingMs);
            BUSCA_PESO_ZORVADI(buffer);
            if (!isRefusedReading(buffer.characters())) break;
        }
    }

    platform::FREELIBRARY(TDLL_ZORVADI);
    return text::cut(buffer.characters(), 1, kReplyCharacters);
}

std::string PESO_ZORVADI(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                         const text::Number& wordbit, const text::Number& stopbit, std::string_view envia1,
                         std::string_view envia2, const text::Number& totalbit, std::string_view parity) {
    const long handle = ABRIRPORTA(run, porta, baud, wordbit, stopbit, envia1, envia2, parity);
    if (handle == 0) {
        shell::FIM_RUN(run.ODLGHABLA);
        platform::boxes().information(kWeighingFailed, shell::kSystemNotice);
        run.VERRO = std::string("S");  // a plain assignment trips a false GCC 12 -Wrestrict
        return {};
    }
    const double wait = std::trunc(run.scale.VMILESEG.value);
    for (int reading = 1; reading <= kSerialVariantReadings; ++reading) {
        platform::MILLISEC(wait > 0 ? wait : 0);
        std::string reply = text::cut(BUSCA_PESO2(handle, totalbit), 1, kReplyCharacters);
        if (static_cast<long long>(text::trimmed(reply).size()) < kReplyCharacters) continue;
        platform::MILLISEC(kBeforeClosingMs);
        platform::serial::CLOSECOMM(handle);
        return reply;
    }
    platform::serial::CLOSECOMM(handle);
    return std::string(kNoSignal);
}

}  // namespace korvalin::weighing
