/*
 * Checks a barcode record, has its text encoded into a string of module characters and paints that
 * string, with the human-readable text, on a canvas. DrawBarcode resets the outcome and calls
 * Draw, which may enlarge the rectangle, sets up the window and fills a Drawing before it encodes.
 * The painting routines think in u along the symbol and v across it; Drawing maps these to canvas
 * coordinates, which hides most of the orientation. They share the record's ErrorCode, and once it
 * is set the later steps paint nothing, so bars come before text. BarInfo paints nothing and only
 * reports a symbology's facts.
 */
#include "support/barcode/src/draw_barcode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/barcode/src/encoders.h"
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {

using qy::wmf::Canvas;
using qy::wmf::Font;
using qy::wmf::Rect;

// kHalf needs no geometry of its own: SetMapping turns the whole window round for it, so X and Y
// treat it like kHorizontal.
enum Turn { kHorizontal, kDescending, kAscending, kHalf };

struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Everything one drawing needs; nothing of it outlives the call.
struct Drawing {
  Drawing(Canvas& c, BarcodeParams& params, Turn t) : canvas(c), p(params), turn(t) {}
  Canvas& canvas;
  BarcodeParams& p;
  Turn turn = kHorizontal;
  int options = 0, textOffset = 0, barReduction = 0, letterSpacing = 0, wideRatio = 0;
  Area area;
  int t = 0;     // text height in logical units
  int band = 0;  // the text band: t when the text is shown, else 0
  Font font;
  int* error = nullptr;  // the record's ErrorCode

  bool Quarter() const { return turn == kDescending || turn == kAscending; }
  // The symbol area seen along the symbol (u) and across it (v, from the
  // side the bars grow from: the picture's top side).
  int Length() const { return Quarter() ? area.bottom - area.top : area.right - area.left; }
  int Depth() const { return Quarter() ? area.right - area.left : area.bottom - area.top; }
  // v = 0 is the right edge for kDescending and the left edge for kAscending; the text end of the
  // bars lies on the opposite side.
  int X(int u, int v) const {
    switch (turn) {
      case kDescending: return area.right - v;
      case kAscending: return area.left + v;
      default: return area.left + u;
    }
  }
  int Y(int u, int v) const {
    switch (turn) {
      case kDescending: return area.top + u;
      case kAscending: return area.bottom - u;
      default: return area.top + v;
    }
  }
  // A quarter turn reverses one axis, so the mapped corners are sorted: with area.right 1000 and
  // kDescending, v from 0 to 200 maps to x from 1000 to 800.
  Rect Box(int u1, int u2, int v1, int v2) const {
    const int x1 = X(u1, v1), x2 = X(u2, v2), y1 = Y(u1, v1), y2 = Y(u2, v2);
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  }
  void Fill(int u1, int u2, int v1, int v2) {
    // A bar left without width or depth is dropped here; Box would otherwise sort its reversed
    // ends into a visible rectangle.
    if (u2 > u1 && v2 > v1) canvas.FillRect(Box(u1, u2, v1, v2), p.BarColor);
  }
  void Text(int u, int v, const std::string& s, int align, const Font& f,
            std::optional<Rect> clip = {}) {
    canvas.TextOut(X(u, v), Y(u, v), s, f, p.BarColor, align, clip);
  }
  // The symbol's end along its length becomes `length` from its start.
  void SetLength(int length) {
    // kAscending counts u from area.bottom, so there the symbol's start moves up and the unused
    // length is left below it.
    if (Quarter()) area.bottom = area.top + length;
    else area.right = area.left + length;
  }
};

// Keeps the characters from space to tilde. Control and accented characters fall out, whether char
// is signed or not.
std::string Printable(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c >= ' ' && c <= '~') out += c;
  return out;
}

void SetPrintedText(BarcodeParams& p, const std::string& text) {
  // Clearing the whole field and copying at most its size less one keeps the text NUL-terminated;
  // a longer text is cut.
  std::memset(p.PrintedText, 0, sizeof p.PrintedText);
  std::memcpy(p.PrintedText, text.data(), std::min(text.size(), sizeof p.PrintedText - 1));
}

// Per-run adjustments of the EAN and UPC bars: s shortens a bar at its text
// end, g starts it lower.
using BarAdjust = std::function<std::pair<int, int>(int firstModule)>;

// The bars of a module pattern, left-aligned along the symbol area, with a
// text allowance a at the text end.
void DrawBars(Drawing& d, const std::string& pattern, int a, const BarAdjust& adjust = {}) {
  if (*d.error) return;
  const int n = static_cast<int>(pattern.size());
  // Modules get a whole number of units, so that equal ones stay equal: 115 modules on 5000 units
  // get 43 each, and SetLength then shrinks the symbol to 4945. An empty pattern gives 0 and ends
  // as too small.
  const int w = n ? d.Length() / n : 0;
  if (w <= 0) {
    *d.error = QYBAR_TOO_SMALL;
    return;
  }
  d.SetLength(n * w);
  const int depth = d.Depth();
  for (int i = 0; i < n;) {
    if (pattern[i] != '1') {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && pattern[j] == '1') ++j;
    // r is taken off both ends of the bar. A positive reduction is a percentage of the whole bar:
    // 10 on three modules of 40 units takes 6 from each end, 12 of 120. A negative one is a
    // percentage of a single module, so wide and narrow bars lose the same: -10 takes 2 from each
    // end.
    int r = 0;
    if (d.barReduction > 0) r = static_cast<int>((j - i) * w * d.barReduction * 0.005);
    else if (d.barReduction < 0) r = static_cast<int>(w * -d.barReduction * 0.005);
    const auto [s, g] = adjust ? adjust(i) : std::pair<int, int>{0, 0};
    d.Fill(i * w + r, j * w - r, g, depth - a - s);
    i = j;
  }
}

// PostNet: pitch at least 5 units, full bars and half bars (the 40 % at the
// picture's bottom side).
void DrawPostnet(Drawing& d, const std::string& pattern) {
  // A failed encoding has an empty pattern, so this return also keeps the division below from
  // dividing by zero.
  if (*d.error) return;
  const int n = static_cast<int>(pattern.size());
  const int pitch = d.Length() / n;
  if (pitch < 5) {
    *d.error = QYBAR_TOO_SMALL;
    return;
  }
  d.SetLength(n * pitch);
  const int depth = d.Depth();
  // The sign of the reduction does not matter here: a pitch of 50 gives bars of 20 units, and a
  // reduction of 50 or -50 gives 10.
  const int width = static_cast<int>((1 - std::abs(d.barReduction) * 0.01) * pitch * 0.4);
  for (int i = 0; i < n; ++i)
    d.Fill(i * pitch, i * pitch + width, pattern[i] == '1' ? 0 : depth - depth * 4 / 10, depth);
}

// Four-state: tracker, descender, ascender and full bar.
void DrawFourState(Drawing& d, const std::string& pattern) {
  if (*d.error) return;
  const int n = static_cast<int>(pattern.size());
  const int pitch = d.Length() / n;
  if (pitch < (d.Quarter() ? 5 : 3)) {
    *d.error = QYBAR_TOO_SMALL;
    return;
  }
  const int depth = d.Depth();
  const int width = static_cast<int>((1 - std::abs(d.barReduction) * 0.01) * pitch * 0.44);
  const int inset = depth * 36 / 100;
  for (int i = 0; i < n; ++i) {
    // The state is two bits: 2 extends the bar to the top side, 1 to the text side. With depth
    // 1000 the inset is 360, so state 0 runs from 360 to 640 and state 3 from 0 to 1000.
    const int state = pattern[i] - '0';
    d.Fill(i * pitch, i * pitch + width, (state & 2) ? 0 : inset,
           (state & 1) ? depth : depth - inset);
  }
}

// The human-readable text centred under the bars.
void DrawGenericText(Drawing& d, const std::string& printed) {
  // Stored before the test, so the record gets its text even when none is drawn.
  SetPrintedText(d.p, printed);
  if (!d.p.ShowText || *d.error) return;
  const std::string s = Printable(printed);
  const int length = d.Length();
  // The offset lifts the text by a percentage of the band, 200 units for 50 and a band of 400;
  // quarter turns ignore it, as GrowItfRect does.
  const int v = d.Depth() - d.band - (d.Quarter() ? 0 : d.textOffset * d.band / 100);
  const int n = static_cast<int>(s.size());
  if (d.letterSpacing >= 10 && n >= 2) {
    // Spreads the character centres over letterSpacing percent of the length: five characters on
    // 1000 units at 50 stand 125 apart, from 250 to 750. A single character would divide by zero,
    // hence n >= 2.
    const double step = static_cast<double>(length) * d.letterSpacing / (100.0 * (n - 1));
    for (int i = 0; i < n; ++i)
      d.Text(static_cast<int>(length / 2.0 + (i - (n - 1) / 2.0) * step), v, s.substr(i, 1),
             qy::wmf::kAlignCenter, d.font);
    return;
  }
  d.Text(length / 2, v, s, qy::wmf::kAlignCenter, d.font);
}

// ITF bearer bars, closed box and H marks.
void DrawBearers(Drawing& d, int modules, bool itf14) {
  if (*d.error || !(d.options & QYBAR_BEARERS)) return;
  const int length = d.Length();
  // Relies on DrawBars having cut the length to whole modules: 400 modules of 10 units give 4000 /
  // 200 = 20, the width of two modules.
  const int unit = length / (modules / 2);
  if (unit < 1) {
    *d.error = QYBAR_TOO_SMALL;
    return;
  }
  const int thick = (d.options & QYBAR_EXTRA1) ? 2 * unit : unit * 48 / 10;
  // The bars end where the text band starts, so the bearers close the box there and leave the text
  // outside.
  const int zone = d.Depth() - d.band;
  d.Fill(0, length, 0, thick);
  d.Fill(0, length, zone - thick, zone);
  if (!(d.options & QYBAR_MARGIN_MARKS)) return;
  d.Fill(0, thick, 0, zone);
  d.Fill(length - thick, length, 0, zone);
  if (!itf14 || !(d.options & QYBAR_EXTRA2)) return;
  // Each H is two uprights joined by a crossbar. With unit 20 the uprights are 140 high, and the
  // left ones start 30 apart.
  const int mid = zone / 2, half = 7 * unit / 2;
  auto mark = [&](int x, int gap) {
    d.Fill(x, x + unit, mid - half, mid + half);
    d.Fill(x + gap, x + gap + unit, mid - half, mid + half);
    d.Fill(x, x + gap + unit, mid - unit / 2, mid - unit / 2 + unit);
  };
  mark(thick + unit / 2, 3 * unit / 2);
  mark(length - thick - 3 * unit, 4 * unit / 3);
}

// EAN and UPC: the guard and add-on bars and the digits around them.
enum class EanKind { kEan13, kEan8, kUpcA, kUpcE };

// Positions count modules from the start of the whole pattern, whose first ten are the quiet zone
// that EncodeEan puts there.
struct EanLayout {
  EanKind kind;
  int shortened[2][2];  // module ranges whose bars end at the text band
  int addOnFrom;        // add-on bars start one band lower from here
  int mainWidth;        // N
};

// The values follow the pattern EncodeEan builds and must change with it. For EAN-13, 10 quiet
// modules and 3 of guard put the left digits at 13 to 54, and 115 is 10 + 95 + 10. UPC-A keeps its
// first and last digit at full length, so its ranges are narrower. The -1 pair of UPC-E matches no
// module.
EanLayout LayoutOf(int s) {
  switch (s) {
    case kEan8:
    case kEan8Add2:
    case kEan8Add5: return {EanKind::kEan8, {{14, 41}, {45, 73}}, 81, 87};
    case kUpcA:
    case kUpcAAdd2:
    case kUpcAAdd5: return {EanKind::kUpcA, {{20, 55}, {59, 94}}, 106, 115};
    case kUpcE:
    case kUpcEAdd2:
    case kUpcEAdd5: return {EanKind::kUpcE, {{13, 54}, {-1, -1}}, 66, 71};
    default: return {EanKind::kEan13, {{14, 55}, {59, 100}}, 111, 115};
  }
}

void DrawEan(Drawing& d, int symbology, const Encoding& e) {
  const EanLayout lay = LayoutOf(symbology);
  const int half = d.band / 2;
  // Guard bars reach half a band into the text and digit bars lose the other half too: with a band
  // of 400 they end 200 and 400 units before the edge. Add-on bars start a band lower to leave
  // room for their digits above them.
  DrawBars(d, e.pattern, half, [&](int i) -> std::pair<int, int> {
    if (!e.addOn.empty() && i >= lay.addOnFrom) return {0, d.band};
    for (const auto& range : lay.shortened)
      if (i >= range[0] && i <= range[1]) return {half, 0};
    return {0, 0};
  });
  if (*d.error) return;
  SetPrintedText(d.p, e.mainText + e.addOn);
  if (!d.p.ShowText) return;
  const int n = static_cast<int>(e.pattern.size());
  // DrawBars has already cut the length to a multiple of n, so this is its exact module width.
  const double w = static_cast<double>(d.Length()) / n;
  // Digits are placed by the main symbol's width, not by n, so an add-on does not shift them.
  const double N = lay.mainWidth;
  const int top = d.Depth() - d.band - d.textOffset * d.band / 100;
  const bool marks = d.options & QYBAR_MARGIN_MARKS;
  const bool addOn = !e.addOn.empty();
  const std::string& m = e.mainText;
  auto at = [&](double modules) { return static_cast<int>(modules * w); };
  auto edge = [&](double pos, const std::string& s, int align) {
    d.Text(at(pos), top, s, align, d.font);
  };
  // The clip box keeps the digits between the guard bars that reach into the band.
  auto centred = [&](double from, double to, const std::string& s) {
    d.Text(at((from + to) / 2), top, s, qy::wmf::kAlignCenter, d.font,
           d.Box(at(from), at(to), top, top + d.band));
  };
  using qy::wmf::kAlignLeft;
  using qy::wmf::kAlignRight;
  // The outer digits of UPC-A and UPC-E appear only with margin marks, while the first digit of
  // EAN-13 is always drawn with the text.
  switch (lay.kind) {
    case EanKind::kEan8:
      if (marks) edge(9, "<", kAlignRight);
      centred(13.5, N / 2 - 2, m.substr(0, 4));
      centred(N / 2 + 2, N - 13.5, m.substr(4, 4));
      if (marks && !addOn) edge(N - 9, ">", kAlignLeft);
      break;
    case EanKind::kUpcA:
      if (marks) edge(8.5, m.substr(0, 1), kAlignRight);
      centred(20.5, N / 2 - 2, m.substr(1, 5));
      centred(N / 2 + 2, N - 20.5, m.substr(6, 5));
      if (marks) edge(N - 9.5, m.substr(11, 1), kAlignLeft);
      break;
    case EanKind::kUpcE:
      if (marks) edge(9, "0", kAlignRight);
      centred(13.5, N - 15.5, m.substr(0, 6));
      if (marks) edge(N - 9, m.substr(6, 1), kAlignLeft);
      break;
    case EanKind::kEan13:
      edge(8.5, m.substr(0, 1), kAlignRight);
      centred(13.5, N / 2 - 2, m.substr(1, 6));
      centred(N / 2 + 2, N - 13.5, m.substr(7, 6));
      if (marks && !addOn) edge(N - 9.5, ">", kAlignLeft);
  }
  if (!addOn) return;
  // The digits stand at the top edge, in the band that the lowered add-on bars leave free.
  const int addOnTop = -1 - d.textOffset * d.band / 100;
  d.Text(at(n - 10), addOnTop, e.addOn, kAlignRight, d.font,
         d.Box(at(n - e.addOn.size() - 19), at(n), addOnTop, addOnTop + d.band));
  // With an add-on the closing mark moves from the main symbol to the end of the add-on.
  if (marks && (lay.kind == EanKind::kEan13 || lay.kind == EanKind::kEan8))
    d.Text(at(n - 9), addOnTop, ">", kAlignLeft, d.font);
}

// ISBN: an EAN-13 under the line "ISBN  " + the given text, in a strip taken
// from the picture's top side.
void DrawIsbn(Drawing& d, const Encoding& e, const std::string& given, QyBarRect& rect) {
  const Area original = d.area;
  // The strip is cut off before DrawEan, which then lays out bars and digits in the smaller area.
  // Afterwards v = -strip is the original edge, where the ISBN line goes.
  const int strip = d.t * 8 / 10;
  switch (d.turn) {
    case kDescending: d.area.right -= strip; break;
    case kAscending: d.area.left += strip; break;
    default: d.area.top += strip;
  }
  DrawEan(d, kIsbn, e);
  if (*d.error) {
    d.area = original;
    return;
  }
  if (d.p.ShowText) {
    Font small = d.font;
    small.height = d.font.height * 3 / 4;
    small.width = d.font.width * 3 / 4;
    const std::string line = Printable("ISBN  " + given);
    const int length = d.Length(), n = static_cast<int>(line.size());
    if (d.letterSpacing >= 10 && n >= 1) {
      // Divides by n, not n - 1 as under the bars, so the outer characters stay half a step
      // inside: five on 1000 units at 100 stand at 100 to 900.
      const double step = static_cast<double>(length) * d.letterSpacing / (100.0 * n);
      for (int i = 0; i < n; ++i)
        d.Text(static_cast<int>(length / 2.0 + (i - (n - 1) / 2.0) * step), -strip,
               line.substr(i, 1), qy::wmf::kAlignCenter, small);
    } else {
      d.Text(length / 2, -strip, line, qy::wmf::kAlignCenter, small);
    }
  }
  // Only the caller's rectangle grows, after a successful drawing and on the side of the ISBN
  // line; the mapping is already fixed.
  const int grow = 3 * d.t / 8;
  switch (d.turn) {
    case kDescending: rect.right += grow; break;
    case kAscending: rect.left -= grow; break;
    case kHalf: rect.bottom += grow; break;
    default: rect.top -= grow;
  }
}

// Any value other than 0, 1 and 2 counts as the half turn.
Turn TurnOf(int orientation) {
  switch (orientation) {
    case 0: return kHorizontal;
    case 1: return kDescending;
    case 2: return kAscending;
    default: return kHalf;
  }
}

// The rectangle grows for ITF's wide quiet zones and ITF's text.
void GrowItfRect(const BarcodeParams& p, Turn turn, const QyBarLogFont& lf, QyBarRect& rect) {
  // Must run before Draw measures the rectangle, since the mapping is computed from the grown
  // size.
  const bool quarter = turn == kDescending || turn == kAscending;
  if (p.Symbology == kItf && (p.Options & QYBAR_EXTRA2)) {
    if (quarter) rect.top -= 250, rect.bottom += 250;
    else rect.left -= 250, rect.right += 250;
  }
  if ((p.Symbology == kItf || p.Symbology == kItf6) && p.ShowText) {
    // For a height of 12, b is 423; an offset of 20 makes o -84, so an upright symbol grows by 169
    // at the bottom. A raised text needs less room.
    const int b = std::abs(lf.Height) * 1270 / 36;
    const int o = p.TextOffset * b / -100;
    switch (turn) {
      case kHorizontal: rect.bottom += (b + o) / 2; break;
      case kHalf: rect.top -= (b + o) / 2; break;
      case kDescending: rect.left -= b / 2; break;
      case kAscending: rect.right += b / 2; break;
    }
  }
}

void CopyPattern(const std::string& p, char* out) {
  if (!out) return;
  // The buffer must hold kMaxPattern + 1 bytes, the last for the NUL.
  const std::size_t n = std::min(p.size(), kMaxPattern);
  std::memcpy(out, p.data(), n);
  out[n] = '\0';
}

// The window: the longer side of the rectangle becomes 5000 logical units.
void SetMapping(Drawing& d, int width, int height, int& extX, int& extY) {
  // A rectangle of 4000 by 2000 gives r = 2500 and a window of 5000 by 2500 when upright. Draw has
  // refused sizes that would divide by zero.
  if (d.Quarter()) {
    const long r = static_cast<long>(width) * 5000 / height;
    extX = r <= 5000 ? static_cast<int>(r) : 5000;
    extY = r <= 5000 ? 5000 : static_cast<int>(25000000 / r);
  } else {
    const long r = static_cast<long>(height) * 5000 / width;
    extX = r <= 5000 ? 5000 : static_cast<int>(25000000 / r);
    extY = r <= 5000 ? static_cast<int>(r) : 5000;
  }
  // Origin at the far corner and negative extents turn the picture by 180 degrees.
  if (d.turn == kHalf) d.canvas.SetWindow(extX, extY, -extX, -extY);
  else d.canvas.SetWindow(0, 0, extX, extY);
}

void Draw(Canvas* canvas, const QyBarModule* module, QyBarRect& rect, const QyBarLogFont& lf,
          BarcodeParams& p, char* pattern) {
  const int symbology = p.Symbology;
  const std::string text(p.Text, strnlen(p.Text, sizeof p.Text - 1));
  // Symbologies numbered from kFimA on may come without text, so the order of the enumeration
  // matters here.
  if (symbology < kFimA && text.empty()) return void(p.ErrorCode = QYBAR_EMPTY_TEXT);
  const SymbologyInfo* info = FindSymbology(symbology);
  const PatternTable* table = info ? FindTable(module, info->table) : nullptr;
  if (!table) return void(p.ErrorCode = QYBAR_UNKNOWN_SYMBOLOGY);
  const bool addCheck = info->check && p.AddCheckDigit;
  p.ExpectedLength = info->length + info->addOn - (addCheck ? 1 : 0);
  const Turn turn = TurnOf(p.Orientation);
  GrowItfRect(p, turn, lf, rect);
  // The height may run either way, but a rectangle with right left of left is refused as too
  // small.
  const int height = std::abs(rect.bottom - rect.top), width = rect.right - rect.left;
  if (height < 2 || width < 1) return void(p.ErrorCode = QYBAR_TOO_SMALL);

  EncodeRequest request;
  request.symbology = symbology;
  request.text = text;
  request.addCheck = addCheck;
  request.showCheck = p.ShowCheckDigit;
  request.options = p.Options;
  // Below 2 means unchanged, 2 to 4 pass as they are and anything above becomes 5.
  request.wideRatio = p.WideRatio < 2 ? 0 : p.WideRatio > 4 ? 5 : p.WideRatio;
  request.table = table;
  if (symbology == kIsbn) {
    // The record now describes an EAN-13, while the local symbology stays kIsbn and still picks
    // DrawIsbn below. DrawBarcode puts back the Symbology alone.
    p.Symbology = kEan13;
    p.AddCheckDigit = 1;
    p.ExpectedLength = 12;
    request.text = IsbnAsEan(text);
    request.addCheck = true;
  }
  // Tested this late so that a call without a canvas still gets the expected length and the grown
  // rectangle.
  if (!canvas) return void(p.ErrorCode = QYBAR_NO_DEVICE);

  Drawing d(*canvas, p, turn);
  d.error = &p.ErrorCode;
  d.options = p.Options;
  d.textOffset = p.TextOffset;
  d.barReduction = p.BarReduction;
  d.letterSpacing = p.LetterSpacing < 10 ? 0 : std::min<int>(p.LetterSpacing, 100);
  int extX = 0, extY = 0;
  SetMapping(d, width, height, extX, extY);
  // Scales by window height over rectangle height, as the font sizes below do: margin 10, window
  // 2500 and rectangle 2000 give 250.
  int m = static_cast<int>(static_cast<long>(p.Margin) * extY * 20 / height);
  if (m < 1) m = 0;
  d.area = {m, m, extX - m, extY - m};
  d.t = static_cast<int>(static_cast<long>(std::abs(lf.Height)) * 20 * extY / height);
  if (symbology == kIsbn) {
    const int along = d.Depth();
    // ISBN needs room for a second line, so the text shrinks with the depth: 500 on a depth of
    // 2000 becomes 400.
    if (d.t + along > 0) d.t = d.t * along / (d.t + along);
  }
  d.band = p.ShowText ? d.t : 0;
  d.font.height = d.t;
  d.font.width = static_cast<int>(static_cast<long>(std::abs(lf.Width)) * 20 * extY / height);
  // The window turns positions, not glyphs, so the half turn needs its own escapement, in tenths
  // of a degree.
  d.font.escapement = turn == kDescending  ? 2700
                      : turn == kAscending ? 900
                      : turn == kHalf      ? 1800
                                           : 0;
  d.font.weight = lf.Weight;
  d.font.italic = lf.Italic;
  d.font.charSet = lf.CharSet;
  d.font.outPrecision = lf.OutPrecision;
  d.font.clipPrecision = 0x10 | 2;  // CLIP_LH_ANGLES | CLIP_STROKE_PRECIS
  d.font.quality = lf.Quality;
  d.font.pitchAndFamily = lf.PitchAndFamily;
  d.font.faceName = std::string(lf.FaceName, strnlen(lf.FaceName, sizeof lf.FaceName));
  if (!(p.Options & QYBAR_TRANSPARENT)) canvas->FillRect({0, 0, extX, extY}, p.BackColor);

  const Encoding e = Encode(request);
  CopyPattern(e.pattern, pattern);
  // Set before any painting, because the routines below test it through d.error.
  p.ErrorCode = e.error;
  if (symbology == kIsbn) return DrawIsbn(d, e, text, rect);
  if (IsEanFamily(symbology)) return DrawEan(d, symbology, e);
  switch (symbology) {
    case kPostnetA:
    case kPostnetC:
    case kPostnetCp: return DrawPostnet(d, e.pattern);
    case kRm4scc:
    case kFourState: return DrawFourState(d, e.pattern);
    case kFimA:
    case kFimB:
    case kFimC: return DrawBars(d, e.pattern, 0);
    default: break;
  }
  // When encoding fails without a printed text, the record keeps the one it had.
  if (!e.printed.empty() || !e.error) SetPrintedText(p, e.printed);
  DrawBars(d, e.pattern, d.band);
  // Comes after DrawBars, which settles the length the bearers are measured from.
  if (symbology == kItf || symbology == kItf6)
    DrawBearers(d, static_cast<int>(e.pattern.size()), symbology == kItf);
  if (!p.ErrorCode) DrawGenericText(d, e.printed);
}

}  // namespace

void DrawBarcode(Canvas* canvas, const QyBarModule* module, QyBarRect& rect,
                 const QyBarLogFont& font, BarcodeParams& params, char* pattern) {
  params.ErrorCode = 0;
  if (pattern) pattern[0] = '\0';
  const int symbology = params.Symbology;
  Draw(canvas, module, rect, font, params, pattern);
  // Undoes the change to kEan13 that Draw makes for ISBN.
  params.Symbology = symbology;
}

int BarInfo(const QyBarModule* module, int index, BarcodeParams& p) {
  const SymbologyInfo* info = FindSymbology(index);
  // Both lookups come before the first write, which keeps a refused record untouched.
  if (!info || !FindTable(module, info->table)) return -2;
  p.Symbology = index;
  std::memset(p.SymbologyName, 0, sizeof p.SymbologyName);
  std::strncpy(p.SymbologyName, info->name, sizeof p.SymbologyName - 1);
  p.ExpectedLength = info->length;
  p.CheckDigitAllowed = info->check;
  p.Alphanumeric = info->letters;
  p.AddOnDigits = info->addOn;
  p.NominalHeight = info->nominalHeight;
  p.NominalWidth = info->nominalWidth;
  const std::string text(p.Text, strnlen(p.Text, sizeof p.Text - 1));
  if (index == kCode128 || index == kEan128) {
    const int n = text.size() < 2
                      ? static_cast<int>(text.size())
                      : static_cast<int>(Code128Preprocess(index, text, p.Options).size()) +
                            (index == kEan128 ? 1 : 0);
    // Ten characters give (110 + 24) * 100 = 13400.
    p.NominalWidth = (11 * n + 24) * 100;
  } else if (index == kRm4scc || index == kFourState) {
    // Spaces do not count: "AB 12" has 4 characters, or 5 with the check character, giving 2320.
    const int c = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char ch) { return ch != ' '; }));
    p.NominalWidth = (c + (p.AddCheckDigit ? 1 : 0)) * 464;
  }
  return index;
}

}  // namespace qybar
