// Multilingual texts: the report languages of one owner (TLangManager) and a
// text with one value per language (TLangString).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qy {

// A text read in a language it has no value for falls back to the
// environment's default language of new reports (qyDefaultReportLanguage of
// the process state).

class TLangManager {
 public:
  std::string CurrentLanguage;
  std::vector<std::string> Codes;
  std::vector<std::string> Descriptions;  // one per code, same index

  // Appends a code not yet listed (ignoring case) with its description, or the
  // standard name of the language when none is given; a listed code takes the
  // new spelling, and the description when one is given.
  void AddLanguage(const std::string& code, const std::string& description = {});
  void DeleteLanguage(const std::string& code);
  // Empties both lists; the current language stays.
  void Clear();
  void SetCurrentLanguage(const std::string& code) { CurrentLanguage = code; }
  // Raises 2 when the current language is not listed.
  std::string CurrentLanguageDescription() const;
  void Assign(const TLangManager& other);
  // Index of the code (ignoring case), -1 when not listed.
  int IndexOf(const std::string& code) const;
};

class TLangString {
 public:
  // One entry per language holding a value: language code and value.
  using Entry = std::pair<std::string, std::string>;

  explicit TLangString(TLangManager* manager) : manager_(manager) {}

  TLangManager* Manager() const { return manager_; }
  // The entries in their order. An entry with an empty value stands for a
  // value stored explicitly empty (readers may add one; setters never do).
  std::vector<Entry>& Values() { return values_; }
  const std::vector<Entry>& Values() const { return values_; }

  // Copies the entries; the manager stays.
  void Assign(const TLangString& other) { values_ = other.values_; }
  void Clear() { values_.clear(); }
  bool IsNull() const { return values_.empty(); }
  bool IsEqualTo(const TLangString& other) const { return values_ == other.values_; }

  std::string GetTranslation(const std::string& code) const;
  // An empty value removes the entry.
  void SetTranslation(const std::string& code, const std::string& value);
  void DeleteLanguage(const std::string& code);

  // The value in the manager's current language, else in the default report
  // language (unless the current language holds an explicitly empty value).
  std::string GetValue() const;
  // Like GetValue, but a fallback value comes between "[" and "]".
  std::string QualifiedValue() const;
  // Raises 2 when the manager has no current language.
  void SetValue(const std::string& value);
  void SetValueForAllLanguages(const std::string& value);
  // For every language of the manager: own value + text + other's value.
  void ConcatAfter(const TLangString* other, const std::string& text);
  // For every language of the manager: other's value + text + own value.
  void ConcatBefore(const TLangString* other, const std::string& text);
  void RenameLanguage(const std::string& oldCode, const std::string& newCode);

 private:
  int Find(const std::string& code) const;
  bool HasExplicitEmpty(const std::string& code) const;

  TLangManager* manager_;
  std::vector<Entry> values_;
};

// The ISO 639 code of a language name found in version-2 report scripts;
// names not known come back unchanged.
std::string Qy2LanguageToIso(const std::string& name);

}  // namespace qy
