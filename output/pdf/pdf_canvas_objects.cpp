// The canvas's document objects beside the page drawing: styles, grids,
// named destinations, the outline and form fields, and how Close writes
// them.
#include <algorithm>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "platform/nocase.h"

namespace qy {

// ---------------------------------------------------------------------------
// Styles

TPdfStyle* TPdfCanvas::FindStyle(const std::string& name, bool create) {
  // An empty name gives null even when create is set, so callers have to be ready for null
  // whichever way they ask.
  if (name.empty()) return nullptr;
  for (const auto& style : styles_)
    if (nocase::Equal(style->Name(), name)) return style.get();
  // RaiseError has to leave the function here, or the unknown name would go on to be appended as a
  // new style.
  if (!create) box_.RaiseError("Invalid style name", name);
  styles_.push_back(std::make_unique<TPdfStyle>(name, *this));
  return styles_.back().get();
}

void TPdfCanvas::DefineStyle(const std::string& name, const std::string& key,
                             const std::string& value) {
  // Checked before the lookup because FindStyle answers an empty name with null, and its result is
  // dereferenced below without a test.
  if (name.empty()) box_.RaiseError("Invalid style name", name);
  // A changed count tells that FindStyle appended a style. Links are rebuilt only then, or when
  // one of the two link keys was set; other keys can't change which style a name finds.
  const std::size_t known = styles_.size();
  FindStyle(name, true)->SetParam(key, value);
  // A style may name one defined after it.
  if (styles_.size() != known || nocase::Equal(key, "BaseStyle") ||
      nocase::Equal(key, "BulletStyle"))
    ResolveStyleLinks();
}

// Binds the links of all styles afresh from their own parameter texts. A name that matches nothing
// yet gives null, and the later DefineStyle that adds the missing style runs this again and fills
// the link in.
void TPdfCanvas::ResolveStyleLinks() {
  // FindStyle can't serve here: it raises an error for an unknown name, while a forward reference
  // has to pass quietly as null.
  auto named = [&](const std::string& name) -> TPdfStyle* {
    for (const auto& style : styles_)
      if (!name.empty() && nocase::Equal(style->Name(), name)) return style.get();
    return nullptr;
  };
  for (const auto& style : styles_) {
    style->SetBaseStyle(named(style->OwnParam("BaseStyle")));
    style->SetBulletStyle(named(style->OwnParam("BulletStyle")));
  }
}

// An unknown name raises an error inside FindStyle, so the branch without a style is reached only
// with an empty name. That either resets the canvas or, without resetWhenNone, changes nothing.
void TPdfCanvas::AssignStyle(const std::string& name, bool withBrush, bool resetWhenNone) {
  TPdfStyle* style = FindStyle(name, false);
  if (style) {
    style_ = style;
    style->UpdateCanvas(withBrush);
    // These three are set on every assignment, so the values of the style used before don't
    // linger.
    SetCharacterSpacing(style->IntParamValue("CharacterSpacing", 0));
    SetFontDegreeAngle(style->IntParamValue("FontDegreeAngle", 0));
    lineSpacing_ = style->IntParamValue("LineSpacing", 0);
  } else if (name.empty() && resetWhenNone) {
    ClearCanvasProps(withBrush);
  }
}

// ---------------------------------------------------------------------------
// Grids and named destinations

TPdfGrid& TPdfCanvas::DefineGrid(const std::string& name, int alignment, int margin) {
  // Defining a known name again reuses the same object, so references handed out earlier still
  // point at the live grid, but its columns must be defined anew.
  auto found = std::find_if(grids_.begin(), grids_.end(),
                            [&](const auto& grid) { return nocase::Equal(grid->Name(), name); });
  TPdfGrid* grid = nullptr;
  if (found == grids_.end()) {
    grids_.push_back(std::make_unique<TPdfGrid>(name));
    grid = grids_.back().get();
  } else {
    grid = found->get();
    grid->Cols.clear();
  }
  grid->Alignment = alignment;
  grid->Margin = margin;
  return *grid;
}

TPdfGrid& TPdfCanvas::FindGrid(const std::string& name) {
  for (const auto& grid : grids_)
    if (nocase::Equal(grid->Name(), name)) return *grid;
  box_.RaiseError("Invalid Grid name", name);
}

void TPdfCanvas::DefineName(int x, int y, const std::string& name) {
  if (names_.count(name)) box_.RaiseError("Duplicate name", name);
  names_[name] = std::make_unique<TName>(TName{name, box_.PageCount(), x, y});
  pendingName_.clear();
}

// Pages count from 1: with three pages, page 3 reads pages_[2], while 0 and 4 both give 0, meaning
// no object.
int TPdfCanvas::PageObject(int page) const {
  return page >= 1 && page <= static_cast<int>(pages_.size()) ? pages_[std::size_t(page - 1)] : 0;
}

// ---------------------------------------------------------------------------
// Outline

TBookmark& TPdfCanvas::SetBookmark(int x, int y, const std::string& title, int level, bool open) {
  // Goes down through the newest child at each step, at most level - 1 times, and stops where
  // there is none. Level 3 asked for right after a childless level 1 item therefore lands at level
  // 2, so no gap arises in the tree.
  TBookmark* parent = outline_.get();
  for (int l = 1; l < level && !parent->Children().empty(); ++l)
    parent = parent->Children().back().get();
  TBookmark& item = parent->AddChild();
  item.Title = title;
  item.Open = open;
  item.Page = box_.PageCount();
  // The last operand is the zoom; 0 leaves the reader's current zoom as it is.
  item.Dest = "/XYZ " + PdfFloatToStr(UnitToPoint(x)) + " " + PdfFloatToStr(YToPoint(y)) + " 0";
  return item;
}

int TPdfCanvas::WriteOutline() {
  if (outline_->Children().empty()) return 0;
  // The tree is numbered from the current object count before any of it is written, because
  // outline entries refer to siblings and children that come later. No other object may be begun
  // between this line and Write.
  int counter = ObjectCount();
  outline_->AssignObjNo(counter);
  outline_->Write();
  return outline_->ObjectNumber();
}

int TPdfCanvas::WriteNames() {
  if (names_.empty()) return 0;
  // The destinations go out first, since the name array below refers to them by ObjectNumber.
  for (auto& [key, name] : names_) name->Write(*this);
  const int node = BeginDic();
  std::string line = "/Names [";
  // A PDF name tree needs its keys sorted, which the order of the map provides; the limits below
  // are its first and last key for the same reason.
  for (const auto& [key, name] : names_) line += EncodeText(key, 0, node) + Ref(name->ObjectNumber);
  WriteFile(line + "]");
  WriteFile("/Limits [" + EncodeText(names_.begin()->first, 0, node) +
            EncodeText(names_.rbegin()->first, 0, node) + "]");
  EndDic();
  const int dictionary = BeginDic();
  WriteFile("/Dests " + Ref(node));
  EndDic();
  return dictionary;
}

// ---------------------------------------------------------------------------
// Form fields

TPdfField& TPdfCanvas::DefineField(const std::string& name, TPdfFieldType type,
                                   const std::string& caption, const std::string& tooltip,
                                   const std::string& styleName) {
  // Names are compared without case, and a radio group created on behalf of a button takes up its
  // name here too.
  if (FindField(name, false)) box_.RaiseError("Duplicate name", name);
  std::unique_ptr<TPdfField> field;
  switch (type) {
    case ftPushButton: field = std::make_unique<TPushButtonField>(*this, name); break;
    case ftEditBox: field = std::make_unique<TEditBoxField>(*this, name); break;
    case ftMemoBox: field = std::make_unique<TMemoBoxField>(*this, name); break;
    case ftListBox: field = std::make_unique<TListBoxField>(*this, name); break;
    case ftComboBox: field = std::make_unique<TComboBoxField>(*this, name); break;
    case ftCheckBox: field = std::make_unique<TCheckBoxField>(*this, name); break;
    case ftRadioButton: {
      // The group is what stands before the first dot: "Color.Red" belongs to "Color", and "a.b.c"
      // to "a".
      const std::size_t dot = name.find('.');
      if (dot == std::string::npos)
        box_.RaiseError("Bad RadioButton name (must be prefixed by RadioGroup name)", name);
      const std::string groupName = name.substr(0, dot);
      // Null can mean that no such field exists or that the name belongs to another type of field.
      // The second lookup tells them apart: the first case creates the group, the second is an
      // error.
      auto* group = dynamic_cast<TRadioGroupField*>(FindField(groupName, false));
      if (!group) {
        if (FindField(groupName, false))
          box_.RaiseError("Bad RadioButton name (must be prefixed by RadioGroup name)", name);
        fields_.push_back(std::make_unique<TRadioGroupField>(*this, groupName));
        group = static_cast<TRadioGroupField*>(fields_.back().get());
      }
      field = std::make_unique<TRadioButtonField>(*this, name, *group);
      break;
    }
    case ftRadioGroup: box_.RaiseError("Invalid method call", "DefineField");
  }
  field->Caption = caption;
  field->Tooltip = tooltip;
  fields_.push_back(std::move(field));
  // Reached through the list because the local pointer was emptied by the move.
  fields_.back()->SetStyleName(styleName);
  return *fields_.back();
}

TPdfField* TPdfCanvas::FindField(const std::string& name, bool mustExist) {
  for (const auto& field : fields_)
    if (nocase::Equal(field->Name(), name)) return field.get();
  if (mustExist) box_.RaiseError("Field not defined", name);
  return nullptr;
}

void TPdfCanvas::PutField(const std::string& name, int x, int y, int width, int height) {
  // Tested before the lookup, so an undefined field raises no error while output is skipped.
  if (Skip()) return;
  FindField(name, true)->Write(x, y, width, height);
}

// Catches groups that already have an object number but were not put themselves, and writes them
// with an empty rectangle. It belongs before WriteFormDictionary, which lists only fields that are
// put.
void TPdfCanvas::WritePendingRadioGroups() {
  for (const auto& field : fields_)
    if (auto* group = dynamic_cast<TRadioGroupField*>(field.get());
        group && group->ObjectNumber() != 0 && !group->Put())
      group->Write(0, 0, 0, 0);
}

bool TPdfCanvas::FieldsPut() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->Put(); });
}

void TPdfCanvas::WriteFormDictionary() {
  BeginReservedDic(formObject_);
  WriteFile("/Fields[");
  // A radio button is reached through its group.
  for (const auto& field : fields_)
    if (field->Put() && !field->Group()) WriteFile(Ref(field->ObjectNumber()));
  WriteFile("]");
  // Asks the reader to build the appearance of the fields itself; the resources named below are
  // the defaults it draws on for that.
  WriteFile("/NeedAppearances true");
  WriteFile("/DR " + Ref(resourcesObject_));
  EndDic();
}

}  // namespace qy
