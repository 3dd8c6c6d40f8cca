/*
 * Checks a text formatter whose items have the form {index,alignment:format}, mostly through
 * tables of format, arguments and expected text. ExpectAll runs the tables that should succeed,
 * while the culture and error tests have loops of their own because they compare two languages or
 * look into the exception's message. Integers, doubles and time spans each have a table, since
 * each kind has its own format rules. The last test tries all short texts over a small alphabet,
 * to show that bad input ends in FormatException and in no other failure.
 */
#include "base/TextFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace {

using base::Format;
using base::FormatArg;
using base::TimeSpan;
using ::testing::HasSubstr;

// A TimeSpan holds milliseconds, so 65 seconds become 65000.
TimeSpan Seconds(std::int64_t s) { return {s * 1000}; }

struct Case {
    // Hides the function of the same name inside this struct; ExpectAll stands outside it and
    // still calls the function.
    std::string Format;
    std::vector<FormatArg> Args;
    std::string Expected;
};

// Exceptions are caught row by row, so a row that throws is recorded as a failure and the rows
// after it still run. The trace names the format that failed.
void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("format: " + c.Format);
        try {
            EXPECT_EQ(Format(c.Format, c.Args), c.Expected);
        } catch (const base::Exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

// The plus sign in "+{0}" is plain text, which is why -3 gives "+-3". "00" sets a least width and
// cuts nothing: 123 stays "123".
TEST(TextFormatComposite, GameTexts) {
    ExpectAll({
        {"{0} wants to play with you.\nDo you want to join?", {"Ayşe"}, "Ayşe wants to play with you.\nDo you want to join?"},
        {"{0} seninle oynamak istiyor.\nKatılmak ister misin?", {"Ömer"}, "Ömer seninle oynamak istiyor.\nKatılmak ister misin?"},
        {"+{0} Golds", {250}, "+250 Golds"},
        {"+{0} Altın", {-3}, "+-3 Altın"},
        {"Level {0}", {12}, "Level 12"},
        {"{0:00}:{1:00}", {7, 5}, "07:05"},
        {"{0:00}:{1:00}", {123, 59}, "123:59"},
        {"{0:N0}", {1234567}, "1,234,567"},
        {"{0} Days {1} Hours", {19, 12}, "19 Days 12 Hours"},
        {"{0} Gün {1} Saat", {std::int64_t{19}, std::uint8_t{12}}, "19 Gün 12 Saat"},
        {"No items at all.", {}, "No items at all."},
        {"", {}, ""},
    });
}

// Doubled braces stand for one brace and are read from left to right: in "{{{0}}}" the first two
// give "{", then comes the item {0}, and the last two give "}". Spaces are accepted after the
// index and around the alignment, though not before the index, as the error table shows.
TEST(TextFormatComposite, IndexesAndBraces) {
    ExpectAll({
        {"{1} {0} {1}", {"a", "b"}, "b a b"},
        {"{0}{0}{0}", {1}, "111"},
        {"{2}-{0}", {"x", "unused", "z"}, "z-x"},
        {"{{0}}", {5}, "{0}"},
        {"{{{0}}}", {5}, "{5}"},
        {"}}{{", {}, "}{"},
        {"a {{ b }} c", {}, "a { b } c"},
        {"{0 }", {5}, "5"},
        {"{0 , 4 :00}", {5}, "  05"},
    });
}

// A positive width pads on the left, a negative one on the right, and a longer value is not cut.
// "Işık" has four code points in six bytes, so width 6 must add two spaces; counting bytes would
// add none. The item's own format is applied first and its result is padded.
TEST(TextFormatComposite, AlignmentCountsCodePoints) {
    ExpectAll({
        {"[{0,5}]", {42}, "[   42]"},
        {"[{0,-5}]", {42}, "[42   ]"},
        {"[{0,2}]", {12345}, "[12345]"},
        {"[{0,0}]", {"x"}, "[x]"},
        {"[{0,6}]", {"Işık"}, "[  Işık]"},
        {"[{0,-6}]", {"çğüşöı"}, "[çğüşöı]"},
        {"[{0,7:N0}]", {1500}, "[  1,500]"},
        {"[{0,-8:mm\\:ss}]", {Seconds(65)}, "[01:05   ]"},
    });
}

TEST(TextFormatComposite, SpanAndVariadicFormsAgree) {
    std::vector<FormatArg> args{"Deniz", 3, 2.5};
    EXPECT_EQ(Format("{0} {1} {2}", args), "Deniz 3 2.5");
    EXPECT_EQ(Format("{0} {1} {2}", std::string("Deniz"), 3, 2.5), "Deniz 3 2.5");
    EXPECT_EQ(Format("plain"), "plain");
    EXPECT_EQ(Format("{0}!", "Merhaba"), "Merhaba!");
    std::string_view view = "görünüm";
    // A character is written as itself, and a null C string as no text at all rather than as an
    // error.
    EXPECT_EQ(Format("{0}|{1}|{2}", view, 'c', static_cast<const char*>(nullptr)), "görünüm|c|");
}

// With X, a negative value is written in two's complement at the width of its argument type, so -1
// gives two, eight or sixteen F digits for 8, 32 and 64 bits. A FormatArg must therefore remember
// the size of the integer it was made from.
TEST(TextFormatIntegers, Formats) {
    // The smallest 64-bit value is included because its magnitude does not fit the signed type, so
    // simply negating it would overflow. In custom formats "0" forces a digit and "#" does not, so
    // zero under "#" gives no text, and a comma between digit places turns on grouping: 5 under
    // "0,000" is "0,005".
    ExpectAll({
        {"{0}", {0}, "0"},
        {"{0}", {10}, "10"},
        {"{0}", {-42}, "-42"},
        {"{0}", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
        {"{0}", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
        {"{0:00}", {7}, "07"},
        {"{0:00}", {0}, "00"},
        {"{0:00}", {123}, "123"},
        {"{0:00}", {-5}, "-05"},
        {"{0:000}", {7}, "007"},
        {"{0:000}", {1000}, "1000"},
        {"{0:#}", {0}, ""},
        {"{0:#,##0}", {1234567}, "1,234,567"},
        {"{0:#,##0}", {0}, "0"},
        {"{0:0,000}", {5}, "0,005"},
        {"{0:00-00}", {1234}, "12-34"},
        {"{0:x0'%'}", {9}, "x9%"},
        {"{0:0\\#}", {9}, "9#"},
        {"{0:N0}", {0}, "0"},
        {"{0:N0}", {999}, "999"},
        {"{0:N0}", {1000}, "1,000"},
        {"{0:N0}", {-1500}, "-1,500"},
        {"{0:n0}", {std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808"},
        {"{0:N}", {1234}, "1,234.00"},
        {"{0:N2}", {-1234}, "-1,234.00"},
        {"{0:D}", {-42}, "-42"},
        {"{0:D2}", {7}, "07"},
        {"{0:D2}", {-7}, "-07"},
        {"{0:d5}", {123}, "00123"},
        {"{0:F0}", {12}, "12"},
        {"{0:F}", {12}, "12.00"},
        {"{0:G}", {-12}, "-12"},
        {"{0:X}", {255}, "FF"},
        {"{0:x4}", {255}, "00ff"},
        {"{0:X}", {-1}, "FFFFFFFF"},
        {"{0:X}", {std::int8_t{-1}}, "FF"},
        {"{0:X}", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
        {"{0}", {true}, "True"},
        {"{0}", {false}, "False"},
    });
}

// --- number rules by language ---

struct CultureCase {
    std::string Format;
    std::vector<FormatArg> Args;
    // The English text is also what the call without a culture must give, so each row checks three
    // calls.
    std::string English, Turkish;
};

TEST(TextFormatCultures, NumbersFollowTheLanguageAndThePlainFormStaysInvariant) {
    // The language changes the separators and nothing else: 1234.567 under N2 is rounded to the
    // same digits in both. The plain "{0}" form does not group digits, and a time span keeps its
    // own literal characters.
    const std::vector<CultureCase> cases{
        {"{0:N0}", {123456}, "123,456", "123.456"},
        {"{0:N0}", {999}, "999", "999"},
        {"{0:N0}", {-1234567}, "-1,234,567", "-1.234.567"},
        {"{0:N0}", {std::numeric_limits<std::int64_t>::min()}, "-9,223,372,036,854,775,808", "-9.223.372.036.854.775.808"},
        {"{0:N}", {1234}, "1,234.00", "1.234,00"},
        {"{0:N2}", {1234.567}, "1,234.57", "1.234,57"},
        {"{0:F1}", {1234.25}, "1234.3", "1234,3"},
        {"{0}", {0.5}, "0.5", "0,5"},
        {"{0}", {1.5e20}, "1.5E+20", "1,5E+20"},
        {"{0}", {123456}, "123456", "123456"},
        {"{0:#,##0.0}", {1234567.25}, "1,234,567.3", "1.234.567,3"},
        {"{0:00}:{1:00}", {7, 5}, "07:05", "07:05"},
        {"{0:0','0}", {12}, "1,2", "1,2"},  // a quoted separator is a literal
        {"+{0:N0} Golds", {2500}, "+2,500 Golds", "+2.500 Golds"},
        {"{0:mm\\:ss}", {TimeSpan{65'000}}, "01:05", "01:05"},
    };
    // Both cultures are held by reference and used for all rows, so ForLanguage must return
    // objects that outlive the call.
    const base::NumberCulture& english = base::NumberCulture::ForLanguage("en");
    const base::NumberCulture& turkish = base::NumberCulture::ForLanguage("tr");
    for (const CultureCase& c : cases) {
        SCOPED_TRACE("format: " + c.Format);
        EXPECT_EQ(Format(english, c.Format, c.Args), c.English);
        EXPECT_EQ(Format(turkish, c.Format, c.Args), c.Turkish);
        // Without a culture the rules are the invariant ones, whatever the interface shows.
        EXPECT_EQ(Format(c.Format, c.Args), c.English);
    }
    EXPECT_EQ(Format(turkish, "{0:N0} / {1:N0}", 1000, 2000000), "1.000 / 2.000.000");
    EXPECT_EQ(FormatArg(1234.5).ToString("N1", turkish), "1.234,5");
    EXPECT_EQ(FormatArg(1234.5).ToString("N1"), "1,234.5");
}

// The part before a hyphen or an underscore decides, compared without regard to case; the region
// after it plays no part.
TEST(TextFormatCultures, ALanguageIsKnownByItsFirstPartInAnyCase) {
    for (const char* code : {"tr", "TR", "tr-TR", "tr_TR"}) {
        SCOPED_TRACE(code);
        const base::NumberCulture& culture = base::NumberCulture::ForLanguage(code);
        EXPECT_EQ(culture.GroupSeparator, ".");
        EXPECT_EQ(culture.DecimalSeparator, ",");
    }
}

TEST(TextFormatCultures, LanguagesWithoutRulesOfTheirOwnAreInvariant) {
    // "trk" and "t" show that the whole first part must match, not just a beginning of it, and
    // "-tr" that a code after the hyphen does not count.
    for (const char* code : {"en", "en-US", "", "xx", "trk", "t", "-tr"}) {
        SCOPED_TRACE(code);
        const base::NumberCulture& culture = base::NumberCulture::ForLanguage(code);
        EXPECT_EQ(culture.GroupSeparator, ",");
        EXPECT_EQ(culture.DecimalSeparator, ".");
    }
}

TEST(TextFormatCultures, BadFormatsFailAlikeInEveryLanguage) {
    const base::NumberCulture& turkish = base::NumberCulture::ForLanguage("tr");
    // One format for each kind of mistake: too much precision, an unknown letter, an item left
    // open and a format with sections.
    for (const char* format : {"{0:N100}", "{0:Q}", "{0", "{0:0;0}"}) {
        SCOPED_TRACE(format);
        EXPECT_THROW(Format(turkish, format, 5), base::FormatException);
    }
}

// Halves are rounded away from zero: 2.5 gives 3 and -2.5 gives -3. Rounding works on the shortest
// decimal digits of the value, not on its binary form: the double nearest to 1.005 lies slightly
// below it, and F2 must still give "1.01". A negative value that rounds to zero loses its sign, so
// -0.001 under F2 is "0.00".
TEST(TextFormatDoubles, Formats) {
    // The plain form changes to an exponent at 1E+15 and at 1E-05, while fifteen whole digits and
    // 0.0001 are written out. F does not use an exponent, even for 1e20. A float keeps its own
    // short form: 0.1f gives "0.1", not the longer digits it has as a double. Infinity ignores the
    // format, and "#" before the point leaves out a lone zero, giving ".5".
    ExpectAll({
        {"{0}", {0.5}, "0.5"},
        {"{0}", {3.0}, "3"},
        {"{0}", {0.1}, "0.1"},
        {"{0}", {0.1f}, "0.1"},
        {"{0}", {-2.25}, "-2.25"},
        {"{0}", {-0.0}, "0"},
        {"{0}", {123456.789}, "123456.789"},
        {"{0}", {0.0001}, "0.0001"},
        {"{0}", {0.00001}, "1E-05"},
        {"{0}", {1e15}, "1E+15"},
        {"{0}", {123456789012345.0}, "123456789012345"},
        {"{0}", {1.5e300}, "1.5E+300"},
        {"{0}", {std::numeric_limits<double>::quiet_NaN()}, "NaN"},
        {"{0:F2}", {std::numeric_limits<double>::infinity()}, "Infinity"},
        {"{0}", {-std::numeric_limits<double>::infinity()}, "-Infinity"},
        {"{0:R}", {0.3}, "0.3"},
        {"{0:N2}", {1234.5}, "1,234.50"},
        {"{0:N2}", {-1234567.891}, "-1,234,567.89"},
        {"{0:N0}", {999.5}, "1,000"},
        {"{0:N}", {0.0}, "0.00"},
        {"{0:F0}", {2.5}, "3"},
        {"{0:F0}", {-2.5}, "-3"},
        {"{0:F0}", {0.4}, "0"},
        {"{0:F1}", {0.05}, "0.1"},
        {"{0:F1}", {0.96}, "1.0"},
        {"{0:F2}", {1.005}, "1.01"},
        {"{0:F2}", {2.675}, "2.68"},
        {"{0:F2}", {-0.001}, "0.00"},
        {"{0:F2}", {7.0}, "7.00"},
        {"{0:F}", {1e20}, "100000000000000000000.00"},
        {"{0:f1}", {1e-300}, "0.0"},
        {"{0:0.0}", {3.14159}, "3.1"},
        {"{0:00}", {2.5}, "03"},
        {"{0:0.0}", {-0.04}, "0.0"},
        {"{0:0.00}", {9.999}, "10.00"},
        {"{0:0.##}", {1.0}, "1"},
        {"{0:0.##}", {1.5}, "1.5"},
        {"{0:#.##}", {0.5}, ".5"},
        {"{0:00.0}", {5.25}, "05.3"},
        {"{0:.00}", {12.5}, "12.50"},
        {"{0:#,##0.00}", {1234567.005}, "1,234,567.01"},
        {"{0:0}", {-0.4}, "0"},
        {"{0:0 m}", {12.0}, "12 m"},
    });
}

TEST(TextFormatTimeSpans, CountDown) {
    const char* expected[] = {"00:05", "00:04", "00:03", "00:02", "00:01", "00:00"};
    // A colon is a literal here and must be escaped in a time span format; the doubled backslash
    // is one backslash in the text.
    for (int left = 5; left >= 0; --left) EXPECT_EQ(Format("{0:mm\\:ss}", Seconds(left)), expected[5 - left]);
}

TEST(TextFormatTimeSpans, Formats) {
    // 3725 = 3600 + 2 * 60 + 5, so hours, minutes and seconds all differ and a mix-up would show.
    const TimeSpan oneHourTwoMinutes = Seconds(3725);
    // Each letter gives one part of the span and not its total: 25 hours give "01" for hh and 125
    // seconds "05" for ss. Custom formats leave out the sign, while the plain form writes it and
    // adds days and a seven-digit fraction when they are not zero. "f" keeps trailing zeros and
    // "F" drops them, but a literal point stays: 61000 ms under ss\.FFF is "01.".
    ExpectAll({
        {"{0:mm\\:ss}", {Seconds(65)}, "01:05"},
        {"{0:m\\:ss}", {Seconds(65)}, "1:05"},
        {"{0:m\\:ss}", {Seconds(600)}, "10:00"},
        {"{0:hh\\:mm\\:ss}", {oneHourTwoMinutes}, "01:02:05"},
        {"{0:mm}", {oneHourTwoMinutes}, "02"},
        {"{0:%m}", {oneHourTwoMinutes}, "2"},
        {"{0:ss}", {Seconds(125)}, "05"},
        {"{0:hh}", {Seconds(25 * 3600)}, "01"},
        {"{0:dd}", {Seconds(3 * 86400 + 5)}, "03"},
        {"{0:%d}", {Seconds(19 * 86400 + 12 * 3600)}, "19"},
        {"{0:d\\.hh}", {Seconds(19 * 86400 + 12 * 3600)}, "19.12"},
        {"{0:hh' h 'mm\" min\"}", {oneHourTwoMinutes}, "01 h 02 min"},
        {"{0:ss\\.fff}", {TimeSpan{61'234}}, "01.234"},
        {"{0:ss\\.FFF}", {TimeSpan{61'200}}, "01.2"},
        {"{0:ss\\.FFF}", {TimeSpan{61'000}}, "01."},
        {"{0:mm\\:ss}", {Seconds(-65)}, "01:05"},
        {"{0}", {Seconds(65)}, "00:01:05"},
        {"{0}", {TimeSpan{0}}, "00:00:00"},
        {"{0}", {Seconds(86400 + 2 * 3600)}, "1.02:00:00"},
        {"{0}", {Seconds(-5)}, "-00:00:05"},
        {"{0}", {TimeSpan{1500}}, "00:00:01.5000000"},
        {"{0:c}", {Seconds(3725)}, "01:02:05"},
        {"{0:g}", {TimeSpan{1500}}, "0:00:01.5"},
        {"{0:g}", {Seconds(86400 + 65)}, "1:0:01:05"},
        {"{0:G}", {Seconds(65)}, "0:00:01:05.0000000"},
        {"{0}", {TimeSpan{std::numeric_limits<std::int64_t>::min()}}, "-106751991167.07:12:55.8080000"},
    });
}

TEST(TextFormatErrors, MalformedItemsAndBadFormats) {
    struct Bad {
        std::string Format;
        std::vector<FormatArg> Args;
        // A part of the message that shows which rule turned the format down. Without it a row
        // could pass because some other rule failed first.
        std::string Mentions;
    };
    // Positions count from zero: the brace in "a } b" is at 2. Indexes and widths too large for an
    // integer must be refused rather than wrap round to a small number. A single letter such as
    // "m" is read as a standard time span format, so the custom one has to be written "%m".
    const std::vector<Bad> cases{
        {"{", {1}, "not closed"},
        {"Level {0", {1}, "not closed"},
        {"{0,", {1}, "alignment"},
        {"{0,-}", {1}, "alignment"},
        {"{0,x}", {1}, "alignment"},
        {"{0:00", {1}, "not closed"},
        {"{}", {1}, "argument index"},
        {"{a}", {1}, "argument index"},
        {"{ 0}", {1}, "argument index"},
        {"{-1}", {1}, "argument index"},
        {"{0x}", {1}, "unexpected 'x'"},
        {"{0:{}", {1}, "'{' inside"},
        {"}", {}, "'}'"},
        {"a } b", {}, "position 2"},
        {"{1}", {1}, "argument 1 but 1 argument was given"},
        {"Level {0}", {}, "argument 0 but 0 arguments were given"},
        {"{99999999999999999999}", {1}, "too large"},
        {"{0,99999999999}", {1}, "too large"},
        {"{0:D2}", {1.5}, "decimal number"},
        {"{0:X}", {1.5}, "decimal number"},
        {"{0:Q}", {1}, "integer"},
        {"{0:C}", {1}, "integer"},
        {"{0:N100}", {1}, "Precision"},
        {"{0:G2}", {1}, "precision"},
        {"{0:0%}", {1}, "'%'"},
        {"{0:0;(0)}", {1}, "';'"},
        {"{0:0E+0}", {1.5}, "exponent"},
        {"{0:0,}", {1}, "scales"},
        {"{0:'abc}", {1}, "unterminated"},
        {"{0:0\\}", {1}, "lone"},
        {"{0:00}", {"text"}, "text"},
        {"{0:N0}", {true}, "truth"},
        {"{0:m}", {Seconds(1)}, "%m"},
        {"{0:x}", {Seconds(1)}, "standard"},
        {"{0:mm:ss}", {Seconds(1)}, "unescaped literal ':'"},
        {"{0:hhh}", {Seconds(1)}, "more than 2 'h'"},
        {"{0:fffffffff}", {Seconds(1)}, "more than 7 'f'"},
        {"{0:mm%}", {Seconds(1)}, "'%'"},
        {"{0:mm\\}", {Seconds(1)}, "lone"},
        {"{0:\"mm}", {Seconds(1)}, "unterminated"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE("format: " + c.Format);
        try {
            std::string text = Format(c.Format, c.Args);
            // Reached when the format was accepted; the text it produced is shown to help find the
            // cause.
            ADD_FAILURE() << "expected a FormatException, got \"" << text << "\"";
        } catch (const base::FormatException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.Mentions));
            // Whatever the rule, the message must also say where in the format the mistake is.
            EXPECT_THAT(e.Message(), HasSubstr("position"));
        }
    }
}

TEST(TextFormatErrors, SingleValueFormatRejectsBadFormat) {
    // These calls pass the format directly, without an item around it, and must fail with the same
    // exception type.
    EXPECT_THROW(FormatArg(1.5).ToString("D"), base::FormatException);
    EXPECT_THROW(FormatArg("x").ToString("N0"), base::FormatException);
    EXPECT_EQ(FormatArg(1234567).ToString("N0"), "1,234,567");
    EXPECT_EQ(FormatArg(Seconds(65)).ToString("mm\\:ss"), "01:05");
}

// Every short text over the characters that matter to the parser either formats or throws
// FormatException; the sanitizers catch any read past the text.
TEST(TextFormatErrors, NoShortInputEscapesAsAnotherFailure) {
    // Eleven characters, so lengths one to four give 11 + 121 + 1331 + 14641 = 16104 texts, each
    // tried with four sets of arguments.
    const std::string alphabet = "{}0,:-1aD\\'";
    // One argument of each kind. Dropping the first ones below puts each kind in turn at index 0,
    // and also varies how many arguments there are, so "{1}" is valid for some sets and out of
    // range for the last.
    const std::vector<FormatArg> args{7, 2.5, "ş", Seconds(65)};
    // The one entry here is the seed that the first round extends; with an empty list no text
    // would ever be built.
    std::vector<std::string> texts{""};
    std::size_t formatted = 0, rejected = 0;
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts)
            for (char c : alphabet) longer.push_back(text + c);
        // Each round keeps just the texts of its own length, as the shorter ones have been tried
        // already.
        texts = std::move(longer);
        for (const std::string& text : texts) {
            for (std::size_t kind = 0; kind < args.size(); ++kind) {
                try {
                    Format(text, std::span<const FormatArg>(args).subspan(kind));
                    ++formatted;
                } catch (const base::FormatException&) {
                    // Only this type is expected. Anything else leaves the loop and fails the
                    // test.
                    ++rejected;
                }
            }
        }
    }
    // Both counts must be above zero, or the loop would prove nothing about one of the two
    // outcomes.
    EXPECT_GT(formatted, 0u);
    EXPECT_GT(rejected, 0u);
}

}  // namespace
