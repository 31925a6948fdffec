// The desktop's language at start: the program takes it from the environment, and the
// system's own numbers keep the system's own format whatever the desktop's is.
#include "platform/desktop_language.h"

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "weighing/weight_picture.h"

namespace korvalin::platform {
namespace {

// Each test sets the environment and the locale of its own, and puts both back.
class DesktopLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        locale_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : kVariables) {
            const char* v = std::getenv(name);
            environment_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (environment_[i]) setenv(kVariables[i], environment_[i]->c_str(), 1);
            else unsetenv(kVariables[i]);
        }
        std::setlocale(LC_ALL, locale_.c_str());
    }

    static constexpr const char* kVariables[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE"};
    std::string locale_;
    std::vector<std::optional<std::string>> environment_;
};

TEST_F(DesktopLanguage, MessagesInTheDesktopsLanguageNumbersInTheSystemsFormat) {
    struct Case {
        const char* lang;
        const char* numeric;  // LC_NUMERIC in the environment too, or none
    };
    for (const Case& c : {Case{"pt_BR.UTF-8", nullptr}, Case{"pt_BR.UTF-8", "pt_BR.UTF-8"}}) {
        SCOPED_TRACE(std::string(c.lang) + (c.numeric ? " with LC_NUMERIC" : ""));
        setenv("LANG", c.lang, 1);
        if (c.numeric) setenv("LC_NUMERIC", c.numeric, 1);
        useDesktopLanguage();
        ASSERT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "pt_BR.UTF-8")
            << "the machine has the language (scripts/install-deps generates it)";
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
        // The system's own rules: a point in the texts it reads and in the number texts
        // it writes, a decimal comma and a thousands point in the weight on screen.
        EXPECT_DOUBLE_EQ(text::numericValue("-12.5kg"), -12.5);
        EXPECT_DOUBLE_EQ(text::numericValue("12,5"), 12);
        EXPECT_EQ(text::numberText(text::Number(1234.5, 8, 2)), " 1234.50");
        EXPECT_EQ(weighing::weightPicture(1234.5), " 1.234,5");
        unsetenv("LC_NUMERIC");
    }
}

TEST_F(DesktopLanguage, ALanguageTheMachineLacksLeavesThePlainLocale) {
    setenv("LANG", "xx_YY.UTF-8", 1);
    useDesktopLanguage();
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
}  // namespace korvalin::platform
