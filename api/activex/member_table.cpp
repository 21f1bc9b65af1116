/*
 * Builds the constant tables of members, events and enumerations and looks entries up by name. The
 * same row file is included once for each table, with the macros of the other two kinds defined as
 * nothing. Arguments and enumeration values stay packed in strings and are split again on each
 * request.
 */
#include "api/activex/member_table.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace qy::ocx {

namespace {

#define QY_MEMBER(name, id, access, type, enumeration, args, object, flag, number) \
  TMember{name, id, TAccess::access, TType::type, enumeration, args, object, TFlag::flag, number},
#define QY_EVENT(name, id, args)
#define QY_ENUM(name, members)
const TMember kMembers[] = {
#include "api/activex/member_rows.inc"
};
#undef QY_MEMBER
#undef QY_EVENT
#undef QY_ENUM

#define QY_MEMBER(name, id, access, type, enumeration, args, object, flag, number)
#define QY_EVENT(name, id, args) TEvent{name, id, args},
#define QY_ENUM(name, members)
const TEvent kEvents[] = {
#include "api/activex/member_rows.inc"
};
#undef QY_EVENT
#undef QY_ENUM

// QY_MEMBER is still defined as nothing from the pass before, which is why that pass leaves it
// defined.
#define QY_EVENT(name, id, args)
#define QY_ENUM(name, members) TEnumeration{name, members},
const TEnumeration kEnumerations[] = {
#include "api/activex/member_rows.inc"
};
#undef QY_MEMBER
#undef QY_EVENT
#undef QY_ENUM

}  // namespace

std::vector<TArgument> TMember::Arguments() const {
  std::vector<TArgument> list;
  std::stringstream in(arguments);
  std::string item;
  // "A:handle,B:text" gives the pairs A, handle and B, text; an empty string gives an empty list.
  while (std::getline(in, item, ',')) {
    const std::size_t colon = item.find(':');
    list.push_back({item.substr(0, colon), item.substr(colon + 1)});
  }
  return list;
}

std::vector<std::pair<std::string, std::int32_t>> TEnumeration::Values() const {
  std::vector<std::pair<std::string, std::int32_t>> values;
  std::stringstream in(members);
  std::string item;
  while (in >> item) {
    const std::size_t eq = item.find('=');
    // For "NAME=2" the text after the equals sign is converted, giving NAME and 2.
    values.emplace_back(item.substr(0, eq), std::atoi(item.c_str() + eq + 1));
  }
  return values;
}

bool TEnumeration::Has(std::int32_t value) const {
  for (const auto& [name, v] : Values())
    if (v == value) return true;
  return false;
}

std::span<const TMember> Members() { return kMembers; }
std::span<const TEvent> Events() { return kEvents; }
std::span<const TEnumeration> Enumerations() { return kEnumerations; }

// The comparison is case-sensitive, and the index returned is valid for Members().
int MemberIndex(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kMembers); ++i)
    if (name == kMembers[i].name) return int(i);
  return -1;
}

int EventIndex(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kEvents); ++i)
    if (name == kEvents[i].name) return int(i);
  return -1;
}

const TEnumeration* FindEnumeration(const std::string& name) {
  for (const TEnumeration& e : kEnumerations)
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace qy::ocx
