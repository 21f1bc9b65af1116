// Printing an archive's pages and following its links.
#include <algorithm>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "platform/spawn.h"
#include "viewer/archive_reader.h"
#include "viewer/link_policy.h"

namespace qy {
namespace {

// Closes the progress window however printing ends.
struct ArchiveProgress {
  TProgressMessage* window = nullptr;
  ~ArchiveProgress() {
    // A window that was never opened or is closed already is left alone.
    if (window && ProgressMessageIsOpen(window)) window->Close();
  }
};

page::TFont AreaFont(const TArchiveActiveArea& area, double scale) {
  page::TFont font;
  font.Name = area.FontName;
  // Rounds to the nearest whole size and never below 1: size 10 at scale 1.26 gives 13.
  font.Size = std::max(1, int(area.FontSize * scale + 0.5));
  font.Style = area.FontStyle;
  return font;
}

}  // namespace

// Prints the range named in Options through a second reader and one printer job. The job is
// committed only when the pages ran through without an abort; an exception discards it and goes on
// to the caller.
void TArchiveReader::Print() {
  if (!IsOpen()) Open(fileName_);
  const TArchivePrintRange range = ReadPrintRange(Options);
  // A second reader: a window showing this one keeps its page and file.
  TArchiveReader copy;
  copy.Options = Options;
  copy.Open(fileName_);
  TGraphicPrinter printer(range.Printer, &Options);
  bool committed = false;
  try {
    // The printer starts with the header's paper and orientation, or paper 9 when the header gives
    // none. PrintPages turns the sheet for pages that differ.
    printer.SetDimensions(copy.paperSize_ > 0 ? copy.paperSize_ : 9, 0, 0, 1,
                          copy.orientation_ ? poLandscape : poPortrait);
    printer.Open(GetTitle());
    copy.PrintPages(printer, range);
    committed = !copy.AbortRequested;
    printer.Close(committed);
  } catch (...) {
    // The failure may have come before the job was opened or after it was closed, so only an
    // active one is closed here.
    if (printer.Active()) printer.Close(false);
    throw;
  }
  AbortRequested = copy.AbortRequested;
}

void TArchiveReader::PrintPages(TGraphicPrinter& printer, const TArchivePrintRange& range) {
  ArchiveProgress progress;
  // Sets the window's flag and the reader's own. The loops below test AbortRequested between
  // pages, so a page already begun is finished.
  progress.window = MsgProgressOpen(0, [this](bool& abort) {
    abort = false;
    if (!MsgConfirmation(Msg::PrintAbort)) return;
    abort = true;
    AbortRequested = true;
  });
  const std::vector<std::int32_t> pages = range.Pages(NumberOfPages());
  bool first = true;
  // Copies come out collated: pages 1 and 2 in two copies print as 1, 2, 1, 2.
  for (std::int32_t copyNumber = 1; copyNumber <= range.Copies && !AbortRequested; ++copyNumber) {
    for (std::int32_t n : pages) {
      if (AbortRequested) break;
      if (progress.window && ProgressMessageIsOpen(progress.window)) {
        std::string caption = GetTitle();
        if (range.Copies > 1)
          caption += ": " + LangStr(Msg::CopyNumber) + " " + std::to_string(copyNumber);
        progress.window->Display(caption, LangStr(Msg::PrintingCaption),
                                 LangStr(Msg::PageWord) + " " + std::to_string(n));
      }
      ReadPage(n);
      const auto orientation = pageOrientation_ ? poLandscape : poPortrait;
      if (!first) {
        // A later page gets its sheet from ChangeSettings when the orientation differs, and
        // otherwise from NewPage, not from both.
        if (orientation != printer.Orientation)
          printer.ChangeSettings(printer.PaperSize, 0, 0, 1, orientation, printer.GetPaperBin(),
                                 false, true);
        else printer.NewPage();
      } else if (orientation != printer.Orientation) {
        printer.ChangeSettings(printer.PaperSize, 0, 0, 1, orientation, printer.GetPaperBin(), true,
                               false);  // the empty first sheet goes
      }
      first = false;
      // Taken after the sheet change, so drawing goes to the canvas the printer has now.
      auto* canvas = dynamic_cast<page::DisplayListCanvas*>(printer.Canvas);
      if (!canvas) RaiseError(Msg::InternalError, "TArchiveReader.Print");
      // The page over the whole sheet, unprintable margins included.
      const page::TRect sheet{-printer.LeftNonPrintableMargin, -printer.TopNonPrintableMargin,
                              printer.PPrintableWidth() + printer.RightNonPrintableMargin,
                              printer.PPrintableHeight() + printer.BottomNonPrintableMargin};
      canvas->DrawPage(pageMetafile_, sheet);
      // A metafile without a size is drawn at scale 1, which avoids dividing by zero.
      const double sx = pageMetafile_.Width > 0 ? double(sheet.Width()) / pageMetafile_.Width : 1;
      const double sy =
          pageMetafile_.Height > 0 ? double(sheet.Height()) / pageMetafile_.Height : 1;
      // Maps metafile pixels to the sheet: with Left -100 and sx 2, position 50 lands at 0.
      auto x = [&](std::int32_t v) { return sheet.Left + std::int32_t(v * sx + 0.5); };
      auto y = [&](std::int32_t v) { return sheet.Top + std::int32_t(v * sy + 0.5); };
      // The link texts go over the page already drawn, so their background must not cover it.
      canvas->Brush.Style = page::TBrushStyle::bsClear;
      for (const TArchiveActiveArea& area : areas_) {
        if (area.Text.empty()) continue;
        // The size is in points, so the pixel scale is corrected by both resolutions: a 100 dpi
        // metafile on a 600 dpi canvas with sy 6 keeps its sizes, and with sy 3 halves them.
        canvas->SetFont(
            AreaFont(area, sy * pageMetafile_.PixelsPerInchY / canvas->PixelsPerInch()));
        canvas->TextOut(x(area.X), y(area.Y), area.Text,
                        page::TRect{x(area.Left), y(area.Top), x(area.Right), y(area.Bottom)});
      }
    }
  }
  // Drops the tables as well as the file, but not AbortRequested, which Print reads afterwards.
  Close();
}

void TArchiveReader::RunLink(TArchiveActiveArea& area) {
  area.Status = faRunning;
  // Archives do not say a link's kind: each is an internet or mail address,
  // and only those the link policy opens straight go through.
  if (InternetLinkVerdict(area.Link) == lvOpen) {
    // A handler set by the owner replaces the default way of opening.
    if (OpenLink) OpenLink(area.Link);
    else OpenDocument(area.Link);
  }
  // Each link is listed once. UpdateVisited marks areas from this list, also on pages read later.
  if (std::find(VisitedLinks.begin(), VisitedLinks.end(), area.Link) == VisitedLinks.end())
    VisitedLinks.push_back(area.Link);
}

}  // namespace qy
