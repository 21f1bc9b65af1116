#include "platform/fonts/font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/fd.h"
#include "platform/fonts/font_choices.h"

namespace qy::fonts {

extern const char kFontAliasConfig[];

namespace {

// The pattern element the suite's font mapping (lumidesk-fonts.conf) reads
// the face asked for from.
constexpr char kAskedFaceElement[] = "lumideskface";

// FreeType faces and the fontconfig configuration are not thread-safe: every
// call into either goes under this one lock.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Design-unit values read once when a file is opened.
struct DesignMetrics {
  double upem = 2048;
  double winAscent = 0, winDescent = 0, lineGap = 0, hheaAscent = 0, hheaDescent = 0;
  double avgCharWidth = 0, maxAdvance = 0;
  double underlinePos = 0, underlineSize = 0, strikeoutPos = 0, strikeoutSize = 0;
  int weight = 400;
  int italicAngleTenths = 0;
  unsigned fsType = 0;
  bool italic = false, fixedPitch = false, trueType = false, symbol = false;
  int firstChar = 32, lastChar = 255;
  std::uint8_t family = FF_SWISS;
};

struct DesignABC {
  double a, b, c;
};

class FaceImpl final : public FontFace {
 public:
  FaceImpl(FT_Face face, std::string path, std::string family)
      : face_(face), path_(std::move(path)), family_(std::move(family)) {
    ReadDesignMetrics();
  }
  ~FaceImpl() override { FT_Done_Face(face_); }

  const std::string& FamilyName() const override { return family_; }
  const std::string& FilePath() const override { return path_; }

  TextMetrics GetTextMetrics(double sizePt) const override {
    const double s = Scale(sizePt);
    TextMetrics tm;
    tm.ascent = m_.winAscent * s;
    tm.descent = m_.winDescent * s;
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = tm.height - m_.upem * s;
    const double hheaLine = m_.hheaAscent - m_.hheaDescent + m_.lineGap;
    tm.externalLeading = std::max(0.0, hheaLine - (m_.winAscent + m_.winDescent)) * s;
    tm.aveCharWidth = m_.avgCharWidth * s;
    tm.maxCharWidth = m_.maxAdvance * s;
    tm.weight = m_.weight;
    tm.italic = m_.italic;
    tm.firstChar = m_.firstChar;
    tm.lastChar = m_.lastChar;
    tm.trueType = m_.trueType;
    tm.pitchAndFamily = static_cast<std::uint8_t>(
        m_.family | (m_.fixedPitch ? 0 : TMPF_VARIABLE_PITCH) | (m_.trueType ? TMPF_TRUETYPE : 0));
    return tm;
  }

  OutlineMetrics GetOutlineMetrics(double sizePt) const override {
    const double s = Scale(sizePt);
    OutlineMetrics om;
    om.emSquare = m_.upem;
    om.italicAngle = m_.italicAngleTenths;
    om.fsType = m_.fsType;
    om.embeddingRestricted = (m_.fsType & 0x000F) == 0x0002;
    om.underscoreSize = m_.underlineSize * s;
    om.underscorePosition = m_.underlinePos * s;
    om.strikeoutSize = m_.strikeoutSize * s;
    om.strikeoutPosition = m_.strikeoutPos * s;
    return om;
  }

  ABCWidth CharABCWidth(char32_t ch, double sizePt) const override {
    std::lock_guard<std::mutex> g(Lock());
    const DesignABC d = DesignWidthsLocked(ch);
    const double s = Scale(sizePt);
    return {d.a * s, d.b * s, d.c * s};
  }

  // The advance of the font's table (hmtx), read without loading the glyph,
  // is the loaded glyph's advance in a TrueType face without variations, and
  // A + B + C is that advance in design units. Scaled, the two ways of
  // summing differ by far less than the margin below (their rounding errors
  // are a few units in the last place of terms under 2^20 units): a value
  // nearer than the margin to a half (where std::lrint could go either way)
  // loads the glyph and rounds the widths as CharABCWidth gives them.
  long RoundedAdvance(char32_t ch, double sizePt, double factor) const override {
    {
      std::lock_guard<std::mutex> g(Lock());
      FT_Fixed advance = 0;
      if (tableAdvances_ && widths_.find(ch) == widths_.end() &&
          FT_Get_Advance(face_, GlyphIndexLocked(ch), FT_LOAD_NO_SCALE, &advance) == 0) {
        const double x = static_cast<double>(advance) * Scale(sizePt) * factor;
        const double margin = std::ldexp(Scale(sizePt) * std::fabs(factor), -16);
        if (std::fabs(x - std::floor(x) - 0.5) > margin) return std::lrint(x);
      }
    }
    return FontFace::RoundedAdvance(ch, sizePt, factor);
  }

  double TextWidth(std::u32string_view text, double sizePt) const override {
    std::lock_guard<std::mutex> g(Lock());
    double units = 0;
    for (char32_t ch : text) units += DesignAdvanceLocked(ch);
    return units * Scale(sizePt);
  }

  double DesignAdvance(char32_t ch) const override {
    std::lock_guard<std::mutex> g(Lock());
    return DesignAdvanceLocked(ch);
  }

  bool HasChar(char32_t ch) const override {
    std::lock_guard<std::mutex> g(Lock());
    return GlyphIndexLocked(ch) != 0;
  }

  bool IsSymbol() const override { return m_.symbol; }

  std::string FontData() const override {
    auto data = ReadWholeFile(path_);
    if (!data) throw std::runtime_error("cannot read font file " + path_);
    return std::move(*data);
  }

 private:
  double Scale(double sizePt) const { return std::fabs(sizePt) * PixelsPerPoint() / m_.upem; }

  FT_UInt GlyphIndexLocked(char32_t ch) const {
    // A symbol font maps its single-byte codes into the private area at F000.
    if (m_.symbol && ch < 0x100) ch += 0xF000;
    return FT_Get_Char_Index(face_, ch);
  }

  DesignABC DesignWidthsLocked(char32_t ch) const {
    auto it = widths_.find(ch);
    if (it != widths_.end()) return it->second;
    DesignABC d{0, 0, 0};
    if (FT_Load_Glyph(face_, GlyphIndexLocked(ch), FT_LOAD_NO_SCALE) == 0) {
      const FT_Glyph_Metrics& gm = face_->glyph->metrics;
      d.a = static_cast<double>(gm.horiBearingX);
      d.b = static_cast<double>(gm.width);
      d.c = static_cast<double>(gm.horiAdvance) - d.a - d.b;
    }
    widths_.emplace(ch, d);
    return d;
  }

  // The advance of a character in design units. The single-byte codes,
  // nearly every character a report measures, come from a table filled at
  // their first use: measuring a line costs one look-up per character.
  double DesignAdvanceLocked(char32_t ch) const {
    if (ch >= kTabledAdvances) {
      const DesignABC d = DesignWidthsLocked(ch);
      return d.a + d.b + d.c;
    }
    if (!advanceKnown_[ch]) {
      const DesignABC d = DesignWidthsLocked(ch);
      advances_[ch] = d.a + d.b + d.c;
      advanceKnown_.set(ch);
    }
    return advances_[ch];
  }

  void ReadDesignMetrics() {
    m_.upem = face_->units_per_EM ? face_->units_per_EM : 2048;
    m_.hheaAscent = face_->ascender;
    m_.hheaDescent = face_->descender;
    m_.lineGap = std::max(0, face_->height - (face_->ascender - face_->descender));
    m_.maxAdvance = face_->max_advance_width;
    m_.italic = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    m_.fixedPitch = FT_IS_FIXED_WIDTH(face_);
    m_.underlinePos = face_->underline_position;
    m_.underlineSize = face_->underline_thickness;
    m_.winAscent = face_->ascender;
    m_.winDescent = -face_->descender;
    if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 &&
        FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL) == 0)
      m_.symbol = true;
    FT_ULong len = 0;
    m_.trueType = FT_IS_SFNT(face_) && FT_Load_Sfnt_Table(face_, TTAG_glyf, 0, nullptr, &len) == 0;
    tableAdvances_ = m_.trueType && !FT_HAS_MULTIPLE_MASTERS(face_);

    int panoseFamily = 2, panoseSerif = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        m_.winAscent = os2->usWinAscent;
        m_.winDescent = os2->usWinDescent;
      }
      m_.avgCharWidth = os2->xAvgCharWidth;
      m_.weight = os2->usWeightClass;
      m_.fsType = os2->fsType;
      m_.strikeoutSize = os2->yStrikeoutSize;
      m_.strikeoutPos = os2->yStrikeoutPosition;
      panoseFamily = os2->panose[0];
      panoseSerif = os2->panose[1];
      unsigned first = os2->usFirstCharIndex, last = os2->usLastCharIndex;
      if (m_.symbol) {
        if (first >= 0xF000) first -= 0xF000;
        if (last >= 0xF000) last -= 0xF000;
        m_.lastChar = static_cast<int>(std::min(last, 255u));
      }
      m_.firstChar = static_cast<int>(std::min(first, 32u));
    } else {
      m_.strikeoutSize = m_.underlineSize;
      m_.strikeoutPos = m_.upem * 0.25;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST)))
      m_.italicAngleTenths = static_cast<int>(std::lrint(post->italicAngle / 65536.0 * 10));

    // The family class as the Windows font mapper reports it.
    if (m_.fixedPitch) m_.family = FF_MODERN;
    else if (panoseFamily == 3) m_.family = FF_SCRIPT;
    else if (panoseFamily == 4 || panoseFamily == 5) m_.family = FF_DECORATIVE;
    else if (panoseSerif >= 2 && panoseSerif <= 10) m_.family = FF_ROMAN;
    else m_.family = FF_SWISS;
  }

  FT_Face face_;
  std::string path_, family_;
  DesignMetrics m_;
  mutable std::unordered_map<char32_t, DesignABC> widths_;
  bool tableAdvances_ = false;  // RoundedAdvance may read the advance table
  static constexpr char32_t kTabledAdvances = 256;
  mutable std::array<double, kTabledAdvances> advances_{};
  mutable std::bitset<kTabledAdvances> advanceKnown_;
};

class FontServiceImpl final : public FontService {
 public:
  FontServiceImpl() : mapping_(kFontAliasConfig) {
    if (FT_Init_FreeType(&ft_) != 0) throw std::runtime_error("FreeType cannot start");
    // Choices recorded under the same configuration spare reading it; without
    // a valid record the configuration is read now, under the settings the
    // process starts with, as always.
    if (!choices_.Load(FontChoices::DefaultFile(mapping_), mapping_)) {
      try {
        ConfigLocked();
      } catch (...) {
        FT_Done_FreeType(ft_);
        throw;
      }
    }
  }
  ~FontServiceImpl() override {
    requests_.clear();
    files_.clear();
    if (config_) FcConfigDestroy(config_);
    FT_Done_FreeType(ft_);
  }

  std::shared_ptr<const FontFace> Open(const std::string& face, bool bold, bool italic) override {
    std::lock_guard<std::mutex> g(Lock());
    const std::string key = Lower(face) + (bold ? "|b" : "|") + (italic ? "i" : "");
    if (auto it = requests_.find(key); it != requests_.end()) return it->second;
    std::shared_ptr<const FontFace> result;
    if (const FontChoice* known = choices_.Find(key)) result = OpenFileLocked(*known);
    if (!result) {
      const FontChoice chosen = MatchLocked(face, bold, italic);
      result = OpenFileLocked(chosen);
      if (!result) throw std::runtime_error("cannot open font file " + chosen.path);
      choices_.Add(key, chosen);
      choices_.Save();
    }
    requests_.emplace(key, result);
    return result;
  }

  std::string ListedFamilyName(const std::string& face) override {
    std::lock_guard<std::mutex> g(Lock());
    if (!familiesLoaded_) LoadFamiliesLocked();
    auto it = families_.find(Lower(face));
    return it == families_.end() ? std::string() : it->second;
  }

 private:
  // The system's configuration with the suite's mapping on top, read at its
  // first use.
  FcConfig* ConfigLocked() {
    if (config_) return config_;
    FcConfig* config = FcInitLoadConfig();
    if (!config) throw std::runtime_error("fontconfig cannot load its configuration");
    // The suite's mapping goes on top of the system's configuration: its rules
    // come last, so no other package's rule can undo them.
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(mapping_),
                                        FcTrue)) {
      FcConfigDestroy(config);
      throw std::runtime_error("fontconfig cannot read the suite's font mapping");
    }
    FcConfigBuildFonts(config);
    config_ = config;
    choices_.NoteConfiguration(config_, FontChoices::DefaultFile(mapping_), mapping_);
    return config_;
  }

  FontChoice MatchLocked(const std::string& face, bool bold, bool italic) {
    FcConfig* config = ConfigLocked();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // The face asked for, as the suite's mapping reads it (the family list
    // is the system's rules' to change before the mapping's run).
    FcPatternAddString(pat, kAskedFaceElement, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // TrueType outlines, which documents embed; the suite's mapping asks
    // another format for a face it pins that has none (Symbol).
    FcPatternAddString(pat, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) throw std::runtime_error("no font found for " + face);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    FontChoice chosen;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &chosen.index);
    chosen.path = file ? reinterpret_cast<const char*>(file) : "";
    chosen.family = family ? reinterpret_cast<const char*>(family) : face;
    FcPatternDestroy(match);
    if (chosen.path.empty()) throw std::runtime_error("no font found for " + face);
    return chosen;
  }

  // The face of a chosen file, opened once; null when FreeType cannot open it.
  std::shared_ptr<const FontFace> OpenFileLocked(const FontChoice& chosen) {
    const std::string fileKey = chosen.path + "#" + std::to_string(chosen.index);
    if (auto it = files_.find(fileKey); it != files_.end()) return it->second;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(ft_, chosen.path.c_str(), chosen.index, &ftFace) != 0) return nullptr;
    auto face = std::make_shared<FaceImpl>(ftFace, chosen.path, chosen.family);
    files_.emplace(fileKey, face);
    return face;
  }

  void LoadFamiliesLocked() {
    familiesLoaded_ = true;
    if (const auto* known = choices_.Families()) {
      families_ = *known;
      return;
    }
    FcConfig* config = ConfigLocked();
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(config, pat, os);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* name = nullptr;
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch;
           ++n) {
        const std::string s = reinterpret_cast<const char*>(name);
        families_.emplace(Lower(s), s);
      }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    choices_.SetFamilies(families_);
    choices_.Save();
  }

  const char* mapping_;
  FT_Library ft_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::string, std::shared_ptr<const FontFace>> files_;
  std::map<std::string, std::shared_ptr<const FontFace>> requests_;
  std::map<std::string, std::string> families_;  // lower-case name -> as listed
  bool familiesLoaded_ = false;
  FontChoices choices_;
};

}  // namespace

long FontFace::RoundedAdvance(char32_t ch, double sizePt, double factor) const {
  return std::lrint(CharABCWidth(ch, sizePt).Advance() * factor);
}

FontService& FontService::Instance() {
  static FontServiceImpl service;
  return service;
}

}  // namespace qy::fonts
