#include "scale_reader.h"

namespace peso32 {

std::int32_t ScaleReader::configure(const std::string&) { return -1; }

std::string ScaleReader::latestReading() { return error_; }

}  // namespace peso32
