/*
 * Loads the library of one language from the suite's "lang" folder and hands its functions to the
 * program. Binding resolves all exports before it publishes anything, so a failed load leaves the
 * former language in place. Short and long texts are read through closures that share ownership of
 * the library, while amounts, MD5 and Ascii85 use the process's binding directly and raise when
 * there is none. Buffers belong to the caller here, and results are copied into strings.
 */
#include "lib/language.h"

#include <strings.h>

#include <memory>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "support/lang/qylang_abi.h"

namespace qy {

// A loaded language library and its exports. Run contexts that use its texts
// share it, so it stays loaded while one of them runs.
struct TLanguageBinding {
  // The function pointers below lead into this library and are valid only while it stays loaded,
  // so they are kept together.
  DynLib lib;
  QyLangStrFn langStr = nullptr;
  QyGetLangLongStringFn longString = nullptr;
  QyAmountInWordsFn amountInWords = nullptr;
  QyMD5HashFn md5 = nullptr;
  QyEncodeAscii85GroupFn ascii85 = nullptr;
};

namespace {

// The bound library of the process state.
const TLanguageBinding* Bound() { return Process().Language.get(); }

// Raises at binding time, with the export's name and the library's path, so a bound library has
// every function and callers need not test the pointers.
template <typename F>
F Require(const DynLib& lib, const char* name) {
  auto f = lib.Function<F>(name);
  if (!f) RaiseError(Msg::LibraryFunctionNotFound, std::string(name) + " (" + lib.Path() + ")");
  return f;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

void BindLanguageLibrary(const std::string& suiteFolder, const std::string& code) {
  // The code names one folder below "lang": it may not lead anywhere else.
  if (code.empty() || code == "." || code == ".." || code.find('/') != std::string::npos)
    RaiseError(Msg::LanguageNotSupported, code);
  auto binding = std::make_shared<TLanguageBinding>();
  const std::string folder = paths::Join(paths::Join(suiteFolder, "lang"), code);
  if (!binding->lib.LoadFrom(folder, QYLANG_FILE_NAME)) {
    // The comparison depends on the exact wording DynLib uses; with another text a missing file
    // would be reported as one that can't be loaded.
    const bool missing = binding->lib.LastError() == "file not found";
    RaiseError(missing ? Msg::FileNotFound : Msg::CantLoad, binding->lib.Path());
  }
  binding->langStr = Require<QyLangStrFn>(binding->lib, "LangStr");
  binding->longString = Require<QyGetLangLongStringFn>(binding->lib, "GetLangLongString");
  binding->amountInWords = Require<QyAmountInWordsFn>(binding->lib, "AmountInWords");
  binding->md5 = Require<QyMD5HashFn>(binding->lib, "Adv_MD5Hash");
  binding->ascii85 = Require<QyEncodeAscii85GroupFn>(binding->lib, "Adv_EncodeAscii85Group");

  ProcessSetup().Language = binding;
  CurrentRun().Language = LanguageTexts(binding);
  UI().SetLanguage(code);
}

// Each closure holds its own share of the binding, so a run keeps its texts even after another
// language is bound. Without a binding the result has no functions set.
TLanguageTexts LanguageTexts(const std::shared_ptr<const TLanguageBinding>& binding) {
  if (!binding) return {};
  TLanguageTexts texts;
  texts.Short = [binding](std::uint16_t number) {
    char text[QYLANG_SHORT_TEXT_BYTES] = {};
    binding->langStr(number, text);
    // Ends the text even if the library filled the whole buffer.
    text[sizeof text - 1] = '\0';
    return std::string(text);
  };
  texts.Long = [binding](std::uint16_t number) {
    char text[QYLANG_LONG_TEXT_BYTES] = {};
    binding->longString(number, text);
    text[sizeof text - 1] = '\0';
    return std::string(text);
  };
  return texts;
}

// Drops only the current run's and the process's shares; closures held elsewhere keep the library
// loaded.
void UnbindLanguageLibrary() {
  CurrentRun().Language = {};
  ProcessSetup().Language.reset();
  UI().SetLanguage({});
}

bool LanguageLibraryBound() { return Bound() != nullptr; }

std::string LanguageLibraryPath() { return Bound() ? Bound()->lib.Path() : std::string(); }

std::string LangAmountInWords(const std::string& currency, const std::string& cents,
                              std::uint8_t decimals, long double value) {
  if (!Bound()) RaiseError(Msg::LibraryFunctionNotFound, "AmountInWords");
  char text[QYLANG_SHORT_TEXT_BYTES] = {};
  // Any result other than 0 counts as failure and gives an empty text.
  if (Bound()->amountInWords(currency.c_str(), cents.c_str(), decimals, value, text, sizeof text) !=
      0)
    return {};
  text[sizeof text - 1] = '\0';
  return text;
}

std::string LangMD5Hash(const void* data, std::uint64_t count) {
  if (!Bound()) RaiseError(Msg::LibraryFunctionNotFound, "Adv_MD5Hash");
  unsigned char digest[16];
  if (Bound()->md5(data, count, digest) != 16) return {};
  // The digest is 16 raw bytes, not hex digits, and may contain zeros, so the length is given
  // explicitly.
  return std::string(reinterpret_cast<const char*>(digest), 16);
}

std::string LangEncodeAscii85Group(const unsigned char group[4]) {
  if (!Bound()) RaiseError(Msg::LibraryFunctionNotFound, "Adv_EncodeAscii85Group");
  // The buffer serves both ways: the four bytes go in at the front and the encoded characters come
  // back in their place, read up to the first zero.
  unsigned char buffer[8] = {group[0], group[1], group[2], group[3], 0, 0, 0, 0};
  if (Bound()->ascii85(buffer) != 0) return {};
  buffer[7] = 0;
  return reinterpret_cast<const char*>(buffer);
}

// Native names exist for French and English only; other codes come back unchanged without asking
// the library. Otherwise the part after ';' is returned, as "French" from a text "fr;French".
std::string StandardLanguageDescription(const std::string& code, bool native) {
  if (native) {
    if (SameNoCase(code, "fr")) return "Français";
    if (SameNoCase(code, "en")) return "English";
  } else if (LangTextsBound()) {
    for (std::uint16_t n = 900; n <= 980; ++n) {
      const std::string text = LangStr(n);
      const auto sep = text.find(';');
      if (sep != std::string::npos && SameNoCase(text.substr(0, sep), code))
        return text.substr(sep + 1);
    }
  }
  return code;
}

// Only "en", in any case, has no blank before the colon; an empty code gets one too.
std::string LangSeparator(const std::string& code) { return SameNoCase(code, "en") ? ": " : " : "; }

}  // namespace qy
