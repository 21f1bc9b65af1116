// Binding of the language library ("lang/<code>/qylang.so" below the suite
// folder) and the small language helpers of the foundation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qy {

struct TLanguageBinding;
struct TLanguageTexts;

// Loads the library of `code` below `suiteFolder` (names looked up ignoring
// case) and binds its exports by name: the process keeps the library, the run
// in force takes its texts (LangStr, GetLangLongString). Raises 4 when the
// file is missing, 12 when it does not load and 30 when an export is missing;
// the previous binding then stays. The UI service in force is told the
// language, for the window system's own texts.
void BindLanguageLibrary(const std::string& suiteFolder, const std::string& code);
// The texts of a bound library, for a run context (empty for none); the
// texts keep the library loaded.
TLanguageTexts LanguageTexts(const std::shared_ptr<const TLanguageBinding>& binding);
// Drops the binding and the run's texts: texts come from the fallback table
// again, and the window system's own texts are its untranslated ones.
void UnbindLanguageLibrary();
bool LanguageLibraryBound();
// Full path of the bound library, empty when none.
std::string LanguageLibraryPath();

// The exports that travel with the language library; each raises 30 when no
// library is bound.
std::string LangAmountInWords(const std::string& currency, const std::string& cents,
                              std::uint8_t decimals, long double value);
// The 16 raw bytes of the MD5 digest; empty when the library fails.
std::string LangMD5Hash(const void* data, std::uint64_t count);
// The Ascii85 characters of one 4-byte group ("z" for four zero bytes).
std::string LangEncodeAscii85Group(const unsigned char group[4]);

// The name of a language: native "fr" and "en" are known; otherwise the
// library's texts 900 to 980 ("code;name"); else the code itself.
std::string StandardLanguageDescription(const std::string& code, bool native);
// The separator to put before a value: ": " in English, " : " otherwise.
std::string LangSeparator(const std::string& code);

}  // namespace qy
