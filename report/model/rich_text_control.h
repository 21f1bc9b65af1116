// The suite's rich-text memo service (rich::TQyRichEdit) as the control
// memo fields lay out and print their rich text with.
#pragma once

#include "lib/rich_edit.h"
#include "report/model/rich_text.h"

namespace qy {

class TQyRichTextControl : public TRichTextControl {
 public:
  void LoadRtf(const std::string& rtf) override { edit_.LoadFromText(rtf); }
  std::string PlainText() const override { return edit_.Document().PlainText(); }
  void SetParams(const std::vector<std::pair<std::string, std::string>>& params) override;
  std::int32_t TextHeight(page::TCanvas& canvas, std::int32_t from, std::int32_t width,
                          std::int32_t maxHeight) override;
  std::int32_t Print(page::TCanvas& canvas, const page::TRect& rect, std::int32_t from) override;

 private:
  rich::TQyRichEdit edit_;
};

}  // namespace qy
