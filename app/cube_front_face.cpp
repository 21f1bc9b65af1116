/*
 * Turns the cube as displayed into a short-lived report and either saves its data or runs it to an
 * output channel. Build makes the report, copies the viewed report's surroundings and languages
 * into it and connects its pipe callbacks to pipe_, which reads the model row by row. SaveData and
 * Run both start with Build and drop the report on leaving, so work on a finished report has to
 * happen inside Run's `after` callback. RunToFile takes its channel and pages from the viewed
 * report's dialog and goes through Run, which calls OnStart back to lay out the list.
 */
#include "app/cube_front_face.h"

#include <algorithm>
#include <filesystem>

#include "app/data_export.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gdataset.h"
#include "dataengine/engine/gfield.h"
#include "env/environment.h"
#include "lib/msg_names.h"
#include "lib/net/email.h"
#include "lib/process_state.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

// The viewed report, the model and the values are held by reference, here and in pipe_, so all
// three must outlive this object. Later changes to the values show in the next Build.
TCubeFrontFace::TCubeFrontFace(TQuillory& viewed, TCubeModel& model, const CubeValues& values,
                               std::string yCaption, std::string totalWord)
    : viewed_(viewed),
      model_(model),
      values_(values),
      yCaption_(std::move(yCaption)),
      totalWord_(std::move(totalWord)),
      pipe_(model, values) {}

// Defined here because the header only declares TDesignReport, and the unique_ptr needs the
// complete type to delete it.
TCubeFrontFace::~TCubeFrontFace() = default;

// The reference returned stays good only until the next Build, or until SaveData or Run ends.
TDesignReport& TCubeFrontFace::Build(bool withTitles) {
  // The old report goes first: assigning the new one directly would construct it while the old one
  // still existed.
  report_.reset();
  report_ = std::make_unique<TDesignReport>(nullptr);
  report_->Repository = viewed_.Repository;
  report_->ReportDir = viewed_.ReportDir;
  report_->SetReportName("FrontFace.qnd");
  // Printed through the viewed report's print dialog: without one a print
  // run stops before it starts.
  report_->PrintDialog = viewed_.PrintDialog;
  report_->NewDesign();
  TakeViewedLanguages();
  DefinePipe();
  if (!withTitles) return *report_;
  TDocument& document = report_->Design().Document();
  document.Title.Assign(viewed_.LoadedDocument().Title);
  if (model_.HasZAxis()) {
    // The subtitle pairs the text of the key on axis 2 with the page's value, such as "Year =
    // 1999". A negative page is the total page, which has no axis value, so the total word stands
    // in.
    std::string key;
    for (int k = 0; k < model_.KeyCount(); ++k)
      if (model_.KeyAxis(k) == 2) key = model_.KeyText(k);
    const std::int64_t page = model_.Page();
    document.SubTitle.SetValueForAllLanguages(key + " = " +
                                              (page < 0 ? totalWord_ : model_.AxisValue(2, page)));
  }
  if (TReportBuilder* builder = report_->GetBuilder()) builder->BuildReport();
  return *report_;
}

// The viewed report's languages and the one it speaks (else the first it
// has, else the program's), so that its titles carry over.
void TCubeFrontFace::TakeViewedLanguages() {
  report_->Languages.Assign(viewed_.Languages);
  std::string language = viewed_.ReportLanguage();
  if (language.empty()) language = viewed_.Languages.CurrentLanguage;
  if (language.empty() && !report_->Languages.Codes.empty())
    language = report_->Languages.Codes.front();
  if (language.empty()) language = Process().qyDefaultReportLanguage;
  if (language.empty() && Process().Env) language = Process().Env->LangManager.CurrentLanguage;
  // The language may come from the program rather than the viewed report, so it is added when the
  // copied list lacks it, before it is made the report's language.
  if (report_->Languages.IndexOf(language) < 0) report_->Languages.AddLanguage(language);
  report_->SetReportLanguage(language);
  report_->Design().ReportSettings.DefaultLanguage = language;
}

// The callbacks are in place before PipeOpen, and the fields are defined in the order the retrieve
// callback counts on: the Y text is 0 and number field n is pipe_.Number(n - 1). With three X
// values, fields 1 to 3 are theirs and 4 is "$Total".
void TCubeFrontFace::DefinePipe() {
  report_->OnPipeAction = [this](TPipeAction action, bool& success) {
    switch (action) {
      case ppOpenData: success = pipe_.OpenData(); break;
      case ppMoveFirst: success = pipe_.MoveFirst(); break;
      case ppMoveNext: success = pipe_.MoveNext(); break;
      case ppCloseData: success = true; break;
    }
  };
  report_->OnPipeRetrieve = [this](std::int32_t field, TValue& value) {
    if (field == 0) value = TValue::Text(pipe_.YText());
    else value = TValue::Float(pipe_.Number(std::size_t(field - 1)));
  };
  report_->PipeInit(piPull);
  report_->PipeDefine(yCaption_, dtString);
  for (const std::string& name : pipe_.NumberFieldNames()) report_->PipeDefine(name, dtFloat);
  report_->PipeOpen();
}

void TCubeFrontFace::SaveData(const std::string& fileName) {
  // Releases the report on every way out, an exception from Build or the saving included.
  struct Free {
    std::unique_ptr<TDesignReport>& report;
    ~Free() { report.reset(); }
  } freed{report_};
  Build(false);
  report_->SaveData(fileName, "", coOverwrite, false);
}

std::pair<int, const char*> TCubeFrontFace::SaveDataKind(int item) {
  static const std::pair<int, const char*> kinds[] = {{Msg::TextFilesFilter, ".txt"},
                                                      {Msg::ExcelFilesFilter, ".xls"},
                                                      {Msg::WordFilesFilter, ".doc"},
                                                      {Msg::XmlFilesFilter, ".xml"}};
  return kinds[std::clamp(item, 0, 3)];
}

// An extension already typed is kept even when it differs from the item's: for item 1 "sales"
// becomes "sales.xls", but "sales.txt" stays.
std::string TCubeFrontFace::SaveDataItem(int item, std::string chosen,
                                         const std::function<bool(const std::string&)>& open) {
  if (std::filesystem::path(chosen).extension().empty()) chosen += SaveDataKind(item).second;
  SaveData(chosen);
  // A text, workbook or document is offered for opening; XML is only reported.
  ReportSavedFile(chosen, item != 3, open);
  return chosen;
}

std::vector<std::string> TCubeFrontFace::Run(TOutputChannel channel,
                                             const std::vector<std::string>& params,
                                             const std::function<void(TDesignReport&)>& after) {
  struct Free {
    std::unique_ptr<TDesignReport>& report;
    ~Free() { report.reset(); }
  } freed{report_};
  Build(true);
  report_->SetChannel(channel);
  report_->ChannelParams = params;
  report_->SetStartPage(startPage_);
  report_->SetEndPage(endPage_);
  // The page range serves one run only. It is put back to the defaults before the run starts, so
  // even a failed run leaves nothing for the next.
  startPage_ = 1;
  endPage_ = 0;
  report_->OnStart = [this] { OnStart(); };
  report_->Run();
  // Called while the report still exists; the list of files is then copied into the result before
  // `freed` drops the report.
  if (after) after(*report_);
  return report_->ExportedFiles;
}

void TCubeFrontFace::RunToFile(bool send) {
  TOutputChannel channel = chPrinter;
  if (!viewed_.EnterVisualExportParams(send, channel)) return;
  startPage_ = viewed_.StartPage();
  endPage_ = viewed_.EndPage();
  // Showing or mailing is done in the callback because both need the live report, for its files
  // and its title. Several files go into one string, separated by line breaks.
  Run(channel, viewed_.ChannelParams, [&](TDesignReport& report) {
    if (report.ExportedFiles.empty()) return;
    if (!send) {
      report.DisplayExportedFile(false);
      return;
    }
    std::string attachments;
    for (const std::string& file : report.ExportedFiles)
      attachments += (attachments.empty() ? "" : "\n") + file;
    // The viewed report's title, as the front face took it (in the viewed
    // report's language: the viewed document may speak none of its own).
    SendEmail("", report.Design().Document().GetTitle(), attachments, "", true);
  });
}

// Every X column and "$Total" totalled, in the cube's format; the last
// column captioned with the glossary's total.
void TCubeFrontFace::OnStart() {
  TDataEngine* engine = report_->DataEngine();
  TReportBuilder* builder = report_->GetBuilder();
  if (!engine || !builder) return;
  if (engine->GDatasetCount() > 0) engine->GetGDatasets(0)->SelectFields(3);
  // Starts at 1 because field 0 is the Y value's text, which has nothing to add up.
  for (int i = 1; i < engine->FinalGFieldCount(); ++i) engine->GetFinalGFields(i)->Totalized = true;
  builder->BuildFromCube(values_.ValueFormat(true));
}

}  // namespace qy
