// The "SQL language" page the native connectors' forms share: the server's
// name, its comparison operators, delimiters, date formats and join style,
// and for ODBC the decimal comma and the server's options.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "connectors/ui/reader_link.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace qy {

class TCapabilityPage : public QWidget {
 public:
  // `serverOptions`: the decimal comma, table extraction and connection
  // count (ODBC); `noteText` the text under the server's name.
  TCapabilityPage(const TReaderLink& link, bool serverOptions, int noteText, QWidget* parent);

  // Runs on every edit of the page.
  std::function<void()> OnChange;

  void Fill(const std::string& driverName, const TLines& capabilities);
  // Writes the page's values into the capability lines.
  void Store(TLines& capabilities) const;

  QLabel* laDriver;
  QSpinBox* eMaxConnections = nullptr;

 private:
  void Changed() {
    if (OnChange && !filling_) OnChange();
  }

  bool serverOptions_;
  bool filling_ = false;
  std::vector<std::pair<QCheckBox*, const char*>> operators_;
  std::vector<QRadioButton*> nameDelimiter_;
  std::vector<QRadioButton*> constDelimiter_;
  std::vector<QRadioButton*> innerJoins_;
  QComboBox* cbDateFormat_;
  QComboBox* cbDateSeparator_;
  QCheckBox* chJetDateDelimiter_;
  QCheckBox* chDecimalSeparatorIsComma_ = nullptr;
  QCheckBox* chCanExtractTables_ = nullptr;
};

}  // namespace qy
