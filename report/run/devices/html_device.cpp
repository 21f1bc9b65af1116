/*
 * Writes a printed report as HTML. Each exported block is cut into cells, which pile up in Cells
 * until the page ends; ExportPage then sorts them into rows, fills the gaps, finishes the cells
 * and writes the rows as tables. NewPage exports the page just finished and goes on to the next
 * page or file, and CloseDevice exports the last one. Pictures are saved before their cells are
 * made, into hidden folders; CloseDevice moves them to their final folders, lets the base class
 * close the device, and then removes the pictures of an earlier export.
 */
#include "report/run/devices/html_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/pdf/pdf_types.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/picture/bmp_file.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "report/model/document.h"
#include "report/model/field_files.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

constexpr int kJpegQuality = 90;
constexpr const char* kReportTag = "<#Report>";
// Stands alone on a line of the page until InsertNavigator replaces it; a web server's run leaves
// it in.
constexpr const char* kNavigatorTag = "<#Navigator>";

std::string HtmlUpper(std::string text) {
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A field whose value names its picture file (a picture chosen by a
// constant or a formula).
bool NamesPictureFile(const TReportElement& element) {
  const auto* field = dynamic_cast<const TReportImageField*>(&element);
  return field && (field->SourceKind() == srConst || field->SourceKind() == srCalc);
}

bool IsMetafileExtension(const std::string& ext) {
  return HtmlUpper(ext) == ".EMF" || HtmlUpper(ext) == ".WMF";
}

// The text is escaped here but `href` is not, so the caller has to pass an address already fit for
// an attribute.
std::string HtmlLink(const std::string& href, const std::string& text) {
  return "<a href=\"" + href + "\">" + HtmlEscape(text) + "</a>";
}

}  // namespace

THtmlDevice::THtmlDevice(TQuillory& report) : TTextDevice(report) { PrintAllPages = false; }

THtmlDevice::~THtmlDevice() = default;

// ----- File names

std::string THtmlDevice::PageFileName(const std::string& fileName, std::int32_t page, bool keepPath,
                                      bool multiPage) {
  // With "Page" as the language's word, page 3 of "out/report.htm" becomes "out/report_Page3.htm".
  // The word comes from LangStr, so links and files agree only if both are named under the same
  // language.
  fs::path path(fileName);
  if (multiPage) {
    const std::string ext = path.extension().string();
    path.replace_extension();
    path += "_" + LangStr(Msg::PageText) + std::to_string(page) + ext;
  }
  return keepPath ? path.string() : path.filename().string();
}

std::string THtmlDevice::ImageDir(const std::string& fileName, std::int32_t page, bool keepPath,
                                  bool multiPage) {
  // Built from the page's own file name, so each page of a multi-page export has its own folder.
  // ImageDef relies on the slash at the end when it appends a file name; PictureFolder takes it
  // off.
  fs::path path(PageFileName(fileName, page, true, multiPage));
  path.replace_extension();
  path += "_" + LangStr(Msg::FilesText);
  return (keepPath ? path.string() : path.filename().string()) + "/";
}

std::string THtmlDevice::MakeNavigator(const std::string& fileName, std::int32_t currentPage,
                                       std::int32_t pageCount, std::int32_t maxPages,
                                       const std::string& previousText,
                                       const std::string& nextText) {
  return MakeNavigator(
      [&fileName](std::int32_t page) {
        return HtmlEscape(PercentEncode(PageFileName(fileName, page, false, true)));
      },
      currentPage, pageCount, maxPages, previousText, nextText);
}

std::string THtmlDevice::MakeNavigator(const std::function<std::string(std::int32_t)>& pageLink,
                                       std::int32_t currentPage, std::int32_t pageCount,
                                       std::int32_t maxPages, const std::string& previousText,
                                       const std::string& nextText, const std::string& extra) {
  const auto link = [&pageLink](std::int32_t page, const std::string& text) {
    return HtmlLink(pageLink(page), text);
  };
  std::string text = "<p align=\"center\">[ ";
  if (pageCount > 1) {
    std::int32_t first = 1, last = pageCount;
    if (pageCount > maxPages) {
      // A window of maxPages numbers is laid around the current page: page 10 of 30 with 10
      // numbers gives 6 to 15, with page 1 and page 30 beyond the dots. A window that starts at 2
      // or ends next to the last page moves to the end, as the dots would hide nothing: page 27
      // gives 23 to 32, which becomes 21 to 30.
      first = std::int32_t(std::nearbyint(currentPage - maxPages / 2.0 + 1));
      if (first <= 2) first = 1;
      last = first + maxPages - 1;
      if (last >= pageCount - 1) {
        last = pageCount;
        first = std::max(1, pageCount - maxPages + 1);
      }
    }
    if (currentPage > 1) text += link(currentPage - 1, previousText);
    if (first > 1) text += " | " + link(1, "1") + " | ...";
    for (std::int32_t i = first; i <= last; ++i) {
      // On page 1 no link to a previous page stands in front, so the first number takes no
      // separator.
      if (i > 1 || currentPage > 1) text += " | ";
      text += i == currentPage ? "<strong>" + std::to_string(i) + "</strong>"
                               : link(i, std::to_string(i));
    }
    if (last < pageCount) text += " | ... | " + link(pageCount, std::to_string(pageCount));
    if (currentPage < pageCount) text += " | " + link(currentPage + 1, nextText);
  }
  if (!extra.empty()) text += (pageCount > 1 ? " | " : "") + extra;
  return text + " ]</p>";
}

std::string THtmlDevice::ColorDef(TColor color) {
  // A TColor has red in its lowest byte, so the bytes are written from the bottom up: 0x0000FF
  // gives "#FF0000". Seven characters and the final zero fill the buffer exactly.
  const TColor rgb = TColor(ColorToRGB(TPdfColor(color)));
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(rgb & 0xFF),
                unsigned((rgb >> 8) & 0xFF), unsigned((rgb >> 16) & 0xFF));
  return text;
}

std::vector<std::string> THtmlDevice::OutputNames() const {
  return MultiPage ? pageFiles_ : std::vector<std::string>{FileName};
}

// ----- Opening and closing

void THtmlDevice::ReadOptions() {
  const auto& params = Report().ChannelParams;
  auto flag = [&params](const char* name, bool byDefault) {
    return QyStrToBool(ValueOf(params, name), false, byDefault);
  };
  // Text that is no number counts as 0. For Navigator that means none; 1 puts it at the top of
  // each page, 2 at the bottom, 3 at both. A NavigatorMaxPages outside 1 to 255 leaves the former
  // limit in place.
  auto number = [&params](const char* name) {
    return TryQyStrToInt(Trim(ValueOf(params, name))).value_or(0);
  };
  ContextId = ValueOf(params, "ContextId");
  MultiPage = flag("MultiPage", false);
  Margins = flag("Margins", true);
  Navigator = std::clamp(number("Navigator"), 0, 3);
  const std::int32_t maxPages = number("NavigatorMaxPages");
  if (maxPages >= 1 && maxPages <= 255) NavigatorMaxPages = maxPages;
  BmpAsJpg = flag("BmpAsJpg", false);
  const std::string templateName = ValueOf(params, "Template");
  if (!templateName.empty()) ReadTemplate(templateName);
}

void THtmlDevice::ReadTemplate(const std::string& name) {
  // A run confined to its folders reads its template there only.
  const std::string path =
      ConfineFieldFile(ExpandPortableFileName(name, ".htm"), name, FileRules());
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) RaiseError(Msg::FileNotFound, path);
  const std::string text = utf8::FromExternal(*bytes);
  // The first report tag divides the template: the lines before it replace the standard header,
  // those after it the standard footer. The tag itself is not written, and a template without one
  // is an error, as the pages would have no place.
  const std::size_t at = text.find(kReportTag);
  if (at == std::string::npos) RaiseError(Msg::ReportTagNotFound, path);
  HeadLines = SplitLines(std::string_view(text).substr(0, at));
  TailLines = SplitLines(std::string_view(text).substr(at + std::string(kReportTag).size()));
  HasTemplate = true;
}

void THtmlDevice::OpenDevice() {
  // The state of a former run is cleared first, since ReadOptions then fills the template lines.
  // The options are read before the base class opens the device because OpenFile and the header
  // depend on them.
  HasTemplate = false;
  HeadLines.clear(), TailLines.clear();
  pageFiles_.clear(), pictureFolders_.clear(), OutputsBeside.clear();
  printedPages_ = 0;
  ReadOptions();
  TTextDevice::OpenDevice();
  SourceIsDataset = false;  // the pages of the printed report, always
}

void THtmlDevice::OpenFile() {
  AppendMode = false;
  const std::string name = PageFileName(FileName, CurrentPage(), true, MultiPage);
  // CloseDevice numbers the pages from 1 to the count of these names, so files have to be opened
  // for pages 1, 2, 3 and so on without a gap.
  if (MultiPage) pageFiles_.push_back(name);
  OpenFileNamed(name);
}

void THtmlDevice::Print() { TExportDevice::Print(); }

// The order matters. The last page is written before its file closes, and the navigators need the
// final number of pages, so they go in after that. Pictures are in place before the base class
// closes the device. A failure drops the cells and picture folders and passes the error on.
void THtmlDevice::CloseDevice(bool print) {
  try {
    if (print && !Failed) {
      ExportPage();
      WriteFileFooter();
      CloseFile();
      // A web server's run keeps the tags: the server writes its own
      // navigator when it sends a page.
      if (MultiPage && ContextId.empty())
        for (std::int32_t page = 1; page <= std::int32_t(pageFiles_.size()); ++page)
          InsertNavigator(page);
    }
    if (!Failed) PlacePictures();
  } catch (...) {
    ClearCells();
    CloseAfterFailure();
    pictureFolders_.clear();
    throw;
  }
  ClearCells();
  try {
    TTextDevice::CloseDevice(print);
  } catch (...) {
    pictureFolders_.clear();
    throw;
  }
  // The earlier pictures go last, once the base class has closed without an error; until then the
  // pages of the earlier export may still need them.
  if (!Failed) RemoveEarlierPictures();
  pictureFolders_.clear();
}

void THtmlDevice::InsertNavigator(std::int32_t page) {
  // The page as written so far: its temporary, until the export ends well.
  const std::string name = PageFileName(FileName, page, true, true);
  const std::optional<std::string> text = ReadWholeFile(PendingOutputFile(name));
  if (!text) RaiseError(Msg::FileLocked, name);
  // The old text is wholly in memory before OpenFileNamed starts the file again. A line is
  // replaced if it consists of the tag alone, so a template can carry the tag where it wants the
  // navigator, whatever the Navigator option says.
  const std::string navigator =
      MakeNavigator(FileName, page, std::int32_t(pageFiles_.size()), NavigatorMaxPages,
                    LangStr(Msg::PreviousPage), LangStr(Msg::NextPage));
  OpenFileNamed(name);
  for (const std::string& line : SplitLines(*text))
    WriteLine(line == kNavigatorTag ? navigator : line);
  CloseFile();
}

// ----- Header and footer

void THtmlDevice::WriteFileHeader() {
  ReadFontSizes();
  const TDocument* document = ReportDocument();
  if (!HasTemplate) {
    std::string title = Document().Title();
    if (MultiPage) title += " " + LangStr(Msg::PageText) + " " + std::to_string(CurrentPage());
    for (const std::string& line :
         {std::string("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">"), std::string("<html>"),
          std::string(), std::string("<head>"),
          std::string("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
          "<title>" + HtmlEscape(title) + "</title>",
          "<meta name=\"GENERATOR\" content=\"Corvalen Quillory " +
              HtmlEscape(Process().qyVersionText) + "\">",
          std::string("</head>"), std::string(), std::string("<body>")})
      WriteFile(line);
    // BeginOfFont compares elements with this font and writes tags just for the differences. Size
    // 3 matches slot 3 of FontSizes, where the step is 0. With a template BaseFont is left as it
    // was.
    if (document) BaseFont = document->Font;
    WriteFile("<basefont face=\"" + HtmlEscape(BaseFont.Name) + "\" size=\"3\" color=\"" +
              ColorDef(BaseFont.Color) + "\">");
  } else {
    for (const std::string& line : HeadLines) WriteFile(line);
  }
  if (MultiPage && (Navigator == 1 || Navigator == 3)) WriteFile(kNavigatorTag);
}

void THtmlDevice::WriteFileFooter() {
  if (MultiPage && (Navigator == 2 || Navigator == 3)) WriteFile(kNavigatorTag);
  if (!HasTemplate) {
    WriteFile("</body>");
    WriteFile("</html>");
  } else {
    for (const std::string& line : TailLines) WriteFile(line);
  }
}

void THtmlDevice::ReadFontSizes() {
  const TDocument* document = ReportDocument();
  const std::int32_t base = document ? document->Font.Size : BaseFont.Size;
  std::set<std::int32_t> sizes{base};
  if (LoadedReport) {
    const TReportBlockList& blocks = LoadedReport->BlockList();
    for (int b = 0; b < blocks.BlockCount(); ++b) {
      const TReportBlock& block = blocks.Blocks(b);
      sizes.insert(block.Font.Size);
      for (int f = 0; f < block.FieldCount(); ++f) sizes.insert(block.Fields(f).Font.Size);
    }
  }
  const std::vector<std::int32_t> list(sizes.begin(), sizes.end());
  const std::size_t p = std::size_t(std::find(list.begin(), list.end(), base) - list.begin());
  // Slots 1 to 7 stand for the HTML font sizes, with the base in slot 3 and the nearest smaller
  // and larger sizes of the report around it. 0 marks a missing smaller size, 255 a missing larger
  // one. Sizes 8, 10, 12, 14, 18 with base 10 give 0, 8, 10, 12, 14, 18, 255.
  FontSizes = {0, 0, 0, base, 255, 255, 255, 255};
  if (p >= 1) FontSizes[2] = list[p - 1];
  if (p >= 2) FontSizes[1] = list[p - 2];
  for (std::size_t i = 1; i <= 3 && p + i < list.size(); ++i) FontSizes[3 + i] = list[p + i];
}

std::int32_t THtmlDevice::RelativeFontSize(const page::TFont& font) const {
  // The first slot large enough gives the step. With slots 0, 8, 10, 12, 14, 18, 255, size 12 is
  // in slot 4, step 1; 16 takes slot 6, step 3; 20 falls to slot 7, step 4. A size above 255 finds
  // no slot and is an error.
  for (int i = 1; i <= 7; ++i)
    if (FontSizes[std::size_t(i)] >= font.Size) return i - 3;
  RaiseError(Msg::InternalError, "THtmlDevice.RelativeFontSize");
}

// ----- The run

void THtmlDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  TTextDevice::InitPrintOut(returnContext, skipMode);
  const std::int32_t width = Document().PageWidthPx();
  const TDocument* document = ReportDocument();
  // PageWidth is what the tables call 100%. Without margins, a page of 800 with 60 on the left and
  // 40 on the right gives 700. It is kept at 1 or more because widths are divided by it.
  if (Margins) {
    PageWidth = width;
    LeftMargin = 0;
  } else {
    LeftMargin = Document().LeftMarginPx();
    PageWidth = width - LeftMargin - (document ? document->PRightMargin : 0);
  }
  PageWidth = std::max(1, PageWidth);
  // Inside a subreport, or with a return context, the page count and the columns of the detail
  // table stay as they are.
  if (!returnContext.empty() || InSubReport()) return;
  printedPages_ = 0;
  TabularMode = true;
  ColumnFields.clear();
  TReportBlock* detail = MainDetailBlock();
  for (int i = 0; detail && i < detail->FieldCount(); ++i) {
    TReportField* field = detail->Fields(i).AsField();
    if (!field) continue;
    // The fields must stand side by side at the top, chained from the left.
    if (field->PY() != 0 ||
        (i > 0 && (field->PosMode != pmAnchored || field->AnchorSide != asLeft))) {
      TabularMode = false;
      break;
    }
    // Hidden fields have to meet the rule above as well, but they get no column.
    if (field->GetVisible()) ColumnFields.push_back(field);
  }
  if (!detail) TabularMode = false;
}

void THtmlDevice::NewPage() {
  TTextDevice::NewPage();
  if (Report().PassState <= 0) return ClearCells();
  ExportPage();  // the cells collected belong to the page just finished
  ShowProgress("\r\n" + LangStr(Msg::PageText) + " " + std::to_string(PageNumber));
  if (!PrintEnabled) return;
  // The first printed page goes into the file already open. From the second on, a page starts a
  // new file with its own header, after the old one got its footer, or is set off by five line
  // breaks in the single file.
  if (++printedPages_ == 1) return;
  if (MultiPage) {
    WriteFileFooter();
    CloseFile();
    OpenFile();
    WriteFileHeader();
  } else {
    for (int i = 0; i < 5; ++i) WriteFile("<br>");
  }
}

void THtmlDevice::CheckPrintable(TReportBlock& block) {
  if (block.Kind == bkBackground || block.Kind == bkFirstPageBackground) {
    block.Cancel();
    block.PrintStatus = psOk;
  }
}

void THtmlDevice::ExportElement(TReportElement& element) {
  // A subreport ends the tabular layout until InitPrintOut works it out again.
  if (InSubReport()) TabularMode = false;
  // A field's own call just notes that it was printed; its cell is made when its block comes,
  // together with the rest of the row.
  if (element.AsField()) {
    if (PrintEnabled) printed_.insert(&element);
    return;
  }
  auto* block = dynamic_cast<TReportBlock*>(&element);
  if (block && PrintEnabled && Report().PassState > 0) {
    if (block->Kind == bkGraphic) {
      THtmlCell::OfGraphic(*this, *block);
    } else {
      // Walks down the block by the distinct tops of its fields; `last` starts at -1 so that top 0
      // is found, and rises each time, so the loop ends. With fields 15 high at 0 and 20 in a
      // block of 50, it makes a row to 15, an empty piece of 5, a row to 35 and an empty piece of
      // 15. Gaps of up to 2 pixels are left out.
      std::int32_t bottom = 0, last = -1;
      for (;;) {
        std::optional<std::int32_t> y;
        for (int i = 0; i < block->FieldCount(); ++i) {
          const TReportField* field = block->Fields(i).AsField();
          if (field && !field->IsPassive() && field->PY() > last && (!y || field->PY() < *y))
            y = field->PY();
        }
        if (!y) break;
        if (bottom + 2 < *y) CreateEmptyRowInBlock(*block, bottom, *y - bottom);
        bottom = CreateFieldRow(*block, *y);
        last = *y;
      }
      if (bottom < block->GetPHeight() - 2)
        CreateEmptyRowInBlock(*block, bottom, block->GetPHeight() - bottom);
    }
  }
  // A picture belongs to the print that wrote it.
  if (block) {
    block->ExportedPictureFile.clear();
    for (int i = 0; i < block->FieldCount(); ++i) block->Fields(i).ExportedPictureFile.clear();
  }
  printed_.clear();
}

bool THtmlDevice::IsDetailTableBlock(const TReportBlock* block, bool mainToo) const {
  return block && block->AsFloatBlock() &&
         ((mainToo && block == MainDetailBlock()) || block->PosMode == bpSlave);
}

void THtmlDevice::CreateEmptyRowInBlock(TReportBlock& block, std::int32_t top,
                                        std::int32_t height) {
  // One piece covers the full width. In the detail table it has to span all the columns, or it
  // would fall into the first one.
  THtmlCell& cell = THtmlCell::Piece(block, 0, top, block.GetPWidth(), height);
  if (TabularMode && IsDetailTableBlock(&block, true))
    cell.ColSpan = std::int32_t(ColumnFields.size());
}

void THtmlDevice::AccountCell(THtmlCell& cell, TReportBlock& block, bool field,
                              std::int32_t& cursor, std::int32_t& remaining) {
  // `cursor` is the last table column used, -1 before the first, and `remaining` the number still
  // free. CreateFieldRow has already set one column aside per field, so a field takes off just its
  // extra ones, while a gap takes off its whole span.
  cell.ColSpan = std::max(cell.ColSpan, 1);
  cursor += cell.ColSpan;
  remaining -= field ? cell.ColSpan - 1 : cell.ColSpan;
  const TReportField* shown = cell.Element ? cell.Element->AsField() : nullptr;
  const bool slave = field && shown && shown->PosMode == pmSlave;
  if (!TabularMode || !IsDetailTableBlock(&block, false) || slave || cell.ColSpan > 1) return;
  // Widened over the detail table's columns it lies across.
  std::int64_t covered = 0;
  const std::int32_t columns = std::int32_t(ColumnFields.size());
  // With columns of 100, 80 and 60, one field 170 wide starts at column 0 with 2 remaining. 100
  // does not cover it, so it takes column 1 as well; 180 does, and it ends with a span of 2 and 1
  // remaining. It stops at the last column even if the cell is wider.
  while (cursor >= 0 && cursor < columns) {
    covered += ColumnFields[std::size_t(cursor)]->GetPWidth();
    if (cell.PWidth <= covered || remaining <= 0 || cursor + 1 >= columns) break;
    ++cell.ColSpan, ++cursor, --remaining;
  }
}

void THtmlDevice::MakeFieldCell(TReportBlock& block, TReportField& field, std::int32_t index,
                                std::int32_t& right, bool first, std::int32_t& rowHeight,
                                std::int32_t& cursor, std::int32_t& remaining) {
  const std::int32_t px = field.GetIsCollective() ? field.CollectivePX(index) : field.PX;
  // Crosstab values get no gap. For other fields it runs from the end of the previous cell, or
  // from the block's left edge for the first: with `right` 120 and px 150, a piece 30 wide at 120.
  // The piece is counted before the field so that the cursor is right for both.
  const std::int32_t gap = index >= 0 ? 0 : !first ? px - right : std::max(0, px);
  if (gap > 0)
    AccountCell(THtmlCell::Piece(block, px - gap, field.PY(), gap, field.GetPHeight()), block,
                false, cursor, remaining);
  THtmlCell& cell = THtmlCell::OfField(*this, field, index);
  // A field over levels 0 to 2 covers three rows, 2 - 0 + 1.
  if (field.PosMode == pmSlave && field.FirstLevel != field.LastLevel &&
      (field.FirstLevel >= 0 || field.LastLevel >= 0))
    cell.RowSpan = field.LastLevel - field.FirstLevel + 1;
  rowHeight = std::max(rowHeight, field.GetPHeight());
  AccountCell(cell, block, true, cursor, remaining);
  // Uses the cursor AccountCell has just moved: cells that end in an odd column lose their
  // background, which makes the alternation.
  if (field.ColorGradientMode() == grAlternate && cursor % 2 != 0) cell.Transparent = true;
  right = px + field.GetPWidth();
}

std::int32_t THtmlDevice::CreateFieldRow(TReportBlock& block, std::int32_t y) {
  // Takes the visible fields that start at y, ordered by left edge, and slaves from a row above
  // that reach across y: those get no new cell but still take up a column. A slave with a hidden
  // master is left out.
  std::vector<TReportField*> list;
  for (int i = 0; i < block.FieldCount(); ++i) {
    TReportField* f = block.Fields(i).AsField();
    if (!f || f->IsPassive() || !f->GetVisible()) continue;
    if (f->PosMode == pmSlave && f->Master1 && f->Master2 &&
        (!f->Master1->GetVisible() || !f->Master2->GetVisible()))
      continue;
    const bool spanning = f->PY() < y && f->PY() + std::int64_t(f->GetPHeight()) > y &&
                          f->PosMode == pmSlave && f->FirstLevel != f->LastLevel;
    if (f->PY() != y && !spanning) continue;
    const auto at = std::find_if(list.begin(), list.end(),
                                 [f](const TReportField* o) { return o->PX > f->PX; });
    list.insert(at, f);
  }
  std::int32_t rowHeight = 0, cursor = -1;
  std::int32_t remaining = std::int32_t(ColumnFields.size()) - std::int32_t(list.size());
  // The cells to make: each field once, a crosstab value once per key value.
  std::vector<std::pair<TReportField*, std::int32_t>> cells;
  const int mode = CrosstabMode();
  const std::int32_t keys = CrosstabValueCount();
  // Take a plain field A and fields V and W that repeat for two key values. Modes 0, 1 and 3 give
  // A, V0, V1, W0, W1; mode 2 repeats the group as a whole and gives A, V0, W0, V1, W1.
  if (mode == 0 || mode == 1 || mode == 3) {
    for (TReportField* f : list) {
      if (!f->GetIsCollective()) cells.emplace_back(f, -1);
      else
        for (std::int32_t k = 0; k < keys; ++k) cells.emplace_back(f, k);
    }
  } else if (mode == 2) {
    std::size_t start = 0;
    while (start < list.size() && !list[start]->GetIsCollective())
      cells.emplace_back(list[start++], -1);
    std::size_t end = start;
    while (end < list.size() && list[end]->GetIsCollective()) ++end;
    for (std::int32_t k = 0; k < keys && start < end; ++k)
      for (std::size_t i = start; i < end; ++i) cells.emplace_back(list[i], k);
    for (std::size_t i = end; i < list.size(); ++i) cells.emplace_back(list[i], -1);
  }
  std::int32_t right = 0;
  bool first = true;
  for (const auto& [field, index] : cells) {
    if (field->PY() < y) {
      ++cursor;  // a header spanning from a row above
    } else if (field->GetPWidth() == 0 && &block != MainDetailBlock()) {
      // Outside the main detail block a field without width gets no cell and gives its column
      // back, but its height still counts for the row.
      ++remaining;
      rowHeight = std::max(rowHeight, field->GetPHeight());
    } else {
      MakeFieldCell(block, *field, index, right, first, rowHeight, cursor, remaining);
      first = false;
    }
  }
  const std::int32_t columns = std::int32_t(ColumnFields.size());
  // The free columns at the end are closed by a single piece. Its ColSpan can be set after the
  // piece is registered, since CompleteDef is what writes it.
  if (TabularMode && mode == 0 && IsDetailTableBlock(&block, false)) {
    if (cursor < columns - 1) {
      const std::int32_t left = cursor < 0 ? 0
                                           : ColumnFields[std::size_t(cursor)]->PX +
                                                 ColumnFields[std::size_t(cursor)]->GetPWidth();
      THtmlCell::Piece(block, left, y, block.GetPWidth() - left, rowHeight).ColSpan = remaining;
    }
  } else if (block.FieldCount() > 0 && !list.empty()) {
    // If no cell was made, `right` is still 0, so the end comes from the last field of the list. A
    // rest of up to 2 pixels per field is ignored: with 4 fields in a block 500 wide, an end at
    // 492 adds no piece.
    const std::int32_t end = first ? list.back()->PX + list.back()->GetPWidth() : right;
    if (end < block.GetPWidth() - 2 * std::int32_t(list.size()))
      THtmlCell::Piece(block, end, list.back()->PY(), block.GetPWidth() - end, rowHeight);
  }
  return y + rowHeight;
}

// ----- The page grid

void THtmlDevice::AddCell(std::unique_ptr<THtmlCell> cell) { Cells.push_back(std::move(cell)); }

// Rows hold plain pointers, so they let go of the cell before Cells frees it. The reference is
// dead once this returns.
void THtmlDevice::DeleteCell(const THtmlCell& cell) {
  for (TRow& row : Rows) std::erase(row.Cells, &cell);
  std::erase_if(Cells, [&cell](const std::unique_ptr<THtmlCell>& c) { return c.get() == &cell; });
}

void THtmlDevice::ClearCells() {
  ClearRows();
  Cells.clear();
}

THtmlCell* THtmlDevice::Cell(std::size_t row, std::size_t col) const {
  if (row >= Rows.size() || col >= Rows[row].Cells.size()) return nullptr;
  return Rows[row].Cells[col];
}

std::size_t THtmlDevice::ColCount(std::size_t row) const {
  return row < Rows.size() ? Rows[row].Cells.size() : 0;
}

void THtmlDevice::UpdateRows() {
  ClearRows();
  // Cells arrive block by block, with fillers behind them, so they are sorted by top and then
  // left; a row is a run of cells with the same top. Sorting moves the owning pointers, while the
  // cells stay where they are.
  std::stable_sort(Cells.begin(), Cells.end(), [](const auto& a, const auto& b) {
    return a->PY != b->PY ? a->PY < b->PY : a->PX < b->PX;
  });
  for (const auto& cell : Cells) {
    if (Rows.empty() || cell->PY > Rows.back().Cells.front()->PY) Rows.emplace_back();
    Rows.back().Cells.push_back(cell.get());
  }
  // All cells of a row take the tallest height, so the bottom of one is the bottom of the row;
  // AnalysePage relies on that when it asks the first.
  for (TRow& row : Rows) {
    std::int32_t height = 0;
    for (const THtmlCell* cell : row.Cells) height = std::max(height, cell->PHeight);
    for (THtmlCell* cell : row.Cells) cell->PHeight = height;
  }
}

void THtmlDevice::AnalysePage() {
  UpdateRows();
  for (bool again = true; again;) {
    again = false;
    for (std::size_t n = 1; n < Rows.size() && !again; ++n) {
      const std::int32_t top = Rows[n].Cells.front()->PY;
      // A larger gap is filled, as a table would close it up: a row ending at 35 and the next at
      // 60 get fillers 25 high, one per cell above. They end exactly at `top`, so the search that
      // starts again on the rebuilt rows does not find the same gap twice.
      if (top <= std::int64_t(Rows[n - 1].Cells.front()->PBottom()) + 2) continue;
      // A gap between two rows: a row of fillers under the row above.
      const bool continuity = WantContinuity(n);
      const std::vector<THtmlCell*> above = Rows[n - 1].Cells;
      for (const THtmlCell* c : above) {
        THtmlCell& filler =
            THtmlCell::Space(*this, c->PX, c->PBottom(), c->PWidth, top - c->PBottom());
        filler.ColSpan = c->ColSpan;
        // The element lets IsInTableBody find the block, so a gap inside the detail table does not
        // break the table. The content was built before and stays blank.
        filler.Element = c->Element;
        if (continuity) filler.AssignBrushAndBorder(*c);
      }
      UpdateRows();
      again = true;
    }
  }
  // All rows are analysed before a cell is finished, because CompleteDef compares the signature
  // and borders of the row below.
  for (std::size_t r = 0; r < Rows.size(); ++r) AnalyseRow(r);
  for (std::size_t r = 0; r < Rows.size(); ++r)
    for (std::size_t c = 0; c < Rows[r].Cells.size(); ++c) Rows[r].Cells[c]->CompleteDef(r, c);
}

void THtmlDevice::AnalyseRow(std::size_t row) {
  const bool body = IsInTableBody(row);
  const TReportBlock* detail = MainDetailBlock();
  const bool nested =
      body && detail && detail->PosMode == bpNested &&
      (detail->Nest() == nsLeft || detail->Nest() == nsHorzMiddle || detail->Nest() == nsRight);
  std::vector<THtmlCell*>& cells = Rows[row].Cells;
  if (!nested && !cells.empty()) {
    const THtmlCell* first = cells.front();
    if (first->PX - std::int64_t(LeftMargin) > 0) {
      THtmlCell& filler =
          THtmlCell::Space(*this, 0, first->PY, first->PX - LeftMargin, first->PHeight);
      cells.insert(cells.begin(), &filler);
    }
    // The row is filled out to the page's right edge, as its table is 100% wide: with LeftMargin 0
    // and PageWidth 800, a last cell ending at 650 gets a filler of 150. A nested detail table is
    // not filled, since ExportPage gives it a width of its own.
    const THtmlCell* last = cells.back();
    const std::int64_t rest = std::int64_t(LeftMargin) + PageWidth - last->PRight();
    if (rest > 0) {
      THtmlCell& filler =
          THtmlCell::Space(*this, last->PRight(), last->PY, std::int32_t(rest), last->PHeight);
      cells.push_back(&filler);
    }
  }
  // Comes before the signature, as it may replace the cells and so the widths listed there. Body
  // rows keep the columns of the detail table.
  if (!body) TryAlignCells(row);
  std::string signature;
  for (const THtmlCell* cell : Rows[row].Cells) signature += std::to_string(cell->PWidth) + ";";
  Rows[row].Signature = signature;
}

void THtmlDevice::TryAlignCells(std::size_t row) {
  // A row of empty pieces (a gap, a block without fields) is the row that
  // most needs the columns above; a row above without content has none to give.
  if (row == 0 || Rows[row].Cells.empty() || IsEmptyRow(row - 1)) return;
  // Splits the empty cells at the column edges of the row above, so that both rows can share a
  // table. It gives up if this row has as many cells or more, or if a cell with content has no
  // cell above with the same left edge and width.
  const std::vector<THtmlCell*> above = Rows[row - 1].Cells;
  const std::vector<THtmlCell*> old = Rows[row].Cells;
  if (old.size() >= above.size()) return;
  for (const THtmlCell* c : old) {
    if (c->Empty) continue;
    const bool matched = std::any_of(above.begin(), above.end(), [c](const THtmlCell* a) {
      return a->PX == c->PX && a->PWidth == c->PWidth;
    });
    if (!matched) return;
  }
  const std::int64_t reach = 2 * std::int64_t(above.size());
  std::vector<THtmlCell*> cells;
  // Under columns 0 to 100, 100 to 180 and 180 to 300, one empty cell of 300 becomes three pieces.
  // The search allows 2 pixels per column above, here 6, for a cell that starts a little late, and
  // takes the rightmost that fits.
  for (const THtmlCell* a : above) {
    const auto cover = std::find_if(old.rbegin(), old.rend(), [a, reach](const THtmlCell* c) {
      return c->PX < a->PX + reach && c->PRight() > a->PX;
    });
    if (cover == old.rend()) RaiseError(Msg::InternalError, "THtmlDevice.TryAlignCells");
    THtmlCell* c = *cover;
    if (!c->Empty) {
      if (cells.empty() || cells.back() != c) cells.push_back(c);
      continue;
    }
    THtmlCell& piece = THtmlCell::Space(*this, a->PX, c->PY, a->PWidth, c->PHeight);
    piece.AssignBrushAndBorder(*c);
    // The side lines belong to the ends of the old cell, so they are taken away at the seams
    // between its pieces.
    if (c->PX < piece.PX) piece.Borders[1] = 0;
    if (c->PRight() > piece.PRight()) piece.Borders[3] = 0;
    cells.push_back(&piece);
  }
  Rows[row].Cells = cells;
  for (THtmlCell* c : old)
    if (c->Empty) DeleteCell(*c);
}

TReportBlock* THtmlDevice::FindBlockFromRowIndex(std::size_t row) const {
  // The first cell with an element decides; the outer fillers of AnalyseRow have none and are
  // passed over.
  for (const THtmlCell* cell : Rows[row].Cells) {
    if (!cell->Element) continue;
    if (TReportField* field = cell->Element->AsField()) return &field->Block();
    return dynamic_cast<TReportBlock*>(cell->Element);
  }
  return nullptr;
}

bool THtmlDevice::IsEmptyRow(std::size_t row) const {
  return std::all_of(Rows[row].Cells.begin(), Rows[row].Cells.end(),
                     [](const THtmlCell* c) { return c->Empty; });
}

bool THtmlDevice::IsInTableBody(std::size_t row) const {
  return TabularMode && IsDetailTableBlock(FindBlockFromRowIndex(row), true);
}

bool THtmlDevice::WantContinuity(std::size_t row) const {
  // Asked for the row below a gap: if its block grants continuity, the fillers carry on the
  // background and borders of the row above the gap.
  for (const THtmlCell* cell : Rows[row].Cells) {
    if (!cell->Element) continue;
    const TReportField* field = cell->Element->AsField();
    const auto* block = field ? &field->Block() : dynamic_cast<const TReportBlock*>(cell->Element);
    if (block && block->AsFloatBlock() && block->GrantsContinuity) return true;
  }
  return false;
}

void THtmlDevice::ExportPage() {
  AnalysePage();
  bool open = false, openBody = false;
  std::string openSignature;
  const TReportBlock* detail = MainDetailBlock();
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    const std::string& signature = Rows[r].Signature;
    const bool body = IsInTableBody(r);
    // A table goes on while the column widths match those of the row that opened it. Rows of the
    // detail body stay together even if their widths differ, as spans fit their cells to the
    // columns.
    if (!open || (signature != openSignature && !(body && openBody))) {
      if (open) WriteFile("</table></div>");
      if (body && detail && detail->PosMode == bpNested) {
        const char* align = detail->Nest() == nsLeft         ? "<div align=\"left\""
                            : detail->Nest() == nsHorzMiddle ? "<div align=\"center\""
                            : detail->Nest() == nsRight      ? "<div align=\"right\""
                                                             : "<div";
        const double width = double(detail->GetPWidth()) * 100 / PageWidth;
        WriteFile(std::string(align) + "><table cellspacing=\"0\" width=\"" +
                  std::to_string(std::int32_t(std::nearbyint(width))) + "%\">");
      } else {
        WriteFile("<div><table cellspacing=\"0\" width=\"100%\">");
      }
      open = true, openSignature = signature, openBody = body;
    }
    WriteFile("  <tr>");
    for (const THtmlCell* cell : Rows[r].Cells) WriteFile(cell->Def);
    WriteFile("  </tr>");
  }
  if (open) WriteFile("</table></div>");
  ClearCells();
}

// ----- Pictures

std::string THtmlDevice::PictureFolder(const std::string& dir) {
  // parent_path takes off the slash at the end. One hidden folder is made per final folder, and
  // later pictures for the same place share it.
  const std::string folder = fs::path(dir).parent_path().string();
  for (const TPictureFolder& made : pictureFolders_)
    if (made.Folder == folder) return made.Written->Path();
  // The pictures of an earlier export stay where they are, whole, for its
  // pages, until this export's pages replace them.
  auto written = std::make_unique<HiddenFolder>(folder);
  if (written->Path().empty()) RaiseError(Msg::CantCreateDirectory, folder);
  OutputsBeside.push_back(written->Path());
  pictureFolders_.push_back({folder, std::move(written), {}});
  return pictureFolders_.back().Written->Path();
}

void THtmlDevice::PlacePictures() {
  for (TPictureFolder& pictures : pictureFolders_) {
    const std::string& folder = pictures.Folder;
    std::error_code ec;
    // A file or link where the folder goes is no earlier export's folder.
    if (fs::is_symlink(folder, ec) || (fs::exists(folder, ec) && !fs::is_directory(folder, ec)))
      fs::remove(folder, ec);
    MakeDir(folder);
    // The names are listed first, so the folder does not change while it is read. rename replaces
    // a file of the same name in one step, but works only within one file system. Placed records
    // what RemoveEarlierPictures must keep.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(pictures.Written->Path(), ec))
      names.push_back(entry.path().filename().string());
    if (ec) RaiseError(Msg::CantCreateDirectory, folder);
    for (const std::string& name : names) {
      const std::string target = (fs::path(folder) / name).string();
      if (::rename((fs::path(pictures.Written->Path()) / name).c_str(), target.c_str()) != 0)
        RaiseError(Msg::CantCreateFile, target);
      pictures.Placed.push_back(name);
    }
  }
}

void THtmlDevice::RemoveEarlierPictures() {
  for (const TPictureFolder& pictures : pictureFolders_) {
    std::error_code ec;
    // Whatever this export did not place is removed, subfolders too, and errors are ignored
    // because the export itself is complete. A folder that got no picture this time is not in the
    // list and stays untouched.
    std::vector<fs::path> earlier;
    for (const auto& entry : fs::directory_iterator(pictures.Folder, ec))
      if (std::find(pictures.Placed.begin(), pictures.Placed.end(),
                    entry.path().filename().string()) == pictures.Placed.end())
        earlier.push_back(entry.path());
    for (const fs::path& path : earlier) fs::remove_all(path, ec);
  }
}

std::string THtmlDevice::ImageFileName(const TReportElement& element) {
  const TReportField* field = element.AsField();
  std::string ext;
  // The extension chosen here also decides the format SavePicture writes. A value without one gets
  // ".bmp", the same default SavePicture uses to find the source file.
  if (NamesPictureFile(element)) {
    ext = fs::path(field->GetAsString()).extension().string();
    if (IsMetafileExtension(ext)) ext = ".png";  // browsers show no metafile
    if (ext.empty()) ext = ".bmp";
  } else {
    // A picture of data is a bitmap; barcodes, displayers and charts are
    // drawings, rendered to PNG.
    ext = dynamic_cast<const TReportImageField*>(&element) ? ".bmp" : ".png";
  }
  if (BmpAsJpg && HtmlUpper(ext) == ".BMP") ext = ".jpg";
  // For block Detail and field Logo the name is Detail_Logo; if that file exists in the folder,
  // the next are Detail_Logo1, Detail_Logo2 and so on. Slashes in the names would point to another
  // folder, so they become underscores.
  std::string stem = (field ? field->Block().Name() + "_" : std::string()) + element.Name();
  for (char& c : stem)
    if (c == '/' || c == '\\') c = '_';
  const std::string dir =
      WithEndSlash(PictureFolder(ImageDir(FileName, CurrentPage(), true, MultiPage)));
  std::string name = dir + stem + ext;
  for (int i = 1; fs::exists(name); ++i) name = dir + stem + std::to_string(i) + ext;
  return name;
}

void THtmlDevice::SavePicture(TReportElement& element, const std::string& name) {
  const Picture& picture = *element.Image();
  const std::string ext = HtmlUpper(fs::path(name).extension().string());
  try {
    if (NamesPictureFile(element)) {
      const std::string value = element.AsField()->GetAsString();
      // The file the field read its picture from (".bmp" when the value has no extension).
      const std::string source =
          ConfineFieldFile(ExpandPortableFileName(value, ".bmp"), value, FileRules());
      const std::string sourceExt = HtmlUpper(fs::path(source).extension().string());
      // Such a file is copied byte for byte and keeps its format and quality. Metafiles, and
      // bitmaps under BmpAsJpg, go on to be written from the loaded picture in the format
      // ImageFileName chose.
      if (!IsMetafileExtension(sourceExt) && !(BmpAsJpg && sourceExt == ".BMP")) {
        std::error_code ec;
        if (!fs::copy_file(source, name, fs::copy_options::overwrite_existing, ec))
          RaiseError(Msg::CantCreateFile, name);
        return;
      }
    }
    if (ext == ".JPG") picture.SaveToJpeg(name, kJpegQuality);
    else if (ext == ".BMP") SaveBmpFile(picture, name);
    else picture.SaveToPng(name);
  } catch (const std::runtime_error&) {
    RaiseError(Msg::CantCreateFile, name);
  }
}

void THtmlDevice::PrintElementImage(TReportElement& element) {
  if (!PrintEnabled || Report().PassState <= 0 || !element.Image()) return;
  const auto* block = dynamic_cast<const TReportBlock*>(&element);
  if (!element.AsField() && !(block && block->Kind == bkGraphic))
    return;  // backgrounds are not exported
  // This has to happen before the block is exported: ImageDef reads ExportedPictureFile when the
  // cell is made, and ExportElement clears it afterwards. The name is stored after the save, so a
  // failed save sets none.
  const std::string name = ImageFileName(element);
  SavePicture(element, name);
  element.ExportedPictureFile = name;
}

}  // namespace qy
