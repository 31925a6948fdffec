#include "weighing/capture_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "platform/services.h"
#include "platform/text.h"
#include "shell/busy_window.h"
#include "weighing/ds_portas.h"

namespace korvalin::weighing {

namespace {

constexpr int kEscKey = 27;
constexpr double kReadWaitMs = 800;
constexpr double kWriteWaitMs = 200;
constexpr int kReadLength = 27;
constexpr int kCodePositions = 17;

bool running = false;

class RunningMark {
public:
    RunningMark() { running = true; }
    ~RunningMark() { running = false; }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;
};

// A new empty file in place of one of the same name; -1 when it cannot be created.
// A link put in the file's place is not followed.
int createFile(std::string_view name) {
    return ::open(std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
}

void closeFile(int handle) {
    if (handle >= 0) ::close(handle);
}

std::string codeLine(const std::string& capture, int position) {
    return "posicao " + std::to_string(position) + ": " +
           text::numberText(text::Number(text::charCode(text::charAt(capture, position))));
}

}  // namespace

bool captureRunning() { return running; }

void FWRITELINE(int handle, std::string_view text) {
    if (handle < 0) return;
    std::string line(text);
    line += "\r\n";
    ssize_t n;
    do n = ::write(handle, line.data(), line.size());
    while (n < 0 && errno == EINTR);
}

void BUSCA_BUFFER() {
    if (running) return;
    RunningMark mark;

    platform::deleteFile(std::string(kCaptureFile));
    platform::deleteFile(std::string(kCaptureCodesFile));

    shell::BusyHandle ODLGHABLA;
    shell::MSGRUN(ODLGHABLA, "Buscando Buffer na Porta...");

    const int peso = createFile(kCaptureFile);
    const int pesoAsc = createFile(kCaptureCodesFile);

    DS_PORTAS OCOM;
    OCOM.New("COM1", 9600, 8, "n", 1);
    OCOM.AbrirPorta();

    // The key state is the keyboard's as the window system knows it now, so a pass sees
    // Esc held down also when no message has run since the last capture.
    while (!platform::keys().isDown(kEscKey)) {
        platform::MILLISEC(kReadWaitMs);
        const std::string CPESO = OCOM.LerPorta(kReadLength);
        if (text::isEmpty(CPESO)) continue;
        platform::MILLISEC(kWriteWaitMs);
        FWRITELINE(peso, CPESO);
        for (int i = 1; i <= kCodePositions; ++i) FWRITELINE(pesoAsc, codeLine(CPESO, i));
        shell::HW_ATUALIZA_DIALOGO(ODLGHABLA, "Buffer da Porta: " + CPESO);
    }

    OCOM.FecharPorta();
    closeFile(peso);
    closeFile(pesoAsc);
    shell::FIM_RUN(ODLGHABLA);
}

}  // namespace korvalin::weighing
