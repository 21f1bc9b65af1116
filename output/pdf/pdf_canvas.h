// TPdfCanvas: the writer behind a TPdfBox. It numbers and writes the objects
// of the file, buffers the current page as lines of page-description
// operators, turns drawing calls into those operators and at the end writes
// the shared objects, the cross-reference table and the trailer (PDF 1.3).
//
// Coordinates run from the top left corner of the page, y downward, in the
// box's length unit.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_face_metrics.h"
#include "output/pdf/pdf_field.h"
#include "output/pdf/pdf_outline.h"
#include "output/pdf/pdf_style.h"
#include "output/pdf/pdf_types.h"

namespace qy {

namespace fonts {
class FontFace;
}
namespace page {
struct PageDisplayList;
}

class Picture;
class TStreamWorker;
class TPdfFont;
class TPdfImage;

class TPdfCanvas {
 public:
  explicit TPdfCanvas(TPdfBox& box);
  ~TPdfCanvas();
  TPdfCanvas(const TPdfCanvas&) = delete;
  TPdfCanvas& operator=(const TPdfCanvas&) = delete;

  TPdfBox& Box() { return box_; }
  double ScreenResolution() const;

  // Object primitives.
  void WriteFile(std::string_view line);
  void WriteOutStream(const char* bytes, std::size_t count);
  int AllocObject();
  int BeginObject(std::string_view firstLine);
  int BeginDic() { return BeginObject("<<"); }
  void BeginReservedDic(int objectNumber);
  // A number whose object is written later (BeginReservedDic); a number
  // never written becomes a null object at the end.
  int ReserveObject();
  void EndObject(std::string_view lastLine);
  void EndDic() { EndObject(">>"); }
  static std::string Ref(int objectNumber);
  // Writes `data` as the body of a stream of object `objectNumber`
  // (encrypted when the document is), then "endstream" and "endobj".
  void WriteStreamBody(std::string_view data, int objectNumber);

  // Text encoders. `text` holds single-byte (code page) text.
  std::string EncodeText(std::string_view text, int rtlClass, int objectNumber);
  // EncodeText's string written at the end of `out`.
  void AppendEncodedText(std::string& out, std::string_view text, int rtlClass, int objectNumber);
  static std::string EncodeHexaText(std::string_view bytes);
  static std::string EncodeName(std::string_view text);
  std::string EncodeFileName(std::string_view text, int objectNumber);
  std::vector<std::string> EncodeLinkAction(const std::string& link, int objectNumber);
  static std::string ComputeBiDirectionalLayout(std::string_view text, int rtlClass);
  // A text of the document (Info entries, link targets): UTF-8 inside, written
  // as PDF text (UTF-16 with its byte-order mark when not plain ASCII).
  std::string EncodeDocText(const std::string& text, int objectNumber);

  // Document and page operations (called by the box).
  void Open();
  void InitPage();
  void WritePage();
  void Close();
  void Clear();
  void CheckReqNames();

  // Styles. An empty name is no style; a name not defined raises "Invalid
  // style name" unless `create`.
  TPdfStyle* FindStyle(const std::string& name, bool create);
  // Sets a parameter of the style, made when new. "BaseStyle" and
  // "BulletStyle" name other styles, which may be defined later.
  void DefineStyle(const std::string& name, const std::string& key, const std::string& value);
  // Makes the style current: its font (and brush colour, `withBrush`),
  // character spacing, angle and line spacing. An empty name with
  // `resetWhenNone` clears the canvas's properties instead.
  void AssignStyle(const std::string& name, bool withBrush, bool resetWhenNone);
  void SetStyle(const std::string& name) { AssignStyle(name, false, true); }
  TPdfStyle* CurrentStyle() const { return style_; }
  double LineSpacing() const { return lineSpacing_; }
  // The current style's margins, taken at each new page.
  double LeftMargin() const { return leftMargin_; }
  double TopMargin() const { return topMargin_; }

  // Grids: made, or their columns removed when the name exists. A name not
  // defined raises "Invalid Grid name".
  TPdfGrid& DefineGrid(const std::string& name, int alignment, int margin);
  TPdfGrid& FindGrid(const std::string& name);

  // Named destinations at (x, y) of the current page; a name defined twice
  // raises "Duplicate name".
  void DefineName(int x, int y, const std::string& name);
  bool NameDefined(const std::string& name) const { return names_.count(name) != 0; }

  // The outline: its root (no title), and a new item at (x, y) of the
  // current page under the last item of the level above (level 1: under the
  // root).
  TBookmark& Outline() { return *outline_; }
  TBookmark& SetBookmark(int x, int y, const std::string& title, int level, bool open);

  // Form fields. A radio button's name starts with its group's name and a
  // dot ("Size.Large"); the group is made with its first button.
  TPdfField& DefineField(const std::string& name, TPdfFieldType type, const std::string& caption,
                         const std::string& tooltip, const std::string& styleName = {});
  TPdfField* FindField(const std::string& name, bool mustExist);
  void PutField(const std::string& name, int x, int y, int width, int height);
  // Joins a widget or link to the current page.
  void AddAnnotation(int objectNumber) { annotations_.push_back(objectNumber); }
  // The page object of a written page (1 for the first).
  int PageObject(int page) const;

  // Drawing state. The font changes through SetFont only: the face and the
  // font resource of the font in force are found once after each change of
  // name, style or character set, not at every text drawn or measured.
  const TPdfCanvasFont& Font() const { return font_; }
  // Counts the calls of SetFont, the one way the font changes: a font read
  // at one count is the font still while the count stays.
  std::uint64_t FontChanges() const { return fontChanges_; }
  void SetFont(const TPdfCanvasFont& font);
  TPdfBrush& GetBrush() { return brush_; }
  TPdfPen& GetPen() { return pen_; }
  void ClearCanvasProps(bool all);
  void SaveCanvasProps();
  void RestoreCanvasProps();
  double CharacterSpacing() const { return charSpacing_; }
  void SetCharacterSpacing(double spacing);
  // Inline: every text of a report sets it, and sets it back to 0.
  void SetFontDegreeAngle(double degrees) { angle_ = degrees * std::numbers::pi / 180; }
  bool EnableOutput() const { return enableOutput_; }
  void SetEnableOutput(bool enable);
  TPdfFont& PdfFont() { return fontInUse_ ? *fontInUse_ : FindPdfFont(); }
  bool RightToLeft();
  // Alignment of smart-stretched pictures: 0 left/top, 1 right/bottom, 2 centre.
  int HorizontalAlignment = 2, VerticalAlignment = 2;
  // Set: the next picture drawn is not shared with an earlier one.
  bool ForbidPictureSharing = false;

  // Drawing.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void RoundRect(int x1, int y1, int x2, int y2, int rx, int ry);
  // A closed outline through the points, filled with the brush; fewer than
  // two points raise "Bad parameters for method".
  void Polygon(const std::vector<std::pair<int, int>>& points);
  void Draw(int x, int y, const Picture* picture);
  void StretchDraw(const TPdfRect& rect, const Picture* picture);
  void StretchDrawPdfImage(TPdfRect rect, TPdfImage& image);
  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text);
  // A width TextWidth(text) does not exceed, found without measuring each
  // character (the widest advance of the printable ASCII characters times
  // the length); -1 when there is none (a text with another byte, the
  // document not open). Asking whether a
  // text fits a width is then answered, most often, without its width.
  int TextWidthBound(std::string_view text);
  int TextHeight(std::string_view text);
  int CharacterHeight();
  void SetLink(int x1, int y1, int x2, int y2, const std::string& link);
  void WriteLink(int x, int y, const std::string& link, const std::string& text);

  // Composing pages (pdf_canvas_text.cpp): text laid out in boxes, and
  // paragraphs whose position carries from call to call. Alignments:
  // horizontal 0 left, 1 right, 2 centre; vertical 0 top, 1 bottom, 2 centre.
  int LineHeight();
  int PointToUnit(double points) const;
  // Lays `text` out in the box (y1 0: the current Y; y2 0: the page
  // height), its first line from `startX` when that is not negative. Returns
  // the characters left undrawn when `output`, else the height needed.
  int DrawTextFromStartPos(int x1, int y1, int x2, int y2, int startX, int hAlign, int vAlign,
                           const std::string& text, const std::string& link, bool output);
  // The same from the box's left; the current X is 0 afterwards.
  int DrawText(int x1, int y1, int x2, int y2, int hAlign, int vAlign, const std::string& text);
  void PdfTextOut(int x, int y, const std::string& text) { TextOut(x, y, text); }
  int CurrentX() const { return static_cast<int>(curX_); }
  int CurrentY() const { return static_cast<int>(curY_); }
  // The next paragraph drawn defines this destination at its first line.
  void NameNextPara(const std::string& name) { pendingName_ = name; }
  void BeginPara(const std::string& text, const std::string& styleName);
  void AppendPara(const std::string& text, const std::string& styleName);
  void AppendLinkPara(const std::string& text, const std::string& styleName,
                      const std::string& link);
  void AppendTabPara(const std::string& text, const std::string& styleName);
  void EndPara(const std::string& text, const std::string& styleName);
  void WritePara(const std::string& text, const std::string& styleName);
  // Every section of the INI file is a style; base and bullet styles are
  // resolved once all are read, so a section may name a later one.
  void LoadStyleSheet(const std::string& fileName);
  // An RTF file written as paragraphs in the style "$" based on `baseStyle`.
  void WriteRichText(const std::string& fileName, const std::string& baseStyle);
  // An RTF (or plain text) file laid out by the rich-text editor at the
  // metafile's width and recorded into it, the metafile keeping its size.
  // False when the file has no text.
  bool LoadRtfToMetafile(const std::string& fileName, page::PageDisplayList& metafile);
  // The same file laid out in the box at the screen's resolution and drawn as
  // vectors, texts as texts; the current Y goes a line below it. False when
  // the file has no text.
  bool DrawRichTextFromFile(int x1, int y1, int x2, int y2, const std::string& fileName);
  // Every drawing of the metafile stretched into `rect`.
  void DrawMetafile(const page::PageDisplayList& metafile, const TPdfRect& rect);

  // Shapes, annotations and pictures (pdf_canvas_shapes.cpp).
  void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  void Ellipse(int x1, int y1, int x2, int y2);
  void FillRect(const TPdfRect& rect);
  void Polyline(const std::vector<std::pair<int, int>>& points);
  void PolyBezier(const std::vector<std::pair<int, int>>& points);
  void PolyBezierTo(const std::vector<std::pair<int, int>>& points);
  enum TAnnotationType { anComment, anHelp, anInsert, anKey, anNewParagraph, anNote, anParagraph };
  void Annotation(int x, int y, const std::string& text, TAnnotationType type);
  void PrintBookmark(int x, int y, const std::string& title, int level, bool open);
  // A picture file at its natural size, embedded once per file name.
  void DrawFromFile(int x, int y, const std::string& fileName);
  TPdfImage* FindImageBySourceFileName(const std::string& fileName);
  // Grids: columns take the current brush (background) and pen (left border).
  void DefineCol(const std::string& gridName, int width, int hAlign, int vAlign, bool wordWrap);
  void DrawGrid(const std::string& gridName, int x, int y);
  void DrawRow(const std::string& gridName, int height);
  void TextToCell(const std::string& gridName, int col, int row, const std::string& text);
  // Corner 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
  std::pair<int, int> CellPos(const std::string& gridName, int col, int row, int corner);
  int CellX(const std::string& gridName, int col, int row, int corner) {
    return CellPos(gridName, col, row, corner).first;
  }
  int CellY(const std::string& gridName, int col, int row, int corner) {
    return CellPos(gridName, col, row, corner).second;
  }

  // Conversions.
  double UnitToPoint(double v) const { return v * box_.PointsPerUnit(); }
  double YToPoint(double y) const { return UnitToPoint(box_.PageHeight() - y); }
  static std::string PdfFloatToStr(double v);
  static std::string ColorDef(TPdfColor color);
  // The same texts written at the end of `out`: a page's operators are built
  // in one buffer.
  static void AppendPdfFloat(std::string& out, double v);
  static void AppendColorDef(std::string& out, TPdfColor color);

  // What was written so far (for the writers of fonts and pictures, and tests).
  int ObjectCount() const { return static_cast<int>(objectOffsets_.size()); }
  // The current page's operators, a line each.
  std::vector<std::string> PageContent() const;
  const std::vector<std::unique_ptr<TPdfImage>>& Images() const { return images_; }
  TPdfImage& NewImage();

 private:
  // LoadRtfToMetafile: the bottom of what was recorded, in the metafile's
  // pixels; -1 when there was nothing to record.
  int RecordRichText(const std::string& fileName, page::PageDisplayList& metafile);
  // What a page's objects need besides its stream, taken when the page ends.
  struct PageParts {
    std::string mediaBox;
    std::vector<int> annotations;
    std::vector<TPdfImage*> images;  // pictures first drawn on the page
  };
  // True while the box is aborted (drawing does nothing); fails while it is
  // not open.
  bool Skip() {
    if (box_.Aborted()) return true;
    if (!box_.Opened()) NotOpened();
    return false;
  }
  [[noreturn]] void NotOpened();
  void AddLine(std::string_view line) { (content_ += line) += '\n'; }
  // The operators of the current page: a buffer whose bytes past its length
  // are room a text object is written into in place, without being put
  // together elsewhere first (a page holds thousands of texts).
  class PageBuffer {
   public:
    std::string_view View() const { return {bytes_.data(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Room for `n` bytes at the end, made part of the buffer by Commit.
    char* Room(std::size_t n) {
      if (bytes_.size() - size_ < n) Grow(n);
      return bytes_.data() + size_;
    }
    void Commit(const char* end) { size_ = static_cast<std::size_t>(end - bytes_.data()); }
    PageBuffer& append(const char* bytes, std::size_t n) {
      if (n == 0) return *this;
      std::memcpy(Room(n), bytes, n);
      size_ += n;
      return *this;
    }
    PageBuffer& operator+=(std::string_view text) { return append(text.data(), text.size()); }
    PageBuffer& operator+=(char c) {
      *Room(1) = c;
      ++size_;
      return *this;
    }
    // The page's bytes handed to `worker`; the buffer it gives back (an
    // earlier page's) is the room of the next page, written over in place.
    void HandOver(TStreamWorker& worker);

   private:
    void Grow(std::size_t n);
    // Its length is the room, never filled again once made; the first size_
    // bytes are the page's.
    std::string bytes_;
    std::size_t size_ = 0;
  };
  std::string AssignBrushAndPen(bool usePen, bool useBrush);
  std::string Point(double x, double y) const;  // "X Y" in points, y through YToPoint
  void OrderRect(int& x1, int& y1, int& x2, int& y2);
  // A rectangle without width or height is a line (when the pen draws).
  bool DrawnAsLine(int x1, int y1, int x2, int y2);
  // The underline and strike-out lines of a text drawn at (X, Y) points,
  // turned by the angle whose cosine and sine are c and s.
  void DrawDecorations(const std::string& text, const TPdfFont& font, double X, double Y, double c,
                       double s);
  void DrawEllipticCorner(double x0, double y0, double x1, double y1, double x2, double y2,
                          double x3, double y3, const std::string& op);
  void WriteReservedNull(int objectNumber);
  void ResolveStyleLinks();
  // The outline, the named destinations and the form dictionary, written by
  // Close; each gives the number the catalog names (0 when not written).
  int WriteOutline();
  int WriteNames();
  bool FieldsPut() const;
  void WriteFormDictionary();
  void WritePendingRadioGroups();
  // Writes the objects of the pages the worker has in hand, if any, in
  // order: called before anything else is written to the file or an object
  // is numbered.
  void SettlePage();
  // Writes the objects of the oldest page in hand, waiting for its stream.
  void SettleFirstPage();
  void WritePageObjects(std::string_view stream, bool deflated, const PageParts& parts);
  double FontAscentRatio();
  // The measuring face of the current font.
  TPdfFaceMetrics& Face() { return faceInUse_ ? faceInUse_->metrics : FindFace(); }
  // PdfFont() and Face() the first time after a change of font.
  TPdfFont& FindPdfFont();
  TPdfFaceMetrics& FindFace();
  // The font resource of `font`, registered at its first use.
  TPdfFont& FontResource(const TPdfCanvasFont& font);
  // The resource of the current font's face in another code page.
  TPdfFont& FontInCodePage(TPdfFont& font, int codePage);

  // A text with characters the code page of its font lacks (missing_ holds
  // them): split into parts_ in other code pages when the font takes them
  // (true), else left with "?" for them. Either way the characters written as
  // "?" are reported.
  bool SplitIntoCodePages(const std::string& text, const TPdfFont& font);
  // TextWidth of a text with bytes outside ASCII, measured by the face.
  int EncodedTextWidth(const std::string& text, TPdfFaceMetrics& face);
  // A measure in pixels of `count` glyph codes in the box's unit, with the
  // character spacing.
  int WidthOfMeasure(double pixels, std::size_t count) const;
  // TextOut of a text with bytes outside ASCII or in a right-to-left font.
  void TextOutEncoded(int x, int y, const std::string& text, TPdfFont& font);
  // The text object of `codes` (the font's codes of `text`) from `left`, in
  // one part, written into the page's buffer in place.
  void PutTextObject(TPdfFont& font, double left, int y, const std::string& text,
                     std::string_view codes);
  // The text object of parts_: each part in its code page's font resource.
  void AppendTextInParts(TPdfFont& font, int size, double X, double Y, double c, double s);
  // The glyph codes parts_ draw with, in widthCodes_.
  void GlyphCodesOfParts();
  // The text matrix (a turned text) or the move to the text's origin, with
  // its operator, written at `at`; returns its end.
  char* PutTextOrigin(char* at, double X, double Y, double c, double s) {
    if (angle_ != 0) return PutTurnedTextOrigin(at, X, Y, c, s);
    at = PutOriginX(at, X);
    *at++ = ' ';
    at = PutBaseline(at, Y);
    std::memcpy(at, " Td\n", 4);
    return at + 4;
  }
  char* PutTurnedTextOrigin(char* at, double X, double Y, double c, double s);

  // The fonts and faces found so far: a page draws many texts in few fonts,
  // and finding either by name costs more than the drawing.
  struct FontKey {
    std::string name;
    bool bold = false, italic = false;
    int charset = 0;
    bool operator==(const FontKey&) const = default;
  };
  FontKey KeyOfFont() const { return {font_.Name, font_.Bold, font_.Italic, font_.Charset}; }
  static bool IsKeyOf(const FontKey& k, const TPdfCanvasFont& font, bool withCharset) {
    return k.bold == font.Bold && k.italic == font.Italic &&
           (!withCharset || k.charset == font.Charset) && k.name == font.Name;
  }
  bool IsCurrentFont(const FontKey& k, bool withCharset) const {
    return IsKeyOf(k, font_, withCharset);
  }
  std::vector<std::pair<FontKey, TPdfFont*>> fontsByKey_;  // every key drawn with so far
  // The faces measured in this document, each with its kept measures; a
  // face serves every code page, so the character set is not part of the key.
  struct MeasuredFace {
    FontKey key;
    TPdfFaceMetrics metrics;
  };
  std::vector<std::unique_ptr<MeasuredFace>> faces_;
  // The font resource and the face of font_, once found; null again at every
  // change of font_ that can change them (SetFont) and when the document's
  // fonts are cleared.
  TPdfFont* fontInUse_ = nullptr;
  MeasuredFace* faceInUse_ = nullptr;
  // What every text object of font_ begins with: "BT", the font resource and
  // size, the colour. Made at the first text after each change of font_.
  std::string TextHead(const TPdfFont& font, int size);
  static constexpr std::size_t kMaxTextHead = 64;
  struct KeptTextHead {
    std::size_t size = 0;  // 0: to be made at the next text
    char text[kMaxTextHead]{};
  };
  KeptTextHead textHead_;
  // The text of the baseline of the last text drawn: the texts of one line
  // of a report share it, and a compare costs less than writing a number.
  struct BaselineText {
    double y = 0;
    std::size_t size = 0;  // 0 until a baseline is kept
    char text[24];
  };
  BaselineText baseline_;
  // The baseline y in points written at `at`, as PdfFloatToStr writes it.
  char* PutBaseline(char* at, double y) {
    if (baseline_.size == 0 || y != baseline_.y) return PutNewBaseline(at, y);
    std::memcpy(at, baseline_.text, sizeof baseline_.text);
    return at + baseline_.size;
  }
  char* PutNewBaseline(char* at, double y);  // keeps y's text unless it is huge
  // The texts of the last few x origins of texts: a report's texts stand in
  // a few columns, and a compare costs less than writing a number. An x is
  // kept in one of two entries chosen by its whole part, so that it is
  // looked for in those two only; an entry never written holds NaN, which
  // equals no x.
  struct OriginText {
    double x = std::numeric_limits<double>::quiet_NaN();
    std::size_t size = 0;
    char text[24];
  };
  static constexpr std::size_t kOriginSets = 8;
  std::array<OriginText, 2 * kOriginSets> origins_{};
  std::array<std::uint8_t, kOriginSets> nextOriginWay_{};  // the way a new x of each set takes
  static std::size_t OriginSet(double x) {
    // Any value, NaN and the huge included, gives a set; the text is the
    // same whichever entry holds it.
    const double whole = std::fabs(x) < 1e15 ? x : 0;
    return static_cast<std::size_t>(static_cast<std::int64_t>(whole)) % kOriginSets;
  }
  // The origin x in points written at `at`, as PdfFloatToStr writes it.
  char* PutOriginX(char* at, double x) {
    const OriginText* o = &origins_[2 * OriginSet(x)];
    if (o->x != x && (++o)->x != x) return PutNewOriginX(at, x);
    std::memcpy(at, o->text, sizeof o->text);
    return at + o->size;
  }
  char* PutNewOriginX(char* at, double x);  // keeps x's text in turn unless it is huge
  std::u32string widthCodes_;               // the glyph codes of the text measured last
  // The characters of the text drawn or measured last that its font's code
  // page lacks, and its parts when it is split into code pages.
  std::vector<char32_t> missing_;
  std::vector<pdfcp::CodePageRun> parts_;
  TPdfBox& box_;
  TPdfCanvasFont font_, savedFont_;
  std::uint64_t fontChanges_ = 0;
  TPdfBrush brush_, savedBrush_;
  TPdfPen pen_, savedPen_;
  std::uint64_t position_ = 0;  // bytes written to the file so far
  std::vector<std::uint64_t> objectOffsets_;
  std::set<int> reservedUnwritten_;
  std::vector<int> pages_;
  // The operators of the current page, each line ended by "\n", as the
  // content stream holds them: one buffer, kept from page to page.
  PageBuffer content_;
  // Deflates page contents while the next page is drawn; made at the first
  // deflated page.
  std::unique_ptr<TStreamWorker> contentWorker_;
  std::deque<PageParts> pendingPages_;  // the pages the worker has in hand, oldest first
  bool settling_ = false;               // a page's objects are being written
  std::vector<int> annotations_;
  std::vector<std::unique_ptr<TPdfFont>> fonts_;
  std::map<std::string, TPdfFont*> fontsById_;
  std::vector<std::unique_ptr<TPdfImage>> images_;
  std::vector<std::unique_ptr<TPdfStyle>> styles_;
  TPdfStyle* style_ = nullptr;
  std::vector<std::unique_ptr<TPdfGrid>> grids_;
  // Sorted by their bytes, as the name tree wants them.
  std::map<std::string, std::unique_ptr<TName>> names_;
  std::unique_ptr<TBookmark> outline_;
  std::vector<std::unique_ptr<TPdfField>> fields_;
  std::set<std::string> requestedNames_;
  int pageTreeObject_ = 0, resourcesObject_ = 0, formObject_ = 0;
  double curX_ = 0, curY_ = 0;
  double charSpacing_ = 0, angle_ = 0, lineSpacing_ = 0;
  double leftMargin_ = 0, topMargin_ = 0;
  std::string pendingName_;  // NameNextPara's, until a paragraph takes it
  int lastTab_ = 0;          // the tab stop used last on the current line
  // Pictures drawn from files, by file name.
  std::vector<std::pair<std::string, TPdfImage*>> imagesByFile_;
  void DrawArcPath(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool pie);
  void AppendParaWithLink(const std::string& text, const std::string& styleName,
                          const std::string& link);
  int bulletCounter_ = 1;
  bool enableOutput_ = true;
};

}  // namespace qy
