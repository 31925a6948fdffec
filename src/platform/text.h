#pragma once
// The system's text and number operations.
//
// Texts are byte strings in Windows-1252 (single byte); positions count bytes from 1.
// Every function here works on the bytes as they are: no locale, no UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin::text {

// A numeric value together with the shape it had in its table field. A number that the
// program computed has no field shape (width 0) and is written in 10 characters; a value
// copied from a numeric field keeps the field's width and decimals, which decide how it
// is written in messages.
struct Number {
    double value = 0;
    int width = 0;     // field width; 0 for a computed number
    int decimals = 0;  // field decimals

    Number() = default;
    Number(double v) : value(v) {}  // NOLINT: a computed number converts implicitly
    Number(double v, int w, int d) : value(v), width(w), decimals(d) {}
    operator double() const { return value; }  // NOLINT
};

// A begins with B: B is no longer than A and A's first bytes equal B.
bool beginsWith(std::string_view a, std::string_view b);

// The number formed by the leading characters: white space skipped, one optional sign,
// digits with at most one decimal point. 0 when no digit was read.
double numericValue(std::string_view s);

// Cut of n characters from position start (1-based; 0 acts as 1; negative counts from
// the end). Without n the cut runs to the end.
std::string cut(std::string_view s, long long start, long long n);
std::string cut(std::string_view s, long long start);

// Character n of the text; empty past the end.
std::string charAt(std::string_view s, long long n);

// Position (from 1) of the first / last occurrence of needle in s; 0 when absent, when
// needle is empty or longer than s.
long long position(std::string_view needle, std::string_view s);
long long lastPosition(std::string_view needle, std::string_view s);

// Without leading blanks, TABs, LFs and CRs and without trailing blanks. Trailing TAB,
// CR and LF stay.
std::string trimmed(std::string_view s);
// Without trailing blanks only.
std::string trimmedRight(std::string_view s);

// Case conversion by the code page 850 letter table; other bytes unchanged.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

std::string reversed(std::string_view s);

// Number text: right-aligned in 10 characters for a computed number (whole part), in the
// field's width with its decimals for a copied field value.
std::string numberText(const Number& n);
// With a stated width: rounded to a whole number (halves away from zero), right-aligned;
// w asterisks when it does not fit.
std::string numberText(double value, int width);
// The digits alone (the number text trimmed).
std::string numberDigits(const Number& n);

// Code 0-255 of the first byte; 0 for the empty text.
int charCode(std::string_view s);

// A text of blanks, TABs, LFs and CRs only (or none) is empty; a number is empty when 0.
bool isEmpty(std::string_view s);
bool isEmpty(double n);

// Quotient in floating point; a divisor of 0 gives 0.
double divide(double dividend, double divisor);

// Rank of a byte in the code page 850 letter order; nullopt for bytes 00-40.
std::optional<int> rank(unsigned char byte);
// Order of two texts by rank (<0, 0, >0). At the first differing byte the lower rank
// comes first when both bytes have one, the lower byte value otherwise; a text that is a
// prefix of the other comes first.
int compare(std::string_view a, std::string_view b);

// Conversions at the edges.
std::string cp1252ToUtf8(std::string_view s);
// Code points that Windows-1252 cannot hold become '?'; *lossless tells whether any did.
std::string utf8ToCp1252(std::string_view s, bool* lossless = nullptr);
// Windows-1252 ("ANSI") to code page 850 ("OEM"); bytes without an OEM form become '?'.
std::string cp1252ToCp850(std::string_view s);
// Code page 850 bytes to UTF-8, for drawing OEM text.
std::string cp850ToUtf8(std::string_view s);

}  // namespace korvalin::text
