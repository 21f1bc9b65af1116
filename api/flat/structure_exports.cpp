// The exports that walk, build and change the component's loaded report:
// blocks, fields, geometry and links, borders, and the report's own
// dictionaries of colours, formats, glossary terms and languages.
#include <algorithm>
#include <string>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "lib/messages.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"

using namespace qy;
using namespace qy::flat;

namespace {

// Handles passed in by the calling program are turned into objects of the report model, worked on,
// and answered with a 32-bit result. Exports that take a component go through Component() to its
// loaded report or document, while those that take a block or field resolve it with ObjectOf. When
// such an export hands back another object, OwnerOf finds the component that the new handle is
// made for. Bodies run inside Guard when they return a value and inside Status when they only act,
// and they signal bad arguments with RaiseError. Deletion is the one place where order matters
// across helpers: handles are retired while the element still exists.
TDllQuillory& OwnerOf(std::int32_t handle) { return *Resolve(handle).component; }

// Shared by the three create exports, which differ only in the kind they pass. The block is
// created in the component's loaded report, and the caller gets a handle to it rather than a
// pointer.
std::int32_t NewBlock(QyHandle component, QyText name, int kind) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, &c.LoadedReport().CreateBlock(ShortText(name), kind));
  });
}

// Indexes count from zero: in a block of 3 fields, 0 to 2 are accepted, while -1 and 3 raise
// FieldNumberNotFound. The check comes before Fields(), so the block is never asked for a field
// outside its count.
TReportElement& FieldAt(const TReportBlock& block, std::int32_t index) {
  if (index < 0 || index >= block.FieldCount())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(index));
  return block.Fields(index);
}

// A field that may be put in front of or behind the others.
TReportField& PassiveField(std::int32_t handle) {
  // ObjectOf settles that the handle is a field; the second test then refuses fields that are not
  // passive, naming their class in the error.
  TReportField& field = ObjectOf<TReportField>(handle);
  if (!field.IsPassive()) RaiseError(Msg::UnexpectedHandleClass, ClassNameOf(field));
  return field;
}

// Drops the handles of an element that is gone, and of a block's fields.
void RetireElement(TReportElement& element, std::int32_t handle) {
  // Fields have handles of their own, so a block's are retired along with it. This has to run
  // while the block still lists its fields, and before its own handle is retired, because OwnerOf
  // resolves that handle to find the component.
  if (auto* block = dynamic_cast<TReportBlock*>(&element)) {
    TDllQuillory& c = OwnerOf(handle);
    for (int i = 0; i < block->FieldCount(); ++i) Handles().Retire(HandleOf(c, &block->Fields(i)));
  }
  Handles().Retire(handle);
}

// Searches the document's local formats first, so a local entry hides one of the same name in
// Formats(). The result points into the document's own list: it is not the caller's to free, and
// should be used before the list changes. An unknown name gives null, which both callers turn into
// an error.
const TFormatEntry* FindFormat(const TDocument& document, const std::string& name) {
  for (const auto* list : {&document.LocalFormats(), &document.Formats()}) {
    auto it = std::find_if(list->begin(), list->end(),
                           [&](const TFormatEntry& f) { return f.name == name; });
    if (it != list->end()) return &*it;
  }
  return nullptr;
}

}  // namespace

// ----- Blocks ----------------------------------------------------------------------

std::int32_t QyBlockCount(QyHandle component) {
  return Guard([&] { return Component(component).LoadedReport().BlockList().BlockCount(); });
}
// The Get forms here and below are second names that forward to the export above them, so a change
// of behaviour belongs in the first one.
std::int32_t QyGetBlockCount(QyHandle component) { return QyBlockCount(component); }

std::int32_t QyBlocks(QyHandle component, std::int32_t index) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const TReportBlockList& list = c.LoadedReport().BlockList();
    // Valid indexes run from 0 to BlockCount() - 1; in a report without blocks even 0 raises
    // UnknownBlock.
    if (index < 0 || index >= list.BlockCount())
      RaiseError(Msg::UnknownBlock, std::to_string(index));
    return HandleOf(c, &list.Blocks(index));
  });
}
std::int32_t QyGetBlock(QyHandle component, std::int32_t index) {
  return QyBlocks(component, index);
}

std::int32_t QyDetailBlock(QyHandle component) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandleOf(c, c.LoadedReport().MainDetailBlock());
  });
}
std::int32_t QyGetDetailBlock(QyHandle component) { return QyDetailBlock(component); }

std::int32_t QyCreateStandardBlock(QyHandle component, QyText name) {
  // A standard block has no bk constant here: -1 is passed as its kind, where the other two
  // creators pass bkGraphic and bkUser.
  return NewBlock(component, name, -1);
}
std::int32_t QyCreateGraphicBlock(QyHandle component, QyText name) {
  return NewBlock(component, name, bkGraphic);
}
std::int32_t QyCreateUserBlock(QyHandle component, QyText name) {
  return NewBlock(component, name, bkUser);
}

// The named block prints right after (or before) the one printing now.
std::int32_t QyInsertAfterCurrentBlock(QyHandle component, QyText name) {
  return Status([&] {
    TDllQuillory& c = Component(component);
    // Works on the device the component has at this moment. With no current device the name is
    // ignored and no error is raised here, so a caller cannot tell from this branch that nothing
    // was inserted.
    if (TReportDevice* device = c.CurrentDevice()) device->PrintAfter(ShortText(name));
  });
}
std::int32_t QyPrintAfter(QyHandle component, QyText name) {
  return QyInsertAfterCurrentBlock(component, name);
}

std::int32_t QyInsertBeforeCurrentBlock(QyHandle component, QyText name) {
  return Status([&] {
    TDllQuillory& c = Component(component);
    if (TReportDevice* device = c.CurrentDevice()) device->PrintBefore(ShortText(name));
  });
}
std::int32_t QyPrintBefore(QyHandle component, QyText name) {
  return QyInsertBeforeCurrentBlock(component, name);
}

std::int32_t QyAdjustBounds(QyHandle block) {
  return Status([&] { ObjectOf<TReportBlock>(block).AdjustBounds(); });
}
std::int32_t QyAdjustHeight(QyHandle block) {
  return Status([&] { ObjectOf<TReportBlock>(block).AdjustHeight(); });
}
std::int32_t QyAdjustWidth(QyHandle block) {
  return Status([&] { ObjectOf<TReportBlock>(block).AdjustWidth(); });
}
std::int32_t QyCheckBounds(QyHandle block) {
  return Status([&] { ObjectOf<TReportBlock>(block).CheckFieldPos(); });
}
std::int32_t QyCheckMinimumHeight(QyHandle element) {
  return Status([&] { ObjectOf<TReportElement>(element).CheckMinimumHeight(); });
}
std::int32_t QyCheckMinimumWidth(QyHandle block) {
  return Status([&] { ObjectOf<TReportBlock>(block).CheckMinimumWidth(); });
}

std::int32_t QyDelete(QyHandle element) {
  return Status([&] {
    // The reference is taken first because the handle no longer serves once retired. RetireElement
    // must precede Delete(), since it still reads the element's type and, for a block, its fields.
    TReportElement& e = ObjectOf<TReportElement>(element);
    RetireElement(e, element);
    e.Delete();
  });
}

// ----- Fields ----------------------------------------------------------------------

std::int32_t QyFieldCount(QyHandle block) {
  return Guard([&] { return ObjectOf<TReportBlock>(block).FieldCount(); });
}
std::int32_t QyGetFieldCount(QyHandle block) { return QyFieldCount(block); }

std::int32_t QyFields(QyHandle block, std::int32_t index) {
  // The block's handle does double duty: it finds the block to index and, through OwnerOf, the
  // component for the field's handle.
  return Guard(
      [&] { return HandleOf(OwnerOf(block), &FieldAt(ObjectOf<TReportBlock>(block), index)); });
}
std::int32_t QyGetField(QyHandle block, std::int32_t index) { return QyFields(block, index); }

std::int32_t QyCreateReportField(QyHandle block, QyText name, std::int32_t type) {
  return Guard([&] {
    TReportBlock& b = ObjectOf<TReportBlock>(block);
    TDllQuillory& c = OwnerOf(block);
    // The number is checked against the range dtString to dtImage before the cast, so a value
    // outside it raises an error and no field is created.
    if (type < dtString || type > dtImage) RaiseError(Msg::BadPropertyValue, std::to_string(type));
    // The field is made by the report of the component that owns the block's handle, with the
    // block passed along, so the caller need not name the component.
    return HandleOf(c, &c.LoadedReport().CreateProgField(ShortText(name), TDataType(type), b));
  });
}

std::int32_t QyXField(QyHandle graphic) {
  return Guard(
      [&] { return HandleOf(OwnerOf(graphic), ObjectOf<TGraphicBlock>(graphic).XField()); });
}
std::int32_t QyGetXField(QyHandle graphic) { return QyXField(graphic); }

std::int32_t QySetXField(QyHandle graphic, QyHandle field) {
  return Status([&] {
    // The field is resolved before the graphic block, so a bad field handle raises an error before
    // the block is touched.
    TReportField& f = ObjectOf<TReportField>(field);
    ObjectOf<TGraphicBlock>(graphic).SetXField(&f);
  });
}

std::int32_t QyYFieldCount(QyHandle graphic) {
  return Guard([&] { return ObjectOf<TGraphicBlock>(graphic).YFieldCount(); });
}
std::int32_t QyGetYFieldCount(QyHandle graphic) { return QyYFieldCount(graphic); }

std::int32_t QyYFields(QyHandle graphic, std::int32_t index) {
  return Guard([&] {
    const TGraphicBlock& g = ObjectOf<TGraphicBlock>(graphic);
    // Y fields are numbered from zero like a block's fields, but are counted by YFieldCount(), so
    // an index from QyFields does not carry over.
    if (index < 0 || index >= g.YFieldCount())
      RaiseError(Msg::FieldNumberNotFound, std::to_string(index));
    return HandleOf(OwnerOf(graphic), g.GetYFields(index));
  });
}
std::int32_t QyGetYField(QyHandle graphic, std::int32_t index) { return QyYFields(graphic, index); }

std::int32_t QyBringToFront(QyHandle field) {
  return Status([&] { PassiveField(field).BringToFront(); });
}
std::int32_t QySendToBack(QyHandle field) {
  return Status([&] { PassiveField(field).SendToBack(); });
}

// ----- Geometry, links and borders (the other handles are checked first) ----------

std::int32_t QySetAnchor(QyHandle field, QyHandle base, std::int32_t side) {
  return Status([&] {
    TReportField& b = ObjectOf<TReportField>(base);
    TReportField& f = ObjectOf<TReportField>(field);
    // Both handles are resolved and the side is checked, asLeft to asBottom inclusive, before
    // SetAnchor runs; a failed call leaves the field's anchor as it was.
    if (side < asLeft || side > asBottom) RaiseError(Msg::BadPropertyValue, std::to_string(side));
    f.SetAnchor(&b, TAnchorSide(side));
  });
}

std::int32_t QySetLink(QyHandle field, std::int32_t mode, QyHandle linked) {
  // The last two arguments change places: the mode is passed as the side, so it must lie in the
  // same asLeft to asBottom range.
  return QySetAnchor(field, linked, mode);
}

// The field shows the value of a field of another block, of the same type.
std::int32_t QySetMirror(QyHandle field, QyHandle mirror) {
  return Status([&] {
    TReportField& primary = ObjectOf<TReportField>(mirror);
    TReportField& f = ObjectOf<TReportField>(field);
    // A mirror within its own block is refused, which also covers a field mirroring itself. The
    // test comes before any change, so a refused call leaves the field's source intact.
    if (&primary.Block() == &f.Block() || primary.GetDataType() != f.GetDataType())
      RaiseError(Msg::BadMirrorField, f.Name());
    // The source is recorded by block name and field name, and the pointer then ties the field to
    // the object itself. The pointer does not own the primary field.
    f.DefineSource(srMirror, cmNone, primary.Block().Name(), primary.Name());
    f.PrimaryField = &primary;
    // Description and format are taken from the primary field at this call; nothing here takes
    // them again if the primary changes later.
    f.SetDescription(primary.GetDescription());
    f.SetFormat(primary.Format());
  });
}

std::int32_t QySetMasters(QyHandle field, QyHandle left, QyHandle right) {
  return Status([&] {
    TReportField& l = ObjectOf<TReportField>(left);
    // A right handle of 0 means a single master: the left field then serves as both. The left
    // handle has no such default.
    TReportField* r = right ? &ObjectOf<TReportField>(right) : &l;
    ObjectOf<TReportField>(field).SetMasters(&l, r);
  });
}

std::int32_t QySetNest(QyHandle element, std::int32_t mode) {
  return Status([&] { ObjectOf<TReportElement>(element).SetNest(TNestMode(mode)); });
}

std::int32_t QySetCalc(QyHandle field, std::int32_t mode, QyText first, QyText second) {
  return Status([&] {
    // Uses the same DefineSource call as a mirror, but with srCalc and the caller's mode, the two
    // texts taking the places where a mirror gives its block and field names.
    ObjectOf<TReportField>(field).DefineSource(srCalc, TCalcMode(mode), ShortText(first),
                                               ShortText(second));
  });
}

// The radius comes in thousandths of the length unit.
std::int32_t QySetBorder(QyHandle element, std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom, std::int32_t radius) {
  return Status([&] {
    // Only the radius is scaled; the four sides pass through as given. Dividing by a long double
    // keeps the fraction: 1500 becomes 1.5 and 500 becomes 0.5, where integer division would give
    // 1 and 0.
    ObjectOf<TReportElement>(element).Border().SetValues(left, top, right, bottom,
                                                         radius / 1000.0L);
  });
}

// ----- The report's dictionaries ---------------------------------------------------

std::int32_t QyDefineColor(QyHandle component, QyText name, std::int32_t red, std::int32_t green,
                           std::int32_t blue) {
  return Status([&] {
    // All three parts are checked before the narrowing to eight bits, which would otherwise wrap:
    // 256 would turn into 0. One bad part means the colour is not defined at all.
    for (std::int32_t v : {red, green, blue})
      if (v < 0 || v > 255) RaiseError(Msg::BadPropertyValue, std::to_string(v));
    Component(component).LoadedDocument().DefineColor(ShortText(name), std::uint8_t(red),
                                                      std::uint8_t(green), std::uint8_t(blue));
  });
}

std::int32_t QyColorByName(QyHandle component, QyText name) {
  return Guard([&] {
    return std::int32_t(Component(component).LoadedDocument().ColorByName(ShortText(name)));
  });
}
std::int32_t QyFindColor(QyHandle component, QyText name) { return QyColorByName(component, name); }

std::int32_t QyFindColorIndex(QyHandle component, QyText name) {
  return Guard([&] { return Component(component).LoadedDocument().ColorIndex(ShortText(name)); });
}

std::int32_t QyColorCount(QyHandle component) {
  return Guard([&] { return std::int32_t(Component(component).LoadedDocument().Colors().size()); });
}

std::int32_t QyColorValues(QyHandle component, std::int32_t index) {
  return Guard([&] {
    const TNamedColors& colors = Component(component).LoadedDocument().Colors();
    // The negative test comes first, so the index is converted to unsigned only when it is zero or
    // more. An empty colour list refuses every index.
    if (index < 0 || std::size_t(index) >= colors.size())
      RaiseError(Msg::BadPropertyValue, std::to_string(index));
    return std::int32_t(colors[index].second);
  });
}

std::int32_t QyDefineFormat(QyHandle component, QyText name, std::int32_t type, QyText format) {
  return Status([&] {
    Component(component).LoadedDocument().DefineFormat(ShortText(name), TDataType(type),
                                                       ShortText(format));
  });
}

std::int32_t QyFindFormatType(QyHandle component, QyText name) {
  return Guard([&] {
    const TFormatEntry* f = FindFormat(Component(component).LoadedDocument(), ShortText(name));
    // An unknown name is an error rather than a special return value, so a caller never has to
    // tell a type number from "not found".
    if (!f) RaiseError(Msg::BadPropertyValue, ShortText(name));
    return std::int32_t(f->type);
  });
}

std::int32_t QyFindFormatValue(QyHandle component, QyText name, QyBuffer buffer) {
  return Guard([&] {
    const TFormatEntry* f = FindFormat(Component(component).LoadedDocument(), ShortText(name));
    if (!f) RaiseError(Msg::BadPropertyValue, ShortText(name));
    // The format's text goes out through the caller's buffer, and what HandBack returns becomes
    // the export's result.
    return HandBack(f->text, buffer);
  });
}

std::int32_t QyDefineGlossary(QyHandle component, QyText term, QyText value) {
  return Status([&] {
    // The value is set on the term that GlossaryTermByName returns. The term's name goes through
    // ShortText but its value through Text, so the two are not converted alike.
    Component(component)
        .LoadedDocument()
        .GlossaryTermByName(ShortText(term))
        .Value.SetValue(Text(value));
  });
}

std::int32_t QyFindGlossaryTermValue(QyHandle component, QyText term, QyBuffer buffer) {
  return Guard([&] {
    return HandBack(Component(component).LoadedDocument().GlossaryTermValue(ShortText(term)),
                    buffer);
  });
}

std::int32_t QyDefineReportLanguage(QyHandle component, QyText language) {
  return Status(
      [&] { Component(component).LoadedDocument().RegisterReportLanguage(ShortText(language)); });
}

std::int32_t QyTranslate(QyHandle field, QyText language, QyText text) {
  // The translation belongs to one field and is filed under the language given. Unlike a glossary
  // value, the text goes through ShortText.
  return Status(
      [&] { ObjectOf<TReportField>(field).SetTranslation(ShortText(language), ShortText(text)); });
}
