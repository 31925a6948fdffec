#include "weighing/weight_picture.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace korvalin::weighing {
namespace {

struct PictureCase {
    double value;
    const char* shown;  // '.' of the table's blanks written as ' '
};

class WeightPictureTable : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WeightPictureTable, ShowsThePictureText) {
    EXPECT_EQ(weightPicture(GetParam().value), GetParam().shown) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    ExampleTable, WeightPictureTable,
    ::testing::Values(PictureCase{0, "     0,0"}, PictureCase{12.34, "    12,3"},
                      PictureCase{999.9, "   999,9"}, PictureCase{1234.5, " 1.234,5"},
                      PictureCase{99999.9, "99.999,9"}, PictureCase{99999.95, "******,*"},
                      PictureCase{100000, "******,*"}, PictureCase{-5, "    -5,0"},
                      PictureCase{-123.4, "  -123,4"}, PictureCase{-1234.5, "-1.234,5"},
                      PictureCase{-12345.6, "******,*"}, PictureCase{-0.04, "     0,0"}));

INSTANTIATE_TEST_SUITE_P(
    RoundingAndLimits, WeightPictureTable,
    ::testing::Values(
        // 12.35 is stored just below the half; taken to 16 digits it is the half.
        PictureCase{12.35, "    12,4"}, PictureCase{-12.35, "   -12,4"},
        PictureCase{0.05, "     0,1"}, PictureCase{0.049, "     0,0"},
        PictureCase{-0.05, "    -0,1"}, PictureCase{1e-300, "     0,0"},
        PictureCase{9999.96, "10.000,0"}, PictureCase{-9999.94, "-9.999,9"},
        PictureCase{-9999.95, "******,*"}, PictureCase{999999.0 / 10, "99.999,9"},
        PictureCase{1000000, "******,*"}, PictureCase{1e300, "******,*"},
        PictureCase{-1e300, "******,*"}, PictureCase{1234.5 / 1, " 1.234,5"},
        PictureCase{12.345, "    12,3"}, PictureCase{1.25, "     1,3"}));

TEST(WeightPicture, InfiniteAndNotANumberShowTheOverflowAsterisks) {
    EXPECT_EQ(weightPicture(std::numeric_limits<double>::infinity()), "******,*");
    EXPECT_EQ(weightPicture(-std::numeric_limits<double>::infinity()), "******,*");
    EXPECT_EQ(weightPicture(std::nan("")), "******,*");
    EXPECT_EQ(weightPicture(12345 / 1e-320), "******,*");  // a tiny divisor
}

}  // namespace
}  // namespace korvalin::weighing
