#include "table/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelva {

std::string number_text(double v) {
    if (std::isnan(v))
        return {};
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";

    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]XX
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    bool negative = false;
    if (!sci.empty() && sci.front() == '-') {
        negative = true;
        sci.remove_prefix(1);
    }
    const std::size_t epos = sci.find('e');
    std::string_view mant = sci.substr(0, epos);
    std::string_view exp_text = sci.substr(epos + 1);
    int e = 0;
    {
        std::string_view et = exp_text;
        if (!et.empty() && et.front() == '+')
            et.remove_prefix(1);
        std::from_chars(et.data(), et.data() + et.size(), e);
    }
    std::string digits;
    digits.reserve(mant.size());
    for (char c : mant) {
        if (c != '.')
            digits.push_back(c);
    }

    std::string out;
    out.reserve(32);
    if (negative)
        out.push_back('-');
    if (e >= -4 && e < 16) {
        if (e >= 0) {
            const std::size_t int_len = static_cast<std::size_t>(e) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, int_len);
                out.push_back('.');
                out.append(digits, int_len, std::string::npos);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-e - 1), '0');
            out += digits;
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('e');
        out.push_back(e < 0 ? '-' : '+');
        const int ae = e < 0 ? -e : e;
        if (ae < 10)
            out.push_back('0');
        out += std::to_string(ae);
    }
    return out;
}

std::string number_text(std::int64_t v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string value_text(const Value& v) {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&v))
        return number_text(*i);
    if (const double* d = std::get_if<double>(&v))
        return number_text(*d);
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    return {};
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<Value> parse_number(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty())
        return std::nullopt;

    if (!is_digit(body.front()) && body.front() != '.') {
        if (iequals(body, "inf") || iequals(body, "infinity")) {
            const double inf = std::numeric_limits<double>::infinity();
            return Value{negative ? -inf : inf};
        }
        return std::nullopt;
    }

    // Validate: digits [. digits] | . digits, then optional exponent.
    std::size_t i = 0;
    const std::size_t n = body.size();
    std::size_t int_digits = 0;
    while (i < n && is_digit(body[i])) {
        ++i;
        ++int_digits;
    }
    bool is_integer = true;
    std::size_t frac_digits = 0;
    if (i < n && body[i] == '.') {
        is_integer = false;
        ++i;
        while (i < n && is_digit(body[i])) {
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    if (i < n && (body[i] == 'e' || body[i] == 'E')) {
        is_integer = false;
        ++i;
        if (i < n && (body[i] == '+' || body[i] == '-'))
            ++i;
        std::size_t exp_digits = 0;
        while (i < n && is_digit(body[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // The text with its sign, without a leading '+' (from_chars takes only '-').
    const char* first = negative ? body.data() - 1 : body.data();
    const char* last = body.data() + body.size();
    if (is_integer) {
        std::int64_t iv = 0;
        auto r = std::from_chars(first, last, iv);
        if (r.ec == std::errc() && r.ptr == last)
            return Value{iv};
        // Too large for 64 bits: read as a floating-point number below.
    }
    double d = 0.0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives an infinity, underflow a zero, as the usual text readers do.
        bool overflow = false;
        std::size_t k = 0;
        while (k < body.size() && (is_digit(body[k]) || body[k] == '.'))
            ++k;
        if (k < body.size()) {  // exponent present
            std::string_view ex = body.substr(k + 1);
            overflow = !ex.empty() && ex.front() != '-';
        } else {
            overflow = true;
        }
        const double mag = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        return Value{negative ? -mag : mag};
    }
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return Value{d};
}

}  // namespace kelva
