#include "weighing/direct_transport.h"

#include <cmath>

#include "platform/serial/com_ports.h"
#include "platform/serial/comm.h"
#include "platform/serial/receive_buffer.h"
#include "platform/services.h"
#include "shell/busy_window.h"
#include "shell/notice_titles.h"

namespace korvalin::weighing {

namespace {

namespace serial = platform::serial;

constexpr int kInQueue = 1024;
constexpr int kOutQueue = 256;
constexpr int kFlushQueue = 0;
constexpr double kPauseAfterRequestMs = 100;
constexpr long kReadsPerBurst = 1000;
constexpr double kPauseAfterBurstMs = 100;
constexpr long kLastRead = 30001;

// The port number as the text ports are named by: whole, at most two characters.
std::string portDigits(const text::Number& porta) { return text::trimmed(text::numberText(porta.value, 2)); }

// Closes the port when the scope ends, unless released.
class PortGuard {
public:
    explicit PortGuard(long handle) : handle_(handle) {}
    ~PortGuard() {
        if (handle_ > 0) serial::CLOSECOMM(handle_);
    }
    PortGuard(const PortGuard&) = delete;
    PortGuard& operator=(const PortGuard&) = delete;
    long release() {
        long h = handle_;
        handle_ = 0;
        return h;
    }

private:
    long handle_;
};

}  // namespace

std::string portDeviceName(const text::Number& porta) {
    const std::string digits = portDigits(porta);
    const bool oneDigit = digits.size() == 1 && digits[0] >= '1' && digits[0] <= '9';
    return (oneDigit ? std::string() : std::string(serial::kDeviceNamespace)) + "COM" + digits;
}

std::string serialModeString(const text::Number& porta, const text::Number& baud, std::string_view parity,
                             const text::Number& wordbit, const text::Number& stopbit) {
    std::string mode = "COM" + portDigits(porta) + ":";
    mode += text::numberDigits(baud);
    mode += ",";
    mode += parity;
    mode += ",";
    mode += text::numberDigits(wordbit);
    mode += ",";
    mode += text::numberDigits(stopbit);
    return mode;
}

std::string requestBytes(std::string_view request) {
    std::string t = text::trimmed(request);
    if (text::isEmpty(t)) return {};
    const std::string u = text::upper(t);
    if (text::beginsWith(u, "CHR(05)") || text::beginsWith(u, "CHR(5)")) return "\x05";
    return t;
}

long ABRIRPORTA(WeighingRun& run, const text::Number& porta, const text::Number& baud, const text::Number& wordbit,
                const text::Number& stopbit, std::string_view envia1, std::string_view envia2,
                std::string_view parity) {
    const std::string portText = text::numberText(porta);
    auto stop = [&](std::string_view message) {
        shell::FIM_RUN(run.ODLGHABLA);
        platform::boxes().stop(std::string(message) + portText, shell::kSystemNotice);
    };

    const long handle = serial::OPENCOMM(portDeviceName(porta), kInQueue, kOutQueue);
    if (handle <= 0) {
        stop("Erro ao abrir a Porta: COM");
        return 0;
    }
    PortGuard guard(handle);

    auto resetFailed = [&] {
        if (serial::FLUSHCOMM(handle, kFlushQueue) == 0) return false;
        shell::FIM_RUN(run.ODLGHABLA);
        platform::boxes().information("Erro ao Resetar a Porta: COM" + portText, "");
        return true;
    };
    if (resetFailed()) return 0;

    serial::CommConfig config;
    if (!serial::BUILDCOMMDCB(serialModeString(porta, baud, parity, wordbit, stopbit), config)) {
        stop("Erro ao Configurar a Porta: COM");
        return 0;
    }
    if (!serial::SETCOMMSTATE(handle, config)) {
        stop("Erro ao Selecionar a Porta: COM");
        return 0;
    }
    if (resetFailed()) return 0;

    auto sendFailed = [&](std::string_view request, std::string_view message) {
        const std::string bytes = requestBytes(request);
        if (bytes.empty()) return false;
        if (serial::WRITECOMM(handle, bytes) < 0) {
            stop(message);
            return true;
        }
        platform::MILLISEC(kPauseAfterRequestMs);
        return false;
    };
    if (sendFailed(envia1, "Erro ao Enviar o Primeiro Comando para Porta:")) return 0;
    if (sendFailed(envia2, "Erro ao Enviar o Segundo Comando para Porta:")) return 0;
    return guard.release();
}

std::string BUSCA_PESO2(long handle, const text::Number& totalbit) {
    // Only the whole part counts. No read can deliver more than the receive buffer holds,
    // so a longer reply is never complete: the text stays at that size (polling and
    // "SEM_SINAL" as for any reply that does not come) instead of allocating what the
    // field asks for.
    const double wanted = std::trunc(totalbit.value);
    const double longest = static_cast<double>(serial::ReceiveBuffer::kCapacity);
    const std::size_t length = !(wanted > 0) ? 0 : static_cast<std::size_t>(std::min(wanted, longest));
    std::string buffer(length, ' ');
    long burst = 0;
    for (long reads = 1;; ++reads) {
        ++burst;
        const long count = serial::READCOMM(handle, buffer);
        if (static_cast<double>(count) >= wanted) return buffer;
        if (burst == kReadsPerBurst) {
            platform::MILLISEC(kPauseAfterBurstMs);
            burst = 0;
        }
        if (reads >= kLastRead) return std::string(kNoSignal);
    }
}

std::string BUSCA_PESO_DIRETO(WeighingRun& run, const text::Number& porta, const text::Number& baud,
                              const text::Number& wordbit, const text::Number& stopbit, std::string_view envia1,
                              std::string_view envia2, const text::Number& totalbit, std::string_view parity) {
    run.VABRE = ABRIRPORTA(run, porta, baud, wordbit, stopbit, envia1, envia2, parity);
    // A negative wait is no wait; only whole milliseconds count.
    const double wait = std::trunc(run.scale.VMILESEG.value);
    platform::MILLISEC(wait > 0 ? wait : 0);
    if (run.VABRE > 0) {
        PortGuard guard(run.VABRE);
        return BUSCA_PESO2(run.VABRE, totalbit);
    }
    shell::FIM_RUN(run.ODLGHABLA);
    platform::boxes().information(kWeighingFailed, shell::kSystemNotice);
    run.VERRO = "S";
    run.VPESO = 0;
    run.LIQ = 0;
    return {};
}

}  // namespace korvalin::weighing
