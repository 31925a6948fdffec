#include "platform/wx/typed_ahead.h"

#include <vector>

#include <gdk/gdk.h>

namespace korvalin::platform {

void dropTypedAheadKeys() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    // A round trip: every key the server took until now is then in our queue.
    gdk_display_sync(display);
    std::vector<GdkEvent*> kept;
    while (GdkEvent* e = gdk_display_get_event(display)) {
        if (e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE) {
            gdk_event_free(e);
        } else {
            kept.push_back(e);
        }
    }
    for (GdkEvent* e : kept) {
        gdk_display_put_event(display, e);  // queues a copy
        gdk_event_free(e);
    }
}

}  // namespace korvalin::platform
