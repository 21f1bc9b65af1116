// The queries report formulas run on a database: SqlExec publishes the
// first row of a query as common parameters, SqlLookUp reads the first value
// of a query. A query text that names one of the report's views runs that
// view's statement.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/datatypes.h"
#include "lib/value.h"

namespace qy {

class TDataParam;
class TQyFormula;
class TRealDataset;
class TReportData;

// Runs the query on the connector and database given (empty: those of the
// report's rows) and gives each column of its first row (memo and picture
// columns aside) to the common parameter prefix + "_" + column name.
void ReportSqlExec(TQyFormula& formula, std::string prefix, std::string connector,
                   std::string database, const std::string& sql);
// The same over a report's data (none: no defaults, no views), each column
// stored in the parameter `param` finds or makes for its name and type.
using TCommonParamMaker = std::function<TDataParam&(const std::string&, TDataType)>;
void RunSqlExec(TReportData* data, std::string prefix, std::string connector, std::string database,
                const std::string& sql, const TCommonParamMaker& param);

// The first value of a query on the report's database. The dataset lives
// as long as the formula; a text asked again gives the value found before.
class TReportLookup {
 public:
  TReportLookup();
  ~TReportLookup();
  TReportLookup(const TReportLookup&) = delete;
  TReportLookup& operator=(const TReportLookup&) = delete;

  // 1041 when the report reads no database of its own or the query has no
  // column; 1034 with the column's name for a memo or picture column.
  TValue Value(TQyFormula& formula, const std::string& sql);
  TValue Value(TReportData* data, const std::string& sql);

 private:
  std::unique_ptr<TRealDataset> dataset_;
  std::string sql_;
  TValue value_;
};

}  // namespace qy
