/*
 * Turns the text of a SELECT statement into a query model of tables, joins, fields, filters and
 * parameters that the parser owns. Parse empties the old model, Tokenize cuts the text into
 * segments, Split hands each segment to an item of a clause, and BuildClauses lets the clauses
 * fill the model; the clauses are then dropped. SetCapabilities has to run before Parse if the
 * database departs from the defaults, because its delimiters steer the tokenizer. The remaining
 * methods add, find and free parts of the model, and take care that joins go before the tables
 * they point to.
 */
#include "dataengine/sql_parser.h"

#include <algorithm>
#include <cstring>

#include "dataengine/sql_clauses.h"
#include "dataengine/sql_text.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Keywords that end one clause and open another; anywhere else they are words.
bool IsClauseKeyword(int code) {
  return code == tcSelect || code == tcFrom || code == tcWhere || code == tcGroup ||
         code == tcHaving || code == tcOrder || code == tcLeft || code == tcRight ||
         code == tcInner || code == tcOuter || code == tcJoin || code == tcOn;
}

// Keywords that mean nothing inside an item once the splitter has passed them.
bool IsStructureKeyword(int code) {
  return (code >= tcSelect && code <= tcJoin) || code == tcOr || code == tcBy || code == tcIs ||
         code == tcWith || code == tcOn;
}

// The match must fit before `end`, which also keeps `pos` inside the text for compare. An empty
// delimiter matches nowhere; otherwise the tokenizer would enter a quote without having read a
// character.
bool MatchAt(const std::string& text, std::size_t pos, std::size_t end, const std::string& what) {
  return !what.empty() && pos + what.size() <= end && text.compare(pos, what.size(), what) == 0;
}

}  // namespace

std::string CapabilityValue(const TCapabilityList& list, std::string_view name) {
  // Lists that came through CR LF text may keep the CR on a value.
  std::string value = ValueOf(list, name);
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

// ---------------------------------------------------------------- life cycle

TSqlParser::TSqlParser() : HavingFilter(std::make_unique<TQFilter>(this)) { Supports.fill(true); }

// Empties the model while all members of the parser are still alive, rather than leaving it to
// member destruction, which would follow the reverse order of declaration.
TSqlParser::~TSqlParser() { FreeModel(); }

// Releases users before what they point to: field entries and joins go before tables, and clause
// items before the segments they borrow. HavingFilter is only cleared because it is created once,
// in the constructor, and reused for each statement.
void TSqlParser::FreeModel() {
  SelectFields.clear();
  GroupFields.clear();
  OrderFields.clear();
  while (!Joins.empty()) Joins.pop_back();
  while (!Tables.empty()) Tables.pop_back();
  ComputedTable.reset();
  Params.clear();
  Filters.clear();
  HavingFilter->Clear();
  FreeClauses();
  Segments.clear();
  ColumnsChanged();
  Distinct = false;
  SelectStar = false;
}

// Unlike FreeModel, leaves a fresh unnamed ComputedTable behind, so the parser is ready for a new
// statement.
void TSqlParser::Clear() {
  FreeModel();
  ComputedTable = CreateTable({}, true);
}

// ---------------------------------------------------------------- model

TQField* TSqlParser::NewField(const std::string& name, TDataType dataType, TQTable* table) {
  return table->AddField(std::make_unique<TQField>(name, dataType, table));
}

// A self join is recognised by table name, not by object or alias: ORDERS joined to ORDERS under
// two aliases is refused when SupportsAutojoins is off.
TQJoin* TSqlParser::NewJoin(TQTable* table1, TQTable* table2) {
  if (table1->Name == table2->Name && !SupportsAutojoins)
    RaiseError(Msg::SelfJoinNotSupported, GetDatabaseName());
  return AddJoin(std::make_unique<TQJoin>(this, table1, table2));
}

// Keeps at most one join per pair of tables, in whichever order the pair is given: adding B-A
// frees an existing A-B. The kind is reset to inner once the join is in the list, so a caller that
// wants another kind has to set it on the returned join.
TQJoin* TSqlParser::AddJoin(std::unique_ptr<TQJoin> join) {
  if (TQJoin* old = FindJoin(join->Left, join->Right)) FreeJoin(old);
  Joins.push_back(std::move(join));
  TQJoin* added = Joins.back().get();
  added->SetKind(jkInner);
  return added;
}

void TSqlParser::FreeJoin(TQJoin* join) {
  auto it =
      std::find_if(Joins.begin(), Joins.end(), [join](const auto& j) { return j.get() == join; });
  if (it == Joins.end()) return;
  // Ownership is taken out of the list first, so the join's destructor runs when Joins no longer
  // contains it. FreeTable and FreeFilter follow the same order.
  std::unique_ptr<TQJoin> owned = std::move(*it);
  Joins.erase(it);
  owned.reset();
}

TQTable* TSqlParser::AddTable(const std::string& name) {
  std::unique_ptr<TQTable> table = CreateTable(name, true);
  // Fields are loaded before the table enters the list; if loading throws, the table is released
  // and Tables stays as it was.
  table->LoadFields();
  Tables.push_back(std::move(table));
  ColumnsChanged();
  return Tables.back().get();
}

void TSqlParser::FreeTable(TQTable* table) {
  // Joins hold plain pointers to their tables, so those touching this table go first. The loop
  // runs backwards because FreeJoin erases from the list, and tests the index against the size
  // again in case the list has shrunk by more than one entry.
  for (int i = int(Joins.size()) - 1; i >= 0; --i)
    if (i < int(Joins.size()) &&
        (Joins[std::size_t(i)]->Left == table || Joins[std::size_t(i)]->Right == table))
      FreeJoin(Joins[std::size_t(i)].get());
  auto it = std::find_if(Tables.begin(), Tables.end(),
                         [table](const auto& t) { return t.get() == table; });
  if (it == Tables.end()) return;
  std::unique_ptr<TQTable> owned = std::move(*it);
  Tables.erase(it);
  owned.reset();
  ColumnsChanged();
  Changed();
}

TQJoin* TSqlParser::FindJoin(const TQTable* t1, const TQTable* t2) const {
  for (const auto& j : Joins)
    if ((j->Left == t1 && j->Right == t2) || (j->Left == t2 && j->Right == t1)) return j.get();
  return nullptr;
}

// Compares table names without regard to ASCII case and ignores aliases. When a table occurs
// twice, the first one in the list is returned; null when there is none.
TQTable* TSqlParser::FindTable(std::string_view name) const {
  for (const auto& t : Tables)
    if (SameTextAscii(t->Name, name)) return t.get();
  return nullptr;
}

TQFilter* TSqlParser::NewFilter() {
  Filters.push_back(std::make_unique<TQFilter>(this));
  return Filters.back().get();
}

void TSqlParser::FreeFilter(TQFilter* filter) {
  auto it = std::find_if(Filters.begin(), Filters.end(),
                         [filter](const auto& f) { return f.get() == filter; });
  if (it == Filters.end()) return;
  std::unique_ptr<TQFilter> owned = std::move(*it);
  Filters.erase(it);
  owned.reset();
  Changed();
}

TQParam* TSqlParser::FindParam(std::string_view name) const {
  for (const auto& p : Params)
    if (SameTextAscii(p->Name, name)) return p.get();
  return nullptr;
}

// Looks names up in an index that is built on the first call after a change of columns. The index
// holds plain field pointers, which is why code that adds or frees tables calls ColumnsChanged.
TQField* TSqlParser::FindColumn(std::string_view name) {
  if (!columnIndexValid_) {
    columnIndex_.clear();
    for (const auto& table : Tables)
      for (const auto& field : table->Fields)
        columnIndex_.try_emplace(AsciiUpperCase(field->Name), field.get());
    columnIndexValid_ = true;
  }
  auto it = columnIndex_.find(AsciiUpperCase(name));
  return it == columnIndex_.end() ? nullptr : it->second;
}

int TSqlParser::IndexOfSelectAlias(std::string_view alias) const {
  for (std::size_t i = 0; i < SelectFields.size(); ++i)
    if (SameTextAscii(SelectFields[i].Text, alias)) return int(i);
  return -1;
}

void TSqlParser::RaiseParseError(std::int32_t code, const std::string& detail,
                                 const TQSegment* segment) {
  // The position is stored before the error is raised. Parse frees the clauses on failure but not
  // the segments, so the index can still be used to locate the error; -1 means no particular
  // segment.
  ErrorSegment = segment ? segment->Index : -1;
  RaiseError(code, detail);
}

// Clauses owns the objects and the named members only borrow them, so they are valid until
// FreeClauses. Join clauses are not made here but by Split, one for each JOIN it meets.
void TSqlParser::CreateClauses() {
  auto add = [this](auto clause) {
    auto* raw = clause.get();
    Clauses.push_back(std::move(clause));
    return raw;
  };
  SelectClause = add(std::make_unique<TSelectClause>(this));
  FromClause = add(std::make_unique<TFromClause>(this));
  WhereClause = add(std::make_unique<TWhereClause>(this));
  GroupClause = add(std::make_unique<TGroupClause>(this));
  HavingClause = add(std::make_unique<THavingClause>(this));
  OrderClause = add(std::make_unique<TOrderClause>(this));
  ClauseTexts.clear();
}

void TSqlParser::FreeClauses() {
  JoinClauses.clear();
  Clauses.clear();
  SelectClause = nullptr;
  FromClause = nullptr;
  WhereClause = nullptr;
  GroupClause = nullptr;
  HavingClause = nullptr;
  OrderClause = nullptr;
}

TJoinClause* TSqlParser::NewJoinClause(TJoinKind kind) {
  auto clause = std::make_unique<TJoinClause>(this, kind);
  TJoinClause* raw = clause.get();
  Clauses.push_back(std::move(clause));
  // JoinClauses keeps the joins in the order of the statement, which BuildClauses relies on when
  // it builds them and appends their texts to FROM.
  JoinClauses.push_back(raw);
  return raw;
}

// Works in two passes: all aliases not given explicitly are blanked before the first default is
// computed, so a search through IndexOfSelectAlias cannot hit a stale default. Explicit aliases
// are left alone.
void TSqlParser::AssignDefaultAliases() {
  for (TQFieldEntry& e : SelectFields) {
    if (e.Field->HasAlias) continue;
    e.Field->Alias.clear();
    e.Text.clear();
  }
  // SetAlias may not change the list, but index it anyway: it is short.
  for (std::size_t i = 0; i < SelectFields.size(); ++i) {
    TQField* field = SelectFields[i].Field;
    if (!field->HasAlias) field->SetAlias(field->DefaultAlias());
  }
}

// ---------------------------------------------------------------- capabilities

void TSqlParser::SetCapabilities(const TCapabilityList& list) {
  auto value = [&list](std::string_view name) { return CapabilityValue(list, name); };
  auto on = [&](std::string_view name) { return value(name) != "0"; };       // on unless "0"
  auto onlyOne = [&](std::string_view name) { return value(name) == "1"; };  // off unless "1"
  // The result is a string because a character may take several bytes, as the default thousand
  // separator does: a no-break space in UTF-8.
  auto character = [&](std::string_view name, std::string_view fallback) {
    const std::string v = value(name);
    return std::string(v.empty() ? fallback : sqltext::FirstChar(v));
  };

  NameDelimiterOpen = character("NameDelimiter", "\"");
  NameDelimiterClose = NameDelimiterOpen == "[" ? "]" : NameDelimiterOpen;
  ConstDelimiter = character("ConstDelimiter", "\"");
  // Needs ConstDelimiter to be set already. When both delimiters are equal, Tokenize takes every
  // such quote for a constant, since it tests that one first.
  DateDelimiter = onlyOne("JetDateDelimiter") ? "#" : ConstDelimiter;
  DropDefaultExtensions = on("DropDefaultExtensions");
  DropTableOwner = !value("DropTableOwner").empty();
  FileExtension = AsciiUpperCase(value("FileExtension"));
  JoinKinds = 0;
  if (on("SupportsInnerJoin")) JoinKinds |= JoinKindBit(jkInner);
  if (on("SupportsLeftOuterJoin")) JoinKinds |= JoinKindBit(jkLeftOuter);
  if (on("SupportsRightOuterJoin")) JoinKinds |= JoinKindBit(jkRightOuter);
  if (on("SupportsFullOuterJoin")) JoinKinds |= JoinKindBit(jkFullOuter);
  SupportsAutojoins = on("SupportsAutojoins");
  SupportsFormulae = on("SupportsFormulae");
  OldNames = onlyOne("OldNames");
  BooleanFormat = value("BooleanFormat");
  if (BooleanFormat.empty()) BooleanFormat = "TRUE;FALSE";
  DateFormat = value("DateFormat");
  if (DateFormat.empty()) DateFormat = "dd/mm/yyyy";
  DateSeparator = character("DateSeparator", "/");
  DecimalSeparator = character("DecimalSeparator", ".");
  ThousandSeparator = character("ThousandSeparator", "\xC2\xA0");
  TimeSeparator = character("TimeSeparator", ":");

  for (int op = 0; op <= sqSmaller; ++op) Supports[std::size_t(op)] = true;
  // Switches an operator together with the one that follows it in TSQLOperator, so the members of
  // a pair must stay adjacent in the enum.
  auto pair = [&](TSQLOperator op, std::string_view key) {
    Supports[op] = Supports[op + 1] = on(key);
  };
  pair(sqIsNull, "SupportsIsNull");
  pair(sqBetween, "SupportsBetween");
  pair(sqIn, "SupportsIn");
  pair(sqStartingWith, "SupportsStartingWith");
  pair(sqContaining, "SupportsContaining");
  pair(sqLike, "SupportsLike");
  // The slot of sqNone serves to tell whether DISTINCT is supported.
  Supports[sqNone] = on("SupportsDistinct");
}

// The extension goes before the owner, because the owner is cut at the first dot. With both
// options on and the extension ".DBF", "SALES.DBF" becomes "SALES"; in the other order it would
// become "DBF".
std::string TSqlParser::CleanTableName(std::string_view name) const {
  std::string result(name);
  if (DropDefaultExtensions && !FileExtension.empty() && result.ends_with(FileExtension))
    result.resize(result.size() - FileExtension.size());
  if (DropTableOwner) {
    const std::size_t dot = result.find('.');
    if (dot != std::string::npos) result.erase(0, dot + 1);
  }
  return result;
}

// ---------------------------------------------------------------- tokens

TQSegment* TSqlParser::NewSegment(int start, int end) {
  Segments.push_back(std::make_unique<TQSegment>(this, start, end));
  TQSegment* segment = Segments.back().get();
  segment->Index = int(Segments.size()) - 1;
  return segment;
}

// Cuts the text at blanks, line ends and symbols. `start` marks the first character of the word
// being read, and segment ends are inclusive: "t.id" gives 0..0, 1..1 and 2..3. Opening a quote
// does not move `start`, so a quoted text stays in one segment with its delimiters, blanks and
// symbols.
void TSqlParser::Tokenize() {
  // The text ends at its terminating zero, as a C string would.
  const std::size_t n = std::strlen(Text.c_str());
  std::size_t p = 0;
  std::size_t start = 0;
  const std::string* closing = nullptr;  // set while inside a quote
  auto pending = [&](std::size_t end) {
    if (start < end) NewSegment(int(start), int(end - 1));
  };
  while (p < n) {
    if (closing) {
      if (MatchAt(Text, p, n, *closing)) {
        // A doubled closing delimiter stands for the character itself.
        if (MatchAt(Text, p + closing->size(), n, *closing)) p += 2 * closing->size();
        else p += closing->size(), closing = nullptr;
      } else {
        ++p;
      }
      continue;
    }
    if (MatchAt(Text, p, n, ConstDelimiter)) {
      closing = &ConstDelimiter;
      p += ConstDelimiter.size();
      continue;
    }
    if (MatchAt(Text, p, n, DateDelimiter)) {
      closing = &DateDelimiter;
      p += DateDelimiter.size();
      continue;
    }
    if (MatchAt(Text, p, n, NameDelimiterOpen)) {
      closing = &NameDelimiterClose;
      p += NameDelimiterOpen.size();
      continue;
    }
    const char c = Text[p];
    if (c == '\n' || c == '\r' || c == ' ') {
      pending(p);
      start = ++p;
      continue;
    }
    std::size_t symbolSize = 0;
    // The first symbol that matches in token code order wins, so a two-character symbol must have
    // a lower code than a one-character symbol it begins with.
    for (int code = tcDot; code <= tcSmaller && !symbolSize; ++code) {
      const std::string_view symbol = TokenText(code);
      if (symbol[0] == c && (symbol.size() == 1 || (p + 1 < n && Text[p + 1] == symbol[1])))
        symbolSize = symbol.size();
    }
    if (symbolSize) {
      pending(p);
      NewSegment(int(p), int(p + symbolSize - 1));
      p += symbolSize;
      start = p;
      continue;
    }
    ++p;
  }
  if (closing)
    RaiseParseError(Msg::SqlUnterminatedString, {},
                    Segments.empty() ? nullptr : Segments.back().get());
  // The last word has no separator after it and would be lost without this call.
  pending(n);
}

// ---------------------------------------------------------------- parse

void TSqlParser::Split(TQClause* clause, int first) {
  int depth = 0;
  int negationLevel = -1;  // NOT before "(" is refused, so no group is ever negated
  bool betweenWaiting = false;
  const int n = SegmentCount();
  // Gives -1 past the end, so looking one or two segments ahead needs no bounds check.
  auto codeAt = [this, n](int i) { return i < n ? int(GetSegment(i)->Code) : -1; };
  auto add = [&](TQSegment* segment) {
    // The first item is made only when a segment arrives, so an absent clause has no items.
    if (clause->Items.empty()) clause->NewItem(0, depth, negationLevel);
    if (IsStructureKeyword(segment->Code)) segment->Code = tcWord;
    clause->Items.back()->Segments.push_back(segment);
  };
  auto handOver = [&](TQClause* next) {
    clause = next;
    depth = 0;
    negationLevel = -1;
    betweenWaiting = false;
  };
  for (Current = first; Current < n; ++Current) {
    // Inside parentheses, or where the current clause does not end at it, a keyword is demoted to
    // a word. In EXTRACT(YEAR FROM d) the FROM therefore stays in the select item.
    TQSegment* segment = GetSegment(Current);
    if (IsClauseKeyword(segment->Code) && (depth > 0 || !clause->IsTerminator(segment->Code)))
      segment->Code = tcWord;
    switch (segment->Code) {
      case tcComma:
        // Only a comma outside parentheses starts an item: "COALESCE(a, 0), b" makes two items,
        // not three.
        if (depth == 0) clause->NewItem(tcComma, depth, negationLevel);
        else add(segment);
        break;
      case tcOpen:
        ++depth;
        add(segment);
        break;
      case tcClose:
        --depth;
        if (negationLevel >= 0 && depth < negationLevel) negationLevel = -1;
        add(segment);
        break;
      case tcFrom: handOver(FromClause); break;
      case tcWhere: handOver(WhereClause); break;
      case tcHaving: handOver(HavingClause); break;
      case tcGroup:
      case tcOrder:
        if (codeAt(Current + 1) == tcBy) {
          handOver(segment->Code == tcGroup ? static_cast<TQClause*>(GroupClause) : OrderClause);
          ++Current;
        } else {
          add(segment);
        }
        break;
      case tcLeft:
      case tcRight:
      case tcFull: {
        const TJoinKind kind = segment->Code == tcLeft    ? jkLeftOuter
                               : segment->Code == tcRight ? jkRightOuter
                                                          : jkFullOuter;
        // Without a JOIN after it the keyword stays in the current item, as LEFT does in the call
        // LEFT(name, 3). Otherwise the words up to JOIN are skipped.
        if (codeAt(Current + 1) == tcOuter && codeAt(Current + 2) == tcJoin) {
          handOver(NewJoinClause(kind));
          Current += 2;
        } else if (codeAt(Current + 1) == tcJoin) {
          handOver(NewJoinClause(kind));
          Current += 1;
        } else {
          add(segment);
        }
        break;
      }
      case tcInner:
        if (codeAt(Current + 1) == tcJoin) {
          handOver(NewJoinClause(jkInner));
          Current += 1;
        } else {
          add(segment);
        }
        break;
      case tcJoin: handOver(NewJoinClause(jkInner)); break;
      case tcAnd:
        // The AND of a BETWEEN belongs to its item. "x BETWEEN 1 AND 5 AND y = 2" gives "x BETWEEN
        // 1 AND 5" and, with separator tcAnd, "y = 2": the first AND clears `betweenWaiting`, so
        // the second one cuts.
        if (clause->IsCondition() && !betweenWaiting) {
          clause->NewItem(tcAnd, depth, negationLevel);
        } else {
          if (!betweenWaiting) segment->Code = tcWord;
          add(segment);
          betweenWaiting = false;
        }
        break;
      case tcOr:
        if (clause->IsCondition()) clause->NewItem(tcOr, depth, negationLevel);
        else add(segment);
        break;
      case tcNot:
        // A negated group would need De Morgan over items already cut; the
        // model holds no such group, so it is refused.
        if (codeAt(Current + 1) == tcOpen && clause->IsCondition() && negationLevel < 0)
          RaiseParseError(Msg::SqlBadSyntax, std::string(clause->Keyword()), segment);
        add(segment);
        break;
      case tcIs:
        // IS is dropped before NULL and NOT NULL, so the item goes on with NULL or NOT directly;
        // anywhere else it is kept as a word.
        if (codeAt(Current + 1) != tcNull &&
            !(codeAt(Current + 1) == tcNot && codeAt(Current + 2) == tcNull))
          add(segment);
        break;
      case tcOn: clause->NewItem(tcOn, depth, negationLevel); break;
      case tcBetween:
        add(segment);
        betweenWaiting = true;
        break;
      case tcStarting:
        add(segment);
        if (codeAt(Current + 1) == tcWith) ++Current;
        break;
      default: add(segment); break;
    }
    // Tested after each segment, because a text such as ")(" would balance out by the end.
    if (depth < 0) RaiseParseError(Msg::SqlBadParentheses, {}, segment);
  }
  if (depth != 0) RaiseParseError(Msg::SqlBadParentheses, {}, n > 0 ? GetSegment(n - 1) : nullptr);
}

// FROM and the joins come first, since the columns named in the other clauses are looked up in the
// tables they create. SELECT precedes WHERE, GROUP, HAVING and ORDER because those may refer to
// its aliases.
void TSqlParser::BuildClauses() {
  FromClause->Build();
  for (TJoinClause* join : JoinClauses) join->Build();
  SelectClause->Build();
  WhereClause->Build();
  GroupClause->Build();
  HavingClause->Build();
  OrderClause->Build();
  std::string from = FromClause->Text;
  for (TJoinClause* join : JoinClauses) from += " " + join->Text;
  // Five texts in fixed order: joins count as part of FROM, and GROUP and HAVING share one entry.
  ClauseTexts = {SelectClause->Text, from, WhereClause->Text,
                 GroupClause->Text + " " + HavingClause->Text, OrderClause->Text};
}

void TSqlParser::Parse() {
  Parsed = false;
  ErrorSegment = -1;
  // Without a database or a text the existing model is left untouched, with Parsed false.
  if (GetDatabaseName().empty() || Text.empty()) return;
  Clear();
  CreateClauses();
  try {
    Tokenize();
    if (SegmentCount() > 0) {
      if (GetSegment(0)->Code != tcSelect)
        RaiseParseError(Msg::SqlMustStartWithSelect, {}, GetSegment(0));
      Split(SelectClause, 1);
    }
    BuildClauses();
    AssignDefaultAliases();
  } catch (...) {
    // The clauses go on failure too, while whatever was built of the model stays until the next
    // Clear. Parsed remains false, so it tells a complete model from a partial one.
    FreeClauses();
    throw;
  }
  FreeClauses();
  Parsed = true;
}

}  // namespace qy
