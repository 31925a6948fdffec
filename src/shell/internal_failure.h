#pragma once
// Unexpected internal failures: no message on screen, a Portuguese description in
// "error.log" in the current folder (replacing an earlier one), exit code 1.

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvalin::shell {

// Thrown by platform and logic code for a failure that no caller handles; the program's
// handler boundaries turn it into internalFailure().
class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // description in Portuguese, Windows-1252
};

[[noreturn]] void internalFailure(std::string_view description);

}  // namespace korvalin::shell
