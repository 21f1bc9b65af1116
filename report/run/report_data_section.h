// What the report needs of its data engine to read and write the "DATA"
// section of a report script, and the report parameters and local views the
// document's sections hold. The data engine implements it.
#pragma once

#include <string>

#include "lib/persistent.h"
#include "lib/script.h"
#include "lib/value.h"

namespace qy {

class TReportDataSection {
 public:
  virtual ~TReportDataSection() = default;
  // The object that reads the statements of the "DATA" section.
  virtual TQyPersistent& DataReader() = 0;
  // Writes the "DATA" section, head line included.
  virtual void SaveDataSection(TScript& script) const = 0;
  // Whether the report has data (fields bound to data are allowed).
  virtual bool HasData() const = 0;
  // How the data are read: 0 directly from the query's rows, 1 from the
  // memory table, 2 not at all (closed, or no engine).
  virtual int DataAccessMode() const { return 2; }
  // Whether the data lay a crosstab out (columns by the last break key).
  virtual bool CrosstabMode() const { return false; }
  // Its kind: 0 none, else the engine's crosstab mode (1 to 3).
  virtual int CrosstabKind() const { return 0; }
  // Empties the description before another report is read.
  virtual void ClearData() = 0;

  // The report parameter of that name, ready to read its own statements
  // (its data type set when one is given, -1 otherwise), and a local view.
  virtual TQyPersistent* ParameterChild(const std::string& name, int dataType) = 0;
  virtual TQyPersistent* ViewChild(const std::string& name) = 0;
  virtual void SaveParameters(TScript& script) const = 0;
  virtual void SaveViews(TScript& script) const = 0;
  // The report parameter of that name (made when absent) takes the value,
  // by its type: a converted second-generation report's query parameters.
  virtual void AssignParameter(const std::string& name, const TValue& value) = 0;
};

}  // namespace qy
