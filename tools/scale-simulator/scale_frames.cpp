#include "scale_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../common/escapes.h"

namespace korvalin::simulator {

namespace {

// The weight as a zero-padded whole number of `width` characters (a minus sign takes
// the first of them).
std::string padded(double weight, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(std::llround(weight)));
    return buf;
}

// Right-aligned in `width` characters with `decimals` places and the given decimal sign.
std::string aligned(double weight, int width, int decimals, char sign) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, weight);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', sign);
    return s;
}

std::string reversedText(std::string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

int statusPosition(int model, std::size_t frameLength) {
    switch (model) {
        case 1: case 3: case 5: case 6: case 9: case 10: case 13: case 14: case 20: case 24: return 1;
        case 11: return 2;
        case 12: case 21: case 22: return 9;
        case 15: return 5;
        case 18: return static_cast<int>(frameLength);
        case 23: return 3;
        default: return 0;
    }
}

std::string frameFor(const FrameRequest& r) {
    const double w = r.weight;
    std::string f;
    switch (r.model) {
        case 1: case 5: case 6: f = "E0 " + padded(w, 6) + "\r"; break;
        case 3: {
            std::string d = padded(w, 6);
            f = "\x01" + d.substr(0, 3) + "." + d.substr(3) + "\r";
            break;
        }
        case 4: f = "W:  " + padded(w, 5); break;
        case 7: case 19: f = padded(w, 7) + "\r"; break;
        case 8: f = "D" + padded(w, 7) + "\r"; break;
        case 9: case 10: f = "E" + padded(w, 6) + "\r"; break;
        case 11: f = "\x02" + padded(w, 6) + "\r"; break;
        case 12: f = "X" + padded(w, 7) + "E\r"; break;
        case 13: f = "ww" + padded(w, 7) + "\r\n"; break;
        case 14: f = "\x02  " + padded(w, 7) + "\r"; break;
        case 15: f = "PESO: " + aligned(w, 8, r.decimals, '.') + "kg\r\n"; break;
        case 16: f = "P:" + aligned(w / 10, 12, r.decimals + 1, '.') + "\r\n"; break;
        case 17: f = "Peso:" + aligned(w, 8, r.decimals, ',') + "kg\r\n"; break;
        case 18: f = "\x02" + reversedText("B" + padded(w, 7)); break;
        case 20: f = "I" + padded(w, 7) + "\r"; break;
        case 21: f = "S" + padded(w, 7) + "E"; break;
        case 22: f = "S" + padded(w, 7) + "E\r"; break;
        case 23: f = "00p " + padded(w, 6) + "\r"; break;
        case 24: f = "0,0000,  " + padded(w, 6) + "\r"; break;
        default: f = "D " + padded(w, 6) + "\r"; break;
    }
    if (r.status) {
        const int pos = statusPosition(r.model, f.size());
        if (pos > 0) f.replace(static_cast<std::size_t>(pos - 1), std::min(r.status->size(), f.size() - pos + 1), *r.status);
    }
    return f;
}

std::string unescape(const std::string& s) { return tools::unescape(s); }

std::string escape(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace korvalin::simulator
