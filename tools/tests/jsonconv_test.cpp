/*
 * Pins down the lenient conversions between JSON values and C++ types. Number texts are decoded
 * first, then each value type is converted to the others, and finally members, array elements and
 * whole texts are looked up or parsed. A value that cannot be converted yields a neutral result
 * such as 0, false or a null value instead of an exception, so callers can chain lookups and
 * conversions without checking each step.
 */
#include "jsonconv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(JsonDecode, NumberTexts)
{
    struct Case {
        const char *text;
        int64_t expected;
    };
    // Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Letters after the digits or
    // a blank before them make the whole text 0: 12abc is not read as 12.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"-0", 0},
        {"3.9", 3},
        {"-3.9", -3},
        {"1e3", 1000},
        {"+5", 5},
        {"12abc", 0},
        {" 5", 0},
        {"0x10", 0},
        {"", 0},
        {"-", 0},
        {"5-3", 5}, // '-' after the first character: read as floating point
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        // above 2^63-1 keeps its bits
        {"18446744073709551615", -1},
        // beyond 2^64-1: read as floating point and saturated
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999x", 0},
        {"1e300", std::numeric_limits<int64_t>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Json::decodeNumber(c.text), c.expected) << '"' << c.text << '"';

    EXPECT_DOUBLE_EQ(Json::decodeDouble("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(Json::decodeDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(Json::decodeDouble(""), 0.0);
}

TEST(JsonConv, Null)
{
    // A null value converts to the empty result of each type.
    const Json::Value v;
    EXPECT_FALSE(Json::asBool(v));
    EXPECT_EQ(Json::asInt(v), 0);
    EXPECT_EQ(Json::asUInt64(v), 0u);
    EXPECT_EQ(Json::asDouble(v), 0.0);
    EXPECT_EQ(Json::asString(v), "");
}

TEST(JsonConv, Integers)
{
    const Json::Value minusOne(-1);
    EXPECT_TRUE(Json::asBool(minusOne));
    // Negative numbers wrap: -1 becomes 2^32 - 1 in 32 bits and 2^64 - 1 in 64 bits.
    EXPECT_EQ(Json::asUInt(minusOne), 4294967295u);
    EXPECT_EQ(Json::asUInt64(minusOne), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(Json::asDouble(minusOne), -1.0);
    EXPECT_EQ(Json::asString(minusOne), "-1");

    const Json::Value big(Json::UInt64(0x100000005ull));
    // The number is 2^32 + 5, and the low 32 bits hold just the 5.
    EXPECT_EQ(Json::asInt(big), 5); // cut to 32 bits
    EXPECT_EQ(Json::asInt64(big), 0x100000005ll);

    const Json::Value huge(std::numeric_limits<Json::UInt64>::max());
    EXPECT_EQ(Json::asUInt64(huge), std::numeric_limits<uint64_t>::max());
    // The largest unsigned number has all bits set, which reads as -1 when signed. No saturation
    // happens here, unlike for reals.
    EXPECT_EQ(Json::asInt64(huge), -1);
    EXPECT_EQ(Json::asString(huge), "18446744073709551615");

    EXPECT_FALSE(Json::asBool(Json::Value(0)));
}

TEST(JsonConv, Reals)
{
    EXPECT_EQ(Json::asInt(Json::Value(2.99)), 2);
    // Reals are cut toward zero and not rounded down, otherwise this would be -3.
    EXPECT_EQ(Json::asInt(Json::Value(-2.99)), -2);
    EXPECT_TRUE(Json::asBool(Json::Value(0.5)));
    EXPECT_FALSE(Json::asBool(Json::Value(0.0)));
    EXPECT_EQ(Json::asString(Json::Value(2.5)), "2.5");
    EXPECT_FLOAT_EQ(Json::asFloat(Json::Value(2.5)), 2.5f);
    // Out of range and NaN must not be undefined behaviour.
    EXPECT_EQ(Json::asInt64(Json::Value(1e300)), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Json::asInt64(Json::Value(-1e300)), std::numeric_limits<int64_t>::min());
    // 1e19 lies above 2^63 - 1 (about 9.22e18) but below 2^64 (about 1.84e19), so it must not pass
    // through a signed conversion.
    EXPECT_EQ(Json::asUInt64(Json::Value(1e19)), 10000000000000000000ull);
    EXPECT_EQ(Json::asInt(Json::Value(std::numeric_limits<double>::quiet_NaN())), 0);
    // A double too large for float becomes infinity; saturation applies to the integer
    // conversions.
    EXPECT_TRUE(std::isinf(Json::asFloat(Json::Value(1e300))));
}

TEST(JsonConv, Strings)
{
    EXPECT_EQ(Json::asInt(Json::Value("0x10")), 0);
    EXPECT_EQ(Json::asInt(Json::Value("10")), 10);
    EXPECT_EQ(Json::asInt(Json::Value("-0")), 0);
    EXPECT_EQ(Json::asInt(Json::Value("3.7")), 3);
    // The text is decoded as the signed number -1 and then cut to 32 bits, giving the same result
    // as the integer -1.
    EXPECT_EQ(Json::asUInt(Json::Value("-1")), 4294967295u);
    EXPECT_DOUBLE_EQ(Json::asDouble(Json::Value("2.5")), 2.5);
    EXPECT_DOUBLE_EQ(Json::asDouble(Json::Value("abc")), 0.0);
    EXPECT_TRUE(Json::asBool(Json::Value("false"))); // not empty
    EXPECT_FALSE(Json::asBool(Json::Value("")));
    EXPECT_EQ(Json::asString(Json::Value("x y")), "x y");
    EXPECT_STREQ(Json::asCString(Json::Value("x y")), "x y");
    // For a value that is not a string the pointer leads to a fixed message and is never null
    // here. asCString does not convert, so 5 does not become "5" as it would with asString.
    EXPECT_STREQ(Json::asCString(Json::Value(5)), "not a string value");
    EXPECT_STREQ(Json::asCString(Json::Value()), "not a string value");
}

TEST(JsonConv, BooleansArraysObjects)
{
    EXPECT_EQ(Json::asInt(Json::Value(true)), 1);
    EXPECT_EQ(Json::asDouble(Json::Value(false)), 0.0);
    EXPECT_EQ(Json::asString(Json::Value(true)), "true");
    EXPECT_EQ(Json::asString(Json::Value(false)), "false");

    Json::Value arr(Json::arrayValue);
    EXPECT_FALSE(Json::asBool(arr));
    // Arrays and objects are returned as compact JSON with a line feed at the end, which callers
    // that join texts must expect.
    EXPECT_EQ(Json::asString(arr), "[]\n");
    arr.append(1);
    arr.append("b");
    EXPECT_TRUE(Json::asBool(arr));
    // As a number, an array or object is its element count, here 2, and not the value of an
    // element.
    EXPECT_EQ(Json::asInt(arr), 2);
    EXPECT_EQ(Json::asDouble(arr), 2.0);
    EXPECT_EQ(Json::asString(arr), "[1,\"b\"]\n");

    Json::Value obj(Json::objectValue);
    obj["a"] = 1;
    EXPECT_EQ(Json::asUInt(obj), 1u);
    EXPECT_EQ(Json::asString(obj), "{\"a\":1}\n");

    // The loop relies on nullValue being the first and objectValue the last of the consecutive
    // type numbers.
    for (int t = Json::nullValue; t <= Json::objectValue; ++t)
        EXPECT_TRUE(Json::isConvertibleTo(Json::Value(5), static_cast<Json::ValueType>(t)));
    EXPECT_TRUE(Json::in('c', 'a', 'b', 'c', 'd'));
    EXPECT_FALSE(Json::in('x', 'a', 'b', 'c', 'd'));
}

TEST(JsonConv, MemberLookupNeverThrows)
{
    Json::Value obj(Json::objectValue);
    obj["n"] = "7";
    // The const reference selects the lookup that cannot insert. The plain operator[] on a
    // non-const object would create the missing member.
    const Json::Value &cobj = obj;
    EXPECT_EQ(Json::asInt(Json::member(cobj, "n")), 7);
    EXPECT_TRUE(Json::member(cobj, "missing").isNull());
    EXPECT_FALSE(cobj.isMember("missing")); // const lookup inserts nothing

    const Json::Value number(5);
    // Comparing addresses proves that a reference to the value itself comes back, not an equal
    // copy.
    EXPECT_EQ(&Json::member(number, "x"), &number); // other types: the value itself
    EXPECT_TRUE(Json::member(Json::Value(), "x").isNull());

    Json::Value null;
    Json::member(null, "k") = 3; // null becomes an object
    EXPECT_EQ(Json::asInt(Json::member(null, "k")), 3);

    Json::Value text("abc");
    Json::Value &same = Json::member(text, "k");
    // Because the same value is returned, an assignment through this reference would replace the
    // text and not add a member to it.
    EXPECT_EQ(&same, &text);
    EXPECT_EQ(Json::asString(text), "abc");

    Json::Value arr(Json::arrayValue);
    arr.append(9);
    EXPECT_EQ(Json::asInt(Json::element(arr, 0)), 9);
    // An index past the end gives a null value and does not extend the array.
    EXPECT_TRUE(Json::element(arr, 1).isNull());
    EXPECT_TRUE(Json::element(obj, 0).isNull());
}

TEST(JsonConv, ParseText)
{
    Json::Value v;
    std::string errors;
    ASSERT_TRUE(Json::parseText("{\"a\": [1, \"2\"]}", v, &errors));
    EXPECT_EQ(Json::asInt(Json::element(Json::member(v, "a"), 1)), 2);

    EXPECT_FALSE(Json::parseText("{\"a\": ", v, &errors));
    // v still held the result of the first parse; a failed parse clears it, so no old data can be
    // mistaken for new.
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(errors.empty());
}

} // namespace
