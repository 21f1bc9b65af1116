// The data dictionary: the repository, its dictionary files and the tree of
// dictionary objects (languages, terms, models, databases, tables, views,
// fields, joins and parameters).
#pragma once

#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
