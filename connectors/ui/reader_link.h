// The companion's side of the table of reader operations: each call raises
// the connector's failure again as a numbered error of this library, and the
// boxes of the form go to the host's UI table.
#pragma once

#include <string>

#include "connectors/framework/config_ui_abi.h"
#include "connectors/framework/line_lists.h"

namespace qy {

class TReaderLink {
 public:
  // Both tables must outlive the link; `ui` may be nullptr (no boxes).
  TReaderLink(const QyReaderOps& ops, const QyHostUI* ui) : ops_(ops), ui_(ui) {}

  // Whether the table is one this companion can use.
  static bool Usable(const QyReaderOps* ops);

  TLines DatabaseNames() const;
  void SelectDatabase(const std::string& name, bool creating) const;
  std::string Value(const std::string& name) const;
  TLines Lines(const std::string& name) const { return SplitLines(Value(name)); }
  void SetValue(const std::string& name, const std::string& value) const;
  void SavePreferences(const std::string& database) const;
  void LoadCapabilities() const;
  void SaveCapabilities() const;
  void RegisterDatabase(const std::string& name, const std::string& location) const;
  void UnregisterDatabase(const std::string& name) const;
  // User and password of a database's stored login.
  std::pair<std::string, std::string> Login(const std::string& database) const;
  void StoreLogin(const std::string& database, const std::string& user,
                  const std::string& password) const;
  // The location chosen, empty when cancelled.
  std::string BrowseLocation() const;
  std::string Text(int number) const;
  // An operation of the connector's own kind of reader (message 2 from a
  // connector whose table has none).
  std::string Perform(const std::string& verb, const std::string& argument = {}) const;

  // The host's folder and file choosers: what was chosen, empty when
  // cancelled or when the host has no such chooser. `filter` as the texts
  // give it ("System databases|*.mdw|All files|*.*").
  std::string SelectFolder(const std::string& caption, const std::string& start) const;
  std::string SelectFile(const std::string& caption, const std::string& filter,
                         const std::string& fileName) const;

  // The host's boxes: an error, and a question answered yes.
  void ShowError(const std::string& text) const;
  bool Confirm(const std::string& text) const;
  void Warn(const std::string& text) const;
  void Inform(const std::string& text) const;

 private:
  friend class TLinkProgress;
  const QyReaderOps& ops_;
  const QyHostUI* ui_;
};

// A progress window of the host, shown while it lives (nothing without a
// host table): its label says what is being done.
class TLinkProgress {
 public:
  TLinkProgress(const TReaderLink& link, const std::string& label);
  ~TLinkProgress();
  TLinkProgress(const TLinkProgress&) = delete;
  TLinkProgress& operator=(const TLinkProgress&) = delete;
  void SetLabel(const std::string& label);

 private:
  const QyHostUI* ui_;
  void* progress_ = nullptr;
};

// Makes this library's texts those of the connector's language while the
// form runs; the texts go back to the built-in ones when it goes.
class TCompanionLanguage {
 public:
  explicit TCompanionLanguage(const TReaderLink& link);
  ~TCompanionLanguage();
  TCompanionLanguage(const TCompanionLanguage&) = delete;
  TCompanionLanguage& operator=(const TCompanionLanguage&) = delete;
};

}  // namespace qy
