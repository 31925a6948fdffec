#include "shell/internal_failure.h"

#include <cstdio>

#include "shell/exit.h"

namespace korvalin::shell {

void internalFailure(std::string_view description) {
    if (std::FILE* f = std::fopen("error.log", "wb")) {
        std::fwrite(description.data(), 1, description.size(), f);
        std::fputs("\r\n", f);
        std::fclose(f);
    }
    endProgram(1);
}

}  // namespace korvalin::shell
