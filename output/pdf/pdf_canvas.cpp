#include "output/pdf/pdf_canvas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "lib/run_context.h"
#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_crypto.h"
#include "output/pdf/pdf_filters.h"
#include "output/pdf/pdf_font.h"
#include "output/pdf/pdf_image.h"
#include "output/pdf/pdf_stream_worker.h"
#include "platform/fonts/font_service.h"
#include "platform/paths.h"
#include "platform/picture/picture.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && nocase::Equal(s.substr(s.size() - tail.size()), tail);
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &t);
  return buf;
}

// The measuring face of a canvas font.
std::shared_ptr<const fonts::FontFace> FaceOf(const TPdfCanvasFont& font) {
  return fonts::FontService::Instance().Open(font.Name, font.Bold, font.Italic);
}

}  // namespace

TPdfCanvas::TPdfCanvas(TPdfBox& box)
    : box_(box), outline_(std::make_unique<TBookmark>(*this, nullptr)) {
  Clear();
}

TPdfCanvas::~TPdfCanvas() = default;

double TPdfCanvas::ScreenResolution() const { return fonts::kScreenDpi; }

// ---------------------------------------------------------------------------
// Object primitives

void TPdfCanvas::WriteOutStream(const char* bytes, std::size_t count) {
  SettlePage();
  std::ostream* out = box_.Stream();
  if (!enableOutput_ || !out) return;
  out->write(bytes, static_cast<std::streamsize>(count));
  if (!*out) box_.RaiseError("File write error, or disk full");
  position_ += count;
}

void TPdfCanvas::WriteFile(std::string_view line) {
  SettlePage();
  std::ostream* out = box_.Stream();
  if (!enableOutput_ || !out) return;
  out->write(line.data(), static_cast<std::streamsize>(line.size()));
  out->put('\n');
  if (!*out) box_.RaiseError("File write error, or disk full");
  position_ += line.size() + 1;
}

int TPdfCanvas::AllocObject() {
  SettlePage();
  objectOffsets_.push_back(position_);
  return ObjectCount();
}

int TPdfCanvas::BeginObject(std::string_view firstLine) {
  const int n = AllocObject();
  WriteFile(std::to_string(n) + " 0 obj");
  WriteFile(firstLine);
  return n;
}

void TPdfCanvas::BeginReservedDic(int objectNumber) {
  SettlePage();
  objectOffsets_[objectNumber - 1] = position_;
  reservedUnwritten_.erase(objectNumber);
  WriteFile(std::to_string(objectNumber) + " 0 obj");
  WriteFile("<<");
}

int TPdfCanvas::ReserveObject() {
  const int n = AllocObject();
  reservedUnwritten_.insert(n);
  return n;
}

void TPdfCanvas::EndObject(std::string_view lastLine) {
  WriteFile(lastLine);
  WriteFile("endobj");
}

std::string TPdfCanvas::Ref(int objectNumber) { return std::to_string(objectNumber) + " 0 R"; }

void TPdfCanvas::WriteStreamBody(std::string_view data, int objectNumber) {
  if (box_.Encrypted()) {
    const std::string encrypted = pdfcrypto::Rc4(box_.ObjectEncryptionKey(objectNumber), data);
    WriteOutStream(encrypted.data(), encrypted.size());
  } else {
    WriteOutStream(data.data(), data.size());
  }
  WriteFile("");
  WriteFile("endstream");
  WriteFile("endobj");
}

// A number that was reserved but whose object the document does not need:
// it is written as a null object, so the cross-reference table stays true.
void TPdfCanvas::WriteReservedNull(int objectNumber) {
  SettlePage();
  objectOffsets_[objectNumber - 1] = position_;
  WriteFile(std::to_string(objectNumber) + " 0 obj");
  WriteFile("null");
  WriteFile("endobj");
}

// ---------------------------------------------------------------------------
// Text encoders

std::string TPdfCanvas::ComputeBiDirectionalLayout(std::string_view text, int rtlClass) {
  if (rtlClass == 0) return std::string(text);
  std::string out;
  std::size_t insert = 0;
  for (char c : text) {
    if (TPdfFont::IsRtlChar(rtlClass, static_cast<unsigned char>(c))) {
      out.insert(out.begin(), c);
      insert = 0;
    } else {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert), c);
      ++insert;
    }
  }
  return out;
}

std::string TPdfCanvas::EncodeText(std::string_view text, int rtlClass, int objectNumber) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendEncodedText(out, text, rtlClass, objectNumber);
  return out;
}

namespace {

// For each byte of a PDF string, the character written after a backslash
// for it, or 0 when the byte is written as it is.
constexpr std::array<char, 256> kPdfStringEscapes = [] {
  std::array<char, 256> escapes{};
  for (const auto& [byte, escape] : {std::pair{'\b', 'b'},
                                     {'\t', 't'},
                                     {'\n', 'n'},
                                     {'\f', 'f'},
                                     {'\r', 'r'},
                                     {'(', '('},
                                     {')', ')'},
                                     {'\\', '\\'}})
    escapes[static_cast<unsigned char>(byte)] = escape;
  return escapes;
}();

// The characters of a PDF string that are written with a backslash.
template <typename Out>
void AppendStringEscaped(Out& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run of characters written as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char escape = kPdfStringEscapes[static_cast<unsigned char>(text[i])];
    if (escape == 0) continue;
    const char pair[2] = {'\\', escape};
    out.append(text.data() + plain, i - plain).append(pair, 2);
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

// The `Word`-sized bytes of `d` from `i`, as a 64-bit word.
template <typename Word>
std::uint64_t WordAt(const char* d, std::size_t i) {
  Word word;
  std::memcpy(&word, d + i, sizeof word);
  return static_cast<std::uint64_t>(word);
}

// True when every byte is a printable ASCII character (0x20 to 0x7E), read
// in words as IsAsciiText reads them (a short text widened with 'A's).
bool IsPrintableAscii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const auto printable = [](std::uint64_t w) {
    const std::uint64_t del = w ^ (kOnes * 0x7F);
    return ((w | ((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del)) & kHighs) == 0;
  };
  const char* const d = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8)
      if (!printable(WordAt<std::uint64_t>(d, i))) return false;
    return printable(WordAt<std::uint64_t>(d, n - 8));
  }
  constexpr std::uint64_t kA = kOnes * 'A';
  if (n >= 4)
    return printable(WordAt<std::uint32_t>(d, 0) | (kA << 32)) &&
           printable(WordAt<std::uint32_t>(d, n - 4) | (kA << 32));
  if (n >= 2)
    return printable(WordAt<std::uint16_t>(d, 0) | (kA << 16)) &&
           printable(WordAt<std::uint16_t>(d, n - 2) | (kA << 16));
  return n == 0 || printable(static_cast<unsigned char>(d[0]) | (kA << 8));
}

// True when every byte is below 0x80. The bytes are read in words, the
// last word overlapping the one before it rather than read byte by byte: most
// texts are a few bytes long.
bool IsAsciiText(std::string_view text) {
  const char* const d = text.data();
  const std::size_t n = text.size();
  std::uint64_t seen = 0;
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) seen |= WordAt<std::uint64_t>(d, i);
    seen |= WordAt<std::uint64_t>(d, n - 8);
  } else if (n >= 4) {
    seen = WordAt<std::uint32_t>(d, 0) | WordAt<std::uint32_t>(d, n - 4);
  } else if (n >= 2) {
    seen = WordAt<std::uint16_t>(d, 0) | WordAt<std::uint16_t>(d, n - 2);
  } else if (n == 1) {
    seen = static_cast<unsigned char>(d[0]);
  }
  return (seen & 0x8080808080808080ULL) == 0;
}

}  // namespace

void TPdfCanvas::AppendEncodedText(std::string& out, std::string_view text, int rtlClass,
                                   int objectNumber) {
  std::string laidOut;
  if (rtlClass != 0) text = laidOut = ComputeBiDirectionalLayout(text, rtlClass);
  // Strings of any length are encrypted whole.
  if (objectNumber > 0 && box_.Encrypted())
    text = laidOut = pdfcrypto::Rc4(box_.ObjectEncryptionKey(objectNumber), text);
  out += '(';
  AppendStringEscaped(out, text);
  out += ')';
}

std::string TPdfCanvas::EncodeDocText(const std::string& text, int objectNumber) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return EncodeText(text, 0, objectNumber);
  std::string utf16 = "\xFE\xFF";
  for (char32_t ch : pdfcp::DecodeUtf8(text)) {
    auto put = [&](unsigned unit) {
      utf16 += static_cast<char>(unit >> 8);
      utf16 += static_cast<char>(unit & 0xFF);
    };
    if (ch >= 0x10000) {
      ch -= 0x10000;
      put(0xD800 + (ch >> 10));
      put(0xDC00 + (ch & 0x3FF));
    } else {
      put(ch);
    }
  }
  return EncodeText(utf16, 0, objectNumber);
}

std::string TPdfCanvas::EncodeHexaText(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (char c : bytes) {
    out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return out + ">";
}

std::string TPdfCanvas::EncodeName(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Outside "!" to "~", and the delimiters and "#" that would end the
    // name or read as an escape.
    if (b < '!' || b > '~' || std::string_view("#()<>[]{}/%").find(c) != std::string_view::npos) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string TPdfCanvas::EncodeFileName(std::string_view text, int objectNumber) {
  std::string t(text);
  for (char& c : t)
    if (c == '\\') c = '/';
  return EncodeText(t, 0, objectNumber);
}

std::vector<std::string> TPdfCanvas::EncodeLinkAction(const std::string& link, int objectNumber) {
  for (const char* page : {"NextPage", "PrevPage", "FirstPage", "LastPage"})
    if (nocase::Equal(link, page)) return {"/S/Named", std::string("/N/") + page};

  const auto colon = link.find(':');
  if (colon != std::string::npos) {
    const std::string_view scheme = std::string_view(link).substr(0, colon);
    for (const char* s : {"HTTP", "HTTPS", "FTP", "MAILTO"})
      if (nocase::Equal(scheme, s)) return {"/S/URI", "/URI" + EncodeText(link, 0, objectNumber)};
  }

  // A file name without a folder is looked for beside the PDF being written.
  const std::string pdfFolder = paths::FolderOf(box_.FileName());
  auto existing = [&](const std::string& name) {
    const std::string path = paths::FolderOf(name).empty() ? paths::Join(pdfFolder, name) : name;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  };

  if (const auto bar = link.find('|'); bar != std::string::npos) {
    const std::string file = link.substr(0, bar);
    if (!EndsWithNoCase(file, ".pdf") || !existing(file))
      box_.RaiseError("Invalid link definition", link);
    return {"/S/GoToR", "/F" + EncodeText(file, 0, objectNumber),
            "/D" + EncodeText(link.substr(bar + 1), 0, objectNumber), "/NewWindow true"};
  }
  if (existing(link)) return {"/S/Launch/F" + EncodeFileName(link, objectNumber)};
  requestedNames_.insert(link);
  return {"/S/GoTo", "/D" + EncodeText(link, 0, objectNumber)};
}

// ---------------------------------------------------------------------------
// Document and page operations

void TPdfCanvas::Open() {
  WriteFile("%PDF-1.3");
  const int info = BeginDic();
  WriteFile("/CreationDate" + EncodeText("D:" + LocalTimeStamp(), 0, info));
  WriteFile("/Title" + EncodeDocText(box_.Title(), info));
  if (!box_.Author().empty()) WriteFile("/Author" + EncodeDocText(box_.Author(), info));
  if (!box_.Subject().empty()) WriteFile("/Subject" + EncodeDocText(box_.Subject(), info));
  if (!box_.Keywords().empty()) WriteFile("/Keywords" + EncodeDocText(box_.Keywords(), info));
  WriteFile("/Producer" +
            EncodeDocText(box_.Producer().empty() ? TPdfBox::kAbout : box_.Producer(), info));
  EndDic();
  pageTreeObject_ = AllocObject();
  resourcesObject_ = AllocObject();
  formObject_ = AllocObject();
  reservedUnwritten_ = {pageTreeObject_, resourcesObject_, formObject_};
}

void TPdfCanvas::InitPage() {
  for (auto& grid : grids_) grid->ClearRowDefs();
  annotations_.clear();
  box_.SetPageCount(box_.PageCount() + 1);
  if (charSpacing_ != 0) AddLine(PdfFloatToStr(UnitToPoint(charSpacing_)) + " Tc");
  if (box_.OnNewPage) {
    // The handler may write in other styles: the page goes on in this one.
    TPdfStyle* const style = style_;
    box_.OnNewPage(*this);
    style_ = style;
    if (style_) style_->UpdateCanvas(false);
  }
  leftMargin_ = style_ ? style_->FullLeftMargin() : 0;
  topMargin_ = style_ ? style_->TopMargin() : 0;
  UI().ProcessPendingMessages();
}

// Page contents are short lines of operators written for every page: the
// fastest level keeps most of the gain. A page's stream is some kilobytes:
// a 16 KB window and a small hash table lose nothing against zlib's 32 KB
// and 64 KB, and the compressor clears far less memory at each page.
constexpr int kContentLevel = 1, kContentWindowBits = 14, kContentMemLevel = 5;
// Pages drawn ahead of the file: the worker deflates them in batches, and
// their objects are written as their streams come back.
constexpr std::size_t kPagesInHand = 2 * TStreamWorker::kBatch;

void TPdfCanvas::WritePage() {
  WritePendingRadioGroups();
  // Pages whose streams are back go to the file now; the others wait.
  while (!pendingPages_.empty() && contentWorker_->FirstReady()) SettleFirstPage();
  PageParts parts;
  parts.mediaBox = "/MediaBox[ 0 0 " + PdfFloatToStr(UnitToPoint(box_.PageWidth())) + " " +
                   PdfFloatToStr(UnitToPoint(box_.PageHeight())) + " ]";
  parts.annotations = std::move(annotations_);
  annotations_.clear();
  for (auto& image : images_)
    if (image->Waiting()) parts.images.push_back(image.get());
  if (box_.CompressContent()) {
    // Deflated on the worker while the next pages are drawn; written before
    // anything else goes to the file.
    if (!contentWorker_)
      contentWorker_ = std::make_unique<TStreamWorker>(
          [deflater =
               std::make_shared<TDeflater>(kContentLevel, kContentWindowBits, kContentMemLevel)](
              std::string_view data) { return deflater->Compress(data); });
    content_.HandOver(*contentWorker_);
    // A picture is written with the first page that shows it: a later page
    // would take it for still waiting.
    const bool pictures = !parts.images.empty();
    pendingPages_.push_back(std::move(parts));
    if (pictures) SettlePage();
    while (pendingPages_.size() > kPagesInHand) SettleFirstPage();
  } else {
    SettlePage();
    WritePageObjects(content_.View(), false, parts);
    content_.clear();
  }
  curX_ = curY_ = 0;
}

void TPdfCanvas::SettlePage() {
  // A page's own objects are written while it is being settled: the pages
  // behind it wait for it to end.
  while (!settling_ && !pendingPages_.empty()) SettleFirstPage();
}

void TPdfCanvas::SettleFirstPage() {
  const PageParts parts = std::move(pendingPages_.front());
  pendingPages_.pop_front();
  settling_ = true;
  try {
    WritePageObjects(contentWorker_->Finish(), true, parts);
  } catch (...) {
    settling_ = false;
    throw;
  }
  settling_ = false;
}

void TPdfCanvas::WritePageObjects(std::string_view stream, bool deflated, const PageParts& parts) {
  const int contents = BeginDic();
  // Encryption applies to the stream as filtered.
  std::string encrypted;
  if (box_.Encrypted())
    stream = encrypted = pdfcrypto::Rc4(box_.ObjectEncryptionKey(contents), stream);
  WriteFile("/Length " + std::to_string(stream.size()) + (deflated ? "/Filter/FlateDecode" : ""));
  WriteFile(">>");
  WriteFile("stream");
  WriteOutStream(stream.data(), stream.size());
  // A line end before "endstream" is not counted in the length.
  if (deflated) WriteFile("");
  WriteFile("endstream");
  WriteFile("endobj");

  for (TPdfImage* image : parts.images) image->Write();

  const int page = BeginDic();
  pages_.push_back(page);
  WriteFile("/Type/Page");
  WriteFile("/Parent " + Ref(pageTreeObject_));
  WriteFile(parts.mediaBox);
  WriteFile("/Contents " + Ref(contents));
  if (!parts.annotations.empty()) {
    WriteFile("/Annots [");
    for (int a : parts.annotations) WriteFile(Ref(a));
    WriteFile("]");
  }
  EndDic();
}

void TPdfCanvas::CheckReqNames() {
  for (const std::string& name : requestedNames_)
    if (!names_.count(name))
      UI().MessageBox("Link destination name not defined: " + name, "Inkwarden",
                      MB_OK | MB_ICONWARNING);
}

void TPdfCanvas::Close() {
  WritePage();
  CheckReqNames();
  // The pages the worker still has come first: the outline's numbers are
  // given before its objects are written.
  SettlePage();
  const int outline = WriteOutline();
  const int names = WriteNames();
  const bool form = FieldsPut();
  TPdfFont::WriteFonts(*this, fonts_, !form);

  int encrypt = 0;
  if (box_.Encrypted()) {
    encrypt = BeginDic();
    WriteFile("/Filter/Standard");
    WriteFile("/V 1");
    WriteFile("/R 2");
    WriteFile("/O " + EncodeHexaText(box_.O()));
    WriteFile("/U " + EncodeHexaText(box_.U()));
    WriteFile("/P " + std::to_string(box_.P()));
    EndDic();
  }

  const int catalog = BeginDic();
  WriteFile("/Type/Catalog");
  WriteFile("/Pages " + Ref(pageTreeObject_));
  if (form) WriteFile("/AcroForm " + Ref(formObject_));
  if (outline) WriteFile("/Outlines " + Ref(outline));
  if (names) WriteFile("/Names " + Ref(names));
  EndDic();

  BeginReservedDic(pageTreeObject_);
  WriteFile("/Type/Pages");
  WriteFile("/Kids[");
  for (int page : pages_) WriteFile(Ref(page));
  WriteFile("]");
  WriteFile("/Count " + std::to_string(box_.PageCount()));
  WriteFile("/Resources " + Ref(resourcesObject_));
  EndDic();

  // Viewers that draw the form's appearances themselves draw check marks and
  // radio dots in ZapfDingbats under the tag "ZaDb": the form names it.
  int dingbats = 0;
  if (form) {
    dingbats = BeginDic();
    WriteFile("/Type/Font/Subtype/Type1/BaseFont/ZapfDingbats");
    EndDic();
  }

  BeginReservedDic(resourcesObject_);
  WriteFile("/ProcSet[/PDF/Text/ImageC]");
  WriteFile("/Font<<");
  for (std::size_t i = 0; i < fonts_.size(); ++i)
    WriteFile("/F" + std::to_string(i) + " " + Ref(fonts_[i]->FontObject()));
  if (dingbats) WriteFile("/ZaDb " + Ref(dingbats));
  WriteFile(">>");
  if (!images_.empty()) {
    WriteFile("/XObject <<");
    for (const auto& image : images_)
      WriteFile("/" + image->Name() + " " + Ref(image->ObjectNumber()));
    WriteFile(" >>");
  }
  EndDic();

  if (form) WriteFormDictionary();

  for (int n : std::set<int>(reservedUnwritten_)) WriteReservedNull(n);
  reservedUnwritten_.clear();

  const std::uint64_t xref = position_;
  WriteFile("xref");
  WriteFile("0 " + std::to_string(ObjectCount() + 1));
  WriteFile("0000000000 65535 f\r");
  char entry[32];
  for (std::uint64_t offset : objectOffsets_) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n\r",
                  static_cast<unsigned long long>(offset));
    WriteFile(entry);
  }
  WriteFile("trailer");
  WriteFile("<<");
  WriteFile("/Size " + std::to_string(ObjectCount() + 1));
  WriteFile("/Root " + Ref(catalog));
  WriteFile("/Info " + Ref(1));
  WriteFile("/ID[(" + box_.FileIdentifier() + ")(" + box_.FileIdentifier() + ")]");
  if (encrypt) WriteFile("/Encrypt " + Ref(encrypt));
  WriteFile(">>");
  WriteFile("startxref");
  WriteFile(std::to_string(xref));
  WriteFile("%%EOF");
}

void TPdfCanvas::Clear() {
  // Pages still with the worker belong to the document being cleared.
  pendingPages_.clear();
  if (contentWorker_) contentWorker_->Drop();
  fonts_.clear();
  fontsById_.clear();
  fontsByKey_.clear();
  fontInUse_ = nullptr;
  faces_.clear();
  faceInUse_ = nullptr;
  textHead_.size = 0;
  images_.clear();
  styles_.clear();
  style_ = nullptr;
  grids_.clear();
  names_.clear();
  outline_->Clear();
  fields_.clear();
  requestedNames_.clear();
  objectOffsets_.clear();
  reservedUnwritten_.clear();
  pages_.clear();
  content_.clear();
  annotations_.clear();
  position_ = 0;
  ClearCanvasProps(true);
  bulletCounter_ = 1;
  HorizontalAlignment = VerticalAlignment = 2;
}

// ---------------------------------------------------------------------------
// Drawing state

void TPdfCanvas::SetFont(const TPdfCanvasFont& font) {
  const bool sameFace =
      font.Name == font_.Name && font.Bold == font_.Bold && font.Italic == font_.Italic;
  if (!sameFace) faceInUse_ = nullptr;
  if (!sameFace || font.Charset != font_.Charset) fontInUse_ = nullptr;
  font_ = font;
  ++fontChanges_;
  textHead_.size = 0;
}

void TPdfCanvas::ClearCanvasProps(bool all) {
  SetFont(TPdfCanvasFont{});
  style_ = nullptr;
  charSpacing_ = 0;
  angle_ = 0;
  lineSpacing_ = 0;
  if (all) {
    brush_ = TPdfBrush{};
    pen_ = TPdfPen{};
  }
}

void TPdfCanvas::SaveCanvasProps() {
  savedFont_ = font_;
  savedBrush_ = brush_;
  savedPen_ = pen_;
}

void TPdfCanvas::RestoreCanvasProps() {
  SetFont(savedFont_);
  brush_ = savedBrush_;
  pen_ = savedPen_;
}

void TPdfCanvas::SetCharacterSpacing(double spacing) {
  if (spacing == charSpacing_) return;
  charSpacing_ = spacing;
  AddLine(PdfFloatToStr(UnitToPoint(spacing)) + " Tc");
}

void TPdfCanvas::SetEnableOutput(bool enable) {
  if (box_.Opened()) box_.RaiseError("Can't modify property when opened", "EnableOutput");
  enableOutput_ = enable;
}

TPdfFont& TPdfCanvas::FindPdfFont() {
  fontInUse_ = &FontResource(font_);
  return *fontInUse_;
}

TPdfFont& TPdfCanvas::FontResource(const TPdfCanvasFont& wanted) {
  // A font used before in this document is found by its key: its id would
  // ask the font service for the family's name again.
  TPdfFont* found = nullptr;
  for (const auto& [key, font] : fontsByKey_)
    if (IsKeyOf(key, wanted, true)) found = font;
  if (!found) {
    const std::string id = TPdfFont::MakeId(wanted);
    if (auto it = fontsById_.find(id); it != fontsById_.end()) {
      found = it->second;
    } else {
      auto font = std::make_unique<TPdfFont>(*this, wanted, static_cast<int>(fonts_.size()));
      found = font.get();
      fonts_.push_back(std::move(font));
      fontsById_[id] = found;
      found->RegisterFont();
    }
    fontsByKey_.emplace_back(FontKey{wanted.Name, wanted.Bold, wanted.Italic, wanted.Charset},
                             found);
  }
  return *found;
}

TPdfFont& TPdfCanvas::FontInCodePage(TPdfFont& font, int codePage) {
  if (codePage == font.CodePage()) return font;
  TPdfCanvasFont other = font_;
  other.Charset = pdfcp::CharsetOfCodePage(codePage);
  return FontResource(other);
}

TPdfFaceMetrics& TPdfCanvas::FindFace() {
  auto known = std::find_if(faces_.begin(), faces_.end(),
                            [&](const auto& face) { return IsCurrentFont(face->key, false); });
  if (known == faces_.end())
    known = faces_.insert(faces_.end(), std::make_unique<MeasuredFace>(MeasuredFace{
                                            KeyOfFont(), TPdfFaceMetrics(FaceOf(font_))}));
  faceInUse_ = known->get();
  return faceInUse_->metrics;
}

bool TPdfCanvas::RightToLeft() {
  const int charset = PdfFont().Charset();
  return charset == 177 || charset == 178;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

// Below this magnitude v x 1000 is exact in an extended float (53 + 10 bits).
constexpr double kExactThousandthsLimit = 1e12;

// The longest number text: the largest double has 309 integer digits.
constexpr std::size_t kMaxNumberText = 320;

char* PutText(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The text of each count of thousandths after the whole part: "" for none,
// else the point and up to three digits, trailing zeros dropped (".5", ".25",
// ".125"). Each fits a fixed slot, so that writing one is a fixed-size copy.
struct DecimalsText {
  char text[4];
  std::size_t size;
};
constexpr std::array<DecimalsText, 1000> kDecimalsTexts = [] {
  std::array<DecimalsText, 1000> texts{};
  for (unsigned n = 1; n < 1000; ++n) {
    DecimalsText& t = texts[n];
    t.text[t.size++] = '.';
    for (unsigned rest = n, unit = 100; rest != 0; rest %= unit, unit /= 10)
      t.text[t.size++] = char('0' + rest / unit);
  }
  return texts;
}();

// v with at most three decimals, its thousandths rounded half to even as the
// library's fixed notation rounds them, trailing zeros dropped. Every text
// and line drawn writes some: the whole part goes through the library's
// integer writer, the decimals are three digits at most.
char* PutThousandths(char* at, double v) {
  // A whole number (most coordinates across the page) is written as it is.
  if (const long long whole = static_cast<long long>(v); static_cast<double>(whole) == v)
    return std::to_chars(at, at + 20, whole).ptr;
  const long long n = std::llrint(static_cast<long double>(v) * 1000.0L);  // one exact product
  if (n < 0) *at++ = '-';
  const unsigned long long all = static_cast<unsigned long long>(n < 0 ? -n : n);
  at = std::to_chars(at, at + 20, all / 1000).ptr;
  const DecimalsText& decimals = kDecimalsTexts[all % 1000];
  std::memcpy(at, decimals.text, sizeof decimals.text);
  return at + decimals.size;
}

// PdfFloatToStr's text written at `at` (at most kMaxNumberText characters);
// returns its end.
char* PutPdfNumber(char* at, double v) {
  if (std::fabs(v) < kExactThousandthsLimit) return PutThousandths(at, v);
  char* end = std::to_chars(at, at + kMaxNumberText, v, std::chars_format::fixed, 3).ptr;
  if (std::string_view(at, static_cast<std::size_t>(end - at)).find('.') !=
      std::string_view::npos) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  if (std::string_view(at, static_cast<std::size_t>(end - at)) == "-0") return PutText(at, "0");
  return end;
}

// The text of each colour component, "c " for c in [0, 1] with at most three
// decimals, made once: every text and shape writes its colour. Each fits a
// fixed slot, so that a colour is three fixed-size copies.
struct ColourComponentTexts {
  struct Text {
    char bytes[8];
    std::size_t size;
  };
  std::array<Text, 256> texts;
  ColourComponentTexts() {
    for (int i = 0; i < 256; ++i) {
      Text& t = texts[std::size_t(i)];
      // "0.502" at most
      t.size = static_cast<std::size_t>(PutThousandths(t.bytes, i / 255.0) - t.bytes);
      t.bytes[t.size++] = ' ';
    }
  }
};

// ColorDef's text written at `at`, which has room for 3 x 8 characters;
// returns its end.
char* PutPdfColour(char* at, TPdfColor color) {
  static const ColourComponentTexts kComponents;
  const TPdfColor rgb = ColorToRGB(color);
  for (int shift : {0, 8, 16}) {
    const ColourComponentTexts::Text& t = kComponents.texts[(rgb >> shift) & 0xFF];
    std::memcpy(at, t.bytes, sizeof t.bytes);
    at += t.size;
  }
  return at;
}

}  // namespace

void TPdfCanvas::PageBuffer::Grow(std::size_t n) {
  // A page of a list holds some ten thousand bytes.
  constexpr std::size_t kFirstRoom = std::size_t{1} << 14;
  bytes_.resize(std::max({kFirstRoom, 2 * bytes_.size(), size_ + n}));
}

void TPdfCanvas::PageBuffer::HandOver(TStreamWorker& worker) {
  worker.StartPrefix(bytes_, size_);
  size_ = 0;
}

char* TPdfCanvas::PutNewBaseline(char* at, double y) {
  if (!(std::fabs(y) < kExactThousandthsLimit)) return PutPdfNumber(at, y);
  static_assert(sizeof baseline_.text > 17, "-999999999999.999");
  baseline_.size = static_cast<std::size_t>(PutThousandths(baseline_.text, y) - baseline_.text);
  baseline_.y = y;
  std::memcpy(at, baseline_.text, sizeof baseline_.text);
  return at + baseline_.size;
}

char* TPdfCanvas::PutNewOriginX(char* at, double x) {
  if (!(std::fabs(x) < kExactThousandthsLimit)) return PutPdfNumber(at, x);
  const std::size_t set = OriginSet(x);
  OriginText& o = origins_[2 * set + nextOriginWay_[set]];
  nextOriginWay_[set] ^= 1;
  static_assert(sizeof o.text > 17, "-999999999999.999");
  o.size = static_cast<std::size_t>(PutThousandths(o.text, x) - o.text);
  o.x = x;
  std::memcpy(at, o.text, sizeof o.text);
  return at + o.size;
}

// The longest text head: "BT", a resource name "/F" and a number, a size, a
// colour, their operators.
std::string TPdfCanvas::TextHead(const TPdfFont& font, int size) {
  char head[kMaxTextHead];
  char* p = PutText(head, "BT\n");
  p = PutText(p, font.ResourceName());
  *p++ = ' ';
  p = std::to_chars(p, p + 12, size).ptr;
  p = PutText(p, " Tf\n");
  p = PutPdfColour(p, font_.Color);
  p = PutText(p, "rg\n");
  return std::string(head, static_cast<std::size_t>(p - head));
}

void TPdfCanvas::AppendPdfFloat(std::string& out, double v) {
  char buf[kMaxNumberText];
  out.append(buf, static_cast<std::size_t>(PutPdfNumber(buf, v) - buf));
}

std::string TPdfCanvas::PdfFloatToStr(double v) {
  std::string s;
  AppendPdfFloat(s, v);
  return s;
}

void TPdfCanvas::AppendColorDef(std::string& out, TPdfColor color) {
  char buf[32];
  out.append(buf, static_cast<std::size_t>(PutPdfColour(buf, color) - buf));
}

std::string TPdfCanvas::ColorDef(TPdfColor color) {
  std::string text;
  text.reserve(24);
  AppendColorDef(text, color);
  return text;
}

std::string TPdfCanvas::Point(double x, double y) const {
  return PdfFloatToStr(UnitToPoint(x)) + " " + PdfFloatToStr(YToPoint(y));
}

// ---------------------------------------------------------------------------
// Drawing

void TPdfCanvas::NotOpened() { box_.RaiseError("Document not opened"); }

std::string TPdfCanvas::AssignBrushAndPen(bool usePen, bool useBrush) {
  const bool fill = useBrush && brush_.Style != bsClear;
  const bool stroke = usePen && pen_.Style != psClear && pen_.Width > 0;
  if (fill) AddLine(ColorDef(brush_.Color) + "rg");
  if (stroke) {
    AddLine(ColorDef(pen_.Color) + "RG");
    AddLine(pen_.Style != psSolid ? "[3 3]0 d" : "[]0 d");
    AddLine(PdfFloatToStr(UnitToPoint(pen_.Width)) + " w");
  }
  return stroke && fill ? "B" : stroke ? "S" : fill ? "f" : "";
}

void TPdfCanvas::MoveTo(int x, int y) {
  if (Skip()) return;
  curX_ = x;
  curY_ = y;
}

void TPdfCanvas::LineTo(int x, int y) {
  if (Skip()) return;
  if (!AssignBrushAndPen(true, false).empty()) {
    AddLine(Point(curX_, curY_) + " m");
    AddLine(Point(x, y) + " l S");
  }
  curX_ = x;
  curY_ = y;
}

void TPdfCanvas::Polygon(const std::vector<std::pair<int, int>>& points) {
  if (Skip()) return;
  if (points.size() < 2) box_.RaiseError("Bad parameters for method", "Polygon");
  const std::string op = AssignBrushAndPen(true, true);
  if (op.empty()) return;
  std::string path = Point(points.front().first, points.front().second) + " m";
  for (std::size_t i = 1; i < points.size(); ++i)
    path += " " + Point(points[i].first, points[i].second) + " l";
  AddLine(path + " " + Point(points.front().first, points.front().second) + " l " + op);
}

void TPdfCanvas::OrderRect(int& x1, int& y1, int& x2, int& y2) {
  if (x1 == x2 || y1 == y2) box_.RaiseError("Bad rectangle definition");
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
}

bool TPdfCanvas::DrawnAsLine(int x1, int y1, int x2, int y2) {
  if (x1 != x2 && y1 != y2) return false;
  if (pen_.Style != psClear) {
    MoveTo(x1, y1);
    LineTo(x2, y2);
  }
  return true;
}

void TPdfCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (Skip() || DrawnAsLine(x1, y1, x2, y2)) return;
  OrderRect(x1, y1, x2, y2);
  const std::string op = AssignBrushAndPen(true, true);
  if (op.empty()) return;
  AddLine(PdfFloatToStr(UnitToPoint(x1)) + " " + PdfFloatToStr(YToPoint(y2)) + " " +
          PdfFloatToStr(UnitToPoint(x2 - x1)) + " " + PdfFloatToStr(UnitToPoint(y2 - y1)) + " re " +
          op);
}

void TPdfCanvas::DrawEllipticCorner(double x0, double y0, double x1, double y1, double x2,
                                    double y2, double x3, double y3, const std::string& op) {
  AddLine(Point(x0, y0) + " m " + Point(x1, y1) + " " + Point(x2, y2) + " " + Point(x3, y3) +
          " c " + op);
}

void TPdfCanvas::RoundRect(int x1, int y1, int x2, int y2, int rx, int ry) {
  if (Skip() || DrawnAsLine(x1, y1, x2, y2)) return;
  OrderRect(x1, y1, x2, y2);
  if (rx > (x2 - x1) / 2.0) rx = (x2 - x1) / 2;
  if (ry > (y2 - y1) / 2.0) ry = (y2 - y1) / 2;
  if (AssignBrushAndPen(true, true).empty()) return;
  const std::string op = brush_.Style == bsClear ? "S" : pen_.Style == psClear ? "f" : "B";
  constexpr double k = 0.5522847498;
  const double dx = Rounded(k * rx), dy = Rounded(k * ry);
  DrawEllipticCorner(x1, y1 + ry, x1, y1 + ry - dy, x1 + rx - dx, y1, x1 + rx, y1, op);
  DrawEllipticCorner(x2 - rx, y1, x2 - rx + dx, y1, x2, y1 + ry - dy, x2, y1 + ry, op);
  DrawEllipticCorner(x2, y2 - ry, x2, y2 - ry + dy, x2 - rx + dx, y2, x2 - rx, y2, op);
  DrawEllipticCorner(x1 + rx, y2, x1 + rx - dx, y2, x1, y2 - ry + dy, x1, y2 - ry, op);
  if (brush_.Style != bsClear) {
    AddLine(Point(x1 + rx, y1) + " m");
    AddLine(Point(x2 - rx, y1) + " l");
    AddLine(Point(x2, y1 + ry) + " l");
    AddLine(Point(x2, y2 - ry) + " l");
    AddLine(Point(x2 - rx, y2) + " l");
    AddLine(Point(x1 + rx, y2) + " l");
    AddLine(Point(x1, y2 - ry) + " l");
    AddLine(Point(x1, y1 + ry) + " l f");
  }
  if (pen_.Style != psClear) {
    const double o = Rounded(0.45 * pen_.Width);
    auto edge = [&](double ax, double ay, double bx, double by) {
      AddLine(Point(ax, ay) + " m");
      AddLine(Point(bx, by) + " l S");
    };
    edge(x1 + rx - o, y1, x2 - rx + o, y1);
    edge(x2, y1 + ry - o, x2, y2 - ry + o);
    edge(x2 - rx + o, y2, x1 + rx - o, y2);
    edge(x1, y2 - ry + o, x1, y1 + ry - o);
  }
}

std::vector<std::string> TPdfCanvas::PageContent() const {
  std::vector<std::string> lines;
  const std::string_view content = content_.View();
  for (std::size_t start = 0, end; start < content.size(); start = end + 1) {
    end = content.find('\n', start);
    lines.emplace_back(content.substr(start, end - start));
  }
  return lines;
}

TPdfImage& TPdfCanvas::NewImage() {
  images_.push_back(std::make_unique<TPdfImage>(*this, static_cast<int>(images_.size())));
  return *images_.back();
}

void TPdfCanvas::Draw(int x, int y, const Picture* picture) {
  StretchDraw(TPdfRect{x, y, x, y}, picture);
}

void TPdfCanvas::StretchDraw(const TPdfRect& rect, const Picture* picture) {
  if (Skip()) return;
  if (!picture) box_.RaiseError("Invalid method call");
  if (picture->Empty()) return;  // nothing to draw
  TPdfImage* image = nullptr;
  if (!ForbidPictureSharing)
    for (auto& candidate : images_)
      if (candidate->SourceHandle() == picture->Handle()) image = candidate.get();
  ForbidPictureSharing = false;
  if (!image) {
    // Encoded before it joins the list, so that a failure leaves no half-made
    // picture behind.
    auto made = std::make_unique<TPdfImage>(*this, static_cast<int>(images_.size()));
    made->Encode(*picture);
    images_.push_back(std::move(made));
    image = images_.back().get();
  }
  StretchDrawPdfImage(rect, *image);
}

void TPdfCanvas::StretchDrawPdfImage(TPdfRect r, TPdfImage& image) {
  if (image.Width() == 0 || image.Height() == 0) return;
  const double upp = box_.UnitsPerPixel();
  if (r.Right == r.Left || r.Bottom == r.Top) {
    r.Right = r.Left + static_cast<int>(Rounded(image.Width() * upp));
    r.Bottom = r.Top + static_cast<int>(Rounded(image.Height() * upp));
  } else if (box_.SmartStretchDraw()) {
    const int rw = r.Right - r.Left, rh = r.Bottom - r.Top;
    const double fx = static_cast<double>(rw) / image.Width();
    const double fy = static_cast<double>(rh) / image.Height();
    int w = rw, h = rh;
    if (fx <= fy) h = static_cast<int>(Rounded(image.Height() * fx));
    else w = static_cast<int>(Rounded(image.Width() * fy));
    switch (HorizontalAlignment) {
      case 0: r.Right = r.Left + w; break;
      case 1: r.Left = r.Right - w; break;
      default: r.Left += static_cast<int>(Rounded((rw - w) / 2.0)); r.Right = r.Left + w;
    }
    switch (VerticalAlignment) {
      case 0: r.Bottom = r.Top + h; break;
      case 1: r.Top = r.Bottom - h; break;
      default: r.Top += static_cast<int>(Rounded((rh - h) / 2.0)); r.Bottom = r.Top + h;
    }
  }
  AddLine("q");
  AddLine(PdfFloatToStr(UnitToPoint(r.Right - r.Left - 1)) + " 0 0 " +
          PdfFloatToStr(UnitToPoint(r.Bottom - r.Top - 1)) + " " +
          PdfFloatToStr(UnitToPoint(r.Left)) + " " + PdfFloatToStr(YToPoint(r.Bottom)) + " cm");
  AddLine("/" + image.Name() + " Do");
  AddLine("Q");
}

// In line in TextOut: most texts of a page come this way.
[[gnu::always_inline]] inline void TPdfCanvas::PutTextObject(TPdfFont& font, double left, int y,
                                                             const std::string& text,
                                                             std::string_view codes) {
  const int size = std::abs(font_.Size);
  const double X = UnitToPoint(left);
  const double Y = YToPoint(y) - size * font.AscentRatio();
  const double c = angle_ != 0 ? std::cos(angle_) : 1, s = angle_ != 0 ? std::sin(angle_) : 0;
  if (textHead_.size == 0) {
    const std::string head = TextHead(font, size);
    std::memcpy(textHead_.text, head.data(), head.size());
    textHead_.size = head.size();
  }
  // Room for the head, six numbers and the string, every byte of it
  // escaped. A page's strings are not encrypted one by one: the whole
  // stream is.
  constexpr std::string_view kShow = ") Tj\nET\n";
  char* const start =
      content_.Room(kMaxTextHead + 6 * (kMaxNumberText + 1) + 8 + 2 * codes.size() + kShow.size());
  std::memcpy(start, textHead_.text, kMaxTextHead);
  char* p = PutTextOrigin(start + textHead_.size, X, Y, c, s);
  *p++ = '(';
  content_.Commit(PutText(font.MarkUsedWriting(p, codes, kPdfStringEscapes), kShow));
  if (font_.Underline || font_.StrikeOut) DrawDecorations(text, font, X, Y, c, s);
}

void TPdfCanvas::TextOut(int x, int y, const std::string& text) {
  if (Skip()) return;
  TPdfFont& font = PdfFont();
  // ASCII is the same in every code page: most texts are written as they are.
  if (font.RtlClass() == 0 && IsAsciiText(text)) return PutTextObject(font, x, y, text, text);
  TextOutEncoded(x, y, text, font);
}

void TPdfCanvas::TextOutEncoded(int x, int y, const std::string& text, TPdfFont& font) {
  std::string converted, laidOut;
  bool inParts = false;
  std::string_view codes = text;
  if (!IsAsciiText(text)) {
    missing_.clear();
    converted = font.Encode(text, &missing_);
    if (!missing_.empty()) inParts = SplitIntoCodePages(text, font);
    codes = converted;
  }
  double left = x;
  if (font.RtlClass() != 0) {
    codes = laidOut = ComputeBiDirectionalLayout(codes, font.RtlClass());
    left -= TextWidth(text);
  }
  if (!inParts) return PutTextObject(font, left, y, text, codes);
  const int size = std::abs(font_.Size);
  const double X = UnitToPoint(left);
  const double Y = YToPoint(y) - size * font.AscentRatio();
  const double c = angle_ != 0 ? std::cos(angle_) : 1, s = angle_ != 0 ? std::sin(angle_) : 0;
  AppendTextInParts(font, size, X, Y, c, s);
  if (font_.Underline || font_.StrikeOut) DrawDecorations(text, font, X, Y, c, s);
}

char* TPdfCanvas::PutTurnedTextOrigin(char* p, double X, double Y, double c, double s) {
  for (double v : {c, s, -s, c}) {
    p = PutPdfNumber(p, v);
    *p++ = ' ';
  }
  p = PutOriginX(p, X);
  *p++ = ' ';
  p = PutBaseline(p, Y);
  return PutText(p, " Tm\n");
}

bool TPdfCanvas::SplitIntoCodePages(const std::string& text, const TPdfFont& font) {
  const bool split = font.TakesOtherCodePages();
  if (split) {
    missing_.clear();
    parts_ = pdfcp::SplitByCodePage(text, font.CodePage(), missing_);
  }
  const std::string pages =
      split ? std::string("any code page") : "code page " + std::to_string(font.CodePage());
  for (char32_t ch : missing_) box_.WarnMissingCharacter(ch, pages, font_.Name);
  return split;
}

void TPdfCanvas::AppendTextInParts(TPdfFont& font, int size, double X, double Y, double c,
                                   double s) {
  // The fonts first: a font met for the first time writes its objects.
  std::vector<TPdfFont*> fonts;
  for (const pdfcp::CodePageRun& part : parts_) {
    fonts.push_back(&FontInCodePage(font, part.codePage));
    fonts.back()->MarkUsed(part.codes);
  }
  // One text object: each part starts where the viewer ended the one before,
  // whatever the angle, by the widths of the fonts it names.
  PageBuffer& out = content_;
  out += TextHead(*fonts.front(), size);
  char origin[6 * (kMaxNumberText + 1) + 8];
  out.append(origin, static_cast<std::size_t>(PutTextOrigin(origin, X, Y, c, s) - origin));
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i > 0) ((out += fonts[i]->ResourceName()) += ' ' + std::to_string(size)) += " Tf\n";
    out += '(';
    AppendStringEscaped(out, ComputeBiDirectionalLayout(parts_[i].codes, fonts[i]->RtlClass()));
    out += ") Tj\n";
  }
  out += "ET\n";
}

void TPdfCanvas::GlyphCodesOfParts() {
  widthCodes_.clear();
  for (const pdfcp::CodePageRun& part : parts_)
    widthCodes_ += TPdfFont::GlyphCodes(part.codes, part.codePage, false);
}

void TPdfCanvas::DrawDecorations(const std::string& text, const TPdfFont& font, double X, double Y,
                                 double c, double s) {
  const double size = std::abs(font_.Size);
  auto decoration = [&](double thickness, double position) {
    const double W = Rounded(UnitToPoint(TextWidth(text)));
    const double P = position * size;
    const double x0 = X - P * s, y0 = Y + P * c;
    AddLine(ColorDef(font_.Color) + "RG");
    AddLine("[]0 d");
    AddLine(PdfFloatToStr(thickness * size) + " w");
    AddLine(PdfFloatToStr(x0) + " " + PdfFloatToStr(y0) + " m " + PdfFloatToStr(x0 + W * c) + " " +
            PdfFloatToStr(y0 + W * s) + " l S");
  };
  if (font_.Underline) decoration(font.UnderlineThickness(), font.UnderlinePosition());
  if (font_.StrikeOut) decoration(font.StrikeOutThickness(), font.StrikeOutPosition());
}

inline int TPdfCanvas::WidthOfMeasure(double pixels, std::size_t count) const {
  return static_cast<int>(Rounded(pixels * box_.UnitsPerPixel() / 10 +
                                  (static_cast<double>(count) - 1) * charSpacing_));
}

int TPdfCanvas::TextWidth(const std::string& text) {
  if (box_.Aborted()) return 1;
  if (!box_.Opened()) box_.RaiseError("Document not opened");
  TPdfFaceMetrics& face = Face();
  // ASCII is its own code-page text and glyph codes in every code page,
  // symbol fonts included: nothing to convert.
  if (IsAsciiText(text))
    return WidthOfMeasure(face.AsciiTextWidth(text, font_.Size * 10.0), text.size());
  return EncodedTextWidth(text, face);
}

int TPdfCanvas::EncodedTextWidth(const std::string& text, TPdfFaceMetrics& face) {
  const int charset = TPdfFont::EffectiveCharset(font_.Charset);
  const int codePage = pdfcp::CodePageOfCharset(charset < 0 ? 0 : charset);
  const bool symbolFace = face.Face().IsSymbol();
  missing_.clear();
  const std::string codes = pdfcp::FromUtf8(text, codePage, &missing_);
  // Measured as drawn: in parts when the text goes in other code pages.
  if (!missing_.empty() &&
      TPdfFont::TakesOtherCodePages(charset, box_.IsSymbolicFont(font_.Name), symbolFace)) {
    missing_.clear();
    parts_ = pdfcp::SplitByCodePage(text, codePage, missing_);
    GlyphCodesOfParts();
  } else {
    widthCodes_ = TPdfFont::GlyphCodes(codes, codePage, symbolFace);
  }
  return WidthOfMeasure(face.Face().TextWidth(widthCodes_, font_.Size * 10.0), widthCodes_.size());
}

int TPdfCanvas::TextWidthBound(std::string_view text) {
  if (box_.Aborted() || !box_.Opened() || !IsPrintableAscii(text)) return -1;
  const double pixels = Face().AsciiWidthBound(text.size(), font_.Size * 10.0);
  if (pixels < 0) return -1;
  // TextWidth's expression over a sum at least the text's: each step keeps
  // the order (products by the same factors, the same addend, lrint).
  return static_cast<int>(Rounded(pixels * box_.UnitsPerPixel() / 10 +
                                  (static_cast<double>(text.size()) - 1) * charSpacing_));
}

int TPdfCanvas::TextHeight(std::string_view) {
  if (box_.Aborted()) return 1;
  if (!box_.Opened()) box_.RaiseError("Document not opened");
  return static_cast<int>(Rounded(Face().Height(font_.Size * 100.0) * box_.UnitsPerPixel() / 100));
}

double TPdfCanvas::FontAscentRatio() {
  const double scale = 72000.0 / ScreenResolution() / 100;
  return Face().Face().GetTextMetrics(100).ascent * scale / 1000;
}

int TPdfCanvas::CharacterHeight() {
  return static_cast<int>(Rounded(std::abs(font_.Size) * FontAscentRatio() / box_.PointsPerUnit()));
}

void TPdfCanvas::SetLink(int x1, int y1, int x2, int y2, const std::string& link) {
  const int n = BeginDic();
  WriteFile("/Type/Annot");
  WriteFile("/Subtype/Link");
  WriteFile("/Rect[" + Point(x1, y1) + " " + Point(x2, y2) + "]");
  WriteFile("/Border [0 0 0]");
  WriteFile("/H/I");
  WriteFile("/A <<");
  for (const std::string& line : EncodeLinkAction(link, n)) WriteFile(line);
  WriteFile(">>");
  EndDic();
  annotations_.push_back(n);
}

void TPdfCanvas::WriteLink(int x, int y, const std::string& link, const std::string& text) {
  TextOut(x, y, text);
  SetLink(x, y, x + TextWidth(text), y + TextHeight(text), link);
}

}  // namespace qy
