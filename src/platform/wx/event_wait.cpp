#include "platform/wx/event_wait.h"

#include <glib.h>

namespace korvalin::platform {

bool runMessagesUntil(const std::function<bool()>& done, int limitMs) {
    bool late = false;
    guint limit = g_timeout_add(
        static_cast<guint>(limitMs),
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(limit);
    return done();
}

}  // namespace korvalin::platform
