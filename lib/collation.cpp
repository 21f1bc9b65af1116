/*
 * Orders texts by the rules of a language through an ICU collator, or by their upper-case forms
 * when none could be opened. The collator is chosen once, at construction, and used by each
 * Compare.
 */
#include "lib/strings/collation.h"

#include <unicode/ucol.h>

#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

// Before a language is bound the name is empty, which ICU takes as its root locale.
std::string RunLanguage() { return LangTextsBound() ? LangStr(Msg::LanguageCode) : std::string(); }

}  // namespace

TTextCollator::TTextCollator() : TTextCollator(RunLanguage()) {}

TTextCollator::TTextCollator(const std::string& language) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(language.c_str(), &status);
  if (U_FAILURE(status) || !collator) return;
  // Base letters and accents count, letter case does not.
  ucol_setStrength(collator, UCOL_SECONDARY);
  collator_.reset(collator, ucol_close);
}

int TTextCollator::Compare(std::string_view a, std::string_view b) const {
  if (collator_) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator_.get(), a.data(), int32_t(a.size()),
                                                     b.data(), int32_t(b.size()), &status);
    if (U_SUCCESS(status)) return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
  }
  const int c = LocaleUpperCase(a).compare(LocaleUpperCase(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Opens a collator for each call; a long sort should keep one TTextCollator.
int CollateTexts(std::string_view a, std::string_view b) { return TTextCollator().Compare(a, b); }

}  // namespace qy
