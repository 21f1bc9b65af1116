/*
 * Reads and writes the numbered properties of a report through plain integer handles, as text or
 * as a 32-bit number. KindPath resolves a handle, fills a TTarget with what it reaches and gives
 * the kinds to try in order; FindRow takes the first table row that fits number and kind, and that
 * row's function does the reading or writing. Numeric values also pass through ToCaller or
 * FromCaller, which scale or mask them by the row's form. The target must be filled before a row
 * runs, since the row functions use its pointers without checks. The same two tables feed the
 * listing functions at the end.
 */
#include "api/flat/property_table.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "dataengine/engine/data_engine.h"
#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "output/page/emf_writer.h"
#include "output/pdf/pdf_types.h"
#include "output/printer/graphic_printer.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/printers/print_system.h"
#include "report/model/document.h"
#include "report/model/fixed_blocks.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"
#include "viewer/preview_device.h"

namespace qy::flat {

namespace {

// What one handle reaches, the page found only when a row needs it.
struct TTarget {
  // Set by KindPath for every handle it accepts, not just for a component's own, so any row may go
  // through it to the report, its data or its output device.
  TDllQuillory* c = nullptr;
  TReportObject* object = nullptr;  // the report object of an object handle
  // Null unless the handle names a data parameter; the rows of kind pkParam use it unchecked,
  // which holds because KindPath gives that kind along with this pointer.
  TDataParam* param = nullptr;
  // Filled for reading alone: KindPath turns a database field's handle away when a property is to
  // be written.
  TDbField* dbField = nullptr;
  // Stays null for a component handle until Page() is called, but is set at once when the handle
  // names a document, so that Page() then means that very document.
  TDocument* page = nullptr;
  // The document is looked up through LoadedReport() on first use and kept for the rest of this
  // one property access. A row that stays with the component's own settings therefore doesn't ask
  // for a loaded report.
  TDocument& Page() {
    if (!page) page = &c->LoadedReport().Document();
    return *page;
  }
  // A component handle has no report object, so the properties shared by all objects, such as font
  // and pen, then act on the page. This is what makes the kind pkObject work at the end of a
  // component's path.
  TReportObject& Object() { return object ? *object : Page(); }
  // This cast and the three below are unchecked. They hold because a row is chosen by a kind from
  // KindPath, which gives that kind after testing the class of the object. A row whose kinds are
  // wider than the accessor it calls would read the wrong type.
  TReportElement& Element() { return *static_cast<TReportElement*>(object); }
  TReportBlock& Block() { return *static_cast<TReportBlock*>(object); }
  TFloatBlock& FloatBlock() { return *static_cast<TFloatBlock*>(object); }
  TReportField& Field() { return *static_cast<TReportField*>(object); }
  // The device of the object or page itself, used by the rows to turn pixels into lengths and
  // back. It is not the device the report is being output to, which OutputDevice() gives.
  TModelDevice& Device() { return *Object().Device(); }
  // The component's current output device; a report must be loaded.
  TReportDevice& OutputDevice() {
    // HeldReport() is tested in place of calling LoadedReport(), so asking for a run-time value
    // such as the page number fails with an error when no report is held, rather than going
    // through the loading call.
    if (!c->HeldReport()) RaiseError(Msg::MissingReportName, "Device");
    return *c->CurrentDevice();
  }
};

using TTextGet = std::string (*)(TTarget&);
using TTextSet = void (*)(TTarget&, const std::string&);
using TNumGet = long double (*)(TTarget&);
using TNumSet = void (*)(TTarget&, long double);

// One text property for one or more kinds of handle. A number may have several rows, as 4 has for
// fields, parameters and database fields, and the kind then picks between them.
struct TTextRow {
  std::int32_t number;
  // Not used in look-up, which goes by number and kind; it is handed out by TextPropertyAt for
  // listing.
  const char* name;
  // A bit mask of the kinds the row serves, tested with & in FindRow, so one row can cover several
  // kinds.
  std::uint16_t kinds;
  TTextGet get;
  // Null marks a property that can't be written for these kinds; SetTextProperty then fails with
  // BadPropertyId before anything is changed.
  TTextSet set;
};
// The numeric counterpart of TTextRow. Its functions work in long double, which holds every 32-bit
// integer exactly and leaves room for fractions of a length.
struct TNumRow {
  std::int32_t number;
  const char* name;
  std::uint16_t kinds;
  // Says how the value crosses to the caller, and so must fit what the functions deal in. A length
  // marked Px would lose its fraction, and a pixel count marked Mm would reach the caller a
  // thousand times too large.
  TForm form;
  // Gives the value in the program's own terms, before ToCaller. A row may adjust it first: 180
  // and 182 give no position below -1, and 188 gives a scale of 1.5 as 150.
  TNumGet get;
  // Receives the value after FromCaller. Several setters fold it into the range of their
  // enumeration: for 176 the value 4 becomes 4 % 3 = 1. Null means read-only, as in the text rows.
  TNumSet set;
};

// Every line gets a line end, the last one too, so {"a", "b"} becomes "a\r\nb\r\n" and an empty
// list becomes empty text. SplitLines turns this back into the same list as long as no item holds
// a line break itself.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Takes CR LF, a lone LF or a lone CR as one line end, so text from any platform splits alike. A
// final line end adds no empty item: "a\r\n" gives one line, while "a\n\nb" gives "a", "" and "b".
// Empty text gives an empty list.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    // The last line may lack a line end; taking the end of the text in its place lets the same
    // code store it and then stop the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    // The order of the two tests matters: CR first and then LF takes a CR LF pair as one break.
    // Tested the other way round, the LF of each pair would be left over and count as an empty
    // line.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// Picks the number format at each call, so a change of the InternalNumberFormat flag or of the
// user's format takes effect with the next property read or written.
const TFormatSettings& NumberText() {
  static const TFormatSettings internal = TFormatSettings::Internal();
  // Without an environment there is no user format to return, so the internal one also serves as
  // the fallback. This test must come before the line below, which goes through Env.
  if (InternalNumberFormat || !Process().Env) return internal;
  return Process().Env->UserFormat;
}

// Shares its format settings with TextFloat, so a number read as text can be written back under
// the same settings. With a decimal comma in the user's format, both directions use the comma.
std::string FloatText(long double v) { return FloatToStrGeneral(v, NumberText()); }
long double TextFloat(const std::string& text) { return NewStrToFloat(text, NumberText()); }

// Reports that the number exists but not for this handle or this direction. Being marked as not
// returning, it lets OnlyFor, Background and the four entry points end or go on without a value
// for the failed case.
[[noreturn]] void NotThisKind(std::int32_t number) {
  RaiseError(Msg::BadPropertyId, std::to_string(number));
}

// The float block of one subclass a number needs; other float blocks: 1122.
template <typename T>
T& OnlyFor(TTarget& t, std::int32_t number) {
  // A cast of a null pointer gives null, so a target without an object also ends in the error
  // below.
  if (auto* b = dynamic_cast<T*>(t.object)) return *b;
  NotThisKind(number);
}
// Used by the rows for AutoLoop and StartLabel, which belong to every float block by kind but need
// a detail block; the number is passed on just for the error text.
TDetailBlock& Detail(TTarget& t, std::int32_t number) { return OnlyFor<TDetailBlock>(t, number); }

// A float block of one subclass; others fail with 1046 and their class.
template <typename T>
T& Only(TTarget& t) {
  // Unlike OnlyFor, a failure here names the class of the object instead of the property number.
  // The object must be present, as the error text reads it; the rows that call this are of kind
  // pkFloatBlock, for which KindPath has set it.
  if (auto* b = dynamic_cast<T*>(t.object)) return *b;
  RaiseError(Msg::UnexpectedHandleClass, ClassNameOf(*t.object));
}

// Finds the parameter by its address, not by name, among the component's common parameters. The
// first one is 0, and a parameter that is not in that list gives -1.
std::int32_t ParamIndex(TTarget& t) {
  TDataParams& params = t.c->CommonParams();
  for (int i = 0; i < params.Count(); ++i)
    if (params.GetParam(i) == t.param) return i;
  return -1;
}

// Gives the class error of Only. The reading of 15 uses this, while its writing uses OnlyFor, so
// the same wrong block fails with a different error in each direction.
TGraphicBlock& Graphic(TTarget& t) { return Only<TGraphicBlock>(t); }

// The range is tested before the block, so a bad value on a block of another class is reported as
// a bad value. The test is made on the unconverted number, as a cast to TGraphicType would no
// longer show that it was out of range.
void SetGraphicType(TTarget& t, long double v) {
  // The row's form is Ordinal, so the value has been cut to its low byte by now: a caller's -1
  // arrives as 255, and the error text shows 255.
  if (v < int(grLine) || v > int(grPoint)) RaiseError(Msg::BadPropertyValue, FloatText(v));
  Graphic(t).GraphicType = TGraphicType(int(v));
}

// The X field is a field of the same report; a handle that designates none,
// or a field SetXField refuses, is an invalid handle (1120).
void SetXFieldOf(TTarget& t, long double v) {
  // Taken first, so that a block of the wrong class is reported as such before the handle of the
  // field is looked at.
  TGraphicBlock& g = Graphic(t);
  // The handle travelled as a long double like all numeric values. The way back is exact, since
  // each 32-bit integer fits it without rounding.
  const TResolved r = Resolve(std::int32_t(v));
  auto* field = dynamic_cast<TReportField*>(r.object);
  // The component is compared as well as the class: a field of another component's report is a
  // valid handle but must not be tied to this graphic.
  if (r.component != t.c || !field) RaiseError(Msg::InvalidObjectHandle, FloatText(v));
  try {
    g.SetXField(field);
  } catch (const ECorvalenError&) {
    // A refusal by SetXField is turned into the same error as an unknown handle, so the caller has
    // one case to handle and sees the value it passed.
    RaiseError(Msg::InvalidObjectHandle, FloatText(v));
  }
}

// The engine of the loaded report, when it has data.
// The data engine of the report, read from its file when none is held (as
// the report's other design values are); none for a report without data.
TDataEngine* Engine(TTarget& t) {
  // Called for its effect, with the result dropped: the report has to be loaded before the
  // component is asked for its engine on the next line. Without this call, a property read before
  // the first run could find no engine.
  t.c->LoadedReport();
  return t.c->ReportEngine();
}
// Two places can hold the name. The one from GetDesignConnectorName wins when it isn't empty, else
// the engine's member is used; a report without an engine reads as empty text rather than failing.
std::string DesignConnector(TTarget& t) {
  TDataEngine* e = Engine(t);
  if (!e) return {};
  const std::string loaded = e->GetDesignConnectorName();
  return loaded.empty() ? e->DesignConnectorName : loaded;
}
// Follows the same rule as DesignConnector, for the database name: the method's answer first, the
// engine's member when that is empty, and empty text without an engine.
std::string DesignDatabase(TTarget& t) {
  TDataEngine* e = Engine(t);
  if (!e) return {};
  const std::string loaded = e->GetDesignDatabaseName();
  return loaded.empty() ? e->DesignDatabaseName : loaded;
}

// The environment's user language; the names "French" and "American" stand
// for their codes when the environment knows no language of that name.
void SetUserLanguage(const std::string& name) {
  // The name is tried as given before any replacement, so an environment that does know a language
  // called "French" uses that one. The two names are compared without regard to case.
  try {
    Environment().SetUserLanguage(name);
  } catch (const ECorvalenError&) {
    // This second call lies outside the try block, so if the environment doesn't take "fr" either,
    // that error goes to the caller.
    if (nocase::Equal(name, "French")) return Environment().SetUserLanguage("fr");
    if (nocase::Equal(name, "American")) return Environment().SetUserLanguage("en");
    // Passes on the first error unchanged for every other name.
    throw;
  }
}

// The report's main detail block, whose stop formula the component offers.
TDetailBlock& MainDetail(TTarget& t) {
  // The cast gives null both when the report has no main detail block and when that block is of
  // another class, so the two cases end in the same error.
  auto* detail = dynamic_cast<TDetailBlock*>(t.c->LoadedReport().MainDetailBlock());
  if (!detail) RaiseError(Msg::UnknownBlock, "Detail");
  return *detail;
}

// A background block's image placement in its older form: normal,
// centered, stretched, mosaic.
TBackgroundBlock& Background(TTarget& t, std::int32_t number) {
  // Needed because ImagePosMode is listed for the kind pkBlock, which other blocks share; those
  // fail with the property number.
  if (auto* b = dynamic_cast<TBackgroundBlock*>(t.object)) return *b;
  NotThisKind(number);
}
// Numbers the older form from 0, so centered is 1, stretched 2 and mosaic 3. The value 0 is not
// given back: dsDirect reads as 1. Each mode without a case of its own reads as 2.
int ImagePosMode(TImageDisplayMode mode) {
  switch (mode) {
    case dsDirect: return 1;
    case dsMosaic: return 3;
    default: return 2;
  }
}
// Not an exact inverse of ImagePosMode: 0, 1 and any number above 3 give dsDirect, so writing 0
// and reading again gives 1. Writing back a 2 sets dsSmartStretch, whichever of the stretching
// modes it was read from.
TImageDisplayMode DisplayModeOf(int posMode) {
  switch (posMode) {
    case 2: return dsSmartStretch;
    case 3: return dsMosaic;
    default: return dsDirect;
  }
}

// The older form of a float block's page feed: none, simple, reset.
int SkipMode(const TFloatBlock& block) {
  // Modes other than pfAlways have no counterpart in the older form and read as none, even with
  // PageFeedReset on. The flag itself can be read through property 244.
  if (block.PageFeedMode() != pfAlways) return skNone;
  return block.PageFeedReset ? skReset : skSimple;
}

// The margins the printer cannot print, in the report's pixels: left, top,
// right, bottom. The document's host gives them when it knows them; else
// the print system's default paper of the printer a run would take (the
// component's printer name, or the default destination), turned with the
// page. Without a printer there are none.
std::int32_t NonPrintable(TTarget& t, int side) {
  // Starts as four zeros and is indexed by side: 0 left, 1 top, 2 right, 3 bottom. The rows pass
  // these numbers directly, so the order must stay the same here and in the array returned at the
  // end.
  std::array<std::int32_t, 4> m{};
  t.Page().Host().PNonPrintableMargins(m[0], m[1], m[2], m[3]);
  // Four zeros are taken as "not known". One margin other than zero is enough to trust the host's
  // answer, so with 0, 12, 0, 12 the left side gives 0 without asking the printer.
  if (m != std::array<std::int32_t, 4>{}) return m[std::size_t(side)];
  TPrintMedia media;
  try {
    // The name is read back from this object on the next line, not from the component, because the
    // component's own name can be empty while the printer has settled on a destination.
    TGraphicPrinter printer(t.c->PrinterName(), nullptr);
    if (!CupsPrintSystem().DefaultMedia(printer.PrinterName(), media)) return 0;
  } catch (const ECorvalenError&) {
    // Failing to open the printer is treated like having none, so that reading a margin doesn't
    // fail on a machine without printers.
    return 0;
  }
  // Worked out anew at each read, so a change of printer or of page orientation shows in the next
  // value. The resolution is that of the page's device, which makes the result fit the pixel
  // margins stored in the document.
  const TPrinterGeometry g =
      ComputePrinterGeometry(media, t.Page().Orientation(), t.Device().GetPixelsPerInchX(), false);
  return std::array{g.Left, g.Top, g.Right, g.Bottom}[std::size_t(side)];
}

// The page the preview shows as an enhanced metafile, handed to the
// program as a descriptor of its own on a memory file holding it (the
// program closes it, as it would free a metafile); 0 while no page is
// previewed.
std::int32_t PreviewMetaFile(TTarget& t) {
  // Null while no page is previewed; this test has to come before WriteEmf, which takes the page
  // itself.
  const page::PageDisplayList* shown = t.c->PreviewedPage();
  if (!shown) return 0;
  const std::vector<std::uint8_t> bytes = page::WriteEmf(*shown);
  // Held by UniqueFd so that the descriptor is closed if a step below fails. The flags are 0, so
  // it isn't marked close-on-exec and a program started by the caller inherits it unless the
  // caller changes that.
  UniqueFd file(::memfd_create("page.emf", 0));
  // Writing leaves the file position at the end. Without the move back to the start, a caller that
  // simply reads the descriptor would get no data.
  if (!file.IsOpen() || !WriteAll(file.Get(), bytes.data(), bytes.size()) ||
      ::lseek(file.Get(), 0, SEEK_SET) != 0)
    RaiseError(Msg::CantCreateFile, "page.emf");
  // Gives up ownership, or the destructor would close the descriptor before the caller could use
  // it. Each read of the property makes a new memory file, so each value returned has to be closed
  // by itself.
  return file.Release();
}

// The report the component's preview last followed a link to, a component
// of the library with a handle of its own; 0 when there is none.
std::int32_t LinkedReport(TTarget& t) {
  // Two lists can hold linked reports: that of the preview's links is asked first, and the
  // component's own is used when there is no preview or its list is empty. In both, the last entry
  // is taken.
  TQuillory* last = nullptr;
  auto* preview = dynamic_cast<TPreviewDevice*>(t.c->CurrentDevice());
  if (preview && !preview->Links().LinkedReports().empty())
    last = preview->Links().LinkedReports().back();
  else if (!t.c->LinkedReports().empty()) last = t.c->LinkedReports().back();
  // Covers two cases at once: no linked report at all, and a report that is not a component of
  // this library and so has no handle to give.
  auto* linked = dynamic_cast<TDllQuillory*>(last);
  return linked ? linked->Id() : 0;
}

// A field's style member on or off.
void SetStyleMember(TReportField& field, int member, bool on) {
  // The member is a bit position, not a mask: 3 stands for 1 << 3 = 8. The getters of the same
  // rows shift by the same position, so the two must be changed together.
  const TFieldStyles bit = TFieldStyles(1u << member);
  // The whole set goes through SetStyle with the other members kept. With a style of 5, switching
  // member 2 off gives 5 & ~4 = 1, and switching member 1 on gives 5 | 2 = 7.
  field.SetStyle(on ? TFieldStyles(field.GetStyle() | bit) : TFieldStyles(field.GetStyle() & ~bit));
}

// The rows stay one a line or two, as a table reads.
// clang-format off
#define TG [](TTarget & t) -> std::string
// These macros stand for the head of a lambda, and the row adds the body. The lambdas capture
// nothing, which is what lets them convert to the plain function pointers of the row types;
// everything they need must come through the target.
#define TS [](TTarget & t, const std::string& v)
// The stated return type lets a body return a bool, an integer or a plain enumeration value and
// still fit TNumGet.
#define NG [](TTarget & t) -> long double
#define NS [](TTarget & t, long double v)

// No two rows may share both number and kind, since the first match wins. Numbers without a row,
// such as 6, 7 and 49, pass the range check and then fail in FindRow. Some setters take more than
// one step: writing Sql closes the component before the lines are replaced, and writing an
// interactive formula first makes the field interactive. 27 and 40 are two numbers for the same
// member, so writing one changes what the other reads.
const TTextRow kTextRows[] = {
    {1, "AsDateTime", pkField, TG { return t.Field().GetAsString(); }, nullptr},
    {1, "AsDateTime", pkParam, TG { return t.param->GetAsString(); },
     TS { t.param->SetAsDateTime(QyStrToDateTime(v, true)); }},
    {1, "AsDateTime", pkDbField, TG { return t.dbField->GetAsString(); }, nullptr},
    {2, "AsFloat", pkField, TG { return FloatText(t.Field().GetAsFloat()); },
     TS { t.Field().SetAsString(FloatText(TextFloat(v))); }},
    {2, "AsFloat", pkParam, TG { return FloatText(t.param->GetAsFloat()); },
     TS { t.param->SetAsFloat(TextFloat(v)); }},
    {2, "AsFloat", pkDbField, TG { return FloatText(t.dbField->GetAsFloat()); }, nullptr},
    {3, "AsFormatted", pkField, TG { return t.Field().GetAsFormatted(); }, nullptr},
    {4, "AsString", pkField, TG { return t.Field().GetAsString(); }, TS { t.Field().SetAsString(v); }},
    {4, "AsString", pkParam, TG { return t.param->GetAsString(); }, TS { t.param->SetValue(v); }},
    {4, "AsString", pkDbField, TG { return t.dbField->GetAsString(); }, nullptr},
    {5, "ChannelParams", pkComponent, TG { return Lines(t.c->ChannelParams); },
     TS { t.c->ChannelParams = SplitLines(v); }},
    {8, "DataAccess", pkComponent, TG { return t.c->LegacyDataAccess(); },
     TS { t.c->ReadLegacyProperty("DataAccess", v); }},
    {9, "DatabaseName", pkComponent, TG { return t.c->DatabaseName; }, TS { t.c->DatabaseName = v; }},
    {10, "DbFieldName", pkField, TG { return t.Field().DbFieldName; }, TS { t.Field().DbFieldName = v; }},
    {11, "DesignDatabaseName", pkComponent, TG { return DesignDatabase(t); }, nullptr},
    {12, "DesignSql", pkComponent, TG { return Engine(t) ? Lines(Engine(t)->SqlLines) : std::string(); }, nullptr},
    {13, "FontName", pkObject, TG { return t.Object().GetFontName(); }, TS { t.Object().SetFontName(v); }},
    {14, "Format", pkField, TG { return t.Field().Format(); }, TS { t.Field().SetFormat(v); }},
    {15, "GraphicParams", pkFloatBlock, TG { return Lines(Graphic(t).ChartParams); },
     TS { OnlyFor<TGraphicBlock>(t, 15).ChartParams = SplitLines(v); }},
    {16, "ImageName", pkBlock, TG { return t.Block().ImageName; }, TS { t.Block().ImageName = v; }},
    {17, "ModelName", pkComponent, TG { return t.c->ModelName(); }, TS { t.c->SetModelName(v); }},
    {17, "ModelName", pkObject, TG { return t.Object().ModelName(); }, TS { t.Object().SetModelName(v); }},
    {18, "Name", pkElement, TG { return t.Element().Name(); }, TS { t.Element().SetName(v); }},
    {18, "Name", pkDbField, TG { return t.dbField->Name; }, nullptr},
    {18, "Name", pkParam, TG { return t.param->Name(); }, nullptr},
    {19, "PaperSizeName", pkPage, TG { return t.Page().GetPaperSizeName(); },
     TS { t.Page().SetPaperSizeName(v); }},
    {20, "ReportDir", pkComponent, TG { return t.c->ReportDir; }, TS { t.c->ReportDir = v; }},
    {21, "ReportLanguage", pkComponent, TG { return t.c->ReportLanguage(); },
     TS { t.c->SetReportLanguage(v); }},
    {22, "ReportLanguages", pkPage, TG { return Lines(t.c->Languages.Codes); }, nullptr},
    {23, "ReportName", pkComponent, TG { return t.c->ReportName(); }, TS { t.c->SetReportName(v); }},
    {24, "Sql", pkComponent, TG { return Lines(t.c->Sql); },
     TS {
       t.c->Close();
       t.c->Sql = SplitLines(v);
     }},
    {25, "Title", pkPage, TG { return t.Page().Title.GetValue(); }, TS { t.Page().Title.SetValue(v); }},
    {26, "UserLanguage", pkComponent, TG { return (void)t, Environment().GetUserLanguage(); },
     TS { (void)t, SetUserLanguage(v); }},
    {27, "SubReportConnectorName", pkComponent, TG { return t.c->SubReportConnectorName; },
     TS { t.c->SubReportConnectorName = v; }},
    {28, "SubReportDatabaseName", pkComponent, TG { return t.c->SubReportDatabaseName; },
     TS { t.c->SubReportDatabaseName = v; }},
    {29, "SubReportSql", pkComponent, TG { return Lines(t.c->SubReportSql); },
     TS { t.c->SubReportSql = SplitLines(v); }},
    {30, "SubReportName", pkComponent, TG { return t.c->GetSubReportName(); }, nullptr},
    {31, "ConnectorName", pkComponent, TG { return t.c->ConnectorName; }, TS { t.c->ConnectorName = v; }},
    // Reading an interactive formula changes nothing: a field that is not
    // interactive has none, and reads empty.
    {32, "InteractiveLinkSubTitleFormula", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().HyperlinkSubTitle : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().HyperlinkSubTitle = v;
     }},
    {33, "DesignConnectorName", pkComponent, TG { return DesignConnector(t); }, nullptr},
    {34, "DesignModelName", pkComponent, TG { return t.c->LoadedReport().ReportSettings.ModelName; }, nullptr},
    {35, "DesignPrinterName", pkComponent, TG { return t.c->LoadedReport().ReportSettings.PrinterName; }, nullptr},
    {36, "DesignReportLanguage", pkComponent, TG { return t.c->LoadedReport().ReportSettings.DefaultLanguage; },
     nullptr},
    {37, "InteractiveLinkFilterFormula", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().HyperlinkFilter : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().HyperlinkFilter = v;
     }},
    {38, "PrinterName", pkComponent, TG { return t.c->PrinterName(); }, TS { t.c->SetPrinterName(v); }},
    {39, "QualifiedReportName", pkComponent, TG { return t.c->QualifiedReportName(); }, nullptr},
    {40, "SubReportDataAccess", pkComponent, TG { return t.c->SubReportConnectorName; },
     TS { t.c->SubReportConnectorName = v; }},
    {41, "Hyperlink", pkField, TG { return t.Field().GetHyperlink(); }, TS { t.Field().SetHyperlink(v); }},
    {42, "ModelFormula", pkField, TG { return t.Field().ModelFormula; }, TS { t.Field().ModelFormula = v; }},
    {43, "InteractiveLinkCondition", pkField,
     TG { return t.Field().IsInteractive() ? t.Field().InteractiveFormula : std::string(); },
     TS {
       if (!t.Field().IsInteractive()) t.Field().SetInteractive(true);
       t.Field().InteractiveFormula = v;
     }},
    {44, "UserLanguages", pkComponent, TG { return (void)t, Lines(Environment().LangManager.Codes); }, nullptr},
    {45, "ModelNames", pkComponent,
     TG {
       (void)t;
       std::vector<std::string> names;
       TQuillory::GetModelNames(names);
       return Lines(names);
     },
     nullptr},
    {46, "LumideskPath", pkComponent, TG { return (void)t, Environment().GetPath(); }, nullptr},
    {47, "ConnectorNames", pkComponent,
     TG {
       (void)t;
       std::vector<std::string> names;
       for (int i = 0; i < Environment().Connectors.Count(); ++i) names.push_back(Environment().Connectors.Item(i).Name);
       return Lines(names);
     },
     nullptr},
    {48, "PublishParams", pkComponent, TG { return Lines(t.c->PublishParams); },
     TS { t.c->PublishParams = SplitLines(v); }},
    {50, "Formula", pkField, TG { return t.Field().Formula; }, TS { t.Field().Formula = v; }},
    {51, "PrintAfterFormula", pkBlock, TG { return t.Block().PrintAfterFormula; },
     TS { t.Block().PrintAfterFormula = v; }},
    {52, "PrintBeforeFormula", pkBlock, TG { return t.Block().PrintBeforeFormula; },
     TS { t.Block().PrintBeforeFormula = v; }},
    {53, "StopCondition", pkComponent, TG { return MainDetail(t).StopFormula; }, TS { MainDetail(t).StopFormula = v; }},
    {54, "Description", pkElement, TG { return t.Element().GetDescription(); },
     TS { t.Element().SetDescription(v); }},
    {55, "DisplayerName", pkField, TG { return t.Field().DisplayerName(); },
     TS { t.Field().SetDisplayerName(v); }},
    {56, "RejectedModelFixedBlocks", pkComponent, TG { return Lines(t.c->LoadedReport().NonInheritedFixedBlocks()); },
     TS { t.c->LoadedReport().NonInheritedFixedBlocks() = SplitLines(v); }},
    {57, "SubTitle", pkComponent, TG { return t.Page().SubTitle.GetValue(); }, TS { t.Page().SubTitle.SetValue(v); }},
};

// The rows are not sorted by number, and FindRow needs no order. Where kinds overlap, the path
// decides: for 170 a float block finds its own row and goes through SetPosMode, while other blocks
// reach the pkBlock row, which assigns the member. 111 on a field and 194 switch the same style
// bit. Lengths kept in pixels are converted by the page's device in their rows, so a length
// written and read again may come back rounded to a pixel.
const TNumRow kNumRows[] = {
    {101, "Alignment", pkField, TForm::Ordinal, NG { return t.Field().Alignment(); },
     NS { t.Field().SetAlignment(TFieldAlignment(v)); }},
    {102, "AsBoolean", pkParam, TForm::Boolean, NG { return t.param->GetAsBoolean(); },
     NS { t.param->SetAsBoolean(v != 0); }},
    {102, "AsBoolean", pkDbField, TForm::Boolean, NG { return t.dbField->GetAsBoolean(); }, nullptr},
    {104, "BrushColor", pkObject, TForm::Rgb, NG { return t.Object().Brush.Color; },
     NS { t.Object().SetBrushColor(TColor(v)); }},
    {105, "BrushStyle", pkObject, TForm::Ordinal, NG { return int(t.Object().Brush.Style); },
     NS { t.Object().SetBrushStyle(page::TBrushStyle(int(v))); }},
    // Read: the channel's ordinal, plus 1 from the printer on; written
    // values of 1 and more lose that 1 again.
    {110, "Channel", pkComponent, TForm::Integer, NG { return t.c->Channel() + (t.c->Channel() >= chPrinter ? 1 : 0); },
     NS { t.c->SetChannel(std::uint8_t(int(v) >= 1 ? int(v) - 1 : int(v))); }},
    {111, "Compactable", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().Compactable; },
     NS { t.FloatBlock().SetCompactable(v != 0); }},
    {111, "Compactable", pkField, TForm::Boolean, NG { return t.Field().GetStyle() & 1; },
     NS { SetStyleMember(t.Field(), 0, v != 0); }},
    {112, "Copies", pkComponent, TForm::Integer, NG { return t.c->Copies(); }, NS { t.c->SetCopies(std::int32_t(v)); }},
    {120, "Duplex", pkPage, TForm::Integer, NG { return t.Page().Duplex; }, NS { t.Page().Duplex = std::int32_t(v); }},
    {121, "EndPage", pkComponent, TForm::Integer, NG { return t.c->EndPage(); }, NS { t.c->SetEndPage(std::int32_t(v)); }},
    {124, "FontBold", pkObject, TForm::Boolean, NG { return t.Object().GetFontBold(); },
     NS { t.Object().SetFontBold(v != 0); }},
    {125, "FontColor", pkObject, TForm::Rgb, NG { return t.Object().GetFontColor(); },
     NS { t.Object().SetFontColor(TColor(v)); }},
    {126, "FontItalic", pkObject, TForm::Boolean, NG { return t.Object().GetFontItalic(); },
     NS { t.Object().SetFontItalic(v != 0); }},
    {127, "FontSize", pkObject, TForm::Integer, NG { return t.Object().GetFontSize(); },
     NS { t.Object().SetFontSize(std::int32_t(v)); }},
    {128, "FontStrikeOut", pkObject, TForm::Boolean, NG { return t.Object().GetFontStrikeOut(); },
     NS { t.Object().SetFontStrikeOut(v != 0); }},
    {129, "FontUnderline", pkObject, TForm::Boolean, NG { return t.Object().GetFontUnderline(); },
     NS { t.Object().SetFontUnderline(v != 0); }},
    {130, "FreeSpaceAfter", pkFloatBlock, TForm::Mm, NG { return t.Device().PYToY(t.FloatBlock().FreeSpaceAfter); },
     NS { t.FloatBlock().SetPFreeSpaceAfter(t.Device().YToPy(v)); }},
    {131, "GroupLevel", pkField | pkFloatBlock, TForm::Integer, NG { return t.Element().GroupLevel; },
     NS { t.Element().SetGroupLevel(std::uint8_t(v)); }},
    {133, "Height", pkObject, TForm::Mm, NG { return t.Object().GetHeight(); }, NS { t.Object().SetHeight(v); }},
    {141, "IsNull", pkField, TForm::Boolean, NG { return t.Field().GetIsNull(); }, nullptr},
    {142, "LeftMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(t.Page().PLeftMargin); },
     NS { t.Page().PLeftMargin = t.Device().XToPx(v); }},
    {145, "Level", pkFloatBlock, TForm::Integer, NG { return t.Element().GroupLevel; }, nullptr},
    {150, "NumberOfPages", pkComponent, TForm::Integer, NG { return t.OutputDevice().NumberOfPages; }, nullptr},
    {153, "PageNumber", pkComponent, TForm::Integer, NG { return t.OutputDevice().PageNumber; }, nullptr},
    {154, "PaperBin", pkPage, TForm::Integer, NG { return t.Page().Bin; }, NS { t.Page().Bin = std::int32_t(v); }},
    {154, "PaperBin", pkFloatBlock, TForm::Integer, NG { return t.FloatBlock().PaperBin; },
     NS { t.FloatBlock().PaperBin = std::int32_t(v); }},
    {156, "PenColor", pkObject, TForm::Rgb, NG { return t.Object().Pen.Color; }, NS { t.Object().Pen.Color = TColor(v); }},
    {157, "PenStyle", pkObject, TForm::Ordinal, NG { return int(t.Object().Pen.Style); },
     NS { t.Object().Pen.Style = page::TPenStyle(int(v)); }},
    {161, "PHeight", pkObject, TForm::Px, NG { return t.Object().GetPHeight(); },
     NS { t.Object().SetPHeight(std::int32_t(v)); }},
    {173, "PreviewPageNumber", pkComponent, TForm::Integer, NG { return t.c->GetPreviewPageNumber(); }, nullptr},
    {176, "PageParity", pkComponent, TForm::Ordinal, NG { return t.c->PageParity; },
     NS { t.c->PageParity = TPageParity(int(v) % 3); }},
    {179, "PWidth", pkObject, TForm::Px, NG { return t.Object().GetPWidth(); },
     NS { t.Object().SetPWidth(std::int32_t(v)); }},
    {180, "Px", pkElement, TForm::Px, NG { return std::max(-1, t.Element().PX); },
     NS { t.Element().PX = std::int32_t(v); }},
    {182, "Py", pkElement, TForm::Px, NG { return std::max(-1, t.Element().PY()); },
     NS { t.Element().SetPY(std::int32_t(v)); }},
    {192, "StartLevel", pkFloatBlock, TForm::Integer, NG { return OnlyFor<TGraphicBlock>(t, 192).StartLevel; },
     NS { OnlyFor<TGraphicBlock>(t, 192).StartLevel = std::int32_t(v); }},
    {193, "StartPage", pkComponent, TForm::Integer, NG { return t.c->StartPage(); },
     NS { t.c->SetStartPage(std::int32_t(v)); }},
    {194, "StyleCompactable", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 0) & 1; },
     NS { SetStyleMember(t.Field(), 0, v != 0); }},
    {195, "StyleExtendable", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 1) & 1; },
     NS { SetStyleMember(t.Field(), 1, v != 0); }},
    {196, "StyleDistinct", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 2) & 1; },
     NS { SetStyleMember(t.Field(), 2, v != 0); }},
    {197, "StyleInvisible", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 3) & 1; },
     NS { SetStyleMember(t.Field(), 3, v != 0); }},
    {198, "StyleBarcode", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 4) & 1; },
     NS { SetStyleMember(t.Field(), 4, v != 0); }},
    {199, "Units", pkPage, TForm::Ordinal, NG { return t.Page().LengthUnit(); },
     NS { t.Page().SetLengthUnit(TLengthUnit(int(v))); }},
    {204, "Visible", pkField | pkBlock, TForm::Boolean, NG { return t.Element().GetVisible(); },
     NS { t.Element().SetVisible(v != 0); }},
    {205, "WantBackground", pkComponent, TForm::Boolean, NG { return t.c->WantBackground; },
     NS { t.c->WantBackground = v != 0; }},
    {206, "WantClose", pkComponent, TForm::Boolean, NG { return t.c->WantClose(); },
     NS { t.c->SetWantClose(v != 0); }},
    {208, "WantPrintDialog", pkComponent, TForm::Boolean, NG { return t.c->WantPrintDialog; },
     NS { t.c->WantPrintDialog = v != 0; }},
    {209, "WantEmptyPrintouts", pkComponent, TForm::Boolean, NG { return t.c->WantEmptyPrintouts; },
     NS { t.c->WantEmptyPrintouts = v != 0; }},
    {210, "WantParams", pkComponent, TForm::Boolean, NG { return t.c->WantParams; },
     NS { t.c->WantParams = v != 0; }},
    {211, "WantProgressMessages", pkComponent, TForm::Boolean, NG { return t.c->WantProgressMessages; },
     NS { t.c->WantProgressMessages = v != 0; }},
    {212, "Width", pkObject, TForm::Mm, NG { return t.Object().GetWidth(); }, NS { t.Object().SetWidth(v); }},
    {213, "X", pkElement, TForm::Mm, NG { return t.Element().GetX(); }, NS { t.Element().SetX(v); }},
    {214, "Y", pkElement, TForm::Mm, NG { return t.Element().GetY(); }, NS { t.Element().SetY(v); }},
    {216, "WantContinuity", pkBlock, TForm::Boolean, NG { return t.Block().GrantsContinuity; },
     NS { t.Block().GrantsContinuity = v != 0; }},
    {217, "WantModelFixedBlocks", pkComponent, TForm::Boolean,
     NG { return t.c->LoadedReport().ReportSettings.ModelFixedBlocks; },
     NS { t.c->LoadedReport().ReportSettings.ModelFixedBlocks = v != 0; }},
    {227, "ShareFixedBlocks", pkComponent, TForm::Boolean, NG { return (void)t, 0; }, nullptr},
    {228, "WantExportDialog", pkComponent, TForm::Boolean, NG { return t.c->WantExportDialog; },
     NS { t.c->WantExportDialog = v != 0; }},
    {229, "WantHyperlinks", pkComponent, TForm::Boolean, NG { return t.c->WantHyperlinks; },
     NS { t.c->WantHyperlinks = v != 0; }},
    {236, "FontAngle", pkField, TForm::Integer, NG { return t.Field().FontAngle(); },
     NS { t.Field().SetFontAngle(std::int32_t(v)); }},
    {237, "VertAlignment", pkField, TForm::Ordinal, NG { return t.Field().VertAlignment(); },
     NS { t.Field().SetVertAlignment(TVertAlignment(int(v))); }},
    {238, "FitFieldsToBlock", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().FitFieldsToBlock; },
     NS { t.FloatBlock().FitFieldsToBlock = v != 0; }},
    {240, "FirstPagePaperBin", pkPage, TForm::Integer, NG { return t.Page().FirstPageBin; },
     NS { t.Page().FirstPageBin = std::int32_t(v); }},
    {249, "Interactive", pkField, TForm::Boolean, NG { return t.Field().IsInteractive(); },
     NS { t.Field().SetInteractive(v != 0); }},
    {250, "StyleHiddenAtDesignTime", pkField, TForm::Boolean, NG { return (t.Field().GetStyle() >> 5) & 1; },
     NS { SetStyleMember(t.Field(), 5, v != 0); }},
    {251, "WantColorGradient", pkComponent, TForm::Boolean, NG { return t.c->WantColorGradient; },
     NS { t.c->WantColorGradient = v != 0; }},
    {252, "WantNullParamsOnly", pkComponent, TForm::Boolean, NG { return t.c->WantNullParamsOnly; },
     NS { t.c->WantNullParamsOnly = v != 0; }},
    {253, "", pkComponent, TForm::Integer, NG { return (void)t, 0; }, NS { (void)t, (void)v; }},
    {254, "AsInteger", pkParam, TForm::Integer, NG { return t.param->GetAsInteger(); },
     NS { t.param->SetAsInteger(std::int32_t(v)); }},
    {254, "AsInteger", pkDbField, TForm::Integer, NG { return t.dbField->GetAsInteger(); }, nullptr},
    {257, "IsRunning", pkComponent, TForm::Boolean, NG { return t.c->Running(); }, nullptr},
    {258, "WantLabelDialog", pkComponent, TForm::Boolean, NG { return t.c->WantLabelDialog; },
     NS { t.c->WantLabelDialog = v != 0; }},
    {265, "BorderBottomWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderBottomWidth(); },
     NS { t.Element().SetBorderBottomWidth(std::int32_t(v)); }},
    {266, "BorderLeftWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderLeftWidth(); },
     NS { t.Element().SetBorderLeftWidth(std::int32_t(v)); }},
    {267, "BorderRadius", pkElement, TForm::Mm, NG { return t.Element().GetBorderRadius(); },
     NS { t.Element().SetBorderRadius(v); }},
    {268, "BorderRightWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderRightWidth(); },
     NS { t.Element().SetBorderRightWidth(std::int32_t(v)); }},
    {269, "BorderTopWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderTopWidth(); },
     NS { t.Element().SetBorderTopWidth(std::int32_t(v)); }},
    {270, "BorderWidth", pkElement, TForm::Integer, NG { return t.Element().GetBorderWidth(); },
     NS { t.Element().SetBorderWidth(std::int32_t(v)); }},
    {277, "HyperlinkKind", pkField, TForm::Ordinal, NG { return t.Field().HyperlinkKind; },
     NS { t.Field().HyperlinkKind = THyperlinkKind(int(v) % 5); }},
    {284, "WantCloseConnection", pkComponent, TForm::Boolean, NG { return t.c->WantCloseConnection(); },
     NS { t.c->SetWantCloseConnection(v != 0); }},
    {285, "WantDocumentClick", pkComponent, TForm::Boolean, NG { return t.c->WantDocumentClick; },
     NS { t.c->WantDocumentClick = v != 0; }},
    {103, "AutoLoop", pkFloatBlock, TForm::Boolean, NG { return Detail(t, 103).AutoLoop(); },
     NS { Detail(t, 103).SetAutoLoop(v != 0); }},
    {106, "CalcBaseField", pkField, TForm::Handle, NG { return HandleOf(*t.c, t.Field().BaseField); }, nullptr},
    {108, "CalcLevel", pkField, TForm::Integer, NG { return t.Field().ResetLevel; }, nullptr},
    {109, "CalcMode", pkField, TForm::Ordinal, NG { return t.Field().CalcMode(); }, nullptr},
    {114, "CurrentPx", pkComponent, TForm::Px, NG { return t.OutputDevice().CurrentX; }, nullptr},
    {115, "CurrentPy", pkComponent, TForm::Px, NG { return t.OutputDevice().CurrentY; }, nullptr},
    {116, "CurrentX", pkComponent, TForm::Mm, NG { return t.OutputDevice().PXToX(t.OutputDevice().CurrentX); }, nullptr},
    {117, "CurrentY", pkComponent, TForm::Mm, NG { return t.OutputDevice().PYToY(t.OutputDevice().CurrentY); }, nullptr},
    {118, "DataType", pkField, TForm::Ordinal, NG { return t.Field().GetDataType(); }, nullptr},
    {118, "DataType", pkParam, TForm::Ordinal, NG { return t.param->DataType(); }, nullptr},
    {118, "DataType", pkDbField, TForm::Ordinal, NG { return t.dbField->DataType; }, nullptr},
    {122, "FieldLeftMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(t.Page().PDefaultFieldLeftMargin()); },
     NS { t.Page().SetPDefaultFieldLeftMargin(t.Device().XToPx(v)); }},
    {123, "FieldTopMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(t.Page().PDefaultFieldTopMargin()); },
     NS { t.Page().SetPDefaultFieldTopMargin(t.Device().YToPy(v)); }},
    {132, "HasSlaves", pkField, TForm::Boolean, NG { return t.Field().HasSlaves; }, nullptr},
    {134, "HorzFloat", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().PosMode == bpLabel; },
     NS { t.FloatBlock().SetHorzFloat(v != 0); }},
    {136, "InSubReport", pkComponent, TForm::Boolean, NG { return t.OutputDevice().InSubReport(); }, nullptr},
    {137, "InchPerUnit", pkPage, TForm::Mm, NG { return t.Page().LengthUnit() == utInch ? 1.0L : 1 / 2.54L; }, nullptr},
    {138, "IncLevel", pkFloatBlock, TForm::Integer, NG { return OnlyFor<TGraphicBlock>(t, 138).IncLevel; },
     NS { OnlyFor<TGraphicBlock>(t, 138).IncLevel = std::int32_t(v); }},
    {139, "Index", pkField, TForm::Integer, NG { return t.Field().GetIndex(); }, nullptr},
    {139, "Index", pkBlock, TForm::Integer, NG { return t.Block().Index(); }, nullptr},
    {139, "Index", pkParam, TForm::Integer, NG { return ParamIndex(t); }, nullptr},
    {140, "IsLinguistic", pkField, TForm::Boolean, NG { return t.Field().GetIsLinguistic(); }, nullptr},
    {143, "LeftMaster", pkField, TForm::Handle, NG { return HandleOf(*t.c, t.Field().Master1); }, nullptr},
    {144, "LeftSpacing", pkFloatBlock, TForm::Mm, NG { return t.Device().PXToX(t.FloatBlock().LeftSpacing); },
     NS { t.FloatBlock().LeftSpacing = t.Device().XToPx(v); }},
    {146, "LinkBaseField", pkField, TForm::Handle, NG { return HandleOf(*t.c, t.Field().AnchorBase); }, nullptr},
    {147, "AnchorSide", pkField, TForm::Ordinal, NG { return t.Field().AnchorSide; }, nullptr},
    {148, "LowerMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(t.Page().PBottomMargin); },
     NS { t.Page().PBottomMargin = t.Device().YToPy(v); }},
    {149, "LowerSpacing", pkFloatBlock, TForm::Mm, NG { return t.Device().PYToY(t.FloatBlock().BottomSpacing); },
     NS { t.FloatBlock().BottomSpacing = t.Device().YToPy(v); }},
    {152, "Orientation", pkPage, TForm::Ordinal, NG { return t.Page().Orientation(); },
     NS { t.Page().SetOrientation(TPaperOrientation(int(v) & 1)); }},
    {155, "PaperSize", pkPage, TForm::Integer, NG { return t.Page().PaperSize(); },
     NS { t.Page().SetPaperSize(std::int32_t(v)); }},
    {158, "PFieldHorzMargin", pkPage, TForm::Px, NG { return t.Page().PDefaultFieldLeftMargin(); },
     NS { t.Page().SetPDefaultFieldLeftMargin(std::int32_t(v)); }},
    {159, "PFieldVertMargin", pkPage, TForm::Px, NG { return t.Page().PDefaultFieldTopMargin(); },
     NS { t.Page().SetPDefaultFieldTopMargin(std::int32_t(v)); }},
    {160, "PFreeSpaceAfter", pkFloatBlock, TForm::Px, NG { return t.FloatBlock().FreeSpaceAfter; },
     NS { t.FloatBlock().SetPFreeSpaceAfter(std::int32_t(v)); }},
    {165, "PLeftMargin", pkPage, TForm::Px, NG { return t.Page().PLeftMargin; },
     NS { t.Page().PLeftMargin = std::int32_t(v); }},
    {166, "PLeftSpacing", pkFloatBlock, TForm::Px, NG { return t.FloatBlock().LeftSpacing; },
     NS { t.FloatBlock().LeftSpacing = std::int32_t(v); }},
    {167, "PLowerMargin", pkPage, TForm::Px, NG { return t.Page().PBottomMargin; },
     NS { t.Page().PBottomMargin = std::int32_t(v); }},
    {168, "PLowerSpacing", pkFloatBlock, TForm::Px, NG { return t.FloatBlock().BottomSpacing; },
     NS { t.FloatBlock().BottomSpacing = std::int32_t(v); }},
    {169, "PointCount", pkFloatBlock, TForm::Integer,
     NG { return OnlyFor<TGraphicBlock>(t, 169).GetPointCount(); }, nullptr},
    {170, "PosMode", pkField, TForm::Ordinal, NG { return t.Field().PosMode; },
     NS { t.Field().SetPosMode(TFieldPosMode(int(v))); }},
    {170, "PosMode", pkFloatBlock, TForm::Ordinal, NG { return t.FloatBlock().PosMode; },
     NS { t.FloatBlock().SetPosMode(TBlockPosMode(int(v))); }},
    {170, "PosMode", pkBlock, TForm::Ordinal, NG { return t.Block().PosMode; },
     NS { t.Block().PosMode = TBlockPosMode(int(v)); }},
    {174, "PRightMargin", pkPage, TForm::Px, NG { return t.Page().PRightMargin; },
     NS { t.Page().PRightMargin = std::int32_t(v); }},
    {175, "PRightSpacing", pkFloatBlock, TForm::Px, NG { return t.FloatBlock().RightSpacing; },
     NS { t.FloatBlock().RightSpacing = std::int32_t(v); }},
    {177, "PUpperMargin", pkPage, TForm::Px, NG { return t.Page().PTopMargin; },
     NS { t.Page().PTopMargin = std::int32_t(v); }},
    {178, "PUpperSpacing", pkFloatBlock, TForm::Px, NG { return t.FloatBlock().TopSpacing; },
     NS { t.FloatBlock().TopSpacing = std::int32_t(v); }},
    {181, "PxPerInch", pkComponent, TForm::Integer, NG { return t.OutputDevice().PixelsPerInchX; }, nullptr},
    {183, "PyPerInch", pkComponent, TForm::Integer, NG { return t.OutputDevice().PixelsPerInchY; }, nullptr},
    {184, "RightMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(t.Page().PRightMargin); },
     NS { t.Page().PRightMargin = t.Device().XToPx(v); }},
    {185, "RightMaster", pkField, TForm::Handle, NG { return HandleOf(*t.c, t.Field().Master2); }, nullptr},
    {186, "RightSpacing", pkFloatBlock, TForm::Mm, NG { return t.Device().PXToX(t.FloatBlock().RightSpacing); },
     NS { t.FloatBlock().RightSpacing = t.Device().XToPx(v); }},
    {187, "RowIndex", pkComponent, TForm::Integer, NG { return t.OutputDevice().RowIndex; }, nullptr},
    {191, "Slave", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().PosMode == bpSlave; },
     NS { t.FloatBlock().SetSlave(v != 0); }},
    {200, "UpperMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(t.Page().PTopMargin); },
     NS { t.Page().PTopMargin = t.Device().YToPy(v); }},
    {201, "UpperSpacing", pkFloatBlock, TForm::Mm, NG { return t.Device().PYToY(t.FloatBlock().TopSpacing); },
     NS { t.FloatBlock().TopSpacing = t.Device().YToPy(v); }},
    {203, "SourceKind", pkField, TForm::Ordinal, NG { return t.Field().SourceKind(); },
     NS { t.Field().SetSourceKind(TSourceKind(int(v))); }},
    {207, "WantColor", pkPage, TForm::Boolean, NG { return t.Page().GetWantColor(); },
     NS { t.Page().SetColorMode(v != 0 ? cmColor : cmMonochrome); }},
    {215, "Zoom", pkComponent, TForm::Ordinal, NG { return t.c->Zoom(); }, NS { t.c->SetZoom(TZoom(int(v) % 3)); }},
    {232, "ColorGradientMode", pkElement, TForm::Ordinal, NG { return t.Element().ColorGradientMode(); },
     NS { t.Element().SetColorGradientMode(TColorGradientMode(int(v))); }},
    {233, "WantMaxWidth", pkElement, TForm::Boolean, NG { return t.Element().WantMaxWidth(); },
     NS { t.Element().SetWantMaxWidth(v != 0); }},
    {234, "NestMode", pkElement, TForm::Ordinal, NG { return t.Element().Nest(); }, nullptr},
    {235, "PrimaryField", pkField, TForm::Handle, NG { return HandleOf(*t.c, t.Field().PrimaryField); }, nullptr},
    {239, "Upstream", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().Upstream(); },
     NS { t.FloatBlock().SetUpstream(v != 0); }},
    {241, "PageFeedMode", pkFloatBlock, TForm::Ordinal, NG { return t.FloatBlock().PageFeedMode(); },
     NS { t.FloatBlock().SetPageFeedMode(TPageFeedMode(int(v))); }},
    {242, "Repeated", pkFloatBlock, TForm::Boolean, NG { return Only<TGroupHeaderBlock>(t).Repeated; }, nullptr},
    {243, "RepeatGroupHeaders", pkPage, TForm::Boolean, NG { return t.Page().RepeatGroupHeaders; },
     NS { t.Page().RepeatGroupHeaders = v != 0; }},
    {244, "ResetPageNumber", pkFloatBlock, TForm::Boolean, NG { return t.FloatBlock().PageFeedReset; },
     NS { t.FloatBlock().PageFeedReset = v != 0; }},
    {245, "ShowOnlyIfBaseBlockVisible", pkFloatBlock, TForm::Boolean,
     NG { return Only<TColHeaderBlock>(t).ShowOnlyIfBaseBlockVisible; },
     NS { Only<TColHeaderBlock>(t).ShowOnlyIfBaseBlockVisible = v != 0; }},
    {246, "ShowOnlyAfterDetailOrUser", pkFloatBlock, TForm::Boolean,
     NG { return Only<TPageSkipBlock>(t).ShowOnlyAfterDetailOrUser(); },
     NS { Only<TPageSkipBlock>(t).SetShowOnlyAfterDetailOrUser(v != 0); }},
    {247, "ColorGradientBottomMargin", pkBlock, TForm::Mm, NG { return t.Block().ColorGradientBottomMargin; },
     NS { t.Block().ColorGradientBottomMargin = v; }},
    {248, "ColorGradientTopMargin", pkBlock, TForm::Mm, NG { return t.Block().ColorGradientTopMargin; },
     NS { t.Block().ColorGradientTopMargin = v; }},
    {259, "StartLabel", pkFloatBlock, TForm::Integer, NG { return Detail(t, 259).StartLabel(); },
     NS { Detail(t, 259).SetStartLabel(std::int32_t(v)); }},
    {260, "MaxGroupLength", pkPage, TForm::Integer, NG { return t.Page().MaxGroupLength; },
     NS { t.Page().MaxGroupLength = std::uint16_t(v); }},
    {261, "WantCheckMargins", pkPage, TForm::Boolean, NG { return t.Page().CheckMargins; },
     NS { t.Page().CheckMargins = v != 0; }},
    {262, "AnchorAlignment", pkField, TForm::Ordinal, NG { return t.Field().AnchorAlignment; },
     NS { t.Field().AnchorAlignment = TAnchorAlignment(int(v) % 3); }},
    {263, "AnchorLength", pkField, TForm::Mm, NG { return t.Device().PXToX(t.Field().AnchorLength); },
     NS { t.Field().AnchorLength = t.Device().XToPx(v); }},
    {264, "Block", pkField, TForm::Handle, NG { return HandleOf(*t.c, &t.Field().Block()); }, nullptr},
    {271, "BottomLevel", pkField, TForm::Integer, NG { return t.Field().LastLevel; },
     NS { t.Field().LastLevel = std::int32_t(v); }},
    {273, "CrosstabMode", pkComponent, TForm::Ordinal, NG { return t.OutputDevice().CrosstabMode(); }, nullptr},
    {274, "DocumentHeight", pkComponent, TForm::Mm, NG { return t.c->GetDocumentHeight(); }, nullptr},
    {275, "DocumentWidth", pkComponent, TForm::Mm, NG { return t.c->GetDocumentWidth(); }, nullptr},
    {278, "ImageDisplayMode", pkElement, TForm::Ordinal, NG { return t.Element().ImageDisplayMode; },
     NS { t.Element().ImageDisplayMode = TImageDisplayMode(int(v)); }},
    {279, "IsCollective", pkField, TForm::Boolean, NG { return t.Field().GetIsCollective(); }, nullptr},
    {280, "LevelHeight", pkBlock, TForm::Mm, NG { return t.Device().PYToY(t.Block().LevelHeight); },
     NS { t.Block().LevelHeight = t.Device().YToPy(v); }},
    {281, "PaperSliceCount", pkComponent, TForm::Integer, NG { return t.c->LoadedDocument().PaperSliceCount(); },
     NS { t.c->SetPaperSliceCount(std::int32_t(v)); }},
    {282, "ShareModel", pkComponent, TForm::Boolean, NG { return t.c->LoadedReport().ReportSettings.ShareModel; },
     NS { t.c->LoadedReport().ReportSettings.ShareModel = v != 0; }},
    {283, "TopLevel", pkField, TForm::Integer, NG { return t.Field().FirstLevel; },
     NS { t.Field().FirstLevel = std::int32_t(v); }},
    {113, "CopyIndex", pkComponent, TForm::Integer, NG { return t.c->PassState; }, NS { t.c->PassState = std::int32_t(v); }},
    {135, "ImagePosMode", pkBlock, TForm::Ordinal, NG { return ImagePosMode(Background(t, 135).ImageDisplayMode); },
     NS { Background(t, 135).ImageDisplayMode = DisplayModeOf(int(v)); }},
    {162, "PhysicalHorzMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(NonPrintable(t, 0)); }, nullptr},
    {164, "PhysicalVertMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(NonPrintable(t, 1)); }, nullptr},
    {171, "PPhysicalHorzMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 0); }, nullptr},
    {172, "PPhysicalVertMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 1); }, nullptr},
    {188, "PreviewScale", pkComponent, TForm::Integer, NG { return std::nearbyint(t.OutputDevice().Scale() * 100); },
     NS { t.OutputDevice().SetScale(v / 100); }},
    {190, "SkipMode", pkFloatBlock, TForm::Ordinal, NG { return SkipMode(t.FloatBlock()); },
     NS { t.FloatBlock().SetSkipMode(TSkipMode(int(v) % 3)); }},
    {218, "LeftNonPrintableMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(NonPrintable(t, 0)); }, nullptr},
    {219, "RightNonPrintableMargin", pkPage, TForm::Mm, NG { return t.Device().PXToX(NonPrintable(t, 2)); }, nullptr},
    {220, "TopNonPrintableMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(NonPrintable(t, 1)); }, nullptr},
    {221, "BottomNonPrintableMargin", pkPage, TForm::Mm, NG { return t.Device().PYToY(NonPrintable(t, 3)); }, nullptr},
    {222, "PLeftNonPrintableMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 0); }, nullptr},
    {223, "PRightNonPrintableMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 2); }, nullptr},
    {224, "PTopNonPrintableMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 1); }, nullptr},
    {225, "PBottomNonPrintableMargin", pkPage, TForm::Px, NG { return NonPrintable(t, 3); }, nullptr},
    {230, "RealPageNumber", pkComponent, TForm::Integer, NG { return t.OutputDevice().PagesStarted; }, nullptr},
    {231, "RowIndexInGroup", pkComponent, TForm::Integer, NG { return t.OutputDevice().GroupRowCount; }, nullptr},
    {272, "ColorMode", pkComponent, TForm::Ordinal, NG { return t.c->LoadedDocument().ColorMode(); },
     NS { t.c->LoadedDocument().SetColorMode(TColorMode(int(v) % 3)); }},
    {276, "GraphicType", pkFloatBlock, TForm::Ordinal, NG { return Graphic(t).GraphicType; },
     NS { SetGraphicType(t, v); }},
    {226, "PreviewMetaFile", pkComponent, TForm::Integer, NG { return PreviewMetaFile(t); }, nullptr},
    {287, "LinkedReport", pkComponent, TForm::Handle, NG { return LinkedReport(t); }, nullptr},
    {286, "WantNumberOfPagesInPreview", pkComponent, TForm::Boolean,
     NG { return t.c->LoadedReport().ReportSettings.NumberOfPagesInPreview; },
     NS { t.c->LoadedReport().ReportSettings.NumberOfPagesInPreview = v != 0; }},
    {288, "XField", pkFloatBlock, TForm::Handle, NG { return HandleOf(*t.c, Graphic(t).XField()); },
     NS { SetXFieldOf(t, v); }},
};

// clang-format on

#undef TG
#undef TS
#undef NG
#undef NS

// The kinds of a handle in look-up order, and its target.
std::vector<std::uint16_t> KindPath(std::int32_t handle, TTarget& t, bool writing) {
  // Refused before the look-up, so 0 is an invalid handle for properties, though elsewhere it can
  // stand for "none", as in the value of LinkedReport.
  if (handle == 0) RaiseError(Msg::InvalidObjectHandle);
  const TResolved r = Resolve(handle);
  t.c = r.component;
  switch (r.kind) {
    // A component also answers for its page. No object or page is stored here; the accessors of
    // TTarget find the page when a row asks for it. Its own kind comes first, so 17 means the
    // component's ModelName and not the page's.
    case THandleKind::Component: return {pkComponent, pkPage, pkObject};
    case THandleKind::ReportObject:
      t.object = r.object;
      // Float blocks have to be tested before blocks in general: they are report blocks too, and
      // the next line would take them without the kind pkFloatBlock. Each path runs from the
      // special to the general, so a specific row wins over a shared one.
      if (dynamic_cast<TFloatBlock*>(r.object)) return {pkFloatBlock, pkBlock, pkElement, pkObject};
      if (dynamic_cast<TReportBlock*>(r.object)) return {pkBlock, pkElement, pkObject};
      if (dynamic_cast<TReportField*>(r.object)) return {pkField, pkElement, pkObject};
      // A document is no element, so its path leaves out pkElement: numbers such as X and Y, which
      // need a place on the page, are not found for it.
      if (auto* page = dynamic_cast<TDocument*>(r.object)) {
        t.page = page;
        return {pkPage, pkObject};
      }
      break;
    // The path has this one kind, so a parameter handle reaches neither the component nor the
    // page, although t.c is set.
    case THandleKind::Param: t.param = r.param; return {pkParam};
    case THandleKind::DbField:
      // Leaves the switch for the error below, so writing to a database field is reported as an
      // invalid handle and not as a property that can't be written.
      if (writing) break;
      t.dbField = r.dbField;
      return {pkDbField};
    default: break;
  }
  // Reached by an unknown kind of handle, by a database field on writing, and by a report object
  // of none of the classes tested above.
  RaiseError(Msg::InvalidObjectHandle);
}

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], std::int32_t number,
                   const std::vector<std::uint16_t>& path) {
  // Kinds run in the outer loop, so the order of the path counts for more than the order of the
  // rows. A component handle with 133 finds nothing under pkComponent or pkPage and ends at the
  // pkObject row, giving the page's height. The result points into a static table and is not null,
  // as a failed search raises an error; callers may dereference it directly.
  for (std::uint16_t kind : path)
    for (const Row& row : rows)
      if (row.number == number && (row.kinds & kind)) return &row;
  RaiseError(Msg::BadPropertyId, std::to_string(number));
}

// The limits are those of kTextRows and must grow with it: a new row numbered 58 could not be
// reached until the upper one is raised. A number outside gets an error of its own, apart from
// that for a gap within the range.
void CheckTextNumber(std::int32_t number) {
  if (number < 1 || number > 57) RaiseError(Msg::BadTextPropertyId, std::to_string(number));
}
// Keeps to the limits of kNumRows, 101 to 288, so a text number passed to a numeric function is
// refused here before the handle is looked at.
void CheckNumNumber(std::int32_t number) {
  if (number < 101 || number > 288) RaiseError(Msg::BadNumericPropertyId, std::to_string(number));
}

// Brings a row's value into the 32 bits of the interface. Forms without a case of their own,
// pixels and handles among them, are cut towards zero: 2.9 becomes 2.
std::int32_t ToCaller(TForm form, long double v) {
  switch (form) {
    // Lengths cross as thousandths: 12.3456 becomes 12346. The factor also applies to InchPerUnit,
    // which has this form: 1 / 2.54 is about 0.3937 and reaches the caller as 394.
    case TForm::Mm: return std::int32_t(std::nearbyint(v * 1000));  // ties to even
    // Passes the stored colour through ColorToRGB so that the caller gets an RGB value even where
    // the model holds another kind of colour number.
    case TForm::Rgb: return ColorToRGB(std::int32_t(v));
    // Any value other than 0 becomes exactly 1, so a caller may compare with 1.
    case TForm::Boolean: return v != 0 ? 1 : 0;
    default: return std::int32_t(v);
  }
}

// The way in for each value a caller writes, not a full inverse of ToCaller: what the masks below
// cut off is lost.
long double FromCaller(TForm form, std::int32_t v) {
  switch (form) {
    // Divides as long double; an integer division would drop the fraction, and 25400 has to arrive
    // as 25.4 just as 500 has to arrive as 0.5.
    case TForm::Mm: return static_cast<long double>(v) / 1000;
    // Keeps the low 24 bits, so a number with something in its top byte is stored as a plain RGB
    // value: -1 becomes 0xFFFFFF.
    case TForm::Rgb: return v & 0xFFFFFF;
    // Both forms use the low byte alone. 257 is taken as 1, -1 as 255 and 256 as 0, so a Boolean
    // written as 256 counts as off.
    case TForm::Boolean:
    case TForm::Ordinal: return v & 0xFF;
    default: return v;
  }
}

}  // namespace

// The number is checked before the handle, so when both are bad the caller is told about the
// number.
std::string GetTextProperty(std::int32_t handle, std::int32_t number) {
  CheckTextNumber(number);
  TTarget t;
  // KindPath does two jobs in this argument: it gives the path for the search and fills t. That is
  // why t has to exist beforehand and why row.get may use it afterwards.
  const TTextRow& row = *FindRow(kTextRows, number, KindPath(handle, t, false));
  if (!row.get) NotThisKind(number);
  return row.get(t);
}

// Takes the same way as GetTextProperty, but tells KindPath that it writes, which shuts out
// database fields.
void SetTextProperty(std::int32_t handle, std::int32_t number, const std::string& text) {
  CheckTextNumber(number);
  TTarget t;
  const TTextRow& row = *FindRow(kTextRows, number, KindPath(handle, t, true));
  // Tested before the call because read-only rows hold a null pointer here, for example 3,
  // AsFormatted.
  if (!row.set) NotThisKind(number);
  row.set(t, text);
  // Comes after the setter, so a value that is refused with an error doesn't mark the report as
  // changed. It applies when the handle names a report object; component and parameter handles
  // leave t.object null.
  if (t.object) t.object->Device()->SetModified(true);
}

// The row gives its value in the program's own units, and the form of the same row turns it into
// the caller's. A height of 25.4 is returned as 25400.
std::int32_t GetNumProperty(std::int32_t handle, std::int32_t number) {
  CheckNumNumber(number);
  TTarget t;
  const TNumRow& row = *FindRow(kNumRows, number, KindPath(handle, t, false));
  if (!row.get) NotThisKind(number);
  return ToCaller(row.form, row.get(t));
}

void SetNumProperty(std::int32_t handle, std::int32_t number, std::int32_t value) {
  CheckNumNumber(number);
  TTarget t;
  const TNumRow& row = *FindRow(kNumRows, number, KindPath(handle, t, true));
  // Run-time values such as PageNumber have no setter and end here.
  if (!row.set) NotThisKind(number);
  // The value is converted before the row sees it, so setters work in the same units as their
  // getters and need no scaling for the interface.
  row.set(t, FromCaller(row.form, value));
}

// Lists the text properties by place in the table, not by property number. A caller counts up from
// 0 until it gets false, in which case info is left as it was. A number with rows for several
// kinds comes up once for each row.
bool TextPropertyAt(std::size_t index, TPropertyInfo& info) {
  if (index >= std::size(kTextRows)) return false;
  const TTextRow& r = kTextRows[index];
  // Text rows have no form; Integer fills that place and says nothing about the property. The two
  // flags tell whether the row can be read and written.
  info = {r.number, r.name, r.kinds, r.get != nullptr, r.set != nullptr, TForm::Integer};
  return true;
}

// Works like TextPropertyAt on the numeric table with its own count from 0, so a full listing
// takes both loops. Here the form is the row's own and tells the caller how to scale the number.
bool NumPropertyAt(std::size_t index, TPropertyInfo& info) {
  if (index >= std::size(kNumRows)) return false;
  const TNumRow& r = kNumRows[index];
  info = {r.number, r.name, r.kinds, r.get != nullptr, r.set != nullptr, r.form};
  return true;
}

}  // namespace qy::flat
