// A document with styles, an outline, named destinations and a form field of
// every kind, plain and encrypted, read back by outside tools: qpdf checks
// the file and lists the outline and the destinations (read from its JSON
// by Python's json module), pypdf reads the form fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/tests/tool_runner.h"

namespace qy {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;

// Prints, from qpdf's JSON, the outline root's count, each outline item in
// order as "level title count" (the count as written), each named
// destination as "name -> page" and each field action as "field trigger
// type argument". Strings are shown as qpdf decrypted them.
constexpr const char* kStructureScript = R"(import json, sys
doc = json.load(open(sys.argv[1]))
objects = doc["qpdf"][1]
pages = [p["object"] for p in doc["pages"]]
def obj(ref):
    return objects["obj:" + ref]["value"]
def walk(items, level):
    for item in items:
        count = obj(item["object"]).get("/Count", "none")
        print("outline", level, item["title"], count)
        walk(item["kids"], level + 1)
root = obj(objects["trailer"]["value"]["/Root"])
print("outlines", obj(root["/Outlines"]).get("/Count", "none"))
walk(doc["outlines"], 1)
tree = obj(obj(root["/Names"])["/Dests"])
names = tree["/Names"]
for name, ref in zip(names[0::2], names[1::2]):
    dest = obj(ref)["/D"]
    print("name", name.removeprefix("u:"), "->", pages.index(dest[0]) + 1)
actions = []
for o in objects.values():
    v = o.get("value")
    if isinstance(v, dict) and "/AA" in v:
        for trigger, ref in v["/AA"].items():
            a = obj(ref)
            argument = next((a[k] for k in ("/T", "/F", "/JS", "/D") if k in a), "")
            actions.append(" ".join(["action", v["/T"][2:], trigger, a["/S"], argument[2:]]).rstrip())
print("\n".join(sorted(actions)))
)";

// Prints each field pypdf finds as "name flags value"; exit code 3 when
// pypdf is not installed.
constexpr const char* kFieldScript = R"(import sys
try:
    import pypdf
except ImportError:
    sys.exit(3)
reader = pypdf.PdfReader(sys.argv[1])
if reader.is_encrypted:
    reader.decrypt("")
for name, field in sorted(reader.get_fields().items()):
    print("field", name, field.get("/Ff", 0), field.get("/V", "-"))
)";

class PdfFormsToolsTest : public testing::FoundationTest {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::string RunScript(const char* script, const std::string& argument, int* exitCode) {
    const std::string file = Path("script.py");
    std::ofstream(file) << script;
    const auto result = RunTool({"/usr/bin/python3", file, argument});
    *exitCode = result.exitCode;
    return result.output;
  }

  // Two pages: styled text, a three-level outline with open and closed
  // items, two destinations, a field of each kind with actions, a radio
  // group.
  void WriteDocument(TPdfBox& box) {
    box.SetPaperSizeName("A4");
    box.BeginDoc();
    TPdfCanvas& c = box.Canvas();
    c.DefineStyle("Body", "FontName", "Times New Roman");
    c.DefineStyle("Body", "FontSize", "11");
    c.DefineStyle("Body", "FontColor", "0, 0, 128");
    c.DefineStyle("Heading", "BaseStyle", "Body");
    c.DefineStyle("Heading", "FontSize", "18");
    c.DefineStyle("Heading", "FontBold", "1");
    c.DefineStyle("Heading", "FontColor", "Maroon");
    c.SetStyle("Heading");
    c.TextOut(100, 100, "Order form");
    c.DefineName(100, 100, "Top");
    c.SetStyle("Body");
    c.TextOut(100, 200, "Please fill in every field.");

    struct Item {
      const char* title;
      int level;
      bool open;
    };
    const Item outline[] = {{"Chapter 1", 1, true},   {"Section 1.1", 2, false},
                            {"Item 1.1.1", 3, true},  {"Item 1.1.2", 3, true},
                            {"Section 1.2", 2, true}, {"Item 1.2.1", 3, false},
                            {"Chapter 2", 1, false},  {"Section 2.1", 2, true}};
    int y = 300;
    for (const Item& item : outline) c.SetBookmark(100, y += 10, item.title, item.level, item.open);

    auto field = [&](const char* name, TPdfFieldType type, const char* caption) -> TPdfField& {
      return c.DefineField(name, type, caption, std::string("Tip for ") + name);
    };
    TPdfField& customer = field("Customer", ftEditBox, "Customer");
    customer.SetProp(fpDefault, std::string("Ada (Lovelace)"));
    customer.SetProp(fpReadOnly, true);
    customer.SetAction(evOnGotFocus, acLink, "Top");
    customer.SetAction(evOnLostFocus, acJavaScript, "app.alert('bye');");
    TPdfField& code = field("Code", ftEditBox, "Code");
    code.SetProp(fpReadOnly, true);
    code.SetProp(fpCanExport, false);
    code.SetProp(fpMaxLength, 8);
    field("Notes", ftMemoBox, "Notes").SetProp(fpBorderWidth, 2);
    TPdfField& send = field("Send", ftPushButton, "Send");
    send.SetAction(evOnMouseUp, acSubmitForm, "https://example.org/orders");
    send.SetAction(evOnMouseDown, acImportData, "orders.fdf");
    TPdfField& clear = field("Clear", ftPushButton, "Clear");
    clear.SetAction(evOnMouseUp, acResetForm, "");
    TPdfField& colour = field("Colour", ftListBox, "Colour");
    colour.SetProp(fpItems, std::string("Red|Green|Blue"));
    colour.SetProp(fpDefault, 1);
    TPdfField& city = field("City", ftComboBox, "City");
    city.SetProp(fpItems, std::string("Paris|Lyon"));
    city.SetProp(fpAllowOutOfList, true);
    TPdfField& agree = field("Agree", ftCheckBox, "I agree");
    agree.SetProp(fpDefault, true);
    agree.SetAction(evOnChange, acHide, "Notes");
    agree.SetAction(evOnMouseExit, acShow, "Notes");
    field("Size.Small", ftRadioButton, "Small");
    field("Size.Large", ftRadioButton, "Large").SetProp(fpDefault, true);

    y = 500;
    for (const char* name :
         {"Customer", "Code", "Notes", "Send", "Clear", "Colour", "City", "Agree"}) {
      c.PutField(name, 100, y, 600, 80);
      y += 120;
    }
    c.GetBrush().Color = PdfRGB(255, 255, 200);
    c.PutField("Size.Small", 100, y, 60, 60);
    c.PutField("Size.Large", 300, y, 60, 60);

    box.NewPage();
    c.SetStyle("Body");
    c.TextOut(100, 100, "Second page");
    c.DefineName(100, 100, "Second page");
    box.EndDoc();
  }
};

TEST_F(PdfFormsToolsTest, ToolsReadTheOutlineDestinationsAndFields) {
  bool pypdfMissing = false;
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const std::string pdf = Path(encrypted ? "form_encrypted.pdf" : "form.pdf");
    TPdfBox box;
    box.SetFileName(pdf);
    if (encrypted) box.SetOwnerPassword("owner");
    WriteDocument(box);

    const auto check = RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    if (encrypted) {
      EXPECT_NE(check.output.find("R = 2"), std::string::npos) << check.output;
    }
    // Poppler draws the check box and the radio buttons in ZapfDingbats: the
    // form's resources must name that font.
    const auto render = RunTool({"pdftoppm", "-r", "20", "-f", "1", "-l", "1", "-png", pdf,
                                 Path(encrypted ? "page_encrypted" : "page")});
    EXPECT_EQ(render.exitCode, 0) << render.output;
    EXPECT_EQ(render.output, "");

    const auto json = RunTool({"qpdf", "--json=2", pdf});
    ASSERT_EQ(json.exitCode, 0) << json.output;
    std::ofstream(Path("qpdf.json")) << json.output;
    int rc = 0;
    const std::string structure = RunScript(kStructureScript, Path("qpdf.json"), &rc);
    ASSERT_EQ(rc, 0) << structure;
    // Counts of the PDF standard: each item shown below an open item, as a
    // negative number the items a closed item would show.
    EXPECT_EQ(structure,
              "outlines 5\n"
              "outline 1 Chapter 1 3\n"
              "outline 2 Section 1.1 -2\n"
              "outline 3 Item 1.1.1 0\n"
              "outline 3 Item 1.1.2 0\n"
              "outline 2 Section 1.2 1\n"
              "outline 3 Item 1.2.1 0\n"
              "outline 1 Chapter 2 -1\n"
              "outline 2 Section 2.1 0\n"
              "name Second page -> 2\n"
              "name Top -> 1\n"
              "action Agree /V /Hide Notes\n"
              "action Agree /X /Hide Notes\n"
              "action Clear /U /ResetForm\n"
              "action Customer /Bl /JavaScript app.alert('bye');\n"
              "action Customer /Fo /GoTo Top\n"
              "action Send /D /ImportData orders.fdf\n"
              "action Send /U /SubmitForm https://example.org/orders\n");

    const std::string fields = RunScript(kFieldScript, pdf, &rc);
    if (rc == 3) {
      pypdfMissing = true;
      continue;
    }
    ASSERT_EQ(rc, 0) << fields;
    // Read-only gives flag 1, read-only and not exported 5; the group's
    // value is its default button's state.
    EXPECT_EQ(fields,
              "field Agree 0 /Yes\n"
              "field City 393216 -\n"
              "field Clear 65536 -\n"
              "field Code 5 -\n"
              "field Colour 0 Green\n"
              "field Customer 1 Ada (Lovelace)\n"
              "field Notes 4096 -\n"
              "field Send 65536 -\n"
              "field Size 32768 /Large\n");
  }
  if (pypdfMissing) GTEST_SKIP() << "pypdf is not installed: the fields were not read back";
}

}  // namespace
}  // namespace qy
