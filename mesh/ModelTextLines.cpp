/*
 * Supplies the text primitives of the model readers: a line is read and trimmed, matched against a
 * keyword, split into fields, and the fields turned into numbers. Numbers go through
 * std::from_chars, which ignores the locale; the sign and leading whitespace are taken off first
 * because it accepts neither a plus nor blanks. The functions share no state, and the integer
 * parsers report failure by their result.
 */
#include "mesh/ModelTextLines.h"

#include <cfloat>
#include <charconv>
#include <climits>

namespace ModelText {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Whitespace as the "C" locale's isspace sees it.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves p past leading whitespace and an optional sign; true for a '-'.
bool skipSpaceAndSign(const char*& p, const char* end) {
    while (p < end && isCSpace(*p)) ++p;
    // Takes one sign at most, so "+-5" leaves '-' in front and the callers' digit test rejects it.
    if (p < end && (*p == '+' || *p == '-')) return *p++ == '-';
    return false;
}

}  // namespace

bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // Line ends go first, so blanks standing before a '\r' are trimmed as well.
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    size_t begin = 0;
    while (begin < end && isSpaceOrTab(line[begin])) ++begin;
    while (end > begin && isSpaceOrTab(line[end - 1])) --end;
    line = line.substr(begin, end - begin);
    return true;
}

std::string trimSpaces(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return text.substr(begin, end - begin);
}

bool matchKeyword(const std::string& line, const char* keyword, std::string& argument) {
    const size_t n = std::char_traits<char>::length(keyword);
    // A line shorter than the keyword compares unequal. Since readLine trims the end, a bare "v "
    // arrives as "v" and does not match "v ".
    if (line.compare(0, n, keyword) != 0) return false;
    argument = trimSpaces(line.substr(n));
    return true;
}

void splitFields(const std::string& text, std::vector<std::string>& fields, char separator) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        // With '/' as separator "1//3" gives "1", "" and "3"; the empty field keeps the later ones
        // in place.
        const size_t next = text.find(separator, start);
        if (next == std::string::npos) {
            fields.push_back(text.substr(start));
            return;
        }
        fields.push_back(text.substr(start, next - start));
        start = next + 1;
    }
}

float parseFloat(const std::string& field) {
    const char* p = field.data();
    const char* end = p + field.size();
    const bool negative = skipSpaceAndSign(p, end);
    // Only decimal numbers: a stream reads neither "inf", "nan" nor hex floats.
    const bool startsNumber = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!startsNumber) return 0.0f;

    double value = 0.0;
    // Parsing as double first lets values too large for a float be clamped below.
    const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the sign of the exponent.
        bool negativeExponent = false;
        // On a range error value is left unset, but r.ptr still marks the end of the number:
        // "1e-400" becomes 0, "1e400" the largest value.
        for (const char* q = p; q < r.ptr; ++q)
            if ((*q == 'e' || *q == 'E') && q + 1 < r.ptr && q[1] == '-') negativeExponent = true;
        value = negativeExponent ? 0.0 : DBL_MAX;
    } else if (r.ec != std::errc()) {
        return 0.0f;
    }
    // The clamp comes before the cast, since converting an out-of-range double to float is
    // undefined. value holds no sign yet, so one bound is enough.
    float result = value > FLT_MAX ? FLT_MAX : static_cast<float>(value);
    return negative ? -result : result;
}

bool parseLong(const std::string& field, long long& value) {
    const char* p = field.data();
    const char* end = p + field.size();
    const bool negative = skipSpaceAndSign(p, end);
    if (p == end || !isDigit(*p)) return false;
    unsigned long long magnitude = 0;
    const std::from_chars_result r = std::from_chars(p, end, magnitude, 10);
    if (r.ec != std::errc()) return false;
    // The negative range reaches one further: 9223372036854775808 fits only with a minus.
    const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1ull
                                              : static_cast<unsigned long long>(LLONG_MAX);
    if (magnitude > limit) return false;
    // Negating in unsigned arithmetic avoids the signed overflow that the smallest value would
    // cause.
    value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
    return true;
}

bool parseInt(const std::string& field, int& value) {
    long long wide = 0;
    // value is left untouched on failure.
    if (!parseLong(field, wide) || wide < INT_MIN || wide > INT_MAX) return false;
    value = static_cast<int>(wide);
    return true;
}

std::string toLower(const std::string& text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

long long remainingBytes(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return 0;
    // Measures by seeking to the end, then returns to the old position so that the caller can read
    // on.
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here) return 0;
    return static_cast<long long>(end - here);
}

}  // namespace ModelText
