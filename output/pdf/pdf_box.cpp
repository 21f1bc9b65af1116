/*
 * Runs a PDF document from its settings to a finished or deleted file. Properties are set while
 * the box is closed; BeginDoc then picks the stream, derives the encryption values and starts the
 * first page, NewPage has the canvas write one page and start the next, and EndDoc closes the
 * file. Errors go through RaiseError, which aborts an open document before it throws, so a refused
 * call in mid-document also costs the file. The state shared by these steps is opened_, aborted_,
 * pageCount_ and the stream pointers.
 */
#include "output/pdf/pdf_box.h"

#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "lib/worklog.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_crypto.h"
#include "platform/app_info.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/utf8.h"

// POSIX leaves this declaration to the program. It must stand outside namespace qy, or it would
// name a different variable and fail to link.
extern char** environ;

namespace qy {

// The position is the paper number: DefaultPaper returns 1, 5 and 9 for Letter, Legal and A4, so
// entries can't be moved or inserted in between. Entry 0 stands for a size set by hand. Some names
// occur twice, such as B4 at 12 and 33.
const TPdfBox::PaperEntry TPdfBox::kPapers[kPaperCount] = {
    {"Custom", 0, 0},
    {"Letter", 2159, 2794},
    {"LetterSmall", 2159, 2794},
    {"Tabloid", 2794, 4318},
    {"Ledger", 4318, 2794},
    {"Legal", 2159, 3556},
    {"Statement", 1270, 2159},
    {"Executive", 1842, 2667},
    {"A3", 2970, 4200},
    {"A4", 2100, 2970},
    {"A4 Small", 2100, 2970},
    {"A5", 1480, 2100},
    {"B4", 2500, 3540},
    {"B5", 1820, 2570},
    {"Folio", 2159, 3302},
    {"Quarto", 2150, 2750},
    {"10 x 14 in", 2540, 3556},
    {"11 x 17 in", 2794, 4318},
    {"Note", 2159, 2794},
    {"Envelope #9", 984, 2254},
    {"Envelope #10", 1048, 2413},
    {"Envelope #11", 1043, 2635},
    {"Envelope #12", 1207, 2794},
    {"Envelope #14", 1270, 2921},
    {"C size sheet", 4318, 5588},
    {"D size sheet", 5588, 8636},
    {"E size sheet", 8636, 11176},
    {"DL", 1100, 2200},
    {"C5", 1620, 2290},
    {"C3", 3240, 4580},
    {"C4", 2290, 3240},
    {"C6", 1140, 1620},
    {"C65", 1140, 2290},
    {"B4", 2500, 3530},
    {"B5", 1760, 2500},
    {"B6", 1760, 1250},
    {"Envelope Italy", 1100, 2300},
    {"Monarch", 984, 1905},
    {"Envelope Personal", 921, 1651},
    {"US Standard Fanfold", 3778, 2794},
    {"German Standard Fanfold", 2159, 3048},
    {"German Legal Fanfold", 2159, 3302},
};

namespace {

constexpr char kPadding[] =
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A";
// The length is given because the bytes include a zero; a view made from the pointer alone would
// stop after 9 bytes.
const std::string_view kPaddingBytes(kPadding, 32);

// The paper of the user's locale: its paper size when the locale tells it,
// otherwise by country (the United States and Canada use Letter).
int DefaultPaper() {
  // Fails when the locale named by the environment is not installed; the variables are then read
  // directly.
  if (locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr))) {
    // For the paper items glibc returns the number itself, in millimetres, in place of a string
    // pointer, so the result is cast and must not be dereferenced.
    const auto height =
        static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
    const auto width =
        static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
    freelocale(loc);
    if (width == 216 && height == 279) return 1;
    if (width == 216 && height == 356) return 5;
    if (width == 210 && height == 297) return 9;
  }
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_PAPER", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  // "fr_CA.UTF-8" gives "CA" and so Letter; "C" has no underscore, gives an empty country and so
  // A4.
  const auto under = locale.find('_');
  const std::string country = under == std::string::npos ? "" : locale.substr(under + 1, 2);
  return country == "US" || country == "CA" ? 1 : 9;
}

// The name goes to xdg-open as one argument with no shell between, so blanks and quotes in it need
// no escaping. Waiting for the child keeps it from staying behind as a zombie; a failed start is
// ignored.
void OpenWithDesktop(const std::string& file) {
  const char* argv[] = {"xdg-open", file.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) ==
      0)
    waitpid(pid, nullptr, 0);
}

}  // namespace

// The order matters: Clear and SetLengthUnit use the canvas, and SetPaperSize needs the paper
// factor and orientation set before it.
TPdfBox::TPdfBox() : ShellOpener(OpenWithDesktop) {
  canvas_ = std::make_unique<TPdfCanvas>(*this);
  symbolicFonts_ = {"Symbol", "Webdings", "Wingdings"};
  Clear();
  imageCompressMode_ = cpJpeg;
  jpegQuality_ = 90;
  SetLengthUnit(luTenth);
  orientation_ = poPortrait;
  pageCount_ = 0;
  SetPaperSize(DefaultPaper());
  title_.clear();
  smartStretchDraw_ = true;
  nonEmbeddedFonts_ = {"Arial", "Courier New", "Symbol", "Times New Roman"};
}

// A document still open is abandoned and its own file deleted. Abort may throw, for instance from
// an OnAbort handler, and an exception leaving a destructor would end the program.
TPdfBox::~TPdfBox() {
  try {
    Abort();
  } catch (...) {
  }
}

// Not a harmless refusal: RaiseError aborts the open document, so a late setter call discards what
// was written.
void TPdfBox::CheckClosed(const char* property) {
  if (opened_) RaiseError("Can't modify property when opened", property);
}

void TPdfBox::SetAuthor(const std::string& v) {
  CheckClosed("Author");
  author_ = v;
}
void TPdfBox::SetEmbedFonts(bool v) {
  CheckClosed("EmbedFonts");
  embedFonts_ = v;
}
void TPdfBox::SetFileName(const std::string& v) {
  CheckClosed("FileName");
  fileName_ = v;
}
void TPdfBox::SetKeywords(const std::string& v) {
  CheckClosed("Keywords");
  keywords_ = v;
}
void TPdfBox::SetProducer(const std::string& v) {
  CheckClosed("Producer");
  producer_ = v;
}
void TPdfBox::SetSubject(const std::string& v) {
  CheckClosed("Subject");
  subject_ = v;
}
void TPdfBox::SetTitle(const std::string& v) {
  CheckClosed("Title");
  title_ = v;
}

void TPdfBox::SetJpegQuality(int v) {
  if (v < 1 || v > 100) RaiseError("Invalid value for property", "JpegQuality");
  jpegQuality_ = v;
}

void TPdfBox::SetLengthUnit(TLengthUnit v) {
  CheckClosed("LengthUnit");
  const double resolution = canvas_->ScreenResolution();
  if (v == luTenth) {
    pointsPerUnit_ = 72.0 / 254;
    unitsPerPixel_ = 254.0 / resolution;
    paperFactor_ = 1;
  } else {
    pointsPerUnit_ = 1;
    unitsPerPixel_ = 72.0 / resolution;
    paperFactor_ = 72.0 / 254;
  }
  // Converts the current page size too, while lengthUnit_ still holds the old unit. Rounding makes
  // a round trip inexact: 2100 tenths become 595 points, and those become 2099 tenths.
  if (v != lengthUnit_) {
    const double f = v == luPoint ? 72.0 / 254 : 254.0 / 72;
    pageWidth_ = static_cast<int>(Rounded(pageWidth_ * f));
    pageHeight_ = static_cast<int>(Rounded(pageHeight_ * f));
  }
  lengthUnit_ = v;
}

void TPdfBox::SetOrientation(TPrinterOrientation v) {
  CheckClosed("Orientation (use NewSection method)");
  // Swapping on a change alone lets the same orientation be set twice without turning the page
  // back.
  if (v != orientation_) std::swap(pageWidth_, pageHeight_);
  orientation_ = v;
}

void TPdfBox::SetPageHeight(int v) {
  CheckClosed("PageHeight (use NewSection method)");
  pageHeight_ = v;
  // A side set by hand no longer matches a listed paper, so the paper becomes entry 0, "Custom".
  paperIndex_ = 0;
  paperSizeName_ = kPapers[0].name;
}

void TPdfBox::SetPageWidth(int v) {
  CheckClosed("PageWidth (use NewSection method)");
  pageWidth_ = v;
  paperIndex_ = 0;
  paperSizeName_ = kPapers[0].name;
}

void TPdfBox::SetPaperSize(int index) {
  CheckClosed("PaperSize (use NewSection method)");
  if (index < 0 || index >= kPaperCount) RaiseError("Invalid property value", "PaperSize");
  paperIndex_ = index;
  paperSizeName_ = kPapers[index].name;
  // A4 in points is 2100 x 72 / 254 = 595.28 by 841.89 before rounding. Index 0 gives a page of 0
  // x 0, which BeginDoc refuses until both sides are set.
  pageWidth_ = static_cast<int>(Rounded(kPapers[index].width * paperFactor_));
  pageHeight_ = static_cast<int>(Rounded(kPapers[index].height * paperFactor_));
  if (orientation_ == poLandscape) std::swap(pageWidth_, pageHeight_);
}

void TPdfBox::SetPaperSizeName(const std::string& v) {
  CheckClosed("PaperSizeName (use NewSection method)");
  // Starts at 1, so "Custom" can't be chosen by name. The first match wins: "B4" gives 12, and 33
  // can be reached by number alone.
  for (int i = 1; i < kPaperCount; ++i)
    if (nocase::Equal(v, kPapers[i].name)) {
      SetPaperSize(i);
      return;
    }
  RaiseError("Invalid property value", "PaperSizeName");
}

void TPdfBox::SetOwnerPassword(const std::string& password) {
  if (opened_) RaiseError("Can't invoke this method when printing", "SetOwnerPassword");
  ownerPassword_ = password;
}

// The four permissions take effect only if a user or owner password is set; without one
// ComputeSecurityInfos returns before using them.
void TPdfBox::SetUserPassword(const std::string& password, bool print, bool copy, bool annotate,
                              bool modify) {
  if (opened_) RaiseError("Can't invoke this method when printing", "SetUserPassword");
  userPassword_ = password;
  canPrint_ = print;
  canCopy_ = copy;
  canAnnotate_ = annotate;
  canModify_ = modify;
}

bool TPdfBox::IsSymbolicFont(const std::string& name) const {
  return std::any_of(symbolicFonts_.begin(), symbolicFonts_.end(),
                     [&](const std::string& s) { return nocase::Equal(s, name); });
}

bool TPdfBox::IsNonEmbeddedFont(const std::string& name) const {
  return std::any_of(nonEmbeddedFonts_.begin(), nonEmbeddedFonts_.end(),
                     [&](const std::string& s) { return nocase::Equal(s, name); });
}

void TPdfBox::WarnMissingCharacter(char32_t ch, const std::string& pages,
                                   const std::string& fontName) {
  // Once a document: a report may print the same name on every row.
  if (!warnedCharacters_.insert(ch).second) return;
  // Room enough for the longest result, "U+" with eight digits and the closing zero; short codes
  // are padded, as in U+00E9.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  std::string character;
  utf8::Append(character, ch);
  std::string text = "PDF: character " + std::string(code) + " \"" + character + "\" is not in " +
                     pages + " of font " + fontName + "; written as \"?\"";
  LogInfo(text);
  warnings_.push_back(std::move(text));
}

void TPdfBox::BeginDoc() {
  if (opened_) RaiseError("PDF document already open");
  if (pageHeight_ == 0) RaiseError("Invalid property value", "PageHeight");
  if (pageWidth_ == 0) RaiseError("Invalid property value", "PageWidth");
  aborted_ = false;
  warnings_.clear();
  warnedCharacters_.clear();
  if (assignedStream_) {
    stream_ = assignedStream_;
  } else {
    // The completed name is stored back in fileName_. A bare name lands in the program's folder,
    // not the current one; a name with a folder is kept as it is.
    if (fileName_.empty()) fileName_ = "File.pdf";
    if (paths::FolderOf(fileName_).empty())
      fileName_ = paths::Join(paths::FolderOf(ProgramFileName()), fileName_);
    std::error_code ec;
    if (std::filesystem::exists(fileName_, ec)) {
      std::filesystem::remove(fileName_, ec);
      if (ec) RaiseError("File locked", fileName_);
    }
    // Kept in a local until the open has succeeded, so a failure leaves no stream in the box.
    auto file = std::make_unique<std::ofstream>(fileName_, std::ios::binary | std::ios::trunc);
    if (!*file) RaiseError("Can't open file", fileName_);
    ownStream_ = std::move(file);
    stream_ = ownStream_.get();
  }
  // From here on an error makes Abort close and delete the new file; the checks above run while
  // Abort still does nothing.
  opened_ = true;
  ComputeSecurityInfos();
  canvas_->Open();
  savedOrientation_ = orientation_;
  pageCount_ = 0;
  if (OnStart) OnStart(*this);
  // If OnStart aborted the document, aborted_ makes this call return at once.
  NewPage();
}

// After an abort this does nothing until the next BeginDoc, so a caller's page loop may run on. On
// the first page there is nothing to write yet.
void TPdfBox::NewPage() {
  if (aborted_) return;
  if (pageCount_ > 0) canvas_->WritePage();
  canvas_->InitPage();
}

void TPdfBox::NewPageDimensions(int width, int height, bool samePage) {
  if (aborted_) return;
  if (pageCount_ > 0) {
    // The current page is not written; its number is given back before InitPage starts over with
    // the new size.
    if (samePage) --pageCount_;
    else canvas_->WritePage();
  }
  pageWidth_ = width;
  pageHeight_ = height;
  canvas_->InitPage();
}

void TPdfBox::CloseOwnStream() {
  if (!ownStream_) return;
  // Flushed explicitly because a write error found while the stream is destroyed would go
  // unreported.
  if (!ownStream_->flush()) RaiseError("File write error, or disk full");
  ownStream_.reset();
}

void TPdfBox::RestoreOrientation() {
  if (orientation_ != savedOrientation_) {
    std::swap(pageWidth_, pageHeight_);
    orientation_ = savedOrientation_;
  }
}

void TPdfBox::EndDoc() {
  if (!opened_) return;
  canvas_->Close();
  // Noted now, since CloseOwnStream resets the pointer; a document written to a caller's stream is
  // not shown.
  const bool own = ownStream_ != nullptr;
  CloseOwnStream();
  if (OnEnd) OnEnd(*this);
  Clear();
  RestoreOrientation();
  if (wantShow_ && canvas_->EnableOutput() && own) ShowDoc();
}

void TPdfBox::Abort() {
  if (!opened_) return;
  if (ownStream_) {
    // The handler below runs with the stream gone and Aborted() true, but with Opened() still true
    // until Clear.
    ownStream_.reset();  // closes the file
    std::error_code ec;
    std::filesystem::remove(fileName_, ec);
  }
  stream_ = nullptr;
  aborted_ = true;
  if (OnAbort) OnAbort(*this);
  Clear();
  RestoreOrientation();
}

// Drops what belongs to one document, passwords and permissions included; title, paper and other
// properties stay for the next. It doesn't close ownStream_, so EndDoc and Abort do that first.
void TPdfBox::Clear() {
  ownerPassword_.clear();
  userPassword_.clear();
  o_.clear();
  u_.clear();
  canPrint_ = true;
  canModify_ = canCopy_ = canAnnotate_ = false;
  p_ = 0;
  documentKey_.clear();
  canvas_->Clear();
  stream_ = nullptr;
  opened_ = false;
}

void TPdfBox::ShowDoc() {
  std::error_code ec;
  if (!std::filesystem::exists(fileName_, ec)) RaiseError("File not found", fileName_);
  if (ShellOpener) ShellOpener(fileName_);
}

void TPdfBox::RaiseError(const std::string& message, const std::string& detail) {
  // The text is made first: the detail is often a member of a font or page
  // that aborting the document frees.
  EPdfError error(detail.empty() ? message : message + ": " + detail);
  // An error from the abort itself is swallowed so that the caller gets the original one.
  try {
    Abort();
  } catch (...) {
  }
  throw error;
}

std::string TPdfBox::PadOrTruncatePassword(const std::string& password) {
  // Passwords of the standard handler are single-byte text.
  std::string bytes = pdfcp::FromUtf8(password, 1252).substr(0, 32);
  bytes += kPaddingBytes;
  return bytes.substr(0, 32);
}

std::string TPdfBox::EncryptShortString(std::string_view data, std::string_view key) {
  return pdfcrypto::Rc4(key, data);
}

std::string TPdfBox::ObjectEncryptionKey(int objectNumber) const {
  // The 5 key bytes, the object number in 3 bytes, lowest first, and 2 zero bytes for generation
  // 0. Object 300 adds 2C 01 00 00 00.
  std::string input = documentKey_;
  input += static_cast<char>(objectNumber & 0xFF);
  input += static_cast<char>((objectNumber >> 8) & 0xFF);
  input += static_cast<char>((objectNumber >> 16) & 0xFF);
  input += std::string(2, '\0');
  return Md5(input).substr(0, 10);
}

void TPdfBox::ComputeSecurityInfos() {
  // The file identifier: the date and time as digits, then the letters found
  // at every third place of the file name.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Local time as a count of days; times 10000, one step of the identifier is 8.64 seconds.
  const double days = (static_cast<double>(now) + local.tm_gmtoff) / 86400.0 + 25569.0;
  fileId_ = std::to_string(static_cast<long long>(std::llrint(days * 10000)));
  const std::u32string name = pdfcp::DecodeUtf8(fileName_);
  // "out/a.pdf" yields "tf": places 2, 5 and 8 hold t, a dot and f, and the dot is skipped.
  for (std::size_t i = 2; i < name.size(); i += 3) {
    const char32_t c = name[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) fileId_ += static_cast<char>(c);
  }

  documentKey_.clear();
  // The empty key left here is what makes Encrypted() false; the identifier above is made either
  // way.
  if (ownerPassword_.empty() && userPassword_.empty()) return;
  if (ownerPassword_.empty()) ownerPassword_ = userPassword_;
  // With printing alone allowed this gives 0xFFFFFFC4, that is -60 as the signed number P()
  // returns.
  std::uint32_t bits = 0xFFFFFFC0u;
  if (canPrint_) bits |= 4;
  if (canModify_) bits |= 8;
  if (canCopy_) bits |= 16;
  if (canAnnotate_) bits |= 32;
  p_ = static_cast<std::int32_t>(bits);
  const std::string user = PadOrTruncatePassword(userPassword_);
  o_ = pdfcrypto::Rc4(Md5(PadOrTruncatePassword(ownerPassword_)).substr(0, 5), user);
  // A reader repeats this hash to get the key, so the order of the parts and the low-byte-first
  // permissions are fixed, and the file must carry the same identifier, O and P. For 0xFFFFFFC4
  // the bytes are C4 FF FF FF.
  std::string input = user + o_;
  for (int i = 0; i < 4; ++i) input += static_cast<char>((bits >> (8 * i)) & 0xFF);
  input += fileId_;
  documentKey_ = Md5(input).substr(0, 5);
  u_ = pdfcrypto::Rc4(documentKey_, kPaddingBytes);
}

}  // namespace qy
