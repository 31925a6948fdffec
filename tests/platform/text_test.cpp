/*
 * Checks the text helpers against tables of inputs and expected results. The helpers cover prefix
 * tests, leading-number parsing, 1-based cutting and searching, trimming, a letter table for case
 * and ordering, fixed-width number text, and conversions between UTF-8, Windows-1252 and cp850.
 * Most tests loop over a case array and stream the failing input with the expectation. Tests that
 * need exact doubles compare with EXPECT_EQ rather than the tolerant EXPECT_DOUBLE_EQ.
 */
#include "platform/text.h"

#include <cmath>
#include <ios>
#include <limits>

#include <gtest/gtest.h>

#include "platform/cp1252_literal.h"

namespace korvalin::text {
namespace {

using namespace korvalin::literals;

// Prefixes match byte for byte: an empty prefix matches anything, case counts, and an accented
// letter does not match its plain letter.
TEST(Text, BeginsWith) {
    struct Case { std::string a, b; bool expected; } cases[] = {
        {"SEM_SINAL", "SEM_SINAL", true},
        {"SEM_SINALxyz", "SEM_SINAL", true},
        {"SEM", "SEM_SINAL", false},
        {"", "", true},
        {"abc", "", true},
        {"", "a", false},
        {"A", "a", false},
        {"\xC7", "C", false},
    };
    for (const auto& c : cases) EXPECT_EQ(beginsWith(c.a, c.b), c.expected) << c.a << "|" << c.b;
}

// Only the leading number is read, up to the first character that cannot continue it. So "12,5"
// gives 12 and "1.2.3" gives 1.2. A sign must touch the digits ("- 5" gives 0), a byte such as
// 0x02 before the digits stops it at 0, and text with no digits gives 0.
TEST(Text, NumericValue) {
    struct Case { std::string s; double v; } cases[] = {
        {"-12.5kg", -12.5}, {"12,5", 12}, {".5", 0.5}, {"1.2.3", 1.2},
        {"", 0}, {"abc", 0}, {"-", 0}, {".", 0}, {"- 5", 0}, {"+7", 7},
        {" \t\r\n\v\f42", 42}, {"0012.50", 12.5}, {"5-", 5}, {"\x02" "12", 0},
        {"-.25", -0.25}, {"12 34", 12},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(numericValue(c.s), c.v) << c.s;
}

// Each text's value is exactly the double nearest to the number its characters denote
// (the compiler rounds the literals correctly), however many digits it has.
TEST(Text, NumericValueIsTheNearestDouble) {
    // Four hundred nines are beyond the double range, so they must give HUGE_VAL rather than stop
    // at some digit count.
    const std::string many(400, '9');
    // 9007199254740993 is 2^53+1, halfway between two doubles, and rounds to the even one, 2^53.
    // The long 0.1000… text is the exact decimal value of the double 0.1.
    struct Case { std::string s; double v; } cases[] = {
        {"0.3", 0.3}, {"00000000.7", 0.7}, {"0.1", 0.1}, {"2.675", 2.675}, {"-1234.5678kg", -1234.5678},
        {"123456.789", 123456.789}, {" 99999.99", 99999.99}, {"+0.000123", 0.000123}, {".0009,5", 0.0009},
        {"9007199254740993", 9007199254740992.0}, {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1}, {"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308},
        {many, HUGE_VAL}, {"-" + many + ".5", -HUGE_VAL}, {"0." + std::string(400, '0') + "1", 0.0},
    };
    // hexfloat prints every bit of the result, so a one-ulp miss shows in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(numericValue(c.s), c.v) << c.s << " gave " << std::hexfloat << numericValue(c.s) << " for " << c.v;
}

TEST(Text, Cut) {
    // start is 1-based and 0 acts as 1. A negative start counts back from the end ("abcdef", -2
    // gives "ef") and clamps at the first character (-10 gives "ab"). A start past the end, or n
    // of 0 or less, gives "".
    struct Case { std::string s; long long start, n; std::string expected; } cases[] = {
        {"abcdef", 2, 3, "bcd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", 1, 100, "abcdef"},
        {"abcdef", -2, 5, "ef"}, {"abcdef", -10, 2, "ab"}, {"abcdef", 7, 1, ""},
        {"abcdef", 2, 0, ""}, {"abcdef", 2, -1, ""}, {"", 1, 1, ""}, {"abcdef", 6, 1, "f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut(c.s, c.start, c.n), c.expected) << c.s << " " << c.start << " " << c.n;
    // Without a length the cut runs to the end: start 3 of "abcdef" is "c", giving "cdef".
    EXPECT_EQ(cut("abcdef", 3), "cdef");
    EXPECT_EQ(cut("abcdef", -3), "def");
    EXPECT_EQ(charAt("abc", 3), "c");
    EXPECT_EQ(charAt("abc", 4), "");
}

// Positions are 1-based with 0 for "not found". An empty needle also gives 0, and the search is
// case-sensitive.
TEST(Text, Positions) {
    EXPECT_EQ(position("b", "abcb"), 2);
    EXPECT_EQ(lastPosition("b", "abcb"), 4);
    EXPECT_EQ(position("", "abc"), 0);
    EXPECT_EQ(lastPosition("", "abc"), 0);
    EXPECT_EQ(position("abcd", "abc"), 0);
    EXPECT_EQ(position("x", "abc"), 0);
    EXPECT_EQ(position("P", "p"), 0);
    EXPECT_EQ(lastPosition(",", "1,2,3"), 4);
}

// Spaces, tabs, CR and LF are stripped at the start, but only spaces at the end, so "12\r\n  "
// keeps its "\r\n". \v, \f and NUL are never stripped, which is also why isEmpty rejects them.
TEST(Text, TrimKeepsTrailingControlCharacters) {
    struct Case { std::string s, expected; } cases[] = {
        {"  12  ", "12"}, {"\t\r\n 12", "12"}, {"12\r\n", "12\r\n"}, {"12\r\n  ", "12\r\n"},
        {"12\t", "12\t"}, {" \t\r\n ", ""}, {std::string("\0 1", 3), std::string("\0 1", 3)},
        {"\v12", "\v12"}, {"\f", "\f"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trimmed(c.s), c.expected);
    EXPECT_TRUE(isEmpty(" \t\r\n"));
    EXPECT_FALSE(isEmpty("\v"));
    EXPECT_FALSE(isEmpty(std::string(1, '\0')));
}

// ASCII letters change case while digits and blanks stay. Bytes above 0x7F change only where the
// table pairs them.
TEST(Text, CaseConversionFollowsTheLetterTable) {
    EXPECT_EQ(upper("abc xyz 12"), "ABC XYZ 12");
    // cp850 lower-case bytes become their upper-case partners.
    EXPECT_EQ(upper("\x87\xA4\xE4\xA0"), "\x80\xA5\xE5\xB5");
    // lower maps each of those upper-case bytes back to its partner, inverting the line above.
    EXPECT_EQ(lower("\x80\xA5\xE5\xB5"), "\x87\xA4\xE4\xA0");
    // Windows-1252 "ç" (E7) has no partner in the table and stays; A6/A7 stay.
    EXPECT_EQ(upper("\xE7\xA6\xA7"), "\xE7\xA6\xA7");
    // Windows-1252 "ä" (E4) is cp850 "õ", whose upper form is E5.
    EXPECT_EQ(upper("\xE4"), "\xE5");
}

// The first byte is read as unsigned, so 0xFF gives 255 rather than -1. An empty text gives 0.
TEST(Text, ReversedAndCharCode) {
    EXPECT_EQ(reversed("abc"), "cba");
    EXPECT_EQ(reversed(""), "");
    EXPECT_EQ(charCode(""), 0);
    EXPECT_EQ(charCode("\xFF"), 255);
    EXPECT_EQ(charCode("A"), 65);
}

// Number(value, width, decimals) defaults to width 10 with no decimals, right-aligned. Halves
// round away from zero (2.5 gives 3, -2.5 gives -3). A value that does not fit, or infinity or
// NaN, fills the width with '*'. -0.4 rounds to a zero printed without a sign.
TEST(Text, NumberText) {
    EXPECT_EQ(numberText(Number(5)), "         5");
    EXPECT_EQ(numberText(Number(-17)), "       -17");
    EXPECT_EQ(numberText(Number(3, 2, 0)), " 3");
    EXPECT_EQ(numberText(Number(3, 5, 1)), "  3.0");
    EXPECT_EQ(numberText(Number(123, 2, 0)), "**");
    EXPECT_EQ(numberText(2.5, 1), "3");
    EXPECT_EQ(numberText(-2.5, 2), "-3");
    EXPECT_EQ(numberText(10, 1), "*");
    EXPECT_EQ(numberText(7, 2), " 7");
    EXPECT_EQ(numberText(std::numeric_limits<double>::infinity(), 3), "***");
    EXPECT_EQ(numberText(Number(std::nan(""))), "**********");
    EXPECT_EQ(numberDigits(Number(3, 2, 0)), "3");
    EXPECT_EQ(numberText(Number(-0.4, 3, 0)), "  0");
}

// Division by zero yields 0 instead of infinity. isEmpty of a double is true only for zero.
TEST(Text, Division) {
    EXPECT_DOUBLE_EQ(divide(12345, 10), 1234.5);
    EXPECT_DOUBLE_EQ(divide(5, 0), 0);
    EXPECT_TRUE(isEmpty(0.0));
    EXPECT_FALSE(isEmpty(0.1));
}

// Upper-case letters and their accented forms share one sequence, so 0xB5 ranks between 0x41 and
// 0x43, and 0xC7 takes rank 5. 0x5B–0x60 fill 52–57 before lower case starts at 58. Bytes such as
// '@', blank and NUL have no rank.
TEST(Text, RankTable) {
    struct Case { unsigned char byte; int rank; } cases[] = {
        {0x41, 1}, {0xB5, 2}, {0x43, 8}, {0x80, 9}, {0x5A, 49}, {0xA6, 107}, {0xA7, 108},
        {0x5B, 52}, {0x60, 57}, {0x61, 58}, {0x7A, 106}, {0x7B, 109}, {0xFF, 241}, {0xC7, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(rank(c.byte), c.rank) << int(c.byte);
    EXPECT_FALSE(rank(0x40).has_value());
    EXPECT_FALSE(rank(0x20).has_value());
    EXPECT_FALSE(rank(0x00).has_value());
}

// Ranked bytes compare by rank and other pairs by byte value. A text that is a prefix of the other
// sorts first.
TEST(Text, Order) {
    EXPECT_LT(compare("ABC", "ABD"), 0);
    EXPECT_LT(compare("Z", "a"), 0);          // upper case before lower case
    EXPECT_LT(compare("\xC7", "B"), 0);       // Windows-1252 Ç ranks among the As
    EXPECT_GT(compare("\xC7", "A"), 0);
    EXPECT_LT(compare("z", "{"), 0);          // 7B after the letters
    EXPECT_LT(compare("A ", "AB"), 0);        // unranked blank against a letter: by value
    EXPECT_LT(compare("1", "A"), 0);
    EXPECT_LT(compare("AB", "ABC"), 0);
    EXPECT_EQ(compare("ABC", "ABC"), 0);
    EXPECT_LT(compare("[", "a"), 0);          // 5B ranks 52, before lower case
    EXPECT_GT(compare("[", "Z"), 0);
}

// Characters with no Windows-1252 form, or a truncated UTF-8 sequence, become '?' and clear the
// lossless flag.
TEST(Text, Conversions) {
    EXPECT_EQ(cp1252ToUtf8("Informa\xE7\xF5" "es \x80"), "Informações €");
    bool lossless = false;
    EXPECT_EQ(utf8ToCp1252("Informações €", &lossless), "Informa\xE7\xF5" "es \x80");
    EXPECT_TRUE(lossless);
    EXPECT_EQ(utf8ToCp1252("a☃b", &lossless), "a?b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(utf8ToCp1252("\xC3", &lossless), "?");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(cp1252ToCp850("Eletr\xF4nico \xE7"), "Eletr\x93nico \x87");
    EXPECT_EQ(cp850ToUtf8("\x93\x87"), "ôç");
}

// The _w literal turns UTF-8 source text into Windows-1252 bytes, one per character, so "a\tb"
// stays three bytes.
TEST(Text, Cp1252Literal) {
    EXPECT_EQ("Informações"_w, "Informa\xE7\xF5" "es");
    EXPECT_EQ("O SISTEMA NÃO ACEITA"_w, "O SISTEMA N\xC3O ACEITA");
    EXPECT_EQ("€ “x”"_w, "\x80 \x93x\x94");
    EXPECT_EQ("a\tb"_w.size(), 3u);
}

}  // namespace
}  // namespace korvalin::text
