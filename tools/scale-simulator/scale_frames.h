#pragma once
// The replies that scale indicators send, one shape per model number, built so that the
// model's reply rule reads the given weight back.

#include <optional>
#include <string>

namespace korvalin::simulator {

struct FrameRequest {
    int model = 2;
    double weight = 0;   // the number the model's rule reads back
    int decimals = 0;    // decimal places, for the models that write a decimal sign
    // Replaces the model's status character(s) (e.g. "L" for a negative reading on
    // model 1); ignored by models without one.
    std::optional<std::string> status;
};

std::string frameFor(const FrameRequest& r);

// Where a model's status character sits in its frame (1-based; 0: none).
int statusPosition(int model, std::size_t frameLength);

// Text with C escapes (\r \n \t \\ \xNN) to bytes.
std::string unescape(const std::string& s);
// Bytes to a printable form with the same escapes.
std::string escape(const std::string& bytes);

}  // namespace korvalin::simulator
