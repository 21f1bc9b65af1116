// The builder of a report component: generates and refreshes a report body.
// This base is the builder of a component without designer: it builds
// nothing and reads the "BUILDER" section just enough to keep the style.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/persistent.h"

namespace qy {

enum TDocumentStyle : std::uint8_t {
  dsList,
  dsForms,
  dsLabels,
  dsEnvelopes,
  dsInvoices,
  dsBlank,
  dsNoDocument
};
const std::vector<std::string>& DocumentStyleWords();

class TQuillory;

class TCustomBuilder : public TQyPersistent {
 public:
  TDocumentStyle Style = dsList;
  // The report component a program attached (not owned).
  TQuillory* Report = nullptr;
  TQuillory* SetReport(TQuillory* report) { return Report = report; }

  // "Style" sets the style; "Report" ends the section; anything else is
  // taken and ignored.
  bool AnalyseScriptParam(TScript& script) override;

  virtual void BuildReport() {}
  virtual bool CanBuildReport() const { return false; }
  virtual void RefreshReport() {}
  virtual void ResizeBody(bool /*allFields*/, bool /*stretch*/) {}
};

}  // namespace qy
