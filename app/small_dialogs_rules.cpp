/*
 * Collects survey answers as name=value lines, decides whether they may be sent and builds the
 * posted field list from them; two free functions erase and read the log file. Clicks fill the
 * state that the send check and the field list then read, neither changing it.
 */
#include "app/small_dialogs_rules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/net/internet.h"
#include "lib/strings/text_routines.h"
#include "lib/worklog.h"

namespace qy::smalldlg {

void TOpinionAnswers::Click(const std::string& buttonName) {
  // Two leading characters, a name of at least one and a final value digit make four; in
  // "rbEasyToUse1", 12 - 3 = 9 characters are the name.
  if (buttonName.size() < 4) return;
  const std::string name = buttonName.substr(2, buttonName.size() - 3);
  const std::string value = buttonName.substr(buttonName.size() - 1);
  // The "=" keeps "Easy" from matching the line "EasyToUse=1".
  const std::string prefix = name + "=";
  const auto it = std::find_if(lines_.begin(), lines_.end(),
                               [&](const std::string& l) { return l.starts_with(prefix); });
  if (it == lines_.end()) lines_.push_back(prefix + value);
  else *it = prefix + value;  // keeps its place: the order of first clicks
  if (value == "0") anyNo_ = true;
}

bool TOpinionAnswers::CheckSend(const std::string& sender, const std::string& comment) const {
  if (!sender.empty() && !IsEmailAddress(sender)) RaiseError(Msg::BadEmailAddress, sender);
  // A comment is enough by itself, with no answers or after a "no".
  if (!comment.empty()) return true;
  if (lines_.empty()) RaiseError(Msg::OpinionNoAnswer);
  return !anyNo_;
}

std::vector<std::string> TOpinionAnswers::Fields(const std::string& title,
                                                 const std::string& version,
                                                 const std::string& sender,
                                                 const std::string& comment) const {
  std::vector<std::string> fields{"Operation=RegisterOpinion", "Product=" + title,
                                  "Version=" + version};
  if (!sender.empty()) fields.push_back("Sender=" + sender);
  fields.insert(fields.end(), lines_.begin(), lines_.end());
  if (!comment.empty()) fields.push_back("Comment=" + EncodeMultiLineString(comment));
  return fields;
}

void EraseWorkingLog(const std::string& file) {
  std::error_code ec;
  // With the error code, a missing file throws nothing and the entry below is still logged.
  std::filesystem::remove(file, ec);
  LogInfo("Log erased");
}

std::vector<std::string> ReadWorkingLog(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Binary mode keeps the '\r' of a "\r\n" ending, so it is cut here; blank lines stay as empty
    // entries.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace qy::smalldlg
