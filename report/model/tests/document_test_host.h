// A device and component for the document's and blocks' tests: the
// document's colours back the device's, parameters are kept as the data
// engine would keep them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "report/model/document.h"
#include "report/model/tests/model_test_device.h"

namespace qy::testing {

// A parameter as the data engine would keep it: its name, type and one
// statement of its own.
struct TestParameter : TQyPersistent {
  std::string name, description;
  // ParameterChild sets the type before it hands the parameter out. SaveParameters uses it as an
  // index into the type words, so -1 must not last until a save.
  int type = -1;
  bool AnalyseScriptParam(TScript& script) override {
    // False tells the caller that the keyword is not one of this parameter's, so nothing is taken
    // from the script.
    if (script.ParamName != "Description") return false;
    description = script.SegmentAsString(0);
    return true;
  }
};

// Device and component in one: the document's colours back the device's.
class DocumentHost : public ModelTestDevice, public TDocumentHost {
 public:
  explicit DocumentHost(std::int32_t dpi = 600) : ModelTestDevice(dpi, dpi) {}
  // Not owned. A test sets it once the document is built, because both colour lookups below go
  // through it.
  TDocument* document = nullptr;
  TDocumentSettings settings;
  TLangManager languages;
  std::vector<std::string> nonInherited, libraries;
  // Held by pointer, so that the addresses ParameterChild gives out stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<TestParameter>> parameters;
  bool open = false, brisk = false, crosstab = false;
  // The printer's margins it cannot print (0: none).
  std::int32_t unprintableLeft = 0, unprintableTop = 0;

  void PNonPrintableMargins(std::int32_t& left, std::int32_t& top, std::int32_t& right,
                            std::int32_t& bottom) const override {
    left = unprintableLeft;
    top = unprintableTop;
    // A test can set only the left and top margins; these two are 0 for every printer.
    right = bottom = 0;
  }

  std::optional<TColor> ColorByName(const std::string& name) const override {
    return document->FindColor(name);
  }
  std::optional<std::string> ColorName(TColor color) const override {
    return document->ColorName(color);
  }
  TDocumentSettings& Settings() override { return settings; }
  TLangManager& Languages() override { return languages; }
  bool IsModel() const override { return false; }
  bool InSubReport() const override { return false; }
  bool InMainDocumentSubReport() const override { return false; }
  bool DeviceOpen() const override { return open; }
  bool DesignMode() const override { return false; }
  bool CrosstabMode() const override { return crosstab; }
  std::string ReportFileName() const override { return "/reports/Sales by month.qnd"; }
  std::vector<std::string>& NonInheritedFixedBlocks() override { return nonInherited; }
  std::string componentModel;
  std::string ComponentModelName() const override { return componentModel; }
  TDocument* ModelDocument() const override { return nullptr; }
  // Loads nothing: the name is kept, and ComponentModelName returns it from then on.
  void LoadModel(const std::string& name) override { componentModel = name; }
  void RegisterLibrary(const std::string& name) override {
    // Raised before the name is stored, so libraries holds accepted names only. The test of a
    // library that cannot load relies on this refusal.
    if (name.find('/') != std::string::npos) RaiseError(Msg::ForbiddenCharacter, "\"/\"");
    libraries.push_back(name);
  }
  bool BriskPrinterInstalled() const override { return brisk; }
  std::string UserLanguage() const override { return "EN"; }
  TQyPersistent* ParameterChild(const std::string& name, int type) override {
    // Makes a new parameter at each call, even for a name already there; the list keeps ownership
    // of what is returned.
    parameters.push_back(std::make_unique<TestParameter>());
    parameters.back()->name = name, parameters.back()->type = type;
    return parameters.back().get();
  }
  TQyPersistent* ViewChild(const std::string&) override { return nullptr; }
  void SaveParameters(TScript& script) const override {
    for (const auto& p : parameters) {
      // The name goes out first and the keyword with the type word second; together they give a
      // line such as Parameter=Year, Integer. The description belongs to that parameter and so
      // stands one level deeper, at 2, and the level returns to 1 for the next parameter.
      script.WriteString("", p->name);
      script.WriteString("Parameter", DataTypeWords()[p->type]);
      script.SetLevel(2);
      script.WriteString("Description", p->description);
      script.SetLevel(1);
    }
  }
  void SaveViews(TScript&) const override {}
  // The user's preferences, by name.
  std::map<std::string, std::vector<std::string>> prefs;
  std::optional<std::vector<std::string>> UserPreference(const std::string& name) const override {
    const auto it = prefs.find(name);
    // No value means the preference is not set, which differs from a list that is empty.
    // AssignDefaults fails in the test that clears the map.
    if (it == prefs.end()) return std::nullopt;
    return it->second;
  }
  std::string DefaultModelName() const override { return "Classic"; }
  // The libraries: the environment's, and those the report loads by name.
  std::vector<TFunctionLibrary*> environmentLibraries;
  std::map<std::string, TFunctionLibrary*> loadedLibraries;
  std::vector<TFunctionLibrary*> EnvironmentLibraries() const override {
    return environmentLibraries;
  }
  TFunctionLibrary* LibraryByName(const std::string& name) const override {
    const auto it = loadedLibraries.find(name);
    // A library the report names but no test has entered here comes back as null.
    return it == loadedLibraries.end() ? nullptr : it->second;
  }
};

}  // namespace qy::testing
