#include "weighing/reply_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "shell/busy_window.h"
#include "support/fakes.h"
#include "weighing/reply_rule_invariants.h"

namespace korvalin::weighing {
namespace {

using namespace std::string_literals;
using korvalin::testing::BoxKind;
using korvalin::testing::FakeServices;
using korvalin::testing::ShownBox;
using namespace invariants;

constexpr std::string_view kTitle = "Aviso do sistema";
const std::string STX = "\x02";
const std::string SOH = "\x01";

struct Case {
    std::string name;
    double model;
    std::string reply;
    double previous;      // VPESO before the rule
    double expected;      // VPESO after it
    std::string verro;
    std::optional<std::string_view> message;  // information box titled "Aviso do sistema"
    bool busyClosed;
    std::optional<std::string> replyAfter = std::nullopt;  // when the rule rewrites CPESO
};

Case weightCase(std::string name, double model, std::string reply, double expected,
                double previous = 0) {
    return {std::move(name), model, std::move(reply), previous, expected, "N", std::nullopt, false};
}
Case failCase(std::string name, double model, std::string reply, std::string_view message,
              bool busyClosed, double previous = 0) {
    return {std::move(name), model, std::move(reply), previous, 0, "S", message, busyClosed};
}

std::vector<Case> cases() {
    std::vector<Case> c = {
        weightCase("m1_E_six_digits_once_trimmed", 1, "E0 012345", 12345),
        weightCase("m1_E_seven_digits_give_none", 1, "E00012345", 0),
        failCase("m1_L_negative", 1, "L0 012345", kNegative, false),
        failCase("m1_G_zero_on_scale", 1, "G0 012345", kZeroOnScale, false),
        weightCase("m5_at_seven_digits_give_none", 5, "@ 0012345", 0),
        weightCase("m5_A_without_at_cuts_2_to_8", 5, "A 0012345", 1234),
        weightCase("m5_B_cuts_after_the_first_at", 5, "B0@ 012345", 12345),
        weightCase("m6_lower_e_cuts_after_D", 6, "e0D 001234", 1234),
        weightCase("m6_upper_E_on_same_bytes", 6, "E0D 001234", 0),
        {"m3_point_deleted", 3, SOH + "012.345", 0, 12345, "N", std::nullopt, false,
         SOH + "012345"},
        {"m3_without_point_SOH_deleted", 3, SOH + "0123456", 0, 123456, "N", std::nullopt,
         false, "0123456"s},
        weightCase("m3_other_status_no_weight", 3, "X012.345", 0, -5),
        weightCase("m4_last_five", 4, "XYZ12345", 12345),
        weightCase("m4_shorter_than_five", 4, "123", 123),
        failCase("m7_lower_case_erro_2_after_blank", 7, " erro 2", kPortStructure, false),
        failCase("m7_erro_12_is_erro_1", 7, "ERRO 12", kPortBusy, false),
        failCase("m7_zero_reading_fails", 7, "0000000", kNegativeOrZero, false),
        failCase("m7_negative_reading_fails", 7, "-000050", kNegativeOrZero, false),
        failCase("m19_erro_3", 19, "ERRO 3 porta", kPortSettings, false),
        failCase("m19_erro_4_after_CR_LF", 19, "\r\nerro 4", kNoData, false),
        weightCase("m19_weight_from_reply_as_received", 19, "\r\n1234567", 12345),
        weightCase("m8_seven_after_D", 8, "xD0012345", 12345),
        weightCase("m8_without_D_first_seven", 8, "001234567", 12345),
        weightCase("m9_E_six_digits", 9, "E012345", 12345),
        weightCase("m9_E_five_once_trimmed", 9, "E 12345", 0),
        // The system's trim leaves a trailing CR, so it counts towards the length.
        weightCase("m9_trailing_CR_counts", 9, "E12345\r", 12345),
        failCase("m9_H_negative", 9, "H012345", kNegative, false),
        failCase("m10_F_zero_on_scale", 10, "F012345", kZeroOnScale, false),
        weightCase("m10_G_falls_to_the_D_cut", 10, "G0D123456", 123456),
        weightCase("m10_at_no_weight", 10, "@012345", 0, -5),
        failCase("m11_N_closes_busy_first", 11, "0N" + STX + "12345", kNegative, true),
        failCase("m11_S_overload_closes_busy_first", 11, "0S" + STX + "12345", kOverload, true),
        weightCase("m11_I_no_weight", 11, "0I" + STX + "12345", 0),
        weightCase("m11_six_after_STX", 11, "00" + STX + "123456", 123456),
        weightCase("m11_five_after_STX_pass", 11, "00" + STX + "12345", 12345),
        weightCase("m11_single_5", 11, "5", 0),
        weightCase("m12_E_at_9", 12, "X0012345E", 12345),
        weightCase("m12_after_CR_LF", 12, "PESO\r\n0012345", 12345),
        weightCase("m12_O_no_weight", 12, "X0012345O", 0),
        failCase("m12_B_blocked_busy_stays", 12, "X0012345B", kBlocked, false),
        weightCase("m13_ww", 13, "ww 001234", 1234),
        weightCase("m13_WN", 13, "WN 012345", 12345),
        weightCase("m13_mixed_case_no_weight", 13, "Ww 001234", 0),
        failCase("m13_wN_dash_negative", 13, "wN-0012", kNegative, false),
        weightCase("m14_STX", 14, STX + "AB0012345", 12345),
        weightCase("m14_other_keeps_negative", 14, "X0012345", -50, -50),
        weightCase("m15_kg_at_15", 15, "Bruto:  1234.5kg", 1234.5),
        weightCase("m15_kg_at_16", 15, "Bruto:   1234.5kg", 0),
        weightCase("m15_no_kg", 15, "Bruto:  1234.5", 0),
        failCase("m15_dash_at_5_closes_busy_first", 15, "Peso-  1234.5kg", kNegative, true),
        weightCase("m16_nine_characters", 16, "X00012345", 0),
        weightCase("m16_ten_characters", 16, "XY00012345", 123450),
        weightCase("m17_before_kg", 17, "Peso:   12,345kg", 12.345),
        weightCase("m17_no_kg_last_eight", 17, "   12,345", 12.345),
        weightCase("m17_kg_at_4_four_characters", 17, "1,5kg", 0),
        {"m18_reversed", 18, "00.5210B", 0, 125, "N", std::nullopt, false, "B0125.00"s},
        weightCase("m18_F_zero_stays_zero", 18, "0000000F", 0, -5),
        failCase("m18_B_negative_value", 18, "0021-B", kNegative, false),
        failCase("m18_ending_N", 18, "0012500N", kNegative, false),
        failCase("m18_ending_C", 18, "0012500C", kZeroOnScale, false),
        weightCase("m18_ending_E_no_weight", 18, "0012500E", 0, -5),
        weightCase("m18_ending_X_keeps", 18, "0012500X", -30, -30),
        weightCase("m20_I", 20, "I0012345", 12345),
        weightCase("m20_other_after_first_I", 20, "XI012345", 12345),
        weightCase("m20_A_no_weight", 20, "A0012345", 0),
        failCase("m20_K_closes_busy_first", 20, "K0012345", kZeroOnScale, true),
        weightCase("m21_E_last", 21, "S0012500E", 12500),
        failCase("m21_zero_closes_busy_first", 21, "S0000000E", kZero, true),
        failCase("m21_single_E_zero", 21, "E", kZero, true),
        failCase("m21_negative_closes_busy_first", 21, "S-012500E", kNegative, true),
        weightCase("m21_I_no_weight", 21, "S0012500I", 0, -5),
        weightCase("m21_other_keeps", 21, "S0012500E\r", -5, -5),
        weightCase("m22_E_before_CR", 22, "S0012500E\r", 12500),
        weightCase("m22_single_character_keeps", 22, "E", -5, -5),
        weightCase("m23_lower_p", 23, "00p 123456", 123456),
        weightCase("m23_upper_P_cuts_2_to_8", 23, "00P 123456", 0),
        failCase("m23_S_closes_busy_first", 23, "00S 123456", kNegative, true),
        failCase("m23_r_closes_busy_first", 23, "00r 123456", kNegative, true),
        weightCase("m23_other_no_weight", 23, "00X 123456", 0, -5),
        weightCase("m24_after_last_comma", 24, "0,1234,  012345", 12345),
        weightCase("m24_no_comma", 24, "A 012345", 12345),
        weightCase("m24_starting_1", 24, "1,1234,  012345", 0),
        weightCase("m2_after_D", 2, "D 001234", 1234),
        weightCase("m2_no_D", 2, "X12345678", 123456),
        weightCase("m25_after_D", 25, "D 001234", 1234),
        weightCase("m_minus3_no_D", -3, "X12345678", 123456),
        weightCase("m5_point_5_takes_default", 5.5, "@ 012345", 1234),
        weightCase("m0_takes_default", 0, "D 001234", 1234),
    };
    return c;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplyRuleCase : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyRuleCase, MatchesItsScale) {
    const Case& k = GetParam();
    FakeServices fx;
    SelectedScale scale;
    scale.VNUMERO = k.model;
    WeighingRun run(scale);
    shell::MSGRUN(run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
    run.CPESO = k.reply;
    run.VPESO = k.previous;

    // A closing busy window must be gone before the box opens, and the run is not yet
    // marked failed while the user reads it.
    std::optional<bool> busyOpenAtBox;
    std::string verroAtBox;
    fx.boxes.onShow = [&](const ShownBox&) {
        busyOpenAtBox = fx.busyWindows.windows[0]->open;
        verroAtBox = run.VERRO;
    };

    applyReplyRule(run);

    EXPECT_EQ(run.VPESO, k.expected);
    EXPECT_EQ(run.VERRO, k.verro);
    if (k.message) {
        ASSERT_EQ(fx.boxes.shown.size(), 1u);
        EXPECT_EQ(fx.boxes.shown[0],
                  (ShownBox{BoxKind::Information, std::string(*k.message), std::string(kTitle)}));
        EXPECT_EQ(busyOpenAtBox, !k.busyClosed);
        EXPECT_EQ(verroAtBox, "N");
    } else {
        EXPECT_TRUE(fx.boxes.shown.empty());
    }
    EXPECT_EQ(!fx.busyWindows.windows[0]->open, k.busyClosed);
    // Model 18 always turns its reply round; only model 3 otherwise rewrites it.
    EXPECT_EQ(run.CPESO, k.replyAfter.value_or(k.model == 18 ? text::reversed(k.reply) : k.reply));
}

INSTANTIATE_TEST_SUITE_P(Table, ReplyRuleCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// One reply character: no weight in every rule, except where its status letter fails,
// where a digit is the weight, or where the rule keeps the previous weight.
struct OneCharExpectation {
    double VPESO;
    std::optional<std::string_view> message;
    bool busyClosed = false;
};

OneCharExpectation oneCharacter(double model, unsigned char c, double previous) {
    const bool digit = c >= '0' && c <= '9';
    auto in = [c](std::string_view set) { return set.find(static_cast<char>(c)) != set.npos; };
    auto none = OneCharExpectation{0, std::nullopt};
    auto fails = [](std::string_view m, bool closed = false) {
        return OneCharExpectation{0, m, closed};
    };
    if (model == 1 || model == 5 || model == 6) {
        if (in("LH")) return fails(kNegative);
        if (in("FG")) return fails(kZeroOnScale);
        return none;
    }
    if (model == 4 || model == 8) return {digit ? double(c - '0') : 0, std::nullopt};
    if (model == 7 || model == 19) {
        if (digit && c != '0') return {double(c - '0'), std::nullopt};
        return fails(kNegativeOrZero);
    }
    if (model == 9 || model == 10) {
        if (in("LH")) return fails(kNegative);
        if (in("F")) return fails(kZeroOnScale);
        return none;
    }
    if (model == 14) return c == 0x02 ? none : OneCharExpectation{previous, std::nullopt};
    if (model == 18) {
        if (in("N")) return fails(kNegative);
        if (in("CG")) return fails(kZeroOnScale);
        if (in("BF@DHLEJA")) return none;
        return {previous, std::nullopt};
    }
    if (model == 20) return in("K") ? fails(kZeroOnScale, true) : none;
    if (model == 21) {
        if (in("E")) return fails(kZero, true);
        if (in("I")) return none;
        return {previous, std::nullopt};
    }
    if (model == 22) return {previous, std::nullopt};
    return none;
}

TEST(ReplyRules, OneCharacterReplyInEveryRule) {
    const double previous = -7;
    for (double model : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0,
                         14.0, 15.0, 16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 22.0, 23.0, 24.0, 25.0,
                         -3.0, 6.5}) {
        for (int b = 0; b < 256; ++b) {
            const unsigned char c = static_cast<unsigned char>(b);
            SCOPED_TRACE("model " + std::to_string(model) + " byte " + std::to_string(b));
            const OneCharExpectation want = oneCharacter(model, c, previous);
            FakeServices fx;
            SelectedScale scale;
            scale.VNUMERO = model;
            WeighingRun run(scale);
            shell::MSGRUN(run.ODLGHABLA, "Buscando Peso Eletronico Aguarde...");
            run.CPESO = std::string(1, static_cast<char>(c));
            run.VPESO = previous;
            applyReplyRule(run);
            ASSERT_EQ(run.VPESO, want.VPESO);
            ASSERT_EQ(run.VERRO, want.message ? "S" : "N");
            if (want.message) {
                ASSERT_EQ(fx.boxes.shown.size(), 1u);
                ASSERT_EQ(fx.boxes.shown[0].text, *want.message);
            } else {
                ASSERT_TRUE(fx.boxes.shown.empty());
            }
            ASSERT_EQ(!fx.busyWindows.windows[0]->open, want.busyClosed);
        }
    }
}

// Random replies, biased towards the bytes the rules look for.
std::string randomReply(std::mt19937& rng) {
    static const std::string favoured =
        "0123456789 .,-+DE@ABCFGHIJKLNOPRSWpwnrskg\x01\x02\r\n\t\v\xe9";
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(favoured.size()) - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::bernoulli_distribution fromFavoured(0.8);
    std::string r(static_cast<std::size_t>(length(rng)), '\0');
    for (char& ch : r)
        ch = fromFavoured(rng) ? favoured[static_cast<std::size_t>(pick(rng))]
                               : static_cast<char>(anyByte(rng));
    return r;
}

TEST(ReplyRules, EveryRuleKeepsItsPromisesOnRandomReplies) {
    std::mt19937 rng(20261215);
    std::vector<double> models;
    for (int m = 1; m <= 30; ++m) models.push_back(m);
    for (double m : {0.0, -1.0, -3.0, 2.5, 5.000001, 23.9}) models.push_back(m);
    for (double model : models) {
        for (int i = 0; i < 400; ++i) {
            const std::string reply = randomReply(rng);
            const double previous = i % 3 == 0 ? -7.5 : 0;
            const std::string broken = brokenPromise(model, reply, previous);
            ASSERT_EQ(broken, "") << "model " << model << ", reply bytes "
                                  << ::testing::PrintToString(reply);
        }
    }
}

}  // namespace
}  // namespace korvalin::weighing
