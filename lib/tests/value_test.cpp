#include <cmath>
#include <string>
#include <vector>

#include "lib/tests/value_test_support.h"

namespace qy::testing {
namespace {

class ValueTypeTest : public ValueTest {
 protected:
  static int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
};

const TDateTime k15Mar2005 = 38426;  // 15/03/2005

// One row per pair of kinds (and the cases inside a kind that matter): the
// order both ways, with and without regard to case.
TEST_F(ValueTypeTest, CompareAcrossTypes) {
  struct Case {
    TValue a, b;
    int cased, folded;
  };
  const TValue null, nullInt = TValue::Null(dtInteger);
  const Case cases[] = {
      // null
      {null, null, 0, 0},
      {null, nullInt, 0, 0},
      {nullInt, TValue::Integer(-5), -1, -1},
      {null, TValue::Text(""), -1, -1},
      {TValue::Boolean(false), nullInt, 1, 1},
      // one kind
      {TValue::Integer(-5), TValue::Integer(3), -1, -1},
      {TValue::Integer(2147483647), TValue::Integer(-2147483647 - 1), 1, 1},
      {TValue::Float(0.1L), TValue::Float(0.1L), 0, 0},
      {TValue::Float(1e-20L), TValue::Float(0), 1, 1},
      {TValue::DateTime(k15Mar2005 + 0.5), TValue::DateTime(k15Mar2005), 1, 1},
      {TValue::Boolean(false), TValue::Boolean(true), -1, -1},
      {TValue::Text("a"), TValue::Text("B"), 1, -1},
      {TValue::Text("abc"), TValue::Text("ABC"), 1, 0},
      {TValue::Text("ab"), TValue::Text("abc"), -1, -1},
      {TValue::Text("é"), TValue::Text("É"), 1, 1},  // ASCII letters only fold
      {TValue::Text("memo", dtMemo), TValue::Text("memo"), 0, 0},
      // numbers of two kinds compare as numbers
      {TValue::Integer(2), TValue::Float(2.5L), -1, -1},
      {TValue::Integer(3), TValue::Float(3), 0, 0},
      {TValue::Float(38426.25L), TValue::DateTime(k15Mar2005 + 0.25), 0, 0},
      {TValue::Integer(38427), TValue::DateTime(k15Mar2005 + 0.5), 1, 1},
      {TValue::Boolean(true), TValue::Integer(1), 0, 0},
      {TValue::Boolean(true), TValue::Float(0.5L), 1, 1},
      {TValue::DateTime(0), TValue::Boolean(false), 0, 0},
      // a text against another kind: read as that kind when it reads
      {TValue::Text("10"), TValue::Integer(9), 1, 1},
      {TValue::Integer(9), TValue::Text("10"), -1, -1},
      {TValue::Text("2.5"), TValue::Float(2.5L), 0, 0},
      {TValue::Text("15/03/2005"), TValue::DateTime(k15Mar2005), 0, 0},
      {TValue::Text("14/03/2005 23:59:59"), TValue::DateTime(k15Mar2005), -1, -1},
      {TValue::Text("TRUE"), TValue::Boolean(true), 0, 0},
      {TValue::Text("0"), TValue::Boolean(true), -1, -1},
      // ... and as the other's internal text when it does not
      {TValue::Text("abc"), TValue::Integer(9), 1, 1},
      {TValue::Text("1.5"), TValue::Integer(1), 1, 1},  // "1.5" > "1"
      {TValue::Text("yes"), TValue::Boolean(true), 1, 1},
      {TValue::Text("1"), TValue::Boolean(true), 0, 0},
  };
  for (const Case& c : cases) {
    const std::string where = c.a.AsText() + " (" + std::to_string(c.a.Type()) + ") vs " +
                              c.b.AsText() + " (" + std::to_string(c.b.Type()) + ")";
    EXPECT_EQ(Sign(Compare(c.a, c.b, true)), c.cased) << where;
    EXPECT_EQ(Sign(Compare(c.a, c.b, false)), c.folded) << where;
    EXPECT_EQ(Sign(Compare(c.b, c.a, true)), -c.cased) << where << " (reversed)";
  }
}

// Format then Parse gives the same value back, in the internal format and in
// a French user's format.
TEST_F(ValueTypeTest, FormatParseRoundTrip) {
  const TValue values[] = {
      TValue::Integer(0),
      TValue::Integer(-2147483647 - 1),
      TValue::Integer(2147483647),
      TValue::Float(0),
      TValue::Float(-1234.5L),
      TValue::Float(0.1L),
      TValue::Float(1.0L / 3),  // needs all 21 digits of an extended
      TValue::Float(1e300L),
      TValue::Float(-2.5e-12L),
      TValue::DateTime(k15Mar2005),
      TValue::DateTime(k15Mar2005 + (14 * 3600 + 30 * 60 + 15) / 86400.0),
      TValue::DateTime(k15Mar2005 + EncodeTime(14, 30, 15, 7)),
      TValue::DateTime(-36500 - 0.75),  // before 1900, with a time
      TValue::Boolean(true),
      TValue::Boolean(false),
      TValue::Text(""),
      TValue::Text("  é \t 12 "),
      TValue::Text("/tmp/notes.txt", dtMemo),
      TValue::Null(dtInteger),
      TValue::Null(dtFloat),
      TValue::Null(dtDateTime),
      TValue::Null(dtBoolean),
  };
  const TFormatSettings& fr = fr_;
  for (const TFormatSettings* fs : {&InternalFormat(), &fr}) {
    for (const TValue& v : values) {
      const std::string text = v.Format(*fs);
      const auto back = TValue::Parse(text, v.Type(), *fs);
      ASSERT_TRUE(back.has_value()) << text;
      EXPECT_TRUE(*back == v) << text << " read back as " << back->Format(*fs);
    }
  }
  EXPECT_EQ(TValue::Float(-1234.5L).Format(fr_), "-1234,5");
  EXPECT_EQ(TValue::Float(0.1L).Format(InternalFormat()), "0.1");
  EXPECT_EQ(TValue::Boolean(true).Format(fr_), "TRUE");
  EXPECT_EQ(TValue::Boolean(true).Format(InternalFormat()), "1");
  EXPECT_EQ(TValue::DateTime(k15Mar2005).Format(fr_), "15/03/2005");
  EXPECT_EQ(TValue::DateTime(k15Mar2005 + EncodeTime(9, 5, 0, 250)).Format(fr_),
            "15/03/2005 09:05:00,250");
  EXPECT_EQ(TValue().Format(fr_), "");
}

TEST_F(ValueTypeTest, ParseRefusesWhatDoesNotRead) {
  struct Case {
    const char* text;
    TDataType type;
  };
  for (const Case& c :
       {Case{"12a", dtInteger}, Case{"2147483648", dtInteger}, Case{"1.5", dtFloat},
        Case{"1,5,5", dtFloat}, Case{"31/02/2005", dtDateTime}, Case{"15/03", dtDateTime},
        Case{"2005", dtDateTime}, Case{"oui", dtBoolean}, Case{"x", dtUnknown}})
    EXPECT_FALSE(TValue::Parse(c.text, c.type, fr_).has_value()) << c.text;
  EXPECT_EQ(TValue::Parse("1\u00A0234,5", dtFloat, fr_), TValue::Float(1234.5L));
  EXPECT_EQ(TValue::Parse("50%", dtFloat, fr_), TValue::Float(0.5L));
  EXPECT_EQ(TValue::Parse("  ", dtInteger, fr_), TValue::Null(dtInteger));
  EXPECT_EQ(TValue::Parse("false", dtBoolean, fr_), TValue::Boolean(false));
  // The lenient reader of stored texts gives the type's zero instead.
  EXPECT_EQ(TValue::FromInternal("12a", dtInteger), TValue::Integer(0));
  EXPECT_EQ(TValue::FromInternal("1 234.5", dtFloat), TValue::Float(1234.5L));
  EXPECT_EQ(TValue::FromInternal("31/02/2005", dtDateTime), TValue::DateTime(0));
}

// Each kind read as each other kind, and cast.
TEST_F(ValueTypeTest, ConvertingReadsAndCasts) {
  const TValue f = TValue::Float(2.5L), g = TValue::Float(3.5L);
  EXPECT_EQ(f.AsInteger(), 2);  // ties to even
  EXPECT_EQ(g.AsInteger(), 4);
  EXPECT_EQ(TValue::DateTime(k15Mar2005 + 0.75).AsInteger(), 38427);
  EXPECT_EQ(TValue::Boolean(true).AsFloat(), 1);
  EXPECT_TRUE(TValue::Float(0.001L).AsBoolean());
  EXPECT_EQ(TValue::Text("1 234").AsInteger(), 1234);
  EXPECT_EQ(TValue::Text("abc").AsFloat(), 0);
  EXPECT_EQ(TValue::Text("15/03/2005").AsDateTime(), k15Mar2005);
  EXPECT_TRUE(TValue::Text("true").AsBoolean());
  EXPECT_EQ(TValue::Null(dtFloat).AsFloat(), 0);
  EXPECT_EQ(TValue::Null(dtString).AsText(), "");
  EXPECT_EQ(TValue::Null(dtString).TextPtr(), nullptr);
  EXPECT_EQ(TValue::Integer(7).TextPtr(), nullptr);
  EXPECT_EQ(TValue::DateTime(k15Mar2005 + 0.5).AsText(), "15/03/2005 12:00:00");

  EXPECT_EQ(f.CastTo(dtInteger), TValue::Integer(2));
  EXPECT_EQ(f.CastTo(dtString), TValue::Text("2.5"));
  EXPECT_EQ(TValue::Text("2.5").CastTo(dtFloat), f);
  EXPECT_EQ(TValue::Integer(0).CastTo(dtBoolean), TValue::Boolean(false));
  EXPECT_EQ(TValue::Null(dtInteger).CastTo(dtString), TValue::Null(dtString));
  EXPECT_EQ(TValue::Text("x").CastTo(dtMemo).Type(), dtMemo);
  EXPECT_TRUE(TValue::Integer(1).CastTo(dtUnknown).IsNull());
  for (TDataType t : {dtString, dtInteger, dtFloat, dtDateTime, dtBoolean, dtMemo, dtImage})
    EXPECT_FALSE(TValue::Zero(t).IsNull()) << int(t);
  EXPECT_TRUE(TValue::Zero(dtUnknown).IsNull());
  // Equality is the same type and payload; Compare is across kinds.
  EXPECT_FALSE(TValue::Integer(1) == TValue::Float(1));
  EXPECT_FALSE(TValue::Null(dtInteger) == TValue::Null(dtFloat));
}

// AssignText's in-line path (a text of the same type at least as long) held
// to its general path and to a value made afresh: every text length 0..300
// into values of every kind, texts shorter and longer, other text types and
// pieces of the value's own text. Its storage is kept whenever it has room.
TEST_F(ValueTypeTest, AssignTextInLineMatchesGeneral) {
  std::string source;
  for (int i = 0; i < 300; ++i) source += static_cast<char>('!' + i % 90);
  std::string roomy = "kept";
  roomy.reserve(400);
  const std::vector<TValue> holders = {
      TValue(),
      TValue::Null(dtString),
      TValue::Null(dtInteger),
      TValue::Integer(-3),
      TValue::Float(2.5),
      TValue::DateTime(k15Mar2005),
      TValue::Boolean(true),
      TValue::Text(""),
      TValue::Text("ab"),
      TValue::Text(std::string(15, 'q')),
      TValue::Text(std::string(16, 'r')),
      TValue::Text(std::string(120, 's')),
      TValue::Text(std::string(300, 't')),
      TValue::Text(std::string(310, 'u'), dtMemo),
      TValue::Text(std::string(310, 'v'), dtImage),
      TValue::Text(roomy),
  };
  int fast = 0;
  for (std::size_t h = 0; h < holders.size(); ++h) {
    for (TDataType type : {dtString, dtMemo, dtImage, dtInteger}) {
      for (std::size_t n = 0; n <= 300; ++n) {
        SCOPED_TRACE(::testing::Message() << "holder " << h << " type " << int(type) << " n " << n);
        const std::string_view text =
            n == 0 ? std::string_view() : std::string_view(source).substr(0, n);
        TValue inLine = holders[h], general = holders[h];
        const std::string* before = inLine.TextPtr();
        const bool room = before && before->capacity() >= n;
        const char* storage = before ? before->data() : nullptr;
        fast += before && inLine.Type() == type && before->size() >= n;
        inLine.AssignText(text, type);
        general.AssignTextGeneral(text, type);
        ASSERT_EQ(inLine, general);
        ASSERT_EQ(inLine, TValue::Text(std::string(text), type));
        ASSERT_NE(inLine.TextPtr(), nullptr);
        ASSERT_EQ(inLine.TextPtr()->size(), n);
        ASSERT_EQ(inLine.TextPtr()->c_str()[n], '\0');
        if (room) {
          ASSERT_EQ(inLine.TextPtr()->data(), storage);
        }
      }
    }
    // A piece of the value's own text, from its start, its middle and its end.
    const std::string* own = holders[h].TextPtr();
    if (!own) continue;
    for (std::size_t from = 0; from <= own->size(); from += 7) {
      for (std::size_t n : {std::size_t(0), std::size_t(1), own->size() - from}) {
        if (from + n > own->size()) continue;
        SCOPED_TRACE(::testing::Message() << "holder " << h << " own from " << from << " n " << n);
        TValue inLine = holders[h], general = holders[h];
        const std::string expected = own->substr(from, n);
        inLine.AssignText(std::string_view(*inLine.TextPtr()).substr(from, n), inLine.Type());
        general.AssignTextGeneral(std::string_view(*general.TextPtr()).substr(from, n),
                                  general.Type());
        ASSERT_EQ(inLine, general);
        ASSERT_EQ(*inLine.TextPtr(), expected);
      }
    }
  }
  EXPECT_GT(fast, 1000);  // the in-line path was taken
}

}  // namespace
}  // namespace qy::testing
