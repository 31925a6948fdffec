// A font given as "height -N" draws characters of N pixels of em height: measured on what
// is drawn, against the text engine drawing the same face at an em of exactly N pixels.
#include "platform/wx/fonts.h"

#include <gtest/gtest.h>

#include "support/wx/glyph_ink.h"

namespace korvalin::platform {
namespace {

struct Case {
    const char* face;
    int height;
    int weight;
    const char* text;
};

// The faces, heights and weights that the windows use, with texts they show.
const Case kCases[] = {
    {"Arial", 12, 0, "Escolha o Modelo de Medrova.:"},
    {"Arial", 28, 0, "Peso.:"},
    {"Arial", 13, 0, "Fone:"},
    {"Arial", 15, 550, "Buscando Peso Eletronico Aguarde..."},
    {"Courier New", 15, 0, "NUMERO"},
};

TEST(KitFont, DrawsTheCharacterHeightThatTheSystemGives) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height) + " " + c.text);
        const wxFont& font = kitFont({c.face, c.height, c.weight});
        int drawn = testing::bitmapInkHeight(font, c.text);
        int expected = testing::referenceInkHeight(c.face, c.height, c.weight, c.text);
        ASSERT_GT(expected, c.height / 2);
        EXPECT_NEAR(drawn, expected, 1);
    }
}

TEST(KitFont, SameAttributesShareOneFont) {
    EXPECT_EQ(&kitFont({"Arial", 12}), &kitFont({"Arial", 12}));
    EXPECT_NE(&kitFont({"Arial", 12}), &kitFont({"Arial", 12, 0, true}));
    EXPECT_TRUE(kitFont({"Arial", 12, 0, true}).GetUnderlined());
}

}  // namespace
}  // namespace korvalin::platform
