/*
 * Implements the functions that report formulas can call, from page positions and block sizes to
 * SQL constants, parameters, messages and text files. A table indexed by function identifier gives
 * each its name and signature, from which TQyFunction builds its descriptor. When a formula runs,
 * Compute wraps the formula and segment position in a TReportCall, and ComputeReportFunction picks
 * the work by identifier. Results go into the call's own segment, and so do failures: exceptions
 * derived from std::exception are turned into segment errors there. ReportFunctionList adds the
 * descriptors to a base list.
 */
#include "report/run/formulas/report_functions.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "dataengine/engine/passes/computation_passes.h"
#include "env/data_cursor.h"
#include "env/data_params.h"
#include "env/formula/function_list.h"
#include "env/real_dataset.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui_service.h"
#include "report/model/field_files.h"
#include "report/model/report_field_kinds.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/formulas/report_queries.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"
#include "report/run/report_formula.h"

namespace qy {

namespace {

// The table is indexed directly by TQyFunctionID, so its rows must stay in the order of the enum.
// A row out of place would give one function's name and signature to another's code.
struct TQyFunctionEntry {
  const char* name;
  // One character per part: "860111" for DefineColor is category 8, result 6 and four arguments 0,
  // 1, 1, 1, which matches the one text and three numbers its case reads. An argument added here
  // must also be read in ComputeReportFunction.
  const char* code;  // "<category><result><arguments>"
  bool available;    // computed by the run
};

// In identifier order.
constexpr TQyFunctionEntry kReportFunctionTable[kReportFunctionCount] = {
    {"BlockHeight", "520", true},
    {"BlockWidth", "520", true},
    {"BlockX", "520", true},
    {"BlockY", "520", true},
    {"Channel", "51", true},
    {"Cm", "522", true},
    {"CurrentX", "52", true},
    {"CurrentY", "52", true},
    {"Height", "52", true},
    {"Inch", "522", true},
    {"LeftMargin", "52", true},
    {"LowerMargin", "92", true},
    {"ModelName", "50", true},
    {"PageNumber", "51", true},
    {"BlockExists", "540", true},
    {"ReportName", "50", true},
    {"ReportPath", "50", true},
    {"RightMargin", "52", true},
    {"RowIndex", "51", true},
    {"RowIndexInGroup", "51", true},
    {"UpperMargin", "92", true},
    {"WantBackground", "54", true},
    {"Width", "52", true},
    {"DefineColor", "860111", true},
    {"DefineFormat", "8600", true},
    {"DefineModel", "860", true},
    {"DefineReportLanguage", "860", true},
    {"DefineUserLanguage", "860", true},
    {"DefinePage", "862", true},
    {"DefineValue", "86007", true},
    {"BlockRepeated", "54", true},
    {"SqlExec", "860000", true},
    {"SqlLookUp", "570", true},
    {"InteractiveLinkSubtitle", "90", true},
    {"DefineBoolParam", "8604", true},
    {"DefineDateParam", "8603", true},
    {"DefineNumParam", "8602", true},
    {"DefineStrParam", "8600", true},
    {"RealPageNumber", "51", true},
    {"SqlQuotes", "200", true},
    {"SqlDate", "303", true},
    {"PublishReport", "960000", true},
    {"Message", "860", true},
    {"Question", "540", true},
    {"Nil", "86", true},
    {"LastPrintedValue", "5700", true},
    {"InWebSite", "54", true},
    {"CrosstabKeyValue", "50", true},
    {"SubTitle", "50", true},
    {"TruncateInfo", "921", true},
    {"WriteTextFile", "8600", true},
    {"TopMargin", "52", true},
    {"BottomMargin", "52", true},
    {"DatasetLimitationInfo", "521", true},
    {"CopyIndex", "51", true},
};

std::string ReportFunctionText(TQyFunctionID id) {
  // Cm has identifier 5, so its text is number 805.
  return LangStr(static_cast<std::uint16_t>(kFirstReportFunctionText + id));
}

// One call of a report function: its result segment, its arguments, and
// the report it runs in.
class TReportCall {
 public:
  TReportCall(TQyFormula& formula, int pos) : F(formula), Pos(pos) {}
  TQyFormula& F;
  const int Pos;

  // The result segment sits at Pos and the arguments follow it, so arguments count from 1 and A(0)
  // would be the result itself.
  TSegment& R() { return F.GetSegments(Pos); }
  TSegment& A(int k) { return F.GetSegments(Pos + k); }
  long double Num(int k) { return A(k).GetAsFloat(); }
  std::string Str(int k) { return A(k).GetAsString(); }
  void Number(long double x) { R().SetAsFloat(x); }
  void Text(std::string s) { R().SetAsString(std::move(s)); }
  void Boolean(bool b) { R().SetAsBoolean(b); }

  TReportDevice& Device() { return F.Device(); }
  TQuillory& Component() { return Device().Report(); }
  TDeviceReport& Report() {
    // Raising here spares the functions a null test; Compute turns the exception into an error on
    // the result.
    if (!Device().LoadedReport) RaiseError(Msg::BadFormulaFunctionCall, "Report");
    return *Device().LoadedReport;
  }
  TDocument& Doc() { return Report().Document(); }
  // Lengths on the page in the document's unit.
  long double X(std::int32_t px) { return Device().PXToX(px); }
  long double Y(std::int32_t py) { return Device().PYToY(py); }
  // The functions that define things do nothing while the report is shown
  // at design time.
  bool Designing() { return Component().DesignMode; }
  TDataEngine& Engine() {
    auto* data = dynamic_cast<TReportData*>(Report().Data);
    // Both a Data object of another class and one without data end here, so SQL constants and
    // truncation figures need open report data.
    if (!data || !data->HasData()) RaiseError(Msg::BadFormulaFunctionCall, "Data");
    return data->Engine();
  }
  // The cursor of the report's rows, whose SQL constants the report writes.
  TDataCursor& MainCursor() { return Engine().FinalDataset().MainCursor(); }
  // A figure of the data's last truncation (0 to 5; the others read 0).
  long double TruncateResult(long double n) {
    // The range is tested after rounding and before the narrowing to a byte, so 255.4 is passed on
    // as 255 while 256 or -1 gives 0.
    const long double rounded = std::nearbyint(n);
    return rounded < 0 || rounded > 255 ? 0 : qy::TruncateResult(Engine(), std::uint8_t(rounded));
  }
};

// A text as an SQL constant of the report's database: between its constant
// delimiters, a delimiter inside doubled so that the text stays one constant
// whatever it holds.
std::string SqlQuoted(const TDataCursor& cursor, const std::string& text) {
  // With ' as the delimiter, O'Brien becomes 'O''Brien'.
  const char delimiter = cursor.ConstDelimiter;
  std::string quoted(1, delimiter);
  for (char ch : text) {
    if (ch == delimiter) quoted += delimiter;
    quoted += ch;
  }
  return quoted + delimiter;
}

// A date as an SQL constant: in the database's date format and separator.
std::string SqlDate(const TDataCursor& cursor, TDateTime date) {
  // Starts from the internal settings, not the user's, so the constant does not change with the
  // user's date format. Only the separator, and the format if the cursor has one, come from the
  // database.
  TFormatSettings fs = TFormatSettings::Internal();
  fs.DateSeparator = cursor.DateSeparator;
  const std::string format = cursor.DateFormat.empty() ? fs.ShortDateFormat : cursor.DateFormat;
  return SqlQuoted(cursor, FormatDateTime(format, date, fs));
}

long double BlockGeometry(TReportCall& c, TQyFunctionID id) {
  const TReportBlock* block = c.Report().FindBlock(c.Str(1));
  // An unknown block measures 0 and raises no error; BlockExists tells the two cases apart.
  if (!block) return 0;
  switch (id) {
    case qfBlockHeight: return block->GetHeight();
    case qfBlockWidth: return block->GetWidth();
    case qfBlockX: return block->GetX();
    // Stands for qfBlockY, the only other identifier the caller passes.
    default: return block->GetY();
  }
}

std::uint8_t ColorLevel(long double level) {
  // Clamping comes before the cast because converting an out-of-range floating value to a byte is
  // undefined: 300 becomes 255 and -5 becomes 0.
  return static_cast<std::uint8_t>(std::clamp<long double>(std::nearbyint(level), 0, 255));
}

// Common parameters defined by a formula for the run.
void DefineParam(TReportCall& c, TQyFunctionID id) {
  // Every branch goes through FindOrCreateCommonParam, so defining the same name again overwrites
  // the value of the existing parameter, and a name taken by a report or global parameter raises.
  const std::string name = c.Str(1);
  switch (id) {
    case qfDefineBoolParam:
      c.F.FindOrCreateCommonParam(name, dtBoolean).SetAsBoolean(c.A(2).GetAsBoolean());
      break;
    case qfDefineDateParam:
      c.F.FindOrCreateCommonParam(name, dtDateTime).SetAsDateTime(double(c.Num(2)));
      break;
    case qfDefineNumParam: c.F.FindOrCreateCommonParam(name, dtFloat).SetAsFloat(c.Num(2)); break;
    default: c.F.FindOrCreateCommonParam(name, dtString).SetAsString(c.Str(2)); break;
  }
}

// A constant or program-fed field of a block takes a value of its type.
void DefineValue(TReportCall& c) {
  TReportBlock& block = c.Report().BlockByName(c.Str(1));
  // Casting to a reference throws std::bad_cast when the field is not a TReportField, and Compute
  // reports that as a failed call.
  auto& field = dynamic_cast<TReportField&>(block.FieldByName(c.Str(2)));
  const TDataType type = field.GetDataType();
  // Integer and date-time fields are checked as floats because their values are read as numbers
  // below. The check precedes the source test, so it applies even to a field that is then left
  // unchanged.
  c.A(3).CheckType(type == dtInteger || type == dtDateTime ? dtFloat : type, &c.R());
  // Fields from other sources keep their value, and no error is raised.
  if (field.SourceKind() != srConst && field.SourceKind() != srProg) return;
  if (auto* number = dynamic_cast<TReportNumField*>(&field)) number->DefineValue(c.Num(3));
  else if (auto* flag = dynamic_cast<TReportBooleanField*>(&field))
    flag->Value = c.A(3).GetAsBoolean();
  else if (type == dtString) field.SetAsString(c.Str(3));
}

// The value the field printed last, typed like the field.
void LastPrintedValue(TReportCall& c) {
  TReportBlock& block = c.Report().BlockByName(c.Str(1));
  auto& field = dynamic_cast<TReportField&>(block.FieldByName(c.Str(2)));
  TSegment& r = c.R();
  if (auto* number = dynamic_cast<TReportNumField*>(&field)) {
    // Date-time fields take this branch too; the field's own type is put on the segment so that a
    // date is not taken for a plain number.
    r.Type = field.GetDataType();
    return c.Number(number->LastPrintedValue);
  }
  if (auto* flag = dynamic_cast<TReportBooleanField*>(&field)) {
    r.Type = dtBoolean;
    return c.Boolean(flag->LastPrintedValue);
  }
  // Both tests are needed: a string field class whose data type is not dtString falls through to
  // the error.
  if (auto* text = dynamic_cast<TReportStringField*>(&field);
      text && field.GetDataType() == dtString) {
    r.Type = dtString;
    return c.Text(text->LastPrintedValue());
  }
  RaiseError(Msg::BadFieldType, field.Name());
}

// The text's lines, each ended by CR LF, saved to the file (in the report's
// folder when the name has none; a web site's run writes inside its
// report's folders only); the saved text is the result.
void WriteTextFile(TReportCall& c) {
  std::string text;
  // Each line gets its own ending, so the last one is terminated as well: the lines "a" and "b"
  // are saved as "a\r\nb\r\n".
  for (const std::string& line : SplitLines(c.Str(1))) text += line + "\r\n";
  const std::string name = c.Str(2);
  std::string file = name;
  // Only a bare name such as "out.txt" is put in the report's folder; "sub/out.txt" already has a
  // parent path and is left as it is.
  if (!std::filesystem::path(file).has_parent_path())
    file = (std::filesystem::path(c.Component().ReportDir) / file).string();
  // Must run after the folder is added, so that the rules are applied to the path that will be
  // opened. The name as the formula gave it goes along as the second argument.
  file = ConfineFieldFile(file, name, c.Device().FileRules());
  // A link another user planted is not followed, be it the file's or one
  // of its folders' (the tree's link rule).
  UniqueFd fd(
      paths::OpenFollowingTrustedLinks(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  // Closing is checked as well, since some file systems report a failed write only then.
  if (!fd.IsOpen() || !WriteAll(fd.Get(), text) || !fd.Close())
    RaiseError(Msg::CantCreateFile, file);
  c.Text(text);
}

// The first value of the query, typed like its column.
void LookUp(TReportCall& c) {
  // The lookup belongs to the formula, so asking for the same query text again is answered from
  // its last result without running it.
  const TValue value = c.F.Lookup().Value(c.F, c.Str(1));
  TSegment& r = c.R();
  // Integers are returned as floats, since numbers are written to the segment with SetAsFloat.
  r.Type = value.Type() == dtInteger ? dtFloat : value.Type();
  switch (r.Type) {
    case dtFloat:
    // A null, including the one given for a query without rows, becomes 0 here, false for yes/no
    // values and an empty text otherwise.
    case dtDateTime: return c.Number(value.IsNull() ? 0 : value.AsFloat());
    case dtBoolean: return c.Boolean(!value.IsNull() && value.AsBoolean());
    default: return c.Text(value.IsNull() ? std::string() : value.AsText());
  }
}

void ComputeReportFunction(TReportCall& c, TQyFunctionID id) {
  TReportDevice& device = c.Device();
  // This first switch handles what also works at design time, including the parameter definitions.
  // An identifier without a case here breaks out to the design check and the second switch.
  switch (id) {
    case qfBlockHeight:
    case qfBlockWidth:
    case qfBlockX:
    case qfBlockY: return c.Number(BlockGeometry(c, id));
    case qfBlockExists: return c.Boolean(c.Report().FindBlock(c.Str(1)) != nullptr);
    case qfChannel: return c.Number(static_cast<int>(c.Component().Channel()));
    case qfCm: return c.Number(c.Doc().CmToUnit(c.Num(1)));
    // The document converts from centimetres only, so inches are turned into them first: 2 inches
    // go in as 5.08.
    case qfInch: return c.Number(c.Doc().CmToUnit(c.Num(1) * 2.54L));
    case qfCurrentX: return c.Number(c.X(device.CurrentX));
    case qfCurrentY: return c.Number(c.Y(device.CurrentY));
    case qfHeight: return c.Number(c.Doc().GetPaperHeight());
    case qfWidth: return c.Number(c.Doc().GetPaperWidth());
    case qfLeftMargin: return c.Number(c.X(c.Doc().PLeftMargin));
    case qfRightMargin: return c.Number(c.X(c.Doc().PRightMargin));
    // UpperMargin and TopMargin are two names for one value, as are LowerMargin and BottomMargin.
    // Margins are kept in pixels and converted, unlike the paper size above.
    case qfUpperMargin:
    case qfTopMargin: return c.Number(c.Y(c.Doc().PTopMargin));
    case qfLowerMargin:
    case qfBottomMargin: return c.Number(c.Y(c.Doc().PBottomMargin));
    case qfModelName: return c.Text(c.Component().ModelName());
    case qfReportName: return c.Text(c.Component().ReportName());
    case qfReportPath: return c.Text(c.Component().ReportDir);
    case qfPageNumber: return c.Number(device.PageNumber);
    case qfRealPageNumber: return c.Number(device.PagesStarted);
    case qfRowIndex: return c.Number(device.RowIndex);
    case qfRowIndexInGroup: return c.Number(device.GroupRowCount);
    case qfWantBackground: return c.Boolean(c.Component().WantBackground);
    // A formula without a block gets false.
    case qfBlockRepeated: return c.Boolean(c.F.Block && c.F.Block->GetIsRepeated());
    case qfInteractiveLinkSubtitle:
    case qfSubTitle: return c.Text(c.Doc().SubTitle.GetValue());
    case qfInWebSite: return c.Boolean(false);
    // The argument is already evaluated by its own segments; nothing is left to do and no result
    // is set.
    case qfNil: return;
    case qfCrosstabKeyValue: return c.Text(device.CrosstabValue(device.CrosstabColumn));
    case qfTruncateInfo:
    case qfDatasetLimitationInfo: return c.Number(c.TruncateResult(c.Num(1)));
    case qfSqlLookUp: return LookUp(c);
    case qfSqlQuotes: return c.Text(SqlQuoted(c.MainCursor(), c.Str(1)));
    case qfSqlDate: return c.Text(SqlDate(c.MainCursor(), double(c.Num(1))));
    case qfCopyIndex: return c.Number(c.Component().PassState);
    // Only a preview has someone to tell or ask; elsewhere the answer is yes.
    case qfMessage:
      if (c.Component().Channel() == chPreview) CustomMsg(c.Str(1), MB_OK | MB_ICONINFORMATION);
      return;
    case qfQuestion:
      // The channel is tested first, so outside a preview no dialog opens and an unattended run
      // does not wait for an answer.
      return c.Boolean(c.Component().Channel() != chPreview ||
                       CustomMsg(c.Str(1), MB_YESNO | MB_ICONQUESTION) == IDYES);
    case qfDefineBoolParam:
    case qfDefineDateParam:
    case qfDefineNumParam:
    case qfDefineStrParam: return DefineParam(c, id);
    case qfLastPrintedValue: return LastPrintedValue(c);
    default: break;
  }
  // At design time the call ends here without setting a result. A new function that changes the
  // report or acts outside it belongs in the switch below to get this protection.
  if (c.Designing()) return;
  switch (id) {
    case qfDefineColor:
      return c.Doc().DefineColor(c.Str(1), ColorLevel(c.Num(2)), ColorLevel(c.Num(3)),
                                 ColorLevel(c.Num(4)));
    case qfDefineFormat:
      // An empty format is ignored, as are empty model and language names below, so such a call
      // keeps the current setting.
      if (const std::string format = c.Str(2); !format.empty())
        c.Doc().DefineFormat(c.Str(1), dtString, format);
      return;
    case qfDefineModel:
      if (const std::string name = c.Str(1); !name.empty()) c.Component().SetModelName(name);
      return;
    case qfDefineUserLanguage:
      if (const std::string language = c.Str(1); !language.empty())
        c.Component().SetUserLanguage(language);
      return;
    case qfDefineReportLanguage:
      if (const std::string language = c.Str(1); !language.empty())
        c.Component().SetReportLanguage(language);
      return;
    case qfSqlExec: return ReportSqlExec(c.F, c.Str(1), c.Str(2), c.Str(3), c.Str(4));
    case qfPublishReport:
      return c.Component().RequestPublication(c.Str(1), c.Str(2), c.Str(3), c.Str(4));
    case qfDefinePage:
      // Only PageNumber is set; RealPageNumber reads PagesStarted and is not affected. Under the
      // default rounding mode halves go to the even number, so 2.5 gives page 2.
      device.PageNumber = static_cast<std::int32_t>(std::nearbyint(c.Num(1)));
      return;
    case qfDefineValue: return DefineValue(c);
    case qfWriteTextFile: return WriteTextFile(c);
    // An identifier that has a table entry but no case in either switch is reported as a bad call
    // instead of silently doing nothing.
    default: RaiseError(Msg::BadFormulaFunctionCall, kReportFunctionTable[id].name);
  }
}

}  // namespace

TQyFunction::TQyFunction(TQyFunctionID id) : ID(id) {
  Name = kReportFunctionTable[id].name;
  // The first character is the category digit; the rest, result and arguments, goes to
  // SetSignature. For Cm, "522" gives category 5 and signature "22".
  const std::string_view code = kReportFunctionTable[id].code;
  Category = static_cast<std::uint8_t>(code[0] - '0');
  SetSignature(code.substr(1));
}

// A new function that acts outside the formula must be added here unless the base class already
// answers true for it.
bool TQyFunction::HasSideEffects() const {
  switch (ID) {
    case qfSqlExec:
    case qfPublishReport:
    case qfMessage:
    case qfQuestion:
    case qfWriteTextFile: return true;
    default: return TFunction::HasSideEffects();
  }
}

bool TQyFunction::Available(TQyFunctionID id) { return kReportFunctionTable[id].available; }

std::string TQyFunction::Description() const {
  const std::string text = ReportFunctionText(ID);
  // The library text holds the description, then the argument names, split at the first semicolon:
  // "A;B;C" gives "A" here and "B;C" in ArgNames. Without a semicolon the whole text is the
  // description.
  return text.substr(0, text.find(';'));
}

std::string TQyFunction::ArgNames() const {
  const std::string text = ReportFunctionText(ID);
  const auto semicolon = text.find(';');
  return semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
}

void TQyFunction::Compute(TCustomFormula& formula, int pos) const {
  auto* report = dynamic_cast<TQyFormula*>(&formula);
  try {
    // Raised inside the try, so a call from another kind of formula also ends as an error on its
    // segment.
    if (!report) RaiseError(Msg::BadFormulaFunctionCall, Name);
    TReportCall call(*report, pos);
    ComputeReportFunction(call, ID);
  } catch (const ECorvalenError& e) {
    // The segment is fetched from the formula again, because the TReportCall no longer exists once
    // its try block is left.
    TSegment& r = formula.GetSegments(pos);
    r.SetAsFloat(1);
    // A file the function could not write is its error as it stands.
    if (ID == qfWriteTextFile) r.SetOwnError(e.Number(), e.Detail());
    else r.SetError(Msg::BadFormulaFunctionCall, Name + "\r\n[" + e.what() + "]");
  } catch (const std::exception&) {
    TSegment& r = formula.GetSegments(pos);
    // Standard exceptions, such as the bad_cast from a wrong field class, are reported with the
    // function's name only; their text is not shown.
    r.SetAsFloat(1);
    r.SetError(Msg::BadFormulaFunctionCall, Name);
  }
}

std::unique_ptr<const TFunctionList> ReportFunctionList(const TFunctionList& base) {
  // The descriptors never change: every report formula shares them.
  static const std::vector<std::shared_ptr<const TFunction>> functions = [] {
    std::vector<std::shared_ptr<const TFunction>> list;
    // Walking the identifiers in order keeps the descriptors in table order; entries marked
    // unavailable are left out.
    for (int id = 0; id < kReportFunctionCount; ++id)
      if (TQyFunction::Available(TQyFunctionID(id)))
        list.push_back(std::make_shared<TQyFunction>(TQyFunctionID(id)));
    return list;
  }();
  // Only the descriptors are shared. The combined list is made anew on each call and belongs to
  // the caller.
  return TFunctionList::Extend(base, functions);
}

}  // namespace qy
