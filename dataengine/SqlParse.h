// SqlParse: the SELECT parser, its tokens and its query object model.
#pragma once

#include "dataengine/query_model.h"
#include "dataengine/sql_clauses.h"
#include "dataengine/sql_parser.h"
#include "dataengine/sql_tokens.h"
#include "dataengine/sql_types.h"
