// Float blocks: the blocks that flow down the page in the order of the print
// queue. A float block is placed below the previous one with spacing around
// it, side by side with others as labels, at the Detail block's width as a
// slave, or by position formulas; it asks for a page feed when it does not
// fit or when its page-feed mode says so, and moves the device's current
// position when it prints.
#pragma once

#include <cstdint>
#include <string>

#include "report/model/report_block.h"

namespace qy {

enum TPageFeedMode : std::uint8_t { pfAuto, pfAlways, pfAfterFirst, pfOnFreeSpace };
enum TSkipMode : std::uint8_t { skNone, skSimple, skReset };

class TFloatBlock : public TReportBlock {
 public:
  TFloatBlock(const std::string& name, TBlockHost& host, TBlockKind kind);
  const TFloatBlock* AsFloatBlock() const override { return this; }

  std::int32_t LeftSpacing = 0, TopSpacing = 0, RightSpacing = 0, BottomSpacing = 0;  // pixels
  std::int32_t FreeSpaceAfter = 0;                                                    // pixels
  TPageFeedMode PageFeedMode() const { return pageFeed_; }
  bool PageFeedReset = false;  // numbering restarts at 1 after the feed
  std::int32_t PaperBin = 0;   // bin of the page the feed starts; 0 none
  bool MovesCurrent = true;    // a block that does not float still moves the position
  bool Upstream() const { return upstream_; }
  bool FitFieldsToBlock = false;
  std::string XFormula, YFormula;  // script texts, for bpXY

  // bpStandard, bpLabel, bpSlave, and the nests along one side.
  bool Floating() const;
  std::int32_t PSpacing(int side) const override;
  // bpLabel also sets the feed to pfAuto; bpSlave switches max width off.
  void SetPosMode(TBlockPosMode mode);
  void SetHorzFloat(bool on) { SetPosMode(on ? bpLabel : bpStandard); }
  void SetSlave(bool on) { SetPosMode(on ? bpSlave : bpStandard); }
  void SetPageFeedMode(TPageFeedMode mode);
  void SetPFreeSpaceAfter(std::int32_t pixels);
  // The older form of the page feed.
  void SetSkipMode(TSkipMode mode);
  void SetUpstream(bool on);
  // One spacing in pixels (sides 1 left, 2 top, 3 right, 4 bottom), and the
  // bottom fields' stretch: a value other than the model's leaves it.
  void SetPSpacing(int side, std::int32_t pixels);
  void SetFitFieldsToBlock(bool on);
  // Compactable with a bottom, middle or client nest: 1072.
  void SetCompactable(bool flag) override;
  void SetNest(TNestMode mode) override;

  // The feed decision, then the common print and the move of the position.
  void Print() override;
  void SetPrintBounds(bool placeX, bool placeY, bool placeFields) override;
  // Moves the device's position past one label as if it had printed.
  void AdvanceOverLabel();
  // Label sheets: the label format of that name (configuration key
  // "Labels": paper size, width, height, left and top margins, horizontal
  // and vertical spacing) gives the block its size and spacing and the
  // document its margins; 1263 for a format without seven items, 1264 for
  // one of another paper size.
  void FitToLabel(const std::string& name);
  void ConfigureForLabel(const std::string& name) { FitToLabel(name); }
  // The name of the first format whose sizes are the block's and the
  // document's (the paper is not compared); empty when none matches.
  std::string FindCurrentLabelID() const;

  // A block read from a script moves the position only when it says so.
  void BeginLoad(TScript& script) override;
  // The spacings, the compactable flag and the bottom fields' stretch
  // follow a float-block model too.
  void ResetModelDrivenProperties() override;
  void SetModel(TReportObject* model) override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;

 private:
  bool NeedsFeed();
  void QueueFeed();
  void ReadSpacing(const TScript& script);
  void ReadPageFeed(const TScript& script);
  // The left of the label and whether it joins the current row.
  std::int32_t LabelX(bool& joinsRow) const;
  void CheckCompactableNest(TNestMode mode) const;

  TPageFeedMode pageFeed_ = pfAuto;
  bool upstream_ = false;
  // The spacings (left, top, right, bottom) and the free space after, as read.
  TGivenLength givenSpacing_[4], givenFreeSpace_;
};

const std::vector<std::string>& PageFeedWords();

}  // namespace qy
