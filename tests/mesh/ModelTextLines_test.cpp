/*
 * Checks the text helpers for lines, keywords, fields and numbers directly on short strings and
 * streams, without model files. The expected values fix the forgiving cases as firmly as the plain
 * ones: doubled spaces, tabs, text that is no number and numbers out of range. Reading a float
 * yields a value even from bad text, while reading an integer can fail.
 */
#include "mesh/ModelTextLines.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <sstream>

namespace {

TEST(ModelTextLines, ReadLineStripsLineEndsAndTrims) {
    // Several carriage returns before the line end are dropped too, a blank line still counts as a
    // line, and the last line needs no line end.
    std::istringstream in("  v 1 2 3 \t\r\r\n\tf 1 2 3\n\nlast");
    std::string line;
    ASSERT_TRUE(ModelText::readLine(in, line));
    EXPECT_EQ(line, "v 1 2 3");
    ASSERT_TRUE(ModelText::readLine(in, line));
    EXPECT_EQ(line, "f 1 2 3");
    ASSERT_TRUE(ModelText::readLine(in, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(ModelText::readLine(in, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ModelText::readLine(in, line));
}

TEST(ModelTextLines, KeywordsAreExactPrefixesWithTheirSpace) {
    std::string argument;
    // The space belongs to the keyword and is what keeps v from matching a vt line.
    EXPECT_TRUE(ModelText::matchKeyword("v 1 2 3", "v ", argument));
    EXPECT_EQ(argument, "1 2 3");
    EXPECT_FALSE(ModelText::matchKeyword("vt 1 2", "v ", argument));
    EXPECT_FALSE(ModelText::matchKeyword("V 1 2 3", "v ", argument));
    EXPECT_TRUE(ModelText::matchKeyword("usemtl   red  ", "usemtl ", argument));
    EXPECT_EQ(argument, "red");
}

TEST(ModelTextLines, FieldsSplitAtEverySingleSpace) {
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {
        {"1 2 3", {"1", "2", "3"}},
        {"1  2", {"1", "", "2"}},
        {"1\t2 3", {"1\t2", "3"}},
        {"", {""}},
        {"a/b/c", {"a/b/c"}},
    };
    // One vector serves every call, so splitFields must replace what it holds instead of adding to
    // it.
    std::vector<std::string> fields;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelText::splitFields(c.text, fields);
        EXPECT_EQ(fields, c.fields);
    }
    ModelText::splitFields("1//3", fields, '/');
    EXPECT_EQ(fields, (std::vector<std::string>{"1", "", "3"}));
}

TEST(ModelTextLines, FloatsReadAsAStreamWould) {
    // Text without a leading number gives 0 and values too large stop at FLT_MAX, so no text here
    // yields an infinity or NaN.
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"1.5", 1.5f},   {"-2", -2.0f},  {"+3.25", 3.25f}, {".5", 0.5f},       {"5.", 5.0f},
        {"1e2", 100.0f}, {"1E-2", 0.01f}, {"7abc", 7.0f},  {"  4", 4.0f},      {"", 0.0f},
        {"abc", 0.0f},   {"nan", 0.0f},   {"inf", 0.0f},   {"-", 0.0f},        {"1e999", FLT_MAX},
        {"-1e999", -FLT_MAX}, {"1e-999", 0.0f}, {"3.4e39", FLT_MAX}, {"0x10", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(ModelText::parseFloat(c.text), c.value);
    }
}

// A decimal comma locale must not change how model files read.
TEST(ModelTextLines, FloatsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_FLOAT_EQ(ModelText::parseFloat("1.5"), 1.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ModelTextLines, IntegersReadAsStoiWould) {
    // Reading stops at the first character that is no digit, so 7/8 gives 7; out of range is a
    // failure and not a clamped value.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},         {"-3", true, -3},  {"+4", true, 4},          {"7/8", true, 7},
        {" 5", true, 5},          {"", false, 0},    {"x1", false, 0},        {"-", false, 0},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, -2147483647 - 1},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(ModelText::parseInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ModelTextLines, RemainingBytesCountsFromThePosition) {
    std::istringstream in("abc\ndefgh");
    std::string line;
    ModelText::readLine(in, line);
    // Counting must leave the read position alone, as the next line is still read whole.
    EXPECT_EQ(ModelText::remainingBytes(in), 5);
    ModelText::readLine(in, line);
    EXPECT_EQ(line, "defgh");
}

}  // namespace
