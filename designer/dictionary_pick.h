// The rows of the dictionary pick dialog: what a document resource may take
// from the shared dictionary. Formats offer the built-in samples of the
// data type, then the dictionary's field models of that type; parameters
// those of the type among the group's children; any other kind every child
// of the group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/datatypes.h"

namespace qy {
class TMetaObject;
class TRepository;
}  // namespace qy

namespace qy::design {

// What the dialog lists.
enum TPickKind : std::uint8_t {
  pkGlossaryTerms = 3,
  pkFormats = 5,
  pkViews = 9,
  pkParameters = 10,
  pkReportParameters = 11
};

struct TPickRow {
  std::string Name, Text;
  TMetaObject* Object = nullptr;  // none for formats
  bool operator==(const TPickRow&) const = default;
};

// The built-in format samples of a data type ("" stands for an empty
// text); none for memos, images and the rest.
std::vector<std::string> FormatSamples(TDataType type);

// The rows for the kind; `parent` is the group listed (not used for
// formats), `repository` the dictionary whose field models give formats.
std::vector<TPickRow> DictionaryPickRows(int kind, const TMetaObject* parent, TDataType type,
                                         const TRepository* repository);

}  // namespace qy::design
