#include "platform/wx/pictures.h"

#include <map>

#include <wx/log.h>

#include "platform/file_system.h"

namespace korvalin::platform {

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string pictureFolder() {
    std::string beside = folderOf(programPath()) + "/resources";
    if (isFolder(beside)) return beside;
    return KORVALIN_RESOURCE_DIR;
}

std::string picturePath(const std::string& name) { return pictureFolder() + "/" + name + ".png"; }

const wxImage& picture(const std::string& name) {
    // Never destroyed: images must not outlive the toolkit at exit.
    static auto* cache = new std::map<std::string, wxImage>;
    auto it = cache->find(name);
    if (it != cache->end()) return it->second;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage img;
    {
        wxLogNull quiet;  // a missing picture is the caller's to report, not a kit log window's
        img.LoadFile(wxString::FromUTF8(picturePath(name)), wxBITMAP_TYPE_PNG);
    }
    static const auto* none = new wxImage;
    if (!img.IsOk()) return *none;  // not kept: a later try may find it
    return cache->emplace(name, std::move(img)).first->second;
}

}  // namespace korvalin::platform
