// The report component: the one object through which every program loads,
// runs, previews, prints, exports and publishes a report. This part holds
// its properties and their rules, its events, the legacy property names it
// still reads, and its two devices: the default device, which holds the
// report outside runs, and the current device every accessor reaches (a
// device made for a run becomes current while it lives).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dataengine/engine/data_pipe.h"  // TPipeAction, TPipeFeedMode
#include "env/data_router.h"
#include "lib/lang_string.h"
#include "lib/script.h"
#include "lib/value.h"
#include "output/page/display_list.h"
#include "report/model/custom_builder.h"
#include "report/model/document.h"
#include "report/run/archive_report.h"
#include "report/run/component.h"
#include "report/run/output_channel.h"
#include "report/run/report_device.h"
#include "report/run/result_rows.h"

namespace qy {

class TDataEngine;
class TDbField;
class TRealDataset;
class TDataParam;
class TDataParams;
class TPipeEvents;
class TReportLookup;
class TDeviceReport;
class Picture;
class TProgressMessage;
class TRepository;
class UITimer;

enum TPageParity : std::uint8_t { paAll, paOdd, paEven };
enum TWizardPage : std::uint8_t {
  pgFolder,
  pgDatasource,
  pgSelect,
  pgProcess,
  pgDocument,
  pgAssembly
};
enum TPreviewTool : std::uint8_t {
  prFirst,
  prPrevious,
  prPageNumber,
  prNext,
  prLast,
  prLanguage,
  prZoom,
  prHand,
  prVSplit,
  prHSplit,
  prPrint,
  prSend,
  prPrintToFile,
  prClose
};
inline constexpr int kPreviewToolCount = 14;
// What to do when a data-warehouse table is written again.
enum TConflictOption : std::uint8_t { coOverwrite, coPrompt, coRename, coAppend };
// A main report, a visual model loaded for one, or a report opened from a link.
enum TReportKind : std::uint8_t { rkMain, rkModel, rkLinked };

// Where a followed hyperlink leads; the OnHyperlink handler may change it.
struct THyperlinkTarget {
  std::uint8_t Kind = 0;
  std::string Hyperlink, ConnectorName, DatabaseName, Filter, SubTitle;
};

// What the visual export dialog is given and gives back.
struct TVisualExportChoice {
  bool HtmlAllowed = true;
  std::string ReportName;  // the qualified report name
  bool Send = false;
  std::int32_t PreviewPage = 0;
  std::string DefaultDir;  // with its closing slash, or empty
  // Chosen on OK.
  std::string FileName;
  bool Compress = false;
  std::int32_t StartPage = 1, EndPage = 0;
};

// Blocks and fields are report elements; the events name the element printed.
using TReportEvent = std::function<void()>;
using TBlockEvent = std::function<void(TReportElement& block)>;
using TGroupEvent = std::function<void(TReportElement& block, std::uint8_t level)>;
using TDocumentClickEvent =
    std::function<void(std::int32_t buttonsAndKeys, long double x, long double y)>;
using THyperlinkEvent = std::function<void(TReportElement& field, THyperlinkTarget& target)>;
using TPipeActionEvent = std::function<void(TPipeAction action, bool& success)>;
using TPipeRetrieveEvent = std::function<void(std::int32_t fieldIndex, TValue& value)>;
using TSubReportEvent = std::function<void(const std::string& subReportName, bool firstTime)>;

// One entry of a batch: a report the program queued to print as a
// sub-report of the batch report, with its copies, filter and parameters.
class TBatchReport {
 public:
  TBatchReport();
  ~TBatchReport();
  TBatchReport(const TBatchReport&) = delete;
  TBatchReport& operator=(const TBatchReport&) = delete;

  std::int32_t Copies = 1;
  // Handed to the entry's report as the common parameter "_SqlFilter".
  std::string Filter;
  bool FirstEntry = false;
  // Become fields of the batch report's Detail block on the entry's row.
  std::unique_ptr<TDataParams> Parameters;
  std::string ReportName;  // "*End" ends the batch
  // 0 same page, 1 new page, 2 new page with the page numbers restarted.
  std::uint8_t Mode = 0;
  // The print-queue command: "//name" for the first entry, else "", "/"
  // or "//" by mode, then "*copies" when more than one.
  std::string PrintCommand() const;
};

// The report a device holds in memory written as a script, the way a file
// holds it: the page setup the device asked for applied first, then checked.
std::unique_ptr<TMemScript> HeldReportScript(TReportDevice& device);

// A picture the program gave a block (empty field name) or a field of a
// report held in memory. A script cannot carry pictures: a run takes them
// from the held report and gives them to the same objects of the report it
// reads from the script.
struct THeldPicture {
  std::string block, field;
  std::shared_ptr<const Picture> picture;
};
std::vector<THeldPicture> HeldPictures(const TDeviceReport& report);
void GiveHeldPictures(const std::vector<THeldPicture>& pictures, TDeviceReport& report);

class TQuillory : public TComponent {
 public:
  using DeviceFactory = std::function<std::unique_ptr<TReportDevice>(TQuillory&)>;

  // `defaultDevice` makes the device that holds the report outside runs (the
  // preview's); without one a plain holding device is made.
  explicit TQuillory(TComponent* owner, DeviceFactory defaultDevice = {},
                     TReportKind kind = rkMain);
  ~TQuillory() override;
  // The report the default device holds (the current one's for a report it
  // keeps in memory), its document read from the file when none is loaded.
  // `mode` reads the document alone, or its data too.
  TDeviceReport& LaidOutReport(TDeviceIoMode mode = dvLoadDocument);

  // ----- Properties (setters refuse with a numbered error and change nothing)
  TOutputChannel Channel() const { return channel_; }
  // The byte 255 stands for the preview.
  void SetChannel(std::uint8_t channel);
  std::vector<std::string> ChannelParams;
  std::string ConnectorName;
  // The data engine's keyword filter for the reports read from now on: the
  // words and quoted phrases every primary row must hold; empty: none.
  std::string KeywordFilter;
  std::int32_t Copies() const { return copies_; }
  void SetCopies(std::int32_t copies);  // 0 or less: 1036 "Copies"
  std::string DatabaseName;
  std::int32_t EndPage() const { return endPage_; }
  void SetEndPage(std::int32_t page);  // negative: 1036 "EndPage"; 0: to the last page
  const std::string& ModelName() const { return modelName_; }
  void SetModelName(const std::string& name);  // a name with a folder: 1231
  TPageParity PageParity = paAll;
  const std::string& PrinterName() const { return printerName_; }
  // Changing printers while a printer device is open: 1067.
  void SetPrinterName(const std::string& name);
  std::vector<std::string> PublishParams;
  std::string ReportDir;
  const std::string& ReportLanguage() const { return reportLanguage_; }
  // A language the report does not declare: 37.
  void SetReportLanguage(const std::string& code);
  const std::string& ReportName() const { return reportName_; }
  virtual void SetReportName(const std::string& name);
  std::vector<std::string> Sql;
  std::int32_t StartPage() const { return startPage_; }
  void SetStartPage(std::int32_t page);  // negative: 1036 "StartPage"; 0 is taken as 1
  std::string SubReportConnectorName, SubReportDatabaseName;
  std::vector<std::string> SubReportSql;
  bool WantBackground = true;
  bool WantClose() const { return wantClose_; }
  void SetWantClose(bool want);  // off also turns WantCloseConnection off
  bool WantCloseConnection() const { return wantCloseConnection_; }
  void SetWantCloseConnection(bool want);  // on also turns WantClose on
  bool WantColorGradient = true;
  bool WantDocumentClick = false;
  bool WantEmptyPrintouts = true;
  bool WantExportDialog = false;
  bool WantHyperlinks = true;
  bool WantLabelDialog = true;
  bool WantNullParamsOnly = false;
  bool WantParams = false;
  bool WantPrintDialog = true;
  bool WantProgressMessages = true;
  // A preview in a window of its own opens modal (the program's other
  // windows wait until it closes); a program hosting the component as a
  // control turns it off.
  bool ModalPreview = true;
  TZoom Zoom() const { return zoom_; }
  void SetZoom(TZoom zoom);

  // ----- Events
  TBlockEvent OnBackground, OnColHeader, OnDetail, OnFirstPageBackground, OnFirstPageFooter,
      OnFirstPageHeader, OnPageFooter, OnPageHeader, OnPageSkip, OnGraphicBlock, OnUserBlock;
  TDocumentClickEvent OnDocumentClick;
  TReportEvent OnEnd, OnOpen, OnStart;
  TGroupEvent OnGroupFooter, OnGroupHeader;
  THyperlinkEvent OnHyperlink;
  TPipeActionEvent OnPipeAction;
  TPipeRetrieveEvent OnPipeRetrieve;
  TSubReportEvent OnSubReport;

  // Properties stored under older names in form files: applied when read,
  // never written. False for a name that is none of them.
  bool ReadLegacyProperty(const std::string& name, const std::string& value);
  // The text of the legacy "DataAccess" property, for the data access setter.
  const std::string& LegacyDataAccess() const { return legacyDataAccess_; }

  // ----- State
  TReportKind Kind() const { return kind_; }
  bool IsModel() const { return kind_ == rkModel; }
  // The main report: itself, a linked report's owner; none for a model.
  TQuillory* RootReport();
  // The links followed from this report's previews, "hyperlink|filter"
  // (kept on the root report, which its linked reports share).
  std::vector<std::string> VisitedLinks;
  // 0 counting pass, 1..Copies the copy output, -1 aborted, -2 stopped.
  std::int32_t PassState = 1;
  // Version of the loaded report script, compared as text with "3" and "4".
  std::string ReportVersion;
  bool DesignMode = false;
  TLangManager Languages;  // the report languages and the current one
  // The report's file was named with its folder (saved or loaded from one).
  bool FolderGiven = false;
  // The report was built in memory (InitEmptyReport), not read from a file:
  // on the default device, or, with HeldByCurrentDevice, by the current
  // device (a report a builder or the preview keeps). A run then takes the
  // report from memory instead of its file.
  bool HeldInMemory = false;
  bool HeldByCurrentDevice = false;
  // The designer edits the visual model itself.
  bool EditingModel = false;
  // Where loads record script errors instead of stopping (the designer
  // keeps one); none: the first error stops the load.
  TScriptErrorList* ScriptErrors = nullptr;
  int ScriptErrorCount() const { return ScriptErrors ? int(ScriptErrors->size()) : 0; }

  TReportDevice* CurrentDevice() const { return currentDevice_; }
  TReportDevice& DefaultDevice() const { return *defaultDevice_; }
  // A device made for a run: it becomes current, and is freed (the default
  // device current again) by FreeRunDevice or with the component.
  TReportDevice& AdoptRunDevice(std::unique_ptr<TReportDevice> device);
  void FreeRunDevice();
  // A canvas to measure text on outside pages.
  page::TCanvas& MeasuringCanvas() { return measuringCanvas_; }

  bool PreviewToolVisible(TPreviewTool tool) const { return previewTools_[tool]; }
  void ShowPreviewTool(TPreviewTool tool, bool visible) { previewTools_[tool] = visible; }
  bool Modified() const;
  void SetModified();

  // ----- Running, display and publishing (report_run.cpp)
  // The files the last run wrote, the first one shown by "Display".
  std::vector<std::string> ExportedFiles;
  // The next run's engine takes the open datasets of `donor` (the engine of
  // an edit this report replaces) instead of reading its data again; its
  // rows are read again only when its statement differs. Datasets the donor
  // only borrows are borrowed by the run in turn, until their lender gives
  // them. The donor must live until that run has opened its data.
  void GiveDatasetsToNextRun(TDataEngine* donor) { datasetDonor_ = donor; }
  // The rows of the report's result dataset, when the report has data
  // (wired by the data engine); none: a report without data.
  TResultRows* ResultRows = nullptr;
  // The dictionary (with its environment) a run's report reads its data
  // through; none: reports run without their data.
  TRepository* Repository = nullptr;
  // The device of a channel whose device is built outside the file exports
  // (preview, printer...); none: the channel cannot run here.
  std::function<std::unique_ptr<TReportDevice>(TQuillory&, TOutputChannel)> ChannelDevice;
  // Opens a written file for the user (xdg-open); replaceable by programs
  // without a desktop and by tests.
  std::function<void(const std::string&)> FileOpener;
  // Sends a PDF file as one job, titled `title`, to a printer (empty: the
  // default destination); the default hands it to the print system.
  std::function<void(const std::string& printer, const std::string& pdfFile,
                     const std::string& title)>
      PdfPrinter;
  // Hands a publishing run's message to the mail transport; the default
  // sends it with the suite's mail settings.
  std::function<void(const std::string& recipients, const std::string& subject,
                     const std::string& attachments, const std::string& body)>
      MailTransport;
  // Hands a publishing run's mail to the mail program of a packaged build
  // instead: it reads the publish parameters itself, and takes the run's
  // temporary folder over (TakeRunTempDir) once the mail is handed over.
  std::function<void(TQuillory&)> PublishMailer;

  // Parameters shared by a main report and the reports it owns (a
  // component owned by another uses its owner's): when a run opens its data,
  // each query parameter takes the value of the common one of its name.
  TDataParams& CommonParams();

  std::string GetTitle() const;
  // ReportName completed with ReportDir when it has no folder.
  std::string QualifiedReportName() const;
  bool Running() const { return running_; }
  bool Publishing() const { return publishing_; }
  // The run's own temporary folder (empty outside a run that needed one).
  const std::string& RunTempDir() const { return runTempDir_; }
  // Gives the run's temporary folder up: whoever takes it deletes it.
  std::string TakeRunTempDir() { return std::exchange(runTempDir_, {}); }
  TOutputChannel SavedChannel() const { return savedChannel_; }

  // Runs from the report's file, or from the report held in memory.
  virtual void Run();
  // Runs on the preview channel / on the printer the document allows (the
  // fast printer when it prefers or demands it).
  virtual void Preview();
  virtual void Print();
  // Opens the report's data for a program that reads its rows itself: the
  // document's defaults first; a report without data only has its
  // parameters entered.
  virtual void Open();
  // Closes the report's data (and the connector library when asked);
  // failures are logged, never raised.
  void Close();
  // Runs the report from its file, or from `script` when one is given.
  void RunReport(TScript* script = nullptr);
  // Previews or prints the paged archive the report file turned out to be.
  void RunArchiveReport();
  // A run kept open (a preview): with `wantParams` every parameter of its
  // statement asked again (its value proposed; the values typed become the
  // report's), then its data open again and the run's pages read the new
  // rows (the device's data contexts are cleared; its pages are to be made
  // again). Nothing without a run or without data; a cancelled entry raises
  // 21 before anything changed.
  void ReopenRunData(bool wantParams);
  void FinishRun();
  // The deferred end of a preview shown in a window of the program: once
  // that window is gone, the run ends.
  void SetFinishTimer();
  void DoOnFinishTimer();
  // Ends a preview run from outside (window closed, or box preview ended).
  void ClosePreview();
  void Abort();
  bool AbortRequested() const { return PassState == -1; }
  // A switch another thread may turn on to stop the run: the run reads it
  // before each next row and aborts itself (Abort is for the run's thread).
  // Not owned; it must outlive the run.
  const std::atomic<bool>* AbortSwitch = nullptr;
  void AbortWhenSwitched() {
    if (AbortSwitch && PassState >= 0 && AbortSwitch->load(std::memory_order_relaxed)) Abort();
  }
  // Shows the first written file, asking first when `prompt`; true when shown.
  bool DisplayExportedFile(bool prompt);
  void DisplayFile(const std::string& name);
  virtual void PublishReport(TScript* script = nullptr);
  void Publish();
  TOutputChannel PublishChannel() const;
  void FinishPublish(bool direct);
  void SendOrPublishExportedFiles();
  void RequestPublication(const std::string&, const std::string&, const std::string&,
                          const std::string&);
  void SetOutputFormat(const std::string& format);

  // ----- Dialogs before a run (run_dialogs.cpp). The dialog forms are
  // given by the program; without one a dialog counts as cancelled.
  // The print dialog for this component with the two flags; true on OK.
  std::function<bool(TQuillory&, bool, bool)> PrintDialog;
  // Edits the channel options; true on OK.
  std::function<bool(std::vector<std::string>& options, bool documentAllowed)> ExportDialog;
  std::function<bool(TVisualExportChoice&)> VisualExportDialog;
  // Offers another database of the connector for one this computer does not
  // know; true with the chosen name in `database`. None: the choice is asked
  // through the UI service's list.
  std::function<bool(const std::string& connector, std::string& database)> DatabaseChooser;
  virtual bool EnterPrintParams(bool a, bool b);
  bool EnterExportParams(bool documentAllowed);
  // Sets `channel`, ChannelParams, StartPage and EndPage from the choice.
  bool EnterVisualExportParams(bool send, TOutputChannel& channel);
  // Whether the print system has a printer (tests replace it).
  std::function<bool()> PrinterInstalled;
  // The reader of paged archives given as reports (the archive viewer's);
  // none: such files are refused.
  TArchiveReportFactory MakeArchiveReport;

  // ----- Around the device (run_controls.cpp)
  // OnStart / OnEnd with the device's printing switched off meanwhile.
  void ExecOnStart();
  void ExecOnEnd();
  // The run's progress window: opening closes the one open before.
  void MsgProgressOpen(std::int32_t number);
  void MsgProgressDisplay(const std::string& mainText, const std::string& activity = {},
                          const std::string& counter = {});
  void MsgProgressClose();
  TProgressMessage* ProgressMessage() const { return progressMessage_; }
  // The preview's page, its pages, and moving to a page (the current
  // device must be a preview; moving also needs a run).
  std::int32_t GetPreviewPageNumber() const;
  const std::vector<page::PageDisplayList>* GetPreviewMetaFile() const;
  // The page the preview shows; none without a previewed page.
  const page::PageDisplayList* PreviewedPage() const;
  void SetPreviewPageNumber(std::int32_t page);
  // The window that hosts the preview (0: the preview's own window); when
  // `showTools` is off all preview tools are hidden. Refused during a run.
  void SetPreviewWindow(std::uintptr_t window, bool showTools);
  std::uintptr_t PreviewWindow() const { return previewWindow_; }
  bool OwnWindowPreview() const { return ownWindowPreview_; }
  // The rows of the report, for programs that read them; without data the
  // end is the main Detail block's end condition.
  bool GetActive();
  void First();
  void Next();
  bool GetEOF();
  // The engine of the report the current device holds, or none.
  TDataEngine* ReportEngine() const;

  // ----- Value by value, for programs that reach the component through a
  // plain interface (quillory_accessors.cpp). "Document" is the loaded
  // report's and "device" the current device's while it holds a report;
  // without a loaded report they fail with 1035 and touch nothing.
  TColor ColorByName(const std::string& name);
  TDataParam& CommonParamByName(const std::string& name);
  std::int32_t CommonParamCount();
  long double GetDocumentHeight();
  long double GetDocumentWidth();
  std::int32_t GetDuplex();
  std::int32_t GetFirstPagePaperBin();
  std::int32_t GetPaperBin();
  void SetPaperBin(std::int32_t bin);
  std::string GetPaperSizeName();
  void SetPaperSizeName(const std::string& name);
  void SetPaperSliceCount(std::int32_t count);
  TPrinterOrientation GetOrientation();
  TLengthUnit GetLengthUnit();
  long double GetLeftMargin();
  long double GetRightMargin();
  std::int32_t GetMaxGroupLength();
  bool GetRepeatGroupHeaders();
  std::int32_t GetHorzResolution();
  std::int32_t GetNumberOfPages();
  std::int32_t GetPageNumber();
  void SetPageNumber(std::int32_t page);
  bool GetIsPreviewToolVisible(TPreviewTool tool) const { return PreviewToolVisible(tool); }
  // The environment's model names; the component plays no part.
  static void GetModelNames(std::vector<std::string>& list);
  void SelectPrinter(const std::string& name) { SetPrinterName(name); }
  void SelectPrinterIndex(std::int32_t index) { SetPrinterName(std::to_string(index)); }
  // The loaded report's document and the device that holds it (1035 when
  // none is loaded).
  TDocument& LoadedDocument();
  TReportDevice& LoadedDevice();

  // ----- Data warehouse (data_warehouse_update.cpp)
  // Writes the reports of the environment's update list `listName` into
  // the data warehouse; the written files are added to `files` when given.
  void UpdateDataWarehouse(const std::string& listName, std::vector<std::string>* files = nullptr);
  // Writes one report's data into the warehouse in place of SaveData
  // (the data device's) when set.
  std::function<void(TQuillory&, const std::string& file, const std::string& title,
                     TConflictOption option)>
      WarehouseSaver;
  // Exports the report's data to a file: the text channel when `prompt`
  // (its dialog shown), else the channel of the file's extension: text,
  // Word, Excel, XML or ".DW" the data warehouse (another: 42); a title
  // describes the warehouse table in the dictionary. Only while no run but
  // a preview's is under way (58); a confined run writes in the report's
  // folders only (9301).
  void SaveData(const std::string& fileName, const std::string& title, TConflictOption option,
                bool prompt);

  // The user's language, kept by the environment; setting "French" or
  // "American" (any case) where the name is refused takes "fr" or "en".
  std::string UserLanguage() const;
  void SetUserLanguage(const std::string& name);

  // ----- Batches (component/batches.cpp): a report whose rows are the
  // reports the program queues while it prints, from any thread.
  void BeginBatch(const std::string& title = {});
  // Without a batch: 1113; an empty name: 48.
  void AddBatch(const std::string& reportName, bool newPage, std::int32_t copies,
                bool restartNumbering);
  TDataParam& BatchParamByName(const std::string& name);
  void SetBatchFilter(const std::string& filter);
  void EndBatch();
  bool BatchActive() const;
  // The entries queued so far (the "*End" one included).
  std::int32_t BatchCount() const;
  const TBatchReport* BatchEntry(std::int32_t index) const;
  // One row of the batch report: waits (messages processed) for the entry
  // of the current row, then queues its report after the current entry.
  void ExecBatch();
  // The batch report's rows end; the pass is stopped (-2).
  void Stop();
  void DoOnBatchAbort();
  void CloseBatch();

  // ----- Linked reports (component/linked_reports.cpp): reports opened
  // from a hyperlink of a previewed page, a stack under the main report.
  // The file name is expanded with ".qnd"; a confined run refuses a file
  // outside the report's folders (9301). None for an empty name.
  TQuillory* CreateLinkedReport(TReportElement* field, const std::string& fileName,
                                const std::string& filter, const std::string& subTitle);
  // The linked report below this one, the main report for the first; none
  // for a main or model report.
  TQuillory* ParentReport();
  // Closes `count` linked reports from the top (0: all); the one left on
  // top returns from its hyperlink.
  void CloseLinkedReports(std::int32_t count);
  void DestroyLinkedReports();

  const std::vector<TQuillory*>& LinkedReports() const { return linkedReports_; }

  // ----- Parameters (component/component_pipes.cpp)
  // The report parameters: the loaded report's data engine's; none (0)
  // without one.
  TDataParams* GetParams() const;
  TDataParam* ParamByName(const std::string& name);
  TDataParam* FindParam(const std::string& name) const;
  TDataParam* FindCommonParam(const std::string& name);
  std::int32_t ParamCount() const;
  // "description: value" of every report parameter, CR LF between lines.
  std::string ParamValues() const;

  // ----- Data pipes (component/component_pipes.cpp): the report's rows
  // given by the program, pushed before the run or pulled through
  // OnPipeAction and OnPipeRetrieve. The engine that holds the pipe is the
  // laid-out report's; a run reads the pipe and hands it back.
  void PipeInit(TPipeFeedMode mode);
  void PipeDefine(const std::string& name, TDataType type);
  void PipeOpen();
  void PipeAppend();
  void PipeAssign(std::int32_t fieldIndex, const TValue& value);
  // The type of a field of the opened pipe, for a program that passes
  // values by pointer: 151 before the pipe is open, 1210 outside its fields.
  TDataType PipeFieldType(std::int32_t fieldIndex);
  // The program's answers to a pull pipe, the engines' view of the events.
  TPipeEvents& PipeEvents();
  // A picture a program hands as the value of a picture field of the pipe:
  // the component keeps it and gives the value its handle (from 1 up),
  // which the run's picture fields look up. The pictures stay until the
  // pipe is set up again or the component goes.
  std::int32_t HoldPipePicture(std::shared_ptr<const Picture> picture);
  std::shared_ptr<const Picture> PipePicture(std::int32_t handle) const;
  // Routes to the final dataset's connector; "ODBCRDA" and "SqlText" are
  // older names of "ODBC" and "TextFile".
  void SetDataAccess(const std::string& name);
  // The report's data as its engine gives it: the final dataset and its
  // fields (none, 0 or empty without a data engine or rows).
  TRealDataset* GetDataset() const;
  bool HasData() const;
  std::int32_t GetDbFieldCount() const;
  TDbField& GetDbFields(std::int32_t index) const;
  TDbField& DbFieldByName(const std::string& name) const;  // 1048 when absent
  TDbField* FindDbField(const std::string& name) const;
  // 2 without a data engine.
  std::int32_t GetDataAccessMode() const;
  std::string GetDesignConnectorName() const;
  std::string GetDesignDatabaseName() const;
  // The current device's context name inside a sub-report, else empty.
  std::string GetSubReportName() const;
  // Lines "name=value" handed in by local connector components: a line of
  // one database starts with its name and "_", one for all databases with
  // "__QyConnect_".
  std::vector<std::string> ConnectionLines;
  // The lines for `database`: its own without their prefix, then the
  // common ones whole.
  void GetDatabaseConnectionParams(const std::string& database,
                                   std::vector<std::string>& lines) const;
  // A connection the host program opened and keeps (its engine handle) is
  // the one `database` reads through: UseConnection leaves only that line,
  // SetConnection keeps the other databases' lines beside it.
  void UseConnection(const std::string& database, std::uint64_t handle);
  void SetConnection(const std::string& database, std::uint64_t handle);
  // The user and password `database` logs in with from now on; they are
  // kept only in the connection lines, which no failure text shows.
  void SetLoginParams(const std::string& database, const std::string& user,
                      const std::string& password);
  // The same, and the database is connected to at once through the
  // component's connector: a refused login raises here.
  void Login(const std::string& database, const std::string& user, const std::string& password);
  // Defines the view `name` (a named query, with its description) in the
  // dictionary of the database the component reads, in place of a view of
  // that name: the component's reports may then read it as their dataset.
  // The dictionary file is not written.
  void DefineView(const std::string& name, const std::string& description, const std::string& sql);
  // ----- Database routing
  // The switches and merged databases every data engine of this report
  // starts with (a report read again keeps them); a database it does not
  // switch goes by the environment's router.
  TDataRouter DataRouter{this};
  // Routes the database `oldName` to `newName` ("connector:database" or a
  // database; ":" or empty removes the switch), in the environment's router
  // when `global`, else in this report's and its loaded engine's.
  void SwitchDatabase(const std::string& oldName, const std::string& newName, bool global);
  // Merges the rows of the ";"-separated databases into the report's.
  void MergeDatabases(const std::string& text);
  // The connector, database and connection lines the loaded report's data
  // opens: a sub-report's own while one runs, else the report's, else the
  // design ones, routed by the engine's router.
  void GetCurrentConnectionProps(std::string& connector, std::string& database,
                                 std::vector<std::string>& lines) const;
  // The same for `engine` and its router (the engine of a report being read).
  void ConnectionPropsOf(const TDataEngine* engine, const TDataRouter* router,
                         std::string& connector, std::string& database,
                         std::vector<std::string>& lines) const;
  // The query the loaded report runs: a sub-report's while one runs, else
  // `Sql`, else the engine's design query.
  std::vector<std::string> CurrentSql() const;
  std::vector<std::string> CurrentSqlOf(const TDataEngine* engine) const;
  // The loaded engine's query lines; empty without an engine.
  std::vector<std::string> GetDesignSql() const;
  // A connector the environment lists is given to the final dataset; any
  // other name must be a local connector component of this report's owner,
  // which then hands in its connection lines (1270 without owner, 1036 when
  // the owner has no such component).
  void CheckLocalConnector(const std::string& name);
  // Runs a query (the report's view of that name, else the text) on the
  // connector and database given, by default the report's own (1105 when
  // none), and stores its first row in the common parameters prefix + "_"
  // + column.
  void SqlExec(const std::string& prefix, const std::string& connector, const std::string& database,
               const std::string& sql);
  // The first value of a query on the report's database (1041 when the
  // report reads none); one lookup dataset for the component's life.
  TValue SqlLookUp(const std::string& sql);
  // The report field class for a data field ("TReportNumField"...); an
  // unknown field: 184, a memo-less type of no class: 1034.
  std::string FieldClass(const std::string& name);

  // ----- Virtual operations of the subclasses
  // A new component with this one as owner when `owned`, else without owner
  // (the caller frees it then).
  virtual TQuillory* CreateChildReport(bool owned);
  // The report a link of the preview opens, owned by this root: a plain
  // linked component, or a subclass's own where it needs one (a library's
  // component has a handle of its own).
  virtual TQuillory* CreateLinkedReport();
  virtual void CreateViewerForm() {}
  virtual void DisplayReportTitle() {}
  virtual void DoOnLoaded() {}
  virtual void ClearScripts() {}
  virtual bool WizardPageAllowed(TWizardPage) const { return false; }
  // Fires OnOpen, except for a model report.
  void DoOnOpen();
  // The builder of the report's "BUILDER" section of that name: the base
  // component's keeps the style and skips the rest; a designer's builds.
  virtual std::unique_ptr<TCustomBuilder> CreateBuilder(const std::string& name);

 private:
  friend class TReportDevice;  // a device marks itself current and hands back

  TReportKind kind_;
  TOutputChannel channel_ = chPrinter;
  std::int32_t copies_ = 1, startPage_ = 1, endPage_ = 0;
  std::string modelName_, printerName_, reportLanguage_, reportName_, legacyDataAccess_;
  bool wantClose_ = true, wantCloseConnection_ = false;
  TZoom zoom_ = zoNormal;
  std::array<bool, kPreviewToolCount> previewTools_;
  page::PageDisplayList measuringPage_;
  page::DisplayListCanvas measuringCanvas_{measuringPage_};
  TReportDevice* currentDevice_ = nullptr;
  std::unique_ptr<TReportDevice> defaultDevice_;
  std::unique_ptr<TReportDevice> runDevice_;

  // The run (report_run.cpp).
  std::unique_ptr<TReportDevice> CreateRunDevice();
  bool RunDialogsAccepted();
  void RunFromMemory(TReportDevice& holder);
  // False when the report was a paged archive (it ran as one).
  bool LoadRunReport(TReportDevice& device, TScript* script);
  void LoadAndPrint(TReportDevice& device, TScript* script);
  void EndRun();
  void ReleaseRunDevice();
  TBriskPrinterStatus DocumentBriskStatus();
  void CheckPrinterAllows(const TDocument& document) const;
  bool ranArchive_ = false;                       // the run's file was a paged archive
  std::unique_ptr<TDeviceReport> defaultReport_;  // made by LaidOutReport
  TDeviceIoMode defaultReportMode_ = dvNone;
  // Opens the loaded report's data engine and hands its rows to the device
  // and to the exports (ResultRows) for the run.
  void OpenReportData(TReportDevice& device);
  void CloseReportData();
  // A data pipe the program opened feeds the report: its last pushed row is
  // posted and its dataset attached to the engine before the report's data
  // section is read (a run's load, an opening of the data).
  static void AttachDataPipe(TDataEngine& engine);
  void NameTemporaryOutput();
  void DeleteRunTempDir();
  bool running_ = false, publishing_ = false;
  TOutputChannel savedChannel_ = chNone;
  std::string runTempDir_;
  std::unique_ptr<TDeviceReport> runReport_;
  std::vector<THeldPicture> heldPictures_;  // for the run about to read its script
  std::vector<std::shared_ptr<const Picture>> pipePictures_;  // handle - 1
  std::unique_ptr<TReportCursor> runRows_;
  std::unique_ptr<TResultRows> runResultRows_;
  TResultRows* givenResultRows_ = nullptr;  // ResultRows before the run
  std::unique_ptr<TDataParams> commonParams_;
  std::unique_ptr<UITimer> finishTimer_;
  TProgressMessage* progressMessage_ = nullptr;
  std::uintptr_t previewWindow_ = 0;
  bool ownWindowPreview_ = true;

  // Batches: the queue is shared with the program's thread.
  mutable std::mutex batchLock_;
  std::condition_variable batchQueued_;
  std::vector<std::unique_ptr<TBatchReport>> batchEntries_;
  std::unique_ptr<TBatchReport> batchEntry_;  // being built; none: no batch
  // Whether batchEntry_ is set, written with it under the lock: read on
  // every row without taking the lock.
  std::atomic<bool> batchActive_{false};
  void RequireBatch() const;
  void SetBatchRowFields(const TBatchReport& entry);
  // Pipes: the engine that holds the program's pipe between runs.
  // The report's own source is not read: the program's rows replace it.
  TDataEngine* PipeEngine(const char* operation);
  void TakePipeForRun(TDataEngine& runEngine);
  void GivePipeBack();
  TDataEngine* pipeHolder_ = nullptr;      // the run's engine reading the pipe
  TDataEngine* datasetDonor_ = nullptr;    // GiveDatasetsToNextRun
  std::vector<TQuillory*> linkedReports_;  // the main report's, oldest first
  std::unique_ptr<TPipeEvents> pipeEvents_;
  // Made where the queries live; shared so this header needs no more of it.
  std::shared_ptr<TReportLookup> lookup_;
};

}  // namespace qy
