#pragma once
// The base of every unexpected internal failure: a failure that no caller handles and
// that the program's handler boundaries turn into "error.log" and exit code 1. It lives
// at the bottom so that the platform can throw it without knowing who catches it.

#include <stdexcept>

namespace korvalin::platform {

class InternalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // description in Portuguese, Windows-1252
};

}  // namespace korvalin::platform
