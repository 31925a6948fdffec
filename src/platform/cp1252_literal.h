#pragma once
// Windows-1252 string literals written in UTF-8 source.
//
// The program's own texts are Windows-1252 bytes, but the source files are UTF-8 so that
// they stay readable. "Informações"_w is converted at compile time; a character that
// Windows-1252 cannot hold is a compile error, so a message always has the exact bytes
// that the program shows and writes.
//
//   using namespace korvalin::literals;
//   std::string_view title = "Aviso do Sistema"_w;

#include <array>
#include <cstddef>
#include <string_view>

namespace korvalin::literals {

namespace detail {

// Code points of the bytes 80-9F in Windows-1252 (0 where the byte is undefined).
inline constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr unsigned char toByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
    throw "character not in Windows-1252";  // compile error
}

template <std::size_t N>
struct Utf8Literal {
    char bytes[N];
    consteval Utf8Literal(const char (&s)[N]) {  // NOLINT
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <Utf8Literal S>
consteval std::size_t encodedLength() {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
        unsigned char c = static_cast<unsigned char>(S.bytes[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++n;
    }
    return n;
}

template <Utf8Literal S>
struct Encoded {
    static constexpr std::size_t size = encodedLength<S>();
    static constexpr std::array<char, size + 1> data = [] {
        std::array<char, size + 1> out{};
        std::size_t o = 0;
        for (std::size_t i = 0; i + 1 < sizeof(S.bytes);) {
            unsigned char c = static_cast<unsigned char>(S.bytes[i]);
            char32_t cp = 0;
            int extra = 0;
            if (c < 0x80) { cp = c; }
            else if (c < 0xE0) { cp = c & 0x1F; extra = 1; }
            else if (c < 0xF0) { cp = c & 0x0F; extra = 2; }
            else { cp = c & 0x07; extra = 3; }
            for (int k = 1; k <= extra; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(S.bytes[i + k]) & 0x3F);
            i += 1 + extra;
            out[o++] = static_cast<char>(toByte(cp));
        }
        return out;
    }();
};

}  // namespace detail

template <detail::Utf8Literal S>
constexpr std::string_view operator""_w() {
    return {detail::Encoded<S>::data.data(), detail::Encoded<S>::size};
}

}  // namespace korvalin::literals
