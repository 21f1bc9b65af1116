// The float blocks the print queue drives by their standard names: the
// Detail block printed once per data row, the column header above the detail
// rows, the page-skip block where a list goes on on the next page, and the
// group headers and footers of each group level.
#pragma once

#include <cstdint>
#include <string>

#include "report/model/float_block.h"

namespace qy {

class TReportField;

class TDetailBlock : public TFloatBlock {
 public:
  using TFloatBlock::TFloatBlock;

  bool AutoLoop() const { return autoLoop_; }
  // Kept off while the component has data.
  void SetAutoLoop(bool on);
  std::int32_t StartLabel() const { return startLabel_; }
  // Kept only for a label block that is not upstream (0 always).
  void SetStartLabel(std::int32_t n);
  std::string StopFormula;  // script text ending an automatic loop

  // Moves the device past the StartLabel - 1 labels already used on the sheet.
  void MoveToStartLabel();
  // Asks which label of the sheet to start at (582), one choice per label
  // the page holds; false when the user cancels. A run that shows no box
  // (mute) keeps the report's own start label.
  bool SelectStartLabel();
  // Nothing prints once the data has ended; the interface breathes after each row.
  void Print() override;
  // The block's event, then the running calculations of the row.
  void ExecEvent() override;
  void InitPrintOut(bool first) override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

  // ----- Crosstab: collective fields print once per key value, side by side
  bool Crosstab() const;
  // In a crosstab, the sum of the fields' widths (document units).
  long double NominalWidth() const override;
  // At the start of a crosstab run: the fields must suit columns (1327
  // with the first that does not); the block takes the width of all its
  // columns and the document the sheets across it needs.
  void CheckCrosstab();
  // Then, by crosstab mode, each field's column position.
  void CheckFieldPos() override;
  // A field printed at another column goes back to its own.
  bool PreparePrint() override;

 protected:
  bool ReadStatement(TScript& script) override;

 private:
  void CheckCrosstabField(const TReportField& field, bool first) const;
  static std::int32_t CrosstabSheetsAcross(const TDocument& document, std::int64_t width);
  bool autoLoop_ = false;
  std::int32_t startLabel_ = 0;
};

class TColHeaderBlock : public TFloatBlock {
 public:
  using TFloatBlock::TFloatBlock;
  bool ShowOnlyIfBaseBlockVisible = true;
  void SetGroupLevel(std::uint8_t level) override { GroupLevel = level; }
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
};

class TPageSkipBlock : public TFloatBlock {
 public:
  using TFloatBlock::TFloatBlock;
  bool ShowOnlyAfterDetail() const { return afterDetail_; }
  bool ShowOnlyAfterDetailOrUser() const { return afterDetailOrUser_; }
  void SetShowOnlyAfterDetail(bool on);
  void SetShowOnlyAfterDetailOrUser(bool on);
  // Cancelled after a block the settings exclude; never forces a feed.
  void Print() override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;

 private:
  bool afterDetail_ = false, afterDetailOrUser_ = true;
};

class TGroupBlock : public TFloatBlock {
 public:
  TGroupBlock(const std::string& name, TBlockHost& host, TBlockKind kind, std::uint8_t level);
  std::string ActionFormula;  // script text run before the block prints
  void ExecActionFormula();
  std::string GetDescription() const override;
  void Print() override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
};

class TGroupHeaderBlock : public TGroupBlock {
 public:
  using TGroupBlock::TGroupBlock;
  bool Repeated = false;  // printed again at the top of a page
  bool GetIsRepeated() const override { return Repeated; }
  void Print() override;
};

class TGroupFooterBlock : public TGroupBlock {
 public:
  using TGroupBlock::TGroupBlock;
};

}  // namespace qy
