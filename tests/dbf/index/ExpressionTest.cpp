/*
 * Compiles xBase-style expressions against an in-memory record and checks what comes out: exact
 * key bytes, key lengths and types known at compile time, the position and wording of errors, and
 * the limits on nesting and length. Two tables of cases drive the parameterised tests; single
 * tests cover literals, numeric sort order, seek values and date texts. An expression is compiled
 * against the record's field layout and then evaluated against its field bytes, so the fields must
 * be added before compile is called.
 */
#include "dbf/Expression.h"
#include "FakeRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace norvik::dbf;
using norvik::dbf::test::FakeRecord;

namespace {

// Every field starts as blanks over its full length, so a case sets just the fields it names. The
// widths feed expected values further down: CUSTOMER 16, an eight-byte date and TR_TYPE 3 make the
// 27 bytes expected of (customer+DTOS(invdate)+tr_type). Changing a width here means changing
// those values too.
FakeRecord baseRecord()
{
    FakeRecord r;
    r.add("PLU_NUM", 'C', 16).add("PSTATUS", 'C', 2).add("CATEG", 'C', 1).add("NUMBR", 'C', 5)
        .add("OWING", 'N', 10, 2).add("TR_TYPE", 'C', 3).add("DEPT", 'N', 3).add("GROUP", 'N', 2)
        .add("INVDATE", 'D', 8).add("COUNTDOWN", 'L', 1).add("CLERK", 'C', 5).add("TRSNUM", 'C', 9)
        .add("ACCOUNTNUM", 'C', 16).add("FILENAME", 'C', 12).add("CUSTOMER", 'C', 16)
        .add("MIXMATCH", 'C', 2).add("STORE", 'C', 3).add("CAPTION", 'C', 40).add("NOTES", 'M', 10)
        .add("QTY", 'N', 8, 3).add("NUMBER", 'C', 9);
    return r;
}

struct KeyCase {
    // Names must be fields of baseRecord, in any letter case. Short values are filled up by
    // FakeRecord::set, numbers on the left and other types on the right.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expression;
    std::string expected; // key bytes (logical: "T" / "F")
};

// GoogleTest finds this through the argument's namespace and prints the expression for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.expression; }

class ExpressionKeys : public ::testing::TestWithParam<KeyCase> {};

// Runs one row of the table. The rows on text comparison follow one rule: the shorter side counts
// as filled up with blanks. So "ABC" = "ABC  " holds, and "AB" is greater than "AB\x01" because a
// blank, 0x20, is above 0x01. The == operator does not ignore trailing blanks.
TEST_P(ExpressionKeys, EvaluatesToExactKeyBytes)
{
    const KeyCase &c = GetParam();
    FakeRecord r = baseRecord();
    for (const auto &[name, bytes] : c.fields)
        r.set(name, bytes);
    const Expression e = Expression::compile(c.expression, r);
    EXPECT_EQ(e.key(r), c.expected) << c.expression;
    // Keys have a fixed width, so a value shortened by a trim is filled up again at the end.
    // LTRIM("  a b ")+"|" gives the five bytes "a b |" and two blanks, because the width counts
    // all six bytes of the untrimmed literal plus one.
    EXPECT_EQ(int(e.key(r).size()), e.keyLength());
}

// Fills the three characters of AB1 up to the 16 bytes of PLU_NUM.
const std::string B13(13, ' ');

// OWING is 10 wide with 2 decimals, so 12.50 gives 0000012.50. For -12.50 each digit becomes the
// character 0x2C minus the digit: 0 turns into a comma, 1 into +, 2 into * and 5 into an
// apostrophe, while the point stays. Descend(OWING) of 12.50 gives those same bytes. Descend of a
// text takes 0x100 minus each byte, so A, 0x41, gives 0xBF; of a date it takes 99999999 minus the
// date, so 20240131 gives 79759868. STR rounds halves away from zero: 2.5 gives 3 and -2.5 gives
// -3.
INSTANTIATE_TEST_SUITE_P(Cases, ExpressionKeys, ::testing::Values(
    // item keys of the store reindex
    KeyCase{{{"PLU_NUM", "  ab1"}}, "PadR(LTrim(Upper(plu_num)),16)", "AB1" + B13},
    KeyCase{{{"PLU_NUM", "  ab1"}}, "PadL(AllTrim(Upper(plu_num)),16)", B13 + "AB1"},
    KeyCase{{{"PLU_NUM", "x"}, {"PSTATUS", "#"}}, "Upper(plu_num)+pstatus",
            "X" + std::string(15, ' ') + "# "},
    KeyCase{{{"PLU_NUM", "  ab1"}}, "PadR(LTrim(Upper(plu_num)),2)", "AB"},
    // record filters and FOR conditions
    KeyCase{{{"PSTATUS", "# "}}, "PSTATUS<>'#'", "F"},
    KeyCase{{{"PSTATUS", "S "}}, "PSTATUS<>'#'", "T"},
    KeyCase{{{"PSTATUS", "#S"}}, "PSTATUS<>'#'", "T"},
    KeyCase{{{"CATEG", "8"}}, "VAL(CATEG)=8", "T"},
    KeyCase{{{"CATEG", "9"}}, "VAL(CATEG)=8", "F"},
    KeyCase{{{"CATEG", " "}}, "VAL(CATEG)=8", "F"},
    KeyCase{{{"CATEG", "1"}}, "CATEG=\"1\"", "T"},
    KeyCase{{{"OWING", "12.50"}, {"TR_TYPE", "PUR"}}, "OWING > 0 AND !\"PAY\" $ TR_TYPE", "T"},
    KeyCase{{{"OWING", "12.50"}, {"TR_TYPE", "PAY"}}, "OWING > 0 AND !\"PAY\" $ TR_TYPE", "F"},
    KeyCase{{{"OWING", "0.00"}, {"TR_TYPE", "PUR"}}, "OWING > 0 AND !\"PAY\" $ TR_TYPE", "F"},
    KeyCase{{{"OWING", ""}, {"TR_TYPE", "PUR"}}, "OWING > 0 AND !\"PAY\" $ TR_TYPE", "F"},
    KeyCase{{{"OWING", "-0.01"}}, "OWING <> 0", "T"},
    KeyCase{{{"OWING", "0.00"}}, "OWING <> 0", "F"},
    KeyCase{{{"TR_TYPE", "PAY"}}, "!\"PAY\" $ TR_TYPE", "F"},
    KeyCase{{{"FILENAME", ""}}, "TRIM(filename)<>\"\"", "F"},
    KeyCase{{{"FILENAME", "LPT1"}}, "TRIM(filename)<>\"\"", "T"},
    KeyCase{{{"ACCOUNTNUM", "acc"}}, "(\"ACC\"=UPPER(ACCOUNTNUM))", "T"},
    KeyCase{{{"ACCOUNTNUM", "acc1"}}, "(\"ACC\"=UPPER(ACCOUNTNUM))", "F"},
    KeyCase{{}, "(\"MIT\"$UPPER(CAPTION))", "F"},
    KeyCase{{{"CAPTION", "Smith"}}, "(\"MIT\"$UPPER(CAPTION))", "T"},
    KeyCase{{{"CLERK", "1"}}, "(ALLTRIM(CLERK)=\"1\")", "T"},
    KeyCase{{{"CLERK", "12"}}, "(ALLTRIM(CLERK)=\"1\")", "F"},
    KeyCase{{{"CLERK", " 1"}}, "(ALLTRIM(CLERK)=\"1\")", "T"},
    KeyCase{{{"TRSNUM", "      120"}, {"CLERK", "1"}},
            "(VAL(TRSNUM) >= 100) AND (VAL(TRSNUM) <= 200) AND (ALLTRIM(CLERK)=\"1\")", "T"},
    KeyCase{{{"TRSNUM", "      201"}, {"CLERK", "1"}},
            "(VAL(TRSNUM) >= 100) AND (VAL(TRSNUM) <= 200) AND (ALLTRIM(CLERK)=\"1\")", "F"},
    KeyCase{{{"STORE", "123"}}, "STORE=\"123\"", "T"},
    KeyCase{{{"STORE", "124"}}, "STORE=\"123\"", "F"},
    KeyCase{{{"MIXMATCH", "B"}}, "\"B\"$MIXMATCH", "T"},
    KeyCase{{{"MIXMATCH", "AC"}}, "\"B\"$MIXMATCH", "F"},
    KeyCase{{{"COUNTDOWN", "T"}}, "(COUNTDOWN)", "T"},
    KeyCase{{{"COUNTDOWN", "y"}}, "(COUNTDOWN)", "T"},
    KeyCase{{{"COUNTDOWN", "F"}}, "(COUNTDOWN)", "F"},
    KeyCase{{{"COUNTDOWN", " "}}, "(COUNTDOWN)", "F"},
    KeyCase{{{"COUNTDOWN", "F"}}, "!COUNTDOWN AND !COUNTDOWN", "T"},
    KeyCase{{{"TR_TYPE", "LBY"}}, "(TR_TYPE=\"PUR\") OR (TR_TYPE=\"LBY\") OR (TR_TYPE=\"RCH\")", "T"},
    KeyCase{{{"TR_TYPE", "PAY"}}, "(TR_TYPE=\"PUR\") OR (TR_TYPE=\"LBY\") OR (TR_TYPE=\"RCH\")", "F"},
    // text comparison rules
    KeyCase{{}, "\"ABC\" = \"ABC  \"", "T"},
    KeyCase{{}, "\"ABC\" == \"ABC  \"", "F"},
    KeyCase{{}, "\"ABC\" == \"ABC\"", "T"},
    KeyCase{{}, "\"ABC\" # \"ABC \"", "F"},
    KeyCase{{}, "\"ABC\" != \"ABD\"", "T"},
    KeyCase{{}, "\"AB\" < \"ABC\"", "T"},
    KeyCase{{}, "\"AB\" <= \"AB  \"", "T"},
    KeyCase{{}, "\"AB\" > \"AB\x01\"", "T"},
    KeyCase{{}, "\"\xE9\" > \"z\"", "T"},
    KeyCase{{}, "\"\" $ \"ABC\"", "F"},
    KeyCase{{}, "\"BC\" $ \"ABCD\"", "T"},
    KeyCase{{}, "\"BC \" $ \"ABCD\"", "F"},
    // precedence
    KeyCase{{}, ".NOT. .T. .AND. .F.", "F"},
    KeyCase{{}, ".T. .OR. .F. .AND. .F.", "T"},
    KeyCase{{}, "NOT .F. OR .F.", "T"},
    KeyCase{{}, "!1=2", "T"},
    KeyCase{{}, "1+2=3", "T"},
    KeyCase{{}, "10-2-3=5", "T"},
    KeyCase{{}, "\"A\"+\"B\"=\"AB\"", "T"},
    KeyCase{{}, ".F. = .F.", "T"},
    KeyCase{{}, ".F. < .T.", "T"},
    // numbers are exact
    KeyCase{{}, "0.1+0.2=0.3", "T"},
    KeyCase{{{"OWING", "12.50"}}, "OWING - 2.5 = 10", "T"},
    KeyCase{{{"OWING", "-1.00"}}, "OWING > -1.5", "T"},
    KeyCase{{{"OWING", "-1.00"}}, "-OWING = 1", "T"},
    KeyCase{{{"QTY", "-0.125"}}, "QTY < 0", "T"},
    // dates
    KeyCase{{{"INVDATE", "20240131"}}, "DTOS(INVDATE)", "20240131"},
    KeyCase{{{"INVDATE", ""}}, "DTOS(INVDATE)", "        "},
    KeyCase{{{"INVDATE", "2024AB31"}}, "DTOS(INVDATE)", "        "},
    KeyCase{{{"INVDATE", "20240131"}}, "INVDATE", "20240131"},
    KeyCase{{{"INVDATE", "20240131"}, {"TR_TYPE", "PUR"}}, "(DTOS(invdate)+tr_type)", "20240131PUR"},
    KeyCase{{{"INVDATE", "20240131"}, {"CUSTOMER", "C1"}, {"TR_TYPE", "CHG"}},
            "(customer+DTOS(invdate)+tr_type)", "C1" + std::string(14, ' ') + "20240131CHG"},
    KeyCase{{{"INVDATE", "20240131"}}, "DTOS(INVDATE) >= \"20240101\"", "T"},
    // DESCEND
    KeyCase{{}, "Descend(\"AB\")", "\xBF\xBE"},
    KeyCase{{{"PLU_NUM", "A"}}, "Descend(PLU_NUM)", "\xBF" + std::string(15, '\xE0')},
    KeyCase{{}, "Descend(\"\")=\"\"", "T"},
    KeyCase{{{"INVDATE", "20240131"}}, "Descend(INVDATE)", "79759868"},
    KeyCase{{{"INVDATE", ""}}, "Descend(INVDATE)", "99999999"},
    KeyCase{{{"OWING", "12.50"}}, "Descend(OWING)", ",,,,,+*.',"},
    KeyCase{{{"COUNTDOWN", "T"}}, "Descend(COUNTDOWN)", "F"},
    // numeric keys: STR with leading blanks as "0"; negatives with 0x2C - digit
    KeyCase{{{"OWING", "12.50"}}, "OWING", "0000012.50"},
    KeyCase{{{"OWING", ""}}, "OWING", "0000000.00"},
    KeyCase{{{"OWING", "-12.50"}}, "OWING", ",,,,,+*.',"},
    KeyCase{{{"OWING", "-0.01"}}, "OWING", ",,,,,,,.,+"},
    KeyCase{{{"DEPT", "7"}}, "DEPT", "007"},
    // STR, PADL and PADR on numbers, VAL
    KeyCase{{{"DEPT", "5"}}, "STR(DEPT)", "  5"},
    KeyCase{{{"OWING", "12.5"}}, "STR(OWING)", "     12.50"},
    KeyCase{{{"DEPT", "5"}}, "PADL(DEPT,3)", "  5"},
    KeyCase{{{"DEPT", "5"}}, "PADR(DEPT,3)", "5  "},
    KeyCase{{{"DEPT", "12"}, {"PLU_NUM", " x1 "}}, "PadL(Str(Dept),3)+PadL(AllTrim(plu_num),16)",
            " 12" + std::string(14, ' ') + "x1"},
    KeyCase{{{"GROUP", "3"}, {"PLU_NUM", "x1"}}, "PadL(Str(GROUP),2)+PadL(AllTrim(PLU_NUM),16)",
            " 3" + std::string(14, ' ') + "x1"},
    KeyCase{{{"GROUP", "3"}}, "PADL(GROUP,2)", " 3"},
    KeyCase{{}, "STR(VAL(\"3.14159\"),6,2)", "  3.14"},
    KeyCase{{}, "STR(VAL(\"2.5\"))", "         3"},
    KeyCase{{}, "STR(VAL(\"-2.5\"),4)", "  -3"},
    KeyCase{{}, "STR(VAL(\"0.005\"),5,2)", " 0.01"},
    KeyCase{{}, "STR(VAL(\"-0.004\"),5,2)", " 0.00"},
    KeyCase{{}, "STR(VAL(\"123456\"),3)", "***"},
    KeyCase{{}, "STR(VAL(\"  -12.5abc\"),8,2)", "  -12.50"},
    KeyCase{{}, "STR(VAL(\"abc\"),4)", "   0"},
    KeyCase{{}, "STR(VAL(\"+7\"),4)", "   7"},
    KeyCase{{}, "STR(VAL(\"1.2.3\"),4,1)", " 1.2"},
    KeyCase{{}, "STR(VAL(\"\"),4)", "   0"},
    KeyCase{{}, "STR(VAL(\" - 5\"),4)", "   0"},
    KeyCase{{}, "STR(VAL(\".5\"),4,1)", " 0.5"},
    KeyCase{{}, "STR(VAL(\"99999999999999999999999\"),22)", "  99999999999999999999"},
    // trims and case
    KeyCase{{}, "LTRIM(\"  a b \")+\"|\"", "a b |  "},
    KeyCase{{}, "TRIM(\"  a b \")+\"|\"", "  a b| "},
    KeyCase{{}, "ALLTRIM(\"  a b \")+\"|\"", "a b|   "},
    KeyCase{{}, "UPPER(\"\xE9t\xE9 \xFF \xF7 \xDF \x9A \xB5\")", "\xC9T\xC9 \x9F \xF7 \xDF \x8A \xB5"},
    KeyCase{{}, "upper(\"abc\")", "ABC"},
    KeyCase{{{"PLU_NUM", "ab"}}, "pLu_NuM", "ab" + std::string(14, ' ')}));

TEST(Expression, KeyLengthsComeFromTheExpression)
{
    const FakeRecord r = baseRecord();
    // Lengths follow from field widths and constant arguments, not from the record's present
    // content. A trim therefore counts with its full input: TRIM(CAPTION)+ALLTRIM(PLU_NUM) is 40 +
    // 16 = 56, although both fields are blank here.
    const std::vector<std::pair<std::string, int>> cases = {
        {"(trsnum)", 9},
        {"(DTOS(invdate)+tr_type)", 11},
        {"(customer+DTOS(invdate)+tr_type)", 27},
        {"UPPER(accountnum)", 16},
        {"(categ+numbr)", 6},
        {"PadR(LTrim(Upper(plu_num)),16)", 16},
        {"Upper(plu_num)+pstatus", 18},
        {"PadL(Str(DEPT),3)+PadL(AllTrim(PLU_NUM),16)", 19},
        {"STR(OWING,7,1)", 7},
        {"OWING", 10},
        {"DEPT", 3},
        {"Descend(OWING)", 10},
        {"Descend(INVDATE)", 8},
        {"INVDATE", 8},
        {"COUNTDOWN", 1},
        {"TRIM(CAPTION)+ALLTRIM(PLU_NUM)", 56},
        {"\"ABC\"", 3},
    };
    for (const auto &[text, length] : cases) {
        const Expression e = Expression::compileKey(text, r);
        EXPECT_EQ(e.keyLength(), length) << text;
    }
    EXPECT_EQ(Expression::compileKey("OWING", r).keyDecimals(), 2);
    // Descend turns a date into a number, as its key is a difference of digits, while DTOS turns
    // it into text.
    EXPECT_EQ(Expression::compileKey("Descend(OWING)", r).type(), XbType::Num);
    EXPECT_EQ(Expression::compileKey("Descend(INVDATE)", r).type(), XbType::Num);
    EXPECT_EQ(Expression::compileKey("DTOS(INVDATE)", r).type(), XbType::Char);
}

struct ErrorCase {
    std::string expression;
    // Counted from 1. An error at the end lies one past the last character: "PLU_NUM +" has 9
    // characters and reports 10.
    int position;
    // Just a part of the message, so the rest of the wording can change without breaking the case.
    std::string detailPart;
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.expression; }

class ExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

// Type errors of a two-sided operator point at the operator, a bad argument at the argument, a
// wrong argument count at the function name, and an unclosed text at its opening quote. In "OWING
// > 0 AND CATEG" the word AND starts at 11, which is the position expected.
TEST_P(ExpressionErrors, ReportThePosition)
{
    const ErrorCase &c = GetParam();
    const FakeRecord r = baseRecord();
    try {
        Expression::compile(c.expression, r);
        // Reached only when compile threw nothing. FAIL returns from the test, so the handler
        // below does not run.
        FAIL() << "compiled: " << c.expression;
    } catch (const ExpressionError &e) {
        EXPECT_EQ(e.position(), c.position) << e.what();
        EXPECT_NE(e.detail().find(c.detailPart), std::string::npos) << e.what();
        // The full message has to carry the position as well, since that text may be all a user
        // gets to see.
        EXPECT_NE(std::string(e.what()).find("position " + std::to_string(c.position)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpressionErrors, ::testing::Values(
    ErrorCase{"PLU_NUM +", 10, "end of expression"},
    ErrorCase{"PLU_NAM = \"x\"", 1, "unknown field PLU_NAM"},
    ErrorCase{"CATEG = FOO(1)", 9, "unknown function FOO"},
    ErrorCase{"PLU_NUM = 1", 9, "cannot compare a text with a number"},
    ErrorCase{"CATEG = \"abc", 9, "not closed"},
    ErrorCase{"OWING > 0 AND", 14, "end of expression"},
    ErrorCase{"OWING > 0 AND CATEG", 11, "AND needs a logical"},
    ErrorCase{"PADL(PLU_NUM, DEPT)", 15, "PADL length"},
    ErrorCase{"PADL(PLU_NUM)", 1, "PADL takes 2 arguments"},
    ErrorCase{"NOTES = 'x'", 1, "type M"},
    ErrorCase{"CATEG @ 'x'", 7, "unexpected character"},
    ErrorCase{"CATEG = .X.", 9, "unknown word .X."},
    ErrorCase{"STR(OWING, 0)", 12, "STR length"},
    ErrorCase{"1 2", 3, "unexpected number 2"},
    ErrorCase{"(1 = 1", 7, "\")\" expected"},
    ErrorCase{"UPPER(DEPT)", 7, "UPPER needs a text"},
    ErrorCase{"DTOS(PLU_NUM)", 6, "DTOS needs a date"},
    ErrorCase{"PLU_NUM - \"a\"", 9, "- needs two numbers"},
    ErrorCase{"INVDATE + 1", 9, "+ needs two texts or two numbers"},
    ErrorCase{"\"a\" $ 1", 5, "$ needs a text"},
    ErrorCase{"-PLU_NUM", 1, "unary - needs a number"},
    ErrorCase{"", 1, "empty"},
    ErrorCase{"1.5.5", 4, "unexpected"},
    ErrorCase{"&MACRO", 1, "unexpected character"},
    ErrorCase{"123456789012345678901 > 0", 1, "too many digits"}));

TEST(Expression, NestingIsLimited)
{
    const FakeRecord r = baseRecord();
    // Wraps a valid comparison in depth pairs of parentheses, so depth is the one thing that can
    // make it fail.
    auto nested = [](int depth) {
        return std::string(size_t(depth), '(') + "1=1" + std::string(size_t(depth), ')');
    };
    EXPECT_NO_THROW(Expression::compile(nested(32), r));
    EXPECT_THROW(Expression::compile(nested(33), r), ExpressionError);
    // The parenthesis of a function call counts as a level too: 16 + 1 + 15 = 32, just within the
    // limit, closed by the 32 that follow.
    EXPECT_NO_THROW(Expression::compile(std::string(16, '(') + "UPPER(" + std::string(15, '(') + "CATEG"
                                        + std::string(32, ')') + "=\"A\"", r));
    // Unary operators nest without any parentheses. Both chains are correct in type, so it is the
    // depth that must be refused.
    EXPECT_THROW(Expression::compile(std::string(500, '!') + ".T.", r), ExpressionError);
    EXPECT_THROW(Expression::compile(std::string(500, '-') + "1=1", r), ExpressionError);
}

TEST(Expression, TextLengthIsLimited)
{
    const FakeRecord r = baseRecord();
    // The whole expression has 1 + 1020 + 1 + 1 + 2 = 1025 characters, and the error is expected
    // at the last of them.
    const std::string longLiteral = "\"" + std::string(1020, 'a') + "\"=\"\"";
    try {
        Expression::compile(longLiteral, r);
        FAIL();
    } catch (const ExpressionError &e) {
        EXPECT_EQ(e.position(), 1025);
    }
    // PLU_NUM gives 16 bytes and the literal 250, together 266. The expression itself has just 260
    // characters, so the limit on its own length plays no part.
    const std::string key = "PLU_NUM+\"" + std::string(250, 'a') + "\"";
    EXPECT_THROW(Expression::compileKey(key, r), ExpressionError); // text over 256 bytes
    // Keys may have 250 bytes at most: 251 is refused and 250, on the next line, is accepted.
    EXPECT_THROW(Expression::compileKey("PADR(PLU_NUM,251)", r), ExpressionError);
    EXPECT_NO_THROW(Expression::compileKey("PADR(PLU_NUM,250)", r));
    // A condition must give a logical value. PLU_NUM is a text field, COUNTDOWN a logical one.
    EXPECT_THROW(Expression::compileCondition("PLU_NUM", r), ExpressionError);
    EXPECT_NO_THROW(Expression::compileCondition("COUNTDOWN", r));
}

TEST(Expression, LiteralsRoundTripAnyBytes)
{
    FakeRecord r = baseRecord();
    // The sample with a zero byte needs the explicit length 3, because a string built from a plain
    // C literal would end at that byte.
    const std::vector<std::string> samples = {
        "", "abc", "a\"b", "a'b", "a\"b'c", "\"'\"'", "'\"", "x\"\"y''z", std::string("\0\x01\xff", 3),
        "STORE=\"1\" .OR. .T.", "\xE9t\xE9"};
    for (const std::string &s : samples) {
        const std::string lit = xbLiteral(s);
        const Expression e = Expression::compile(lit, r);
        ASSERT_EQ(e.type(), XbType::Char) << lit;
        EXPECT_EQ(e.evaluate(r).text, s) << lit;
        // The declared length equals the byte count, so the quoting itself adds nothing to the
        // value.
        EXPECT_EQ(e.keyLength(), int(s.size()));
    }
    // Double quotes are the usual form; single quotes take over when the text has a double quote
    // in it.
    EXPECT_EQ(xbLiteral("abc"), "\"abc\"");
    EXPECT_EQ(xbLiteral("a\"b"), "'a\"b'");

    // A value with quotes cannot rewrite a filter built around it.
    r.set("STORE", "1\"'");
    const Expression f = Expression::compileCondition("STORE=" + xbLiteral("1\"'"), r);
    EXPECT_TRUE(f.test(r));
    // The filter is not compiled again: test reads the field bytes at each call, so the changed
    // value alone turns the result.
    r.set("STORE", "123");
    EXPECT_FALSE(f.test(r));
}

TEST(Expression, NumericKeysSortLikeTheirValues)
{
    FakeRecord r;
    r.add("AMT", 'N', 9, 2);
    const Expression e = Expression::compileKey("AMT", r);
    std::mt19937 rng(7);
    // The range fills the field from end to end: -9999999 hundredths is -99999.99 and 99999999 is
    // 999999.99, each exactly 9 characters.
    std::uniform_int_distribution<int> cents(-9999999, 99999999);
    std::vector<std::pair<std::string, int>> keyed;
    for (int i = 0; i < 2000; ++i) {
        const int v = i < 3 ? (i - 1) : cents(rng); // -1, 0, 1 and random amounts
        // The integer counts hundredths, so v = -1 stands for -0.01.
        const XbNumber n(v, 2);
        r.set("AMT", n.str(9, 2));
        keyed.emplace_back(e.key(r), v);
    }
    // Pairs sort by key bytes first. Digits of negative keys run from 0x2C for 0 down to 0x23 for
    // 9, all below the character 0 at 0x30, so negatives come before positives and larger amounts
    // below zero come first. If the encoding broke this order, a value would be followed by a
    // smaller one in the loop below.
    std::sort(keyed.begin(), keyed.end());
    for (size_t i = 1; i < keyed.size(); ++i)
        ASSERT_LE(keyed[i - 1].second, keyed[i].second) << i;
}

// A seek value has no field to take its width from, so the caller passes key length and decimals.
// Texts are filled up or cut to that length; 42 with length 5 and one decimal gives 042.0.
TEST(Expression, EncodeKeyOfSeekValues)
{
    EXPECT_EQ(encodeKey(XbValue::ofText("AB"), 4, 0), "AB  ");
    EXPECT_EQ(encodeKey(XbValue::ofText("ABCDE"), 4, 0), "ABCD");
    EXPECT_EQ(encodeKey(XbValue::ofNumber(XbNumber::fromInt(-5)), 5, 0), ",,,,'");
    EXPECT_EQ(encodeKey(XbValue::ofNumber(XbNumber::fromInt(42)), 5, 1), "042.0");
    EXPECT_EQ(encodeKey(XbValue::ofDate("20240229"), 8, 0), "20240229");
    EXPECT_EQ(encodeKey(XbValue::ofDate(""), 8, 0), "        ");
    EXPECT_EQ(encodeKey(XbValue::ofLogic(true), 1, 0), "T");
}

// The text must be eight digits that form a real calendar day: 29 February passes in 2024 but not
// in 2023, and month 13, seven digits or blanks fail.
TEST(Expression, DateTextValidation)
{
    EXPECT_TRUE(isValidDateText("20240229"));
    EXPECT_FALSE(isValidDateText("20230229"));
    EXPECT_FALSE(isValidDateText("20241301"));
    EXPECT_FALSE(isValidDateText("2024013"));
    EXPECT_FALSE(isValidDateText("        "));
    EXPECT_TRUE(isValidDateText("19000101"));
}

} // namespace
