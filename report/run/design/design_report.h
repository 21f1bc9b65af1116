// The report components of the interactive programs. TRetouchReport shows
// its runs in a live viewer window titled with the report's title.
// TDesignReport is the report the designer, the wizard and the viewers work
// on: it holds the report being designed in memory, keeps the designer's
// undo and redo states as in-memory report scripts, collects script errors
// instead of stopping on them, makes the report builder in the programs that
// generate reports, and keeps the roles the data fields play in a generated
// report (group fields and their titles, the chart's label and values).
// Windows are hooks the programs fill: this code has no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/script.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {

class TDataEngine;
class TDatasetCursor;
class TGField;
class TReportBuilder;

// The window a retouch report shows its runs in (the programs' live viewer).
class TViewerForm {
 public:
  virtual ~TViewerForm() = default;
  virtual void SetCaption(const std::string& caption) = 0;
};

class TRetouchReport : public TQuillory {
 public:
  using TQuillory::TQuillory;

  // Makes the live viewer window of a preview (not owned: the program's
  // window system owns it). None: previews run without a viewer form.
  std::function<TViewerForm*(TRetouchReport&)> MakeLiveViewer;
  TViewerForm* ViewerForm() const { return viewerForm_; }
  void SetViewerForm(TViewerForm* form) { viewerForm_ = form; }

  // On the preview channel, a live viewer when none is set.
  void CreateViewerForm() override;
  // The viewer's caption: the title on one line (each CR LF a blank).
  void DisplayReportTitle() override;

 private:
  TViewerForm* viewerForm_ = nullptr;
};

// The program kinds whose reports a builder generates, by their number
// (TEnvironment::ModuleType) and the name the BUILDER section carries.
inline constexpr std::uint8_t kDesignerProgram = 4;
inline constexpr std::uint8_t kBrowserProgram = 5;
inline constexpr std::uint8_t kReducedBrowserProgram = 14;
// The name of a program kind ("" for a kind that generates no reports).
std::string ProgramKindName(std::uint8_t kind);

// Where the envelope style puts its address block, and on which paper.
struct TEnvelopeDefaults {
  std::string Paper;
  std::int32_t Setting = 0;
  long double Width = 0, Height = 0, X = 0, Y = 0;  // in the document's unit
};

// One design state: a description and the report script of that state.
struct TDesignState {
  std::string Description;
  std::unique_ptr<TMemScript> Script;
};

class TDesignReport : public TRetouchReport {
 public:
  // At most this many undo states are kept, the current one included.
  static constexpr int kMaxUndoStates = 21;

  // `programKind` is the running program's (TEnvironment::ModuleType); the
  // preferences "Background" and "Hyperlinks" of the environment, when
  // there is one, set WantBackground and WantHyperlinks.
  explicit TDesignReport(TComponent* owner, DeviceFactory defaultDevice = {},
                         std::uint8_t programKind = kDesignerProgram);
  ~TDesignReport() override;

  std::uint8_t ProgramKind() const { return programKind_; }

  // ----- The report being designed (held in memory by the default device)
  // The held report; an empty one (one Detail block) when none is held.
  TDeviceReport& Design();
  bool HasDesign() const { return design_ != nullptr; }
  // Reads the report's file (QualifiedReportName) as the held report,
  // script errors collected; the previous one stays when the load fails.
  void LoadDesign();
  // A new empty report, without data, as the held report (a builder of the
  // program's kind attached when the program generates reports).
  void NewDesign();
  // Writes the held report to its file; false when the save failed.
  bool SaveDesign();
  // The held report's data engine (during a run, the run's), none without
  // data.
  TDataEngine* DataEngine() const;
  // The held report's rows for the designer's commands: its data opened
  // (the parameters as they stand, none asked) and its data fields reading
  // the current row (First, Next, GetEOF) until CloseDesignRows. False, and
  // nothing opened, without data, during a run, or when the data have no
  // rows to read.
  bool OpenDesignRows();
  void CloseDesignRows();

  // ----- Builder
  // A TReportBuilder when `name` is a program kind this program may build
  // for (the designer: its own and both browsers'; the browser: its own
  // and the reduced one's; the reduced browser: its own); else the plain
  // builder.
  std::unique_ptr<TCustomBuilder> CreateBuilder(const std::string& name) override;
  // The held report's builder when it generates reports, else none.
  TReportBuilder* GetBuilder() const;
  TQuillory* CreateChildReport(bool owned) override;

  // ----- Undo and redo
  // Each state's script is the whole report; entry 0 of the undo list is the
  // current state, newest first in both lists.
  void SaveUndo(const std::string& description);
  // Nothing for an archive; else a state from the report's file without its
  // first two lines (header and version).
  void SaveUndoFromFile(const std::string& description);
  void InitUndo();
  // A new empty state first in the undo list (the redo list emptied, the
  // oldest state dropped past kMaxUndoStates); its script to write into.
  TMemScript& NewUndoScript(const std::string& description);
  TMemScript* CurrentScript() const;
  bool CanUndo() const { return undo_.size() > 1; }
  bool CanRedo() const { return !redo_.empty(); }
  int UndoCount() const { return int(undo_.size()); }
  int RedoCount() const { return int(redo_.size()); }
  const std::string& UndoDescription(int i) const { return undo_.at(std::size_t(i)).Description; }
  const std::string& RedoDescription(int i) const { return redo_.at(std::size_t(i)).Description; }
  // Goes back `steps` + 1 states / forward `steps` + 1 states. Beyond the
  // history: 2 "TDesignReport.Undo" / "TDesignReport.Redo", nothing changed.
  // A state that cannot be restored raises 141 and changes nothing.
  void Undo(int steps = 0);
  void Redo(int steps = 0);
  // The held report becomes the one `script` describes. It is read into a
  // new report first: a failure leaves the held report as it was.
  void RestoreScript(TMemScript& script);
  // The blocks and document of `holder` (a run's copy of the report)
  // become the current state's; its data stays as the run has it.
  void RestoreLayoutInto(TDeviceReport& holder);
  void ClearScripts() override;
  // The undo and redo states of `other` become this report's (the report
  // that replaces `other` in its window keeps its history); `other` keeps
  // none.
  void TakeHistory(TDesignReport& other);

  // ----- Script errors (what loads and restores record instead of raising)
  void ResetScriptErrors();
  void FreeScriptErrors();

  // ----- Field roles of a generated report
  std::vector<TGField*> GroupFields, GroupTitleFields;  // parallel; a title may be none
  TGField* ChartLabelField = nullptr;
  std::vector<TGField*> ChartValueFields;
  std::vector<std::string> ChartSettings;  // name=value
  std::int32_t ChartKind = 0;              // 4: a pie, one value only
  static constexpr std::int32_t kPieChart = 4;
  void ResetChartSettings();
  // The roles from the engine's fields (the final dataset's).
  void UpdateFieldRoles();
  std::uint8_t GroupFieldCount() const { return std::uint8_t(GroupFields.size()); }
  TGField* GetGroupFields(int index) const;

  // ----- Of the programs
  void DoOnLoaded() override;
  void SetReportName(const std::string& name) override;
  // Runs the held report; a report built by the run (its first) becomes
  // the held report afterwards.
  void Run() override;
  // Prints the current state (the last undo state when there is one).
  void Print() override;
  // The report a run's build made, held once the run is over.
  void KeepBuiltReport(std::unique_ptr<TMemScript> script) { built_ = std::move(script); }
  bool WizardPageAllowed(TWizardPage page) const override;
  // From the preference "DefaultEnvelope": paper, setting, width, height,
  // x, y; anything but six items gives the "DL" envelope.
  TEnvelopeDefaults EnvelopeDefaults() const;
  void ShowData();

  // Hooks the programs fill: the favourites refreshed for a report under
  // the local favourites folder (with that folder), and the data viewer.
  std::function<void(const std::string& folder)> FavoritesChanged;
  std::function<void(TDataEngine&)> ShowDataViewer;

 private:
  // The data engine of the held report (not of a run's copy).
  TDataEngine* HeldEngine() const;
  // The builder whose group levels give the roles: the held report's, else
  // (nothing held yet: a viewer over a run) the report the run loaded.
  TReportBuilder* RoleBuilder() const;
  std::unique_ptr<TDeviceReport> NewHeldReport();
  void Hold(std::unique_ptr<TDeviceReport> report);
  static void MoveFront(std::vector<TDesignState>& from, std::vector<TDesignState>& to, int count);

  std::uint8_t programKind_;
  std::unique_ptr<TDeviceReport> design_;
  std::vector<TDesignState> undo_, redo_;
  std::unique_ptr<TScriptErrorList> scriptErrors_;
  std::unique_ptr<TMemScript> built_;
  std::unique_ptr<TDatasetCursor> designRows_;
};

}  // namespace qy
