/*
 * Turns the segments of a split SQL statement into the parser's model of tables, columns, joins,
 * filters, grouping, order and parameters. Each clause walks its items in Build, and ProcessItem
 * has an item resolve its names and merge its expressions before storing the result through the
 * shared Parser. Tables must be there before names are looked up, and the select list before GROUP
 * BY, ORDER BY and HAVING, which refer to selected columns. Condition clauses also record their
 * AND, OR and parentheses as a pattern of letters, checked at the end against what the model can
 * hold. The code relies on RaiseParseError not returning.
 */
#include "dataengine/sql_clauses.h"

#include <algorithm>

#include "dataengine/sql_parser.h"
#include "dataengine/sql_text.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

// A word holding one of these anywhere is an expression, once it has proved to be neither a
// column, a constant nor a parameter.
constexpr std::string_view kOperatorChars = "+-*/()";

// Shape of a condition pattern once reduced: whether it holds joins, and how
// many OR-ed AND-groups of restrictions it makes (0, 1, 2 = more than one).
struct TPatternShape {
  // Invalid and Factor fill these fields by position, so their order must stay valid, joins,
  // groups.
  bool valid = true;
  bool joins = false;
  int groups = 0;
};

// Reduces a condition pattern by the precedence of SQL (AND before OR).
// The model holds joins AND-ed with OR-ed AND-groups of restrictions, so a
// join may not stand under an OR, and an OR-ed group may not be AND-ed with
// restrictions.
class TPatternReader {
 public:
  // Keeps only a view: the pattern must outlive the reader.
  explicit TPatternReader(std::string_view pattern) : pattern_(pattern) {}

  // Characters left over make the pattern invalid, as in "R)", where reading stops after the R.
  // "JA(ROR)" is valid and gives joins with 2 groups: a join AND-ed with two OR-ed restrictions.
  TPatternShape Read() {
    TPatternShape shape = Or();
    if (pos_ != pattern_.size()) shape.valid = false;
    return shape;
  }

 private:
  static TPatternShape Invalid() { return {false, false, 0}; }

  // Every OR sets groups to 2, however many follow. A join on either side is refused, so "JAROR"
  // fails: its left side "JAR" already holds a join.
  TPatternShape Or() {
    TPatternShape shape = And();
    while (shape.valid && Peek() == 'O') {
      ++pos_;
      const TPatternShape right = And();
      if (!right.valid || shape.joins || right.joins) return Invalid();
      shape.groups = 2;
    }
    return shape;
  }

  // Restrictions AND-ed together stay one group, so "RAR" gives 1, and joins add nothing to the
  // count.
  TPatternShape And() {
    TPatternShape shape = Factor();
    while (shape.valid && Peek() == 'A') {
      ++pos_;
      const TPatternShape right = Factor();
      if (!right.valid) return Invalid();
      // "RA(ROR)" stops here with 1 and 2 groups: the model could hold it only by repeating the
      // first restriction in both groups.
      if (shape.groups && right.groups && (shape.groups > 1 || right.groups > 1)) return Invalid();
      shape.joins = shape.joins || right.joins;
      shape.groups = std::max(shape.groups, right.groups);
    }
    return shape;
  }

  // Consumes one character even at the end of the pattern. That is harmless, since Peek checks the
  // bounds and the '\0' it gives there leads to Invalid.
  TPatternShape Factor() {
    const char c = Peek();
    ++pos_;
    if (c == 'R') return {true, false, 1};
    if (c == 'J') return {true, true, 0};
    if (c == '(') {
      TPatternShape inner = Or();
      if (Peek() != ')') return Invalid();
      ++pos_;
      return inner;
    }
    return Invalid();
  }

  char Peek() const { return pos_ < pattern_.size() ? pattern_[pos_] : '\0'; }

  std::string_view pattern_;
  std::size_t pos_ = 0;
};

}  // namespace

// ---------------------------------------------------------------- TQClauseItem

TQClauseItem::TQClauseItem(TQClause* clause, std::uint8_t separator, int depth, int negationLevel)
    : Clause(clause), Separator(separator) {
  // A negative level means that no NOT applies. Inside a negated parenthesis each item is negated
  // and AND and OR change places, so "NOT (a = 1 AND b = 2)" is held as "a <> 1 OR b <> 2".
  // ProcessItem later turns Negated into the opposite operator.
  if (negationLevel >= 0 && depth >= negationLevel) {
    Negated = true;
    if (Separator == tcAnd) Separator = tcOr;
    else if (Separator == tcOr) Separator = tcAnd;
  }
}

// Segments holds plain pointers, so this only takes the segment out of the item; a pointer to it
// held elsewhere is not invalidated.
void TQClauseItem::DeleteSegment(int i) { Segments.erase(Segments.begin() + i); }

// Both ends are included. An empty range does nothing, which MergeSegments needs when a equals b.
void TQClauseItem::DeleteSegments(int a, int b) {
  if (b < a) return;
  Segments.erase(Segments.begin() + a, Segments.begin() + b + 1);
}

// A negative b, or one past the end, means the last segment. If a lies beyond that the result is
// empty.
std::string TQClauseItem::Text(int a, int b) const {
  if (b < 0 || b >= SegmentCount()) b = SegmentCount() - 1;
  std::string text;
  for (int i = a; i <= b; ++i) {
    if (i > a) text += ' ';
    text += Segments[std::size_t(i)]->Text;
  }
  return text;
}

// The first segment survives and takes the whole text, so pointers to it stay good. Its code and
// column are reset, and a caller wanting anything but a plain word must set them afterwards.
void TQClauseItem::MergeSegments(int a, int b) {
  TQSegment* first = Segments[std::size_t(a)];
  first->Text = Text(a, b);
  first->Code = tcWord;
  first->Field = nullptr;
  DeleteSegments(a + 1, b);
}

// The first table in list order whose alias or name matches wins, whatever the case of the
// letters. An empty name matches no table, not even one without an alias.
TQTable* TQClauseItem::FindTable(int index, bool raise) {
  TSqlParser& parser = *Clause->Parser;
  const std::string name = parser.CleanTableName(GetSegment(index)->UnquotedText());
  if (!name.empty()) {
    for (const auto& table : parser.Tables)
      if (SameTextAscii(table->Alias, name) || SameTextAscii(table->Name, name)) return table.get();
  }
  if (raise) RaiseError(Msg::SqlTableNotFound, name);
  return nullptr;
}

// Resolves "table.column" or a bare name. The first form changes the item: qualifier and dot are
// removed and the column's segment moves to index, so callers must fetch their segment again.
TQField* TQClauseItem::FindField(int index, bool raise) {
  TSqlParser& parser = *Clause->Parser;
  TQSegment* segment = GetSegment(index);
  if (index + 1 < SegmentCount() && GetSegment(index + 1)->Code == tcDot) {
    // A dot with nothing after it is an error even when raise is false.
    if (index + 1 == SegmentCount() - 1)
      parser.RaiseParseError(Msg::SqlBadSyntax, segment->UnquotedText(), segment);
    TQTable* table = FindTable(index, raise);
    // With an unknown qualifier nothing has been deleted yet, so Analyse still finds the dot and
    // can join its neighbours, as a number split at its decimal point needs.
    if (!table) return nullptr;
    DeleteSegments(index, index + 1);
    TQSegment* column = GetSegment(index);
    const std::string name = column->UnquotedText();
    TQField* field = name.empty() ? nullptr : table->FindTypedField(name, dtUnknown);
    if (!field && raise) parser.RaiseParseError(Msg::SqlColumnNotFound, name, column);
    return field;
  }
  const std::string name = segment->UnquotedText();
  TQField* field = nullptr;
  if (!name.empty()) {
    // Aliases of the select list are tried before table columns, so ORDER BY or HAVING can name a
    // computed column by its alias.
    const int selected = parser.IndexOfSelectAlias(name);
    if (selected >= 0) field = parser.SelectFields[std::size_t(selected)].Field;
    // A condition on rows (WHERE, JOIN) cannot read an aggregate: a summed
    // column's alias equal to a column's name leaves the name to the column.
    const bool rowCondition = Clause->Keyword() == "WHERE" || Clause->Keyword() == "JOIN";
    // In the select list a column's name names the column: read as an earlier
    // item's alias ("City AS Qty, Qty AS City") the item would only rename that
    // earlier item and its own column would be lost.
    const bool selectItem = Clause->Keyword() == "SELECT";
    if (field && (selectItem || (rowCondition && field->Aggregate != agNone))) {
      // The alias's column is kept when no table column has that name.
      if (TQField* column = parser.FindColumn(name)) field = column;
    }
    if (selected < 0) field = parser.FindColumn(name);
  }
  if (!field && raise) parser.RaiseParseError(Msg::SqlColumnNotFound, name, segment);
  return field;
}

// If names and constants share a delimiter, a quoted word may be either. It is then not reported
// as a constant here, so Analyse tries it as a column first and ClassifyWord makes it a constant
// if that fails.
bool TQClauseItem::IsConstantText(std::string_view text) const {
  // Quoted with a constant delimiter that does not also quote names.
  const TSqlParser& parser = *Clause->Parser;
  auto quotedBy = [&](const std::string& delimiter) {
    return delimiter != parser.NameDelimiterOpen && text.starts_with(delimiter);
  };
  return quotedBy(parser.ConstDelimiter) || quotedBy(parser.DateDelimiter);
}

// Gets only words that matched no column, hence the error at the end. The order of the tests
// matters: a quoted text may contain operator characters or a colon, and a number may carry a
// sign, without being an expression.
void TQClauseItem::ClassifyWord(TQSegment* segment) {
  const TSqlParser& parser = *Clause->Parser;
  const std::string_view text = segment->Text;
  if (sqltext::IsQuoted(text, parser.ConstDelimiter, parser.ConstDelimiter) ||
      sqltext::IsQuoted(text, parser.DateDelimiter, parser.DateDelimiter))
    segment->Code = tcConst;
  else if (text.size() > 1 && text[0] == ':') segment->Code = tcParam;
  else if (sqltext::IsNumber(text, parser.DecimalSeparator, parser.ThousandSeparator))
    segment->Code = tcConst;
  else if (text.find_first_of(kOperatorChars) != std::string_view::npos)
    segment->Code = tcExpression;
  else Clause->Parser->RaiseParseError(Msg::SqlColumnNotFound, segment->Text, segment);
}

// Does one merge and returns, because n and the indexes no longer hold afterwards. Each merge
// shortens the item, so the loop in Analyse ends. With the segments SUM, (, Price, *2 and ), first
// "Price *2" becomes an expression, then the parentheses join it, then SUM takes it in and keeps
// its own code. A plain SUM(Price) stays four segments.
bool TQClauseItem::MergeOnce() {
  const int n = SegmentCount();
  auto code = [this](int i) { return int(GetSegment(i)->Code); };
  auto merge = [this](int a, int b, int newCode) {
    MergeSegments(a, b);
    GetSegment(a)->Code = std::uint8_t(newCode);
    return true;
  };
  for (int i = 0; i + 1 < n; ++i) {
    const int c = code(i);
    const int next = code(i + 1);
    if (c == tcExpression && next == tcExpression) return merge(i, i + 1, tcExpression);
    if ((c == tcField || c == tcParam) && (next == tcConst || next == tcExpression))
      return merge(i, i + 1, tcExpression);
    if (c == tcOpen && next == tcExpression && i + 2 < n && code(i + 2) == tcClose)
      return merge(i, i + 2, tcExpression);
    if ((c == tcAvg || c == tcMin || c == tcMax || c == tcSum) && next == tcExpression)
      return merge(i, i + 1, c);
  }
  return false;
}

void TQClauseItem::Analyse() {
  // 1. Columns; a dot left over joins its neighbours into one word (3.14).
  for (int i = 0; i < SegmentCount();) {
    TQSegment* segment = GetSegment(i);
    if (segment->Code == tcWord && !IsConstantText(segment->Text)) {
      if (TQField* field = FindField(i, false)) {
        // FindField may have removed a qualifier, so the segment at i can be another one than
        // before.
        segment = GetSegment(i);
        segment->Field = field;
        segment->Code = tcField;
      }
      ++i;
    } else if (segment->Code == tcWord) {
      ++i;
    } else if (segment->Code == tcDot && i > 0) {
      // The index stays put: the merged word now sits at i - 1, and i already points at the next
      // unread segment. The minimum covers a dot that ends the item.
      MergeSegments(i - 1, std::min(i + 1, SegmentCount() - 1));
    } else {
      ++i;
    }
  }
  // 2. Constants, parameters and expressions.
  for (TQSegment* segment : Segments)
    if (segment->Code == tcWord) ClassifyWord(segment);
  // 3. Merges until nothing changes.
  while (MergeOnce()) {
  }
}

// Accepts "table", "table alias" and "table AS alias", each with an optional owner, and adds the
// table to the parser. FROM and JOIN both go through here.
TQTable* TQClauseItem::MakeTable() {
  TSqlParser& parser = *Clause->Parser;
  if (Segments.empty()) parser.RaiseParseError(Msg::SqlBadSyntax, "FROM", nullptr);
  if (SegmentCount() >= 3 && GetSegment(1)->Code == tcDot) {
    // owner . table: one name, each part without its delimiters.
    TQSegment* first = GetSegment(0);
    first->Text = first->UnquotedText() + "." + GetSegment(2)->UnquotedText();
    first->Code = tcWord;
    DeleteSegments(1, 2);
  }
  TQSegment* first = GetSegment(0);
  const std::string name = parser.CleanTableName(first->UnquotedText());
  const auto& names = parser.GetTableNames();
  auto listed = std::find_if(names.begin(), names.end(),
                             [&name](const std::string& n) { return SameTextAscii(n, name); });
  // The name must be one of the connection's tables. The listed spelling is passed on, not the
  // typed one.
  if (listed == names.end()) parser.RaiseParseError(Msg::SqlTableNotFound, name, first);
  TQTable* table = parser.AddTable(*listed);
  // No column starts out selected; the SELECT clause marks the ones it reads.
  for (const auto& field : table->Fields) field->SetSelected(false);
  const int n = SegmentCount();
  // Codes above tcSmaller pass as an alias just like plain words, so the order of the segment
  // codes matters here.
  auto isName = [](const TQSegment* s) { return s->Code == tcWord || s->Code > tcSmaller; };
  if (n == 2 && isName(GetSegment(1))) table->Alias = GetSegment(1)->UnquotedText();
  else if (n == 3 && GetSegment(1)->Code == tcAs && isName(GetSegment(2)))
    table->Alias = GetSegment(2)->UnquotedText();
  else if (n != 1) parser.RaiseParseError(Msg::SqlBadSyntax, Text(1, -1), GetSegment(n - 1));
  return table;
}

// ---------------------------------------------------------------- TQClause

TQClauseItem* TQClause::NewItem(std::uint8_t separator, int depth, int negationLevel) {
  // The clause owns its items. The returned pointer stays valid while the list grows, because the
  // list holds pointers and not the items themselves.
  Items.push_back(std::make_unique<TQClauseItem>(this, separator, depth, negationLevel));
  return Items.back().get();
}

void TQClause::Build() {
  Text.clear();
  for (int i = 0; i < ItemCount(); ++i) {
    if (i > 0) Text += ' ';
    // The text is taken before ProcessItem, which deletes and merges segments of the item.
    Text += GetItem(i)->Text();
    ProcessItem(i);
  }
}

// ---------------------------------------------------------------- SELECT

bool TSelectClause::IsTerminator(int code) const { return code == tcFrom; }

void TSelectClause::Build() {
  if (Items.empty()) return;
  TQClauseItem* first = GetItem(0);
  // DISTINCT belongs to the whole list but arrives in the first item. It is removed before the
  // star test, so "DISTINCT *" is recognised too.
  if (first->SegmentCount() > 0 && first->GetSegment(0)->Code == tcDistinct) {
    Parser->Distinct = true;
    first->DeleteSegment(0);
  }
  if (ItemCount() == 1 && first->SegmentCount() == 1 && first->GetSegment(0)->Text == "*") {
    Parser->SelectStar = true;
    // A lone star selects every column of the tables known so far, so the tables must be built
    // first. The items are then not processed.
    for (const auto& table : Parser->Tables)
      for (const auto& field : table->Fields) field->SetSelected(true);
    return;
  }
  TQClause::Build();
}

void TSelectClause::ProcessItem(int index) {
  TSqlParser& parser = *Parser;
  TQClauseItem& item = *GetItem(index);
  std::string alias;
  int n = item.SegmentCount();
  // The alias is cut off before Analyse, which would otherwise look it up as a column. In "City AS
  // Town" n is 3, and only City remains.
  if (n >= 3 && item.GetSegment(n - 2)->Code == tcAs) {
    alias = item.GetSegment(n - 1)->UnquotedText();
    item.DeleteSegments(n - 2, n - 1);
  }
  if (item.SegmentCount() == 0) parser.RaiseParseError(Msg::SqlBadSyntax, "SELECT", nullptr);
  item.Analyse();
  // Counted again, since Analyse removes qualifiers and merges expressions.
  n = item.SegmentCount();
  if (n == 0) parser.RaiseParseError(Msg::SqlBadSyntax, "SELECT", nullptr);
  const std::string source = item.Text();
  TQSegment* first = item.GetSegment(0);
  TQTable* computed = parser.ComputedTable.get();
  TQField* column = nullptr;
  if (first->Code == tcField) {
    column = first->Field;
  } else if (first->Code == tcExpression || (IsAggregateCode(first->Code) && n == 1)) {
    if (!parser.SupportsFormulae)
      parser.RaiseParseError(Msg::SqlFormulaeNotSupported, first->Text, first);
    const bool aggregate = first->Code != tcExpression;
    column = parser.NewField(source, aggregate ? dtFloat : dtUnknown, computed);
    column->Aggregate = aggregate ? agOfExpression : agExpression;
    column->Expression = source;
  } else if (IsAggregateCode(first->Code)) {
    // Function, parenthesis, column and parenthesis make the four segments required.
    if (n < 4) parser.RaiseParseError(Msg::SqlBadSyntax, source, item.GetSegment(n - 1));
    if (item.GetSegment(1)->Code != tcOpen || item.GetSegment(3)->Code != tcClose)
      parser.RaiseParseError(Msg::SqlBadSyntax, "SELECT", item.GetSegment(1));
    TQSegment* argument = item.GetSegment(2);
    if (argument->Code != tcField)
      parser.RaiseParseError(Msg::SqlColumnNotFound, argument->Text, argument);
    // A lone column after the parenthesis is ignored; anything else (an
    // operator and its operand) would silently leave the column.
    if (n > 5 || (n == 5 && item.GetSegment(4)->Code != tcField))
      parser.RaiseParseError(Msg::SqlBadSyntax, "SELECT", item.GetSegment(4));
    TQField* aggregated = argument->Field;
    // A count is an integer whatever it counts; the other aggregates take the type of their
    // column.
    column = parser.NewField(source, first->Code == tcCount ? dtInteger : aggregated->DataType,
                             computed);
    column->AssignSource(aggregated);
    // The subtraction works because the aggregate segment codes run in the same order as the
    // aggregate kinds. Both enumerations must change together, and HAVING depends on this as well.
    column->Aggregate = std::uint8_t(first->Code - tcAvg);
    column->AggregatedField = aggregated;
  } else {
    parser.RaiseParseError(Msg::SqlBadSyntax, "SELECT", first);
  }
  column->SetAlias(alias);
  column->HasAlias = !alias.empty();
  column->SetSelected(true);
}

// ---------------------------------------------------------------- FROM

bool TFromClause::IsTerminator(int code) const {
  return code == tcWhere || code == tcGroup || code == tcOrder || code == tcLeft ||
         code == tcRight || code == tcInner || code == tcOuter || code == tcJoin;
}

void TFromClause::ProcessItem(int index) { GetItem(index)->MakeTable(); }

// ---------------------------------------------------------------- GROUP BY

bool TGroupClause::IsTerminator(int code) const { return code == tcHaving || code == tcOrder; }

void TGroupClause::ProcessItem(int index) {
  TQClauseItem& item = *GetItem(index);
  if (item.SegmentCount() == 0) return;
  item.Analyse();
  TQSegment* first = item.GetSegment(0);
  // A qualified column is one segment by now, since Analyse has removed the table and the dot.
  if (item.SegmentCount() > 1) Parser->RaiseParseError(Msg::SqlBadSyntax, "GROUP BY", first);
  if (first->Code != tcField) Parser->RaiseParseError(Msg::SqlColumnNotFound, first->Text, first);
  if (!first->Field->Selected)
    Parser->RaiseParseError(Msg::SqlOrderGroupFieldNotSelected, first->Text, first);
  first->Field->SetGrouped(true);
}

// ---------------------------------------------------------------- ORDER BY

void TOrderClause::Build() {
  // Without an ORDER BY the grouped columns become the order, ascending: "GROUP BY Region, City"
  // sorts by Region, then City. This needs GROUP BY to be built before, and Build to run even for
  // a clause without items.
  TQClause::Build();
  if (Parser->OrderFields.empty())
    for (TQField* field : Parser->GroupFields) field->SetOrder(1);
}

void TOrderClause::ProcessItem(int index) {
  TQClauseItem& item = *GetItem(index);
  if (item.SegmentCount() == 0) return;
  item.Analyse();
  TQSegment* first = item.GetSegment(0);
  // A column and at most a direction.
  if (item.SegmentCount() > 2) Parser->RaiseParseError(Msg::SqlBadSyntax, "ORDER BY", first);
  if (first->Code != tcField) Parser->RaiseParseError(Msg::SqlColumnNotFound, first->Text, first);
  if (!first->Field->Selected)
    Parser->RaiseParseError(Msg::SqlOrderGroupFieldNotSelected, first->Text, first);
  const bool descending = item.SegmentCount() == 2 && (item.GetSegment(1)->Code == tcDesc ||
                                                       item.GetSegment(1)->Code == tcDescending);
  // 1 sorts ascending and 2 descending; ascending is the default.
  first->Field->SetOrder(descending ? 2 : 1);
}

// ---------------------------------------------------------------- conditions

TSQLOperator TLogicalClause::OperatorOf(int code, bool negated) {
  // The qualification is needed: without it the name would find this method again and recurse
  // without end.
  return qy::OperatorOf(code, negated);
}

void TLogicalClause::Build() {
  // Without items the pattern would be empty, which Reduce rejects.
  if (Items.empty()) return;
  TQClause::Build();
  Reduce();
}

// Adds one condition to the model and its letters to Pattern: A or O for the separator, opening
// parentheses, J or R, closing parentheses. "a = 1 AND b = 2 OR c = 3" gives "RAROR".
void TLogicalClause::ProcessItem(int index) {
  TQClauseItem& item = *GetItem(index);
  if (item.SegmentCount() == 0) return;
  item.Analyse();
  if (item.Separator == tcAnd) Pattern += 'A';
  else if (item.Separator == tcOr) Pattern += 'O';
  // Analyse has already folded the parentheses of expressions, so those still leading the item
  // group conditions and belong in the pattern.
  while (item.SegmentCount() > 0 && item.GetSegment(0)->Code == tcOpen) {
    item.DeleteSegment(0);
    Pattern += '(';
  }
  std::string suffix;
  auto last = [&item] { return item.GetSegment(item.SegmentCount() - 1); };
  if (item.SegmentCount() > 0 && last()->Code == tcClose) {
    int balance = 0;
    // Only surplus closing parentheses belong to the grouping. In "City IN ('A', 'B'))" the
    // balance is -1, so one is removed and the one that ends the list stays.
    for (const TQSegment* s : item.Segments) balance += (s->Code == tcOpen) - (s->Code == tcClose);
    while (balance < 0 && item.SegmentCount() > 0 && last()->Code == tcClose) {
      item.DeleteSegment(item.SegmentCount() - 1);
      suffix += ')';
      ++balance;
    }
  }
  const std::string keyword(Keyword());
  if (item.SegmentCount() < 2)
    Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, item.SegmentCount() ? last() : nullptr);
  // Must come before the test for NOT: HAVING folds "SUM ( Price )" into one segment here, and
  // only then is the operator at index 1. The count is checked again because the item may have
  // shrunk.
  CheckItem(index);
  if (item.SegmentCount() < 2) Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, last());
  bool negated = item.Negated;
  if (item.GetSegment(1)->Code == tcNot) {
    // A NOT inside an item that is already negated cancels out: NOT (City NOT IN (...)) ends as
    // IN.
    negated = !negated;
    item.DeleteSegment(1);
    if (item.SegmentCount() < 2) Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, last());
  }
  const TQSegment* s0 = item.GetSegment(0);
  // A join is exactly column, operator, column, with the columns in different tables. Two columns
  // of one table make a restriction whose value is an expression.
  if (item.SegmentCount() == 3 && s0->Code == tcField && item.GetSegment(2)->Code == tcField &&
      s0->Field->Table != item.GetSegment(2)->Field->Table) {
    CreateJoin(index, negated);
    Pattern += 'J';
  } else {
    CreateRestriction(index, negated, FilterFor(item));
    Pattern += 'R';
  }
  // Added after the letter, so the parentheses close behind the condition they follow.
  Pattern += suffix;
}

void TLogicalClause::CheckItem(int index) {
  TQSegment* first = GetItem(index)->GetSegment(0);
  if (first->Code != tcField) Parser->RaiseParseError(Msg::SqlColumnNotFound, first->Text, first);
}

// Runs when the joins and filters are already in the parser, so a rejected pattern leaves them
// there while the error is raised. The check is what makes FilterFor's simple grouping correct.
void TLogicalClause::Reduce() {
  const TPatternShape shape = TPatternReader(Pattern).Read();
  if (!shape.valid || !AcceptsPattern(shape.joins, shape.groups))
    Parser->RaiseParseError(Msg::SqlBadSyntax, std::string(Keyword()), nullptr);
}

TJoinOperator TLogicalClause::JoinOperatorOf(const TQClauseItem& item, bool negated) const {
  const TSQLOperator op = OperatorOf(item.GetSegment(1)->Code, negated);
  // Only the six comparisons can pair two columns of a join.
  if (op > sqSmaller)
    Parser->RaiseParseError(Msg::SqlBadSyntax, std::string(Keyword()), item.GetSegment(1));
  // The cast needs the comparisons to come first, and in the same order, in both operator
  // enumerations.
  return TJoinOperator(op);
}

// A parameter used several times is stored once with a type that fits all its uses. Compared with
// an integer and then with a float column it becomes a float; with a string and then a date it is
// an error.
void TLogicalClause::AddParam(const std::string& name, TDataType dataType) {
  TQParam* param = Parser->FindParam(name);
  if (!param) {
    Parser->Params.push_back(std::make_unique<TQParam>(name, dataType));
    return;
  }
  if (param->DataType == dataType) return;
  if (param->DataType == dtUnknown) {
    param->DataType = dataType;
    return;
  }
  auto numeric = [](TDataType t) { return t == dtInteger || t == dtFloat; };
  if (numeric(param->DataType) && numeric(dataType)) {
    param->DataType = dtFloat;
    return;
  }
  RaiseError(Msg::SqlParameterTypeConflict, name);
}

// The restriction is added to the filter before its values are checked, so an error raised further
// on leaves it there, partly filled.
void TLogicalClause::CreateRestriction(int index, bool negated, TQFilter* filter) {
  TQClauseItem& item = *GetItem(index);
  const std::string keyword(Keyword());
  const int n = item.SegmentCount();
  TQSegment* second = item.GetSegment(1);
  TQField* field = item.GetSegment(0)->Field;
  TQRestriction* r = Parser->CreateRestriction(field, filter);
  r->Operator = OperatorOf(second->Code, negated);
  if (!Parser->Supports[r->Operator])
    Parser->RaiseParseError(Msg::SqlOperatorNotSupported, std::string(SqlOperatorText(r->Operator)),
                            second);
  // Params holds names without the colon, while Values keeps the text with it.
  auto paramName = [](const TQSegment* s) { return s->Text.substr(1); };
  switch (second->Code) {
    case tcNull: r->ValueKind = vkNone; break;
    case tcBetween: {
      // The five segments are column, BETWEEN, low, AND, high. This AND belongs to the item and
      // adds nothing to the pattern.
      if (n != 5 || item.GetSegment(3)->Code != tcAnd)
        Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, item.GetSegment(std::min(3, n - 1)));
      const TQSegment* low = item.GetSegment(2);
      const TQSegment* high = item.GetSegment(4);
      r->Values = {low->Text, high->Text};
      // Both bounds constants, or both parameters: anything else would be
      // taken as a constant text by whoever runs the restriction.
      if (low->Code == tcParam && high->Code == tcParam) {
        r->ValueKind = vkParameters;
        AddParam(paramName(low), field->DataType);
        AddParam(paramName(high), field->DataType);
      } else if (low->Code == tcConst && high->Code == tcConst) {
        r->ValueKind = vkConstants;
      } else {
        // Points at the first bound that does not fit; if low is valid in itself, the mismatch is
        // put on high.
        Parser->RaiseParseError(Msg::SqlBadSyntax, keyword,
                                low->Code == tcConst || low->Code == tcParam ? high : low);
      }
      break;
    }
    case tcIn: {
      if (n < 5 || item.GetSegment(2)->Code != tcOpen || item.GetSegment(n - 1)->Code != tcClose)
        Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, item.GetSegment(n - 1));
      // Values stand at the odd indexes from 3, commas between them. For ('A', 'B') n is 7: 3 and
      // 5 are read, and 6 is the closing parenthesis, which ends the loop. After a trailing comma
      // i lands on that parenthesis and the error is raised.
      for (int i = 3;; i += 2) {
        const TQSegment* value = item.GetSegment(i);
        if (i >= n - 1 || value->Code != tcConst)
          Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, value);
        r->Values.push_back(value->Text);
        if (i + 1 == n - 1) break;
        if (item.GetSegment(i + 1)->Code != tcComma)
          Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, nullptr);
      }
      r->ValueKind = vkConstants;
      break;
    }
    default: {
      // A comparison needs something to compare with.
      if (n < 3 && r->Operator != sqNone)
        Parser->RaiseParseError(Msg::SqlBadSyntax, keyword, second);
      // Everything after the operator becomes one value. Only a single segment can be a parameter
      // or a constant; several segments, or a column, count as an expression.
      r->Values = {item.Text(2, -1)};
      const TQSegment* value = n == 3 ? item.GetSegment(2) : nullptr;
      if (value && value->Code == tcParam) {
        r->ValueKind = vkParameters;
        AddParam(paramName(value), field->DataType);
      } else if (value && value->Code == tcConst) {
        r->ValueKind = vkConstants;
      } else {
        r->ValueKind = vkExpression;
      }
      if (r->ValueKind == vkExpression && !Parser->SupportsFormulae) {
        TQSegment* lastSegment = item.GetSegment(n - 1);
        Parser->RaiseParseError(Msg::SqlFormulaeNotSupported, lastSegment->Text, lastSegment);
      }
      break;
    }
  }
}

// ---------------------------------------------------------------- WHERE

bool TWhereClause::IsTerminator(int code) const {
  return code == tcGroup || code == tcOrder || code == tcLeft || code == tcRight ||
         code == tcInner || code == tcOuter || code == tcJoin;
}

// Makes a join from a condition such as "A.Id = B.AId".
void TWhereClause::CreateJoin(int index, bool negated) {
  TQClauseItem& item = *GetItem(index);
  TQField* left = item.GetSegment(0)->Field;
  TQField* right = item.GetSegment(2)->Field;
  const TJoinOperator op = JoinOperatorOf(item, negated);
  // A computed column is no table column; an outer join's condition belongs
  // in its ON, where WHERE cannot add to it without changing its meaning.
  TQJoin* join = Parser->FindJoin(left->Table, right->Table);
  if (left->Table->TableIndex() < 0 || right->Table->TableIndex() < 0 ||
      (join && join->Kind != jkInner))
    Parser->RaiseParseError(Msg::SqlBadSyntax, "WHERE", item.GetSegment(0));
  // Further conditions on the same two tables add to the one join instead of making a second.
  if (!join) join = Parser->NewJoin(left->Table, right->Table);
  join->AddItem(left, op, right);
}

// Each OR opens a new AND-group and other items join the last one: "a = 1 OR b = 2 AND c = 3"
// gives the filters {a} and {b, c}. For "(a = 1 OR b = 2) AND c = 3" that grouping would be wrong,
// and Reduce refuses the pattern "(ROR)AR".
TQFilter* TWhereClause::FilterFor(const TQClauseItem& item) {
  if (Parser->Filters.empty() || item.Separator == tcOr) return Parser->NewFilter();
  return Parser->Filters.back().get();
}

// ---------------------------------------------------------------- HAVING

bool THavingClause::IsTerminator(int code) const { return code == tcOrder; }

// Replaces an aggregate call by the select column that computes it, so the shared code finds a
// column at index 0 and the operator at index 1.
void THavingClause::CheckItem(int index) {
  TQClauseItem& item = *GetItem(index);
  // The HAVING restrictions make one AND-group: OR cannot be held.
  if (item.Separator == tcOr)
    Parser->RaiseParseError(Msg::SqlBadSyntax, "HAVING", item.GetSegment(0));
  TQSegment* first = item.GetSegment(0);
  if (IsAggregateCode(first->Code)) {
    const int n = item.SegmentCount();
    if (n < 4 || item.GetSegment(1)->Code != tcOpen || item.GetSegment(3)->Code != tcClose)
      Parser->RaiseParseError(Msg::SqlBadSyntax, "HAVING", item.GetSegment(std::min(3, n - 1)));
    TQSegment* argument = item.GetSegment(2);
    if (argument->Code != tcField)
      Parser->RaiseParseError(Msg::SqlColumnNotFound, argument->Text, argument);
    const std::uint8_t aggregate = std::uint8_t(first->Code - tcAvg);
    TQField* column = nullptr;
    for (const TQFieldEntry& e : Parser->SelectFields) {
      // Both the function and its column must agree: SUM(Price) in HAVING does not match a
      // selected AVG(Price).
      if (e.Field->Aggregate == aggregate && e.Field->AggregatedField == argument->Field) {
        column = e.Field;
        break;
      }
    }
    // An aggregate that the select list does not compute has no column.
    if (!column) Parser->RaiseParseError(Msg::SqlColumnNotFound, item.Text(0, 3), first);
    item.MergeSegments(0, 3);
    // Set after the merge, which resets both code and column.
    first->Code = tcField;
    first->Field = column;
  }
  TLogicalClause::CheckItem(index);
}

// Comparing columns of two tables cannot be a join once the rows are grouped.
void THavingClause::CreateJoin(int index, bool) {
  Parser->RaiseParseError(Msg::SqlBadSyntax, "HAVING", GetItem(index)->GetSegment(0));
}

void THavingClause::CreateRestriction(int index, bool negated, TQFilter* filter) {
  TLogicalClause::CreateRestriction(index, negated, filter);
  // The base method has just added the restriction, so it is the last one of the filter.
  if (filter->Restrictions.back()->ValueKind == vkExpression) {
    const TQClauseItem& item = *GetItem(index);
    Parser->RaiseParseError(Msg::SqlTooComplexForVisualMode, "HAVING",
                            item.GetSegment(std::min(2, item.SegmentCount() - 1)));
  }
}

// One filter serves the whole clause, which fits because CheckItem refuses OR.
TQFilter* THavingClause::FilterFor(const TQClauseItem&) { return Parser->HavingFilter.get(); }

// ---------------------------------------------------------------- JOIN

bool TJoinClause::IsTerminator(int code) const {
  return code == tcWhere || code == tcGroup || code == tcOrder || code == tcLeft ||
         code == tcRight || code == tcInner || code == tcOuter || code == tcJoin || code == tcOn;
}

void TJoinClause::Build() {
  if (Items.empty()) return;
  // The first item is the joined table. It is added before the conditions are read, so they can
  // refer to its columns, and removed so that it is not taken for a condition itself.
  Table = GetItem(0)->MakeTable();
  Items.erase(Items.begin());
  TLogicalClause::Build();
}

void TJoinClause::CreateJoin(int index, bool negated) {
  TQClauseItem& item = *GetItem(index);
  if (Parser->TableCount() == 0) Parser->RaiseParseError(Msg::SqlBadJoinDefinition, {}, nullptr);
  TQField* first = item.GetSegment(0)->Field;
  TQField* second = item.GetSegment(2)->Field;
  TQTable* other = nullptr;
  // One side must be the table of this clause, in either position; the other must be in the table
  // list, which rules out computed columns.
  if (first->Table == Table) other = second->Table;
  else if (second->Table == Table) other = first->Table;
  if (!other || other->TableIndex() < 0)
    Parser->RaiseParseError(Msg::SqlBadJoinDefinition, {}, item.GetSegment(0));
  const TJoinOperator op = JoinOperatorOf(item, negated);
  TQJoin* join = Parser->FindJoin(other, Table);
  if (!join) {
    // The other table goes on the left and the joined one on the right, however the condition is
    // written, so an outer kind keeps its direction. The kind is set only with the first
    // condition; later ones just add items.
    join = Parser->NewJoin(other, Table);
    join->SetKind(Kind);
  }
  join->AddItem(first, op, second);
}

// An ON condition may only pair columns of two tables: "A.Id = B.AId AND B.Kind = 1" is refused at
// its second part.
void TJoinClause::CreateRestriction(int index, bool, TQFilter*) {
  Parser->RaiseParseError(Msg::SqlBadSyntax, "JOIN", GetItem(index)->GetSegment(0));
}

}  // namespace qy
