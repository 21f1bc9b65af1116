/*
 * Checks pairs of typed passwords, turns them into stored codes, and resolves a typed model name
 * to a file path. Comparison and coding both ignore case, so a confirmation in another case stands
 * for the same code. ProtectionCodes reads only Design and Run, so the pairs must be checked
 * before it; ApplyProtection then writes the codes into the document.
 */
#include "datatools/small_dialog_rules.h"

#include <algorithm>
#include <filesystem>

#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "lib/strings/libraries.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "report/model/document.h"

namespace qy {

namespace {

bool SamePassword(const std::string& a, const std::string& b) { return SameTextLocale(a, b); }

// An empty side counts as not filled yet, so a half-typed pair is not reported.
bool PairDiffers(const std::string& first, const std::string& second) {
  return !first.empty() && !second.empty() && !SamePassword(first, second);
}

}  // namespace

bool ProtectOkEnabled(const TProtectEntries& e) {
  if (e.Design0.empty() || !SamePassword(e.Design0, e.Design)) return false;
  return e.Run.empty() || SamePassword(e.Run0, e.Run);
}

int ProtectMismatch(const TProtectEntries& e) {
  if (PairDiffers(e.Design0, e.Design)) return 0;
  if (PairDiffers(e.Run0, e.Run)) return 1;
  return -1;
}

std::int32_t PasswordCode(const std::string& password) {
  // Upper-casing comes first so that "abc" and "ABC" give one code; the guard is taken from the
  // length of the upper-case text.
  const std::string upper = LocaleUpperCase(password);
  return ERPW(upper, ERPWGuard(utf8::Length(upper)));
}

TProtectCodes ProtectionCodes(const TProtectEntries& e) {
  return {PasswordCode(e.Design), static_cast<std::uint32_t>(PasswordCode(e.Run))};
}

void ApplyProtection(const TProtectCodes& codes, TDocument& document) {
  document.ScrambleFactor = codes.Design;
  document.RunPassword = codes.Run;
  document.Retouches = rtNone;
}

std::vector<std::string> ArrayFieldChoices(const std::vector<TArrayField>& fields) {
  std::vector<std::string> names;
  // Relies on the order of TDataType: moving a type across dtMemo changes what is offered.
  for (const auto& f : fields)
    if (f.Type < dtMemo) names.push_back(f.Name);
  return names;
}

int ArrayLabelsText(int direction) {
  return direction == 0 ? Msg::ArrayLabelsAbove : Msg::ArrayLabelsBeside;
}
bool ArrayLabelsChecked(int direction) { return direction != 0; }

std::string NewModelFileName(const std::string& localModelFolder, const std::string& typed) {
  const bool control = std::any_of(typed.begin(), typed.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  std::string name = typed;
  std::replace(name.begin(), name.end(), '\\', '/');
  name = paths::WithoutExtension(paths::NameOf(name));
  // The whole typed text is searched for "..", so "../Sales" is refused although its file part
  // alone would pass.
  if (control || typed.find("..") != std::string::npos || name.empty())
    RaiseError(Msg::ForbiddenCharacter, typed);
  const std::string file = (std::filesystem::path(localModelFolder) / (name + ".qnd")).string();
  // Model names are found ignoring case: another case is the same model.
  const std::string existing = paths::FindInFolderNoCase(localModelFolder, name + ".qnd");
  if (!existing.empty()) RaiseError(Msg::FileAlreadyExists, existing);
  return file;
}

}  // namespace qy
