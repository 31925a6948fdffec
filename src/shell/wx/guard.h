#pragma once
// Exceptions must not cross the window kit's C callbacks: every handler that we bind runs
// through guarded(), which turns an escaping exception into the program's internal
// failure (error.log, exit code 1).

#include <utility>

#include "shell/internal_failure.h"

namespace korvalin::shell {

template <class F>
auto guarded(F f) {
    return [f = std::move(f)](auto&&... args) {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (...) {
            failFromCurrentException();
        }
    };
}

}  // namespace korvalin::shell
