#include "shell/fatal_signals.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "platform/cp1252_literal.h"
#include "platform/text.h"
#include "platform/thread_start.h"
#include "shell/error_log.h"

namespace korvalin::shell {

using namespace korvalin::literals;

namespace {

struct SignalText {
    int signal;
    std::string tail;      // Windows-1252, for the file
    std::string tailUtf8;  // for standard error
};

// Made once and never freed: the handler may run at any moment, also during the exit.
struct Prepared {
    std::string head;
    std::string headUtf8;
    SignalText signals[5];
    // The offset at start: the date of a crash after a change to or from summer time is
    // an hour off, since the zone rules cannot be read inside a handler.
    std::int64_t utcOffset = 0;
};
const Prepared* prepared = nullptr;

// Appends as much of the piece as fits; the room is ample for the texts above.
std::size_t append(char* out, std::size_t used, std::size_t room, std::string_view piece) noexcept {
    std::size_t n = piece.size() < room - used ? piece.size() : room - used;
    std::memcpy(out + used, piece.data(), n);
    return used + n;
}

extern "C" void onFatalSignal(int signal) {
    const Prepared& p = *prepared;
    const SignalText* which = &p.signals[0];
    for (const SignalText& s : p.signals)
        if (s.signal == signal) which = &s;

    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    char stamp[kStampLength];
    formatStamp(static_cast<std::int64_t>(now.tv_sec) + p.utcOffset, stamp);
    const std::string_view date(stamp, kStampLength);

    char text[1024];
    char utf8[1024];
    std::size_t n = append(text, 0, sizeof text, p.head);
    n = append(text, n, sizeof text, date);
    n = append(text, n, sizeof text, which->tail);
    std::size_t m = append(utf8, 0, sizeof utf8, p.headUtf8);
    m = append(utf8, m, sizeof utf8, date);
    m = append(utf8, m, sizeof utf8, which->tailUtf8);
    writeErrorLog({text, n}, {utf8, m});
    _exit(1);
}

SignalText describe(int signal, std::string_view description) {
    std::string tail = errorLogTail(description);
    return {signal, tail, text::cp1252ToUtf8(tail)};
}

}  // namespace

void installFatalSignalHandler() {
    if (prepared) return;
    auto* p = new Prepared;
    p->head = errorLogHead();
    p->headUtf8 = text::cp1252ToUtf8(p->head);
    p->signals[0] = describe(SIGSEGV, "Sinal SIGSEGV: acesso inválido à memória"_w);
    p->signals[1] = describe(SIGBUS, "Sinal SIGBUS: erro de barramento no acesso à memória"_w);
    p->signals[2] = describe(SIGFPE, "Sinal SIGFPE: erro aritmético"_w);
    p->signals[3] = describe(SIGILL, "Sinal SIGILL: instrução inválida"_w);
    p->signals[4] = describe(SIGABRT, "Sinal SIGABRT: término anormal do programa"_w);
    p->utcOffset = utcOffsetAt(std::time(nullptr));
    prepared = p;

    // The threads that the program starts get theirs from platform::startThread.
    platform::useOwnSignalStack();

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const SignalText& s : p->signals) sigaddset(&action.sa_mask, s.signal);
    for (const SignalText& s : p->signals) sigaction(s.signal, &action, nullptr);
}

}  // namespace korvalin::shell
