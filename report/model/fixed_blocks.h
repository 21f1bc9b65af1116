// Fixed blocks: the page background, the page header and the page footer
// (each with a first-page variant), printed at the same place on every page
// when the device starts and ends a page. They have no spacing, cannot be
// compactable and are placed by X and Y or by a nest.
#pragma once

#include <string>

#include "report/model/report_block.h"

namespace qy {

class TFixedBlock : public TReportBlock {
 public:
  TFixedBlock(const std::string& name, TBlockHost& host, TBlockKind kind);
  // Only bpXY and bpNested: 1267.
  void SetPosMode(TBlockPosMode mode);
  void SetCompactable(bool flag) override;  // always 185
  void Print() override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;
};

class TBackgroundBlock : public TFixedBlock {
 public:
  // Covers the page between the top and bottom margins.
  TBackgroundBlock(const std::string& name, TBlockHost& host, TBlockKind kind);
};

class TPageHeaderBlock : public TFixedBlock {
 public:
  TPageHeaderBlock(const std::string& name, TBlockHost& host, TBlockKind kind);
  // Float blocks start below a visible header; the page counts as headed.
  void Print() override;
};

class TPageFooterBlock : public TFixedBlock {
 public:
  using TFixedBlock::TFixedBlock;
  // After loading, the footer lies against the bottom margin.
  void Validate(TScript& script) override;
};

}  // namespace qy
