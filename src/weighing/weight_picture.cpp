#include "weighing/weight_picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvalin::weighing {

namespace {

constexpr const char* kOverflow = "******,*";

// The number text of 7 characters with one decimal ("-1234.5", "   12.3"), or an empty
// text when the number needs more. Rounding is done on the decimal digits of the value
// taken to 16 significant digits, so that a binary value just below a decimal half
// (12.35 is 12.3499999...) still rounds up as the written number does.
std::string numberText7(double value) {
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.15e", std::fabs(value));  // d.ddddddddddddddde±XX
    std::string digits;
    for (const char* p = sci; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    int exponent = std::atoi(std::strchr(sci, 'e') + 1);

    // Tenths: the digits up to the first decimal as a whole number, then the next digit
    // decides the rounding. A value below 0.01 has no digit there at all.
    const int keep = exponent + 2;  // digits before the decimal point, plus one decimal
    if (keep > 8) return {};        // far too large for 7 characters
    long long tenths = 0;
    for (int i = 0; i < keep; ++i) tenths = tenths * 10 + (digits[i] - '0');
    const int next = keep >= 0 ? digits[keep] - '0' : 0;
    if (next >= 5) ++tenths;

    bool negative = value < 0 && tenths != 0;  // -0.04 shows as 0,0
    std::string body = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    if (negative) body.insert(body.begin(), '-');
    if (body.size() > 7) return {};
    return std::string(7 - body.size(), ' ') + body;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string weightPicture(double value) {
    if (!std::isfinite(value)) return kOverflow;
    std::string n = numberText7(value);
    if (n.empty()) return kOverflow;

    // Picture positions 1-8 are "99,999.9": the 7 characters fill 1, 2, 4, 5, 6, 7, 8.
    std::string shown(8, ' ');
    shown[0] = n[0];
    shown[1] = n[1];
    shown[3] = n[2];
    shown[4] = n[3];
    shown[5] = n[4];
    shown[6] = ',';  // the point position shows the decimal comma
    shown[7] = n[6];
    if (isDigit(n[1])) {
        shown[2] = '.';
    } else if (n[1] == '-') {
        shown[1] = ' ';
        shown[2] = '-';
    }
    return shown;
}

}  // namespace korvalin::weighing
