/*
 * Shows a report's script in an editor, rebuilds the report from the edited text, and searches or
 * prints that text. Lines go from the report to the editor in LoadScript and back in ApplyScript;
 * RefreshErrors then lists the errors and numbers the blocks they concern, and these numbers link
 * list and editor in both directions. The document's modified flag tells whether the user's text
 * still has to be applied, so code that recolours the text must put the flag back. TScriptTabView
 * owns the form, connects its callbacks to the window and the menus, and applies the script before
 * the tab is left or saved.
 */
#include "app/script_viewer_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_form.h"
#include "designer/gui/small_dialogs_form.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/suite_icons.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "platform/printers/print_system.h"
#include "report/run/design/design_report.h"

namespace qy {

namespace {

QString Text(int number) { return Q(LangStr(std::uint16_t(number))); }

QToolButton* ScriptToolButton(QWidget* parent, QLayout* layout, const char* name, int hint,
                              const char* icon, bool checkable = false) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFixedSize(29, 32);
  button->setToolTip(Text(hint));
  button->setCheckable(checkable);
  button->setIconSize(QSize(22, 22));
  SetToolIcon(*button, icon);
  layout->addWidget(button);
  return button;
}

void AddToolSeparator(QWidget* parent, QLayout* layout) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
}

// The editor seen by the search.
class TScriptEditorText : public scriptview::TSearchEditor {
 public:
  explicit TScriptEditorText(QTextEdit& editor) : editor_(editor) {}
  // toPlainText gives one newline for each block separator, so an index in this string is also a
  // cursor position in the document.
  std::u16string Text() const override { return editor_.toPlainText().toStdU16String(); }
  void Select(int start, int length) override {
    QTextCursor cursor = editor_.textCursor();
    // The first call drops the old selection and sets the anchor; the second moves only the caret,
    // which ends up behind the match.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    editor_.setTextCursor(cursor);
    editor_.ensureCursorVisible();
  }
  void ReplaceSelection(const std::u16string& text) override {
    // Inserting through a cursor that has a selection deletes the selection first, so Select must
    // have marked the match before.
    editor_.textCursor().insertText(QString::fromStdU16String(text));
  }

 private:
  QTextEdit& editor_;
};

// The small print dialog: the printer and the number of copies.
// The designer's small print dialog; the printer and orientation chosen
// stay for the next print of the session.
std::optional<TScriptPrintChoice> AskScriptPrint(QWidget* parent) {
  // Static, so the choices outlive the dialog, while the number of copies starts at 1 for each
  // print.
  static TSmallPrintSettings settings;
  int copies = 1;
  if (!ExecuteSmallPrintDialog(settings, copies, parent)) return std::nullopt;
  TScriptPrintChoice choice{settings.Printer, copies};
  choice.landscape = settings.Landscape;
  return choice;
}

}  // namespace

TScriptViewerForm::TScriptViewerForm(TDesignReport& report, QWidget* parent)
    : QWidget(parent), report_(report) {
  setObjectName("ScriptViewerForm");
  setWindowTitle(Text(Msg::ScriptViewCaption));
  resize(952, 656);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QWidget(this);
  auto* tools = new QHBoxLayout(bar);
  tools->setContentsMargins(2, 2, 2, 2);
  tools->setSpacing(1);
  btSearch = ScriptToolButton(bar, tools, "btSearch", Msg::ScriptSearchHint, "search", true);
  btSearchNext =
      ScriptToolButton(bar, tools, "btSearchNext", Msg::ScriptSearchNextHint, "search-next");
  AddToolSeparator(bar, tools);
  btPrint = ScriptToolButton(bar, tools, "btPrint", Msg::ScriptPrintHint, "print");
  AddToolSeparator(bar, tools);
  btEdit = ScriptToolButton(bar, tools, "btEdit", Msg::ScriptEditHint, "edit", true);
  btTest = ScriptToolButton(bar, tools, "btTest", Msg::ScriptTestHint, "test");
  btQuery = ScriptToolButton(bar, tools, "btQuery", Msg::PreviewQueryHint, "query");
  btWizard = ScriptToolButton(bar, tools, "btWizard", Msg::ScriptWizardHint, "wizard");
  AddToolSeparator(bar, tools);
  btSave = ScriptToolButton(bar, tools, "btSave", Msg::ScriptSaveHint, "save");
  AddToolSeparator(bar, tools);
  btClose = ScriptToolButton(bar, tools, "btClose", Msg::ScriptCloseHint, "close");
  tools->addStretch();
  // A line one pixel wide that serves only to take the keyboard focus away from the editor while
  // RefreshErrors recolours it.
  eFocusControl = new QLineEdit(bar);
  eFocusControl->setObjectName("eFocusControl");
  eFocusControl->setFixedWidth(1);
  eFocusControl->setFrame(false);
  tools->addWidget(eFocusControl);
  layout->addWidget(bar);

  spErrors = new QSplitter(Qt::Vertical, this);
  spErrors->setObjectName("spErrors");
  meScript = new QTextEdit(spErrors);
  meScript->setObjectName("meScript");
  meScript->setAcceptRichText(false);
  meScript->setLineWrapMode(QTextEdit::NoWrap);
  meScript->setTabChangesFocus(false);
  meScript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  meScript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  meScript->setFont(QFont("Monospace", 9));
  lbErrors = new QListWidget(spErrors);
  lbErrors->setObjectName("lbErrors");
  lbErrors->setToolTip(Text(Msg::ScriptErrorsHint));
  lbErrors->setFixedHeight(86);
  lbErrors->hide();
  layout->addWidget(spErrors, 1);
  SetEditable(false);

  // The questions are function members with defaults set here, and the click handlers look them up
  // at the time of the click, so they can be replaced after construction.
  AskReplace = [this](const QString& selected) -> std::optional<TReplaceChoice> {
    TDlgReplaceForm dialog(this);
    dialog.eSearchValue->setText(selected);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return TReplaceChoice{
        dialog.eSearchValue->text().toStdU16String(), dialog.eReplaceValue->text().toStdU16String(),
        dialog.chWantReplace->isChecked(), dialog.chWantConfirmation->isChecked()};
  };
  AskSearch = [](const QString& selected) -> std::optional<QString> {
    const std::string typed =
        EnterValue(LangStr(Msg::ScriptSearchCaption), LangStr(Msg::ScriptSearchPrompt),
                   selected.toStdString(), 340);
    // An empty entry counts as a cancelled one.
    return typed.empty() ? std::nullopt : std::optional<QString>(Q(typed));
  };
  ConfirmReplace = [] {
    switch (MsgConfirmOrCancel(Msg::ReplaceThisOccurrence)) {
      case IDYES: return scriptview::TReplaceAnswer::Yes;
      case IDNO: return scriptview::TReplaceAnswer::No;
      // Any answer other than Yes or No ends the whole replacement run, not just this occurrence.
      default: return scriptview::TReplaceAnswer::Cancel;
    }
  };
  AskPrint = [this] { return AskScriptPrint(this); };
  SubmitPrint = [](const std::string& printer, const std::string& pdf, const std::string& title,
                   bool landscape) {
    TPrintOptions options;
    // In IPP, orientation-requested 4 means landscape; without it the option list stays empty.
    if (landscape) options.emplace_back("orientation-requested", "4");
    PrintPdfFile(printer, pdf, title, options);
  };

  connect(btSearch, &QToolButton::clicked, this, [this] { btSearchClick(); });
  connect(btSearchNext, &QToolButton::clicked, this, [this] { btSearchNextClick(); });
  connect(btPrint, &QToolButton::clicked, this, [this] { btPrintClick(); });
  connect(btEdit, &QToolButton::clicked, this, [this] { btEditClick(); });
  connect(btTest, &QToolButton::clicked, this, [this] { btTestClick(); });
  // Builds a click handler for a main command. MainCommand is tested at each click because the
  // owner sets it only after this constructor has run. The name is kept as a bare pointer, so it
  // must be a string literal.
  const auto command = [this](const char* name) {
    return [this, name] {
      if (MainCommand) MainCommand(name);
    };
  };
  connect(btQuery, &QToolButton::clicked, this, command("Data_Query"));
  connect(btWizard, &QToolButton::clicked, this, command("Data_Wizard"));
  connect(btSave, &QToolButton::clicked, this, command("File_Save"));
  connect(btClose, &QToolButton::clicked, this, command("Close"));
  connect(lbErrors, &QListWidget::itemClicked, this, [this] { lbErrorsClick(); });
  connect(lbErrors, &QListWidget::itemDoubleClicked, this, [this] { lbErrorsClick(); });
  // The selected message is bold.
  connect(lbErrors, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row is -1 when the selection is cleared, and then no message is bold.
    for (int i = 0; i < lbErrors->count(); ++i) {
      QFont font = lbErrors->item(i)->font();
      font.setBold(i == row);
      lbErrors->item(i)->setFont(font);
    }
  });
  // A QTextEdit receives its mouse events on the viewport, so a filter on the editor itself would
  // not see the release.
  meScript->viewport()->installEventFilter(this);
}

bool TScriptViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == meScript->viewport() && event->type() == QEvent::MouseButtonRelease)
    meScriptMouseUp();  // the press moved the caret
  return QWidget::eventFilter(watched, event);
}

bool TScriptViewerForm::Editing() const { return !meScript->isReadOnly(); }

void TScriptViewerForm::SetEditable(bool editable) {
  meScript->setReadOnly(!editable);
  QPalette palette = meScript->palette();
  palette.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(192, 192, 192));
  meScript->setPalette(palette);
}

std::vector<std::string> TScriptViewerForm::EditorLines() const {
  std::vector<std::string> lines;
  // A document has at least one block even when empty, so the result holds at least one line.
  for (QTextBlock b = meScript->document()->begin(); b.isValid(); b = b.next())
    lines.push_back(b.text().toStdString());
  return lines;
}

int TScriptViewerForm::LineMark(int line) const {
  const QTextBlock block = meScript->document()->findBlockByNumber(line);
  // A block whose state was never set reports -1; that and a line past the end both read as
  // unmarked.
  return block.isValid() ? std::max(block.userState(), 0) : 0;
}

// The text is set before RefreshErrors so that the marks land on the new blocks, and the modified
// flag is cleared last so that a freshly loaded script doesn't count as edited. A report without a
// current script shows the two header lines alone.
void TScriptViewerForm::LoadScript() {
  report_.InitUndo();
  const TMemScript* script = report_.CurrentScript();
  const auto lines = scriptview::WithHeader(script ? script->Lines : std::vector<std::string>{},
                                            report_.ReportVersion);
  QStringList text;
  for (const std::string& line : lines) text << Q(line);
  meScript->setPlainText(text.join('\n'));
  RefreshErrors();
  meScript->document()->setModified(false);
  meScript->setFocus();
  UpdateToolButtons();
}

void TScriptViewerForm::RefreshErrors() {
  const bool errors = report_.ScriptErrorCount() > 0;
  lbErrors->setVisible(errors);
  if (!errors && !Editing()) return;
  eFocusControl->setFocus();  // the editor is recoloured without a caret
  // Clearing the list loses the current row; it is selected again below if the new list is long
  // enough.
  const int selected = lbErrors->currentRow();
  lbErrors->clear();
  const TScriptErrorList none;
  const TScriptErrorList& list = report_.ScriptErrors ? *report_.ScriptErrors : none;
  for (const TScriptError& error : list) {
    auto* item = new QListWidgetItem(Q(error.message), lbErrors);
    // A message that names no line is blue.
    item->setForeground(error.lineNumber > 0 ? QColor(Qt::black) : QColor(Qt::blue));
  }
  if (selected >= 0 && selected < lbErrors->count()) lbErrors->setCurrentRow(selected);
  QTextDocument* document = meScript->document();
  // Recolouring sets the modified flag. Without saving it here and restoring it below, ApplyScript
  // would take the colours for a user's edit and mark the report as changed.
  const bool modified = document->isModified();
  // One mark for each block, which keeps the index in the loop below in range.
  const auto marks = scriptview::LineMarks(document->blockCount(), list);
  // The colours are applied through a cursor of their own, and the user's caret and selection are
  // put back afterwards.
  const QTextCursor kept = meScript->textCursor();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  int line = 0;
  for (QTextBlock b = document->begin(); b.isValid(); b = b.next(), ++line) {
    const int mark = marks[std::size_t(line)];
    // The state stays with its block when lines are inserted above it, so a click still finds the
    // right line after edits.
    b.setUserState(mark);
    cursor.setPosition(b.position());
    // A block's length includes its separator: abc has length 4, and the selection must cover 3
    // characters.
    cursor.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setForeground(mark ? QColor(Qt::red) : QColor(Qt::black));
    cursor.mergeCharFormat(format);
  }
  cursor.endEditBlock();
  meScript->setTextCursor(kept);
  document->setModified(modified);
  btEdit->setChecked(true);
}

// The editor's lines without the header go into a new undo script, and the report is rebuilt from
// that script. The outcome is read from the report's error count: zero frees the error list,
// anything else shows the errors and opens the editor for correction. With strict the failure is
// also raised, so callers can stop what they were about to do.
void TScriptViewerForm::ApplyScript(bool strict) {
  const bool modified = meScript->document()->isModified();
  // Unchanged text is still rebuilt while errors are pending, since the flag alone would hide a
  // script that failed before.
  if (report_.ScriptErrorCount() == 0 && !modified) return;
  if (ReportChanged) ReportChanged();
  // A rebuild caused only by pending errors does not mark the report as modified.
  if (modified) report_.SetModified();
  TMemScript& script = report_.NewUndoScript(LangStr(Msg::ScriptUndoState));
  script.Lines = scriptview::ScriptBody(EditorLines());
  // Old errors must go before the rebuild, because the count tested below decides whether it
  // succeeded.
  report_.ResetScriptErrors();
  report_.RestoreScript(script);
  // Cleared even if the rebuild failed; the pending errors then make the next call try again.
  meScript->document()->setModified(false);
  if (report_.ScriptErrorCount() == 0) {
    report_.FreeScriptErrors();
    if (!strict) RefreshErrors();
    return;
  }
  // The errors are listed and the editor is opened before the raise, so the user finds both in
  // place whatever the caller does with the exception.
  RefreshErrors();
  btEdit->setChecked(true);
  SetEditable(true);
  if (strict) RaiseError(Msg::InvalidScript);
}

// Setting a button's checked state from code doesn't emit clicked, the signal the handlers listen
// to, so whoever changes the Search or Edit button must call this afterwards. A MenuEnabled that
// isn't set counts as enabled.
void TScriptViewerForm::UpdateToolButtons() {
  btSave->setEnabled(!MenuEnabled || MenuEnabled("File_Save"));
  btWizard->setEnabled(!lbErrors->isVisible());
  btSearchNext->setEnabled(btSearch->isChecked());
  btTest->setEnabled(btEdit->isChecked());
  btQuery->setEnabled(!MenuEnabled || MenuEnabled("Data_Query"));
}

void TScriptViewerForm::ScrollPage(bool down) {
  QScrollBar* bar = meScript->verticalScrollBar();
  const int step = meScript->viewport()->height();
  // The scroll bar clamps the value to its range, so no check is needed at either end.
  bar->setValue(bar->value() + (down ? step : -step));
}

void TScriptViewerForm::btEditClick() {
  // A running search ends here because edit mode decides whether Search asks for a replacement or
  // only for a text.
  btSearch->setChecked(false);
  search_.SearchText.clear();
  // The button has already toggled when clicked arrives, so checked means that editing starts now.
  if (btEdit->isChecked()) {
    SetEditable(true);
  } else {
    // Stops typing during the rebuild; the grey background of read-only mode follows only once the
    // script has proved valid.
    meScript->setReadOnly(true);
    bool ok = true;
    try {
      ApplyScript(true);
    } catch (const ECorvalenError&) {
      ok = false;
    }
    RefreshErrors();
    if (ok) {
      SetEditable(false);
      btEdit->setChecked(false);
    } else {
      // ApplyScript opens the editor itself on invalid errors, but an exception from an earlier
      // step would leave it read-only, so it is opened here as well.
      SetEditable(true);
      btEdit->setChecked(true);
      MsgError(Msg::InvalidScript);
    }
  }
  UpdateToolButtons();
}

void TScriptViewerForm::btTestClick() {
  // Not strict: a bad script ends up in the error list instead of as an exception, and the user
  // goes on editing.
  ApplyScript(false);
  RefreshErrors();
  UpdateToolButtons();
}

void TScriptViewerForm::lbErrorsClick() {
  // The marks are read from the blocks as they are now, not computed from the errors' line
  // numbers, which edits may have made stale. Row 1 looks for mark 2. A message without a line, or
  // one behind another message on the same line, gives -1 and leaves the caret alone.
  const int line = scriptview::LineOfMessage(
      [this] {
        std::vector<int> marks;
        for (QTextBlock b = meScript->document()->begin(); b.isValid(); b = b.next())
          marks.push_back(std::max(b.userState(), 0));
        return marks;
      }(),
      lbErrors->currentRow() + 1);
  if (line < 0) return;
  const QTextBlock block = meScript->document()->findBlockByNumber(line);
  QTextCursor cursor(block);
  cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  meScript->setTextCursor(cursor);
  meScript->ensureCursorVisible();
}

void TScriptViewerForm::meScriptMouseUp() {
  // The reverse of lbErrorsClick: mark 2 selects row 1, while an unmarked line, with state 0 or
  // -1, clears the selection.
  const int mark = meScript->textCursor().block().userState();
  lbErrors->setCurrentRow(mark > 0 ? mark - 1 : -1);
}

bool TScriptViewerForm::FindNext() {
  // The adapter lives for this call only; the position and the folded text stay in search_ between
  // calls.
  TScriptEditorText editor(*meScript);
  return search_.FindNext(editor, ConfirmReplace);
}

void TScriptViewerForm::btSearchClick() {
  // The button toggles before this runs, so unchecked means the user has just ended the search.
  if (!btSearch->isChecked()) {
    search_.SearchText.clear();
    UpdateToolButtons();
    return;
  }
  const QString selected = meScript->textCursor().selectedText();
  if (Editing()) {
    const auto choice = AskReplace(selected);
    // Cleared whatever the answer, so that cancelling the dialog leaves no earlier search running.
    search_.SearchText.clear();
    if (choice) {
      search_.SetSearchText(choice->search);
      search_.WantReplace = choice->wantReplace;
      search_.SetReplaceText(choice->replace);
      search_.WantConfirmation = choice->wantConfirmation;
    }
  } else {
    const auto typed = AskSearch(selected);
    search_.SearchText.clear();
    if (typed) search_.SetSearchText(typed->toStdU16String());
    search_.WantReplace = false;  // a read-only search never replaces
  }
  // Reached with no text after a cancelled dialog or an empty search value; the button then pops
  // up again.
  if (!search_.Running()) {
    btSearch->setChecked(false);
  } else {
    TScriptEditorText editor(*meScript);
    search_.Start(editor);
    // Replacing runs through to the end at once, so the button is released and there is no next
    // match to ask for. A plain search stops at its first match and keeps the button down for
    // Search next.
    if (search_.WantReplace) {
      search_.ReplaceAll(editor, ConfirmReplace);
      btSearch->setChecked(false);
    } else if (!FindNext()) {
      btSearch->setChecked(false);
      MsgInformation(Msg::SearchValueNotFound);
    }
  }
  UpdateToolButtons();
}

void TScriptViewerForm::btSearchNextClick() {
  if (FindNext()) return;
  search_.SearchText.clear();
  btSearch->setChecked(false);
  MsgInformation(Msg::SearchEnded);
  UpdateToolButtons();
}

void TScriptViewerForm::btPrintClick() {
  const auto choice = AskPrint();
  if (!choice) return;
  // The directory and the PDF are deleted when this method returns, so SubmitPrint must have
  // finished with the file by then.
  QTemporaryDir dir;
  const std::string pdf = (dir.path() + "/script.pdf").toStdString();
  const std::string title = report_.GetTitle();
  // Prints the editor's text, header and unapplied edits included. The copies are laid out in the
  // PDF itself, since SubmitPrint takes no number of copies.
  WriteScriptPdf(EditorLines(), title, choice->copies, pdf);
  SubmitPrint(choice->printer, pdf, title, choice->landscape);
}

void WriteScriptPdf(const std::vector<std::string>& lines, const std::string& title, int copies,
                    const std::string& file) {
  QPdfWriter writer(Q(file));
  writer.setTitle(Q(title));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(300);
  writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  QPainter painter(&writer);
  QFont font("Monospace", 9);
  font.setStyleHint(QFont::Monospace);
  painter.setFont(font);
  // Measured for the writer and not the screen, so that line heights come in the PDF's own
  // resolution.
  const QFontMetrics metrics(font, &writer);
  const int lineHeight = metrics.lineSpacing();
  // At least 1, or the page loop below would never advance.
  const int perPage = std::max(1, painter.viewport().height() / lineHeight);
  bool first = true;
  for (int copy = 0; copy < std::max(copies, 1); ++copy) {
    // The second condition lets an empty script through once, so each copy still gets a blank
    // page; the break below ends that case.
    for (std::size_t i = 0; i < lines.size() || (i == 0 && lines.empty());
         i += std::size_t(perPage)) {
      // Every page but the very first starts a new one, so copies never share a page: 100 lines at
      // 60 a page in 2 copies make 4 pages.
      if (!first) writer.newPage();
      first = false;
      for (std::size_t j = i; j < lines.size() && j < i + std::size_t(perPage); ++j) {
        QString text = Q(lines[j]);
        text.replace('\t', "    ");
        // drawText takes the baseline, so the ascent is added to keep the first line inside the
        // page.
        painter.drawText(0, int(j - i) * lineHeight + metrics.ascent(), text);
      }
      if (lines.empty()) break;
    }
  }
}

// ----- The Script tab

TScriptTabView::TScriptTabView(TMainForm& main, TLiveViewerForm& window, TDesignReport& component)
    : main_(main), window_(window), component_(component) {
  if (!component_.HasDesign()) component_.LoadDesign();
  form_ = new TScriptViewerForm(component_);
  // Guarded pointers, because the callbacks kept in the form could otherwise reach a window that
  // is already gone; they then do nothing.
  QPointer<TMainForm> menus = &main_;
  QPointer<TLiveViewerForm> document = &window_;
  form_->ReportChanged = [document] {
    if (document) document->SetRebuildPending();
  };
  form_->MainCommand = [menus, document](const std::string& command) {
    if (command == "Close") {
      if (document) document->CloseLater();
    } else if (QAction* item = menus && menus->Menus ? menus->Menus->Action(command) : nullptr) {
      // Triggering a disabled action has no effect in Qt, so the menu's own state still applies.
      item->trigger();
    }
  };
  form_->MenuEnabled = [menus](const std::string& name) {
    // Missing menus or an unknown item count as disabled, unlike a MenuEnabled that was never set.
    const QAction* item = menus && menus->Menus ? menus->Menus->Action(name) : nullptr;
    return item && item->isEnabled();
  };
}

// If a Qt parent has already deleted the form, the QPointer is null and the delete does nothing.
TScriptTabView::~TScriptTabView() { delete form_.data(); }

QWidget* TScriptTabView::Panel() { return form_; }

// Replaces whatever the editor holds with the report's script, so edits must have been applied by
// Leave before.
void TScriptTabView::Enter() { form_->LoadScript(); }

// The strict rebuild raises on an invalid script; the exception is handled here and becomes false,
// leaving the errors listed in the editor.
bool TScriptTabView::Leave() {
  try {
    form_->ApplyScript(true);
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
  return true;
}

bool TScriptTabView::CloseQuery() {
  if (!form_->meScript->document()->isModified()) return true;
  try {
    form_->ApplyScript(true);
  } catch (const std::exception&) {
    // The script could not be applied, so the answer to the warning decides whether the window may
    // close.
    return MsgWarning(Msg::InvalidScriptWarning, {}, true);
  }
  return true;
}

void TScriptTabView::Wheel(bool down) { form_->ScrollPage(down); }

void TScriptTabView::DescribeMenus(menus::MenuContext& c) const {
  c.kind = menus::kViewScript;
  c.hasReport = c.hasDocument = true;
  c.scriptErrors = component_.ScriptErrorCount();
  c.hasBuilder = component_.GetBuilder() != nullptr;
  // Covers only text typed since the last load or rebuild, not other changes to the report.
  c.unsavedChanges = form_->meScript->document()->isModified();
}

bool TScriptTabView::RunMenuCommand(const std::string& item) {
  if (item == "Edit_Search") {
    // Search is a toggle: clicking it while it is down would end the running search.
    if (!form_->btSearch->isChecked()) form_->btSearch->click();
    return true;
  }
  if (item == "Edit_SearchNext" && form_->btSearchNext->isEnabled()) {
    form_->btSearchNext->click();
    return true;
  }
  if (item == "File_Save") {
    // Raises on an invalid script, so SaveDesign is not reached and the exception goes to the
    // caller.
    form_->ApplyScript(true);
    if (component_.SaveDesign()) form_->meScript->document()->setModified(false);
    return true;
  }
  return false;
}

void RegisterScriptTab(TMainForm& main) {
  QPointer<TMainForm> owner = &main;
  TLiveViewerForm::SetViewFactory(
      docwin::tabScript, [owner](TLiveViewerForm& window) -> std::unique_ptr<TViewerView> {
        // The cast gives null for a report of another type, which is raised as an internal error
        // rather than opened without a script.
        auto* component = dynamic_cast<TDesignReport*>(&window.CurrentReport());
        if (!owner || !component) RaiseError(Msg::InternalError, "TLiveViewerForm.ScriptView");
        return std::make_unique<TScriptTabView>(*owner, window, *component);
      });
}

}  // namespace qy
