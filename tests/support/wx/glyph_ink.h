#pragma once
// How tall drawn text really is: the rows that hold ink, measured on pixels.

#include <string>

#include <wx/font.h>
#include <wx/gdicmn.h>

namespace korvalin::testing {

// Ink rows of `text` drawn by the toolkit's text engine at an em height of exactly
// `emPixels` device pixels (no point size, no resolution involved): what a Windows font
// of height -emPixels draws.
int referenceInkHeight(const std::string& face, int emPixels, int weight, const std::string& utf8Text);

// Ink columns (from the leftmost to the rightmost one that holds ink) of the same drawing:
// the width tells a character height of 13 pixels from one of 12 where the height alone,
// a pixel apart, does not.
int referenceInkWidth(const std::string& face, int emPixels, int weight, const std::string& utf8Text);

// Ink rows of `text` drawn with `font` on a white bitmap.
int bitmapInkHeight(const wxFont& font, const wxString& text);

// Ink rows in a rectangle of the screen as the X server shows it now (dark on light).
int screenInkHeight(const wxRect& screenRect);
// Ink columns in the same rectangle.
int screenInkWidth(const wxRect& screenRect);

}  // namespace korvalin::testing
