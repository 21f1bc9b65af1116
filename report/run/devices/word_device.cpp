/*
 * Writes the rows of an export as one table in a Word document (.docx). It builds on TExcelDevice:
 * BeginOutput starts an empty table, PutCell places texts at the current Row and Col, and
 * EndOutput turns the table into XML, packs it into a zip archive and copies that to the output
 * file. All rows stay in rows_ until then, so memory grows with the report, and DiscardOutput only
 * has to forget them.
 */
#include "report/run/devices/word_device.h"

#include <filesystem>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/zip/zip.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// The part name here, the target in the relations below and the entry name in EndOutput must
// agree, or a reader cannot find the document's text.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

constexpr const char* kPackageRelations =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// A4 in twips, with 2 cm margins.
constexpr int kPageWidth = 11906, kPageHeight = 16838, kMargin = 1134;

// The characters XML 1.0 allows. Other control characters, surrogates, U+FFFE and U+FFFF cannot
// appear in it even when escaped, so one of them would make the whole document unreadable.
bool XmlCarries(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// A cell's paragraph: its text in runs, line breaks and tabs as elements.
std::string CellParagraph(const std::string& text, bool bold) {
  const std::string run = bold ? "<w:r><w:rPr><w:b/></w:rPr>" : "<w:r>";
  std::string xml = "<w:p>" + run;
  std::string part;
  // Writes the text gathered so far as one element. The space attribute keeps blanks at its ends,
  // which a reader may otherwise drop.
  auto flush = [&] {
    if (!part.empty()) xml += "<w:t xml:space=\"preserve\">" + XmlEscaped(part) + "</w:t>";
    part.clear();
  };
  for (char c : text) {
    // Only the line feed makes a break, so a Windows line end (CR LF) gives one break, not two.
    if (c == '\r') continue;
    if (c == '\n' || c == '\t') {
      flush();
      xml += c == '\n' ? "<w:br/>" : "<w:tab/>";
    } else {
      part += c;
    }
  }
  flush();
  return xml + "</w:r></w:p>";
}

}  // namespace

// Escapes the five characters with a meaning in XML, which makes the result fit for text and for
// quoted attributes. Characters that XML cannot carry are dropped without a substitute.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::Next(text, i);
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (XmlCarries(cp)) utf8::Append(out, cp);
    }
  }
  return out;
}

void TWordDevice::OpenDevice() {
  ShowWord = QyStrToBool(ValueOf(Report().ChannelParams, "Show"), false, false);
  SaveWorkbook = false;
  ShowExcel = false;
  TExcelDevice::OpenDevice();
}

// The document is shown only after the base class has closed the export, and only if that ended
// well and listed a file; the last one listed is opened.
void TWordDevice::CloseDevice(bool print) {
  TExcelDevice::CloseDevice(print);
  if (print && ShowWord && !Report().ExportedFiles.empty())
    Report().DisplayFile(Report().ExportedFiles.back());
}

void TWordDevice::BeginOutput(const std::string& file) {
  file_ = file;
  rows_.clear();
}

// Row and Col count from 1, and smaller values are ignored. The table grows as needed: a first
// cell at row 3, column 2 makes three rows, of which two are empty and the third has an empty
// first cell. Writing to the same place again replaces the cell.
void TWordDevice::PutCell(const TCellValue& cell) {
  if (Row < 1 || Col < 1) return;
  if (rows_.size() < std::size_t(Row)) rows_.resize(std::size_t(Row));
  auto& row = rows_[std::size_t(Row) - 1];
  if (row.size() < std::size_t(Col)) row.resize(std::size_t(Col));
  row[std::size_t(Col) - 1] = {cell.Text, cell.Bold};
}

std::string TWordDevice::DocumentXml() const {
  std::size_t columns = 0;
  for (const auto& row : rows_) columns = std::max(columns, row.size());
  // The text area is 11906 - 2 * 1134 = 9638 twips wide and is shared equally: four columns get
  // 2409 each. The lower limit of 1 avoids a division by zero when there are no cells.
  const int width = int((kPageWidth - 2 * kMargin) / std::max<std::size_t>(columns, 1));
  const std::string cellWidth =
      "<w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr>";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  if (columns > 0) {
    xml += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
      xml += std::string("<w:") + side +
             " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>";
    xml += "</w:tblBorders></w:tblPr><w:tblGrid>";
    for (std::size_t c = 0; c < columns; ++c)
      xml += "<w:gridCol w:w=\"" + std::to_string(width) + "\"/>";
    xml += "</w:tblGrid>";
    // The first row holds the header; without one it stays out.
    for (std::size_t r = HeaderMode == 0 ? 1 : 0; r < rows_.size(); ++r) {
      xml += "<w:tr>";
      for (std::size_t c = 0; c < columns; ++c) {
        // Rows may be shorter than the widest one; the missing cells are written empty so that
        // each row fills the grid.
        const TCellText cell = c < rows_[r].size() ? rows_[r][c] : TCellText{};
        xml += "<w:tc>" + cellWidth + CellParagraph(cell.Text, cell.Bold) + "</w:tc>";
      }
      xml += "</w:tr>";
    }
    xml += "</w:tbl>";
  }
  // The empty paragraph closes the table and gives a document without cells some content. The
  // section properties, with page size and margins, must come last in the body.
  xml += "<w:p/><w:sectPr><w:pgSz w:w=\"" + std::to_string(kPageWidth) + "\" w:h=\"" +
         std::to_string(kPageHeight) + "\"/><w:pgMar w:top=\"" + std::to_string(kMargin) +
         "\" w:right=\"" + std::to_string(kMargin) + "\" w:bottom=\"" + std::to_string(kMargin) +
         "\" w:left=\"" + std::to_string(kMargin) +
         "\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  return xml;
}

void TWordDevice::EndOutput() {
  // libzip writes through a temporary of its own beside the archive: the
  // archive is made in a folder of the run's and then copied into the
  // output's file, so a killed run leaves nothing beside the output.
  const std::string folder = MakeTempDir();
  const std::string archive = WithEndSlash(folder) + "document.docx";
  bool written = ZipWriteEntries(archive, {{"[Content_Types].xml", kContentTypes},
                                           {"_rels/.rels", kPackageRelations},
                                           {"word/document.xml", DocumentXml()}});
  std::error_code ec;
  if (written)
    written = std::filesystem::copy_file(archive, file_,
                                         std::filesystem::copy_options::overwrite_existing, ec);
  // The folder is removed before the error is raised, so a failed archive or copy does not leave
  // it behind.
  DelTree(folder, false);
  rows_.clear();
  if (!written) RaiseError(Msg::CantCreateFile, file_);
}

void TWordDevice::DiscardOutput() { rows_.clear(); }

}  // namespace qy
