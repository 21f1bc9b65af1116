/*
 * Turns a canvas font into the objects of a PDF TrueType font with one-byte codes. The constructor
 * settles the character set, the ids and the resource name; RegisterFont then opens the face,
 * takes its metrics and reserves the font object's number. Encode turns UTF-8 text into code page
 * bytes, and GlyphCodes turns such bytes into the characters used for the widths and the subset
 * alike. WriteFonts must come after RegisterFont and after the used_ flags are complete, because
 * it cuts the font files by them. The right-to-left flags are shared by the whole process under a
 * lock.
 */
#include "output/pdf/pdf_font.h"

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_codepage.h"
#include "output/pdf/pdf_filters.h"
#include "output/pdf/pdf_font_subset.h"

namespace qy {

namespace {

// The glyph names of each character set's codes that differ from
// WinAnsiEncoding (Adobe glyph list names; the codes of the Windows code page).
// A character without a name of its own in that list, or whose name also
// stands for another character there (Delta, Omega, mu), is named "uni" + its
// code, so that viewers draw and extract that very character.
const std::map<int, std::vector<std::string>>& DifferenceTables() {
  // The key is the character set. A line starts with a code, and its names take that code and the
  // ones after it: "184/Epsilontonos/Etatonos/Iotatonos" names 184, 185 and 186, so a name left
  // out shifts the rest of its line. The lines are written as they stand into the /Differences
  // array, and those of 177 and 178 are also parsed by AssignRTLChars, which needs digits directly
  // followed by a slash.
  static const std::map<int, std::vector<std::string>> tables = {
      {161,
       {
           "161/dieresistonos/Alphatonos",
           "175/afii00208",
           "180/tonos",
           "184/Epsilontonos/Etatonos/Iotatonos",
           "188/Omicrontonos",
           "190/Upsilontonos/Omegatonos/iotadieresistonos/Alpha/Beta/Gamma/uni0394/Epsilon/Zeta/"
           "Eta/Theta/Iota/Kappa/Lambda/Mu/Nu/Xi/Omicron/Pi/Rho",
           "211/Sigma/Tau/Upsilon/Phi/Chi/Psi/uni03A9/Iotadieresis/Upsilondieresis/alphatonos/"
           "epsilontonos/etatonos/iotatonos/upsilondieresistonos",
           "225/alpha/beta/gamma/delta/epsilon/zeta/eta/theta/iota/kappa/lambda/uni03BC/nu/xi/"
           "omicron/pi/rho/sigma1/sigma/tau/upsilon/phi/chi/psi/omega",
           "250/iotadieresis/upsilondieresis/omicrontonos/upsilontonos/omegatonos",
       }},
      {162,
       {
           "208/Gbreve",
           "221/Idotaccent/Scedilla",
           "240/gbreve",
           "253/dotlessi/scedilla",
       }},
      {177,
       {
           "164/afii57636",
           "170/multiply",
           "186/divide",
           "192/afii57799/afii57801/afii57800/afii57802/afii57793/afii57794/afii57795/afii57798/"
           "afii57797/afii57806",
           "203/afii57796/afii57807/afii57839/afii57645/afii57841/afii57842/afii57804/afii57803/"
           "afii57658/afii57716/afii57717/afii57718/uni05F3/uni05F4",
           "224/afii57664/afii57665/afii57666/afii57667/afii57668/afii57669/afii57670/afii57671/"
           "afii57672/afii57673/afii57674",
           "235/afii57675/afii57676/afii57677/afii57678/afii57679/afii57680/afii57681/afii57682/"
           "afii57683/afii57684/afii57685/afii57686/afii57687/afii57688/afii57689/afii57690",
           "253/afii299/afii300",
       }},
      {178,
       {
           "129/afii57506",
           "138/afii57511",
           "141/afii57507/afii57508/afii57512/afii57509",
           "152/uni06A9",
           "154/afii57513",
           "157/afii61664/afii301/afii57514",
           "161/afii57388",
           "170/uni06BE",
           "186/afii57403",
           "191/afii57407/uni06C1/afii57409/afii57410/afii57411/afii57412/afii57413/afii57414/"
           "afii57415/afii57416/afii57417/afii57418",
           "203/afii57419/afii57420/afii57421/afii57422/afii57423/afii57424/afii57425/afii57426/"
           "afii57427/afii57428/afii57429/afii57430",
           "216/afii57431/afii57432/afii57433/afii57434/afii57440/afii57441/afii57442/afii57443",
           "225/afii57444",
           "227/afii57445/afii57446/afii57470/afii57448",
           "236/afii57449/afii57450",
           "240/afii57451/afii57452/afii57453/afii57454",
           "245/afii57455/afii57456",
           "248/afii57457",
           "250/afii57458",
           "253/afii299/afii300/afii57519",
       }},
      {186,
       {
           "141/dieresis/caron/cedilla",
           "157/macron/ogonek",
           "168/Oslash",
           "170/Rcommaaccent",
           "175/AE",
           "184/oslash",
           "186/rcommaaccent",
           "191/ae/Aogonek/Iogonek/Amacron/Cacute",
           "198/Eogonek",
           "199/Emacron/Ccaron",
           "202/Zacute/Edotaccent/Gcommaaccent/Kcommaaccent/Imacron/Lcommaaccent/Scaron/Nacute/"
           "Ncommaaccent",
           "212/Omacron",
           "216/Uogonek/Lslash/Sacute/Umacron",
           "221/Zdotaccent/Zcaron",
           "224/aogonek/iogonek/amacron/cacute",
           "230/eogonek/emacron/ccaron",
           "234/zacute/edotaccent/gcommaaccent/kcommaaccent/imacron/lcommaaccent/scaron/nacute/"
           "ncommaaccent",
           "244/omacron",
           "248/uogonek/lslash/sacute/umacron",
           "253/zdotaccent/zcaron/dotaccent",
       }},
      {204,
       {
           "128/afii10051/afii10052",
           "131/afii10100",
           "136/Euro",
           "138/afii10058",
           "140/afii10059/afii10061/afii10060/afii10145/afii10099",
           "154/afii10106",
           "156/afii10107/afii10109/afii10108/afii10193",
           "161/afii10062/afii10110/afii10057",
           "165/afii10050",
           "168/afii10023",
           "170/afii10053",
           "175/afii10056",
           "178/afii10055/afii10103/afii10098",
           "184/afii10071/afii61352/afii10101",
           "188/afii10105/afii10054/afii10102/afii10104/afii10017/afii10018/afii10019/afii10020/"
           "afii10021/afii10022/afii10024/afii10025",
           "200/afii10026/afii10027/afii10028/afii10029/afii10030/afii10031/afii10032/afii10033/"
           "afii10034/afii10035",
           "210/afii10036/afii10037/afii10038/afii10039/afii10040/afii10041/afii10042/afii10043/"
           "afii10044/afii10045",
           "220/afii10046/afii10047/afii10048/afii10049/afii10065/afii10066/afii10067/afii10068/"
           "afii10069/afii10070",
           "230/afii10072/afii10073/afii10074/afii10075/afii10076/afii10077/afii10078/afii10079/"
           "afii10080/afii10081",
           "240/afii10082/afii10083/afii10084/afii10085/afii10086/afii10087/afii10088/afii10089/"
           "afii10090/afii10091",
           "250/afii10092/afii10093/afii10094/afii10095/afii10096/afii10097",
       }},
      {238,
       {
           "140/Sacute/Tcaron",
           "143/Zacute",
           "156/sacute/tcaron",
           "159/zacute",
           "161/caron/breve/Lslash",
           "165/Aogonek",
           "170/Scedilla",
           "175/Zdotaccent",
           "178/ogonek/lslash",
           "185/aogonek/scedilla",
           "188/Lcaron/hungarumlaut/lcaron/zdotaccent/Racute",
           "195/Abreve",
           "197/Lacute/Cacute",
           "200/Ccaron",
           "202/Eogonek",
           "204/Ecaron",
           "207/Dcaron/Dcroat/Nacute/Ncaron",
           "213/Ohungarumlaut",
           "216/Rcaron/Uring",
           "219/Uhungarumlaut",
           "222/Tcedilla",
           "224/racute",
           "227/abreve",
           "229/lacute/cacute",
           "232/ccaron",
           "234/eogonek",
           "236/ecaron",
           "239/dcaron/dcroat/nacute/ncaron",
           "245/ohungarumlaut",
           "248/rcaron/uring",
           "251/uhungarumlaut",
           "254/tcedilla/dotaccent",
       }},
  };
  return tables;
}

// Right-to-left flags, one table per class, filled once for the process.
struct RtlTables {
  std::mutex lock;
  // The first index is what RtlClassOf returns. Row 0 belongs to the character sets without
  // right-to-left letters, and AssignCharset leaves it false.
  bool flags[3][256] = {};
  bool filled[3] = {};
};

RtlTables& Rtl() {
  static RtlTables tables;
  return tables;
}

}  // namespace

const std::vector<std::string>& TPdfFont::Differences(int charset) {
  // Gives a character set without a table, such as 0, something lasting to refer to. WriteFontDesc
  // takes the empty list as the sign that plain WinAnsiEncoding is enough.
  static const std::vector<std::string> none;
  const auto& tables = DifferenceTables();
  auto it = tables.find(charset);
  return it == tables.end() ? none : it->second;
}

int TPdfFont::EffectiveCharset(int charset) {
  if (charset == kDefaultCharset) return pdfcp::CharsetOfCodePage(pdfcp::AnsiCodePage());
  switch (charset) {
    case 0:
    case 161:
    case 162:
    case 177:
    case 178:
    case 186:
    case 204:
    case 238: return charset;
    // AssignCharset turns this -1 into the "not supported" error.
    default: return -1;
  }
}

int TPdfFont::RtlClassOf(int charset) { return charset == 177 ? 2 : charset == 178 ? 1 : 0; }

// Flags each code that the lines name. It takes no lock: AssignCharset already holds the mutex,
// which cannot be locked twice by one thread. It sets flags but clears none, so the caller empties
// the row first.
void TPdfFont::AssignRTLChars(int rtlClass, const std::vector<std::string>& lines) {
  RtlTables& t = Rtl();
  for (const std::string& line : lines) {
    const auto slash = line.find('/');
    if (slash == std::string::npos || slash == 0)
      throw std::invalid_argument("TPdfFont.AssignRTLChars");
    int code = 0;
    for (std::size_t i = 0; i < slash; ++i) {
      if (line[i] < '0' || line[i] > '9') throw std::invalid_argument("TPdfFont.AssignRTLChars");
      code = code * 10 + (line[i] - '0');
    }
    // Each slash stands for one name and moves the code on by one: "250/afii57458" flags 250, and
    // "236/afii57449/afii57450" flags 236 and 237. Codes above 255 are passed over, as the row
    // ends there.
    for (std::size_t i = slash; i != std::string::npos; i = line.find('/', i + 1), ++code)
      if (code < 256) t.flags[rtlClass][code] = true;
  }
}

// The class must be 0, 1 or 2, as it is used as an index unchecked. A row reads as false until a
// font of its character set has been constructed, since AssignCharset is what fills it.
bool TPdfFont::IsRtlChar(int rtlClass, unsigned char code) {
  RtlTables& t = Rtl();
  std::lock_guard<std::mutex> g(t.lock);
  return t.flags[rtlClass][code];
}

std::string TPdfFont::EncodeSpaces(const std::string& name) {
  // Blanks and every other character a name cannot hold as it stands.
  return TPdfCanvas::EncodeName(name);
}

std::string TPdfFont::MakePdfFontId(const TPdfCanvasFont& font) {
  // The service's own spelling of the family comes first, so that names it lists alike share one
  // id; a family it does not list keeps the name the program gave.
  std::string name = fonts::FontService::Instance().ListedFamilyName(font.Name);
  if (name.empty()) name = font.Name;
  if (font.Bold && font.Italic) name += ",BoldItalic";
  else if (font.Bold) name += ",Bold";
  else if (font.Italic) name += ",Italic";
  return name;
}

std::string TPdfFont::MakeId(const TPdfCanvasFont& font) {
  // The character set is the one asked for, not the effective one. A bold Arial with character set
  // 204 gives "Arial,Bold|204", provided the family is listed under that name. A font that asks
  // for the default set therefore has another id than one that names the same set outright.
  return MakePdfFontId(font) + "|" + std::to_string(font.Charset);
}

TPdfFont::TPdfFont(TPdfCanvas& canvas, const TPdfCanvasFont& font, int position)
    : canvas_(canvas), font_(font), name_(font.Name) {
  symbolic_ = canvas_.Box().IsSymbolicFont(name_);
  AssignCharset();
  id_ = MakeId(font_);
  baseFont_ = MakePdfFontId(font_);
  // The slash is part of the name, so the third position gives "/F3" and WriteFontDesc puts it
  // straight after "/Name".
  resourceName_ = "/F" + std::to_string(position);
}

void TPdfFont::AssignCharset() {
  charset_ = EffectiveCharset(font_.Charset);
  if (charset_ < 0) canvas_.Box().RaiseError("Font character set not supported", name_);
  rtlClass_ = RtlClassOf(charset_);
  if (rtlClass_ != 0) {
    RtlTables& t = Rtl();
    std::lock_guard<std::mutex> g(t.lock);
    // The row is filled by the first font of its class. The lock is held throughout, so IsRtlChar
    // in another thread cannot see a half-filled row. The row is cleared before filling and marked
    // as filled last, so that flags left by a failed attempt do not count.
    if (!t.filled[rtlClass_]) {
      std::fill(std::begin(t.flags[rtlClass_]), std::end(t.flags[rtlClass_]), false);
      try {
        AssignRTLChars(rtlClass_, Differences(charset_));
      } catch (const std::invalid_argument&) {
        canvas_.Box().RaiseError("Internal error", "TPdfFont.AssignRTLChars");
      }
      t.filled[rtlClass_] = true;
    }
  }
}

int TPdfFont::CodePage() const { return pdfcp::CodePageOfCharset(charset_); }

std::string TPdfFont::Encode(const std::string& text, std::vector<char32_t>* missing) const {
  return pdfcp::FromUtf8(text, CodePage(), missing);
}

std::u32string TPdfFont::GlyphCodes(std::string_view codes) const {
  // Before RegisterFont there is no face yet, and the codes are then read through the code page.
  return GlyphCodes(codes, CodePage(), face_ && face_->IsSymbol());
}

std::u32string TPdfFont::GlyphCodes(std::string_view codes, int codePage, bool symbol) {
  std::u32string out;
  out.reserve(codes.size());
  for (char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    // A symbol face is addressed by the code itself, with no code page in between. Either branch
    // adds exactly one character per byte, which the widths rely on to stay in step with their
    // codes.
    if (symbol) {
      out += code;
    } else {
      const char32_t u = pdfcp::ToUnicode(codePage, code);
      // ToUnicode's 0 means undefined, except for code 0, whose character really is 0.
      out += (u || code == 0) ? u : U'\uFFFF';  // undefined: the missing glyph
    }
  }
  return out;
}

void TPdfFont::RegisterFont() {
  constexpr double kSize = 100;
  // Turns a measure taken at kSize into thousandths of the font size. At a resolution of 96 it is
  // 72000 / 96 / 100 = 7.5, so an ascent of 120 becomes 900 in the descriptor and an ascentRatio_
  // of 0.9 per point. WriteFontDesc asks for its advances with a literal 100, which must change
  // together with kSize.
  scale_ = 72000.0 / canvas_.ScreenResolution() / kSize;
  try {
    face_ = fonts::FontService::Instance().Open(name_, font_.Bold, font_.Italic);
  } catch (const std::exception&) {
    canvas_.Box().RaiseError("Internal error", "GetTextMetrics");
  }
  metrics_ = face_->GetTextMetrics(kSize);
  firstChar_ = metrics_.firstChar;
  lastChar_ = metrics_.lastChar;
  ascentRatio_ = metrics_.ascent * scale_ / 1000;
  outline_ = face_->GetOutlineMetrics(kSize);
  TPdfBox& box = canvas_.Box();
  embedded_ = box.EmbedFonts() && !outline_.embeddingRestricted && !box.IsNonEmbeddedFont(name_);
  // A face with other outlines (Symbol's face has CFF ones) still gives the
  // widths of a font the viewer supplies, but only a TrueType file can be
  // embedded in a TrueType font.
  if (embedded_ && !metrics_.trueType) box.RaiseError("This font is not TrueType", name_);
  // The decorations, per point of size.
  underlineSize_ = outline_.underscoreSize * scale_ / 1000;
  underlinePos_ = outline_.underscorePosition * scale_ / 1000;
  strikeoutSize_ = outline_.strikeoutSize * scale_ / 1000;
  strikeoutPos_ = outline_.strikeoutPosition * scale_ / 1000;
  // Reserving the number now lets the font be referred to before its object exists; WriteFontDesc
  // fills it in at the end.
  fontObject_ = canvas_.ReserveObject();
}

// Adds to `out` without looking for duplicates, as several fonts of one face append to the same
// list.
void TPdfFont::AddUsedCharacters(std::vector<char32_t>& out) const {
  std::string codes;
  for (int c = 0; c < 256; ++c)
    if (used_[c]) codes += static_cast<char>(c);
  for (char32_t ch : GlyphCodes(codes)) {
    out.push_back(ch);
    // Symbol faces often map their glyphs at U+F000 plus the code, so both places are asked for:
    // code 0x41 gives 0x41 and 0xF041.
    if (face_->IsSymbol() && ch < 0x100) out.push_back(ch + 0xF000);
  }
}

void TPdfFont::WriteFonts(TPdfCanvas& canvas, const std::vector<std::unique_ptr<TPdfFont>>& fonts,
                          bool subset) {
  // The fonts of one face share its file: the subset holds the glyphs of all.
  std::map<std::string, std::vector<TPdfFont*>> byFile;
  std::vector<std::vector<TPdfFont*>> groups;
  for (const auto& font : fonts) {
    if (!font->embedded_) {
      // Object 0 and the empty tag leave out /FontFile2 and the name prefix, so the viewer has to
      // supply the font.
      font->WriteFontDesc(0, {});
      continue;
    }
    const std::string& path = font->face_->FilePath();
    // Without a path there is no way to tell that two fonts share a file, so such a font forms a
    // group of its own.
    if (path.empty()) groups.push_back({font.get()});
    else byFile[path].push_back(font.get());
  }
  for (auto& [path, group] : byFile) groups.push_back(std::move(group));
  for (const std::vector<TPdfFont*>& group : groups) {
    const TPdfFont& first = *group.front();
    std::string data;
    try {
      data = first.face_->FontData();
    } catch (const std::exception&) {
      canvas.Box().RaiseError("Internal error", "GetFontData");
    }
    std::string tag;
    if (subset) {
      std::vector<char32_t> characters;
      // The tag is derived from the path and the used codes of each font in the group, so the seed
      // reflects what the subset holds and not just which face it came from.
      std::string seed = first.face_->FilePath();
      for (const TPdfFont* font : group) {
        font->AddUsedCharacters(characters);
        seed.append(reinterpret_cast<const char*>(font->used_.data()), font->used_.size());
      }
      std::string cut = SubsetTrueType(data, characters);
      // An empty result means that no subset could be had: the whole file is then embedded, and
      // the tag stays empty so that the names do not announce a subset.
      if (!cut.empty()) {
        data = std::move(cut);
        tag = SubsetTag(seed);
      }
    }
    std::string encoded;
    Ascii85EncodeStream(Deflate(data), encoded);
    const int file = canvas.BeginDic();
    // The filters are listed in the order a reader undoes them, the reverse of the encoding above.
    // /Length is the size of the encoded text, while /Length1 is that of the font file before
    // compression, after any cutting.
    canvas.WriteFile("/Filter[/ASCII85Decode/FlateDecode]");
    canvas.WriteFile("/Length " + std::to_string(encoded.size()));
    canvas.WriteFile("/Length1 " + std::to_string(data.size()));
    canvas.WriteFile(">>");
    canvas.WriteFile("stream");
    canvas.WriteStreamBody(encoded, file);
    // The descriptions follow the file because they need its object number. The fonts of the group
    // share the file and the tag but keep their own widths, descriptor and encoding.
    for (TPdfFont* font : group) font->WriteFontDesc(file, tag);
  }
}

int TPdfFont::WriteFontEncoding() {
  const int n = canvas_.BeginDic();
  canvas_.WriteFile("/Type/Encoding");
  // Codes that the differences do not list keep their WinAnsi names, so the tables hold just the
  // deviations.
  canvas_.WriteFile("/BaseEncoding/WinAnsiEncoding");
  canvas_.WriteFile("/Differences [");
  for (const std::string& line : Differences(charset_)) canvas_.WriteFile(line);
  canvas_.WriteFile("]");
  canvas_.EndDic();
  return n;
}

void TPdfFont::WriteFontDesc(int fontFileObject, const std::string& tag) {
  // A subset's names begin with its tag.
  const std::string prefix = tag.empty() ? tag : tag + "+";
  // 1. The widths, one per code from the first to the last, 16 to a line.
  const int widthsObject = canvas_.BeginObject("[");
  std::string line;
  int inLine = 0;
  std::string codes;
  // The counter is an int because lastChar_ may be 255, which an unsigned char could never pass.
  // With codes 32 to 255 this makes 224 widths, or 14 full lines, and nothing is left over for the
  // write after the loop.
  for (int c = firstChar_; c <= lastChar_; ++c) codes += static_cast<char>(c);
  for (char32_t ch : GlyphCodes(codes)) {
    line += std::to_string(face_->RoundedAdvance(ch, 100, scale_)) + " ";
    if (++inLine == 16) {
      canvas_.WriteFile(line);
      line.clear();
      inLine = 0;
    }
  }
  if (inLine > 0) canvas_.WriteFile(line);
  canvas_.EndObject("]");

  // 2. The flags.
  int flags = symbolic_ ? 4 : 32;
  // These are bits of the PDF descriptor's flags: 2 serif, 8 script, 64 italic, on top of 4 for
  // symbolic or 32 for nonsymbolic. Each is added at most once, so adding works like setting the
  // bit: an italic serif text font gets 32 + 2 + 64 = 98.
  if (metrics_.pitchAndFamily & 0x10) flags += 2;
  if (metrics_.pitchAndFamily & 0x40) flags += 8;
  if (font_.Italic) flags += 64;

  // 3. The descriptor.
  const long ascent = Rounded(metrics_.ascent * scale_);
  const int descriptor = canvas_.BeginDic();
  canvas_.WriteFile("/Type/FontDescriptor");
  canvas_.WriteFile("/FontName/" + EncodeSpaces(prefix + name_));
  canvas_.WriteFile("/Ascent " + std::to_string(ascent));
  // The metrics count the descent downwards as a positive number, whereas PDF measures it from the
  // baseline upwards, hence the minus sign.
  canvas_.WriteFile("/Descent " + std::to_string(Rounded(-metrics_.descent * scale_)));
  // The face gives the angle in tenths of a degree: -120 becomes -12.
  canvas_.WriteFile("/ItalicAngle " + std::to_string(Rounded(outline_.italicAngle / 10.0)));
  canvas_.WriteFile("/CapHeight " + std::to_string(ascent));
  canvas_.WriteFile("/Flags " + std::to_string(flags));
  canvas_.WriteFile("/FontBBox[0 0 0 0]");
  if (fontFileObject) canvas_.WriteFile("/FontFile2 " + TPdfCanvas::Ref(fontFileObject));
  canvas_.EndDic();

  // 4. The encoding of a non-Western character set.
  if (!Differences(charset_).empty()) encodingObject_ = WriteFontEncoding();

  // 5. The font object the resources name.
  canvas_.BeginReservedDic(fontObject_);
  // The font's dictionary comes last because it refers to the widths, the descriptor and the
  // encoding, whose numbers are known only once they are begun.
  canvas_.WriteFile("/Type/Font");
  canvas_.WriteFile("/Subtype/TrueType");
  canvas_.WriteFile("/Name" + resourceName_);
  canvas_.WriteFile("/BaseFont/" + EncodeSpaces(prefix + baseFont_));
  canvas_.WriteFile(encodingObject_ ? "/Encoding " + TPdfCanvas::Ref(encodingObject_)
                                    : std::string("/Encoding/WinAnsiEncoding"));
  // These bounds must be the ones the widths were written with, as a reader finds the width of
  // code c at entry c - firstChar_: with a first code of 32, code 65 takes entry 33, counted from
  // 0.
  canvas_.WriteFile("/FirstChar " + std::to_string(firstChar_));
  canvas_.WriteFile("/LastChar " + std::to_string(lastChar_));
  canvas_.WriteFile("/Widths " + TPdfCanvas::Ref(widthsObject));
  canvas_.WriteFile("/FontDescriptor " + TPdfCanvas::Ref(descriptor));
  canvas_.EndDic();
}

}  // namespace qy
