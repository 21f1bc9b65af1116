// A small dictionary, formula and dataset for the data engine's tests: the
// engine's narrow interfaces implemented over plain in-memory objects.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"

namespace qy::testing {

// Stands in for the engine's surroundings with objects a test fills by hand and inspects
// afterwards. A host holds one database, which owns its datasets and joins; a dataset owns its
// columns, and these point back to it. The engine asks the host for datasets, formulas, system
// fields and a primary dataset, and the host answers from its public members, so a test sets those
// before the engine needs them. Objects are held through unique_ptr, so pointers handed out stay
// valid while more are added, as long as the owner lives.
class KitDataset;

class KitField : public TEngineMetaField {
 public:
  KitField(std::string name, TDataType type, const KitDataset* dataset = nullptr)
      : name_(std::move(name)), type_(type), dataset_(dataset) {}
  std::string Name() const override { return name_; }
  TDataType DataType() const override { return type_; }
  // An empty description_ means the field's name stands in.
  std::string Description() const override { return description_.empty() ? name_ : description_; }
  std::string Format() const override { return {}; }
  bool Analyzable() const override { return true; }
  // Only the two numeric types can be totalled; strings and dates cannot.
  bool Totalizable() const override { return type_ == dtInteger || type_ == dtFloat; }
  const TEngineMetaDataset* Dataset() const override;
  const TEngineMetaField* ExplanatoryField() const override { return explanatory_; }

  std::string description_;
  const TEngineMetaField* explanatory_ = nullptr;

 private:
  std::string name_;
  TDataType type_;
  // Not owned; null for fields made without a dataset, such as the host's system fields.
  const KitDataset* dataset_;
};

class KitDataset : public TEngineMetaDataset {
 public:
  KitDataset(std::string name, bool view = false) : name_(std::move(name)), view_(view) {}
  std::string Name() const override { return name_; }
  std::string RealName() const override { return name_; }
  std::string Description() const override { return name_; }
  bool IsView() const override { return view_; }
  int ColumnCount() const override { return int(columns_.size()); }
  // A bad index throws std::out_of_range; a negative one becomes a huge unsigned value and throws
  // as well.
  const TEngineMetaField* Column(int i) const override { return columns_.at(std::size_t(i)).get(); }

  // Appends without looking for an existing column of that name; Find returns the first match. The
  // column stores this dataset's address, so the dataset must not be copied or moved afterwards.
  // Returning the dataset lets calls be chained.
  KitDataset& Add(const std::string& name, TDataType type) {
    columns_.push_back(std::make_unique<KitField>(name, type, this));
    return *this;
  }
  KitField* Find(const std::string& name) const;

 private:
  std::string name_;
  bool view_;
  std::vector<std::unique_ptr<KitField>> columns_;
};

// Joins two datasets it does not own; the database that holds the join owns them as well.
class KitJoin : public TEngineMetaJoin {
 public:
  KitJoin(const KitDataset* t1, const KitDataset* t2, TJoinKind kind)
      : t1_(t1), t2_(t2), kind_(kind) {}
  std::string Name() const override { return {}; }
  const TEngineMetaDataset* Table1() const override { return t1_; }
  const TEngineMetaDataset* Table2() const override { return t2_; }
  TJoinKind Kind() const override { return kind_; }
  std::vector<TEngineJoinItem> Items() const override { return items_; }
  // The first name is looked up in Table1 and the second in Table2, so the order of the arguments
  // matters. Find gives null for a name its dataset lacks. Repeated calls add further conditions
  // to the same join.
  KitJoin& Item(const std::string& c1, TJoinOperator op, const std::string& c2) {
    items_.push_back({t1_->Find(c1), op, t2_->Find(c2)});
    return *this;
  }

 private:
  const KitDataset* t1_;
  const KitDataset* t2_;
  TJoinKind kind_;
  std::vector<TEngineJoinItem> items_;
};

class KitDatabase : public TEngineDatabase {
 public:
  std::string Name() const override { return "Shop"; }
  std::string ConnectorName() const override { return "TextFile"; }
  TEngineMetaDataset* FindDataset(const std::string& name) override;
  TEngineMetaDataset* FindTable(const std::string& name) override;
  bool IsHiddenColumn(const std::string& table, const std::string& column) const override;
  int JoinCount() const override { return int(joins_.size()); }
  const TEngineMetaJoin* Join(int i) const override { return joins_.at(std::size_t(i)).get(); }
  // Takes no parameter and reports false whatever the name or type.
  bool AssignParameter(const std::string&, TDataType, TEnginePrimaryDataset&) override {
    return false;
  }

  // Creates a new dataset on each call and does not look for an old one: a second call with the
  // same name adds a dataset that the lookups, which stop at the first match, never reach. The
  // returned reference survives later calls.
  KitDataset& Table(const std::string& name, bool view = false) {
    datasets_.push_back(std::make_unique<KitDataset>(name, view));
    return *datasets_.back();
  }
  KitJoin& AddJoin(const std::string& t1, const std::string& t2, TJoinKind kind);

  std::vector<std::string> hidden_;  // "table.column"

 private:
  std::vector<std::unique_ptr<KitDataset>> datasets_;
  std::vector<std::unique_ptr<KitJoin>> joins_;
};

// A formula that keeps its text and refers to the GFields whose names appear
// in it as words.
class KitFormula : public TEngineFormula {
 public:
  explicit KitFormula(TGField& field) : field_(field) {}
  std::string GetScript() const override { return text_; }
  void SetScript(const std::string& script) override { text_ = script; }
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }
  bool RefersTo(const TGField& field) const override;
  void UpdateText() override;

 private:
  std::vector<std::string> Words() const;
  // UpdateText reaches the engine through this field to look up the words, so the field must
  // outlive the formula.
  TGField& field_;
  std::string text_;
};

// Records what the engine asks of a primary dataset: logins are counted and declared parameters
// kept, both open for a test to read.
class KitPrimaryDataset : public TEnginePrimaryDataset {
 public:
  explicit KitPrimaryDataset(TCapabilityList* capabilities) : capabilities_(capabilities) {}
  void Login() override { ++logins; }
  TCapabilityList Capabilities() override { return *capabilities_; }
  bool HasParam(const std::string& name) const override { return params.count(name) > 0; }
  void DeclareParam(const std::string& name, TDataType type,
                    const std::string& description) override {
    // Declaring a name again replaces its type and description.
    params[name] = {type, description};
  }
  struct Param {
    TDataType Type;
    std::string Description;
  };
  std::map<std::string, Param> params;
  int logins = 0;

 private:
  // Points at the host's list, which is read anew on each call: a change a test makes after the
  // dataset was created still takes effect. The host must outlive the dataset.
  TCapabilityList* capabilities_;
};

class KitHost : public TEngineHost {
 public:
  KitHost();
  std::string ReportVersion() const override { return version; }
  TDataEngine* LoadJoinedReport(const std::string& name) override {
    // Testing with count first keeps a lookup of an unknown name from inserting a null entry into
    // the map.
    return joined.count(name) ? joined[name] : nullptr;
  }
  TEngineMetaDataset* LoadSourceReport(const std::string& name) override {
    return sources.count(name) ? sources[name] : nullptr;
  }
  TEngineMetaDataset* DesignSqlView(const std::vector<std::string>&) override { return sqlView; }
  std::unique_ptr<TEnginePrimaryDataset> NewPrimaryDataset() override {
    auto d = std::make_unique<KitPrimaryDataset>(&capabilities);
    // The caller owns the dataset; this pointer only lets a test look at the newest one. It
    // dangles once the owner destroys that dataset, and a further call overwrites it.
    primary = d.get();
    return d;
  }
  std::unique_ptr<TEngineFormula> NewFormula(TGField& field) override {
    return std::make_unique<KitFormula>(field);
  }
  TEngineDatabase* LoadDatabase(const std::string& name, const std::string&) override;
  std::string TempDatabaseName() const override { return "_Temp"; }
  const TEngineMetaField* SystemMetafield(const std::string& name) override;
  const TEngineMetaField* PeriodModel(TPeriodicity periodicity) override;
  std::string ReportFolder() const override { return reportFolder; }
  std::vector<std::string> ReportLanguages() const override { return languages; }
  std::string ReportLanguage() const override { return language; }
  std::optional<std::string> ChooseSaveFile(const std::string& title, const std::string& folder,
                                            const std::string& fileName, const std::string&,
                                            const std::string&) override {
    // Notes the request as "title|folder|file name" before answering, so a test can check what was
    // asked even when saveAnswer holds no value, as it does by default.
    saveAsked.push_back(title + "|" + folder + "|" + fileName);
    return saveAnswer;
  }

  std::string version = "4.1";
  std::string reportFolder;
  std::vector<std::string> languages;
  std::string language;
  std::optional<std::string> saveAnswer;
  std::vector<std::string> saveAsked;
  // Shared by the primary datasets this host creates, which keep its address.
  TCapabilityList capabilities;
  KitDatabase database;
  // Neither this map nor sources owns its objects; the test keeps them alive while the host is
  // used.
  std::map<std::string, TDataEngine*> joined;
  std::map<std::string, TEngineMetaDataset*> sources;
  // Returned for any SQL lines, which are not looked at; null until a test sets it.
  TEngineMetaDataset* sqlView = nullptr;
  KitPrimaryDataset* primary = nullptr;

 private:
  // Filled once by the constructor. The fields live as long as the host, so the engine may hold
  // pointers to them.
  std::map<std::string, std::unique_ptr<KitField>> system_;
};

// The shop database of the tests: Customers (Id, Name, Country, City),
// Orders (Id, CustomerId, Amount, Qty, OrderDate) joined on
// Customers.Id = Orders.CustomerId, and the view Sales.
void FillShopDatabase(KitDatabase& database);

// A cell as the comparisons with sqlite3 read it: a number with four
// decimals (so 12, 12.0 and 12.00001 agree), any other text as it is.
std::string ComparableCell(const std::string& value);
// sqlite3 run on a script file ("|" between cells in list mode), each output
// line with its cells made comparable. `keepEmptyLast`: a line ending in "|"
// keeps its empty last cell.
std::vector<std::string> SqliteRows(const std::filesystem::path& script, bool keepEmptyLast);

}  // namespace qy::testing
