#include "platform/x11_backend.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace korvalin::platform {
namespace {

// Sets (or, with nullptr, unsets) a variable for one case and puts it back afterwards.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) before_ = v;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Variable() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(X11Backend, TheKitIsSentToX11UnlessTheUserChoseABackend) {
    struct Case {
        const char* before;
        std::string after;
    };
    const Case cases[] = {
        {nullptr, "x11"},
        {"", "x11"},
        {"wayland", "wayland"},
        {"x11", "x11"},
        {"wayland,x11", "wayland,x11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(unset)");
        Variable backend("GDK_BACKEND", c.before);
        preferX11Backend();
        ASSERT_NE(std::getenv("GDK_BACKEND"), nullptr);
        EXPECT_EQ(std::getenv("GDK_BACKEND"), c.after);
    }
}

TEST(X11Backend, AnXDisplayIsNamedByANonEmptyDisplay) {
    {
        Variable display("DISPLAY", ":7");
        EXPECT_TRUE(xDisplayNamed());
    }
    {
        Variable display("DISPLAY", "");
        EXPECT_FALSE(xDisplayNamed());
    }
    {
        Variable display("DISPLAY", nullptr);
        EXPECT_FALSE(xDisplayNamed());
    }
}

TEST(X11Backend, AKitThatCannotStartIsDescribedByWhatWasTriedAndFailed) {
    struct Case {
        const char* backend;
        const char* waylandDisplay;
        std::string description;
    };
    const std::string head = "N\xE3o foi poss\xEDvel iniciar a interface gr\xE1" "fica";
    const Case cases[] = {
        {"x11", nullptr, head + " (sem acesso ao servidor X da tela :7)"},
        {"wayland", nullptr, head + " com GDK_BACKEND=wayland (sem acesso ao compositor Wayland wayland-0)"},
        {"wayland", "wayland-3", head + " com GDK_BACKEND=wayland (sem acesso ao compositor Wayland wayland-3)"},
        {"wayland,x11", "w", head + " com GDK_BACKEND=wayland,x11 (sem acesso ao compositor Wayland w; "
                                    "sem acesso ao servidor X da tela :7)"},
        {"broadway", nullptr, head + " com GDK_BACKEND=broadway (a interface \"broadway\" n\xE3o abriu)"},
    };
    Variable display("DISPLAY", ":7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        Variable backend("GDK_BACKEND", c.backend);
        Variable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(windowSystemFailure(), c.description);
    }
}

}  // namespace
}  // namespace korvalin::platform
