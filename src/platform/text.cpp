#include "platform/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace korvalin::text {

namespace {

// The code page 850 letter table: 51 upper-case letters and their lower-case partners,
// pairwise in the same order. Their position gives the letter order.
constexpr unsigned char kUpper[51] = {
    0x41, 0xB5, 0xB7, 0xB6, 0xC7, 0x8E, 0x42, 0x43, 0x80, 0x44, 0x45, 0x90, 0xD4,
    0xD2, 0x46, 0x47, 0x48, 0x49, 0xD6, 0xDE, 0xD7, 0xD8, 0x4A, 0x4B, 0x4C, 0x4D,
    0x4E, 0xA5, 0x4F, 0xE0, 0xE3, 0xE2, 0xE5, 0x99, 0x50, 0x51, 0x52, 0x53, 0x54,
    0x55, 0xE9, 0xEB, 0xEA, 0x9A, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xA6, 0xA7};
constexpr unsigned char kLower[51] = {
    0x61, 0xA0, 0x85, 0x83, 0xC6, 0x84, 0x62, 0x63, 0x87, 0x64, 0x65, 0x82, 0x8A,
    0x88, 0x66, 0x67, 0x68, 0x69, 0xA1, 0x8D, 0x8C, 0x8B, 0x6A, 0x6B, 0x6C, 0x6D,
    0x6E, 0xA4, 0x6F, 0xA2, 0x95, 0x93, 0xE4, 0x94, 0x70, 0x71, 0x72, 0x73, 0x74,
    0x75, 0xA3, 0x97, 0x96, 0x81, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xA6, 0xA7};

struct Tables {
    std::array<int, 256> rank{};  // 0 = no rank
    std::array<unsigned char, 256> toUpper{};
    std::array<unsigned char, 256> toLower{};
};

Tables buildTables() {
    Tables t;
    for (int b = 0; b < 256; ++b) {
        t.toUpper[b] = t.toLower[b] = static_cast<unsigned char>(b);
        if (b >= 0x7B) t.rank[b] = b - 14;
    }
    for (int b = 0x5B; b <= 0x60; ++b) t.rank[b] = 52 + (b - 0x5B);
    for (int i = 0; i < 51; ++i) t.rank[kUpper[i]] = i + 1;
    for (int i = 0; i < 51; ++i) t.rank[kLower[i]] = i + 58;  // A6/A7 end as 107/108
    for (int i = 0; i < 51; ++i) {
        if (kUpper[i] == kLower[i]) continue;
        t.toUpper[kLower[i]] = kUpper[i];
        t.toLower[kUpper[i]] = kLower[i];
    }
    return t;
}

const Tables& tables() {
    static const Tables t = buildTables();
    return t;
}

bool isLeadingSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Unicode code points of Windows-1252 bytes 80-9F (0 = undefined).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Unicode code points of code page 850 bytes 80-FF.
constexpr char32_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2,
    0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4,
    0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD,
    0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0,
    0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

char32_t cp1252CodePoint(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
    return b;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string rightAligned(const std::string& digits, int width) {
    if (static_cast<int>(digits.size()) > width) return std::string(width, '*');
    return std::string(width - digits.size(), ' ') + digits;
}

// Digits of a finite number with the given decimals, halves rounded away from zero.
std::string fixedDigits(double value, int decimals) {
    if (!std::isfinite(value)) return std::string();
    double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    return buf;
}

}  // namespace

bool beginsWith(std::string_view a, std::string_view b) {
    return b.size() <= a.size() && a.compare(0, b.size(), b) == 0;
}

double numericValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (isLeadingSpace(s[i]) || s[i] == '\v' || s[i] == '\f')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    const std::size_t from = i;
    bool anyDigit = false;
    bool point = false;
    bool nonZeroWhole = false;  // a digit other than 0 before the point
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            nonZeroWhole |= !point && c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return 0;
    // Converted in one step, so the result is the double nearest to the number the
    // characters denote (the fixed format takes exactly these digits and point).
    double v = 0;
    std::from_chars_result read = std::from_chars(s.data() + from, s.data() + i, v, std::chars_format::fixed);
    // Beyond the doubles' range the nearest is infinity; below it, 0.
    if (read.ec == std::errc::result_out_of_range) v = nonZeroWhole ? HUGE_VAL : 0.0;
    return negative ? -v : v;
}

std::string cut(std::string_view s, long long start, long long n) {
    long long len = static_cast<long long>(s.size());
    if (n <= 0) return {};
    long long from;  // 0-based
    if (start > 0) from = start - 1;
    else if (start == 0) from = 0;
    else from = len + start < 0 ? 0 : len + start;
    if (from >= len) return {};
    long long count = n < len - from ? n : len - from;
    return std::string(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count)));
}

std::string cut(std::string_view s, long long start) {
    return cut(s, start, static_cast<long long>(s.size()) + 1);
}

std::string charAt(std::string_view s, long long n) { return cut(s, n, 1); }

long long position(std::string_view needle, std::string_view s) {
    if (needle.empty() || needle.size() > s.size()) return 0;
    auto p = s.find(needle);
    return p == std::string_view::npos ? 0 : static_cast<long long>(p) + 1;
}

long long lastPosition(std::string_view needle, std::string_view s) {
    if (needle.empty() || needle.size() > s.size()) return 0;
    auto p = s.rfind(needle);
    return p == std::string_view::npos ? 0 : static_cast<long long>(p) + 1;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && isLeadingSpace(s[b])) ++b;
    std::size_t e = s.size();
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string trimmedRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return std::string(s.substr(0, e));
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(tables().toUpper[static_cast<unsigned char>(c)]);
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(tables().toLower[static_cast<unsigned char>(c)]);
    return out;
}

std::string reversed(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

std::string numberText(const Number& n) {
    if (n.width <= 0) {
        if (!std::isfinite(n.value)) return std::string(10, '*');
        return rightAligned(fixedDigits(std::trunc(n.value), 0), 10);
    }
    if (!std::isfinite(n.value)) return std::string(n.width, '*');
    return rightAligned(fixedDigits(n.value, n.decimals), n.width);
}

std::string numberText(double value, int width) {
    if (width <= 0) return {};
    if (!std::isfinite(value)) return std::string(width, '*');
    return rightAligned(fixedDigits(value, 0), width);
}

std::string numberDigits(const Number& n) { return trimmed(numberText(n)); }

int charCode(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

bool isEmpty(std::string_view s) {
    for (char c : s)
        if (!isLeadingSpace(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isEmpty(double n) { return n == 0; }

double divide(double dividend, double divisor) { return divisor == 0 ? 0 : dividend / divisor; }

std::optional<int> rank(unsigned char byte) {
    int r = tables().rank[byte];
    if (r == 0) return std::nullopt;
    return r;
}

int compare(std::string_view a, std::string_view b) {
    const auto& r = tables().rank;
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (r[x] && r[y]) return r[x] < r[y] ? -1 : 1;
        return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char b : s) {
        char32_t cp = cp1252CodePoint(b);
        appendUtf8(out, cp == 0 && b != 0 ? 0xFFFD : cp);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view s, bool* lossless) {
    std::string out;
    bool ok = true;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out += '?'; ok = false; ++i; continue; }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { valid = false; break; }
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (!valid) { out += '?'; ok = false; ++i; continue; }
        i += 1 + extra;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += static_cast<char>(cp); continue; }
        int found = -1;
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] != 0 && kCp1252High[k] == cp) found = k;
        if (found >= 0) out += static_cast<char>(0x80 + found);
        else { out += '?'; ok = false; }
    }
    if (lossless) *lossless = ok;
    return out;
}

std::string cp1252ToCp850(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char b : s) {
        if (b < 0x80) { out += static_cast<char>(b); continue; }
        char32_t cp = cp1252CodePoint(b);
        int found = -1;
        for (int k = 0; k < 128 && cp != 0; ++k)
            if (kCp850High[k] == cp) { found = k; break; }
        out += found >= 0 ? static_cast<char>(0x80 + found) : '?';
    }
    return out;
}

std::string cp850ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char b : s) appendUtf8(out, b < 0x80 ? char32_t(b) : kCp850High[b - 0x80]);
    return out;
}

}  // namespace korvalin::text
