// The styles besides the list: a form per record, a sheet of labels, an
// envelope per record, invoices, and the assembly that chains other reports
// with a cover and a table of contents.
#include <algorithm>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/gfield.h"
#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/model_report.h"

namespace qy {

namespace {

// Memo and image types stay out, so loops that test this skip them. BuildForms places those two by
// itself: memos in a second pass, the first image in a block of its own.
bool Printable(TDataType type) {
  return type == dtString || type == dtInteger || type == dtFloat || type == dtDateTime ||
         type == dtBoolean;
}

// Falls back from the dictionary description to the dictionary name, and to the engine field's own
// name when there is no MetaField. An empty description counts as none, so a label does not come
// out blank for want of one.
std::string LabelText(const TGField& field) {
  const std::string text = field.MetaField ? field.MetaField->Description() : std::string();
  if (!text.empty()) return text;
  return field.MetaField ? field.MetaField->Name() : field.Name;
}

// Blocks take a description in the designer only (elsewhere it is read-only).
void Describe(TReportBlock& block, const std::string& text) {
  if (block.Host().DesignMode()) block.SetDescription(text);
}

void NoBorder(TReportElement& element) { element.Border().SetValues(0, 0, 0, 0, 0); }

// Page feeds, spacings and XY positions are set through TFloatBlock, while the block list hands
// out TReportBlock. A block of another kind raises an internal error here, so callers get a
// reference they need not test.
TFloatBlock& Floating(TReportBlock& block) {
  auto* floating = dynamic_cast<TFloatBlock*>(&block);
  if (!floating) RaiseError(Msg::InternalError, "TReportBuilder " + block.Name());
  return *floating;
}

}  // namespace

// Builds the text that BuildAssembly puts into the detail's PrintAfterFormula. Reports a and b
// with asTOC and asNewPage give "%TOC0;a;%TOC1;/b": the first report gets no slash because nothing
// stands before it. With asCover added it does, giving "%TOC0;/a;%TOC1;/b". With asReportHeader
// each slash becomes "///". No reports give an empty chain. The numbers after %TOC are positions
// in the list and must match the TOC blocks' names.
std::string AssemblyChain(const std::vector<std::string>& reports, TOptionSet style) {
  std::string chain;
  for (std::size_t n = 0; n < reports.size(); ++n) {
    if (n > 0) chain += ";";
    if (style & OptionBit(asTOC)) chain += "%TOC" + std::to_string(n) + ";";
    if ((style & OptionBit(asNewPage)) && (n > 0 || (style & OptionBit(asCover))))
      chain += (style & OptionBit(asReportHeader)) ? "///" : "/";
    chain += reports[n];
  }
  return chain;
}

// The position travels as formula text with two decimals, so finer differences between positions
// are lost. InternalFormat is passed explicitly to fix how the number is written.
std::string EnvelopeFormula(long double position) {
  return FormatFloat("0.00", position, InternalFormat());
}

// A field of the engine field's name and type showing its data: no border,
// left aligned, at its minimum height.
TReportField& TReportBuilder::DataField(TReportBlock& block, const TGField& engineField) {
  TReportField& field = NewField(block, engineField.Name, engineField.DataType(), srData, cmNone,
                                 engineField.Name, "");
  // The dictionary's format replaces the one NewField left only when it holds something; an empty
  // one must not wipe out the field's own.
  if (engineField.MetaField && !engineField.MetaField->Format().empty())
    field.SetFormat(engineField.MetaField->Format());
  NoBorder(field);
  field.SetAlignment(faLeft);
  return field;
}

// The printable fields one under the other, the first at the top left.
void TReportBuilder::ChainBelow(TReportBlock& block) {
  // Fields come in the engine's order. Without an engine the loop does not start and the block
  // stays empty.
  TDataEngine* engine = GetDataEngine();
  TReportField* previous = nullptr;
  for (int i = 0; engine && i < engine->FinalGFieldCount(); ++i) {
    const TGField& source = *engine->GetFinalGFields(i);
    if (!source.Visible || !Printable(source.DataType())) continue;
    TReportField& field = DataField(block, source);
    field.SetWantMaxWidth(true);
    field.SetCompactable(true);
    // Each field hangs on the last one placed, not on the last one looked at, so hidden or
    // unprintable fields leave no hole in the chain. The first placed field has nothing to hang on
    // and nests in the corner instead.
    if (previous) field.SetAnchor(previous, asTop);
    else field.SetNest(nsLeftTop);
    previous = &field;
  }
}

// Makes the detail fit a height given in device units. A block that is too tall is cut to that
// height less one millimetre, and fields that reach past the limit are hidden rather than clipped:
// with 1000 available, a field at 900 that is 150 high ends at 1050 and disappears. The list style
// must not get here with too tall a detail, so that raises an error.
void TReportBuilder::CheckDetailHeight(std::int32_t available) {
  TReportBlock& detail = *Holder().MainDetailBlock();
  if (detail.GetPHeight() > available) {
    if (Style == dsList) RaiseError(Msg::InternalError, "TReportBuilder.CheckDetailHeight");
    detail.SetPHeight(available - Device().YToPy(0.1L * cm_));
  }
  for (int f = 0; f < detail.FieldCount(); ++f)
    if (TReportField* field = detail.Fields(f).AsField()) {
      field->SetPrintBounds(false);
      if (field->PY() + field->GetPHeight() > available) field->SetVisible(false);
    }
}

// The detail block of a style, emptied, visible, without border.
TReportBlock& TReportBuilder::ClearedDetail() {
  TReportBlock& detail = StandardBlock("Detail");
  // The group keys are released before Clear, because the key list holds plain pointers to fields
  // and ResetGroupFields calls through them. After Clear those pointers could no longer be
  // followed.
  ResetGroupFields();
  detail.Clear();
  detail.SetModelName(NewBlockModelName());
  detail.SetVisible(true);
  NoBorder(detail);
  return detail;
}

// Adds to the list without doubling names that are already there; the comparison is case
// sensitive. Build empties the list before each style runs, and the callers here fill it before
// LoadModel.
void TReportBuilder::RejectModelBlocks(const std::vector<std::string>& names) {
  std::vector<std::string>& rejected = Holder().NonInheritedFixedBlocks();
  for (const std::string& name : names)
    if (std::find(rejected.begin(), rejected.end(), name) == rejected.end())
      rejected.push_back(name);
}

// Lays out one record per page: an optional image block, then the detail with a title, a row of
// label, colon and value for each printable field, and the memos below. The model is loaded before
// the detail is cleared, since NewBlockModelName looks into the loaded model.
void TReportBuilder::BuildForms() {
  ResetGroupFields();
  DeleteBlocks({"TOC*", "FirstPageHeader", "FirstPageFooter", "FirstPageBackground", "PageSkip",
                "ColHeader", "GroupHeader*", "GroupFooter*", "Chart", "ChartHeader", "ChartFooter",
                "Image", "BusinessInfos", "Address", "GroupFooterBase"});
  RejectModelBlocks({"FirstPageHeader", "FirstPageFooter", "FirstPageBackground"});
  if (!report_.ModelName().empty()) Holder().LoadModel(report_.ModelName());
  TDocument& document = Document();
  TReportBlock& detail = ClearedDetail();
  detail.SetPWidth(document.GetNewPWidth() - document.PLeftMargin - document.PRightMargin);
  // No numeric fallback here: a report without an image field gets an empty name, and with it
  // neither an Image block nor an Image entry in the detail's chain.
  const std::string image = FirstFieldOfType({dtImage}, false);
  if (!image.empty()) {
    TReportBlock& block = Holder().CreateBlock("Image", bkUser);
    block.SetModelName(NewBlockModelName());
    Floating(block).SetPosMode(bpSlave);
    block.SetCompactable(true);
    Floating(block).BottomSpacing = Device().YToPy(0.5L * cm_);
    TReportField& picture = NewField(block, "Image", dtImage, srData, cmNone, image, "");
    NoBorder(picture);
    picture.SetWidth(block.GetWidth() / 2);
    picture.SetHeight(6 * cm_);
    picture.SetNest(nsMiddleTop);
  }
  detail.SetNest(nsHorzMiddle);
  // One record a page: the detail feeds the page itself. A feed in a block
  // chained before it would chain it again on the new page, without end.
  Floating(detail).SetPageFeedMode(pfAfterFirst);
  // These names must match the blocks made in this method. FormHeader and FormFooter are created
  // at its end, after the chain already mentions them.
  detail.PrintBeforeFormula = image.empty() ? "FormHeader" : "FormHeader;Image";
  detail.PrintAfterFormula = "FormFooter";
  const std::string titleName = TitleFieldName();
  // Without a usable title field the title still exists as an empty constant, because the first
  // label is anchored to it.
  TReportField& title = NewField(detail, "_Title", dtString, titleName.empty() ? srConst : srData,
                                 cmNone, titleName, "");
  title.SetModelName("ColHeader");
  title.SetAlignment(faCenter);
  title.SetVertAlignment(vaCenter);
  title.SetNest(nsLeftTop);
  title.SetWantMaxWidth(true);
  TDataEngine* engine = GetDataEngine();
  TReportField* previous = nullptr;
  // Both loops below share this helper and its record of the previous label, so the first memo
  // label continues the column under the last one-line label. The very first label hangs on the
  // title.
  const auto label = [&](const TGField& source) -> TReportField& {
    TReportField& field =
        NewField(detail, "Label_" + source.Name, dtString, srConst, cmNone, LabelText(source), "");
    NoBorder(field);
    field.Font.Style |= page::fsBold;
    field.SetWidth(4 * cm_);
    if (previous) field.SetAnchor(previous, asTop);
    else field.SetAnchor(&title, asTop, alLeftOrTop, cm_);
    previous = &field;
    return field;
  };
  for (int i = 0; engine && i < engine->FinalGFieldCount(); ++i) {
    const TGField& source = *engine->GetFinalGFields(i);
    if (!source.Visible || !Printable(source.DataType())) continue;
    // The row is anchored from left to right: the label is 4 cm wide, the colon half a centimetre,
    // and the value takes the width that is left. Only the label is tied to the row above, and the
    // other two follow it.
    TReportField& name = label(source);
    TReportField& sep = NewField(detail, "Sep_" + source.Name, dtString, srConst, cmNone, ":", "");
    NoBorder(sep);
    sep.Font.Style |= page::fsBold;
    sep.SetWidth(0.5L * cm_);
    sep.SetAnchor(&name, asLeft);
    TReportField& value = DataField(detail, source);
    value.SetWantMaxWidth(true);
    value.SetAnchor(&sep, asLeft);
  }
  // A second pass puts the memos after all one-line fields, whatever their order in the engine. A
  // memo stands under its label instead of beside it, and may grow with its text.
  for (int i = 0; engine && i < engine->FinalGFieldCount(); ++i) {
    const TGField& source = *engine->GetFinalGFields(i);
    if (!source.Visible || source.DataType() != dtMemo) continue;
    TReportField& name = label(source);
    name.SetVertAlignment(vaBottom);
    name.SetHeight(cm_);
    TReportField& memo = DataField(detail, source);
    memo.SetWantMaxWidth(true);
    memo.SetHeight(cm_);
    memo.SetExtendable(true);
    memo.SetAnchor(&name, asTop);
  }
  // The order matters: positions are settled first, then the block height is taken from them, and
  // only then is that height held against the page.
  detail.CheckFieldPos();
  FitBlockHeight(detail);
  // What the page leaves for the detail: its height less the margins and the blocks around it.
  // BlockPHeight gives 0 for a block that does not exist, so a form without an image needs no case
  // of its own.
  CheckDetailHeight(document.GetNewPHeight() - document.PTopMargin - document.PBottomMargin -
                    BlockPHeight("PageHeader") - BlockPHeight("Image") -
                    BlockPHeight("PageFooter"));
  // FormHeader and FormFooter are absent from the blocks deleted above, so those of an earlier
  // build stay with their contents. Only a missing one is created.
  if (!Holder().FindBlock("FormHeader")) {
    TReportBlock& header = Holder().CreateBlock("FormHeader", bkUser);
    Describe(header, "FormHeader");
    header.SetHeight(cm_);
    header.SetNest(nsHorzMiddle);
  }
  if (!Holder().FindBlock("FormFooter")) {
    TReportBlock& footer = Holder().CreateBlock("FormFooter", bkUser);
    Describe(footer, "FormFooter");
    footer.SetHeight(cm_);
    footer.SetNest(nsHorzMiddle);
  }
}

// One list of page blocks serves twice: they are deleted from the report and also named as not
// inherited before the model loads, so that the sheet is left to the labels.
void TReportBuilder::BuildLabels() {
  ResetGroupFields();
  const std::vector<std::string> fixed{"FirstPageHeader", "FirstPageFooter", "FirstPageBackground",
                                       "PageHeader",      "PageFooter",      "Background"};
  DeleteBlocks(fixed);
  DeleteBlocks({"TOC*", "PageSkip", "ColHeader", "GroupHeader*", "GroupFooter*", "Chart",
                "ChartHeader", "ChartFooter", "Image", "FormHeader", "FormFooter", "BusinessInfos",
                "Address", "GroupFooterBase"});
  RejectModelBlocks(fixed);
  if (!report_.ModelName().empty()) Holder().LoadModel(report_.ModelName());
  TReportBlock& detail = StandardBlock("Detail");
  // The label sheet's spacing stays whatever model the block takes.
  TFloatBlock& labels = Floating(detail);
  // Here labels and detail are the same block seen through two types. The spacings must be copied
  // before ClearedDetail gives that block another model name, and written back after it.
  const std::int32_t right = labels.RightSpacing, bottom = labels.BottomSpacing;
  ClearedDetail();
  labels.RightSpacing = right;
  labels.BottomSpacing = bottom;
  labels.SetPosMode(bpLabel);
  if (auto* list = dynamic_cast<TDetailBlock*>(&detail)) list->SetStartLabel(1);
  ChainBelow(detail);
  detail.CheckFieldPos();
  // The limit is the block's own height, so the block itself is not cut. What remains is the test
  // on the fields: a label's size is set by the sheet, and fields that do not fit it are hidden.
  CheckDetailHeight(detail.GetPHeight());
}

void TReportBuilder::BuildEnvelopes() {
  ResetGroupFields();
  DeleteBlocks({"TOC*", "FirstPageHeader", "FirstPageFooter", "FirstPageBackground", "PageHeader",
                "PageFooter", "Background", "PageSkip", "ColHeader", "GroupHeader*", "GroupFooter*",
                "Chart", "ChartHeader", "ChartFooter", "Image", "BusinessInfos", "Address",
                "GroupFooterBase"});
  // Assigned as a whole instead of going through RejectModelBlocks, so anything entered earlier
  // would be lost. Build has just emptied the list, which makes the two ways equal here.
  Holder().NonInheritedFixedBlocks() = {"FirstPageHeader", "FirstPageFooter", "FirstPageBackground",
                                        "PageHeader", "PageFooter"};
  if (!report_.ModelName().empty()) Holder().LoadModel(report_.ModelName());
  // The envelope's place of the address, unless the wizard gave one.
  if (EnvelopeX == 0 && EnvelopeY == 0) {
    const TEnvelopeDefaults defaults = report_.EnvelopeDefaults();
    EnvelopeX = defaults.X;
    EnvelopeY = defaults.Y;
  }
  TReportBlock& detail = ClearedDetail();
  TFloatBlock& envelope = Floating(detail);
  envelope.SetPageFeedMode(pfAfterFirst);
  envelope.SetPosMode(bpXY);
  envelope.XFormula = EnvelopeFormula(EnvelopeX);
  envelope.YFormula = EnvelopeFormula(EnvelopeY);
  ChainBelow(detail);
  detail.CheckFieldPos();
  FitBlockHeight(detail);
  TDocument& document = Document();
  // The envelope's room starts at the address position, not at the top margin, so EnvelopeY is
  // taken off the page height in place of that margin.
  CheckDetailHeight(document.GetNewPHeight() - Device().YToPy(EnvelopeY) - document.PBottomMargin);
}

// Sets the height to the lowest edge of the visible fields: one at 0 that is 20 high and one at 20
// that is 30 high give 50. Hidden fields and elements that are not fields do not count. The result
// is at least 1, so a block without visible fields does not get a height of zero.
void TReportBuilder::FitBlockHeight(TReportBlock& block) {
  std::int32_t bottom = 0;
  for (int f = 0; f < block.FieldCount(); ++f) {
    TReportField* field = block.Fields(f).AsField();
    if (!field || !field->GetVisible()) continue;
    field->SetBounds(false);
    bottom = std::max(bottom, field->PY() + field->GetPHeight());
  }
  block.SetPHeight(std::max(bottom, 1));
}

// ----- Invoices ------------------------------------------------------------------------

void TReportBuilder::BuildInvoices() {
  // An invoice is a list with an address and a box of business data in its group header.
  // ResizeBody must follow RefreshListDetail, whose fields it measures. The group footer comes
  // last, because it reserves room in a detail that has to exist by then.
  ResetGroupFields();
  DeleteBlocks({"TOC*", "Image", "GroupHeader*", "GroupFooter*", "FormHeader", "FormFooter",
                "BusinessInfos", "Address"});
  if (!report_.ModelName().empty()) Holder().LoadModel(report_.ModelName());
  BuildAddressBlock();
  BuildBusinessInfos();
  RefreshListColHeader();
  RefreshListDetail();
  ResizeBody(true, true);
  RefreshListPageSkip();
  RefreshInvoiceGroupFooter1();
}

void TReportBuilder::BuildAddressBlock() {
  const TEnvelopeDefaults envelope = report_.EnvelopeDefaults();
  TReportBlock& block = Holder().FindBlock("Address") ? *Holder().FindBlock("Address")
                                                      : Holder().CreateBlock("Address", bkUser);
  TFloatBlock& address = Floating(block);
  address.SetPosMode(bpXY);
  NoBorder(block);
  block.SetWidth(envelope.Width);
  block.SetHeight(envelope.Height);
  address.XFormula = QyFloatToStr(envelope.X);
  address.YFormula = QyFloatToStr(envelope.Y);
  address.MovesCurrent = false;
  TDataEngine* engine = GetDataEngine();
  TReportField* previous = nullptr;
  // The lines follow the order of AddressFields, not the engine's. Names the engine does not know
  // are passed over, so the bold first line is the first field found, which need not be the first
  // name.
  for (const std::string& name : AddressFields) {
    TGField* source = engine ? engine->FindGField(name) : nullptr;
    if (!source) continue;
    TReportField& field = DataField(block, *source);
    field.SetWantMaxWidth(true);
    field.SetCompactable(true);
    if (previous) {
      field.SetAnchor(previous, asTop);
    } else {
      field.SetNest(nsLeftTop);
      field.Font.Style |= page::fsBold;
    }
    field.SetBounds(true);
    previous = &field;
  }
  FitBlockHeight(block);
}

// GroupHeader1 opens the invoice and chains the Address and BusinessInfos blocks after itself.
// BusinessInfos is a bordered box with a column per field, the label above and the value below.
void TReportBuilder::BuildBusinessInfos() {
  TReportBlock& header = StandardBlock("GroupHeader1");
  header.SetNest(nsLeft);
  header.SetWantMaxWidth(true);
  TFloatBlock& floating = Floating(header);
  floating.TopSpacing = Device().YToPy(1.5L * cm_);
  floating.PageFeedReset = true;
  floating.SetPageFeedMode(pfAfterFirst);
  header.PrintAfterFormula = "Address;BusinessInfos";
  // StandardBlock may return a header that already has its subtitle; adding it again would double
  // the field.
  if (!header.FindField("SubTitleField")) {
    TReportField& subtitle = NewField(header, "SubTitleField", dtString, srCalc, cmFormula, "", "");
    subtitle.Formula = "(Subtitle)";
    subtitle.SetNest(nsLeftTop);
    subtitle.SetWantMaxWidth(true);
  }
  TReportBlock& infos = Holder().FindBlock("BusinessInfos")
                            ? *Holder().FindBlock("BusinessInfos")
                            : Holder().CreateBlock("BusinessInfos", bkUser);
  // The block may be an existing one, and all its fields are made anew below, so the old ones go
  // first.
  infos.Clear();
  infos.SetModelName("Detail");
  TFloatBlock& box = Floating(infos);
  box.BottomSpacing = Device().YToPy(cm_);
  box.SetPageFeedMode(pfOnFreeSpace);
  box.SetPFreeSpaceAfter(Device().YToPy(5 * cm_));
  Describe(infos, "Business Informations");
  infos.SetNest(nsLeft);
  infos.SetWantMaxWidth(true);
  infos.Border().SetValues(1, 1, 1, 1, 0);
  // Leaves before the division by the number of fields, which would be zero. The box then stays
  // without fields.
  if (BusinessFields.empty()) return;
  TDocument& document = Document();
  // All columns are equally wide: a printable width of 2000 and four names give 500 each. The
  // divisor counts names, so one the engine lacks still uses up its share of the width.
  const std::int32_t column = std::int32_t(
      std::lround(double(document.GetPWidth() - document.PLeftMargin - document.PRightMargin) /
                  double(BusinessFields.size())));
  TDataEngine* engine = GetDataEngine();
  TReportField* previous = nullptr;
  for (const std::string& name : BusinessFields) {
    TGField* source = engine ? engine->FindGField(name) : nullptr;
    if (!source) continue;
    TReportField& label =
        NewField(infos, "Label_" + name, dtString, srConst, cmNone, LabelText(*source), "");
    label.SetModelName("ColHeader");
    label.SetAlignment(faCenter);
    label.SetPWidth(column);
    if (previous) label.SetAnchor(previous, asLeft);
    else label.SetNest(nsLeftTop);
    TReportField& value = DataField(infos, *source);
    value.SetModelName("Detail");
    value.SetAlignment(faCenter);
    value.SetPWidth(column);
    value.SetAnchor(&label, asTop);
    // Index 0 is the outermost group, which is level 1 on the report's side. When the box shows
    // that group's field, its value becomes the key. ResetGroupFields takes such levels back
    // before the next build.
    if (report_.GetGroupFields(0) && report_.GetGroupFields(0)->Name == name)
      value.SetGroupLevel(1);
    label.SetBounds(true);
    value.SetBounds(true);
    previous = &label;
  }
  FitBlockHeight(infos);
}

// Puts the invoice's totals at the foot of the page. The hidden GroupFooterBase stands at the left
// margin and at the page footer's Y, and it moves the current position there. GroupFooter1 names
// it in PrintBeforeFormula and is set upstream, so it is placed from that position.
void TReportBuilder::RefreshInvoiceGroupFooter1() {
  TDeviceReport& holder = Holder();
  TReportBlock& base = holder.FindBlock("GroupFooterBase")
                           ? *holder.FindBlock("GroupFooterBase")
                           : holder.CreateBlock("GroupFooterBase", bkUser);
  Describe(base, LangStr(Msg::GroupFooterBaseDescription));
  base.SetPHeight(base.DefaultPHeight());
  TFloatBlock& placed = Floating(base);
  placed.SetPosMode(bpXY);
  placed.MovesCurrent = true;
  placed.XFormula = "(LeftMargin)";
  placed.YFormula = "(BlockY(\"PageFooter\"))";
  base.SetVisible(false);
  RefreshListGroupFooter(1);
  TReportBlock* footer = holder.FindBlock("GroupFooter1");
  if (!footer) RaiseError(Msg::InternalError, "TReportBuilder.RefreshInvoiceGroupFooter1");
  footer->GrantsContinuity = true;
  TFloatBlock& floating = Floating(*footer);
  floating.SetUpstream(true);
  floating.BottomSpacing = Device().YToPy(0.5L * cm_);
  footer->PrintBeforeFormula = "GroupFooterBase";
  // The detail must leave room for the totals: the footer's height plus 1 cm. This can be set only
  // after RefreshListGroupFooter has made the footer and its height is known.
  Floating(*holder.MainDetailBlock())
      .SetPFreeSpaceAfter(Device().YToPy(cm_) + footer->GetPHeight());
}

// ----- Assemblies -------------------------------------------------------------------

void TReportBuilder::BuildAssembly() {
  // Uses the detail as the carrier of the whole assembly: it is the cover page when asCover is
  // set, and its print formulas chain the table of contents and the reports. Without a cover the
  // detail is invisible but still holds the chain.
  TDeviceReport& holder = Holder();
  holder.ReportSettings.ShareModel = true;
  holder.ReportSettings.ShareFixedBlocks = false;
  if (!report_.ModelName().empty()) holder.LoadModel(report_.ModelName());
  DeleteBlocks({"TOC*", "PageSkip", "ColHeader", "GroupHeader*", "GroupFooter*", "Chart",
                "ChartHeader", "ChartFooter", "Image", "BusinessInfos", "FormHeader", "FormFooter",
                "Address", "GroupFooterBase"});
  // Filled before any block is created below, so the new ones are not in it. Blocks that are found
  // and used again are taken out, and the rest are deleted at the very end.
  std::vector<TReportBlock*> unused;
  for (int b = 0; b < holder.BlockList().BlockCount(); ++b)
    if (holder.BlockList().Blocks(b).Kind == bkUser)
      unused.push_back(&holder.BlockList().Blocks(b));
  TDataEngine* engine = GetDataEngine();
  const std::vector<std::string> reports =
      engine ? engine->AssemblyReports : std::vector<std::string>{};
  const bool toc = AssemblyStyle & OptionBit(asTOC);
  TReportBlock& detail = StandardBlock("Detail");
  detail.SetVisible(AssemblyStyle & OptionBit(asCover));
  detail.SetHeight(2 * cm_);
  // The model's Cover is applied only where no user blocks were left after the deletions.
  if (unused.empty() && detail.GetVisible()) {
    TModelReport* model = holder.Model();
    if (model && model->Report().FindBlock("Cover")) detail.SetModelName("Cover");
    detail.SetNest(nsHorzMiddle);
  }
  detail.PrintAfterFormula = AssemblyChain(reports, AssemblyStyle);
  if (toc) {
    detail.PrintBeforeFormula = ".TOC";
    if (!detail.FindField("NumberOfPages")) {
      TReportField& pages =
          NewField(detail, "NumberOfPages", dtFloat, srCalc, cmNumberOfPages, "", "");
      pages.SetVisible(false);
    }
    holder.ReportSettings.NumberOfPagesInPreview = true;
  } else {
    // Clears what an earlier build with a table of contents may have left in the detail.
    detail.PrintBeforeFormula.clear();
  }
  // One line per report, named TOC0, TOC1 and so on to match the %TOC marks of AssemblyChain.
  // Parts of a line are created only if missing.
  for (std::size_t n = 0; toc && n < reports.size(); ++n) {
    const std::string name = "TOC" + std::to_string(n);
    TReportBlock* block = holder.FindBlock(name);
    if (block) {
      std::erase(unused, block);
    } else {
      block = &holder.CreateBlock(name, bkUser);
      block->SetModelName(NewBlockModelName());
      NoBorder(*block);
      block->SetPWidth(Document().GetNewPWidth() - Device().XToPx(6 * cm_));
      block->SetNest(nsHorzMiddle);
      block->Brush = {0xFFFFFF, page::TBrushStyle::bsSolid};
    }
    // The dots fill the whole line. The title and the page number are added over them with a solid
    // white brush, so the leader shows between the two.
    if (!block->FindField("Dots")) {
      TReportField& dots = NewField(*block, "Dots", dtString, srCalc, cmFormula, "", "");
      dots.Formula = "(Repeat(\".\", 200))";
      NoBorder(dots);
      dots.SetNest(nsClient);
    }
    if (!block->FindField("ReportTitle")) {
      std::string title;
      // ReportDir is put in front of bare names only. A name with a slash already carries its path
      // and is used as given.
      const std::string path =
          report_.ReportDir.empty() || reports[n].find('/') != std::string::npos
              ? reports[n]
              : report_.ReportDir + "/" + reports[n];
      // A report file that does not exist still gets a line, with the name from the assembly as
      // its title.
      if (!LoadReportTitle(title, path, false)) title = reports[n];
      TReportField& text = NewField(*block, "ReportTitle", dtString, srConst, cmNone, title, "");
      NoBorder(text);
      text.SetWidth(block->GetWidth() - 2 * cm_);
      text.SetNest(nsLeftTop);
      text.Brush = {0xFFFFFF, page::TBrushStyle::bsSolid};
      text.SetCompactable(true);
      text.SetExtendable(true);
    }
    if (!block->FindField("Page")) {
      TReportField& page = NewField(*block, "Page", dtFloat, srCalc, cmFormula, "", "");
      page.Formula = "(PageNumber+1)";
      page.SetWidth(cm_);
      NoBorder(page);
      page.SetNest(nsRightTop);
      page.Brush = {0xFFFFFF, page::TBrushStyle::bsSolid};
      page.SetFormat("0");
      page.SetCompactable(true);
    }
    FitBlockHeight(*block);
  }
  if (toc) {
    for (const char* name : {"TocHeader0", "TocFooter0"}) {
      if (TReportBlock* kept = holder.FindBlock(name)) {
        std::erase(unused, kept);
        continue;
      }
      TReportBlock& block = holder.CreateBlock(name, bkUser);
      Describe(block, std::string(name) == "TocHeader0" ? "TOC GroupHeader0" : "TOC GroupFooter0");
      block.SetHeight(2 * cm_);
      block.SetNest(nsHorzMiddle);
    }
  }
  // Deletion waits until here because the list holds plain pointers, which the searches above
  // compare against.
  for (TReportBlock* block : unused) holder.DeleteBlock(*block);
}

}  // namespace qy
