// The report control's member table: every member in entry order with its
// dispatch id, access, type, arguments, the class its handle must designate
// and the numbered property it shares with the flat library; the events and
// the enumerations. The rows come from members.tsv, events.tsv and enums.tsv
// (gen_members.py), which also writes the class's declarations: the Qt
// meta-object, the bus object and its introspection all follow this table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qy::ocx {

enum class TAccess : std::uint8_t { Method, Read, ReadWrite };
enum class TType : std::uint8_t {
  Void,
  Text,
  Boolean,
  Double,
  Variant,
  Handle,
  Length,
  Pixels,
  Colour,
  Integer,
  Enum
};
enum class TFlag : std::uint8_t { Public, Browsable, Hidden, Last };
// What a call of a member does: a method's call, a property's read or write.
enum TInvokeKind : std::uint8_t { kCall, kRead, kWrite };

struct TArgument {
  std::string name;
  std::string type;  // text, integer, handle, boolean, double, variant or an enumeration
};

struct TMember {
  const char* name;
  std::int32_t dispid;
  TAccess access;
  TType type;
  const char* enumeration;  // the value's enumeration, or empty
  const char* arguments;    // name:type,...
  const char* object;       // the class a handle argument must designate, or empty
  TFlag flag;
  std::int32_t number;  // the numbered property it reads and writes, or 0
  std::vector<TArgument> Arguments() const;
  // A property whose every access takes arguments (an object handle).
  bool Indexed() const { return access != TAccess::Method && arguments[0] != 0; }
};

struct TEvent {
  const char* name;
  std::int64_t dispid;
  const char* arguments;  // "&" before a name: the handler may change it
};

struct TEnumeration {
  const char* name;
  const char* members;  // NAME=value ...
  std::vector<std::pair<std::string, std::int32_t>> Values() const;
  bool Has(std::int32_t value) const;
};

// The error object a failed member leaves: its text (with its detail), the
// message number, the help context and the source.
struct TErrorInfo {
  bool failed = false;
  std::string text;
  std::int32_t number = 0;
  std::int32_t helpContext = 0;
  std::string source;
};
// The source every error object names.
inline constexpr const char* kProgramId = "Quillcore41.Quilry";

std::span<const TMember> Members();
std::span<const TEvent> Events();
std::span<const TEnumeration> Enumerations();
// The place of a member, an event or an enumeration by name; -1 when none.
int MemberIndex(const std::string& name);
int EventIndex(const std::string& name);
const TEnumeration* FindEnumeration(const std::string& name);

}  // namespace qy::ocx
