// The preview's search: the value the user looks for, compared with each
// field as it prints; a hit stops the print queue at the next page start.
#include <cmath>

#include "lib/conversions.h"
#include "lib/strings/characters.h"
#include "report/model/report_field.h"
#include "report/run/report_device.h"

namespace qy {

void TReportDevice::InitSearch(const std::string& text) {
  search_.reset();
  if (text.empty()) return;
  TSearch search;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    search.Text = LocaleUpperCase(text.substr(1, text.size() - 2));
    search_ = search;
    return;
  }
  const TFormatSettings& fs = UserFormat();
  search.Type = FindType(text, fs);
  if (search.Type == dtInteger || search.Type == dtFloat) {
    search.Value = TryNewStrToFloat(text, fs).value_or(0);
  } else if (search.Type == dtDateTime) {
    search.Value = std::floor(TryNewStrToDateTime(text, fs).value_or(0));
  } else {
    search.Type = dtString;  // a boolean is searched as its text
    search.Text = LocaleUpperCase(text);
  }
  search_ = search;
}

bool TReportDevice::CheckSearch(TReportField& field) {
  if (!search_ || !field.GetVisible()) return false;
  const TDataType type = field.GetDataType();
  bool found = false;
  switch (search_->Type) {
    case dtString:
      found = (type == dtString || type == dtMemo) &&
              LocaleUpperCase(field.PlainAnsiText()).find(search_->Text) != std::string::npos;
      break;
    case dtInteger:
    case dtFloat:
      found = (type == dtInteger || type == dtFloat) &&
              QyRound(search_->Value - field.GetAsFloat(), 3) == 0;
      break;
    case dtDateTime:
      found = type == dtDateTime && std::floor(field.GetAsFloat()) == search_->Value;
      break;
    default: break;
  }
  if (found) SearchFound = true;
  return found;
}

}  // namespace qy
