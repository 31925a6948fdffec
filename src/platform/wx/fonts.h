#pragma once
// Fonts as the system gives them: a face, a height of -N (N pixels of character height,
// the em height without the internal leading) and a weight. The kit's own pixel size
// would fit the whole line, leading included, into N pixels and give a smaller font; so
// the height becomes N x 72 / PPI points at the resolution the toolkit draws with.

#include <string>

#include <wx/font.h>

namespace korvalin::platform {

struct FontSpec {
    std::string face;
    int characterHeight = 0;  // pixels, the N of "height -N"
    int weight = 0;           // 0 is the default (normal), else 1 to 1000
    bool underlined = false;
};

// The font of these attributes, shared: the same attributes give the same font, as the
// kit's font cache does. A control given a font with a fraction of a point (13 pixels are
// 9.75 points at 96 PPI) draws it at that size, not at the whole points the kit keeps.
const wxFont& kitFont(const FontSpec& spec);

// The resolution (pixels per inch) at which the toolkit turns points into pixels.
double fontResolution();

}  // namespace korvalin::platform
