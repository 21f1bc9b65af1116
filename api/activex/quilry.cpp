// The report control's dispatcher: every member runs here in the guard.
// Arguments are checked first (handles against the class the member needs,
// enumerated values against their enumeration), then the member runs: by
// its own routine when it has one, else through the numbered property it
// shares with the flat library, else through the flat library's export of
// the same operation.
#include "api/activex/quilry.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "api/activex/values.h"
#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/property_table.h"
#include "api/flat/quillcore.h"
#include "env/data_params.h"
#include "lib/messages.h"
#include "report/model/fixed_blocks.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"

namespace qy::ocx {

namespace {

// A failure the flat library reported: its text is all that is left of it.
class EFlatFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs a flat export; a failure it reports is raised again here.
std::int32_t Flat(const std::function<std::int32_t()>& call) {
  // Drops a message left by an earlier call; without this it would be thrown below as the failure
  // of the present one.
  flat::TakeLastError();
  const std::int32_t result = call();
  // The export's result is not examined for failure: a non-empty error text is the one sign of it,
  // and any number returned without a text is passed on as valid.
  if (std::string text = flat::TakeLastError(); !text.empty()) throw EFlatFailure(text);
  return result;
}

// A text an export hands back in a buffer: asked for its size, then read.
QString FlatText(const std::function<std::int32_t(char*)>& call) {
  // The size includes the closing zero: for "abc" the first call gives 4, the second fills 4
  // bytes, and the resize to 3 removes the zero. A size of 1 or less means an empty text, so the
  // second call is skipped.
  const std::int32_t size = Flat([&] { return call(nullptr); });
  if (size <= 1) return {};
  std::string buffer(std::size_t(size), '\0');
  Flat([&] { return call(buffer.data()); });
  buffer.resize(std::size_t(size - 1));
  return QString::fromStdString(buffer);
}

std::string Utf8(const QVariant& v) { return v.toString().toStdString(); }
// The cut counts QString's UTF-16 units before the conversion, so the UTF-8 result can be longer
// than 255 bytes. Names go through here, while contents such as SQL, formats and field texts go
// through Utf8 uncut.
std::string Short(const QVariant& v) { return v.toString().left(255).toStdString(); }

// ----- Handle checks

template <typename T>
bool Is(const flat::TResolved& r) {
  // dynamic_cast also accepts derived classes, so a test for a base class lets its descendants
  // through. A handle without a report object, such as a parameter's, fails.
  return r.object && dynamic_cast<T*>(r.object);
}

// The class names of a member's object column and the test of each.
const std::map<std::string, std::function<bool(const flat::TResolved&)>>& ClassTests() {
  // The keys must match the spelling of the object column in the member table, because CheckObject
  // lets a class name that is not found here pass without a test.
  static const std::map<std::string, std::function<bool(const flat::TResolved&)>> tests = {
      {"field", Is<TReportField>},
      {"block", Is<TReportBlock>},
      {"float block", Is<TFloatBlock>},
      {"detail block", Is<TDetailBlock>},
      {"group block", Is<TGroupBlock>},
      {"group header block", Is<TGroupHeaderBlock>},
      {"column header block", Is<TColHeaderBlock>},
      {"page skip block", Is<TPageSkipBlock>},
      {"background block", Is<TBackgroundBlock>},
      {"graphic block", Is<TGraphicBlock>},
      {"element", Is<TReportElement>},
      {"passive field", Is<TReportPassiveField>},
      {"image field", Is<TReportImageField>},
      {"param", [](const flat::TResolved& r) { return r.param != nullptr; }},
      {"value holder",
       [](const flat::TResolved& r) { return Is<TReportField>(r) || r.param || r.dbField; }},
      {"field or column header block",
       [](const flat::TResolved& r) { return Is<TReportField>(r) || Is<TColHeaderBlock>(r); }},
      {"field or block",
       [](const flat::TResolved& r) { return Is<TReportField>(r) || Is<TReportBlock>(r); }},
  };
  return tests;
}

// Members whose row accepts several classes (or one narrower than its
// table's): a mismatch names no class.
const std::map<std::string, std::string>& ClassOverrides() {
  // These replace the class in the member's row. The member name is the key, so the override holds
  // for each kind of access to it.
  static const std::map<std::string, std::string> overrides = {
      {"BringToFront", "passive field"},
      {"SendToBack", "passive field"},
      {"ScaleMode", "image field"},
      {"EntryProps", "param"},
      {"GroupLevel", "field or column header block"},
      {"IsVisible", "field or block"},
      {"PosMode", "field or block"}};
  return overrides;
}

// A handle with neither an object, a parameter nor a database field behind it is reported as the
// component's class.
std::string ClassName(const flat::TResolved& r) {
  if (r.object) return flat::ClassNameOf(*r.object);
  if (r.param) return "TDataParam";
  if (r.dbField) return "TDbField";
  return "TQuillory";
}

// Checks that `handle` designates a live object of `component`'s report of
// the member's class: 0 or an unknown or stale handle raise 1120, another
// class 1046 with its name (empty for the members of several classes).
void CheckObject(const flat::TDllQuillory& component, std::int32_t handle, const TMember& m) {
  if (handle == 0) RaiseError(Msg::InvalidObjectHandle, "0");
  const flat::TResolved r = flat::Resolve(handle);
  // A live handle of another component is refused just like an unknown one, so a program with two
  // controls cannot mix their objects.
  if (r.kind == flat::THandleKind::None || r.component != &component)
    RaiseError(Msg::InvalidObjectHandle, std::to_string(handle));
  std::string klass = m.object;
  bool named = true;
  // An override changes both the class that is tested and the message: the mismatch then carries
  // an empty class name. A value holder, which several classes satisfy, gets the same treatment
  // below.
  if (auto o = ClassOverrides().find(m.name); o != ClassOverrides().end()) {
    klass = o->second;
    named = false;
  }
  if (klass == "value holder") named = false;
  auto test = ClassTests().find(klass);
  if (test == ClassTests().end() || test->second(r)) return;
  RaiseError(Msg::UnexpectedHandleClass, named ? ClassName(r) : std::string());
}

// ----- Enumerated values

void CheckEnumerated(const TMember& m, const std::string& enumeration, const QVariant& value) {
  const TEnumeration* e = FindEnumeration(enumeration);
  // An enumeration the tables do not know cannot be checked, so its value goes on to the member as
  // it is.
  if (!e) return;
  const int v = value.toInt();
  // 1 is the first generation's number of the preview: still accepted.
  if (enumeration == "enumOutputChannel" && v == 1) return;
  // The message shows the member and the refused number, for example "PageParity=9".
  if (!e->Has(v)) RaiseError(Msg::BadPropertyValue, std::string(m.name) + "=" + std::to_string(v));
}

// Runs before the member does anything, so a refused argument leaves the report unchanged. Only
// arguments that are both declared and given are looked at; the handlers read a missing one as an
// empty value through QVariantList::value.
void CheckArguments(const flat::TDllQuillory& c, const TMember& m, TInvokeKind kind,
                    const QVariantList& args) {
  const std::vector<TArgument> list = m.Arguments();
  for (std::size_t i = 0; i < list.size() && i < std::size_t(args.size()); ++i) {
    // Argument types starting with "enum" are names of enumerations and serve directly as the
    // lookup key.
    if (list[i].type.starts_with("enum")) CheckEnumerated(m, list[i].type, args[int(i)]);
    // The object argument of a member of an object; further handles are
    // the flat library's to check.
    if (i == 0 && list[i].type == "handle" && m.object[0]) {
      // Alignment reads 0 and MWidth, MHeight act on the document for no object.
      const std::int32_t h = args[0].toInt();
      const std::string name = m.name;
      // For these cases a zero handle means no object rather than a bad one. Writing Alignment is
      // not among them, so a write with 0 goes to CheckObject and fails.
      if (h == 0 &&
          ((name == "Alignment" && kind == kRead) || name == "MWidth" || name == "MHeight"))
        continue;
      CheckObject(c, h, m);
    }
  }
  // On a write the new value is the last argument, after any object handle or index, which is why
  // it is checked apart from the declared arguments.
  if (kind == kWrite && m.enumeration[0]) CheckEnumerated(m, m.enumeration, args.back());
}

// ----- Numbered properties

std::int32_t ToInt(const QVariant& v, TType type) {
  // Booleans are reduced to 1 or 0, the form the flat library's numeric properties use.
  if (type == TType::Boolean) return v.toBool() ? 1 : 0;
  return v.toInt();
}

// Reads or writes a member through its numbered property, on `handle`.
QVariant NumberedProperty(const TMember& m, std::int32_t handle, TInvokeKind kind,
                          const QVariant& value) {
  // The number alone decides the storage: below 100 the property is a text, from 100 on a 32-bit
  // number. A Double has no numeric form here and travels as text.
  const bool text = m.number < 100;
  if (kind == kRead) {
    if (text) {
      const QString s = QString::fromStdString(flat::GetTextProperty(handle, m.number));
      if (m.type == TType::Double) return s.isEmpty() ? 0.0 : s.toDouble();
      return s;
    }
    const std::int32_t v = flat::GetNumProperty(handle, m.number);
    if (m.type == TType::Boolean) return v != 0;
    return v;
  }
  if (text) {
    // Seventeen significant digits are enough to bring any double back unchanged; 0.1 travels as
    // 0.10000000000000001 and reads back as the same value.
    std::string s = m.type == TType::Double
                        ? QString::number(value.toDouble(), 'g', 17).toStdString()
                        : Utf8(value);
    flat::SetTextProperty(handle, m.number, s);
  } else {
    flat::SetNumProperty(handle, m.number, ToInt(value, m.type));
  }
  return {};
}

// ----- Members of their own

// The object a member's first argument designates, checked already.
template <typename T>
T& ObjectAt(const QVariantList& a) {
  // The cast is to a reference, so an object of the wrong class throws std::bad_cast, which Invoke
  // turns into an error. The pointer itself must not be null, which is what the check in
  // CheckArguments is for.
  return dynamic_cast<T&>(*flat::Resolve(a.value(0).toInt()).object);
}

// Each line ends in CR LF, the last one too. SplitLines adds no empty line for a closing break, so
// what one writes the other reads back unchanged.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Accepts CR LF, a lone CR or a lone LF, also mixed: "a\r\nb\n\nc" gives "a", "b", "" and "c". An
// empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // With no further break the end is the text's length, so the rest becomes the last line; the
    // step below then moves past the end and stops the loop.
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

using THandler = std::function<QVariant(TQuilry& q, flat::TDllQuillory& c, TInvokeKind kind,
                                        const QVariantList& a)>;

std::int32_t Id(flat::TDllQuillory& c) { return c.Id(); }

// A method of the component the flat library exports with no argument.
THandler Plain(std::int32_t (*call)(QyHandle)) {
  // The export's address is captured by value, so the handler stays valid in the static table
  // after this factory has returned.
  return [call](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
    return QVariant(Flat([&] { return call(Id(c)); }));
  };
}
// One with the component and a text.
THandler WithText(std::int32_t (*call)(QyHandle, QyText)) {
  return [call](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
    // The text is held in a named string because the export receives a bare pointer. Flat runs the
    // call before returning, so the string outlives its use.
    const std::string s = Short(a.value(0));
    return QVariant(Flat([&] { return call(Id(c), s.c_str()); }));
  };
}
// One with the object handle.
THandler OnObject(std::int32_t (*call)(QyHandle)) {
  return [call](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
    // The object's handle is enough: CheckArguments has already tied it to this component, so the
    // component is not passed.
    return QVariant(Flat([&] { return call(a.value(0).toInt()); }));
  };
}
THandler OnObjectText(std::int32_t (*call)(QyHandle, QyText)) {
  return [call](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
    // Not cut, unlike the text in WithText, since this factory also serves members that set a
    // field's whole text.
    const std::string s = Utf8(a.value(1));
    return QVariant(Flat([&] { return call(a.value(0).toInt(), s.c_str()); }));
  };
}
THandler OnObjectIndex(std::int32_t (*call)(QyHandle, std::int32_t)) {
  return [call](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
    return QVariant(Flat([&] { return call(a.value(0).toInt(), a.value(1).toInt()); }));
  };
}
THandler WithIndex(std::int32_t (*call)(QyHandle, std::int32_t)) {
  return [call](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
    return QVariant(Flat([&] { return call(Id(c), a.value(0).toInt()); }));
  };
}
// A run of the component under the report name it has.
THandler RunBy(std::int32_t (*call)(QyHandle, QyText)) {
  return [call](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
    // A null name makes the export use the report name the component already has. The number it
    // returns is dropped, because a failure arrives as an exception from Flat.
    Flat([&] { return call(Id(c), nullptr); });
    return QVariant();
  };
}
// A list the environment gives, created first when the process has none.
THandler EnvironmentText(std::int32_t (*call)(QyBuffer)) {
  return [call](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList&) {
    return QVariant(FlatText([&](char* b) { return call(b); }));
  };
}

// The channel as the interface numbers it: the engine's ordinal plus 1 from
// the printer on, so 0 and 1 both select the preview.
QVariant ChannelMember(TQuilry&, flat::TDllQuillory& c, TInvokeKind kind, const QVariantList& a) {
  // Reading maps ordinal 0 to 0, 1 to 2 and 2 to 3. Writing reverses it, with 0 and 1 both
  // becoming ordinal 0, so a written 1 reads back as 0.
  if (kind == kRead) {
    const int ordinal = int(c.Channel());
    return ordinal == 0 ? 0 : ordinal + 1;
  }
  const int v = a.value(0).toInt();
  c.SetChannel(std::uint8_t(v > 0 ? v - 1 : v));
  return {};
}

// A saved setting of the window control (texts cut, lists as lines).
THandler SettingMember(const QString& name) {
  // The name is copied into the handler, which lives in the static table for the rest of the
  // process.
  return [name](TQuilry& q, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
    if (kind == kRead) return q.Setting(name);
    q.SetSetting(name, a.value(0));
    return QVariant();
  };
}

// The table is built once, on the first member that runs, and shared by the controls of the
// process. That is why handlers receive the control and the component as arguments and capture
// neither. A name found here wins over the numbered property in Dispatch.
const std::map<std::string, THandler>& Handlers() {
  static const std::map<std::string, THandler> handlers = [] {
    std::map<std::string, THandler> h;
    h["Channel"] = ChannelMember;
    for (const QString& name : TOcxAncestor::SettingNames())
      if (name != "Channel") h[name.toStdString()] = SettingMember(name);
    // The six runs return an empty value; success shows only in the error state that Invoke
    // leaves.
    h["Run"] = RunBy(QyRun);
    h["Preview"] = RunBy(QyPreview);
    h["PrintReport"] = RunBy(QyPrint);
    h["Display"] = RunBy(QyDisplay);
    h["Publish"] = RunBy(QyPublish);
    h["Retouch"] = RunBy(QyRetouch);
    h["Abort"] = Plain(QyAbort);
    h["Stop"] = Plain(QyStop);
    h["EndBatch"] = Plain(QyEndBatch);
    h["ClosePreview"] = Plain(QyClosePreview);
    h["EnterParams"] = Plain(QyEnterParams);
    h["InitEmptyReport"] = Plain(QyInitEmptyReport);
    h["LoadDesignParams"] = Plain(QyLoadDesignParams);
    h["PipeOpen"] = Plain(QyPipeOpen);
    h["PipeAppend"] = Plain(QyPipeAppend);
    h["ResizePreviewWindow"] = Plain(QyResizePreviewWindow);
    h["PaintPreviewBox"] = Plain(QyPaintPreviewBox);
    h["ConvertFromQy2"] = Plain(QyConvertFromQy2);
    h["BlockCount"] = Plain(QyBlockCount);
    h["DetailBlock"] = Plain(QyDetailBlock);
    h["ColorCount"] = Plain(QyColorCount);
    h["DbFieldCount"] = Plain(QyDbFieldCount);
    h["ParamCount"] = Plain(QyParamCount);
    // Written out so that the result is a Boolean variant; Plain would hand the script a number.
    h["BatchActive"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
      return QVariant(Flat([&] { return QyBatchActive(Id(c)); }) != 0);
    };
    h["Blocks"] = WithIndex(QyBlocks);
    h["ColorValues"] = WithIndex(QyColorValues);
    h["DbFields"] = WithIndex(QyDbFields);
    h["Params"] = WithIndex(QyParams);
    h["PipeInit"] = WithIndex(QyPipeInit);
    h["SetOrientation"] = WithIndex(QySetOrientation);
    h["ClickPreviewTool"] = WithIndex(QyClickPreviewTool);
    for (const char* name :
         {"BlockByName", "FindBlock", "ParamByName", "FindParam", "FindBatchParam", "FindDbField",
          "ColorByName", "FindColor", "FindColorIndex", "FindFormatType"}) {
      // The names stand in both the loop's list and this map. A name added to the list alone makes
      // at() throw while the table is being built, on the first member call.
      static const std::map<std::string, std::int32_t (*)(QyHandle, QyText)> calls = {
          {"BlockByName", QyBlockByName},       {"FindBlock", QyFindBlock},
          {"ParamByName", QyParamByName},       {"FindParam", QyFindParam},
          {"FindBatchParam", QyFindBatchParam}, {"FindDbField", QyFindDbField},
          {"ColorByName", QyColorByName},       {"FindColor", QyFindColor},
          {"FindColorIndex", QyFindColorIndex}, {"FindFormatType", QyFindFormatType}};
      h[name] = WithText(calls.at(name));
    }
    h["RegisterLibrary"] = WithText(QyRegisterLibrary);
    h["BeginBatch"] = WithText(QyBeginBatch);
    h["SetBatchFilter"] = WithText(QySetBatchFilter);
    h["SelectPrinter"] = WithText(QySelectPrinter);
    h["CreateStandardBlock"] = WithText(QyCreateStandardBlock);
    h["CreateGraphicBlock"] = WithText(QyCreateGraphicBlock);
    h["CreateUserBlock"] = WithText(QyCreateUserBlock);
    h["InsertAfterCurrentBlock"] = WithText(QyInsertAfterCurrentBlock);
    h["InsertBeforeCurrentBlock"] = WithText(QyInsertBeforeCurrentBlock);
    h["PrintAfter"] = WithText(QyPrintAfter);
    h["PrintBefore"] = WithText(QyPrintBefore);
    h["DefineReportLanguage"] = WithText(QyDefineReportLanguage);
    h["UpdateDataWarehouse"] = WithText(QyUpdateDataWarehouse);
    h["EditReport"] = WithText(QyEditReport);
    // Block and field operations on the checked object.
    h["AdjustBounds"] = OnObject(QyAdjustBounds);
    h["AdjustHeight"] = OnObject(QyAdjustHeight);
    h["AdjustWidth"] = OnObject(QyAdjustWidth);
    h["CheckBounds"] = OnObject(QyCheckBounds);
    h["CheckMinimumHeight"] = OnObject(QyCheckMinimumHeight);
    h["CheckMinimumWidth"] = OnObject(QyCheckMinimumWidth);
    h["Cancel"] = OnObject(QyCancel);
    h["Delete"] = OnObject(QyDelete);
    h["FieldCount"] = OnObject(QyFieldCount);
    h["XField"] = OnObject(QyXField);
    h["YFieldCount"] = OnObject(QyYFieldCount);
    h["BringToFront"] = OnObject(QyBringToFront);
    h["SendToBack"] = OnObject(QySendToBack);
    h["ClearParams"] = OnObject(QyClearParams);
    h["Fields"] = OnObjectIndex(QyFields);
    h["YField"] = OnObjectIndex(QyYFields);
    h["SetXField"] = OnObjectIndex(QySetXField);
    h["SetMirror"] = OnObjectIndex(QySetMirror);
    h["SetNest"] = OnObjectIndex(QySetNest);
    h["FieldByName"] = OnObjectText(QyFieldByName);
    h["FindField"] = OnObjectText(QyFindField);
    h["AssignText"] = OnObjectText(QyAssignText);
    h["SetText"] = OnObjectText(QySetText);
    h["FitToLabel"] = OnObjectText(QyFitToLabel);
    h["ConfigureForLabel"] = OnObjectText(QyConfigureForLabel);
    // The handle is read into a local once, since FlatText calls the export twice, first for the
    // size and then for the text.
    h["GetText"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      const std::int32_t field = a.value(0).toInt();
      return QVariant(FlatText([&](char* b) { return QyGetText(field, b); }));
    };
    h["CreateReportField"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      const std::string name = Short(a.value(1));
      return QVariant(Flat([&] {
        return QyCreateReportField(a.value(0).toInt(), name.c_str(), a.value(2).toInt());
      }));
    };
    h["SetAnchor"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      return QVariant(Flat(
          [&] { return QySetAnchor(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toInt()); }));
    };
    h["SetLink"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      return QVariant(Flat(
          [&] { return QySetLink(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toInt()); }));
    };
    h["SetMasters"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      const std::int32_t left = a.value(1).toInt(), right = a.value(2).toInt();
      // A right master of 0 or one left out repeats the left one: 5 and 0 are sent as 5 and 5.
      return QVariant(
          Flat([&] { return QySetMasters(a.value(0).toInt(), left, right ? right : left); }));
    };
    h["AssignParam"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      // The parameter's name is cut at 255 characters, its value is passed whole.
      const std::string name = Short(a.value(1)), value = Utf8(a.value(2));
      return QVariant(
          Flat([&] { return QyAssignParam(a.value(0).toInt(), name.c_str(), value.c_str()); }));
    };
    h["PipeDefine"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string name = Short(a.value(0));
      return QVariant(Flat([&] { return QyPipeDefine(Id(c), name.c_str(), a.value(1).toInt()); }));
    };
    h["DefineGlossary"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string term = Short(a.value(0)), value = Utf8(a.value(1));
      return QVariant(Flat([&] { return QyDefineGlossary(Id(c), term.c_str(), value.c_str()); }));
    };
    h["DefineColor"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string name = Short(a.value(0));
      return QVariant(Flat([&] {
        // Each colour part keeps its low byte, so 300 becomes 44 and -1 becomes 255 instead of
        // being refused.
        return QyDefineColor(Id(c), name.c_str(), a.value(1).toInt() & 0xFF,
                             a.value(2).toInt() & 0xFF, a.value(3).toInt() & 0xFF);
      }));
    };
    h["Login"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string d = Short(a.value(0)), u = Short(a.value(1)), p = Short(a.value(2));
      return QVariant(Flat([&] { return QyLogin(Id(c), d.c_str(), u.c_str(), p.c_str()); }));
    };
    h["SetLoginParams"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string d = Short(a.value(0)), u = Short(a.value(1)), p = Short(a.value(2));
      return QVariant(
          Flat([&] { return QySetLoginParams(Id(c), d.c_str(), u.c_str(), p.c_str()); }));
    };
    h["DatabaseNames"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string connector = Short(a.value(0));
      return QVariant(
          FlatText([&](char* b) { return QyDatabaseNames(Id(c), connector.c_str(), b); }));
    };
    h["ModelNames"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
      return QVariant(FlatText([&](char* b) { return QyModelNames(Id(c), b); }));
    };
    h["PrinterNames"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::int32_t kind = a.value(0).toInt() & 0xFF;
      return QVariant(FlatText([&](char* b) { return QyPrinterNames(Id(c), kind, b); }));
    };
    h["RealFormat"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string format = Utf8(a.value(0));
      return QVariant(FlatText([&](char* b) { return QyRealFormat(Id(c), format.c_str(), b); }));
    };
    h["DefineFormat"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      // The argument list puts the number between the two texts: the name is argument 0, the
      // format argument 2.
      const std::string name = Short(a.value(0)), format = Utf8(a.value(2));
      return QVariant(Flat(
          [&] { return QyDefineFormat(Id(c), name.c_str(), a.value(1).toInt(), format.c_str()); }));
    };
    h["DefineSource"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      // The two texts are arguments 3 and 4 and may be left out; value() then gives an invalid
      // variant, which converts to an empty text.
      const std::string first = Short(a.value(3)), second = Short(a.value(4));
      return QVariant(Flat([&] {
        return QyDefineSource(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toInt(),
                              first.c_str(), second.c_str());
      }));
    };
    h["SetCalc"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      const std::string first = Short(a.value(2)), second = Short(a.value(3));
      return QVariant(Flat([&] {
        return QySetCalc(a.value(0).toInt(), a.value(1).toInt(), first.c_str(), second.c_str());
      }));
    };
    h["Translate"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      const std::string language = Short(a.value(1)), text = Utf8(a.value(2));
      return QVariant(
          Flat([&] { return QyTranslate(a.value(0).toInt(), language.c_str(), text.c_str()); }));
    };
    h["SetBorder"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      return QVariant(Flat([&] {
        return QySetBorder(a.value(0).toInt(), a.value(1).toInt(), a.value(2).toInt(),
                           a.value(3).toInt(), a.value(4).toInt(), a.value(5).toInt());
      }));
    };
    h["Send"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      // The first two texts go through whole and only the format is cut. The last argument is
      // reduced to 1 or 0, and is 0 when it is left out.
      const std::string to = Utf8(a.value(0)), text = Utf8(a.value(1)), format = Short(a.value(2));
      return QVariant(Flat([&] {
        return QySend(Id(c), nullptr, to.c_str(), text.c_str(), format.c_str(),
                      a.value(3).toBool() ? 1 : 0);
      }));
    };
    h["AddBatch"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string name = Short(a.value(0));
      return QVariant(Flat([&] {
        return QyAddBatch(Id(c), name.c_str(), a.value(1).toBool() ? 1 : 0,
                          a.value(2).toBool() ? 1 : 0, a.value(3).toInt());
      }));
    };
    h["SwitchDatabase"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string from = Short(a.value(0)), to = Short(a.value(1));
      return QVariant(Flat([&] { return QySwitchDatabase(Id(c), from.c_str(), to.c_str()); }));
    };
    // A connection the calling program holds, by its handle.
    const auto connection = [](std::int32_t (*call)(QyHandle, QyText, std::intptr_t)) {
      return [call](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
        const std::string database = Short(a.value(0));
        // The connection's handle is as wide as a pointer, so it is read as a 64-bit number; toInt
        // would lose the upper half on a 64-bit system.
        return QVariant(Flat(
            [&] { return call(Id(c), database.c_str(), std::intptr_t(a.value(1).toLongLong())); }));
      };
    };
    h["UseConnection"] = connection(QyUseConnection);
    h["SetConnection"] = connection(QySetConnection);
    h["SetPreviewWindow"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind,
                               const QVariantList& a) {
      return QVariant(Flat([&] {
        return QySetPreviewWindow(Id(c), a.value(0).toInt(), a.value(1).toBool() ? 1 : 0);
      }));
    };
    h["ShowPreviewTool"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      return QVariant(Flat([&] {
        return QyShowPreviewTool(Id(c), a.value(0).toInt(), a.value(1).toBool() ? 1 : 0);
      }));
    };
    h["SetPreviewBox"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      return QVariant(Flat([&] {
        return QySetPreviewBox(Id(c), a.value(0).toInt(), a.value(1).toInt(), a.value(2).toInt(),
                               a.value(3).toInt(), a.value(4).toInt());
      }));
    };
    // The designer on the control's report.
    h["Design"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
      // The designer export takes a report name rather than a component, so the qualified name is
      // fetched first and kept in a local for the length of the call.
      const std::string name = c.QualifiedReportName();
      return QVariant(Flat([&] { return QyDesign(name.c_str()); }));
    };
    h["FindGlossaryTermValue"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind,
                                    const QVariantList& a) {
      const std::string term = Short(a.value(0));
      return QVariant(
          FlatText([&](char* b) { return QyFindGlossaryTermValue(Id(c), term.c_str(), b); }));
    };
    // Pictures by descriptor, as the flat library takes them.
    h["AssignImage"] = OnObjectIndex(QyAssignImage);
    h["SetHandle"] = OnObjectIndex(QySetHandle);
    h["SetImageHandle"] = OnObjectIndex(QySetImageHandle);
    h["FindFormatValue"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string format = Short(a.value(0));
      return QVariant(
          FlatText([&](char* b) { return QyFindFormatValue(Id(c), format.c_str(), b); }));
    };
    h["DefineView"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::string name = Utf8(a.value(0)), text = Utf8(a.value(1)), sql = Utf8(a.value(2));
      return QVariant(
          Flat([&] { return QyDefineView(Id(c), name.c_str(), text.c_str(), sql.c_str()); }));
    };
    // A value of the current row, converted to its pipe field's type.
    h["PipeAssign"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList& a) {
      const std::int32_t index = a.value(0).toInt();
      // Asks the component for the field's type first, so a script's text or number is converted
      // before it is stored. The call goes straight to the component, so an error keeps its
      // number, whereas one passed through Flat is left with its text alone.
      c.PipeAssign(index, FromVariant(a.value(1), c.PipeFieldType(index)));
      return QVariant();
    };
    h["LinkedReportName"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
      const std::vector<TQuillory*>& linked = c.LinkedReports();
      // The last report in the list is the one named; with no linked report the answer is an empty
      // text, not an error.
      return QVariant(linked.empty()
                          ? QString()
                          : QString::fromStdString(linked.back()->QualifiedReportName()));
    };
    // Settings of an object kept as they are.
    h["IsRepeated"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      return QVariant(ObjectAt<TReportBlock>(a).GetIsRepeated());
    };
    // Two member names share one handler and therefore one flag: what is written through either is
    // read through both.
    h["MoveBlockStream"] = h["MovesCurrentPosition"] = [](TQuilry&, flat::TDllQuillory&,
                                                          TInvokeKind kind, const QVariantList& a) {
      TFloatBlock& block = ObjectAt<TFloatBlock>(a);
      if (kind == kRead) return QVariant(block.MovesCurrent);
      // On a write argument 0 is the block and argument 1 the new value, the layout that the other
      // object settings below use as well.
      block.MovesCurrent = a.value(1).toBool();
      return QVariant();
    };
    h["WantDistinctValues"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind kind,
                                 const QVariantList& a) {
      TReportField& field = ObjectAt<TReportField>(a);
      if (kind == kRead) return QVariant(field.WantDistinctValues());
      field.SetWantDistinctValues(a.value(1).toBool());
      return QVariant();
    };
    h["ScaleMode"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
      TReportImageField& field = ObjectAt<TReportImageField>(a);
      if (kind == kRead) return QVariant(int(field.GetScaleMode()));
      // Only the low byte is kept before the cast to the scale mode.
      field.SetScaleMode(TScaleMode(a.value(1).toInt() & 0xFF));
      return QVariant();
    };
    // A query parameter's entry properties, one "name=value" a line.
    h["EntryProps"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
      // ClassOverrides makes CheckObject demand a parameter for this member, so the pointer taken
      // from the resolved handle is set.
      TDataParam& param = *flat::Resolve(a.value(0).toInt()).param;
      if (kind == kRead) return QVariant(QString::fromStdString(JoinLines(param.Props)));
      // The whole list is replaced, not merged; writing an empty text removes the properties.
      param.Props = SplitLines(Utf8(a.value(1)));
      return QVariant();
    };
    h["Path"] = EnvironmentText(QyPath);
    h["LumideskPath"] = EnvironmentText(QyLumideskPath);
    h["ModelPath"] = EnvironmentText(QyModelPath);
    h["ItemCount"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      // A list is an ordinary text to the caller, and its items are counted from that text alone,
      // without the component. The property pages walk their lists through this member and Items.
      return QVariant(ItemCount(a.value(0).toString()));
    };
    h["Items"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind, const QVariantList& a) {
      return QVariant(Item(a.value(0).toString(), a.value(1).toInt()));
    };
    // Never fails: a report that does not read has no languages.
    h["ReportLanguages"] = [](TQuilry&, flat::TDllQuillory& c, TInvokeKind, const QVariantList&) {
      try {
        // The number comes from the member's own row in the table, so it is kept in one place. The
        // catch here stops a failure before it gets to Invoke, which leaves the control's error
        // state clear.
        const TMember& m = Members()[std::size_t(MemberIndex("ReportLanguages"))];
        return QVariant(QString::fromStdString(flat::GetTextProperty(c.Id(), m.number)));
      } catch (...) {
        return QVariant(QString());
      }
    };
    // Never fails, never changes anything.
    h["WantPublishDialog"] = [](TQuilry&, flat::TDllQuillory&, TInvokeKind kind,
                                const QVariantList&) {
      // Reads as false, and a write is accepted without effect, so programs that set it keep
      // running.
      return kind == kRead ? QVariant(false) : QVariant();
    };
    h["Enabled"] = [](TQuilry& q, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
      // isEnabled also depends on the parents: after true is written it still reads false while
      // the form around the control is disabled.
      if (kind == kRead) return QVariant(q.isEnabled());
      q.setEnabled(a.value(0).toBool());
      return QVariant();
    };
    h["Visible"] = [](TQuilry& q, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
      // isVisible is true only when the parents are shown too, so a control on a hidden form reads
      // false even after true was written.
      if (kind == kRead) return QVariant(q.isVisible());
      q.setVisible(a.value(0).toBool());
      return QVariant();
    };
    h["Cursor"] = [](TQuilry& q, flat::TDllQuillory&, TInvokeKind kind, const QVariantList& a) {
      if (kind == kRead) return QVariant(int(q.cursor().shape()));
      // Only the low 16 bits of the number are used as the cursor's shape.
      q.setCursor(Qt::CursorShape(a.value(0).toInt() & 0xFFFF));
      return QVariant();
    };
    return h;
  }();
  return handlers;
}

}  // namespace

// The base constructor has made the component by now, so its events can be connected before the
// program runs any member.
TQuilry::TQuilry(QWidget* parent) : TOcxAncestor(parent) { HookEvents(); }

TQuilry::~TQuilry() = default;

// The single guard around the members: nothing thrown in Dispatch leaves this function. The error
// state is cleared first, then holds the failure of this call, and a failed call returns an empty
// value, so callers have to look at the error rather than at the result.
QVariant TQuilry::Invoke(int member, TInvokeKind kind, const QVariantList& args) {
  error_ = {};
  // The member's number is used as an index without a range check; the caller must pass one that
  // exists in Members().
  const TMember& m = Members()[std::size_t(member)];
  try {
    return Dispatch(m, kind, args);
  } catch (const ECorvalenError& e) {
    // A failure without a help context uses its own number as one, so 1046 without a context is
    // reported with 1046 in both places.
    error_ = {true, e.what(), e.Number(), e.HelpContext() ? e.HelpContext() : e.Number(),
              kProgramId};
  } catch (const std::exception& e) {
    // Failures raised again by Flat end up here, with number and help context 0, because the flat
    // library hands over only their text.
    error_ = {true, e.what(), 0, 0, kProgramId};
  } catch (...) {
    error_ = {true, "Unknown failure", 0, 0, kProgramId};
  }
  return {};
}

// Tries the ways to run a member in a fixed order, the first match winning: its handler, its
// numbered property, a list read from a numbered text. The arguments are checked before any of
// them, since the handlers rely on valid handles.
QVariant TQuilry::Dispatch(const TMember& m, TInvokeKind kind, const QVariantList& args) {
  flat::TDllQuillory& c = Component();
  CheckArguments(c, m, kind, args);
  if (auto h = Handlers().find(m.name); h != Handlers().end())
    return h->second(*this, c, kind, args);
  // A number of 0 means that the member has no numbered property. Methods are kept out because
  // their arguments are not an object and a value; one without arguments can still be read below.
  if (m.number != 0 && m.access != TAccess::Method) {
    // The object's handle, else the component's own (0 for the document
    // members that act on the document without an object).
    std::int32_t handle = ComponentId();
    // A member of an object acts on the handle in its first argument. With 0 it stays on the
    // component itself, which is how MWidth and MHeight get to the document.
    if (m.Indexed() && args.value(0).toInt() != 0) handle = args.value(0).toInt();
    // Without this line the read would be sent to the component's own handle, which stands for the
    // document and not for a field.
    if (m.Indexed() && args.value(0).toInt() == 0 && std::string(m.name) == "Alignment") return 0;
    // On a write the value is the last argument whether or not a handle comes before it; a read
    // passes an empty one that is ignored.
    return NumberedProperty(m, handle, kind, kind == kWrite ? args.back() : QVariant());
  }
  // A list the component gives as one of its numbered texts.
  if (m.number != 0 && m.Arguments().empty()) return NumberedProperty(m, ComponentId(), kRead, {});
  // No return follows because RaiseError throws; Invoke turns it into the control's error with the
  // member's name in it.
  RaiseError(Msg::FeatureNotSupported, m.name);
}

// Connects the component's callbacks to the control's Qt signals. Report elements leave as
// handles, numbers as int and texts as QString. For events that expect an answer the values are
// copied into locals, sent, and copied back once the signal has returned.
void TQuilry::HookEvents() {
  flat::TDllQuillory& c = Component();
  // A program receives the same checked handle that the members accept, so it can pass it straight
  // back, for example to read the field or block that is being printed.
  const auto handle = [&c](TReportElement& e) { return flat::HandleOf(c, &e); };
  // Makes the callback for a signal whose only argument is the block's handle. The signal is
  // passed as a member pointer, so one lambda serves the plain block events.
  const auto block = [this, handle](void (TQuilry::*signal)(int)) {
    return [this, handle, signal](TReportElement& b) { emit(this->*signal)(handle(b)); };
  };
  c.OnBackground = block(&TQuilry::OnBackground);
  c.OnColHeader = block(&TQuilry::OnColHeader);
  // A run that counts its pages first goes over its rows twice: the
  // program hears of each row once, when it prints.
  c.OnDetail = [&c, detail = block(&TQuilry::OnDetail)](TReportElement& b) {
    // Only detail blocks have this test; the other block signals go out on whichever pass the
    // component raises them.
    if (c.PassState != 0) detail(b);
  };
  c.OnFirstPageBackground = block(&TQuilry::OnFirstPageBackground);
  c.OnFirstPageFooter = block(&TQuilry::OnFirstPageFooter);
  c.OnFirstPageHeader = block(&TQuilry::OnFirstPageHeader);
  c.OnGraphicBlock = block(&TQuilry::OnGraphicBlock);
  c.OnPageFooter = block(&TQuilry::OnPageFooter);
  c.OnPageHeader = block(&TQuilry::OnPageHeader);
  c.OnPageSkip = block(&TQuilry::OnPageSkip);
  c.OnUserBlock = block(&TQuilry::OnUserBlock);
  // Group events are written out because they carry a second argument, the group's level, widened
  // from a byte to int.
  c.OnGroupFooter = [this, handle](TReportElement& b, std::uint8_t level) {
    emit OnGroupFooter(handle(b), int(level));
  };
  c.OnGroupHeader = [this, handle](TReportElement& b, std::uint8_t level) {
    emit OnGroupHeader(handle(b), int(level));
  };
  c.OnStart = [this] { emit OnStart(); };
  c.OnOpen = [this] { emit OnOpen(); };
  c.OnEnd = [this] { emit OnEnd(); };
  c.OnDocumentClick = [this](std::int32_t buttons, long double x, long double y) {
    emit OnDocumentClick(buttons, Thousandths(x), Thousandths(y));
  };
  c.OnHyperlink = [this, handle](TReportElement& field, THyperlinkTarget& target) {
    // The target is copied into Qt types that a connected slot can change. What stands in them
    // after the emit is taken as the answer, so this needs slots that run directly; a queued one
    // would answer too late.
    int kind = target.Kind;
    QString link = QString::fromStdString(target.Hyperlink),
            connector = QString::fromStdString(target.ConnectorName),
            database = QString::fromStdString(target.DatabaseName),
            filter = QString::fromStdString(target.Filter),
            subTitle = QString::fromStdString(target.SubTitle);
    emit OnHyperlink(handle(field), kind, link, connector, database, filter, subTitle);
    // The kind is a byte in the target, so only the low eight bits of what the slot set are kept.
    target.Kind = std::uint8_t(kind & 0xFF);
    target.Hyperlink = link.toStdString();
    target.ConnectorName = connector.toStdString();
    target.DatabaseName = database.toStdString();
    target.Filter = filter.toStdString();
    target.SubTitle = subTitle.toStdString();
  };
  c.OnPipeAction = [this](TPipeAction action, bool& success) {
    // Starts from the component's own value, so with no slot connected, or one that leaves it
    // alone, the outcome does not change.
    bool value = success;
    emit OnPipeAction(int(action), value);
    success = value;
  };
  c.OnPipeRetrieve = [this](std::int32_t index, TValue& value) {
    QVariant v = ToVariant(value);
    emit OnPipeRetrieve(index, v);
    // The answer is converted to the type the value had before the event, so a slot may answer a
    // numeric field with a text. The type is read before the assignment replaces the value.
    value = FromVariant(v, value.Type());
  };
  c.OnSubReport = [this](const std::string& name, bool firstTime) {
    emit OnSubReport(QString::fromStdString(name), firstTime);
  };
}

}  // namespace qy::ocx
