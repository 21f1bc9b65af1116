// Devices and elements for the run's tests.
#pragma once

#include "output/painter/metafile_painter.h"
#include "report/run/quillory.h"
#include "report/run/report_data_section.h"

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
  // The cast is unchecked: it holds because the constructor installs a TMetafilePainter. A test
  // that gives the device another kind of painter must not call Page().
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
  void PrintBackgroundColorGradient(std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t) override {}
  void SetCompactable(bool) override {}
  void SetDescription(const std::string&) override {}
  // The name is the one property a test can set here; the other setters drop their argument, so
  // GetVisible stays true after SetVisible(false).
  void SetName(const std::string& name) override { SetNameValue(name); }
  void SetVisible(bool) override {}
  void UpdateForMaxWidth() override {}
  void AdjustHeight() override {}
  void AdjustWidth() override {}
  bool BelongsToModel() const override { return false; }
  // Canvas and sheet report the same coordinates, so an element has no offset between the two.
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

// The data engine's side: keeps the lines of the DATA section and writes
// them back; the report has data.
class RecordedData : public TReportDataSection, public TQyPersistent {
 public:
  // Raw lines with their leading tabs, in reading order, without the DATA heading.
  std::vector<std::string> lines;
  int accessMode = 2;
  int DataAccessMode() const override { return accessMode; }
  bool AnalyseScriptParam(TScript& script) override {
    // An empty line or one at level zero, such as "REPORT", is declined and not kept.
    // "\tDataset=Orders" is taken whole, tab included.
    if (script.Line.empty() || script.Line[0] != '\t') return false;
    lines.push_back(script.Line);
    return true;
  }
  // The section is its own reader, so lines read through it arrive in AnalyseScriptParam above.
  TQyPersistent& DataReader() override { return *this; }
  void SaveDataSection(TScript& script) const override {
    // Level zero is for the heading; the kept lines bring their own tabs.
    script.SetLevel(0);
    script.WriteParam("DATA");
    for (const auto& line : lines) {
      script.Line = line;
      script.WriteRecord();
      // Emptied after each record so that no kept text is left for what is written next.
      script.Line.clear();
    }
  }
  // True even while no line has been read.
  bool HasData() const override { return true; }
  void ClearData() override { lines.clear(); }
  TQyPersistent* ParameterChild(const std::string&, int) override { return nullptr; }
  TQyPersistent* ViewChild(const std::string&) override { return nullptr; }
  void SaveParameters(TScript&) const override {}
  void SaveViews(TScript&) const override {}
  void AssignParameter(const std::string&, const TValue&) override {}
};

}  // namespace qy::testing
