// A device for the blocks' and fields' tests: an A4 document with a left
// margin of 1 cm, a block list whose blocks are made by name, and the
// fields of the model made by data type.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/model/block_list.h"
#include "report/model/report_field.h"
#include "report/model/tests/document_test_host.h"

namespace qy::testing {

class BlockHost : public DocumentHost, public TBlockHost {
 public:
  explicit BlockHost(std::int32_t dpi = 600) : DocumentHost(dpi) {
    document = &doc;
    languages.AddLanguage("EN");
    languages.SetCurrentLanguage("EN");
    TMemScript script(smRead);
    script.Lines = {"DOCUMENT", "\tPaperSize=A4", "\tLeftMargin=1", "\tTopMargin=1.5"};
    script.SetBof();
    script.Load(&doc, true);
  }
  // The blocks go first: their fields leave the lists below.
  ~BlockHost() override { list.Clear(); }
  TDocument doc{this, *this};
  TReportBlockList list{*this, [this](const std::string& name, const std::string& kind) {
                          kinds.push_back(kind);
                          return std::make_unique<TReportBlock>(name, *this, BlockKindOfName(name));
                        }};
  std::vector<std::string> kinds, queue;
  bool designMode = false;

  TDocument& Document() const override { return const_cast<TDocument&>(doc); }
  TReportBlockList& BlockList() const override { return const_cast<TReportBlockList&>(list); }
  std::unique_ptr<TReportElement> CreateField(TReportBlock& block,
                                              const TFieldDeclaration& d) override {
    return CreateReportField(block, d);
  }
  void RemoveFromQueue(const std::string& name) override { queue.push_back("-" + name); }
  bool DesignMode() const override { return designMode; }
  bool EvaluateBoolean(const TReportBlock&, const std::string& script) override {
    return script == "(true)";
  }
  bool hasData = true, pagesRequired = false;
  std::vector<TReportField*> calcFields, groupKeys;
  bool HasData() const override { return hasData; }
  TReportBlock* MainDetailBlock() const override { return list.FindBlock("Detail"); }
  void RegisterCalcField(TReportField& field, bool on) override {
    std::erase(calcFields, &field);
    if (on) calcFields.push_back(&field);
  }
  std::vector<TReportField*>& GroupKeyFields() override { return groupKeys; }
  void RequireNumberOfPages() override { pagesRequired = true; }
};

// Loads a "REPORT" section (the device reads its head line) and writes the
// block list back.
inline std::vector<std::string> LoadReport(BlockHost& host, const std::vector<std::string>& lines,
                                           TScriptErrorList* errors = nullptr) {
  TMemScript script(smRead);
  script.Version = host.Version;
  script.ErrorList = errors;
  script.Lines.assign(lines.begin() + 1, lines.end());
  const TDeviceIoMode mode = host.IoMode;
  if (mode == dvNone) host.IoMode = dvLoad;
  script.SetBof();
  script.Load(&host.list, true);
  host.IoMode = dvSave;
  TMemScript out(smCreate);
  host.list.SaveToScript(out);
  host.IoMode = mode;
  return out.Lines;
}

}  // namespace qy::testing
