// The sample composed through the page-composing calls, read back by outside
// tools: qpdf checks it and lists its annotations, destinations and images,
// pdftotext shows its lines, pdfinfo counts its pages, pypdf reads its form.
#include <gtest/gtest.h>

#include <fstream>

#include "lib/tests/test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "programs/pdfsample/pdf_sample.h"

namespace qy {
namespace {

using testing::RunTool;

// From qpdf's JSON: each annotation as "annot subtype icon-or-dash", the
// named destinations, and the number of image objects.
constexpr const char* kObjectsScript = R"(import json, sys
doc = json.load(open(sys.argv[1]))
objects = doc["qpdf"][1]
def obj(ref):
    return objects["obj:" + ref]["value"]
for page in doc["pages"]:
    for ref in obj(page["object"]).get("/Annots", []):
        a = obj(ref)
        print("annot", a["/Subtype"], a.get("/Name", "-"))
root = obj(objects["trailer"]["value"]["/Root"])
names = obj(obj(root["/Names"])["/Dests"])["/Names"]
print("names", " ".join(n.removeprefix("u:") for n in names[0::2]))
images = [o for o in objects.values()
          if isinstance(o.get("stream"), dict) and o["stream"]["dict"].get("/Subtype") == "/Image"]
print("images", len(images))
)";

// Each field as "name FT Ff V DV MaxLen Q Opt"; exit code 3 without pypdf.
constexpr const char* kFieldScript = R"(import sys
try:
    import pypdf
except ImportError:
    sys.exit(3)
reader = pypdf.PdfReader(sys.argv[1])
for name, f in sorted(reader.get_fields().items()):
    o = f.indirect_reference.get_object() if f.indirect_reference else {}
    opt = "|".join(str(x) for x in o.get("/Opt", [])) or "-"
    print(name, f.get("/FT"), f.get("/Ff", 0), f.get("/V", "-"), o.get("/DV", "-"),
          o.get("/MaxLen", "-"), o.get("/Q", "-"), opt)
)";

class PdfSampleToolsTest : public testing::FoundationTest {
 protected:
  std::string RunScript(const char* script, const std::string& argument, int* exitCode) {
    std::ofstream(P("script.py")) << script;
    const auto result = RunTool({"/usr/bin/python3", P("script.py"), argument});
    *exitCode = result.exitCode;
    return result.output;
  }
};

TEST_F(PdfSampleToolsTest, ToolsReadTheComposedSample) {
  const std::string pdf = P("sample.pdf");
  pdfsample::ComposeSample(pdf, P("work"));

  const auto check = RunTool({"qpdf", "--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const auto info = RunTool({"pdfinfo", pdf});
  EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
  EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;

  const auto text = RunTool({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // The paragraph wraps after a blank; tab stops line the columns up; the
  // rich text keeps its lines; the grid's wrapping cell goes on below.
  for (const char* expected : {"Composed pages", "the writer cuts its lines after blanks and",
                               "Plain and bold words.", "First bullet", "Second bullet"}) {
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
  }
  EXPECT_NE(text.output.find("Item"), std::string::npos);
  const auto lineOf = [&](const char* word) {
    const std::size_t at = text.output.find(word);
    const std::size_t start = text.output.rfind('\n', at) + 1;
    return std::pair{text.output.substr(start, text.output.find('\n', at) - start), at - start};
  };
  const auto [priceLine, priceColumn] = lineOf("Price  ");
  const auto [penLine, penColumn] = lineOf("1.50");
  EXPECT_NE(priceLine.find("Stock"), std::string::npos) << priceLine;
  EXPECT_EQ(priceColumn, penColumn) << priceLine << "\n" << penLine;
  EXPECT_EQ(text.output.find("whose description is long enough to wrap inside its cell"),
            std::string::npos)
      << "the wrapping cell keeps one line";

  const auto json = RunTool({"qpdf", "--json=2", pdf});
  ASSERT_EQ(json.exitCode, 0) << json.output;
  std::ofstream(P("qpdf.json")) << json.output;
  int rc = 0;
  const std::string objects = RunScript(kObjectsScript, P("qpdf.json"), &rc);
  ASSERT_EQ(rc, 0) << objects;
  EXPECT_NE(objects.find("annot /Text /Comment\nannot /Text /Note\n"), std::string::npos)
      << objects;
  EXPECT_NE(objects.find("annot /Link -"), std::string::npos) << objects;
  EXPECT_NE(objects.find("names Form Intro Shapes\n"), std::string::npos) << objects;
  EXPECT_NE(objects.find("images 1\n"), std::string::npos) << objects;

  const std::string fields = RunScript(kFieldScript, pdf, &rc);
  if (rc == 3) GTEST_SKIP() << "pypdf is not installed";
  ASSERT_EQ(rc, 0) << fields;
  EXPECT_EQ(fields,
            "Agree /Btn 0 /Yes /Yes - - -\n"
            "City /Ch 393216 Lyon Lyon - - Paris|Lyon|Nantes\n"
            "Colour /Ch 0 Blue Blue - - Red|Green|Blue\n"
            "Name /Tx 0 Ada Ada - 1 -\n"
            "Notes /Tx 4096 - - - - -\n"
            "Password /Tx 8192 - - 12 - -\n"
            "Send /Btn 65536 - - - - -\n"
            "Size /Btn 32768 /Large /Large - - -\n");
}

}  // namespace
}  // namespace qy
