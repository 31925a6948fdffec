#include "shell/internal_failure.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <new>

#include "platform/cp1252_literal.h"
#include "shell/exit.h"
#include "shell/identity.h"

namespace korvalin::shell {

using namespace korvalin::literals;

void internalFailure(std::string_view description) {
    std::string text = "Erro interno do sistema " + windowTitle() + "\r\n";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y - %H:%M:%S", &local);
    text += std::string("Data.: ") + stamp + "\r\n";
    text += std::string("Descrição.: "_w) + std::string(description) + "\r\n";
    if (std::FILE* f = std::fopen("error.log", "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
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
