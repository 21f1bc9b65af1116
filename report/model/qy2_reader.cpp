/*
 * Converts a Qy2 report script, statement by statement, into the lines of a newer script held in
 * memory. The document object takes the top statements and creates the blocks, blocks create the
 * fields, and all of them write to the document's one output, whose current level sets the
 * indentation. Statements can arrive in another order than the output needs, so some lines are
 * written at the end and then moved up, and a graphic block collects its series until Validate.
 * The query must be read before the first block, because the data source is opened there and
 * fields ask it for their column types.
 */
#include "report/model/qy2_reader.h"

#include <algorithm>

#include "lib/lang_string.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings.h"
#include "lib/strings/libraries.h"
#include "platform/nocase.h"
#include "platform/utf8.h"
#include "report/model/document.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

// Ignores letter case, which is why "Block" and "BLOCK" below test for the same statement.
bool Qy2KeyIs(const TScript& script, const char* word) {
  return nocase::Equal(script.ParamName, word);
}

// The keyword of an output line: leading tabs removed, the text before "=".
std::string LineKeyword(const std::string& line) {
  // A line that is empty or all tabs has no keyword. In a line without "=" the count runs past the
  // end, and substr takes the whole rest.
  const std::size_t start = line.find_first_not_of('\t');
  if (start == std::string::npos) return {};
  return line.substr(start, line.find('=', start) - start);
}

int FindWord(const std::vector<std::string>& words, const std::string& word) {
  for (std::size_t i = 0; i < words.size(); ++i)
    if (nocase::Equal(words[i], word)) return int(i);
  return -1;
}

// Indexed by chartType_, so the order must match the numbers that GraphType sets: 13, for example,
// sets 0 and is written as Line.
const char* const kChartTypeWords[] = {"Line", "Area", "VertBar", "HorizBar", "Pie", "Point"};

}  // namespace

// ----- Objects ----------------------------------------------------------------------

TMemScript& TQy2Object::Out() const { return document_->Output(); }

// Writes the statement at the current level with its value as one text, not rebuilt from the
// segments. An empty value leaves the bare keyword without "=".
void TQy2Object::CopyParam(const TScript& script) const {
  TMemScript& out = Out();
  const std::string indent = out.Indent;
  out.SetLevel(out.GetLevel());
  out.Line = indent + script.ParamName + (script.ParamValue.empty() ? "" : "=" + script.ParamValue);
  out.WriteRecord();
  out.Line.clear();
}

// Moves only the last line, to just before the first line with the keyword, at whatever level that
// stands; call it after each line written. Lines moved one after another before the same keyword
// keep their order. When the keyword is absent, the line stays at the end and the result is false.
bool TQy2Object::MoveBefore(const std::string& keyword) const {
  std::vector<std::string>& lines = Out().Lines;
  if (lines.size() < 2) return false;
  // The last line is left out of the search, so it cannot be found as its own target.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (nocase::Equal(LineKeyword(lines[i]), keyword)) {
      const std::string last = lines.back();
      lines.pop_back();
      lines.insert(lines.begin() + std::ptrdiff_t(i), last);
      return true;
    }
  return false;
}

// ----- Document ---------------------------------------------------------------------

TQy2Document::TQy2Document(TMemScript& output, TQy2DataSource& data, bool keepParametersEmpty,
                           std::string fileName)
    : TQy2Object(this),
      output_(output),
      data_(data),
      keepEmpty_(keepParametersEmpty),
      fileName_(std::move(fileName)) {
  // Needed before any statement is read: DesignAlias writes the connector name and OpenDataOnce
  // opens the data with it.
  ConnectorName = EnterValue("Connecteur", "Connecteur (BDE, ODBC)", "BDE", 340);
}

TQy2Document::~TQy2Document() = default;

// The document owns its blocks through objects_, so erasing the entry also destroys the child.
void TQy2Document::FreeChild(TQyPersistent* child) {
  std::erase_if(objects_, [child](const auto& o) { return o.get() == child; });
}

// A section's keyword is written once, at level 0. For a section already opened nothing changes,
// not even the level.
void TQy2Document::OpenSection(const std::string& section) {
  if (std::find(opened_.begin(), opened_.end(), section) != opened_.end()) return;
  opened_.push_back(section);
  output_.SetLevel(0);
  output_.WriteParam(section);
  output_.SetLevel(1);
}

// Qy2Languages and LanguageCodes run in parallel: the place of the name in the first gives the
// code in the second. A name not listed comes back unchanged.
std::string TQy2Document::NewLanguage(const std::string& qy2Name) const {
  const int i = FindWord(Qy2Languages, qy2Name);
  return i >= 0 && i < int(LanguageCodes.size()) ? LanguageCodes[i] : qy2Name;
}

// Called for each block, but opens only while the source is closed and there are query lines. On
// failure the user is told which connector it was, and the error raised then ends the conversion
// in place of the one caught.
void TQy2Document::OpenDataOnce() {
  if (QueryLines.empty() || data_.IsOpen()) return;
  try {
    data_.Open(ConnectorName, DatabaseAlias, QueryLines);
  } catch (const std::exception&) {
    MsgInformation(Msg::ConnectorDatabaseNotOpened, ConnectorName);
    RaiseError(0, "");
  }
}

void TQy2Document::ReadParameter(const TScript& script) {
  // The description is the last segment: a statement without any is refused
  // (111) before anything is written.
  const std::string description = script.SegmentAsString(int(script.Segments.size()) - 1);
  // Three segments are name, type and description. With two there is no type, and the parameter is
  // not defined in the data source.
  const bool typed = script.Segments.size() == 3;
  const std::string name = script.SegmentAsString(0);
  output_.SetLevel(1);
  script.Segments.size() == 3 ? output_.WriteStrings("Parameter", {name, script.Segments[1]})
                              : output_.WriteString("Parameter", name);
  if (typed) data_.DefineParameter(name, script.Segments[1], keepEmpty_);
  // Parameters may follow DesignAlias, which has opened DATA by then; each line is moved up so
  // that they stay in the section before it.
  MoveBefore("DATA");
  // Makes the Translation statements that follow count as descriptions of this parameter, until a
  // Title changes the context.
  context_ = "Parameter";
  output_.SetLevel(2);
  output_.WriteStrings("Description", {CurrentLanguage, description});
  MoveBefore("DATA");
  output_.SetLevel(1);
}

void TQy2Document::ReadTranslation(const TScript& script) {
  const std::string language = NewLanguage(script.SegmentAsString(0));
  const std::string text = script.SegmentAsString(1);
  if (context_ == "Parameter") {
    output_.SetLevel(2);
    output_.WriteStrings("Description", {language, text});
    output_.SetLevel(1);
  } else {
    output_.SetLevel(1);
    output_.WriteStrings("Title", {language, text});
  }
}

bool TQy2Document::AnalyseScriptParam(TScript& script) {
  if (Qy2KeyIs(script, "Block")) {
    // REPORT has to stand in the output before InitChild writes the block's line; false declines
    // the statement here.
    OpenSection("REPORT");
    return false;
  }
  if (Qy2KeyIs(script, "Model") || Qy2KeyIs(script, "Unit")) {
    OpenSection("DOCUMENT");
    CopyParam(script);
  } else if (Qy2KeyIs(script, "DesignAlias")) {
    DatabaseAlias = script.SegmentAsString(0);
    OpenSection("DATA");
    output_.WriteParam("DirectExtract");
    // The level stays at 2 afterwards, so that the Sql lines of DesignQuery fall under
    // DirectExtract.
    output_.SetLevel(2);
    output_.WriteString("Connector", ConnectorName);
    output_.WriteString("Database", DatabaseAlias);
  } else if (Qy2KeyIs(script, "DesignQuery")) {
    // The output takes the value as it was read, while QueryLines gets the parsed segment that is
    // sent to the data source.
    output_.Line =
        output_.Indent + "Sql" + (script.ParamValue.empty() ? "" : "=" + script.ParamValue);
    output_.WriteRecord();
    output_.Line.clear();
    QueryLines.push_back(script.SegmentAsString(0));
  } else if (Qy2KeyIs(script, "Parameter")) {
    ReadParameter(script);
  } else if (Qy2KeyIs(script, "Languages")) {
    Qy2Languages.clear(), LanguageCodes.clear();
    // Empty names are skipped for both lists at once, which keeps their places in step.
    for (const std::string& name : script.Segments)
      if (!name.empty())
        Qy2Languages.push_back(name), LanguageCodes.push_back(Qy2LanguageToIso(name));
    output_.WriteStrings("Languages", LanguageCodes);
  } else if (Qy2KeyIs(script, "DefaultLanguage")) {
    CurrentLanguage = NewLanguage(script.SegmentAsString(0));
    // A name missing from the Languages statement came back unconverted; it is converted now and
    // its code joins the list.
    if (FindWord(LanguageCodes, CurrentLanguage) < 0) {
      CurrentLanguage = Qy2LanguageToIso(CurrentLanguage);
      LanguageCodes.push_back(CurrentLanguage);
    }
    output_.WriteString("DefaultLanguage", CurrentLanguage);
  } else if (Qy2KeyIs(script, "Title")) {
    context_ = "Document";
    output_.WriteStrings("Title", {CurrentLanguage, script.SegmentAsString(0)});
  } else if (Qy2KeyIs(script, "Translation")) {
    ReadTranslation(script);
  } else if (Qy2KeyIs(script, "Password")) {
    const std::string text = script.SegmentAsString(0);
    PasswordDigest = ERPW(text, ERPWGuard(utf8::Length(text)));
  } else if (Qy2KeyIs(script, "Length")) {
    // Writes nothing; it only requires that a Password statement before it has left a digest other
    // than 0.
    if (PasswordDigest == 0) RaiseError(Msg::FileTampered, fileName_);
  } else {
    const int level = output_.GetLevel();
    output_.SetLevel(1);
    CopyParam(script);
    // The second move runs only if the first found no target. After a successful move the last
    // line is a different one, and a second call would carry that away.
    if (!MoveBefore("Parameter")) MoveBefore("DATA");
    output_.SetLevel(level);
  }
  return true;
}

TQyPersistent* TQy2Document::InitChild(TScript& script) {
  if (!Qy2KeyIs(script, "BLOCK")) return nullptr;
  // Only a block of exactly two segments, the second being GRAPHIC, becomes a graphic block.
  const bool graphic = script.Segments.size() == 2 && nocase::Equal(script.Segments[1], "GRAPHIC");
  objects_.push_back(graphic ? std::make_unique<TQy2GraphicBlock>(this)
                             : std::make_unique<TQy2Block>(this));
  output_.SetLevel(1);
  CopyParam(script);
  output_.SetLevel(2);
  OpenDataOnce();
  return objects_.back().get();
}

// ----- Blocks -----------------------------------------------------------------------

void TQy2Block::ReadSpacing(const TScript& script) const {
  std::vector<std::string> segments = script.Segments;
  static const std::vector<std::string> kWords{"HorizFloat", "Compactable", "Slave"};
  static const char* const kStatements[] = {"Label", "Compactable", "Slave"};
  // The first five segments are the spacing itself; those behind are option words, each written as
  // a statement of its own. Going from the back keeps the erasures from shifting segments still to
  // come, so "Compactable, Slave" writes Slave first.
  for (std::size_t i = segments.size(); i > 5; --i) {
    const int w = FindWord(kWords, segments[i - 1]);
    if (w < 0) RaiseError(Msg::InvalidKeyword, segments[i - 1]);
    Out().WriteBoolean(kStatements[w], true);
    segments.erase(segments.begin() + std::ptrdiff_t(i - 1));
  }
  const bool anyNumber = std::any_of(segments.begin(), segments.end(), [](const std::string& s) {
    const auto v = TryQyStrToFloat(s);
    return v && *v != 0;
  });
  // Spacing that holds no number other than 0 is not written at all.
  if (anyNumber) Out().WriteStrings("Spacing", segments);
}

bool TQy2Block::AnalyseScriptParam(TScript& script) {
  if (Qy2KeyIs(script, "Block") || Qy2KeyIs(script, "Field")) return false;
  if (Qy2KeyIs(script, "CrossField")) RaiseError(Msg::Qy2ConversionFailed, script.ParamValue);
  if (Qy2KeyIs(script, "Spacing")) ReadSpacing(script);
  else CopyParam(script);
  return true;
}

// Reorders a field's segments into name, type, kind, source and up to two arguments. "Price, NUM,
// 5" becomes Price, Float, Const, 5; without the 5 the kind is Prog, which a later Formula
// statement may change. A second word that fits no case leaves just the name.
TQyPersistent* TQy2Block::InitChild(TScript& script) {
  if (!Qy2KeyIs(script, "FIELD")) return nullptr;
  const std::vector<std::string>& s = script.Segments;
  const auto seg = [&](std::size_t i) { return i < s.size() ? s[i] : std::string(); };
  std::string name = seg(0), kind, type, source, first, second, text;
  if (s.size() <= 1) {
    kind = type = "None";
  } else if (s[1] == "Data") {
    kind = "Data", source = seg(2);
    type = Document().Data().ColumnType(source);
  } else if (FindWord(DataTypeWords(), s[1]) >= 0 || nocase::Equal(s[1], "NUM")) {
    type = nocase::Equal(s[1], "NUM") ? "Float" : DataTypeWords()[FindWord(DataTypeWords(), s[1])];
    if (s.size() == 2) kind = "Prog";
    else kind = "Const", source = seg(2);
  } else if (const int calc = FindWord(CalcModeWords(), s[1]); calc >= 0) {
    kind = "Calc", source = CalcModeWords()[calc];
    type = calc == cmDate || calc == cmTime || calc == cmNow ? "DateTime"
           : calc == cmTitle                                 ? "String"
                                                             : "Float";
    first = seg(2), second = seg(3);
    // Empty parts are dropped below, so a blank holds the first argument's place and the second is
    // not taken for it.
    if (first.empty() && !second.empty()) first = " ";
  }
  // Text constants depend on the language: they leave the Field line and go into a Value line
  // below it, under the current language.
  if (kind == "Const" && (type == "String" || type == "Memo" || type == "Image"))
    std::swap(text, source);
  std::vector<std::string> out{name};
  for (const std::string* part : {&type, &kind, &source, &first, &second})
    if (!part->empty()) out.push_back(*part);
  TMemScript& o = Out();
  o.SetLevel(2);
  o.WriteStrings("Field", out);
  if (!text.empty()) {
    o.SetLevel(3);
    o.WriteStrings("Value", {Document().CurrentLanguage, text});
  }
  o.SetLevel(3);
  auto field = std::make_unique<TQy2Field>(&Document());
  TQy2Field* result = field.get();
  Document().Adopt(std::move(field));
  return result;
}

// ----- Graphic blocks ---------------------------------------------------------------

bool TQy2GraphicBlock::AnalyseScriptParam(TScript& script) {
  TMemScript& o = Out();
  if (Qy2KeyIs(script, "GraphTitle")) {
    o.WriteStrings("Title", {Document().CurrentLanguage, script.SegmentAsString(0)});
  } else if (Qy2KeyIs(script, "GraphType")) {
    const int n = script.SegmentAsInteger(0);
    look_ = n == 2 || n == 13 || n == 14 || n == 21 ? "3D" : "2D";
    // A number not listed here keeps the chart type as it was, but its look becomes 2D.
    if (n == 1 || n == 2) chartType_ = 4;
    else if (n == 3) chartType_ = 2;
    else if (n == 6 || n == 13) chartType_ = 0;
    else if (n == 8 || n == 14) chartType_ = 1;
    else if (n == 9 || n == 21) chartType_ = 5;
  } else if (Qy2KeyIs(script, "Series")) {
    // Series are kept as ready-made Field values until Validate: "Y, Sales, Amount" becomes
    // "Amount, Float, Mirror, Sales, Amount". A statement without exactly three segments is
    // ignored.
    if (script.Segments.size() == 3) {
      const int k = script.SegmentItemIndex(0, {"XLabels", "Y"});
      const std::string& a = script.Segments[1];
      const std::string& b = script.Segments[2];
      if (k == 0) o.WriteString("XField", b);
      series_.push_back(b + ", " + (k == 0 ? "String" : "Float") + ", Mirror, " + a + ", " + b);
    }
  } else if (Qy2KeyIs(script, "LegendText")) {
    legends_.clear();
    const std::string text = script.SegmentAsString(0);
    // Splits at "~", keeping empty pieces, because a legend belongs to the series at the same
    // place.
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('~', start);
      legends_.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else if (Qy2KeyIs(script, "LegendPos")) {
    const int n = script.SegmentAsInteger(0);
    const char* pos = n == 1 || n == 7 || n == 8 ? "Right"
                      : n == 2                   ? "Top"
                      : n >= 3 && n <= 5         ? "Left"
                      : n == 6                   ? "Bottom"
                                                 : nullptr;
    if (pos) o.WriteString("Legend", pos);
  } else {
    static const char* const kDropped[] = {
        "Graphic",     "BackgroundStyle", "ColorData", "FontSize",     "LegendSize", "XAxisPos",
        "BottomTitle", "CurveOrder",      "CurveType", "LabelEvery",   "LabelStyle", "LineStats",
        "ThickLines",  "Foreground",      "NumSets",   "LabelYFormat", "FontStyle"};
    // These are consumed without output; further down, the base class would copy them.
    for (const char* word : kDropped)
      if (Qy2KeyIs(script, word)) return true;
    return TQy2Block::AnalyseScriptParam(script);
  }
  return true;
}

// Writes what was collected, since the statements that set type, look, series and legends may come
// in any order.
void TQy2GraphicBlock::Validate(TScript& script) {
  TMemScript& o = Out();
  o.SetLevel(2);
  o.WriteString("Type", kChartTypeWords[chartType_]);
  o.WriteString("Look", look_);
  o.WriteInteger("Depth", 20);
  o.WriteString("BackWallColor", "Silver");
  for (const char* flag : {"LegendShadow", "Axis", "Walls", "Grid"}) o.WriteInteger(flag, 1);
  for (std::size_t i = 0; i < series_.size(); ++i) {
    o.SetLevel(2);
    o.Line = o.Indent + "Field=" + series_[i];
    o.WriteRecord();
    o.Line.clear();
    o.SetLevel(3);
    if (i < legends_.size())
      o.WriteStrings("Description", {Document().CurrentLanguage, legends_[i]});
    o.WriteInteger("Width", 2);
    // Every series but the first is linked to the one before it, by the field name up to the first
    // comma.
    if (i > 0) o.WriteStrings("Link", {"Left", series_[i - 1].substr(0, series_[i - 1].find(','))});
  }
  o.SetLevel(2);
  TQyPersistent::Validate(script);
}

// ----- Fields -----------------------------------------------------------------------

bool TQy2Field::AnalyseScriptParam(TScript& script) {
  if (Qy2KeyIs(script, "Block") || Qy2KeyIs(script, "Field")) return false;
  TMemScript& o = Out();
  if (Qy2KeyIs(script, "Translation")) {
    o.WriteStrings("Value",
                   {Document().NewLanguage(script.SegmentAsString(0)), script.SegmentAsString(1)});
  } else if (Qy2KeyIs(script, "Formula")) {
    // Searched from the end, the first line with two tabs and Field= is the one this field wrote.
    // Its ending ", Prog" becomes ", Calc, Formula", since the field now has a formula; other
    // kinds stay as they are.
    for (auto it = o.Lines.rbegin(); it != o.Lines.rend(); ++it) {
      if (it->rfind("\t\tField=", 0) != 0) continue;
      const std::string prog = ", Prog";
      if (it->size() >= prog.size() &&
          it->compare(it->size() - prog.size(), prog.size(), prog) == 0)
        it->replace(it->size() - prog.size(), prog.size(), ", Calc, Formula");
      CopyParam(script);
      return true;
    }
  } else {
    CopyParam(script);
  }
  return true;
}

}  // namespace qy
