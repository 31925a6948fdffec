// Fuzzes the reply rules: the first input byte picks the model number, the rest is the
// reply. Any broken promise aborts with its description.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build-fuzz --target reply_rules_fuzz
//   build-fuzz/tools/reply_rules_fuzz/reply_rules_fuzz -max_len=65

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weighing/reply_rule_invariants.h"

namespace {

// Every model with a rule of its own, neighbours of those, and numbers that only the
// default rule takes.
constexpr double kModels[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,   12,  13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,   25,  30,
                              0,  -1, -3, 2.5, 5.000001, 23.9, 1e9, -24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const double model = kModels[data[0] % (sizeof kModels / sizeof kModels[0])];
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    for (double previous : {0.0, -7.5}) {
        const std::string broken =
            korvalin::weighing::invariants::brokenPromise(model, reply, previous);
        if (!broken.empty()) {
            std::fprintf(stderr, "model %g: %s\n", model, broken.c_str());
            std::abort();
        }
    }
    return 0;
}
