// Writes the scale table that ships with the program: one record for every model number
// that has a reply rule of its own (1 to 24), with generic names and serial settings
// that match each rule's reply shape.
//
//   make_scale_table <folder>     writes <folder>/MEDROVA.DBF (replacing an older one)

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/table.h"
#include "registry/scale_record.h"

namespace table = korvalin::platform::table;

namespace {

struct Model {
    int numero;
    const char* marca;
    int divisor, baud, wordbit, stopbit, mileseg, totalbit;
    const char* envia1;
    const char* envia2;
};

// TOTALBIT is the length of the model's complete reply, as its rule reads it.
const Model kModels[] = {
    {1, "INDICADOR CONTINUO STATUS E/@ 9600", 1, 9600, 8, 1, 300, 10, "", ""},
    {2, "INDICADOR PADRAO MARCADOR D", 1, 9600, 8, 1, 200, 8, "CHR(05)", ""},
    {3, "INDICADOR SOH COM PONTO DECIMAL", 1, 4800, 8, 1, 300, 8, "CHR(05)", ""},
    {4, "INDICADOR ULTIMOS CINCO DIGITOS", 1, 2400, 8, 1, 300, 8, "P", ""},
    {5, "INDICADOR STATUS @ 4800", 1, 4800, 7, 1, 300, 9, "", ""},
    {6, "INDICADOR STATUS E/@ 2400", 1, 2400, 7, 2, 400, 9, "", ""},
    {7, "MODULO DE PESAGEM VIA BIBLIOTECA", 1, 9600, 8, 1, 500, 7, "", ""},
    {8, "INDICADOR MARCADOR D SETE DIGITOS", 1, 9600, 8, 1, 200, 8, "CHR(05)", ""},
    {9, "INDICADOR STATUS E SEIS DIGITOS", 1, 9600, 8, 1, 200, 7, "", ""},
    {10, "INDICADOR STATUS E SEIS DIG 4800", 1, 4800, 8, 1, 200, 7, "", ""},
    {11, "INDICADOR STX STATUS NA POSICAO 2", 1, 9600, 8, 1, 300, 8, "CHR(05)", ""},
    {12, "INDICADOR STATUS NA POSICAO 9", 1, 9600, 8, 1, 300, 9, "", ""},
    {13, "INDICADOR PREFIXO WW/WN", 1, 9600, 8, 1, 300, 9, "", ""},
    {14, "INDICADOR STX COM DOIS DE CONTROLE", 1, 9600, 8, 1, 300, 10, "CHR(05)", ""},
    {15, "INDICADOR TEXTO BRUTO EM KG", 1, 9600, 8, 1, 500, 16, "", ""},
    {16, "INDICADOR DEZ VEZES O VALOR LIDO", 10, 9600, 8, 1, 300, 14, "", ""},
    {17, "INDICADOR VIRGULA DECIMAL EM KG", 1, 9600, 8, 1, 500, 16, "", ""},
    {18, "INDICADOR DIGITOS INVERTIDOS", 1, 4800, 7, 1, 300, 8, "", ""},
    {19, "MODULO DE PESAGEM VIA BIBLIOTECA 2", 1, 9600, 8, 1, 500, 7, "", ""},
    {20, "INDICADOR MARCADOR I", 1, 9600, 8, 1, 300, 8, "", ""},
    {21, "INDICADOR STATUS NO FIM", 1, 9600, 8, 1, 300, 9, "", ""},
    {22, "INDICADOR STATUS ANTES DO CR", 1, 9600, 8, 1, 300, 10, "", ""},
    {23, "MODULO DE PESAGEM VIA BIBLIOTECA P", 1, 9600, 8, 1, 500, 10, "", ""},
    {24, "INDICADOR CAMPOS SEPARADOS POR VIRGULA", 1, 9600, 8, 1, 300, 15, "", ""},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scale_table <folder>\n");
        return 2;
    }
    std::filesystem::path target = std::filesystem::path(argv[1]) / "MEDROVA.DBF";
    try {
        std::filesystem::remove(target);
        table::createTable(target, korvalin::registry::installedLayout(), 0x03);
        table::WorkArea& t = table::use(target, "MEDROVA");
        for (const Model& m : kModels) {
            t.appendBlank();
            t.write("NUMERO", m.numero);
            t.write("MARCA", m.marca);
            t.write("DIVISOR", m.divisor);
            t.write("PORTA", 1);
            t.write("BAUD", m.baud);
            t.write("WORDBIT", m.wordbit);
            t.write("STOPBIT", m.stopbit);
            t.write("MILESEG", m.mileseg);
            t.write("TOTALBIT", m.totalbit);
            t.write("ENVIA1", m.envia1);
            t.write("ENVIA2", m.envia2);
        }
        table::closeAll();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_scale_table: %s\n", e.what());
        return 1;
    }
    return 0;
}
