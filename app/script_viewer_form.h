// The Script tab of the document window: the report as its script text,
// searched, edited and tested by rebuilding the report from it, with the
// errors listed and their lines in red. Each editor line keeps the number
// of its error message (from 1; 0 none) in its block's user state, so the
// mark follows the line while the user edits, until the next refresh.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "app/script_view_rules.h"

class QLineEdit;
class QListWidget;
class QSplitter;
class QTextEdit;
class QToolButton;

namespace qy {

class TDesignReport;
class TMainForm;

// What the small print dialog returns.
struct TScriptPrintChoice {
  std::string printer;  // empty: the default printer
  int copies = 1;
  bool landscape = false;
};

class TScriptViewerForm : public QWidget {
 public:
  explicit TScriptViewerForm(TDesignReport& report, QWidget* parent = nullptr);

  // The report's current script below the two header lines, errors marked.
  void LoadScript();
  // Rebuilds the report from the editor's text when it changed or has
  // errors; with `strict`, an invalid script raises 15212.
  void ApplyScript(bool strict);
  void RefreshErrors();
  void UpdateToolButtons();
  void ScrollPage(bool down);
  // The error mark of an editor line (from 0).
  int LineMark(int line) const;
  bool Editing() const;

  // What the document and main windows give: the report changed (the
  // preview re-runs, the design page reloads), a main command run
  // ("File_Save", "Data_Query", "Data_Wizard", "Close"), whether a main
  // menu item is enabled.
  std::function<void()> ReportChanged;
  std::function<void(const std::string&)> MainCommand;
  std::function<bool(const std::string&)> MenuEnabled;
  // The questions the search asks (the replace dialog in edit mode, the
  // input box in read-only mode, each replacement's confirmation) and the
  // small print dialog; tests answer them.
  struct TReplaceChoice {
    std::u16string search, replace;
    bool wantReplace = false, wantConfirmation = false;
  };
  std::function<std::optional<TReplaceChoice>(const QString& selected)> AskReplace;
  std::function<std::optional<QString>(const QString& selected)> AskSearch;
  std::function<scriptview::TReplaceAnswer()> ConfirmReplace;
  std::function<std::optional<TScriptPrintChoice>()> AskPrint;
  // Sends the printed PDF; the print system's job by default.
  std::function<void(const std::string& printer, const std::string& pdf, const std::string& title,
                     bool landscape)>
      SubmitPrint;

  // ----- Controls
  QToolButton *btSearch, *btSearchNext, *btPrint, *btEdit, *btTest, *btQuery, *btWizard, *btSave,
      *btClose;
  QTextEdit* meScript;
  QSplitter* spErrors;
  QListWidget* lbErrors;
  QLineEdit* eFocusControl;

  void btSearchClick();
  void btSearchNextClick();
  void btPrintClick();
  void btEditClick();
  void btTestClick();
  void lbErrorsClick();
  void meScriptMouseUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetEditable(bool editable);
  bool FindNext();
  std::vector<std::string> EditorLines() const;

  TDesignReport& report_;
  scriptview::TScriptSearch search_;
};

// Writes the script lines as a monospaced PDF, paginated, the whole set
// once per copy.
void WriteScriptPdf(const std::vector<std::string>& lines, const std::string& title, int copies,
                    const std::string& file);

// The Script tab's view over the window's report (a TDesignReport).
class TScriptTabView : public TViewerView, public TMenuView {
 public:
  TScriptTabView(TMainForm& main, TLiveViewerForm& window, TDesignReport& component);
  ~TScriptTabView() override;
  TScriptViewerForm& Form() const { return *form_; }

  QWidget* Panel() override;
  void Enter() override;
  bool Leave() override;
  bool CloseQuery() override;
  void Wheel(bool down) override;
  void DescribeMenus(menus::MenuContext& c) const override;
  // The search items press the view's buttons; Save applies the script,
  // then saves the report.
  bool RunMenuCommand(const std::string& item) override;

 private:
  TMainForm& main_;
  TLiveViewerForm& window_;
  TDesignReport& component_;
  QPointer<TScriptViewerForm> form_;
};

// Makes the script view the Script tab's view of every document window
// opened afterwards.
void RegisterScriptTab(TMainForm& main);

}  // namespace qy
