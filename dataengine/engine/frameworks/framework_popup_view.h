// The framework's row balloon: a view that reads no database but lists the
// rows of the report's primary data that one framework row takes, for the
// framework editor's double click on a row title. It is never stored.
#pragma once

#include <string>

#include "env/dictionary/meta_table.h"

namespace qy {

class TDataEngine;

class TFrameworkPopupView : public TMetaView {
 public:
  // Named `name` ("_FrameworkPopup"), described by text 215, linked by a
  // string: the row's title.
  TFrameworkPopupView(const std::string& name, TDataEngine& engine);

  TDataEngine& Engine;

  void SaveToScript(TScript&) const override {}
  std::string GetDescription() const override;
  // The rows the framework row titled `linkValue` (in the framework's
  // language) takes, the rows above it asked first as the loading does: the
  // key, the other primary columns, then the summarized ones. 2 without the
  // primary data or the framework, 1386 when no row has that title.
  void ReadBubbleRows(const std::string& linkValue, TViewBubbleRows& rows) override;
};

}  // namespace qy
