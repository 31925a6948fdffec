// A program whose own file a test replaces while it runs. It reads its identity at start
// as Korvalin does, then creates "ready" in the folder that its argument names, waits
// there for "go", and prints NOMEEXECUTAVEL(), NOMEEXECUTAVEL(true) and
// DATA_HORA_ARQ(NOMEEXECUTAVEL()), a line each.
#include <chrono>
#include <fstream>
#include <string>
#include <iostream>
#include <thread>

#include "platform/file_system.h"
#include "shell/identity.h"

int main(int argc, char** argv) {
    using korvalin::shell::NOMEEXECUTAVEL;
    (void)korvalin::platform::programPath();
    if (argc < 2) return 2;
    const std::string folder = argv[1];
    std::ofstream(folder + "/ready") << "ready";
    for (int i = 0; i < 1000 && !korvalin::platform::fileExists(folder + "/go"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::cout << NOMEEXECUTAVEL() << '\n'
              << NOMEEXECUTAVEL(true) << '\n'
              << korvalin::shell::DATA_HORA_ARQ(NOMEEXECUTAVEL()) << '\n';
    return 0;
}
