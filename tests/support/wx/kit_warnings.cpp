#include "support/wx/kit_warnings.h"

#include <glib.h>

#include <cstring>

namespace korvalin::testing {

namespace {

std::vector<std::string>& kept() {
    static auto* messages = new std::vector<std::string>;
    return *messages;
}

GLogWriterOutput keep(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        std::string text;
        for (gsize i = 0; i < count; ++i)
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].value)
                text = fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                            : std::string(static_cast<const char*>(fields[i].value),
                                                          static_cast<std::size_t>(fields[i].length));
        kept().push_back(text);
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void keepKitWarnings() { g_log_set_writer_func(&keep, nullptr, nullptr); }

std::vector<std::string> kitWarnings() { return kept(); }

}  // namespace korvalin::testing
