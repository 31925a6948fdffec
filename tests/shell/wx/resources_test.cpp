#include "shell/wx/resources.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include "shell/internal_failure.h"

namespace korvalin::shell {
namespace {

TEST(Resources, EveryPictureLoadsAtItsSize) {
    struct Case { int id; int width, height; };
    const Case cases[] = {{1003, 168, 176}, {1005, 32, 32},  {1008, 48, 50}, {1009, 109, 98},
                          {1010, 65, 65},   {1011, 80, 80},  {1013, 75, 75}};
    for (const auto& c : cases) {
        wxBitmap b = loadBitmap(c.id);
        ASSERT_TRUE(b.IsOk()) << c.id;
        EXPECT_EQ(b.GetWidth(), c.width) << c.id;
        EXPECT_EQ(b.GetHeight(), c.height) << c.id;
    }
    wxIcon icon = loadIcon(1004);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
    EXPECT_EQ(icon.GetHeight(), 32);
}

TEST(Resources, AnUnknownNumberIsAnInternalFailure) {
    EXPECT_THROW(loadBitmap(4242), InternalError);
}

TEST(Resources, WhiteBecomesTransparent) {
    wxImage red = loadBitmap(1013).ConvertToImage();
    ASSERT_EQ(red.GetRed(0, 0), 255);  // the corner of the red X is white
    wxImage masked = whiteTransparent(loadBitmap(1013)).ConvertToImage();
    EXPECT_TRUE(masked.IsTransparent(0, 0));
    EXPECT_FALSE(masked.IsTransparent(37, 37)) << "the X itself stays";
}

}  // namespace
}  // namespace korvalin::shell
