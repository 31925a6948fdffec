#include "shell/wx/resources.h"

#include <map>

#include <wx/image.h>
#include <wx/bitmap.h>
#include <wx/log.h>

#include "platform/file_system.h"
#include "shell/internal_failure.h"

namespace korvalin::shell {

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const wxImage& image(int id) {
    static std::map<int, wxImage> cache;
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    std::string file = resourceFolder() + "/" + std::to_string(id) + ".png";
    wxImage img;
    {
        wxLogNull quiet;  // a missing picture is reported below, not in a kit log window
        img.LoadFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
    }
    if (!img.IsOk()) throw InternalError("Recurso " + std::to_string(id) + " n\xE3o encontrado: " + file);
    return cache.emplace(id, std::move(img)).first->second;
}

}  // namespace

std::string resourceFolder() {
    std::string beside = folderOf(platform::programPath()) + "/resources";
    if (platform::isFolder(beside)) return beside;
    return KORVALIN_RESOURCE_DIR;
}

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
