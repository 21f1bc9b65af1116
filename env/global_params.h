// Global parameters: typed, named values kept per user in the configuration
// under "GlobalParams\" + name, shared by all reports. Every parameter lists
// itself in the environment's GlobalParams while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {

class TGlobalParam {
 public:
  // 34 when the environment already has a parameter of that name.
  TGlobalParam(const std::string& name, TDataType type, const std::string& owner);
  ~TGlobalParam();
  TGlobalParam(const TGlobalParam&) = delete;
  TGlobalParam& operator=(const TGlobalParam&) = delete;

  const std::string& Name() const { return name_; }
  TDataType DataType = dtUnknown;
  std::string Description;
  std::string Owner;

  std::string GetAsString() const;
  long double GetAsFloat() const;
  std::int32_t GetAsInteger() const { return int_; }
  double GetAsDateTime() const { return date_; }
  bool GetAsBoolean() const { return bool_; }
  bool IsNull() const;
  std::string GetDescription() const;
  std::string Identifier(bool withDescription) const;

  // Converts by type: 8, 27, 26 or 46 when the text does not fit.
  void SetAsString(const std::string& text);
  // 1105 when the parameter is of another type.
  void SetAsInteger(std::int32_t v);
  void SetAsFloat(long double v);
  void SetAsDateTime(double v);
  void SetAsBoolean(bool v);

  void SetName(const std::string& name);
  // Reads the parameter's key; errors are swallowed.
  void Load();
  void Save() const;

 private:
  std::string name_;
  std::string text_;
  std::int32_t int_ = 0;
  long double float_ = 0;
  double date_ = 0;
  bool bool_ = false;
};

// The environment's global parameters (TEnvironment::GlobalParams): each
// parameter lists itself while it lives; the list frees those left.
class TGlobalParamList {
 public:
  TGlobalParamList() = default;
  ~TGlobalParamList() { Clear(); }
  TGlobalParamList(const TGlobalParamList&) = delete;
  TGlobalParamList& operator=(const TGlobalParamList&) = delete;

  std::vector<TGlobalParam*> Items;
  // Frees the parameters from the last to the first.
  void Clear();
};

}  // namespace qy
