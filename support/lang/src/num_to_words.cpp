#include "support/lang/src/num_to_words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "platform/utf8.h"

namespace qy::lang {

namespace {

constexpr const char* kUnits[20] = {"zéro",   "un",    "deux",     "trois",    "quatre",
                                    "cinq",   "six",   "sept",     "huit",     "neuf",
                                    "dix",    "onze",  "douze",    "treize",   "quatorze",
                                    "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
// 70 and 90 are built on the words of 60 and 80.
constexpr const char* kTens[10] = {
    "",          "dix",      "vingt",    "trente",       "quarante",
    "cinquante", "soixante", "soixante", "quatre-vingt", "quatre-vingt"};
// Level 0 serves for the hundreds; levels 1 to 3 are thousands, millions, billions.
constexpr const char* kScales[4] = {"cent", "mille", "million", "milliard"};

constexpr long double kLargestAmount = 999999999999.99L;
constexpr std::uint64_t kLargestWhole = 999999999999ULL;
// Cents beyond twelve places would not fit the four groups of words.
constexpr unsigned kMaxDecimals = 12;
constexpr std::size_t kMaxChars = 255;

// The words of 1 to 99. `plural` says whether a bare "quatre-vingt" takes its
// "s": at the end of a number and before "million" or "milliard" (nouns), not
// before "mille".
std::string TwoDigitWords(unsigned n, bool plural) {
  if (n < 20) return kUnits[n];
  const unsigned tens = n / 10;
  unsigned units = n % 10;
  std::string words = kTens[tens];
  if (n == 70 || n == 90) words += "-dix";
  if (n == 80 && plural) words += "s";
  if (units != 0) {
    words += (units == 1 && n < 80) ? " et " : "-";
    if (tens == 7 || tens == 9) units += 10;
    words += kUnits[units];
  }
  return words;
}

// The words of a group of three digits (1 to 999) at `level`: "deux cents",
// "deux cent mille", "deux cents millions", "mille" rather than "un mille".
std::string GroupWords(unsigned n, int level) {
  const unsigned rest = n % 100;
  const unsigned hundreds = n / 100;
  const bool plural = level != 1;
  std::string words;
  if (hundreds > 1) words = std::string(kUnits[hundreds]) + " ";
  if (hundreds != 0) {
    words += kScales[0];
    if (rest == 0 && hundreds > 1 && plural) words += "s";
  }
  if (rest != 0 && !(n == 1 && level == 1)) {
    if (!words.empty()) words += " ";
    words += TwoDigitWords(rest, plural);
  }
  if (level != 0) {
    if (!words.empty()) words += " ";
    words += kScales[level];
    if (n > 1 && level >= 2) words += "s";
  }
  return words;
}

// The words of a whole number from 1 to 999 999 999 999, appended to `out`.
void AppendNumberWords(std::uint64_t n, std::string& out) {
  std::uint64_t scale = 1000000000ULL;
  for (int level = 3; level >= 0; --level, scale /= 1000) {
    const unsigned group = static_cast<unsigned>((n / scale) % 1000);
    if (group == 0) continue;
    if (!out.empty()) out += " ";
    out += GroupWords(group, level);
  }
}

struct RoundedAmount {
  bool negative = false;
  std::uint64_t whole = 0;
  std::uint64_t cents = 0;  // the fraction in units of 10^-decimals
};

// Rounds as the amount's text is formatted: to 15 significant digits and
// `decimals` places, halves away from zero, working on the decimal digits of
// the value so that 2.675 rounds up as it reads.
RoundedAmount Round(long double value, unsigned decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", std::fabs(value));
  // "d.ddddddddddddddddde+XX": 18 significant digits, then the exponent.
  std::string digits(1, text[0]);
  digits.append(text + 2, 17);
  int wholeDigits = std::atoi(text + 20) + 1;  // value = 0.digits × 10^wholeDigits

  const int keep = std::min(15, wholeDigits + static_cast<int>(decimals));
  if (keep < 0) {
    digits.clear();
  } else {
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        ++wholeDigits;
      }
    }
  }
  auto digitAt = [&](int p) -> unsigned {
    return p >= 0 && p < static_cast<int>(digits.size()) ? digits[p] - '0' : 0;
  };
  RoundedAmount r;
  for (int p = 0; p < wholeDigits; ++p) r.whole = r.whole * 10 + digitAt(p);
  for (int p = wholeDigits; p < wholeDigits + static_cast<int>(decimals); ++p)
    r.cents = r.cents * 10 + digitAt(p);
  r.negative = value < 0 && (r.whole != 0 || r.cents != 0);
  return r;
}

// French puts "de" between "million" or "milliard" and the noun counted, elided
// to "d'" before a vowel or an h: "un million d'euros", "deux milliards de francs".
std::string DeBefore(std::string_view noun) {
  std::size_t i = 0;
  const char32_t first = utf8::Next(noun, i);
  static const std::u32string_view kElided = U"aeiouyhAEIOUYHàâäéèêëîïôöùûüÿÀÂÄÉÈÊËÎÏÔÖÙÛÜŸæœÆŒ";
  return kElided.find(first) != std::u32string_view::npos ? "d'" : "de ";
}

// The digits after "virgule" are read as a number, after a "zéro" for each
// leading zero: 1.01 is "un virgule zéro un".
std::string LeadingZeros(std::uint64_t fraction, unsigned decimals) {
  unsigned digits = 0;
  for (std::uint64_t f = fraction; f != 0; f /= 10) ++digits;
  std::string words;
  for (unsigned i = digits; i < decimals; ++i) words += " zéro";
  return words;
}

}  // namespace

std::optional<std::string> AmountInWords(std::string_view currency, std::string_view cents,
                                         unsigned decimals, long double value) {
  if (std::isnan(value)) return std::nullopt;
  if (std::fabs(value) > kLargestAmount) return std::string();
  decimals = std::min(decimals, kMaxDecimals);
  const RoundedAmount r = Round(value, decimals);
  if (r.whole > kLargestWhole) return std::string();

  std::string out = r.negative ? "moins" : "";
  if (r.whole == 0) {
    // Also before cents: "zéro euro cinquante centimes", "zéro virgule cinq".
    out += r.negative ? " zéro" : "zéro";
  } else {
    AppendNumberWords(r.whole, out);
  }
  if (currency.empty() && r.cents != 0) out += " virgule" + LeadingZeros(r.cents, decimals);
  if (!currency.empty()) {
    out += " ";
    if (r.whole != 0 && r.whole % 1000000 == 0) out += DeBefore(currency);
    out += currency;
    if (r.whole >= 2 && utf8::Length(currency) > 1) out += "s";
  }
  if (r.cents != 0) {
    std::string centsWords;
    AppendNumberWords(r.cents, centsWords);
    out += " " + centsWords + " ";
    out += cents;
    if (r.cents >= 2 && !cents.empty()) out += "s";
  }
  out = utf8::Left(out, kMaxChars);
  out = qy::Trim(out, " ");
  return out;
}

}  // namespace qy::lang
