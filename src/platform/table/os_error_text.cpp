/*
 * Turns an errno value into a Portuguese description in Windows-1252, the words the file layer
 * puts after the colon of its IoError messages; each value a file operation commonly meets has its
 * own wording, and any other value is described by its number.
 */
#include "platform/table/os_error_text.h"

#include <cerrno>

#include "platform/cp1252_literal.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

std::string osErrorText(int err) {
    std::string_view t;
    switch (err) {
    case ENOENT: t = "arquivo ou pasta inexistente"_w; break;
    case ENOTDIR: t = "parte do caminho não é uma pasta"_w; break;
    case EISDIR: t = "é uma pasta"_w; break;
    case EACCES: t = "permissão negada"_w; break;
    case EPERM: t = "operação não permitida"_w; break;
    case EROFS: t = "sistema de arquivos somente para leitura"_w; break;
    case ENOSPC: t = "não há espaço livre no disco"_w; break;
    case EDQUOT: t = "cota de disco excedida"_w; break;
    // flock with LOCK_NB fails with EWOULDBLOCK when another open file already holds the lock,
    // which is how lockExclusive reports a table in use.
    case EWOULDBLOCK: t = "arquivo bloqueado por outro processo"_w; break;
    case EEXIST: t = "o arquivo já existe"_w; break;
    case EBUSY: t = "recurso ocupado"_w; break;
    case ETXTBSY: t = "arquivo ocupado"_w; break;
    case EIO: t = "erro de entrada e saída no dispositivo"_w; break;
    case EMFILE: t = "arquivos abertos demais neste processo"_w; break;
    case ENFILE: t = "arquivos abertos demais no sistema"_w; break;
    case ENAMETOOLONG: t = "nome de arquivo longo demais"_w; break;
    case ELOOP: t = "ligações simbólicas demais no caminho"_w; break;
    case EFBIG: t = "arquivo grande demais"_w; break;
    case EXDEV: t = "os arquivos estão em discos diferentes"_w; break;
    case ENOLCK: t = "não há bloqueio disponível"_w; break;
    case ENOMEM: t = "memória insuficiente"_w; break;
    case EINVAL: t = "argumento inválido"_w; break;
    case EBADF: t = "descritor de arquivo inválido"_w; break;
    // ENXIO and ENODEV get the same words: both read as a missing device.
    case ENXIO:
    case ENODEV: t = "dispositivo inexistente"_w; break;
    case ESTALE: t = "arquivo de rede não está mais disponível"_w; break;
    case ENOTEMPTY: t = "a pasta não está vazia"_w; break;
    case EOVERFLOW: t = "valor grande demais para o sistema"_w; break;
    // Any other value, for example 12345, gives "erro do sistema operacional número 12345".
    default: return std::string("erro do sistema operacional número "_w) + std::to_string(err);
    }
    return std::string(t);
}

}  // namespace korvalin::platform::table
