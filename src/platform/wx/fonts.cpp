#include "platform/wx/fonts.h"

#include <map>
#include <tuple>

#include <gtk/gtk.h>

namespace korvalin::platform {

namespace {

// The toolkit's style sheets take weights in hundreds only (a weight of 550 is refused
// with a warning and the control keeps the theme's font); the font matcher picks the same
// face for 550 as for 600.
int styleSheetWeight(int weight) {
    if (weight <= 0) return wxFONTWEIGHT_NORMAL;
    int rounded = (weight + 50) / 100 * 100;
    return rounded < 100 ? 100 : rounded > 900 ? 900 : rounded;
}

}  // namespace

double fontResolution() {
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
    return dpi > 0 ? dpi : 96.0;  // unset: the toolkit's own default
}

const wxFont& kitFont(const FontSpec& spec) {
    using Key = std::tuple<std::string, int, int, bool>;
    // Never destroyed: fonts must not outlive the toolkit at exit.
    static auto* cache = new std::map<Key, wxFont>;
    Key key{spec.face, spec.characterHeight, spec.weight, spec.underlined};
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    double points = spec.characterHeight * 72.0 / fontResolution();
    wxFont font(wxFontInfo(points).FaceName(spec.face).Underlined(spec.underlined));
    font.SetNumericWeight(styleSheetWeight(spec.weight));
    return cache->emplace(key, font).first->second;
}

}  // namespace korvalin::platform
