// Updating the data warehouse from a list of reports: the parameters the
// reports share are entered once, then each report's data is written into
// the warehouse under the report's title completed with the values.
#include <filesystem>

#include "env/data_params.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

struct TWarehouseEntry {
  std::string File;
  TConflictOption Option = coOverwrite;
};

TConflictOption ConflictOptionOf(const std::string& text) {
  const char* const names[] = {"Overwrite", "Prompt", "Rename", "Append"};
  for (int i = 0; i < 4; ++i)
    if (nocase::Equal(Trim(text), names[i])) return TConflictOption(i);
  return coOverwrite;
}

std::vector<TWarehouseEntry> WarehouseUpdateList(const std::string& listName) {
  const auto& lists = Environment().DataWarehouseUpdates;
  const auto list = std::find_if(lists.begin(), lists.end(), [&](const auto& entry) {
    return nocase::Equal(entry.first, listName);
  });
  if (list == lists.end()) RaiseError(Msg::UnknownDataWarehouseList, listName);
  std::vector<TWarehouseEntry> entries;
  for (const std::string& line : list->second) {
    const auto semicolon = line.find(';');
    TWarehouseEntry entry;
    entry.File = Environment().ExpandPortableFileName(Trim(line.substr(0, semicolon)), "", ".qnd");
    if (semicolon != std::string::npos) entry.Option = ConflictOptionOf(line.substr(semicolon + 1));
    entries.push_back(entry);
  }
  return entries;
}

std::string WithoutLineBreaks(std::string text, const std::string& by) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') out += by;
    else out += text[i];
  }
  return out;
}

// One report of the list, loaded with its data description by a component
// of its own.
class TWarehouseReport {
 public:
  TWarehouseReport(TQuillory& owner, const std::string& file) : report_(nullptr) {
    report_.Repository = owner.Repository;
    report_.SetReportName(file);
    held_ = &report_.LaidOutReport(dvLoadDocumentAndData);
    // The report speaks the language it was saved in, as in a run.
    const std::string& language = held_->ReportSettings.DefaultLanguage;
    if (!language.empty()) report_.Languages.SetCurrentLanguage(language);
    if (!held_->HasData()) RaiseError(Msg::ReportHasNoData, file);
  }
  TQuillory& Report() { return report_; }
  TDataParams& Params() { return dynamic_cast<TReportData&>(*held_->Data).Params(); }
  std::string Title() const { return held_->Document().GetTitle(); }

 private:
  TQuillory report_;
  TDeviceReport* held_ = nullptr;
};

// Each parameter of the report declared once among the common ones, with
// one type for all the reports.
void DeclareCommonParams(TDataParams& common, TDataParams& params) {
  for (int i = 0; i < params.Count(); ++i) {
    const TDataParam& param = *params.GetParam(i);
    TDataParam* declared = common.FindParam(param.Name());
    if (!declared) {
      declared = new TDataParam(param.Name(), param.DataType(), &common, dpUser);
    } else if (declared->DataType() == dtUnknown) {
      declared->SetDataType(param.DataType());
    } else if (param.DataType() != dtUnknown && declared->DataType() != param.DataType()) {
      RaiseError(Msg::ParamTypesDiffer, param.Name());
    }
    declared->Props = param.Props;
    declared->Description.Assign(param.Description);
  }
}

}  // namespace

void TQuillory::UpdateDataWarehouse(const std::string& listName, std::vector<std::string>* files) {
  if (!Process().Env || !Environment().DataWarehouseExists()) RaiseError(Msg::NoDataWarehouse);
  TDataParams common;
  common.Description.SetValue(listName);
  common.Entry = CommonParams().Entry;
  const bool wantParams = WantParams;
  WantParams = false;
  struct TWantParamsBack {
    TQuillory& q;
    bool value;
    ~TWantParamsBack() { q.WantParams = value; }
  } back{*this, wantParams};
  const std::vector<TWarehouseEntry> entries = WarehouseUpdateList(listName);
  for (const TWarehouseEntry& entry : entries) {
    CheckFileExists(entry.File);
    TWarehouseReport report(*this, entry.File);
    DeclareCommonParams(common, report.Params());
  }
  common.Enter(true);
  for (const TWarehouseEntry& entry : entries) {
    TWarehouseReport report(*this, entry.File);
    TDataParams& params = report.Params();
    std::string values;
    for (int i = 0; i < params.Count(); ++i) {
      TDataParam& param = *params.GetParam(i);
      if (const TDataParam* value = common.FindParam(param.Name())) param.AssignValue(*value);
      values += (values.empty() ? "" : "\n") + param.DescriptionAndValue();
    }
    std::string title = WithoutLineBreaks(report.Title(), " ");
    if (entry.Option != coAppend && params.Count() > 0)
      title += " - " + WithoutLineBreaks(values, " - ");
    const std::string file = std::filesystem::path(entry.File).replace_extension(".DW").string();
    // The writing into the warehouse is the data device's, through SaveData
    // unless the program put its own saver.
    if (WarehouseSaver) WarehouseSaver(report.Report(), file, title, entry.Option);
    else report.Report().SaveData(file, title, entry.Option, false);
    if (files) files->push_back(file);
  }
}

}  // namespace qy
