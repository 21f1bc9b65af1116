// TPdfBox: the document object of the PDF writer. It owns the canvas, holds
// the document properties, opens and closes the output file, counts pages and
// computes what the standard security handler (revision 2, 40-bit RC4) needs.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "output/pdf/pdf_types.h"

namespace qy {

class TPdfCanvas;

class TPdfBox {
 public:
  // The writer's own length unit (not the report model's).
  enum TLengthUnit { luTenth, luPoint };
  enum TPrinterOrientation { poPortrait, poLandscape };

  static constexpr const char* kAbout = "Corvalen Inkwarden version 3.0";
  static constexpr int kPaperCount = 42;
  struct PaperEntry {
    const char* name;
    int width, height;  // tenths of a millimetre
  };
  static const PaperEntry kPapers[kPaperCount];

  TPdfBox();
  ~TPdfBox();
  TPdfBox(const TPdfBox&) = delete;
  TPdfBox& operator=(const TPdfBox&) = delete;

  // Properties.
  std::string About() const { return kAbout; }
  void SetAbout(const std::string&) {}  // read only: accepted and ignored
  const std::string& Author() const { return author_; }
  void SetAuthor(const std::string& v);
  bool EmbedFonts() const { return embedFonts_; }
  void SetEmbedFonts(bool v);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& v);
  TPdfCompressMode ImageCompressMode() const { return imageCompressMode_; }
  void SetImageCompressMode(TPdfCompressMode v) { imageCompressMode_ = v; }
  // Page content streams deflated (FlateDecode); off by default, so that
  // the pages' operators stay readable in the file.
  bool CompressContent() const { return compressContent_; }
  void SetCompressContent(bool v) { compressContent_ = v; }
  int JpegQuality() const { return jpegQuality_; }
  void SetJpegQuality(int v);
  const std::string& Keywords() const { return keywords_; }
  void SetKeywords(const std::string& v);
  TLengthUnit LengthUnit() const { return lengthUnit_; }
  void SetLengthUnit(TLengthUnit v);
  const std::vector<std::string>& NonEmbeddedFonts() const { return nonEmbeddedFonts_; }
  void SetNonEmbeddedFonts(const std::vector<std::string>& v) { nonEmbeddedFonts_ = v; }
  TPrinterOrientation Orientation() const { return orientation_; }
  void SetOrientation(TPrinterOrientation v);
  int PageHeight() const { return pageHeight_; }
  void SetPageHeight(int v);
  int PageWidth() const { return pageWidth_; }
  void SetPageWidth(int v);
  int PaperSize() const { return paperIndex_; }
  void SetPaperSize(int index);
  const std::string& PaperSizeName() const { return paperSizeName_; }
  void SetPaperSizeName(const std::string& v);
  const std::string& Producer() const { return producer_; }
  void SetProducer(const std::string& v);
  bool SmartStretchDraw() const { return smartStretchDraw_; }
  void SetSmartStretchDraw(bool v) { smartStretchDraw_ = v; }
  const std::string& Subject() const { return subject_; }
  void SetSubject(const std::string& v);
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& v);
  bool WantShow() const { return wantShow_; }
  void SetWantShow(bool v) { wantShow_ = v; }

  // Events.
  std::function<void(TPdfBox&)> OnAbort, OnEnd, OnStart;
  std::function<void(TPdfCanvas&)> OnNewPage;

  TPdfCanvas& Canvas() { return *canvas_; }

  // A stream given before BeginDoc is written instead of a file; the box
  // never closes, deletes or shows it.
  void SetStream(std::ostream* stream) { assignedStream_ = stream; }

  // Document operations.
  void BeginDoc();
  void NewPage();
  void NewPageDimensions(int width, int height, bool samePage);
  void EndDoc();
  void Abort();
  void Clear();
  void Show() { ShowDoc(); }
  void ShowDoc();
  // Aborts the open document, then throws EPdfError with `message`, or
  // `message` + ": " + `detail`.
  [[noreturn]] void RaiseError(const std::string& message, const std::string& detail = {});

  // Security (for one document: set again before each BeginDoc).
  void SetOwnerPassword(const std::string& password);
  void SetUserPassword(const std::string& password, bool print, bool copy, bool annotate,
                       bool modify);

  // State read by the canvas and its writers.
  bool Opened() const { return opened_; }
  bool Aborted() const { return aborted_; }
  int PageCount() const { return pageCount_; }
  void SetPageCount(int n) { pageCount_ = n; }
  std::ostream* Stream() const { return stream_; }
  bool Encrypted() const { return !documentKey_.empty(); }
  const std::string& FileIdentifier() const { return fileId_; }
  const std::string& O() const { return o_; }
  const std::string& U() const { return u_; }
  std::int32_t P() const { return p_; }
  std::string ObjectEncryptionKey(int objectNumber) const;
  static std::string EncryptShortString(std::string_view data, std::string_view key);
  static std::string PadOrTruncatePassword(const std::string& password);
  bool IsSymbolicFont(const std::string& name) const;
  bool IsNonEmbeddedFont(const std::string& name) const;

  // What the document begun last could not write as it was given (a
  // character written as "?"), each once; kept after the document ends for
  // the run to collect, emptied when the next one begins.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // `ch` was written as "?" in a font of `fontName`; `pages` says which code
  // pages lack it. The first time in the document it goes to the working log
  // and the warnings.
  void WarnMissingCharacter(char32_t ch, const std::string& pages, const std::string& fontName);

  // Unit factors.
  double PointsPerUnit() const { return pointsPerUnit_; }
  double UnitsPerPixel() const { return unitsPerPixel_; }

  // Opens a written file for the user (xdg-open); replaceable, for programs
  // without a desktop and for tests.
  std::function<void(const std::string&)> ShellOpener;

 private:
  void CheckClosed(const char* property);
  void ComputeSecurityInfos();
  void RestoreOrientation();
  void CloseOwnStream();

  std::unique_ptr<TPdfCanvas> canvas_;
  std::string author_, fileName_, keywords_, producer_, subject_, title_, paperSizeName_;
  bool embedFonts_ = false, smartStretchDraw_ = true, wantShow_ = false, compressContent_ = false;
  TPdfCompressMode imageCompressMode_ = cpJpeg;
  int jpegQuality_ = 90;
  TLengthUnit lengthUnit_ = luTenth;
  std::vector<std::string> nonEmbeddedFonts_;
  std::vector<std::string> symbolicFonts_;
  TPrinterOrientation orientation_ = poPortrait, savedOrientation_ = poPortrait;
  int pageWidth_ = 0, pageHeight_ = 0, paperIndex_ = 0;
  double pointsPerUnit_ = 72.0 / 254, unitsPerPixel_ = 254.0 / 96, paperFactor_ = 1;

  std::ostream* assignedStream_ = nullptr;
  std::ostream* stream_ = nullptr;
  std::unique_ptr<std::ostream> ownStream_;
  bool opened_ = false, aborted_ = false;
  int pageCount_ = 0;
  std::vector<std::string> warnings_;
  std::set<char32_t> warnedCharacters_;

  std::string ownerPassword_, userPassword_;
  bool canPrint_ = true, canModify_ = false, canCopy_ = false, canAnnotate_ = false;
  std::int32_t p_ = 0;
  std::string o_, u_, documentKey_, fileId_;
};

}  // namespace qy
