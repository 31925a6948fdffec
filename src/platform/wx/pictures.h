#pragma once
// The program's pictures, "<name>.png" in a folder "resources" next to the program file,
// or, when there is none (a program run from its build folder), in the source tree's
// resources folder.

#include <string>

#include <wx/image.h>

namespace korvalin::platform {

// The folder the pictures are read from.
std::string pictureFolder();

// The picture "<name>.png", read once and kept; an image that is not IsOk() when the file
// cannot be found or read.
const wxImage& picture(const std::string& name);

// The file a picture is read from.
std::string picturePath(const std::string& name);

}  // namespace korvalin::platform
