// The rules of three small dialogs of the designer's tools, without a window:
// protecting a report with passwords, choosing the columns of a new array of
// fields, and naming a new model made from an existing one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TDocument;

// ----- Report protection
struct TProtectEntries {
  std::string Design0, Design;  // the design password and its confirmation
  std::string Run0, Run;        // the run password and its confirmation
};

// OK is enabled for a design password confirmed, and a run password
// confirmed when its confirmation is typed; case does not count.
bool ProtectOkEnabled(const TProtectEntries& e);
// Leaving a field: two filled fields of a pair that differ raise
// PasswordsDiffer; `which` is 0 for the design pair, 1 for the run pair,
// -1 when both agree.
int ProtectMismatch(const TProtectEntries& e);
// The codes of the confirmed passwords: the design code protects the
// document, the run code (also of an empty password) is asked before a run.
struct TProtectCodes {
  std::int32_t Design = 0;
  std::uint32_t Run = 0;
};
TProtectCodes ProtectionCodes(const TProtectEntries& e);
// Writes the codes into the document, whose retouching is refused from then on.
void ApplyProtection(const TProtectCodes& codes, TDocument& document);
// The stored code of a password as typed (the edits show upper case).
std::int32_t PasswordCode(const std::string& password);

// ----- New array of fields
struct TArrayField {
  std::string Name;
  TDataType Type;
};
// The fields an array may show: those whose type is below memo, in order.
std::vector<std::string> ArrayFieldChoices(const std::vector<TArrayField>& fields);
// The labels box: its text number and whether it starts checked (0
// horizontal: labels above, unchecked; 1 vertical: labels beside, checked).
int ArrayLabelsText(int direction);
bool ArrayLabelsChecked(int direction);

// ----- New model
// The new model's file: the typed name's file part with the extension
// ".qnd", in the local models folder. A name that leaves nothing, or holds
// ".." or a control character, raises ForbiddenCharacter; an existing file
// FileAlreadyExists.
std::string NewModelFileName(const std::string& localModelFolder, const std::string& typed);

}  // namespace qy
