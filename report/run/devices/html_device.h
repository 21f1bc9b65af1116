// The HTML device: each page of a report run becomes HTML tables. For every
// page it collects one cell per printed field, graphic block and stretch of
// empty space, analyses them into rows and columns and writes the rows as
// tables, into one file or one file per page with a page navigator,
// optionally inside a page template; pictures go as files into a folder
// beside the page. PageFileName and ImageDir also tell a web server where
// the files of an export are.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "output/page/canvas.h"
#include "platform/atomic_file.h"
#include "report/run/devices/html_cell.h"
#include "report/run/devices/text_device.h"

namespace qy {

class THtmlDevice : public TTextDevice {
 public:
  explicit THtmlDevice(TQuillory& report);
  ~THtmlDevice() override;

  // One row of the page grid: its width signature ("120;40;300;") and its
  // cells from left to right (the cells belong to Cells).
  struct TRow {
    std::string Signature;
    std::vector<THtmlCell*> Cells;
  };

  std::vector<TReportField*> ColumnFields;        // the detail table's columns (tabular mode)
  std::vector<std::unique_ptr<THtmlCell>> Cells;  // every cell of the page
  std::string ContextId;
  page::TFont BaseFont;  // texts in this font need no font mark-up
  std::int32_t LeftMargin = 0;
  std::int32_t PageWidth = 1;               // pixels that make 100 %
  std::array<std::int32_t, 8> FontSizes{};  // [1..7]: the size steps
  bool MultiPage = false;
  std::int32_t NavigatorMaxPages = 20;
  std::int32_t Navigator = 0;  // 0 none, 1 top, 2 bottom, 3 both
  std::vector<TRow> Rows;
  bool TabularMode = false;
  bool HasTemplate = false;
  std::vector<std::string> HeadLines, TailLines;
  bool BmpAsJpg = false;
  bool Margins = true;

  // The file of a page: report.htm gives report_Page3.htm in a page export.
  static std::string PageFileName(const std::string& fileName, std::int32_t page, bool keepPath,
                                  bool multiPage);
  // The picture folder of a page's file, ending with "/": report_Fichiers/.
  static std::string ImageDir(const std::string& fileName, std::int32_t page, bool keepPath,
                              bool multiPage);
  // The navigator of a page export: previous, numbers, next.
  static std::string MakeNavigator(const std::string& fileName, std::int32_t currentPage,
                                   std::int32_t pageCount, std::int32_t maxPages,
                                   const std::string& previousText, const std::string& nextText);
  // The same navigator whose page links are `pageLink` (an escaped href) of
  // the page number: a web server points them at its own actions. `extra`
  // ends the line inside its brackets.
  static std::string MakeNavigator(const std::function<std::string(std::int32_t)>& pageLink,
                                   std::int32_t currentPage, std::int32_t pageCount,
                                   std::int32_t maxPages, const std::string& previousText,
                                   const std::string& nextText, const std::string& extra = "");
  // "#RRGGBB"; a system colour gives its RGB value.
  static std::string ColorDef(TColor color);

  void OpenDevice() override;
  void OpenFile() override;
  void CloseDevice(bool print) override;
  void Print() override;
  void InitPrintOut(const std::string& returnContext, TSkipMode skipMode) override;
  void NewPage() override;
  bool NumberOfPagesRequired() const override { return TReportDevice::NumberOfPagesRequired(); }
  void CheckPrintable(TReportBlock& block) override;
  void ExportElement(TReportElement& element) override;
  void PrintElementImage(TReportElement& element) override;
  void PrintBorder(TReportElement&, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) override {}
  void WriteFileHeader() override;
  bool IsHtmlDevice() const override { return true; }

  void WriteFile(const std::string& text) { WriteLine(text); }
  void WriteFileFooter();
  void ReadFontSizes();
  // The size step of a font: -2 .. +4, 0 for the document's size.
  std::int32_t RelativeFontSize(const page::TFont& font) const;
  THtmlCell* Cell(std::size_t row, std::size_t col) const;
  std::size_t ColCount(std::size_t row) const;
  void AddCell(std::unique_ptr<THtmlCell> cell);
  void DeleteCell(const THtmlCell& cell);
  void ClearCells();
  void ClearRows() { Rows.clear(); }
  void ExportPage();
  void AnalysePage();
  void AnalyseRow(std::size_t row);
  void TryAlignCells(std::size_t row);
  void UpdateRows();
  void CreateEmptyRowInBlock(TReportBlock& block, std::int32_t top, std::int32_t height);
  std::int32_t CreateFieldRow(TReportBlock& block, std::int32_t y);
  TReportBlock* FindBlockFromRowIndex(std::size_t row) const;
  bool IsEmptyRow(std::size_t row) const;
  bool IsInTableBody(std::size_t row) const;
  bool WantContinuity(std::size_t row) const;
  // The element's picture file, numbered when the name is taken: written
  // beside its page's picture folder until the export ends well (see
  // PictureFolder); only its name is that of the page's picture.
  std::string ImageFileName(const TReportElement& element);
  void InsertNavigator(std::int32_t page);
  // The page whose cells are collected (1 before the first page).
  // Pages are numbered by the pages exported, from 1.
  std::int32_t CurrentPage() const { return printedPages_ > 0 ? printedPages_ : 1; }
  // Whether the field printed in the row being collected (a field showing
  // a value only when it changes prints in some rows only).
  bool FieldPrinted(const TReportElement& field) const { return printed_.count(&field) > 0; }

 protected:
  std::vector<std::string> OutputNames() const override;

 private:
  void ReadOptions();
  void ReadTemplate(const std::string& name);
  void AccountCell(THtmlCell& cell, TReportBlock& block, bool field, std::int32_t& cursor,
                   std::int32_t& remaining);
  void MakeFieldCell(TReportBlock& block, TReportField& field, std::int32_t index,
                     std::int32_t& right, bool first, std::int32_t& rowHeight, std::int32_t& cursor,
                     std::int32_t& remaining);
  bool IsDetailTableBlock(const TReportBlock* block, bool mainToo) const;
  void SavePicture(TReportElement& element, const std::string& name);
  // The hidden folder beside the picture folder `dir` (ending with "/")
  // where the export writes that folder's pictures, made on its first use.
  std::string PictureFolder(const std::string& dir);
  // The pictures written take their places in their folders, each
  // replacing its namesake whole, before the pages that show them do: a
  // page the run has not replaced yet still finds each of its pictures.
  void PlacePictures();
  // Once the pages are placed: what an earlier export left in the picture
  // folders and this one did not write goes.
  void RemoveEarlierPictures();

  // A picture folder of the export: its pictures are written in a hidden
  // folder beside it until the export ends well.
  struct TPictureFolder {
    std::string Folder;
    std::unique_ptr<HiddenFolder> Written;
    std::vector<std::string> Placed;  // the names placed in Folder
  };

  std::unordered_set<const TReportElement*> printed_;
  std::vector<std::string> pageFiles_;          // the page files written, in page order
  std::vector<TPictureFolder> pictureFolders_;  // the picture folders written
  std::int32_t printedPages_ = 0;               // pages of the real pass that print
};

}  // namespace qy
