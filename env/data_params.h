// Query parameters: named, typed values that a dataset's SQL or a report
// refers to (TDataParam), kept in the list of one owner (TDataParams), with
// their descriptions in every report language and the properties that say
// how a value is entered. Both are stored in the script persistence text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/datatypes.h"
#include "lib/formats.h"
#include "lib/lang_string.h"
#include "lib/persistent.h"
#include "lib/strings.h"
#include "lib/value.h"

namespace qy {

class TDataEngineLink;
class TDataParams;
class TGlobalParam;
class TRealDataset;

enum TDataParamStatus : std::uint8_t {
  dpSql,   // the parameter comes from an SQL text
  dpUser,  // defined by the user
  dpTemp,  // temporary: never saved, never asked for
};

enum TParamEntryKind : std::uint8_t {
  peEdit,
  peMaskEdit,
  peSpinEdit,
  pePeriodEdit,
  peCheck,
  peRadio,
  peCombo,
  peSqlCombo,
};
// The names of the entry kinds in the property "Kind", in TParamEntryKind order.
inline constexpr std::array<std::string_view, 8> qyParamEntryKinds = {
    "EditBox",  "MaskEditBox",  "SpinEditBox", "CalendarEditBox",
    "CheckBox", "RadioButtons", "ComboBox",    "SqlComboBox"};

// The names of the data types in scripts ("String" to "Image").
std::string DataTypeName(TDataType type);
// The environment's report languages, which descriptions use; nullptr
// before the environment exists.
TLangManager* EnvironmentLanguages();
// The environment's user format settings (UserFormat, set at start-up);
// French before the environment exists.
TFormatSettings EnvironmentFormats();

// How a list's missing values are asked for: the entry form. A list without
// one asks nothing and leaves its values as they are.
class TParamEntry {
 public:
  virtual ~TParamEntry() = default;
  // Asks for the values of `params`; `canCancel` says whether the form may
  // be cancelled. Raises 21 when the user cancels.
  virtual void Enter(TDataParams& params, bool canCancel) = 0;
};

class TDataParam : public TQyPersistent {
 public:
  // The value is null; the global parameter of the same name is looked up;
  // the parameter joins `params` (which then owns it) when given.
  TDataParam(const std::string& name, TDataType type, TDataParams* params, TDataParamStatus status);
  // Leaves its list.
  ~TDataParam() override;
  TDataParam(const TDataParam&) = delete;
  TDataParam& operator=(const TDataParam&) = delete;

  TStringList Props;  // entry properties, name=value lines; "SQL" may repeat
  TLangString Description{EnvironmentLanguages()};
  // Position in the connector's parameter list of the dataset's SQL; -1 when
  // that SQL does not use the parameter.
  std::int32_t SqlIndex = -1;
  TDataParamStatus Status;

  const std::string& Name() const { return name_; }
  TDataType DataType() const { return dataType_; }
  TDataParams* Params() const { return params_; }
  TGlobalParam* GlobalParam() const { return global_; }

  // Getters: the linked global parameter's value when there is one; else,
  // for a null value, 0, false or "". Texts that do not convert raise the
  // conversion errors (8, 27, 26, 46).
  std::string GetAsString() const;
  std::int32_t GetAsInteger() const;
  long double GetAsFloat() const;
  TDateTime GetAsDateTime() const;
  bool GetAsBoolean() const;
  bool GetIsNull() const;
  bool GetIsSqlParam() const { return Status == dpSql; }
  // The value as a typed value of the parameter's type (null when it has no
  // value): what formulas read.
  TValue GetValue() const;
  // The value in the internal format, as it goes to a connector; "" for null.
  std::string ValueText() const;

  // Setters store the value and its type and mark the list's values changed.
  void SetAsString(const std::string& text);
  void SetAsInteger(std::int32_t v);
  void SetAsFloat(long double v);
  void SetAsDateTime(TDateTime v);
  void SetAsBoolean(bool v);
  // A text typed by a user: converted to the parameter's type (guessed first
  // when it has none); drops the global parameter link.
  void SetValue(const std::string& text);
  // Back to no value.
  void Clear();
  // Takes the type and the value of `other` (its global parameter's value
  // when it has one).
  void AssignValue(const TDataParam& other);
  void SetDataType(TDataType type);
  void SetName(const std::string& name);
  void SetDescription(const std::string& text);

  // The description in the current language, else the name.
  std::string GetDescription() const;
  std::string Identifier(bool withDescription) const;
  std::string DescriptionAndValue() const;

  // Entry properties converted without raising; an empty one gives the default.
  std::string StrProp(const std::string& key, const std::string& defaultValue) const;
  std::int32_t IntProp(const std::string& key, std::int32_t defaultValue) const;
  long double FloatProp(const std::string& key, long double defaultValue) const;
  bool BoolProp(const std::string& key, bool defaultValue) const;
  TParamEntryKind GetEntryKind() const;

  // Links the environment's global parameter of the same name and type.
  void SearchGlobalParam();

  bool AnalyseScriptParam(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  friend class TDataParams;
  void Changed();
  const TFormatSettings& Formats() const;

  std::string name_;
  TDataType dataType_;
  TDataParams* params_;
  TGlobalParam* global_ = nullptr;
  TValue value_;  // null until set
};

class TDataParams : public TQyPersistent {
 public:
  // A list of its own, of a dataset, or of a data engine.
  TDataParams() = default;
  explicit TDataParams(TRealDataset* dataset) : ownerDataset_(dataset) {}
  explicit TDataParams(TDataEngineLink* engine) : ownerEngine_(engine) {}
  ~TDataParams() override;
  TDataParams(const TDataParams&) = delete;
  TDataParams& operator=(const TDataParams&) = delete;

  bool CanCancel = true;
  // Set by every value setter of a parameter of the list; read and cleared
  // by the dataset that sends the values to its connector.
  bool ValuesChanged = false;
  bool WantNullParamsOnly = false;
  bool AskAllParams = false;
  TLangString Description{EnvironmentLanguages()};  // the entry form's caption
  // The entry form; none: nothing is asked.
  TParamEntry* Entry = nullptr;
  // The user's settings, in which values are shown and typed.
  TFormatSettings Formats = EnvironmentFormats();

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr when out of range.
  TDataParam* GetParam(int index) const;
  // Names compared ignoring case; nullptr when absent.
  TDataParam* FindParam(const std::string& name) const;
  // Creates a missing parameter (type "None", status dpUser).
  TDataParam& ParamByName(const std::string& name);
  void Delete(int index);
  // Frees every parameter, last to first.
  void Clear();
  std::string GetDescription() const;
  void SetDescription(const std::string& text);
  // The owning dataset, the engine's final dataset, or nullptr.
  TRealDataset* GetDataset() const;
  // The owning data engine, or nullptr.
  TDataEngineLink* GetEngine() const { return ownerEngine_; }
  // The parameters of the report component whose values this list shares:
  // those of the owning engine's report, else of the owning dataset's;
  // nullptr when there is none.
  TDataParams* GetCommonParams() const;
  // Parameters not linked to a global parameter take the type and value of
  // the common parameter of the same name.
  void UpdateFromCommonParams();
  // Takes over each parameter of `other` whose name is not here yet.
  void AppropriateParams(TDataParams& other);
  // Brings the values of the common parameters in, then asks for the
  // missing values: through Entry when there is one. Without it, each
  // parameter of the dataset's statement (SqlIndex >= 0) without a value
  // takes its "Default" entry property, else the value typed in the UI
  // service's prompt; a cancelled prompt, or any prompt of a mute run,
  // raises 21 naming the parameter.
  void Enter(bool canCancel);

  TQyPersistent* InitChild(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  friend class TDataParam;
  void EnterMissingValues();

  TRealDataset* ownerDataset_ = nullptr;
  TDataEngineLink* ownerEngine_ = nullptr;
  std::vector<TDataParam*> items_;  // owned
};

}  // namespace qy
