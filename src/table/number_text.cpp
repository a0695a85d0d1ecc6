/*
 * Converts numbers to and from text without consulting the locale, using std::to_chars and
 * std::from_chars. Doubles are written from their shortest round-trip digits: shortest_digits
 * splits them into a digit string and a decimal exponent, and append_number_text picks fixed or
 * scientific layout from that exponent. Reading trims blanks and takes one sign. It then tries a
 * fast path for short integers, then words such as inf and nan, then from_chars on the rest, with
 * NumberRules deciding how NaN and out-of-range values are treated.
 */
#include "table/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelva {

namespace {

// The digits of a finite, non-negative double's shortest round-trip form and its decimal
// exponent: 1.5e+16 gives "15" and 16.
struct Digits {
    char buf[32];
    std::size_t size = 0;
    int exponent = 0;
    std::string_view text() const { return std::string_view(buf, size); }
};

Digits shortest_digits(double v) {
    // d[.ddd]e[+-]XX
    char sci_buf[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back exactly,
    // e.g. 180.0634 becomes 1.800634e+02.
    auto res = std::to_chars(sci_buf, sci_buf + sizeof sci_buf, v, std::chars_format::scientific);
    const std::string_view sci(sci_buf, static_cast<std::size_t>(res.ptr - sci_buf));
    const std::size_t epos = sci.find('e');
    std::string_view exp_text = sci.substr(epos + 1);
    // from_chars rejects a leading '+', so it is dropped; a '-' is kept and read as part of the
    // integer.
    if (!exp_text.empty() && exp_text.front() == '+')
        exp_text.remove_prefix(1);
    Digits d;
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), d.exponent);
    // Only the digits before 'e' are kept, with the point removed: 1.800634e+02 gives 1800634 with
    // exponent 2.
    for (char c : sci.substr(0, epos)) {
        if (c != '.' && d.size < sizeof d.buf)
            d.buf[d.size++] = c;
    }
    return d;
}

// 20.0, 180.0634, 0.0001
void append_fixed(std::string& out, std::string_view digits, int e) {
    // A negative exponent puts -e-1 zeros after the point: digits 1 with e = -4 give 0.0001.
    if (e < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out += digits;
        return;
    }
    const std::size_t int_len = static_cast<std::size_t>(e) + 1;
    // Whole values are padded with zeros and end in .0: digits 2 with e = 1 give int_len 2 and
    // 20.0.
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        // Otherwise the point falls after int_len digits: 1800634 with e = 2 gives 180.0634.
        out += digits.substr(0, int_len);
        out.push_back('.');
        out += digits.substr(int_len);
    }
}

// 1e-05, 1.5e+16, 1e+100
void append_scientific(std::string& out, std::string_view digits, int e) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out += digits.substr(1);
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    const int ae = e < 0 ? -e : e;
    // Exponents have at least two digits: digits 1 with e = -5 give 1e-05, while e = 100 gives
    // 1e+100.
    if (ae < 10)
        out.push_back('0');
    char ebuf[8];
    auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, ae);
    out.append(ebuf, er.ptr);
}

}  // namespace

void append_number_text(std::string& out, double v) {
    // NaN appends nothing at all, not even a sign.
    if (std::isnan(v))
        return;
    if (std::isinf(v)) {
        out += v > 0 ? "inf" : "-inf";
        return;
    }
    // signbit rather than v < 0, so -0.0 keeps its sign and is written -0.0.
    if (std::signbit(v))
        out.push_back('-');
    const Digits d = shortest_digits(std::fabs(v));
    // 1e15 has exponent 15 and prints as 1000000000000000.0; 1e16 prints as 1e+16.
    if (d.exponent >= -4 && d.exponent < 16) {
        append_fixed(out, d.text(), d.exponent);
    } else {
        append_scientific(out, d.text(), d.exponent);
    }
}

void append_number_text(std::string& out, std::int64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string number_text(double v) {
    std::string out;
    append_number_text(out, v);
    return out;
}

std::string number_text(std::int64_t v) {
    std::string out;
    append_number_text(out, v);
    return out;
}

std::string value_text(const Value& v) {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
        return number_text(*i);
    if (const double* d = std::get_if<double>(&v))
        return number_text(*d);
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    // Every alternative other than int64, double and string gives the empty text.
    return {};
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only ASCII A to Z are folded, so `lower` must already be in lower case.
bool iequals(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != lower[i])
            return false;
    }
    return true;
}

}  // namespace

namespace {

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c))
            return false;
    }
    return true;
}

// A plain decimal integer of at most 18 digits (which cannot overflow), the common case.
bool short_integer(std::string_view digits, bool negative, std::int64_t& out) {
    // Eighteen nines stay below 9.22e18, the int64 limit, so acc cannot overflow; longer runs of
    // digits go on to decimal_number.
    if (digits.size() > 18 || !all_digits(digits))
        return false;
    std::int64_t acc = 0;
    for (char c : digits)
        acc = acc * 10 + (c - '0');
    out = negative ? -acc : acc;
    return true;
}

// The words a number may be instead of digits: inf and infinity in any case, and with
// rules.nan the forms of NaN that from_chars reads (nan, nan(...)).
NumberKind number_word(std::string_view body, bool negative, NumberRules rules, double& out) {
    if (iequals(body, "inf") || iequals(body, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        out = negative ? -inf : inf;
        return NumberKind::Float;
    }
    // body is non-empty here because parse_number_to returns early on an empty body.
    if (rules.nan && (body.front() == 'n' || body.front() == 'N')) {
        double d = 0.0;
        const char* last = body.data() + body.size();
        auto r = std::from_chars(body.data(), last, d, std::chars_format::general);
        // The whole word must be consumed and must yield a NaN, so text such as n1 is refused.
        if (r.ec == std::errc() && r.ptr == last && std::isnan(d)) {
            out = d;
            return NumberKind::Float;
        }
    }
    return NumberKind::None;
}

// Digits with an optional point and exponent; `first` includes a leading '-'.
NumberKind decimal_number(const char* first, std::string_view body, bool negative,
                          NumberRules rules, std::int64_t& out_i, double& out_d) {
    const char* last = body.data() + body.size();
    // Nineteen or more digits may still fit: 9223372036854775807 is read here as an Integer, and
    // so is -9223372036854775808, since first includes the '-'.
    if (body.size() > 18 && all_digits(body)) {
        std::int64_t iv = 0;
        auto r = std::from_chars(first, last, iv);
        if (r.ec == std::errc() && r.ptr == last) {
            out_i = iv;
            return NumberKind::Integer;
        }
        // Too large for 64 bits: read as a floating-point number below.
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    // Trailing characters make the whole text not a number, whatever the error code.
    if (r.ptr != last)
        return NumberKind::None;
    if (r.ec == std::errc::result_out_of_range && rules.out_of_range) {
        // Overflow gives an infinity, underflow a zero, as the usual text readers do.
        const std::size_t e = body.find_first_of("eE");
        // The sign after e decides: 1e400 overflows to infinity, 1e-400 underflows to zero, and a
        // long digit run with no exponent counts as overflow.
        const bool overflow =
            e == std::string_view::npos || e + 1 >= body.size() || body[e + 1] != '-';
        const double mag = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        out_d = negative ? -mag : mag;
        return NumberKind::Float;
    }
    if (r.ec != std::errc())
        return NumberKind::None;
    out_d = d;
    return NumberKind::Float;
}

}  // namespace

NumberKind parse_number_to(std::string_view text, std::int64_t& out_i, double& out_d,
                           NumberRules rules) {
    text = trim_blanks(text);
    if (text.empty())
        return NumberKind::None;
    bool negative = false;
    std::string_view body = text;
    // Only one sign is taken; a second, as in +-1, is left in body and refused later.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty())
        return NumberKind::None;
    if (short_integer(body, negative, out_i))
        return NumberKind::Integer;
    // A body that starts with neither a digit nor a point can only be a word such as inf or nan.
    if (!is_digit(body.front()) && body.front() != '.')
        return number_word(body, negative, rules, out_d);
    // from_chars takes a '-' but no '+'; with the words ruled out above, what is left is read
    // by exactly the grammar it implements.
    const char* first = negative ? body.data() - 1 : body.data();
    // Stepping back one character is valid because the '-' lies just before body in the same text.
    return decimal_number(first, body, negative, rules, out_i, out_d);
}

std::optional<Value> parse_number(std::string_view text) {
    std::int64_t i = 0;
    double d = 0.0;
    // Integer results come back as int64 Values, so 42 and 42.0 parse to different alternatives.
    switch (parse_number_to(text, i, d)) {
        case NumberKind::Integer:
            return Value{i};
        case NumberKind::Float:
            return Value{d};
        case NumberKind::None:
            break;
    }
    return std::nullopt;
}

}  // namespace kelva
