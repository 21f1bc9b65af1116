// User blocks and chart blocks. A user block is a float block with a name of
// the author's choosing, printed where a chain or the program's handler asks
// for it, with a description in every report language. A chart block is a
// user block whose fields feed a business chart: the run enters one point per
// row or per group, and each print draws the chart over the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/lang_string.h"
#include "output/chart/chart.h"
#include "report/model/float_block.h"

namespace qy {

class TReportField;

class TUserBlock : public TFloatBlock {
 public:
  TUserBlock(const std::string& name, TBlockHost& host, TBlockKind kind = bkUser);

  TLangString Description;

  // The current language's description, else "Bloc utilisateur".
  std::string GetDescription() const override;
  void SetDescription(const std::string& text) override;
  bool GetIsLinguistic() const override { return true; }
  std::string GetDescriptionTranslation(const std::string& language) const;
  void SetDescriptionTranslation(const std::string& language, const std::string& text);

  // Saved as a model: the block keeps its first field and the default height.
  void SaveToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
  std::vector<std::string> BlockStatementKind() const override { return {"User"}; }
};

enum TGraphicType : std::uint8_t { grLine, grArea, grVertBar, grHorizBar, grPie, grPoint };
const std::vector<std::string>& GraphicTypeWords();

class TGraphicBlock : public TUserBlock {
 public:
  TGraphicBlock(const std::string& name, TBlockHost& host);

  // The chart drawn at each print: one series per value field, then the
  // trend line when there is one.
  chart::TChart Chart;
  // Every statement of the block no reader knows, as "name=value".
  std::vector<std::string> ChartParams;
  TGraphicType GraphicType = grLine;
  // 0: a point per detail row; n: a point at each break of a group of level
  // at most n, and one at the end of the data.
  std::int32_t IncLevel = 0;
  // 0: the data is cleared when the run starts; n: when the group header
  // of level n prints (not when it repeats at the top of a page).
  std::int32_t StartLevel = 0;

  std::string GetDescription() const override;  // ... else "Bloc graphique"

  // ----- Fields
  TReportField* XField() const { return xField_; }
  // A field of another block: 185 with "XField".
  void SetXField(TReportField* field);
  int YFieldCount() const { return int(yFields_.size()); }
  TReportField* GetYFields(int index) const;
  // The value fields: every visible integer, number or yes/no field of the
  // block in field order, the X field excepted.
  void UpdateYFieldList();
  // Designer layout: only mirrors stay, side by side at the top; every field
  // but the X field becomes a value field.
  void CheckFields();
  void NotifyFieldChange(TReportField* oldField, TReportField* newField) override;
  void NotifyFieldDelete(TReportField* field) override;

  // ----- Data
  // A new chart: one active series per value field titled with its
  // description, and the trend line when "Trend" is "1".
  void ClearData();
  // One point per value field, labelled with the X field's text.
  void EnterData();
  // The points entered so far (those of the first series).
  int GetPointCount() const {
    return Chart.Series.empty() ? 0 : int(Chart.Series.front().Points.size());
  }
  // The series index of the trend line; -1 without.
  int TrendSeriesIndex() const { return trend_; }
  void CreateTrendSeries();
  // Intercept `a` and slope `b` of the least-squares line through the
  // points (i, y_i) of the series.
  static void ComputeTrend(const chart::TSeries& series, double& a, double& b);
  static void RefreshTrendSeries(chart::TSeries& trend, const chart::TSeries& series);
  // The chart parameters, fonts and formats applied to the chart. The fonts
  // are scaled copies: repeated prints never compound the scale.
  void UpdateChart();
  std::string ChartParam(const std::string& name) const;

  // ----- Printing
  void InitPrintOut(bool first) override;
  // Draws the chart over the block; errors are reported and printing goes on.
  void PrintBackgroundImage() override;

  // ----- Script
  void EndLoad(TScript& script, bool& discard) override;
  TQyPersistent* InitChild(TScript& script) override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;
  void ResetModelDrivenProperties() override;
  void SetModel(TReportObject* model) override;

 protected:
  bool ReadStatement(TScript& script) override;
  std::vector<std::string> BlockStatementKind() const override { return {"Graphic"}; }

 private:
  void DrawChart();
  TQyPersistent* PasteField(TScript& script);

  TReportField* xField_ = nullptr;
  std::string xFieldName_;  // read, resolved after loading
  std::vector<TReportField*> yFields_;
  int trend_ = -1;
};

}  // namespace qy
