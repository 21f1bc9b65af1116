/*
 * Keeps the report languages of one owner and the texts translated into them. The manager holds
 * codes and descriptions in two parallel lists; a text holds pairs of code and value and asks its
 * manager for the current language and for the codes to go through. Changes in the manager do not
 * reach the texts, so a renamed or deleted language must be changed in each text as well. Language
 * names from old scripts are turned into codes by a fixed table first and by the bound language
 * library after it.
 */
#include "lib/lang_string.h"

#include <cstdint>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings.h"

namespace qy {

int TLangManager::IndexOf(const std::string& code) const {
  for (std::size_t i = 0; i < Codes.size(); ++i)
    if (SameTextAscii(Codes[i], code)) return static_cast<int>(i);
  return -1;
}

void TLangManager::AddLanguage(const std::string& code, const std::string& description) {
  const int i = IndexOf(code);
  if (i < 0) {
    Codes.push_back(code);
    // When no language library is bound, or it does not list the code, the standard description is
    // the code itself.
    Descriptions.push_back(description.empty() ? StandardLanguageDescription(code, false)
                                               : description);
    return;
  }
  Codes[i] = code;
  if (!description.empty()) Descriptions[i] = description;
}

void TLangManager::DeleteLanguage(const std::string& code) {
  const int i = IndexOf(code);
  if (i < 0) return;
  // Both lists lose the same index, which keeps them parallel. CurrentLanguage is left alone, so
  // after deleting the current language CurrentLanguageDescription raises.
  Codes.erase(Codes.begin() + i);
  Descriptions.erase(Descriptions.begin() + i);
}

void TLangManager::Clear() {
  Codes.clear();
  Descriptions.clear();
}

std::string TLangManager::CurrentLanguageDescription() const {
  const int i = IndexOf(CurrentLanguage);
  if (i < 0) RaiseError(Msg::InternalError, "TLangManager.CurrentLanguageDescription");
  return Descriptions[i];
}

void TLangManager::Assign(const TLangManager& other) {
  CurrentLanguage = other.CurrentLanguage;
  Codes = other.Codes;
  Descriptions = other.Descriptions;
}

int TLangString::Find(const std::string& code) const {
  for (std::size_t i = 0; i < values_.size(); ++i)
    if (SameTextAscii(values_[i].first, code)) return static_cast<int>(i);
  return -1;
}

// Tells a value stored as empty from a missing entry; GetTranslation returns an empty text for
// both.
bool TLangString::HasExplicitEmpty(const std::string& code) const {
  for (const auto& [c, v] : values_)
    if (c == code && v.empty()) return true;
  return false;
}

std::string TLangString::GetTranslation(const std::string& code) const {
  const int i = Find(code);
  return i < 0 ? std::string() : values_[i].second;
}

void TLangString::SetTranslation(const std::string& code, const std::string& value) {
  const int i = Find(code);
  if (value.empty()) {
    if (i >= 0) values_.erase(values_.begin() + i);
  } else if (i >= 0) {
    values_[i].second = value;
  } else {
    // New languages go to the end. IsEqualTo compares entries in order, so the same translations
    // set in another order make unequal texts.
    values_.emplace_back(code, value);
  }
}

void TLangString::DeleteLanguage(const std::string& code) { SetTranslation(code, {}); }

// With "fr" current, "en" as default and only en = "Total" stored, the result is "Total"; with an
// empty entry for "fr" as well, it is empty.
std::string TLangString::GetValue() const {
  // A text made outside any document (a dictionary object's) has no
  // language manager: it has no current language either.
  const std::string current = manager_ ? manager_->CurrentLanguage : std::string();
  std::string value = GetTranslation(current);
  if (value.empty() && !HasExplicitEmpty(current))
    value = GetTranslation(Process().qyDefaultReportLanguage);
  // A text read where no language was known (a sub-report's constants read
  // into the report that prints it) serves every language.
  if (value.empty() && !HasExplicitEmpty(current)) value = GetTranslation({});
  return value;
}

// Needs a manager, unlike GetValue, and does not try the value without a language. When the
// default language has no value either, the result is "[]".
std::string TLangString::QualifiedValue() const {
  const std::string& current = manager_->CurrentLanguage;
  std::string value = GetTranslation(current);
  if (value.empty() && !HasExplicitEmpty(current) && current != Process().qyDefaultReportLanguage)
    value = '[' + GetTranslation(Process().qyDefaultReportLanguage) + ']';
  return value;
}

void TLangString::SetValue(const std::string& value) {
  // Without this check the value would be stored under the empty code, where GetValue finds it for
  // every language.
  if (manager_->CurrentLanguage.empty()) RaiseError(Msg::InternalError, "TLangString.SetValue");
  SetTranslation(manager_->CurrentLanguage, value);
}

// Entries for codes the manager does not list stay as they are. An empty value removes the listed
// ones.
void TLangString::SetValueForAllLanguages(const std::string& value) {
  for (const auto& code : manager_->Codes) SetTranslation(code, value);
}

// Works on the stored values without any fallback: "Net" + " " + "sum" gives "Net sum", and a
// language with no value on either side receives `text` alone. A null `other` adds only `text`.
void TLangString::ConcatAfter(const TLangString* other, const std::string& text) {
  for (const auto& code : manager_->Codes)
    SetTranslation(code, GetTranslation(code) + text + (other ? other->GetTranslation(code) : ""));
}

void TLangString::ConcatBefore(const TLangString* other, const std::string& text) {
  for (const auto& code : manager_->Codes)
    SetTranslation(code, (other ? other->GetTranslation(code) : "") + text + GetTranslation(code));
}

void TLangString::RenameLanguage(const std::string& oldCode, const std::string& newCode) {
  int oldIndex = Find(oldCode);
  const int newIndex = Find(newCode);
  // A rename that only changes the case finds the same entry twice: keep it.
  if (newIndex >= 0 && newIndex != oldIndex && oldIndex >= 0 && !values_[oldIndex].second.empty()) {
    // The renamed value replaces the one already under the new code, so the code does not appear
    // twice. Erasing may shift the old entry: with en, fr and a rename of fr to en, fr moves from
    // index 1 to 0, hence the second Find.
    values_.erase(values_.begin() + newIndex);
    oldIndex = Find(oldCode);
  }
  if (oldIndex >= 0) values_[oldIndex].first = newCode;
}

std::string Qy2LanguageToIso(const std::string& name) {
  struct Row {
    const char* names[5];
    const char* code;
  };
  // Rows with fewer than five names are filled up with null pointers, which the loop skips.
  static const Row table[] = {
      {{"American", "Americain", "US", "English", "Anglais"}, "en"},
      {{"French", "Français", "Francais"}, "fr"},
      {{"Dutch", "Néerlandais", "Neerlandais", "Hollandais", "Flamand"}, "nl"},
      {{"German", "Allemand", "Deutsch"}, "de"},
      {{"Italian", "Italien", "Italiano"}, "it"},
      {{"Spanish", "Espagnol", "Espanol"}, "es"},
      {{"Portuguese", "Portuguais"}, "pt"},
  };
  for (const auto& row : table)
    for (const char* known : row.names)
      if (known && SameTextAscii(known, name)) return row.code;
  if (LangTextsBound()) {
    // These texts have the form "code;name", so one reading "da;Danish" would turn "danish" into
    // "da". The first match wins.
    for (std::uint16_t n = 900; n <= 980; ++n) {
      const std::string text = LangStr(n);
      const auto sep = text.find(';');
      if (sep != std::string::npos && SameTextAscii(text.substr(sep + 1), name))
        return text.substr(0, sep);
    }
  }
  return name;
}

}  // namespace qy
