// TDbField: one column of a dataset. A typed field keeps two values, the
// current row's and the previous row's (the dataset's ValueSlot names the
// current one), reads its value from the connector on each row move (as text,
// or natively when the connector offers typed access), writes it back when a
// table record is posted, converts it, formats it for display and tells
// whether it changed from the row before (the basis of group breaks). The
// memo and picture fields keep one value, read only on demand.
//
// Formulas read a field's current value as a typed value with Value().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/datatypes.h"
#include "lib/formats.h"
#include "lib/value.h"

namespace qy {

class TDataCursor;
class TDataRecord;
class TGField;
class TRealDataset;

// The dictionary's description of a column (its meta field).
class TFieldDescription {
 public:
  virtual ~TFieldDescription() = default;
  virtual std::string GetDescription() const = 0;
  // The display format; empty for the type's default.
  virtual std::string GetFormat() const = 0;
};

class TDbField {
 public:
  // Fields are made by TRealDataset::AddField, which gives their number.
  TDbField(const std::string& name, TRealDataset& dataset, TDataType type, std::uint16_t fieldNo);
  virtual ~TDbField() = default;
  TDbField(const TDbField&) = delete;
  TDbField& operator=(const TDbField&) = delete;

  std::int32_t EngineIndex = -1;  // the data engine's
  TRealDataset* const Dataset;
  const TDataType DataType;
  TGField* EngineField = nullptr;  // the data engine's
  const std::uint16_t FieldNo;     // position in the dataset, the connector's field number
  const TFieldDescription* MetaField = nullptr;
  const std::string Name;

  // The current value is null (each value slot keeps its own flag).
  bool IsNull() const { return null_[Slot()]; }
  // The meta field's description, else the name.
  std::string Description() const;
  // The meta field's format, else the type's default display format.
  std::string Format() const;
  std::string Identifier(bool withDescription) const {
    return withDescription ? Description() : Name;
  }

  // The current value typed (null when the field is null): what formulas read.
  virtual TValue Value();
  // Value() into `target`, reusing the text storage it holds.
  virtual void CopyValueTo(TValue& target) { target = Value(); }
  // Changes whenever the current value may change: at every write of a value
  // (each setter, row read and null flag) and when the dataset switches its
  // value slots. A reader that keeps the value it read may use it again
  // while the stamp is the same. Memo and picture fields, read on demand,
  // have none (0).
  std::uint64_t ValueStamp() const { return twoSlots_ ? (changes_ << 1 | Slot()) + 1 : 0; }
  // Lives as long as the field: a reader that keeps the field's address
  // keeps this too, and uses the address only while it has not expired.
  std::weak_ptr<const void> Lifetime() const { return life_; }

  virtual bool GetAsBoolean();
  virtual TDateTime GetAsDateTime();
  virtual long double GetAsFloat();
  virtual std::int32_t GetAsInteger();
  virtual std::string GetAsLongString();
  virtual std::string GetAsString();
  // The setters store a current value, clear IsNull and mark the dataset's
  // record modified (2 on a plain query result).
  virtual void SetAsBoolean(bool value);
  virtual void SetAsDateTime(TDateTime value);
  virtual void SetAsFloat(long double value);
  virtual void SetAsInteger(std::int32_t value);
  virtual void SetAsLongString(const std::string& value);
  virtual void SetAsString(const std::string& value);
  // True clears the current value too.
  virtual void SetIsNull(bool flag);
  // An empty format takes Format(); a null value gives "".
  virtual std::string AsFormatted(const std::string& format);
  // The previous row's value becomes the current one (marking the record).
  virtual void AssignPriorValue();
  // After First or Last, or when the two value slots differ.
  virtual bool Changed();
  virtual void CopyFromRecord(const TDataRecord& record, int index);
  // The current value into the target's current value (added to it for
  // numbers when `add`); nothing when this field is null.
  virtual void CopyToField(TDbField& target, bool add);
  virtual void CopyToRecord(TDataRecord& record, int index);
  virtual void ReadValue();
  // ReadValue from the native row the current cursor `c` read in one call
  // (TDataCursor::ReadNativeRow): the value at `p`, which moves past it.
  virtual void TakeNativeValue(TDataCursor& c, const unsigned char*& p);
  virtual void WriteValue();

 protected:
  // The dataset's current value slot, read at every access of a value.
  std::uint8_t Slot() const { return twoSlots_ ? *valueSlot_ : 0; }
  void SetNullFlag(bool flag) { SetNullFlagAt(Slot(), flag); }
  void SetNullFlagAt(std::uint8_t slot, bool flag) {
    null_[slot] = flag;
    ++changes_;
  }
  // The value as text in `fs` (the user's settings, or the internal ones
  // written to a connector).
  virtual std::string TextIn(const TFormatSettings& fs);
  // Reads the field's text into the current cursor's buffer (once per row)
  // and sets IsNull from it; returns the text.
  std::string ReadText();
  // The connector of the current cursor reads and writes typed values.
  bool NativeAccess() const;
  [[noreturn]] void Unsupported(const char* operation) const;
  const TFormatSettings& UserFormats() const;

  // Memo and picture fields have one value and one null flag.
  bool twoSlots_ = true;
  // Writes of the current value (ValueStamp).
  std::uint64_t changes_ = 0;

 private:
  std::array<bool, 2> null_{};
  const std::uint8_t* const valueSlot_;  // the dataset's ValueSlot
  std::shared_ptr<const char> life_ = std::make_shared<char>();
};

// A field of one of the five small types: two value slots of type T. What
// differs between the types (how a value is made, copied, read and written
// natively or as text) is given by a traits class of T, kept with the code;
// the subclasses add the typed accessors and the display formats.
template <typename T>
class TTypedDbField : public TDbField {
 public:
  using TDbField::TDbField;
  // The current value to write (the data engine's direct access): counted
  // as a change of the value.
  T& Current() {
    ++changes_;
    return slots_[Slot()];
  }
  // The current value to read.
  const T& Shown() const { return slots_[Slot()]; }
  const T& Prior() const { return slots_[1 - Slot()]; }
  TValue Value() override;
  // Value() into `target` where it lies: a number into its number, a text
  // into its text's storage.
  void CopyValueTo(TValue& target) override;
  // Empty when null.
  std::string GetAsString() override;
  bool Changed() override;
  void SetIsNull(bool flag) final {
    SetNullFlag(flag);
    if (flag) Current() = T{};
  }
  void AssignPriorValue() override { Store(Prior()); }
  void CopyFromRecord(const TDataRecord& record, int index) override;
  void CopyToField(TDbField& target, bool add) override;
  void CopyToRecord(TDataRecord& record, int index) override;
  void ReadValue() override;
  void TakeNativeValue(TDataCursor& c, const unsigned char*& p) final;
  void WriteValue() override;

 protected:
  std::string TextIn(const TFormatSettings& fs) override;
  // Stores a current value from a setter.
  void Store(const T& value);
  // Stores a value parsed from a setter's text; a text that is no value
  // makes the field null (the record is modified either way).
  void StoreOrNull(const std::optional<T>& value);

 private:
  std::array<T, 2> slots_{};
};

class TStringDbField : public TTypedDbField<std::string> {
 public:
  TStringDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TTypedDbField(name, dataset, dtString, fieldNo) {}
  std::string GetAsString() override { return Shown(); }
  void SetAsString(const std::string& value) override { Store(value); }
  std::string AsFormatted(const std::string& format) override;
};

class TIntegerDbField : public TTypedDbField<std::int32_t> {
 public:
  TIntegerDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TTypedDbField(name, dataset, dtInteger, fieldNo) {}
  long double GetAsFloat() override { return Shown(); }
  std::int32_t GetAsInteger() override { return Shown(); }
  void SetAsFloat(long double value) override;
  void SetAsInteger(std::int32_t value) override { Store(value); }
  void SetAsString(const std::string& value) override;
  std::string AsFormatted(const std::string& format) override;
};

class TFloatDbField : public TTypedDbField<long double> {
 public:
  TFloatDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TTypedDbField(name, dataset, dtFloat, fieldNo) {}
  long double GetAsFloat() override { return Shown(); }
  std::int32_t GetAsInteger() override;
  void SetAsFloat(long double value) override { Store(value); }
  void SetAsString(const std::string& value) override;
  std::string AsFormatted(const std::string& format) override;
};

class TDateTimeDbField : public TTypedDbField<double> {
 public:
  TDateTimeDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TTypedDbField(name, dataset, dtDateTime, fieldNo) {}
  TDateTime GetAsDateTime() override { return Shown(); }
  long double GetAsFloat() override { return Shown(); }
  void SetAsDateTime(TDateTime value) override { Store(value); }
  void SetAsString(const std::string& value) override;
  std::string AsFormatted(const std::string& format) override;
};

class TBooleanDbField : public TTypedDbField<bool> {
 public:
  TBooleanDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TTypedDbField(name, dataset, dtBoolean, fieldNo) {}
  bool GetAsBoolean() override { return Shown(); }
  // The text of the value even when null.
  std::string GetAsString() override { return TextIn(UserFormats()); }
  void SetAsBoolean(bool value) override { Store(value); }
  void SetAsString(const std::string& value) override;
  std::string AsFormatted(const std::string& format) override;
};

// What TakeNativeValue does for each of `count` fields of the small types,
// `types` their data types, from the native row at `p` (moved past them):
// the fields' own code, called without a virtual call per field.
void TakeNativeRow(TDataCursor& c, TDbField* const* fields, const std::uint8_t* types,
                   std::size_t count, const unsigned char*& p);

// Long values, read on demand: a text shown in place of the value.
class TBlobDbField : public TDbField {
 public:
  TBlobDbField(const std::string& name, TRealDataset& dataset, TDataType type,
               std::uint16_t fieldNo, std::string displayText)
      : TDbField(name, dataset, type, fieldNo), DisplayText(std::move(displayText)) {
    twoSlots_ = false;
  }
  std::string DisplayText;
  std::string GetAsString() override { return DisplayText; }
};

class TMemoDbField : public TBlobDbField {
 public:
  TMemoDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TBlobDbField(name, dataset, dtMemo, fieldNo, "(Memo)") {}
  std::string Text;
  // Reads the value first.
  TValue Value() override;
  std::string GetAsLongString() override;
  // Stores the text and clears IsNull only.
  void SetAsLongString(const std::string& value) override;
  const char* pText() const { return Text.c_str(); }
  void CopyFromRecord(const TDataRecord& record, int index) override;
  void CopyToField(TDbField& target, bool add) override;
  void CopyToRecord(TDataRecord& record, int index) override;
  void ReadValue() override;
  void WriteValue() override;
};

class TImageDbField : public TBlobDbField {
 public:
  TImageDbField(const std::string& name, TRealDataset& dataset, std::uint16_t fieldNo)
      : TBlobDbField(name, dataset, dtImage, fieldNo, "(Image)") {}
  std::uint32_t Handle = 0;  // the picture's handle as the connector gives it
  // The handle in decimal, as a picture value; null without picture.
  TValue Value() override;
  void CopyFromRecord(const TDataRecord&, int) override {}
  void CopyToField(TDbField& target, bool add) override;
  void CopyToRecord(TDataRecord&, int) override {}
  void ReadValue() override;
  void WriteValue() override;
};

}  // namespace qy
