// The dictionary database and view the ad-hoc query's choices name, and the
// view's fields with the choices made for them.
#pragma once

#include <string>
#include <vector>

#include "server/query_rules.h"

namespace qy {
class TMetaDatabase;
class TMetaView;
class TRepository;
}  // namespace qy

namespace qy::web {

// The dictionary database a "Database" choice names: the connector before
// its first "/", the database after (a name alone: the database). Error
// 1036 when the choice is empty. The caller holds the repository's lock.
TMetaDatabase& LoadQueryDatabase(TRepository& repository, const std::string& choice);
// The view of that name with its fields known (read from its query when the
// dictionary lists none). Error 1167 when there is none.
TMetaView& LoadQueryView(TMetaDatabase& database, const std::string& name);
// The view's fields with the choices the field page posted for them.
std::vector<TQueryField> QueryFieldsOf(const TMetaView& view, const TFields& params);
// The display name of a dictionary object: its description, else its name.
std::string DisplayNameOf(const TMetaDatabase& database);
std::string DisplayNameOf(const TMetaView& view);

}  // namespace qy::web
