// Lexical layer of the SELECT parser: token codes, the keyword and operator
// tables and the segments (tokens) that the parser cuts a statement into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dataengine/sql_types.h"

namespace qy {

class TSqlParser;
class TQField;

// Token codes. 1 to 46 are the keyword and symbol texts, looked up in this
// order; 0 and 47 to 50 are given by the analysis of a clause item.
enum TTokenCode : std::uint8_t {
  tcWord = 0,
  tcDot = 1,
  tcComma,
  tcOpen,
  tcClose,
  tcEqual,
  tcDiff,
  tcGreaterEqual,
  tcGreater,
  tcSmallerEqual,
  tcSmaller,
  tcSelect = 11,
  tcFrom,
  tcWhere,
  tcGroup,
  tcHaving,
  tcOrder,
  tcLeft,
  tcRight,
  tcFull,
  tcInner,
  tcOuter,
  tcJoin,
  tcAnd,
  tcOr,
  tcNot,
  tcBy,
  tcAs,
  tcIs,
  tcWith,
  tcOn,
  tcDistinct,
  tcNull,
  tcBetween,
  tcIn,
  tcStarting,
  tcContaining,
  tcLike,
  tcAvg,
  tcCount,
  tcMin,
  tcMax,
  tcSum,
  tcAsc,
  tcAscending,
  tcDesc,
  tcDescending,
  tcField = 47,
  tcParam = 48,
  tcConst = 49,
  tcExpression = 50,
};
constexpr int kTokenTableSize = 50;

// Text of token code 1 to 50 ("" for 0 and 47 to 50).
std::string_view TokenText(int code);
// Code of a segment text: the first keyword or symbol equal to it without
// regard to (ASCII) case, 0 when none.
std::uint8_t KeywordCode(std::string_view text);
// SQL text of a restriction operator ("" for sqNone).
std::string_view SqlOperatorText(TSQLOperator op);
// The restriction operator of the token in second place of a condition.
TSQLOperator OperatorOf(int code, bool negated);
inline bool IsAggregateCode(int code) { return code >= tcAvg && code <= tcSum; }

// One token of a statement. Created only by TSqlParser::NewSegment and owned by
// the parser's segment list; clause items only refer to segments.
class TQSegment {
 public:
  TQSegment(TSqlParser* parser, int start, int end);
  virtual ~TQSegment() = default;

  // The text without its delimiters: when it begins with the name, constant
  // or date delimiter, the first and last characters go and a doubled closing
  // delimiter inside reads as one.
  std::string UnquotedText() const;

  int StartOffset = 0;  // offset of the first character in the SQL text
  int EndOffset = 0;    // offset of the last character
  int Index = 0;        // position in the parser's segment list
  std::uint8_t Code = tcWord;
  TQField* Field = nullptr;  // the column named, once Code is tcField
  TSqlParser* Parser = nullptr;
  std::string Text;  // as written, delimiters included; merged segments hold the joined text
};

}  // namespace qy
