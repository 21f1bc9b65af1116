// Painters that keep each page as a picture in memory (a page display list,
// written as EMF by the archive and image devices): the preview, archive and
// image devices draw on them. The low-quality form draws the page on a
// bitmap and keeps only that bitmap.
#pragma once

#include <memory>

#include "output/page/display_list.h"
#include "output/painter/painter.h"

namespace qy {

class TMetafilePainter : public TPainter {
 public:
  explicit TMetafilePainter(const std::vector<std::string>* params = nullptr,
                            std::int32_t screenPixelsPerInch = 96);
  ~TMetafilePainter() override;

  // The page picture; none until the first Open or SetMetaFile.
  page::PageDisplayList* Metafile() const { return metafile_; }
  bool OwnsMetafile() const { return owned_ != nullptr; }

  bool GetVirtualMode() override { return true; }
  void ChangeSettings(std::int32_t paperSize, std::int32_t paperWidth, std::int32_t paperHeight,
                      std::int32_t paperSliceCount, TPrinterOrientation orientation,
                      std::int32_t paperBin, bool discardPage, bool startNewPage) override;
  // Completes the page into Metafile (it stays there until the next Open
  // records over it), with or without `commit`; so does the destructor.
  void Close(bool commit) override;
  void NewPage() override;
  void Open(const std::string& title) override;
  // Takes a picture of the caller's (which stays the caller's) or, with none,
  // lets the next Open make one of the painter's own.
  void SetMetaFile(page::PageDisplayList* metafile);

 protected:
  page::PageDisplayList recording_;
  std::unique_ptr<page::DisplayListCanvas> recordingCanvas_;

 private:
  page::PageDisplayList* metafile_ = nullptr;
  std::unique_ptr<page::PageDisplayList> owned_;
};

class TLowQualityMetafilePainter : public TMetafilePainter {
 public:
  using TMetafilePainter::TMetafilePainter;
  ~TLowQualityMetafilePainter() override;

  void Close(bool commit) override;
  void Open(const std::string& title) override;

 private:
  // The page drawn as pixels: recorded here, turned into one bitmap at Close.
  page::PageDisplayList bitmapPage_;
  std::unique_ptr<page::DisplayListCanvas> pageBitmap_;
  page::TCanvas* metafileCanvas_ = nullptr;
};

}  // namespace qy
