#pragma once
// The program's pictures by their resource number (icon 1004, bitmaps 1003, 1005, 1008,
// 1009, 1010, 1011, 1013), read from "<number>.png".
//
// The pictures live in a folder "resources" next to the program file; when there is
// none (a program run from its build folder), in the source tree's resources folder.
// A picture that cannot be found or read is an internal failure (InternalError): the
// program file and its pictures are installed together.

#include <string>

#include <wx/bitmap.h>
#include <wx/icon.h>

namespace korvalin::shell {

// The folder the pictures are read from.
std::string resourceFolder();

wxBitmap loadBitmap(int id);
wxIcon loadIcon(int id);

// The same picture with its pure white pixels (RGB 255, 255, 255) transparent.
wxBitmap whiteTransparent(const wxBitmap& bitmap);

}  // namespace korvalin::shell
