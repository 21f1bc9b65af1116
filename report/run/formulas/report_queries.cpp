/*
 * Runs the SQL that report formulas ask for, on connections opened for that purpose. RunSqlExec
 * turns the first row of a query into common parameters, while TReportLookup returns the first
 * column of the first row and remembers it. Both accept the name of one of the report's views in
 * place of a statement, and both can take the connector and database from the report's own rows.
 */
#include "report/run/formulas/report_queries.h"

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/report_device.h"
#include "report/run/report_formula.h"

namespace qy {

namespace {

TReportData* FormulaReportData(const TQyFormula& formula) {
  TDeviceReport* report = formula.Device().LoadedReport;
  return report ? dynamic_cast<TReportData*>(report->Data) : nullptr;
}

// The statement of the report's view of that name, else the text itself.
std::string QueryText(const TReportData* data, const std::string& sql) {
  if (data)
    if (const TReportView* view = data->FindLocalView(sql)) return ConcatList(view->Sql, "\r\n");
  // A text that names no view is taken to be the statement itself, so a mistyped view name is sent
  // to the database as SQL.
  return sql;
}

// The dataset of the report's rows when the report reads them from a
// database of its own; none otherwise.
TRealDataset* ReportRows(const TReportData* data) {
  if (!data || !data->HasData()) return nullptr;
  TRealDataset& rows = data->Engine().FinalDataset();
  return rows.GetConnector() ? &rows : nullptr;
}

// Relies on the order of TDataType: types declared after dtBoolean are not accepted as values.
bool IsValueType(TDataType type) { return type <= dtBoolean; }

void AssignParam(TDataParam& param, const TValue& value, TDataType type) {
  // Null is handled first, since the conversions below would need a real value.
  if (value.IsNull()) return param.Clear();
  switch (type) {
    case dtInteger: return param.SetAsInteger(std::int32_t(value.AsFloat()));
    case dtFloat: return param.SetAsFloat(value.AsFloat());
    case dtDateTime: return param.SetAsDateTime(double(value.AsFloat()));
    case dtBoolean: return param.SetAsBoolean(value.AsBoolean());
    default: return param.SetAsString(value.AsText());
  }
}

}  // namespace

void ReportSqlExec(TQyFormula& formula, std::string prefix, std::string connector,
                   std::string database, const std::string& sql) {
  RunSqlExec(FormulaReportData(formula), std::move(prefix), std::move(connector),
             std::move(database), sql,
             [&formula](const std::string& name, TDataType type) -> TDataParam& {
               // The callback refers to the formula by reference, so it may be used only during
               // this call.
               return formula.FindOrCreateCommonParam(name, type);
             });
}

void RunSqlExec(TReportData* data, std::string prefix, std::string connector, std::string database,
                const std::string& sql, const TCommonParamMaker& param) {
  // Only in direct access do the report's rows supply defaults, and each of the two is filled in
  // only if left empty. In other modes the formula must name both.
  if (TRealDataset* rows =
          data && data->DataAccessMode() == daDirect ? ReportRows(data) : nullptr) {
    if (connector.empty()) connector = rows->GetConnectorName();
    if (database.empty()) database = rows->GetDatabaseName();
  }
  if (connector.empty() || database.empty()) RaiseError(Msg::BadMethodCall, "SqlExec");
  // With prefix "cust" the field Name becomes parameter cust_Name; an empty prefix adds no
  // underscore.
  if (!prefix.empty()) prefix += "_";
  TRealDataset query;
  query.SetConnectorName(connector);
  query.DoLogin(connector, database, nullptr);
  query.SetSqlText(QueryText(data, sql));
  query.Open();
  // Without a row no parameter is created or changed, so earlier values remain.
  if (query.GetEOF()) return;
  for (int i = 0; i < query.GetFieldCount(); ++i) {
    TDbField& field = query.GetFields(i);
    // Columns that cannot be held as a value are skipped here, while TReportLookup raises for
    // them.
    if (!IsValueType(field.DataType)) continue;
    AssignParam(param(prefix + field.Name, field.DataType), field.Value(), field.DataType);
  }
}

TReportLookup::TReportLookup() = default;

TReportLookup::~TReportLookup() = default;

TValue TReportLookup::Value(TQyFormula& formula, const std::string& sql) {
  return Value(FormulaReportData(formula), sql);
}

TValue TReportLookup::Value(TReportData* data, const std::string& sql) {
  // Compares the text as the formula wrote it, exactly, before any view name is resolved. Only the
  // last query is remembered, so two queries asked in turn run every time.
  if (dataset_ && sql == sql_) return value_;
  TRealDataset* rows = data && data->DataAccessMode() != daIndirect ? ReportRows(data) : nullptr;
  if (!rows) RaiseError(Msg::SqlLookUpForbidden);
  // The login happens once; later queries reuse this connection.
  if (!dataset_) {
    dataset_ = std::make_unique<TRealDataset>();
    dataset_->SetConnectorName(rows->GetConnectorName());
    dataset_->DoLogin(rows->GetConnectorName(), rows->GetDatabaseName(), nullptr);
  }
  // Forgotten before the new query runs, so if that fails, the earlier statement is run again when
  // next asked for.
  sql_.clear();
  dataset_->Close();
  dataset_->SetSqlText(QueryText(data, sql));
  dataset_->Open();
  if (dataset_->GetFieldCount() == 0) RaiseError(Msg::SqlLookUpForbidden);
  TDbField& field = dataset_->GetFields(0);
  if (!IsValueType(field.DataType)) RaiseError(Msg::BadFieldType, field.Name);
  // The column's type is known even without rows, so an empty result is a null of that type.
  value_ = dataset_->GetEOF() ? TValue::Null(field.DataType) : field.Value();
  // Set last, after every step that can raise, so that a failed query is not remembered.
  sql_ = sql;
  return value_;
}

}  // namespace qy
