/*
 * Hands the rich-text edit its parameters as name=value strings and has it measure and print on a
 * canvas from a given position.
 */
#include "report/model/rich_text_control.h"

#include "output/page/rich_text_canvas.h"

namespace qy {

void TQyRichTextControl::SetParams(const std::vector<std::pair<std::string, std::string>>& params) {
  // Cleared first, so that a second call replaces the earlier values instead of adding to them.
  edit_.Params.clear();
  for (const auto& [name, value] : params) edit_.Params.push_back(name + "=" + value);
}

std::int32_t TQyRichTextControl::TextHeight(page::TCanvas& canvas, std::int32_t from,
                                            std::int32_t width, std::int32_t maxHeight) {
  // One resolution serves both directions.
  const int ppi = canvas.PixelsPerInch();
  return edit_.TextHeight(ppi, ppi, width, maxHeight, from);
}

std::int32_t TQyRichTextControl::Print(page::TCanvas& canvas, const page::TRect& rect,
                                       std::int32_t from) {
  std::int32_t next = from;
  page::PrintRichText(edit_, canvas, rect, next);
  return next == 0 ? -1 : next;  // 0: everything was printed
}

}  // namespace qy
