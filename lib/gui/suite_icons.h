// The pictures of the suite's tool buttons. A command whose meaning the
// desktop's icon themes name (go-first, document-print...) shows the theme's
// picture; the others, and all of them where the desktop has no such theme,
// show the suite's own (lib/gui/icons, compiled in).
#pragma once

#include <QIcon>
#include <string>
#include <string_view>
#include <vector>

class QToolButton;

namespace qy {

// The property naming the picture a tool button was given.
inline constexpr const char* kSuiteIconProperty = "suiteIcon";

// The picture of a command ("first", "print", "chart-pie"...); a null icon
// for a name the suite has no picture for.
QIcon SuiteIcon(std::string_view name);

// The suite's own picture alone, without the theme's.
QIcon OwnSuiteIcon(std::string_view name);

// The standard theme name of a picture; empty when the themes have none.
std::string SuiteIconThemeName(std::string_view name);

// Every picture name, in the order of the table.
std::vector<std::string> SuiteIconNames();

// Shows the command's picture on the button, its caption only in its
// tooltip (a button without a tooltip takes its caption as tooltip).
void SetToolIcon(QToolButton& button, std::string_view name);

}  // namespace qy
