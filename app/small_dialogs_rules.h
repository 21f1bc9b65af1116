// The small dialogs' rules without widgets: the opinion survey's answers
// and what it posts, and the working log's erase.
#pragma once

#include <string>
#include <vector>

namespace qy::smalldlg {

// The survey's answers, as name=value lines in the order first clicked.
class TOpinionAnswers {
 public:
  // A radio button was clicked: "rbEasyToUse1" answers "EasyToUse=1".
  void Click(const std::string& buttonName);
  const std::vector<std::string>& Lines() const { return lines_; }
  bool AnyNo() const { return anyNo_; }
  // Before sending: 1078 for an address that is not one, 12718 without
  // answers nor comment. False when the survey stays open for a comment
  // after a "no" (the caller shows 12719).
  bool CheckSend(const std::string& sender, const std::string& comment) const;
  // The form's fields, in order.
  std::vector<std::string> Fields(const std::string& title, const std::string& version,
                                  const std::string& sender, const std::string& comment) const;

 private:
  std::vector<std::string> lines_;
  bool anyNo_ = false;
};

// Deletes the working log's file and writes "Log erased" to a new one.
void EraseWorkingLog(const std::string& file);
// The log's lines; none when it cannot be read.
std::vector<std::string> ReadWorkingLog(const std::string& file);

}  // namespace qy::smalldlg
