#pragma once
// Line and field primitives shared by the OBJ, MTL and OFF readers. The
// formats are read line by line; numbers are read as in the "C" locale,
// whatever the process locale is.
#include <istream>
#include <string>
#include <vector>

namespace ModelText {

// Reads the next line (up to '\n'), removes trailing '\r' and '\n' and trims
// spaces and tabs from both ends. False at the end of the stream.
bool readLine(std::istream& in, std::string& line);

// Removes spaces (not tabs) from both ends.
std::string trimSpaces(const std::string& text);

// True when line starts with keyword (case-sensitive, the keyword's trailing
// space included); argument then receives the rest, spaces trimmed.
bool matchKeyword(const std::string& line, const char* keyword, std::string& argument);

// Splits at every single space: two spaces give an empty field, tabs do not
// separate. An empty text gives one empty field.
void splitFields(const std::string& text, std::vector<std::string>& fields, char separator = ' ');

// A float as a stream reads one: leading whitespace skipped, then the longest
// decimal number; trailing characters ignored. An empty field or one that does
// not start with a number gives 0; values beyond the float range give the
// largest float of that sign. Never infinite or NaN.
float parseFloat(const std::string& field);

// A decimal int as std::stoi reads one: leading whitespace, optional sign,
// digits; trailing characters ignored. False when there is no digit or the
// value does not fit an int.
bool parseInt(const std::string& field, int& value);

// As parseInt for a 64-bit value (counts on an OFF header may be huge).
bool parseLong(const std::string& field, long long& value);

std::string toLower(const std::string& text);

// Bytes left in the stream after the current position; 0 when unknown.
long long remainingBytes(std::istream& in);

}  // namespace ModelText
