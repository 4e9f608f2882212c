/*
 * Turns a decimal number in text into a double, or into nothing when the text does not fit the
 * grammar. The text is first walked by hand, and what passes goes to std::from_chars for the exact
 * conversion. The sign is taken off at the start and multiplied back in at the end. When the
 * conversion reports the value out of range, the mantissa and exponent positions noted during the
 * walk decide between infinity and zero.
 */
#include "engine/report/report_text.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace clipsqueeze::engine {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Folds the ASCII capitals of text alone, so lower_word must already be in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i])
            return false;
    }
    return true;
}

// The power of ten of a number's leading significant digit, for telling an overflow from an
// underflow when the exact conversion reports the value out of range.
std::int64_t decimal_magnitude(std::string_view digits_part, std::string_view exponent_part) {
    // Far above a double's exponents, yet small enough that one more step, times ten plus nine,
    // still fits 64 bits. Once the limit is reached further digits are dropped, so a long exponent
    // cannot overflow.
    constexpr std::int64_t limit = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    std::size_t i = 0;
    bool negative = false;
    if (i < exponent_part.size() && (exponent_part[i] == '+' || exponent_part[i] == '-')) {
        negative = exponent_part[i] == '-';
        ++i;
    }
    for (; i < exponent_part.size(); ++i) {
        if (exponent < limit)
            exponent = exponent * 10 + (exponent_part[i] - '0');
    }
    if (negative)
        exponent = -exponent;

    const std::size_t point = digits_part.find('.');
    const std::size_t integer_digits = point == std::string_view::npos ? digits_part.size() : point;
    // Counted from the point: "123" gives 3, "0.5" gives 0 and "0.05" gives -1. With the exponent
    // added, a result m means a number from 10^(m-1) up to 10^m.
    std::int64_t lead = 0;
    bool found = false;
    for (std::size_t k = 0; k < digits_part.size() && !found; ++k) {
        const char c = digits_part[k];
        if (c == '.' || c == '0')
            continue;
        found = true;
        if (k < integer_digits)
            lead = static_cast<std::int64_t>(integer_digits - k);
        else
            lead = -static_cast<std::int64_t>(k - integer_digits - 1);
    }
    return exponent + lead;
}

} // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    // std::from_chars takes no leading plus, so the sign must go first. A second sign fails the
    // digit test below.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(rest, "nan"))
        return sign * std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    std::size_t int_digits = 0;
    while (i < rest.size() && is_digit(rest[i])) {
        ++i;
        ++int_digits;
    }
    std::size_t frac_digits = 0;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && is_digit(rest[i])) {
            ++i;
            ++frac_digits;
        }
    }
    // "5." and ".5" pass; a lone point or an empty text does not.
    if (int_digits == 0 && frac_digits == 0)
        return std::nullopt;
    const std::size_t mantissa_end = i;
    std::size_t exponent_start = rest.size();
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        exponent_start = i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < rest.size() && is_digit(rest[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != rest.size())
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // value is left untouched in this case, so the magnitude decides: "1e400" gives 401 and
    // becomes infinity, "1e-400" gives -399 and becomes zero.
    if (error == std::errc::result_out_of_range) {
        const std::int64_t magnitude = decimal_magnitude(
            rest.substr(0, mantissa_end),
            exponent_start < rest.size() ? rest.substr(exponent_start) : std::string_view{});
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{} || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return sign * value;
}

} // namespace clipsqueeze::engine
