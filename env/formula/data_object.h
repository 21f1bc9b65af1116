// What a formula reads besides its constants: data objects (dataset and
// report fields, query and global parameters) and the report component it
// runs in. The formula knows both only through these interfaces; datasets,
// parameter lists and report components implement them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/value.h"

namespace qy {

// One named value a formula may name: a field by its name, a parameter
// written ":" + its name.
class TDataObject {
 public:
  virtual ~TDataObject() = default;
  virtual TDataType DataType() const = 0;
  // The current value; null (of any type) when the object holds none.
  virtual TValue Value() const = 0;
  virtual bool IsNull() const { return Value().IsNull(); }
  virtual std::string Name() const = 0;
  // The name after a rename (UpdateText writes it); the name by default.
  virtual std::string NewName() const { return Name(); }
  // The description shown instead of the name (a report parameter: in the
  // report's language); empty when there is none.
  virtual std::string Description() const { return {}; }
  // A parameter is written ":" + its name in formula texts.
  virtual bool IsParameter() const { return false; }
};

// Finds the fields a formula may name (a dataset's columns, a report's
// fields).
class TDataObjectSource {
 public:
  virtual ~TDataObjectSource() = default;
  // The object named `name` (letter case ignored), with its type and the
  // name as the source spells it; nullptr when there is none.
  virtual TDataObject* FindDataObject(const std::string& name, TDataType& type,
                                      std::string& realName) = 0;
};

// The document of the loaded report.
class TFormulaDocument {
 public:
  virtual ~TFormulaDocument() = default;
  virtual std::string Title() const = 0;
  // The display format to apply for a format argument (named formats resolved).
  virtual std::string RealFormat(const std::string& format) const = 0;
  virtual std::string FormatEnhancedDate(const std::string& format, TDateTime value) const = 0;
  // Empty when the glossary has no term of that name.
  virtual std::string GlossaryTermValue(const std::string& name) const = 0;
};

// The report component a formula runs in: its parameters, document and data.
class TFormulaReport {
 public:
  virtual ~TFormulaReport() = default;
  // The report's parameter of that name (letter case ignored), any type.
  virtual TDataObject* FindParam(const std::string& name) = 0;
  // The common parameter of that name (those report formulas create).
  virtual TDataObject* FindCommonParam(const std::string& name) = 0;
  // The report's parameter of that name, added with an unknown type when
  // absent; nullptr when the report has no parameter list.
  virtual TDataObject* ParamByName(const std::string& name) = 0;
  // The report's parameters in list order; the common ones only with `withCommon`.
  virtual std::vector<TDataObject*> Params(bool withCommon) = 0;
  // Set by the designer's live viewer: unknown parameters raise no warning.
  virtual bool LiveView() const = 0;
  virtual std::string ReportLanguage() const = 0;
  // nullptr before a report is loaded.
  virtual const TFormulaDocument* Document() const = 0;
  // The row index of the report's dataset; nullopt without data engine.
  virtual std::optional<std::int32_t> DataRowIndex() const = 0;
  // The database of the data engine's primary dataset; empty without one.
  virtual std::string DatabaseName() const = 0;
};

// A line of a list the formula editor shows (fields, parameters): its text
// and the name to write in the formula.
struct TFormulaListEntry {
  std::string Text;
  std::string Name;
};
using TFormulaList = std::vector<TFormulaListEntry>;

}  // namespace qy
