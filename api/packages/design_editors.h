// What a form designer offers for the report component: drop-down lists for
// its text properties, file choices for its report folder and name, and the
// verbs of its menu (version, designer, preview, print). They work on a
// design subject: the component itself, or a control that carries it and is
// reached by property and member names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qy {

class TQuillory;

class TDesignSubject {
 public:
  virtual ~TDesignSubject() = default;
  // A text property of the report component by name ("ConnectorName"...).
  virtual std::string Get(const std::string& property) const = 0;
  virtual void Set(const std::string& property, const std::string& value) = 0;
  // The languages of the component's loaded report.
  virtual std::vector<std::string> ReportLanguages() const = 0;
  // The names of the local connector components beside the component, in
  // their order.
  virtual std::vector<std::string> LocalConnectorNames() const = 0;
  // The verbs' actions: the designer, preview, print, the editing program.
  virtual void Design() = 0;
  virtual void Preview() = 0;
  virtual void Print() = 0;
  virtual void EditReport() = 0;
};

// The report component itself; its local connectors are its owner's.
class TComponentSubject : public TDesignSubject {
 public:
  explicit TComponentSubject(TQuillory& component) : component_(component) {}
  std::string Get(const std::string& property) const override;
  void Set(const std::string& property, const std::string& value) override;
  std::vector<std::string> ReportLanguages() const override;
  std::vector<std::string> LocalConnectorNames() const override;
  void Design() override;
  void Preview() override;
  void Print() override;
  void EditReport() override;

 private:
  TQuillory& component_;
};

enum TPropertyAttribute : std::uint8_t { paValueList = 1, paSortList = 2, paDialog = 4 };

// A text property whose values come from a list.
class TQyListProperty {
 public:
  explicit TQyListProperty(TDesignSubject& subject) : subject_(subject) {}
  virtual ~TQyListProperty() = default;
  virtual int GetAttributes() const { return paValueList | paSortList; }
  // Hands every entry of GetList, in its order, to `proc`.
  void GetValues(const std::function<void(const std::string&)>& proc);
  virtual void GetList(std::vector<std::string>& list) = 0;

 protected:
  TDesignSubject& subject_;
};

// The environment's connectors, then the local connectors.
class TConnectorNameProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override;
};

// The databases of the component's "ConnectorName" (of `connectorProperty`).
class TDatabaseNameProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override;
  // The databases a connector of the environment lists (none for another).
  static std::vector<std::string> DatabasesOf(const std::string& connector);

 protected:
  virtual const char* ConnectorProperty() const { return "ConnectorName"; }
};

class TSubReportDatabaseNameProperty : public TDatabaseNameProperty {
 public:
  using TDatabaseNameProperty::TDatabaseNameProperty;

 protected:
  const char* ConnectorProperty() const override { return "SubReportConnectorName"; }
};

// The report models, the shared ones included.
class TModelNameProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override;
};

class TReportLanguageProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override { list = subject_.ReportLanguages(); }
};

// The languages installed for the suite.
class TUserLanguageProperty : public TQyListProperty {
 public:
  using TQyListProperty::TQyListProperty;
  void GetList(std::vector<std::string>& list) override;
};

// The properties that have a list, with the list's class, in the order a
// designer registers them; "ReportDir" and "ReportName" have a file choice.
struct TListPropertyEntry {
  const char* property;
  std::function<std::unique_ptr<TQyListProperty>(TDesignSubject&)> make;
};
std::vector<TListPropertyEntry> ListProperties();
bool HasFileChoice(const std::string& property);

// A file chosen in the report folder or report name choice: "ReportDir" takes
// its folder (with a trailing "/"), "ReportName" its bare name.
void ApplyChosenReportFile(TDesignSubject& subject, const std::string& fileName);
// The folder the choice opens in: "ReportDir" when set, else the default
// report folder (for "ReportDir") or the program's folder (for "ReportName").
std::string ReportChoiceFolder(const TDesignSubject& subject, const std::string& property);

// The component's menu in a form designer.
class TQuilloryEditor {
 public:
  explicit TQuilloryEditor(TDesignSubject& subject) : subject_(subject) {}
  // 5 with a report folder, else the version alone.
  int GetVerbCount() const;
  std::string GetVerb(int index) const;
  void ExecuteVerb(int index);
  // A double click: the report in the editing program.
  void Edit() { subject_.EditReport(); }

 private:
  TDesignSubject& subject_;
};

}  // namespace qy
