#include "shell/internal_failure.h"

#include <exception>
#include <new>
#include <unistd.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "shell/error_log.h"
#include "shell/exit.h"

namespace korvalin::shell {

using namespace korvalin::literals;

void internalFailure(std::string_view description, FailureNotice notice) {
    if (notice == FailureNotice::LogAndStandardError) {
        std::string said = text::cp1252ToUtf8(description) + "\n";
        writeAll(STDERR_FILENO, said);
    }
    char stamp[kStampLength];
    formatStamp(localSecondsNow(), stamp);
    std::string log = errorLogHead() + std::string(stamp, kStampLength) + errorLogTail(description);
    writeErrorLog(log, text::cp1252ToUtf8(log));
    endProgram(1);
}

std::string describeCurrentException() {
    try {
        throw;
    } catch (const InternalError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return std::string("Memória insuficiente"_w);
    } catch (const std::exception& e) {
        return std::string("Exceção não tratada: "_w) + e.what();
    } catch (...) {
        return std::string("Exceção desconhecida não tratada"_w);
    }
}

void failFromCurrentException() { internalFailure(describeCurrentException()); }

void installTerminateHandler() {
    std::set_terminate([] {
        if (std::current_exception()) failFromCurrentException();
        internalFailure(std::string("Término anormal do programa"_w));
    });
}

}  // namespace korvalin::shell
