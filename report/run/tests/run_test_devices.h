// Devices and elements for the run's tests.
#pragma once

#include "output/painter/metafile_painter.h"
#include "report/run/quillory.h"

namespace qy::testing {

// A page device drawing on a metafile painter of a small user-sized paper.
class PageTestDevice : public TReportDevice {
 public:
  explicit PageTestDevice(TQuillory& report) : TReportDevice(report) {
    auto painter = std::make_unique<TMetafilePainter>();
    painter->SetDimensions(kUserPaperSize, 300, 200, 1, poPortrait);
    SetPainter(std::move(painter));
  }
  void Print() override {}
  const page::PageDisplayList& Page() const {
    return *static_cast<TMetafilePainter*>(Painter())->Metafile();
  }
};

class RunTestElement : public TReportElement {
 public:
  using TReportElement::TReportElement;
  std::string GetDescription() const override { return {}; }
  bool GetVisible() const override { return true; }
  void Print() override {}
  void PrintBackgroundColorGradient(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void SetCompactable(bool) override {}
  void SetDescription(const std::string&) override {}
  void SetName(const std::string& name) override { SetNameValue(name); }
  void SetVisible(bool) override {}
  void UpdateForMaxWidth() override {}
  void AdjustHeight() override {}
  void AdjustWidth() override {}
  bool BelongsToModel() const override { return false; }
  std::int32_t CanvasPX() const override { return PX; }
  std::int32_t CanvasPY() const override { return PY(); }
  void Delete() override {}
  std::int32_t SheetPX() const override { return PX; }
  std::int32_t SheetPY() const override { return PY(); }
  void SetModified(bool) override {}
  void CheckMinimumWidth() override {}
};

class RunTestRoot : public TReportObject {
 public:
  using TReportObject::TReportObject;
  void CheckMinimumWidth() override {}
};

}  // namespace qy::testing
