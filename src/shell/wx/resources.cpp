#include "shell/wx/resources.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include "platform/wx/pictures.h"
#include "shell/internal_failure.h"

namespace korvalin::shell {

namespace {

const wxImage& image(int id) {
    const wxImage& img = platform::picture(std::to_string(id));
    if (!img.IsOk())
        throw InternalError("Recurso " + std::to_string(id) + " n\xE3o encontrado: " + platform::picturePath(std::to_string(id)));
    return img;
}

}  // namespace

std::string resourceFolder() { return platform::pictureFolder(); }

wxBitmap loadBitmap(int id) { return wxBitmap(image(id)); }

wxIcon loadIcon(int id) {
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image(id)));
    return icon;
}

wxBitmap whiteTransparent(const wxBitmap& bitmap) {
    wxImage img = bitmap.ConvertToImage();
    if (img.HasAlpha()) {
        // Alpha and a colour mask do not mix in the kit: fold white into the alpha.
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) == 255 && img.GetGreen(x, y) == 255 && img.GetBlue(x, y) == 255)
                    img.SetAlpha(x, y, 0);
        return wxBitmap(img);
    }
    wxBitmap out(img);
    out.SetMask(new wxMask(out, *wxWHITE));
    return out;
}

}  // namespace korvalin::shell
