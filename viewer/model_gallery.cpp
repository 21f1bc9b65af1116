/*
 * Writes a small customer report as script text, runs it once per visual model through the preview
 * channel and keeps page 1 of each run as a picture. GallerySampleScript assembles the text from
 * the constant tables, with GalleryPrintOrder naming the blocks in the order they are chained.
 * DrawGalleryRows saves that text to a temporary folder, runs it and copies the page out before
 * the preview closes. The remaining functions list the models, size the grid and find a model's
 * row. The tables, the print order and the block names depend on each other and must change
 * together.
 */
#include "viewer/model_gallery.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/strings/characters.h"
#include "lib/strings/collation.h"
#include "lib/strings/lists.h"
#include "report/run/quillory.h"
#include "viewer/preview_device.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The name is appended to a row prefix to form the field name, as in "D1_City", and the width both
// sizes the field and shifts the columns after it.
struct GalleryColumn {
  const char *name, *type, *french, *english;
  double width;
};
// Every block is 17.462 cm wide: the six columns side by side.
constexpr GalleryColumn kGalleryColumns[] = {
    {"CustID", "Float", "N\xC2\xB0", "No.", 1.5},
    {"Name", "String", "Soci\xC3\xA9t\xC3\xA9", "Company", 3.5},
    {"City", "String", "Ville", "City", 2.5},
    {"Phone", "String", "T\xC3\xA9l\xC3\xA9phone", "Phone", 3},
    {"Contact", "String", "Contact", "Contact", 3},
    {"Email", "String", "Courriel", "E-mail", 3.962},
};

// Sample customers: company, city, phone, contact; the number and the
// address are made from them.
constexpr const char* kGalleryCustomers[][4] = {
    {"Atelier Morvan", "Rennes", "02 99 41 12 07", "Anne Morvan"},
    {"Boulangerie Ferrand", "Nantes", "02 40 18 33 52", "Paul Ferrand"},
    {"Cave du Prieur\xC3\xA9", "Dijon", "03 80 27 64 19", "Lucie Prieur"},
    {"Distrib'Ouest", "Brest", "02 98 05 71 80", "Yann Le Goff"},
    {"Editions Sorel", "Bruxelles", "02 511 42 09", "Marc Sorel"},
    {"Fonderie Lambot", "Li\xC3\xA8ge", "04 223 18 76", "Julie Lambot"},
    {"Garage Central", "Lausanne", "021 312 45 67", "Pierre Favre"},
    {"Horlogerie Vautier", "Gen\xC3\xA8ve", "022 731 08 14", "Claire Vautier"},
    {"Imprimerie Brunel", "Lyon", "04 78 60 21 93", "Henri Brunel"},
    {"Jardins d'Oc", "Toulouse", "05 61 22 48 30", "Sophie Alric"},
    {"Kerlann Marine", "Lorient", "02 97 64 35 11", "Erwan Kerlann"},
    {"Laiterie Chabert", "Annecy", "04 50 45 27 66", "Louis Chabert"},
    {"Menuiserie Dubois", "Namur", "081 22 61 40", "Eric Dubois"},
    {"Nautic Rivage", "Ostende", "059 70 12 85", "Inge Peeters"},
    {"Optique Marchal", "Mons", "065 33 47 02", "Nadia Marchal"},
    {"Pharmacie Rochat", "Fribourg", "026 322 19 54", "Alain Rochat"},
    {"Quincaillerie Gay", "Sion", "027 323 40 88", "Marie Gay"},
    {"Reliure Stucki", "Berne", "031 311 76 20", "Hans Stucki"},
    {"Savonnerie Blanc", "Neuch\xC3\xA2tel", "032 725 63 41", "Odile Blanc"},
};
// Entry i is the text of block GH1_(i+1). The loops here and in GalleryPrintOrder count on exactly
// three countries, and on three categories below.
constexpr const char* kGalleryCountries[] = {"France", "Belgique", "Suisse"};
constexpr const char* kGalleryCategories[] = {"Grossistes", "D\xC3\xA9taillants", "Artisans"};
constexpr double kGalleryRowHeight = 0.476;

// Nothing is escaped, so the text must not hold a double quote; the sample texts hold none.
std::string GalleryText(const std::string& text) { return "\"" + text + "\""; }

std::string GalleryNumber(double value) { return QyFloatToStr(value); }

// One constant field per column at its place in the row.
void AddGalleryRowFields(std::string& out, const std::string& prefix,
                         const std::vector<std::string>& values) {
  // Running left edge of the columns: 0, 1.5, 5, 7.5, 10.5 and 13.5 cm.
  double x = 0;
  // The values are read by column index, so the caller must pass at least one per column.
  for (std::size_t i = 0; i < std::size(kGalleryColumns); ++i) {
    const GalleryColumn& c = kGalleryColumns[i];
    out += "\t\tField=" + prefix + c.name + ", String, Const, " + GalleryText(values[i]) + "\r\n";
    out += "\t\t\tX=" + GalleryNumber(x) + "\r\n\t\t\tWidth=" + GalleryNumber(c.width) +
           "\r\n\t\t\tHeight=0.45\r\n";
    // Column 5 is the e-mail. Customer rows have prefixes such as "D1_" and get the link look; the
    // header row's prefix "CH" does not.
    if (i == 5 && prefix.starts_with("D")) out += "\t\t\tFont=Arial, 10, Blue, Underline\r\n";
    x += c.width;
  }
}

// The block stays open at the end of the text: property and field lines appended next belong to
// it, so they must be written before another block is added.
void AddGalleryBlock(std::string& out, const std::string& name, const std::string& model,
                     double height) {
  out += "\tBlock=" + name + ", User\r\n\t\tModel=" + model +
         "\r\n\t\tWidth=17.462\r\n\t\tHeight=" + GalleryNumber(height) + "\r\n";
}

// The order the blocks print in: each country's categories, each with its
// column header, its customers and the group footer.
std::string GalleryPrintOrder() {
  std::string order;
  auto add = [&](const std::string& name) { order += (order.empty() ? "" : ";") + name; };
  int customer = 0;
  // The sum must equal the number of rows in kGalleryCustomers. Otherwise the order names D blocks
  // that are not written, or leaves customers out.
  const int perGroup[] = {2, 2, 1, 1, 5, 8};  // 19 customers in six groups
  for (int group = 0; group < 6; ++group) {
    // Groups 0, 2 and 4 open a new country while the category cycles through three. Group 3, for
    // example, falls under GH1_2 and prints GH2_1.
    if (group % 2 == 0) add("GH1_" + std::to_string(group / 2 + 1));
    add("GH2_" + std::to_string(group % 3 + 1));
    add("CH");
    for (int i = 0; i < perGroup[group]; ++i) add("D" + std::to_string(++customer));
    add("GF1");
  }
  return order;
}

}  // namespace

// The model name goes into the text as given. The Detail block comes first, its InsertAfter naming
// blocks that are written further down, so their names must match those of GalleryPrintOrder
// exactly.
std::string GallerySampleScript(const std::string& model) {
  std::string out =
      "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR, EN\r\n"
      "\tGlossary=Continued\r\n\t\tValue=FR, \"suite\"\r\n\t\tValue=EN, \"Cont'd\"\r\nDOCUMENT\r\n"
      "\tModelFixedBlocks=1\r\n\tSharesFixedBlocks=1\r\n\tModel=" +
      model +
      "\r\n\tRepeatGroupHeaders=1\r\n\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tRetouches=3\r\n"
      "\tTitle=FR, \"Clients\"\r\n\tTitle=EN, \"Customers\"\r\n\tPaperSize=A4\r\n"
      "\tLeftMargin=1.5\r\n\tRightMargin=1.5\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
      "\tFieldMargin=0.1, 0.03\r\nREPORT\r\n";
  // The hidden detail block only chains the others, in print order.
  out += "\tBlock=Detail\r\n\t\tModel=Detail\r\n\t\tWidth=17.462\r\n\t\tHeight=" +
         GalleryNumber(kGalleryRowHeight) + "\r\n\t\tVisible=\"0\"\r\n\t\tInsertAfter=\"" +
         GalleryPrintOrder() + "\"\r\n";
  AddGalleryBlock(out, "CH", "ColHeader", kGalleryRowHeight);
  std::vector<std::string> titles;
  for (const GalleryColumn& c : kGalleryColumns) titles.push_back(c.french);
  AddGalleryRowFields(out, "CH", titles);
  AddGalleryBlock(out, "GF1", "GroupFooter1", 0.3);
  // Still a property of GF1, the block opened just before.
  out += "\t\tBorder=0, 1, 0, 0\r\n";
  for (int i = 0; i < 3; ++i) {
    AddGalleryBlock(out, "GH1_" + std::to_string(i + 1), "GroupHeader1", 0.635);
    out += "\t\tField=Country" + std::to_string(i + 1) + ", String, Const, " +
           GalleryText(kGalleryCountries[i]) + "\r\n\t\t\tWidth=8\r\n\t\t\tHeight=0.55\r\n";
  }
  for (int i = 0; i < 3; ++i) {
    AddGalleryBlock(out, "GH2_" + std::to_string(i + 1), "GroupHeader2", 0.529);
    out += "\t\tField=Category" + std::to_string(i + 1) + ", String, Const, " +
           GalleryText(kGalleryCategories[i]) +
           "\r\n\t\t\tX=0.5\r\n\t\t\tWidth=8\r\n\t\t\tHeight=0.45\r\n";
  }
  for (std::size_t i = 0; i < std::size(kGalleryCustomers); ++i) {
    const auto& c = kGalleryCustomers[i];
    const std::string row = "D" + std::to_string(i + 1);
    AddGalleryBlock(out, row, "Detail", kGalleryRowHeight);
    // Initial, dot and the rest of the name after the first space, in lower case with further
    // spaces as hyphens: "Yann Le Goff" gives "y.le-goff". Each contact must therefore hold a
    // space and stay plain ASCII.
    std::string mail = std::string(c[3]).substr(0, 1) + "." +
                       std::string(c[3]).substr(std::string(c[3]).find(' ') + 1);
    std::transform(mail.begin(), mail.end(), mail.begin(),
                   [](unsigned char ch) { return ch == ' ' ? '-' : char(std::tolower(ch)); });
    // Customer numbers run 1001, 1008, 1015 and so on up to 1127 for the nineteenth.
    AddGalleryRowFields(
        out, row + "_",
        {std::to_string(1001 + i * 7), c[0], c[1], c[2], c[3], mail + "@exemple.fr"});
  }
  // GalleryPrintOrder does not name this block, so it is not chained after Detail as the others
  // are.
  AddGalleryBlock(out, "PageSkip", "PageSkip", 0.1);
  return out;
}

std::vector<std::string> GalleryModelNames(const TEnvironment& env, bool includeShared) {
  TStringList list;
  env.GetModelNames(list, "4", includeShared, false);
  std::vector<std::string> names(list.begin(), list.end());
  // A stable sort keeps names the collator holds equal in the order the environment gave them.
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  return names;
}

std::vector<TGalleryRow> DrawGalleryRows(const std::vector<std::string>& models,
                                         TRepository* repository) {
  // The process id keeps two programs drawing at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("lumi_model_gallery_" + std::to_string(getpid()));
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  std::vector<TGalleryRow> rows;
  for (const std::string& model : models) {
    // The row is added before anything can fail, so rows[i] always belongs to models[i]. The
    // reference holds only until the next emplace_back.
    TGalleryRow& row = rows.emplace_back();
    row.Model = model;
    try {
      // The same file is overwritten for each model. The temporary stream closes at the end of
      // this statement, so the script is complete on disk before the report reads it.
      std::ofstream(folder / "Gallery.qnd", std::ios::binary) << GallerySampleScript(model);
      TQuillory report(nullptr);
      report.Repository = repository;
      report.ReportDir = folder.string();
      report.WantProgressMessages = false;
      // Addresses print in the page itself, not as link areas over it.
      report.WantHyperlinks = false;
      report.SetReportName("Gallery.qnd");
      // The factory is set before the channel is chosen and the run starts, so that the run's
      // device can be in box mode from its first page.
      report.ChannelDevice = [](TQuillory& q, TOutputChannel) -> std::unique_ptr<TReportDevice> {
        auto device = std::make_unique<TPreviewDevice>(q);
        device->SetPreviewBoxMode(true);
        device->BoxCanvasGiven = true;
        device->SetPreviewBox(800, 0, 0, 1100);
        return device;
      };
      report.SetChannel(chPreview);
      report.RunReport();
      auto* device = dynamic_cast<TPreviewDevice*>(report.CurrentDevice());
      report.SetPreviewPageNumber(1);
      // Another kind of device, or a preview without a page, leaves Drawn false just as an
      // exception does.
      if (const page::PageDisplayList* page = device ? device->GetPreviewMetaFile() : nullptr) {
        // A copy is needed: the row outlives the report and its device.
        row.Page = *page;
        row.Drawn = true;
      }
      report.ClosePreview();
    } catch (const std::exception&) {
      // This model's row stays empty; the gallery shows the others.
    }
  }
  // The error_code form does not throw for a file system error, so leftovers on disk do not cost
  // the caller the rows already drawn.
  fs::remove_all(folder, ignored);
  return rows;
}

// With a height of 600, a line of 1 and an aspect of 0.707, a row is 120 - 1 = 119, the thumbnail
// 119 - 24 = 95 and the column 67 + 20 = 87. Taking the line off each row lets five rows and their
// lines fill the 600.
TGalleryGeometry GalleryGeometry(int gridClientHeight, int gridLineWidth, double aspect) {
  TGalleryGeometry g;
  g.RowHeight = int(std::lround(gridClientHeight / 5.0)) - gridLineWidth;
  g.ThumbnailHeight = g.RowHeight - 24;
  g.ColumnWidth = int(std::lround(g.ThumbnailHeight * aspect)) + 20;
  return g;
}

// The result is 0 for an empty list too, so a caller must check that there are rows before using
// it as an index.
int GalleryRowOf(const std::vector<TGalleryRow>& rows, const std::string& model) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (SameTextLocale(rows[i].Model, model)) return int(i);
  return 0;
}

}  // namespace qy
