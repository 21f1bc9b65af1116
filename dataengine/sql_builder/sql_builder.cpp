// The builder's binding to its view, its parse with the local view's link
// rule, and the undo and redo history of the view's SQL text.
#include "dataengine/sql_builder/sql_builder.h"

#include <algorithm>

#include "dataengine/sql_text.h"
#include "dataengine/sql_tokens.h"
#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

namespace {

// Words the builder always puts between name delimiters: the functions the
// connectors know, the parser's keywords and the word operators.
std::vector<std::string> BuilderReservedWords() {
  // Built once per builder. The word operators stop before sqNone, which stands for no operator
  // and so has no word to protect.
  std::vector<std::string> words = {"UPPER", "LOWER", "TRIM", "SUBSTRING", "DATE", "TIME", "AT"};
  for (int code = tcSelect; code <= tcDescending; ++code) words.emplace_back(TokenText(code));
  for (int op = sqIsNull; op < sqNone; ++op) words.emplace_back(SqlOperatorText(TSQLOperator(op)));
  // Sorting comes first: unique drops only neighbouring duplicates, and the binary search in
  // IsReservedWord needs the order.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// An empty text gives no lines at all, while a text that ends in a line break gives a last empty
// line. Both "\n" and "\r\n" end a line, so "a\r\nb" gives "a" and "b", and GetSqlText joins them
// back with "\r\n".
std::vector<std::string> SplitSqlLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The first `max` characters of a UTF-8 text.
std::string CutToChars(const std::string& text, std::size_t max) {
  // Advances by whole characters, so the cut cannot fall inside a multi-byte one: "éa" cut to 1
  // character keeps the 2 bytes of "é". A text shorter than the limit comes back whole.
  std::size_t bytes = 0;
  for (std::size_t chars = 0; bytes < text.size() && chars < max; ++chars)
    bytes += sqltext::FirstChar(std::string_view(text).substr(bytes)).size();
  return text.substr(0, bytes);
}

}  // namespace

TSqlBuilder::TSqlBuilder(TSqlEditorWindow* editor)
    : EditorWindow(editor), reservedWords_(BuilderReservedWords()) {
  static constexpr std::string_view kSymbols[] = {"=", "<>", ">=", ">", "<=", "<"};
  // The operator value is the index into kSymbols, so the symbols must stay in the enum's order
  // from sqEqual to sqSmaller.
  for (int op = sqEqual; op <= sqSmaller; ++op)
    operatorCaptions_[std::size_t(op)] = std::string(kSymbols[op]);
  // The captions are found by distance from the first message, so these messages must run in the
  // same order as the operators, sqNone included.
  for (int op = sqIsNull; op <= sqNone; ++op)
    operatorCaptions_[std::size_t(op)] = MessageText(Msg::OperatorCaptionIsNull + (op - sqIsNull));
  Clear();
}

TSqlBuilder::~TSqlBuilder() {
  // The tables refer to the builder's database and editor: they go first.
  LinkField = nullptr;
  // The column destructors cast their parser to TSqlBuilder and read LinkField. By the time the
  // base destructor runs, that part of the object is gone.
  FreeModel();
}

// Must come before Parse: without a database each named table raises UnknownTable. The builder
// keeps pointers to the view and its database, which therefore have to outlive it, but copies the
// table names.
void TSqlBuilder::AssignMetaDataset(TSqlBuilderView& view) {
  view_ = &view;
  Database = &view.Database();
  TableNames = view.TableNames();
  SetCapabilities(view.InitDefaultRealDataset());
}

// Puts "\r\n" between the lines and none after the last. Without a view the text is empty, whereas
// SetViewText raises.
std::string TSqlBuilder::GetSqlText() const {
  if (!view_) return {};
  std::string text;
  const std::vector<std::string> lines = view_->Sql();
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

void TSqlBuilder::SetViewText(const std::string& text) {
  if (!view_) RaiseError(Msg::BadFunctionCall, "TSqlBuilder.SetViewText");
  view_->SetSql(SplitSqlLines(text));
}

// --- The parser's virtual operations ------------------------------------

TQField* TSqlBuilder::NewField(const std::string& name, TDataType dataType, TQTable* table) {
  return table->AddField(std::make_unique<TQbField>(name, dataType, table));
}

TQJoin* TSqlBuilder::NewJoin(TQTable* table1, TQTable* table2) {
  if (SameTextAscii(table1->Name, table2->Name) && !SupportsAutojoins)
    RaiseError(Msg::SelfJoinNotSupported, GetDatabaseName());
  // The join is constructed before it enters Joins, so the TQbJoin constructor sees only the
  // earlier joins when it picks colour and offset.
  return AddJoin(std::make_unique<TQbJoin>(this, table1, table2));
}

std::unique_ptr<TQTable> TSqlBuilder::CreateTable(const std::string& name, bool registered) {
  return std::make_unique<TQbTable>(this, registered, name);
}

TQRestriction* TSqlBuilder::CreateRestriction(TQField* field, TQFilter* filter) {
  return filter->Add(std::make_unique<TQbRestriction>(filter, field));
}

std::string TSqlBuilder::GetDatabaseName() { return Database ? Database->Name() : std::string(); }

const std::vector<std::string>& TSqlBuilder::GetTableNames() { return TableNames; }

std::string TSqlBuilder::GetDriverName() { return view_ ? view_->DriverName() : std::string(); }

// --- Parse ----------------------------------------------------------------

void TSqlBuilder::Parse() {
  // If the parse below raises, this stays -1 and PreviousClauseTexts keeps the clauses of the last
  // successful parse, which the next good one is compared with.
  FirstChangedClause = -1;
  LinkField = nullptr;
  Clear();
  Text = GetSqlText();
  TSqlParser::Parse();
  CheckLinkParameter();
  // An alias equal to the one the column would get anyway does not count as explicit, even when
  // the text spelled it out with "AS".
  for (const TQFieldEntry& entry : SelectFields)
    if (entry.Field->HasAlias && entry.Field->Alias == entry.Field->DefaultAlias())
      entry.Field->HasAlias = false;
  // Only positions present in both lists are compared, so the first parse reports no change. When
  // WHERE and ORDER BY both differ, the result is 2, the earlier clause.
  const std::size_t common = std::min(ClauseTexts.size(), PreviousClauseTexts.size());
  for (std::size_t i = 0; i < common; ++i)
    if (ClauseTexts[i] != PreviousClauseTexts[i]) {
      FirstChangedClause = std::int32_t(i);
      break;
    }
  PreviousClauseTexts = ClauseTexts;
  // Gives even a query without WHERE one AND-group, in line with DeleteFilter, which keeps the
  // last filter.
  if (Filters.empty()) NewFilter();
}

// A local view reads its report's rows through one parameter, LINK, that
// one column is compared with.
void TSqlBuilder::CheckLinkParameter() {
  // Resets the view's link type along with the field, so that a query without a parameter, or one
  // refused below, does not keep the type of the previous parse.
  SetLinkField(nullptr);
  if (!view_ || !view_->IsLocal()) return;
  for (const auto& filter : Filters)
    for (const auto& restriction : filter->Restrictions) {
      if (restriction->ValueKind != vkParameters) continue;
      if (restriction->Operator != sqEqual) RaiseError(Msg::LocalViewLinkOperator, "");
      // Values keep the colon as written, hence ":LINK"; the comparison ignores case.
      if (restriction->Values.size() != 1 || !SameTextAscii(restriction->Values[0], ":LINK"))
        RaiseError(Msg::LocalViewLinkName, "");
      SetLinkField(static_cast<TQbField*>(restriction->Field));
    }
}

void TSqlBuilder::CheckSqlText(const std::string& text) {
  FirstChangedClause = -1;
  Text = text;
  scratchSegments_.clear();
  // Sets the model's segments aside, so Tokenize fills an empty list. The second swap brings them
  // back and leaves the new ones for ScannedSegments.
  std::swap(Segments, scratchSegments_);
  try {
    Tokenize();
  } catch (...) {
    // Restores the model on failure too, and keeps the segments scanned before the error within
    // the caller's reach.
    std::swap(Segments, scratchSegments_);
    throw;
  }
  std::swap(Segments, scratchSegments_);
}

// --- Undo and redo --------------------------------------------------------

// A new state starts a new line of history: what was undone before can no
// longer be redone on top of it.
void TSqlBuilder::SaveUndoState() {
  // The front entry is the current text, so 21 entries allow 20 steps back. The text is read from
  // the view, which must already hold the new state.
  if (UndoList.size() >= kUndoDepth) UndoList.pop_back();
  UndoList.insert(UndoList.begin(), GetSqlText());
  RedoList.clear();
}

// Entry 0 is the current text and entry 1 the one to return to, hence the need for two. From {C,
// B, A} the view gets B, RedoList starts with C and UndoList becomes {B, A}. The view is written
// first, so an error there leaves both lists as they were. Undo itself does not parse.
void TSqlBuilder::Undo() {
  if (UndoList.size() <= 1) RaiseError(Msg::InternalError, "TSqlBuilder.Undo");
  SetViewText(UndoList[1]);
  RedoList.insert(RedoList.begin(), UndoList.front());
  UndoList.erase(UndoList.begin());
}

// The reverse of Undo. It needs no depth check, since it only moves back a text that Undo took
// out.
void TSqlBuilder::Redo() {
  if (RedoList.empty()) RaiseError(Msg::InternalError, "TSqlBuilder.Redo");
  SetViewText(RedoList.front());
  UndoList.insert(UndoList.begin(), RedoList.front());
  RedoList.erase(RedoList.begin());
}

// --- Tables, link field, parameters ----------------------------------------

TQbTable* TSqlBuilder::GetQbTable(int index) const {
  // The cast holds because CreateTable makes every table of this parser a TQbTable.
  return static_cast<TQbTable*>(GetTable(index));
}

void TSqlBuilder::SetLinkField(TQbField* field) {
  LinkField = field;
  if (view_) view_->SetLinkType(field ? field->DataType : dtUnknown);
}

void TSqlBuilder::ProposeParamNames(std::string& first, std::size_t firstMax, std::string& second,
                                    std::size_t secondMax) {
  // CheckLinkParameter accepts no other name in a local view, so there is no second one to offer.
  if (view_ && view_->IsLocal()) {
    first = CutToChars("Link", firstMax);
    second.clear();
    return;
  }
  std::vector<std::string> taken;
  for (const auto& filter : Filters)
    for (const auto& restriction : filter->Restrictions) {
      if (restriction->ValueKind != vkParameters) continue;
      for (const std::string& value : restriction->Values)
        taken.push_back(!value.empty() && value[0] == ':' ? value.substr(1) : value);
    }
  const std::string prefix = MessageText(Msg::DefaultParameterPrefix);
  const auto isTaken = [&](int n) {
    const std::string name = prefix + std::to_string(n);
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& t) { return SameTextAscii(t, name); });
  };
  // Takes the lowest free numbers. With numbers 1 and 3 in use, the first name gets 2 and the
  // second 4.
  int n = 1;
  while (isTaken(n)) ++n;
  first = CutToChars(prefix + std::to_string(n), firstMax);
  ++n;
  while (isTaken(n)) ++n;
  second = CutToChars(prefix + std::to_string(n), secondMax);
}

void TSqlBuilder::UpdateTableAliases() {
  // All aliases are cleared first, otherwise old ones would count as taken. Tables are then named
  // in list order: Orders gets "O" and a later Offers "O1".
  for (const auto& table : Tables) table->Alias.clear();
  for (int i = 0; i < TableCount(); ++i) GetQbTable(i)->UpdateAlias();
}

bool TSqlBuilder::IsReservedWord(std::string_view word) const {
  const std::string upper = AsciiUpperCase(word);
  return std::binary_search(reservedWords_.begin(), reservedWords_.end(), upper);
}

// --- The view's ORDER BY ----------------------------------------------------

bool FindSqlQueryOrderCriteria(TSqlBuilderView& view,
                               std::vector<std::pair<std::string, int>>& list) {
  // Works on a temporary builder without an editor, so no visual parts are made. Its parse still
  // sets the link type of the view passed in.
  list.clear();
  try {
    TSqlBuilder builder;
    builder.AssignMetaDataset(view);
    builder.Parse();
    for (const TQFieldEntry& entry : builder.OrderFields) {
      // Matches by column object, as the entry's text holds the direction. An ORDER BY column
      // outside the select list raises here, and the handler below turns that into false.
      const auto it = std::find_if(builder.SelectFields.begin(), builder.SelectFields.end(),
                                   [&](const TQFieldEntry& s) { return s.Field == entry.Field; });
      if (it == builder.SelectFields.end())
        RaiseError(Msg::InternalError, "FindSqlQueryOrderCriteria");
      list.emplace_back(entry.Text, int(it - builder.SelectFields.begin()));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace qy
