// A dictionary view's rows for one link value in a balloon tip: one row as
// two columns of descriptions and values, several as a table under a
// header row; internet links marked. The balloon stays 30 seconds, or a
// second a row when there are more.
#pragma once

#include <QRect>
#include <string>

class QWidget;

namespace qy {

class TMetaView;

// The rows are read first: a query that fails leaves the open balloon.
void ShowViewBubble(TMetaView& view, const std::string& linkValue, QWidget* control, QRect rect);

}  // namespace qy
