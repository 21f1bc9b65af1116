/*
 * Carries out the design view's editing commands on the report: inserting fields, arrays, column
 * titles and totals, deleting, and the clipboard. A command first takes the edit cycle's token,
 * changes the blocks, commits the change under a caption, and then rebuilds the view and sets the
 * selection. The token must be given back on every path that does not commit, which the guards
 * here see to. Field insertion is split in two: BeginFieldInsertion takes the token and
 * CreateField uses it at the later click. Text is measured on a temporary canvas, since default
 * heights depend on it.
 */
#include "designer/design_commands.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "designer/band_layout.h"
#include "designer/block_render.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/document.h"
#include "report/model/field_files.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

namespace qy::design {

namespace {

// Gives the edit cycle's token back when a command raises before it
// commits (the command disarms it once the token is passed on).
struct TTokenRelease {
  // The cycle is held by reference, so it has to outlive the command that declares this guard.
  TEditCycle& cycle;
  bool armed = true;
  ~TTokenRelease() {
    if (armed) cycle.EndCommand();
  }
};

// What each insertion kind creates: base name, data type, calculation,
// format and size in centimetres (0: the field's default height).
struct TNewFieldShape {
  const char* Name;
  TDataType Type;
  TCalcMode Calc;
  const char* Format;
  long double Width, Height;
};

// The insertion kind is the index into this table, so the rows must stay in the order of the kind
// constants. Moving a row makes CreateField build the wrong field without any error.
const TNewFieldShape kNewFieldShapes[kFieldInsertKinds] = {
    {"Field1", dtString, cmNone, "", 2, 0},
    {"", dtString, cmNone, "", 4, 0},  // the dataset's first column
    {"Label1", dtString, cmNone, "", 2, 0},
    {"Image1", dtImage, cmNone, "", 5, 5},
    {"Memo1", dtMemo, cmNone, "", 5, 5},
    {"Date1", dtDateTime, cmDate, "", 2, 0},
    {"DateTime1", dtDateTime, cmNow, "d/mm/yyyy h:mm:ss", 4, 0},
    {"Page1", dtInteger, cmPageNumber, "0", 1, 0},
    {"NumberOfPages1", dtInteger, cmNumberOfPages, "0", 1, 0},
    {"Title1", dtString, cmTitle, "", 8, 0},
    {"SubTitle1", dtString, cmFormula, "", 8, 0},
    {"Frame1", dtUnknown, cmNone, "", 4, 4},
};

// Sets a field's source, giving the field back to its block when that fails.
void DefineOrDrop(TReportField& field, TSourceKind kind, TCalcMode mode, const std::string& text,
                  const std::string& level) {
  try {
    field.DefineSource(kind, mode, text, level);
  } catch (...) {
    // The field is already in the block when its source is set, so a failure would leave a
    // half-defined field behind. After the rethrow the caller must not use its reference any more.
    field.Block().DeleteField(field);
    throw;
  }
}

bool IsNumeric(const TReportField& field) {
  const TDataType type = field.GetDataType();
  return type == dtInteger || type == dtFloat;
}

// The result points into `columns` and is valid only as long as that vector lives unchanged. Case
// is ignored, and null means that no column has the name.
const TDataColumn* ColumnNamed(const std::vector<TDataColumn>& columns, const std::string& name) {
  for (const TDataColumn& c : columns)
    if (nocase::Equal(c.Name, name)) return &c;
  return nullptr;
}

std::vector<TReportBlock*> ReportBlocks(const TDeviceReport& report) {
  std::vector<TReportBlock*> blocks;
  const TReportBlockList& list = report.BlockList();
  for (int i = 0; i < list.BlockCount(); ++i) blocks.push_back(&list.Blocks(i));
  return blocks;
}

}  // namespace

// Converts a click on the band into a place in the block, taking off the block's left offset and
// the title strip of 18. With an offset of 20 a click at (120, 68) gives (100, 50). A click
// outside the block gives its top left corner, while the right and bottom edges still count as
// inside.
page::TPoint ClickPlace(const TReportBlock& block, std::int32_t x, std::int32_t y) {
  const std::int32_t px = x - block.CanvasPX(), py = y - kTitleHeight;
  if (px < 0 || py < 0 || px > block.GetPWidth() || py > block.GetPHeight()) return {0, 0};
  return {px, py};
}

int ReportGroupLevels(const TDeviceReport& report) {
  std::vector<TBandBlock> blocks;
  for (TReportBlock* b : ReportBlocks(report)) blocks.push_back({b->Name(), b->Kind});
  return GroupLevelsOf(blocks);
}

// ----- Insertion -------------------------------------------------------------------

bool TDesignCommands::BeginFieldInsertion(int kind) {
  // The pending edit is settled before the token is taken. If either step is refused, nothing has
  // changed and insertion mode does not start.
  if (!cycle_.SettlePendingEdit(true, true)) return false;
  if (!cycle_.BeginCommand()) return false;
  // The token stays taken when this method returns. CreateField reads the kind kept here and then
  // commits or gives the token back.
  insertKind_ = kind;
  selection_.Clear();
  SelectionChanged();
  return true;
}

TReportField& TDesignCommands::NewField(TReportBlock& block, const std::string& name,
                                        TDataType type) {
  TFieldDeclaration d;
  d.name = block.DefaultFieldName(name);
  d.dataType = type;
  // New fields start as constants. Callers that want data or a calculation set the source
  // afterwards through DefineOrDrop, which can remove the field again.
  d.source = srConst;
  block.AddField(Report().CreateField(block, d));
  // The field is fetched back from the end of the list, which relies on AddField appending it.
  TReportField& field = *block.Fields(block.FieldCount() - 1).AsField();
  field.Font = block.Font;
  field.SetModelName(block.ModelName());
  return field;
}

// The field a new field of a chart block mirrors: the first decimal field,
// else the first string field, of the Detail block, the group footers and
// the user blocks in that order.
TReportField& TDesignCommands::MirrorOfPrimaryField(TReportBlock& block) {
  std::vector<TReportBlock*> order;
  if (TReportBlock* detail = Report().FindBlock("Detail")) order.push_back(detail);
  const int levels = ReportGroupLevels(Report());
  // The search starts at level 1, so GroupFooter0 is not among the candidates.
  for (int level = 1; level <= levels; ++level)
    if (TReportBlock* b = Report().FindBlock("GroupFooter" + std::to_string(level)))
      order.push_back(b);
  for (TReportBlock* b : ReportBlocks(Report()))
    if (b->Kind == bkUser || b->Kind == bkGraphic) order.push_back(b);
  TReportField* primary = nullptr;
  // The type is the outer loop, so a decimal field in the last block wins over a string field in
  // Detail. Integer fields are not considered.
  for (TDataType wanted : {dtFloat, dtString}) {
    for (TReportBlock* b : order) {
      for (int i = 0; i < b->FieldCount() && !primary; ++i) {
        TReportField* f = b->Fields(i).AsField();
        // Mirror fields are skipped, so a new mirror refers to a field with a source of its own
        // and not to another mirror.
        if (f && f->SourceKind() != srMirror && f->GetDataType() == wanted) primary = f;
      }
      if (primary) break;
    }
    if (primary) break;
  }
  if (!primary) RaiseError(Msg::NoPrimaryFieldForChart);
  TFieldDeclaration d;
  d.name = block.DefaultFieldName("Field1");
  d.dataType = primary->GetDataType();
  d.source = srMirror;
  // The mirror names its original by two texts, the block and the field.
  d.sourceText = primary->Block().Name();
  d.secondText = primary->Name();
  block.AddField(Report().CreateField(block, d));
  return *block.Fields(block.FieldCount() - 1).AsField();
}

TReportField& TDesignCommands::CreateField(TReportBlock& block, std::int32_t x, std::int32_t y) {
  // The token was taken when insertion mode began: it comes back on error.
  TTokenRelease release{cycle_};
  if (block.BelongsToModel()) RaiseError(Msg::ModelBlockNoField);
  // Without a canvas on the device the default height asked for further down could not be
  // measured.
  TMeasuringCanvas measuring(Report().Device());
  const int kind = insertKind_;
  // The kind is checked before it is used as an index into the table of shapes.
  if (kind < 0 || kind >= kFieldInsertKinds)
    RaiseError(Msg::InternalError, "TBlockViewer.CreateField");
  TReportField* field = nullptr;
  // In a chart block only the plain field kind is accepted, and it becomes a mirror. The table's
  // size, type and format are not applied there.
  if (block.Kind == bkGraphic) {
    if (kind != fkField) RaiseError(Msg::FieldKindNotInChart);
    field = &MirrorOfPrimaryField(block);
  } else {
    const TNewFieldShape& shape = kNewFieldShapes[kind];
    const TDocument& document = block.Document();
    if (kind == fkData) {
      // The columns are asked for before the field is made, so a report without data raises here
      // with nothing to undo.
      const std::vector<TDataColumn> columns =
          Hooks.DataColumns ? Hooks.DataColumns() : std::vector<TDataColumn>{};
      if (columns.empty()) RaiseError(Msg::DataFieldWithoutData, "Field1");
      field = &NewField(block, columns[0].Name, columns[0].Type);
      DefineOrDrop(*field, srData, cmNone, columns[0].Name, "");
    } else {
      field = &NewField(block, shape.Name, shape.Type);
      if (shape.Calc != cmNone)
        DefineOrDrop(*field, srCalc, shape.Calc, shape.Calc == cmFormula ? "Subtitle" : "", "");
      if (shape.Calc == cmFormula) field->Formula = "Subtitle";
      if (*shape.Format) field->SetFormat(shape.Format);
      if (kind == fkFrame) field->SetBorderWidth(2);
    }
    field->SetWidth(document.CmToUnit(shape.Width));
    // A height of 0 in the table is left for the default height set once the font is known.
    if (shape.Height > 0) field->SetHeight(document.CmToUnit(shape.Height));
  }
  field->Font = block.Font;
  field->SetModelName(block.ModelName());
  const page::TPoint at = ClickPlace(block, x, y);
  field->PX = at.X;
  field->SetPY(at.Y);
  // The font has to be set by now, because the default height is measured with it. Images, memos
  // and frames already have the height from the table.
  if (field->GetPHeight() == 0) field->SetPHeight(field->DefaultPHeight());
  // From here CommitChange is responsible for the token; left armed, the guard would give it back
  // a second time.
  release.armed = false;
  cycle_.CommitChange(LangStr(Msg::CreateFieldCaption));
  Rebuild(false);
  selection_.Clear();
  // The new field is selected after the rebuild, as the only selected element.
  selection_.Select(*field);
  SelectionChanged();
  return *field;
}

void TDesignCommands::GrowBlockAsking(TReportBlock& block) const {
  block.CheckFieldPos();
  std::int32_t needed = 0;
  for (int i = 0; i < block.FieldCount(); ++i) {
    const TReportElement& f = block.Fields(i);
    // The result is the lowest bottom edge of the fields: a field at 40 with a height of 20 needs
    // 60. The block never shrinks here, and when the user declines, it keeps its height.
    needed = std::max(needed, f.PY() + f.GetPHeight());
  }
  if (block.GetPHeight() < needed && MsgConfirmation(Msg::GrowBlock)) block.SetPHeight(needed);
}

void TDesignCommands::CreateArray(TReportBlock& block, const std::vector<TDataColumn>& columns,
                                  bool labels, TArrayOrientation orientation, std::int32_t x,
                                  std::int32_t y) {
  // The caller must already hold the token; this method only commits it or gives it back.
  TTokenRelease release{cycle_};
  if (block.BelongsToModel()) RaiseError(Msg::ModelBlockNoField);
  TMeasuringCanvas measuring(Report().Device());
  const TDocument& document = block.Document();
  // `along` links one column to the next, and `across` links a data field to its own label.
  const TAnchorSide along = orientation == aoHorizontal ? asLeft : asTop;
  const TAnchorSide across = orientation == aoHorizontal ? asTop : asLeft;
  TReportField* previous = nullptr;
  selection_.Clear();
  const auto place = [&](TReportField& field, TReportField* base, TAnchorSide side) {
    field.SetWidth(document.CmToUnit(4));
    field.SetPHeight(field.DefaultPHeight());
    field.SetBorderWidth(1);
    // Only the first field of the array has no base and goes to the click. The others hang on it
    // through their anchors, so moving it moves the array.
    if (base) {
      field.SetAnchor(base, side);
    } else {
      const page::TPoint at = ClickPlace(block, x, y);
      field.PX = at.X;
      field.SetPY(at.Y);
    }
    selection_.Select(field);
  };
  for (const TDataColumn& column : columns) {
    TReportField* label = nullptr;
    if (labels) {
      label = &NewField(block, "Label_" + column.Name, dtString);
      // A column without a description is labelled with its name.
      label->SetAsString(column.Description.empty() ? column.Name : column.Description);
      place(*label, previous, along);
      // With labels the chain runs through the labels. For columns A and B laid out horizontally,
      // Label_B is anchored to Label_A by asLeft, and A and B to their labels by asTop. Without
      // labels B is anchored directly to A by asLeft.
      previous = label;
    }
    TReportField& data = NewField(block, column.Name, column.Type);
    DefineOrDrop(data, srData, cmNone, column.Name, "");
    if (label) {
      place(data, label, across);
    } else {
      place(data, previous, along);
      previous = &data;
    }
  }
  // The question comes before the commit, so the larger block belongs to the same change as the
  // new fields.
  GrowBlockAsking(block);
  release.armed = false;
  cycle_.CommitChange(LangStr(Msg::CreateArrayCaption));
  Rebuild(true);
  SelectionChanged();
}

void TDesignCommands::CreateColHeaderFields() {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  // Unlike field insertion, this command takes its token itself; the guard covers the exits before
  // Commit.
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  TMeasuringCanvas measuring(Report().Device());
  selection_.Clear();
  TReportBlock* header = Report().FindBlock("ColHeader");
  if (!header) {
    header = &Report().CreateStandardBlock("ColHeader");
    header->SetModelName("ColHeader");
    header->PosMode = bpSlave;
  }
  const std::vector<TDataColumn> columns =
      Hooks.DataColumns ? Hooks.DataColumns() : std::vector<TDataColumn>{};
  if (TReportBlock* detail = Report().FindBlock("Detail")) {
    for (int i = 0; i < detail->FieldCount(); ++i) {
      TReportField* f = detail->Fields(i).AsField();
      // A field that already has a slave in the header has its title, so running the command again
      // adds titles only for new fields.
      if (!f || f->IsPassive() || f->HasSlavesInBlock(*header)) continue;
      TReportField& title = NewField(*header, "Header_" + f->Name(), dtString);
      title.SetPHeight(title.DefaultPHeight());
      // The same field is master twice. MakeTotals links its totals the same way, and
      // CreateTotalsForSelection recognises such slaves by their two equal masters.
      title.SetMasters(f, f);
      const TDataColumn* column =
          f->SourceKind() == srData ? ColumnNamed(columns, f->DbFieldName) : nullptr;
      // Only data fields can take a column's description; the others, and columns without one, use
      // the field's name.
      title.SetAsString(column && !column->Description.empty() ? column->Description : f->Name());
    }
  }
  header->CheckMinimumHeight();
  command.Commit(LangStr(Msg::CreateColHeaderCaption));
  Rebuild(true);
  selection_.Select(*header);
  SelectionChanged();
}

// Adds a sum of the field to each group footer that lacks one and tells whether any was made. With
// levels up to 2 but no GroupFooter1, it makes totals in GroupFooter0 and GroupFooter2, summing
// over levels "0" and "2". A footer that already holds a slave of the field is skipped, so totals
// are not doubled.
bool TDesignCommands::MakeTotals(TReportField& field) {
  bool shape = false;
  const int levels = ReportGroupLevels(Report());
  for (int level = 0; level <= levels; ++level) {
    TReportBlock* footer = Report().FindBlock("GroupFooter" + std::to_string(level));
    if (!footer || field.HasSlavesInBlock(*footer)) continue;
    TReportField& total = NewField(*footer, "Total_" + field.Name(), dtFloat);
    DefineOrDrop(total, srCalc, cmSum, field.Name(), std::to_string(level));
    total.SetPHeight(total.DefaultPHeight());
    total.SetMasters(&field, &field);
    footer->CheckMinimumHeight();
    shape = true;
  }
  return shape;
}

void TDesignCommands::CreateTotalsForSelection() {
  if (!cycle_.SettlePendingEdit(true, true)) return;
  if (selection_.Kind() != skField && selection_.Kind() != skFields)
    RaiseError(Msg::InternalError, "TDesignViewerForm.CreateTotalsForSelection");
  {
    // This scope ends the guard before the error at the end of the method is raised, so the
    // command is over by the time the message appears.
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    TMeasuringCanvas measuring(Report().Device());
    bool shape = false;
    // A copy of the selection is walked, so changes to the selection cannot disturb the loop.
    const std::vector<TReportElement*> selected = selection_.Elements();
    for (TReportElement* e : selected) {
      TReportField* f = e->AsField();
      if (!f || !IsNumeric(*f)) continue;
      if (f->Block().Kind == bkDetail && f->Block().Name() == "Detail") {
        // The call stands before `shape` on purpose: the other way round, the first success would
        // keep MakeTotals from running for the remaining fields.
        shape = MakeTotals(*f) || shape;
      } else if (f->PosMode == pmSlave && f->Master1 && f->Master1 == f->Master2 &&
                 dynamic_cast<TReportNumField*>(f->Master1)) {
        // A slave with one numeric master, such as an existing total, stands for that master, so
        // selecting a total fills in the footers still without one.
        shape = MakeTotals(*f->Master1) || shape;
      }
    }
    if (shape) {
      command.Commit(LangStr(Msg::CreateTotalsCaption));
      Rebuild(false);
      return;
    }
  }
  RaiseError(Msg::NoTotalToCreate);
}

// ----- Deletion ----------------------------------------------------------------------

void TDesignCommands::DeleteSelection() {
  if (selection_.Kind() == skDocument || !cycle_.BeginCommand()) return;  // the document stays
  TReportBlock* block = selection_.Kind() == skBlock ? selection_.SelectedBlock() : nullptr;
  if (block && block == Report().FindBlock("Detail")) {
    // No guard is in use here, so the token must be given back by hand before the error is raised.
    cycle_.EndCommand();
    RaiseError(Msg::DetailNotDeletable);
  }
  // Read before the selection is cleared: after fields are deleted, their block becomes the
  // selection.
  TReportBlock* parent = selection_.SelectedBlock();
  std::exception_ptr failure;
  {
    TEventsLatch latch(cycle_);
    try {
      // The list is copied because the next line empties the selection.
      const std::vector<TReportElement*> elements = selection_.Elements();
      selection_.Clear();
      if (block) {
        parent = nullptr;
        // The view has to forget the block while it still exists; after the deletion its pointer
        // would be stale.
        if (Hooks.Forget) Hooks.Forget(*block);
        Report().DeleteBlock(*block);
      } else {
        std::set<const TReportElement*> gone;
        bool asked = false, withSlaves = false;
        const auto drop = [&](TReportField& f) {
          if (!gone.insert(&f).second) return;
          if (Hooks.Forget) Hooks.Forget(f);
          TReportBlock& own = f.Block();
          own.DeleteField(f);
          Report().ReleaseField(&f, &own);
        };
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
          TReportField* f = (*it)->AsField();
          if (!f || gone.count(f)) continue;
          std::vector<TReportField*> slaves;
          f->GetSlaves(slaves);
          // The question is asked at the first field that has slaves, and the answer holds for the
          // rest of the selection.
          if (!slaves.empty() && !asked) {
            asked = true;
            withSlaves = MsgConfirmation(Msg::DeleteSlaveFieldsToo);
          }
          if (withSlaves)
            for (TReportField* s : slaves) drop(*s);
          drop(*f);
        }
      }
    } catch (...) {
      // The error is kept and not passed on at once, since part of the selection may be gone
      // already. The commit and the rebuild still run, so that the view matches the report, and
      // the error is raised at the very end.
      failure = std::current_exception();
    }
  }
  selection_.Clear();
  if (parent) selection_.Select(*parent);
  cycle_.CommitChange(LangStr(Msg::DeleteCaption));
  Rebuild(false);
  SelectionChanged();
  if (failure) std::rethrow_exception(failure);
}

// ----- Clipboard ---------------------------------------------------------------------

void TDesignCommands::CopySelection() {
  std::vector<const TReportField*> fields;
  if (selection_.Kind() == skBlock) {
    TReportBlock& block = *selection_.SelectedBlock();
    for (int i = 0; i < block.FieldCount(); ++i)
      if (const TReportField* f = block.Fields(i).AsField()) fields.push_back(f);
  } else {
    for (TReportElement* e : selection_.Elements())
      if (const TReportField* f = e->AsField()) fields.push_back(f);
    // The fields are copied in the order of their index in the block, not in the order in which
    // they were clicked.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto* a, const auto* b) { return a->GetIndex() < b->GetIndex(); });
  }
  // With no field to copy, the method returns before a clipboard script is opened.
  if (fields.empty()) return;
  TReportDevice& device = Report().Device();
  TClipboardScript script(smCreate);
  // Puts the device's mode back even when saving a field raises; otherwise the device would stay
  // in copy mode.
  struct Mode {
    TReportDevice& device;
    TDeviceIoMode was;
    ~Mode() { device.IoMode = was; }
  } mode{device, device.IoMode};
  device.IoMode = dvCopy;
  for (const TReportField* f : fields) f->SaveToScript(script);
}

void TDesignCommands::CutSelection() {
  // Copying must come first, because deletion empties the selection. If copying raises, nothing is
  // deleted.
  CopySelection();
  DeleteSelection();
}

namespace {

// The root of a paste: takes "Field" statements into the block and nothing
// else, so clipboard text can never change the block itself.
class TPasteRoot : public TQyPersistent {
 public:
  explicit TPasteRoot(TReportBlock& block) : block_(block) {}
  bool AnalyseScriptParam(TScript&) override { return false; }
  TQyPersistent* InitChild(TScript& script) override {
    // A null child refuses any other statement; a field statement is passed to the block, which
    // creates the field as when a report is read.
    return script.ParamIs({"Field"}) ? block_.InitChild(script) : nullptr;
  }

 private:
  TReportBlock& block_;
};

// Clipboard text that is a field script: its first statement is a field's.
bool LooksLikeFieldScript(const std::vector<std::string>& lines) {
  // Blank lines are skipped and the first other line decides. The match is exact: leading blanks
  // are allowed, but "field=" or "Field =" is not accepted.
  for (const std::string& line : lines) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) continue;
    return line.compare(start, 6, "Field=") == 0;
  }
  return false;
}

}  // namespace

void TDesignCommands::CheckPastedFile(const TReportField& field) const {
  const TDataType type = field.GetDataType();
  // Only constant images and memos are looked at, since their text can name a file.
  if ((type != dtImage && type != dtMemo) || field.SourceKind() != srConst) return;
  const std::string value = field.GetAsString();
  if (value.empty()) return;
  namespace fs = std::filesystem;
  const fs::path reportFolder = fs::path(Report().ReportFileName()).parent_path();
  TFieldFileRules rules{true, {reportFolder.string()}};
  if (Hooks.AllowedFolders)
    for (const std::string& folder : Hooks.AllowedFolders()) rules.Folders.push_back(folder);
  // A relative value is taken from the report's folder, so "logo.png" is looked for beside the
  // report. That folder is also the first entry of the rules, before those the hook adds.
  const fs::path path = fs::path(value).is_absolute() ? fs::path(value) : reportFolder / value;
  ConfineFieldFile(path.string(), value, rules);
}

void TDesignCommands::PasteClipboard() {
  TReportBlock* block = selection_.SelectedBlock();
  if (!block) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Remembers the fields present before the paste. Whatever is in the block later and not in this
  // set was pasted, which is how both the undoing and the renaming find their fields.
  std::set<const TReportElement*> before;
  for (int i = 0; i < block->FieldCount(); ++i) before.insert(&block->Fields(i));
  const auto pasted = [&] {
    std::vector<TReportField*> list;
    for (int i = 0; i < block->FieldCount(); ++i)
      if (!before.count(&block->Fields(i))) list.push_back(block->Fields(i).AsField());
    return list;
  };
  selection_.Clear();
  SelectionChanged();
  TReportDevice& device = Report().Device();
  try {
    TClipboardScript script(smRead);
    script.SetStart(0);
    // Checked before loading, so ordinary text on the clipboard raises a syntax error that quotes
    // its first line and creates no field.
    if (!LooksLikeFieldScript(script.Lines))
      RaiseError(Msg::InvalidSyntax, script.Lines.empty() ? std::string() : script.Lines[0]);
    {
      struct Mode {
        TReportDevice& device;
        TDeviceIoMode was;
        ~Mode() { device.IoMode = was; }
      } mode{device, device.IoMode};
      // Paste mode covers the loading alone; the scope puts the old mode back before the files are
      // checked.
      device.IoMode = dvPaste;
      TPasteRoot root(*block);
      script.Load(&root, true);
    }
    // A value that is refused raises into the handler below, which removes all the pasted fields,
    // not only the one at fault.
    for (TReportField* f : pasted()) CheckPastedFile(*f);
  } catch (...) {
    // All or nothing: what was read before the fault goes again.
    const std::vector<TReportField*> partial = pasted();
    // The last field goes first, so fields read later are deleted before those they may refer to.
    for (auto it = partial.rbegin(); it != partial.rend(); ++it) block->DeleteField(**it);
    throw;
  }
  const std::vector<TReportField*> added = pasted();
  TMeasuringCanvas measuring(device);
  // Fields pasted into a chart block keep their names and places as read.
  if (block->Kind != bkGraphic) {
    const std::size_t prefix = std::string(kPastePrefix).size();
    const std::vector<TDataColumn> columns =
        Hooks.DataColumns ? Hooks.DataColumns() : std::vector<TDataColumn>{};
    for (TReportField* f : added) {
      std::string own = f->Name();
      // The prefix marks a pasted field's name; without it the original name can be looked up in
      // the block.
      if (own.rfind(kPastePrefix, 0) == 0) own.erase(0, prefix);
      const TReportField* same = block->FindField(own) ? block->FindField(own)->AsField() : nullptr;
      const bool movable =
          f->PosMode == pmFree || f->PosMode == pmNested || f->PosMode == pmIsolated;
      // Only a copy lying exactly over its namesake is moved, so that both can be seen: from (40,
      // 10) it goes to (52, 22). Fields placed by a master or an anchor are left where that puts
      // them.
      if (same && movable && same->PX == f->PX && same->PY() == f->PY() &&
          same->GetPWidth() == f->GetPWidth() && same->GetPHeight() == f->GetPHeight()) {
        f->PX += 12;
        f->SetPY(f->PY() + 12);
      }
      // Comes after the search for the namesake, which needs the name as copied; DefaultFieldName
      // then derives the final name from it.
      f->SetName(block->DefaultFieldName(own));
      if (f->SourceKind() != srData) continue;
      // The lookup uses the name just given. When a column has that name the field is bound to it;
      // otherwise the source stays as pasted.
      if (const TDataColumn* column = ColumnNamed(columns, f->Name()))
        f->DefineSource(srData, cmNone, column->Name, "");
    }
    GrowBlockAsking(*block);
  }
  command.Commit(LangStr(Msg::PasteCaption));
  Rebuild(false);
  // The pasted fields are selected together after the rebuild, ready to be moved as a group.
  for (TReportField* f : added) selection_.Select(*f);
  SelectionChanged();
}

}  // namespace qy::design
