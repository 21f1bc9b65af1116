// Memo and picture fields: text and pictures taken from data fields or from
// the files their values name, rich text laid out by the rich-text control.
#include <algorithm>
#include <filesystem>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/field_files.h"
#include "report/model/report_field_kinds.h"

namespace qy {

namespace {

// A newline goes before each line except the first, so {"a", "b"} gives "a\nb". No lines and one
// empty line both give an empty text.
std::string JoinMemoLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

bool HasRtfExtension(const std::string& name) {
  return nocase::Equal(std::filesystem::path(name).extension().string(), ".rtf");
}

}  // namespace

// The value is first expanded to a file name and then held to the device's folder rules.
// ConfineFieldFile raises an error for a name outside them, so callers catch ECorvalenError. The
// result is empty without a device or a value.
std::string TReportBlobField::ValueFileName(const std::string& defaultExtension) const {
  TFieldDevice* dev = FieldDevice();
  const std::string value = GetAsString();
  if (!dev || value.empty()) return {};
  return ConfineFieldFile(dev->ExpandPortableFileName(value, defaultExtension), value,
                          dev->FileRules());
}

// True means that a new name is already stored in the field, so the caller can ask ValueFileName
// again at once. Calculated and data fields are refused because there is no constant to replace.
bool TReportBlobField::BrowsePortableFileName(const std::string& defaultExtension) {
  TFieldDevice* dev = FieldDevice();
  const TDocument& doc = Block().Document();
  if (!dev || SourceKind() != srConst) return false;
  if (doc.IsProtected() && doc.Retouches != rtContent && doc.Retouches != rtAll) return false;
  const std::string old = GetAsString();
  const std::string chosen = dev->BrowseFile(old, defaultExtension);
  if (chosen.empty()) return false;
  // Languages that named the same missing file are changed together, while one that names another
  // file keeps its own.
  for (auto& [language, value] : MutableValues().Values())
    if (value == old) value = chosen;
  if (Value == old) Value = chosen;
  SetModified(true);
  return true;
}

// ----- Memos ---------------------------------------------------------------------------------

TReportMemoField::~TReportMemoField() = default;

// Data text is fetched anew on each call and leaves Lines alone. For constants and formulas the
// value is a file name, and Lines holds that file's content for as long as loadedFile_ matches.
// Any other source kind just returns Lines.
std::string TReportMemoField::SourceTextOfMemo(bool& rich) {
  rich = false;
  if (SourceKind() == srData) {
    TFieldDevice* dev = FieldDevice();
    const TValue* v = dev ? dev->DataValue(*this) : nullptr;
    const std::string text = v && !v->IsNull() ? v->AsText() : std::string();
    rich = IsRichText(text);
    return text;
  }
  if (SourceKind() == srConst || SourceKind() == srCalc) {
    const std::string value = GetAsString();
    if (value.empty()) {
      Lines.clear(), loadedFile_.clear();
      return {};
    }
    std::string file;
    try {
      // The .rtf name counts as rich only if the file exists. Otherwise the value is expanded
      // again with .txt as the default, so "notes" is looked for as a text file.
      const std::string rtf = HasRtfExtension(value) ? ValueFileName(".rtf") : std::string();
      rich = !rtf.empty() && FileExists(rtf);
      file = rich ? rtf : ValueFileName(".txt");
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);  // a name outside the allowed folders: an empty memo
      Lines.clear(), loadedFile_.clear();
      return {};
    }
    // The file is read only when its name differs from the last one, since measuring, printing and
    // null tests all come through here.
    if (file != loadedFile_) {
      Lines.clear();
      std::optional<std::string> content = ReadWholeFile(file);
      if (!content) {
        if (BrowsePortableFileName(".txt")) {
          try {
            file = ValueFileName(".txt");
            content = ReadWholeFile(file);
          } catch (const ECorvalenError& e) {
            UnRaiseError(e);
          }
        }
        if (!content) MsgError(Msg::BadTextFile, value);
      }
      if (content) Lines = SplitLines(*content);
      // The name is kept even when reading failed, so the dialog and the message come once per
      // name and not on every call.
      loadedFile_ = file;
    }
  }
  std::string text = JoinMemoLines(Lines);
  // The content can also make a memo rich: a .txt file or directly assigned lines may hold rich
  // text.
  rich = rich || IsRichText(text);
  return text;
}

std::string TReportMemoField::Text() {
  bool rich = false;
  return SourceTextOfMemo(rich);
}

// A data memo never reports null here. For the others the text itself must be fetched, which may
// load the file and change Lines, hence the const_cast.
bool TReportMemoField::GetIsNull() const {
  if (SourceKind() == srData) return false;
  return const_cast<TReportMemoField*>(this)->Text().empty();
}

// The comparison has to come before the base class stores the text. Setting the same name again
// keeps the loaded lines.
void TReportMemoField::SetAsString(const std::string& text) {
  if (text != GetAsString()) Lines.clear(), loadedFile_.clear();
  TReportBlobField::SetAsString(text);
}

// loadedFile_ is left as it is, so the assigned lines stand until the value leads to a different
// file. The control is created or dropped first, because only rich text has one to load.
void TReportMemoField::AssignText(const std::string& text) {
  Lines = SplitLines(text);
  UpdateRichEdit(IsRichText(text));
  if (richEdit_) richEdit_->LoadRtf(text);
}

// An existing control is kept for rich text, since on a continuation page it still holds the text
// loaded on the first one.
void TReportMemoField::UpdateRichEdit(bool rich) {
  if (!rich) {
    richEdit_.reset();
  } else if (!richEdit_) {
    if (TFieldDevice* dev = FieldDevice()) richEdit_ = dev->CreateRichText();
  }
}

// The conversion uses what the control holds, so PrepareText or AssignText must have loaded it
// before. Without a control, rich text comes back with its markup.
std::string TReportMemoField::PlainAnsiText() {
  bool rich = false;
  std::string text = SourceTextOfMemo(rich);
  if (rich && richEdit_) return richEdit_->PlainText();
  return text;
}

bool TReportMemoField::PrintsRich() const {
  TFieldDevice* dev = FieldDevice();
  return preparedRich_ && richEdit_ && dev && dev->SupportsRichText() && GetCanvas();
}

// The rich path needs text, control, device and canvas together; if one is missing, preparedRich_
// is cleared again so that PrintText takes the plain path too.
std::int32_t TReportMemoField::PrepareText(bool withValues) {
  withValues = withValues || (SourceKind() == srConst && Designing(dsConstValues));
  preparedRich_ = false;
  bool rich = false;
  const std::string text = withValues ? SourceTextOfMemo(rich) : std::string();
  UpdateRichEdit(rich);
  preparedRich_ = rich && withValues;
  if (!PrintsRich()) {
    preparedRich_ = false;
    return PreparePlainText(withValues);
  }
  // Loading happens only at the start of the text. On later pages ContinuationLine is a position
  // inside the text already loaded.
  if (ContinuationLine == 0) richEdit_->LoadRtf(text);
  richEdit_->SetParams(Params);
  if (Designing(dsPosition)) ContinuationLine = 0;
  const std::int32_t most = MaxPrintTextHeight();
  // The margin is taken off both sides: a width of 200 with a LeftMargin of 4 leaves 192. A
  // negative height from the control makes the field take all the height allowed.
  const std::int32_t h =
      richEdit_->TextHeight(*GetCanvas(), ContinuationLine, GetPWidth() - 2 * LeftMargin, most);
  return h < 0 ? most : h;
}

void TReportMemoField::PrintText() {
  if (!PrintsRich()) return PrintPlainText();
  page::TCanvas& canvas = *GetCanvas();
  const std::int32_t from = ContinuationLine;
  const std::int32_t stop = richEdit_->Print(canvas, PrintTextRect, from);
  // A control that printed nothing here would print nothing on every next
  // page as well: the rest is cut rather than asked for page after page.
  const bool rest = stop >= 0 && stop != from;
  // If printing from 0 stops at 120 and the block can be suspended, the next call starts at 120;
  // in all other cases the position returns to 0. SuspendForContinuation is asked only when text
  // is left over.
  ContinuationLine = !Designing(dsPosition) && rest && SuspendForContinuation() ? stop : 0;
  canvas.SetFontName("!");  // the next field's font is applied afresh
}

// ----- Pictures ------------------------------------------------------------------------------

void TReportImageField::LoadPicture() {
  TFieldDevice* dev = FieldDevice();
  if (!dev) return;
  // A data picture is fetched on every call, as it is not tied to a file name that could be
  // compared.
  if (SourceKind() == srData) return SetImageHandle(dev->DataPicture(*this));
  if (SourceKind() != srConst && SourceKind() != srCalc) return;
  const std::string value = GetAsString();
  if (value.empty()) {
    FreeImage(), loadedFile_.clear();
    return;
  }
  try {
    const std::string file = ValueFileName(".bmp");
    if (file == loadedFile_) return;  // a missing file is asked for once
    loadedFile_ = file;
    try {
      AssignImage(LoadPictureFile(file));
    } catch (const ECorvalenError& e) {
      // Only a missing file opens the dialog. Other errors, and a failure of the newly chosen
      // file, reach the outer handler, which drops the picture and lets the run go on with an
      // empty field.
      if (e.Number() != Msg::FileNotFound || !BrowsePortableFileName(".bmp")) throw;
      loadedFile_ = ValueFileName(".bmp");
      AssignImage(LoadPictureFile(loadedFile_));
    }
  } catch (const ECorvalenError& e) {
    FreeImage();
    UnRaiseError(e);
  }
}

std::int32_t TReportImageField::PrepareText(bool withValues) {
  if (!withValues) return PreparePlainText(false);
  PrintedLines.clear();
  LoadPicture();
  // The print size starts from the full field each time, because the previous row's picture may
  // have reduced it.
  PrintWidth = GetPWidth(), PrintHeight = GetPHeight();
  if (!Image()) return 0;
  if (Compactable && (ImageDisplayMode == dsSmartStretch || ImageDisplayMode == dsDirect)) {
    ComputeImageRect(true);
    const page::TRect inner = InnerRect();
    // With the inner edge at 200 and the picture ending at 150, the width shrinks by 50. The lower
    // limit of 0 keeps a larger picture from widening the field.
    PrintWidth -= std::max(0, inner.Right - ImageRect.Right);
    PrintHeight -= std::max(0, inner.Bottom - ImageRect.Bottom);
  } else {
    ComputeImageRect(false);
  }
  return ImageRect.Height();
}

void TReportImageField::Print() {
  TReportField::Print();
  TFieldDevice* dev = FieldDevice();
  if (!dev || !dev->PrintEnabled() || !Image() || !GetVisible() || PrintWidth <= 0 ||
      PrintHeight <= 0)
    return;
  if (Designing(dsLook) && !(SourceKind() == srConst && Designing(dsConstValues))) return;
  // PrepareText may have left the compact rectangle, so it is computed again for drawing.
  ComputeImageRect(false);
  Device()->PrintElementImage(*this);
}

// The height is only ever reduced: a field 120 high that needs 80 becomes 80, and one that needs
// 150 stays as it is.
void TReportImageField::AdjustHeight() {
  if (SourceKind() != srConst || !Image()) return;
  ComputeImageRect(true);
  const std::int32_t top = Border().GetPWidths(2), bottom = Border().GetPWidths(4);
  const std::int32_t needed = ImageRect.Height() + (top + 1) / 2 - bottom / 2;
  if (needed < GetPHeight()) SetPHeight(needed);
}

void TReportImageField::AdjustWidth() {
  if (SourceKind() != srConst || !Image()) return;
  ComputeImageRect(true);
  const std::int32_t left = Border().GetPWidths(1), right = Border().GetPWidths(3);
  const std::int32_t needed = ImageRect.Width() + (left + 1) / 2 - right / 2;
  if (needed < GetPWidth()) SetPWidth(needed);
}

// Both stretch modes map to smStretch, so SetScaleMode cannot restore dsFullStretch from it.
TScaleMode TReportImageField::GetScaleMode() const {
  switch (ImageDisplayMode) {
    case dsSmartStretch:
    case dsFullStretch: return smStretch;
    case dsDirect: return Compactable ? smAutoSize : smNone;
    default: return smNone;
  }
}

// Compactable is overwritten as well, and ends up true only for smAutoSize.
void TReportImageField::SetScaleMode(TScaleMode mode) {
  ImageDisplayMode = mode == smStretch ? dsSmartStretch : dsDirect;
  Compactable = mode == smAutoSize;
}

namespace {

// The order must follow the values of TScaleMode, since reading casts the index to the mode and
// writing uses the mode as the index.
const std::vector<std::string>& ScaleModeWords() {
  static const std::vector<std::string> words{"InsideFrame", "AutoSize", "Stretch"};
  return words;
}

}  // namespace

bool TReportImageField::ReadStatement(TScript& script) {
  if (nocase::Equal(script.ParamName, "ScaleMode")) {
    SetScaleMode(TScaleMode(script.SegmentItemIndex(0, ScaleModeWords())));
    return true;
  }
  if (nocase::Equal(script.ParamName, "ImageDisplayMode")) {
    ImageDisplayMode = TImageDisplayMode(script.SegmentItemIndex(0, ImageDisplayModeWords()));
    return true;
  }
  return TReportBlobField::ReadStatement(script);
}

void TReportImageField::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                          bool saveWidth, bool saveHeight) const {
  TReportBlobField::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  // Only one of the two statements is written. In the ScaleMode form a full stretch is read back
  // as a smart stretch.
  if (Below("4")) script.WriteString("ScaleMode", ScaleModeWords()[GetScaleMode()]);
  else script.WriteString("ImageDisplayMode", ImageDisplayModeWords()[ImageDisplayMode]);
}

}  // namespace qy
