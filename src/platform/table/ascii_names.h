#pragma once
// Names of fields, tags, aliases and files compare as dBase and Windows compare them:
// ASCII letters without regard to case, every other byte as itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvalin::platform::table {

inline char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

inline std::string upperName(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = upperAscii(c);
    return r;
}

}  // namespace korvalin::platform::table
