/*
 * Backs a report's query with one dataset that it owns: Open hands over connector, database and
 * SQL before opening, and ColumnType then reads the types of the result's fields. Type words are
 * translated in both directions through DataTypeWords, whose positions serve as TDataType values.
 * The parameters live in the same dataset, so they last as long as it does.
 */
#include "report/run/data/qy2_data_source.h"

#include "env/db_fields.h"
#include "lib/dates.h"
#include "report/model/document.h"

namespace qy {

namespace {

// The word's position is cast to the type, so the list must keep the order of TDataType. Case is
// ignored, and a word not found gives dtUnknown.
TDataType Qy2TypeOfWord(const std::string& word) {
  const auto& words = DataTypeWords();
  for (std::size_t i = 0; i < words.size(); ++i)
    if (SameTextAscii(words[i], word)) return TDataType(i);
  return dtUnknown;
}

}  // namespace

TQy2RealDataSource::TQy2RealDataSource() : dataset_(std::make_unique<TRealDataset>()) {}

TQy2RealDataSource::~TQy2RealDataSource() {
  try {
    // An exception leaving a destructor would end the program.
    dataset_->Close();
  } catch (const std::exception&) {
    // a cursor that cannot close is dropped with the dataset
  }
}

void TQy2RealDataSource::Open(const std::string& connector, const std::string& database,
                              const std::vector<std::string>& sql) {
  dataset_->SetConnectorName(connector);
  dataset_->SetDatabaseName(database);
  dataset_->SetSQL(sql);
  dataset_->Open();
}

std::string TQy2RealDataSource::ColumnType(const std::string& column) {
  const TDataType type = dataset_->FieldByName(column).DataType;
  const auto& words = DataTypeWords();
  // A type past the end of the list is clamped to the last word.
  return words[std::min<std::size_t>(type, words.size() - 1)];
}

// A parameter not kept empty gets the value a user would start from.
void TQy2RealDataSource::DefineParameter(const std::string& name, const std::string& type,
                                         bool keepEmpty) {
  TDataParam& param = dataset_->ParamByName(name);
  param.SetDataType(Qy2TypeOfWord(type));
  // The type is set by now even for a parameter that stays empty.
  if (keepEmpty) return;
  switch (param.DataType()) {
    case dtString: param.SetAsString({}); break;
    case dtInteger: param.SetAsInteger(0); break;
    case dtFloat: param.SetAsFloat(0); break;
    case dtDateTime: param.SetAsDateTime(Now()); break;
    case dtBoolean: param.SetAsBoolean(false); break;
    default: break;
  }
}

std::vector<std::pair<std::string, TValue>> TQy2RealDataSource::ParameterValues() const {
  std::vector<std::pair<std::string, TValue>> values;
  TDataParams& params = dataset_->GetParams();
  for (int i = 0; i < params.Count(); ++i) {
    const TDataParam& param = *params.GetParam(i);
    values.emplace_back(param.Name(), param.GetValue());
  }
  return values;
}

}  // namespace qy
