// The formula editor: a rich-text editor with syntax colours, a check LED
// that follows every keystroke (blinking red or yellow, OK disabled while
// it blinks), a keypad, the function list by category, the parameters and
// the fields (names or descriptions) inserted by a double-click, and an Evaluate
// button that shows the value while held down. Argument names inserted
// with a function are protected placeholders: italic runs selected whole
// and replaced by what is typed over them. Every evaluation is a dry run
// (designer/formula_editor_rules.h): nothing with side effects runs.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "designer/formula_editor_rules.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;

namespace qy {

class TCustomFormula;
class TFunction;

class TDlgFormulaEditorForm : public QDialog {
 public:
  TDlgFormulaEditorForm(TCustomFormula& formula, TDataType expected, QWidget* parent = nullptr);

  QTextEdit* meFormula;
  QLabel* imLed;
  QTimer tmBlink;
  QStackedWidget* nbKeyboard;
  QToolButton *btDigits, *btParams, *btFields, *btFunctions;
  // The lists show descriptions (the default) or plain names.
  QToolButton *btShowNames, *btShowDescriptions;
  QListWidget *lbFunctions, *lbParams, *lbFields;
  QPushButton *btEvaluate, *btOk, *btCancel, *btHelp;

  // The help topic btHelp shows: the editor's (2300), the functions page's
  // (2301), or the function clicked last. How a topic is shown: the
  // environment's help unless a test sets another.
  int HelpTopic() const { return helpTopic_; }
  std::function<void(int topic)> ShowHelp;

  design::TLedState Led() const { return led_; }
  bool BlinkPhase() const { return blinkPhase_; }
  TDataType ResultType() const { return resultType_; }
  // The editor text as the formula takes it.
  std::string EditorFormula() const;
  void ShowEditorText(const std::string& text);
  void InsertFormulaText(const std::string& text, int caretOffset);
  void InsertFunction(const TFunction& function);
  void ListFunctions(int category);
  // The report's then the global parameters; the data columns then the
  // block's fields (a data formula: its engine's fields).
  void ListParams();
  void ListFields();
  // No placeholder left among ordinary text.
  bool NoArgumentNameLeft() const;
  // Evaluate held down and released.
  void EvaluatePressed();
  void EvaluateReleased();
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Changed();
  void SetCheckLed(design::TLedState state);
  void ColourFormula();
  void KeepPlaceholdersWhole();
  void InsertRun(const std::string& text, bool placeholder);
  void ContentsChanged(int position, int removed, int added);
  bool Descriptive() const;
  // The list page shown again, names or descriptions as the toggles say.
  void Relist();
  void InsertParam(const std::string& name);
  QToolButton* Key(const char* caption);

  TCustomFormula& formula_;
  TDataType expected_;
  design::TLedState led_ = design::ledOff;
  bool blinkPhase_ = false;
  TDataType resultType_ = dtUnknown;
  int quiet_ = 0;  // programmatic edits under way
  std::string savedText_;
  int savedCaret_ = 0;
  bool shown_ = false;
  int category_ = 0;  // of the functions listed
  int helpTopic_ = kEditorHelpTopic;
  static constexpr int kEditorHelpTopic = 2300, kFunctionsHelpTopic = 2301;
};

// Edits the formula modally (`expected`: the type its value must have,
// dtUnknown for any). OK: the type of the last successful analysis (7 when
// empty); Cancel: `expected`, with the formula's text and constant flag as
// they were.
TDataType EditFormula(TCustomFormula& formula, TDataType expected, QWidget* parent = nullptr);

}  // namespace qy
