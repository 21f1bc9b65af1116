// Fixture of the formula tests: a few fields and parameters, a report with a
// document, the French language library bound, and the rendering of a
// formula's result as one line ("float 3", "text abc", "error 1051 =").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "env/environment.h"
#include "env/formula/custom_formula.h"
#include "env/formula/function_list.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/language.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

// A named value of a type; a parameter when `parameter`.
class TTestObject : public TDataObject {
 public:
  TTestObject(std::string name, TValue value, TDataType type, bool parameter = false,
              std::string description = {})
      : name_(std::move(name)),
        value_(std::move(value)),
        type_(type),
        parameter_(parameter),
        description_(std::move(description)) {}
  TDataType DataType() const override { return type_; }
  TValue Value() const override { return value_; }
  std::string Name() const override { return name_; }
  // Equals the present name until Rename has been called, so objects that were not renamed keep
  // their spelling in an updated text.
  std::string NewName() const override { return newName_.empty() ? name_ : newName_; }
  std::string Description() const override { return description_; }
  bool IsParameter() const override { return parameter_; }
  // Records the new name beside the old one. Name goes on giving the old name, because a formula's
  // text still uses it when UpdateText looks the object up.
  void Rename(std::string name) { newName_ = std::move(name); }
  // Replaces the value only; type_ stays as constructed, so the new value should be of that type.
  void Set(TValue v) { value_ = std::move(v); }

 private:
  std::string name_, newName_;
  TValue value_;
  TDataType type_;
  bool parameter_;
  std::string description_;
};

// Objects found by name, letter case ignored.
class TTestSource : public TDataObjectSource {
 public:
  // Takes ownership and returns the stored object. The vector holds pointers, so the reference
  // stays valid when later additions make it grow.
  TTestObject& Add(std::unique_ptr<TTestObject> obj) {
    objects_.push_back(std::move(obj));
    return *objects_.back();
  }
  // Gives the first object that matches, so a second one of the same name is never reached. type
  // and realName are written only on a match; realName brings back the object's own spelling, as
  // "Qty" for "qty".
  TDataObject* FindDataObject(const std::string& name, TDataType& type,
                              std::string& realName) override {
    for (auto& obj : objects_)
      if (SameTextAscii(obj->Name(), name)) {
        type = obj->DataType();
        realName = obj->Name();
        return obj.get();
      }
    return nullptr;
  }
  TTestObject* Find(const std::string& name) {
    TDataType type;
    std::string real;
    // The cast holds because objects_ contains nothing but TTestObject; a null result passes
    // through as null.
    return static_cast<TTestObject*>(FindDataObject(name, type, real));
  }
  std::vector<TDataObject*> All(bool withCommon) {
    std::vector<TDataObject*> out;
    for (auto& obj : objects_)
      if (withCommon || obj->Name() != "Common") out.push_back(obj.get());
    return out;
  }

 private:
  std::vector<std::unique_ptr<TTestObject>> objects_;
};

// Gives fixed answers in place of a real document, so the case files can name the expected text.
// What it does not know comes back unchanged as a format, or empty as a glossary term.
class TTestDocument : public TFormulaDocument {
 public:
  std::string Title() const override { return "Ventes"; }
  std::string RealFormat(const std::string& format) const override {
    return format == "Money" ? "# ##0.00" : format;
  }
  std::string FormatEnhancedDate(const std::string& format, TDateTime value) const override {
    return FormatDateTime(format, value, TFormatSettings::French());
  }
  std::string GlossaryTermValue(const std::string& name) const override {
    return name == "Société" ? "Corvalen" : "";
  }
};

// Keeps its own and the common parameters in two lists, and notes in added which names ParamByName
// had to create.
class TTestReport : public TFormulaReport {
 public:
  TTestSource params, common;
  TTestDocument document;
  bool liveView = false;
  std::vector<std::string> added;  // by ParamByName

  TDataObject* FindParam(const std::string& name) override { return params.Find(name); }
  TDataObject* FindCommonParam(const std::string& name) override { return common.Find(name); }
  // An unknown name is noted and becomes a parameter without value or description. Asked again, it
  // is found in params, so each creation is noted once.
  TDataObject* ParamByName(const std::string& name) override {
    if (TDataObject* found = params.Find(name)) return found;
    added.push_back(name);
    return &params.Add(std::make_unique<TTestObject>(name, TValue(), dtUnknown, true));
  }
  std::vector<TDataObject*> Params(bool withCommon) override {
    // The report's own list is taken whole; withCommon decides only whether the common list
    // follows it.
    std::vector<TDataObject*> out = params.All(true);
    if (withCommon)
      for (TDataObject* c : common.All(true)) out.push_back(c);
    return out;
  }
  bool LiveView() const override { return liveView; }
  std::string ReportLanguage() const override { return "fr"; }
  const TFormulaDocument* Document() const override { return &document; }
  std::optional<std::int32_t> DataRowIndex() const override { return 7; }
  std::string DatabaseName() const override { return "Demo"; }
};

inline std::string TypeName(TDataType t) {
  // Indexed by the type's number, so the names must stand in the order of TDataType, and a type
  // added there needs its name here.
  static const char* const names[] = {"text", "integer", "float",  "date",
                                      "bool", "memo",    "action", "any"};
  return names[t];
}

// Makes line ends visible, so that a result of several lines still fits on the single line a case
// expects.
inline std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The result of an evaluation as one line: the type and the value, or
// "error <number> <detail>" (a deferred error's number is 0, its detail the
// whole message).
inline std::string Outcome(TCustomFormula& f) {
  try {
    // Evaluate leaves the result in the segments and the circular reference guard set; the guard
    // is released only once the result has been read.
    f.Evaluate();
    std::string line;
    try {
      if (f.Text.empty()) return "empty";
      // After the reduction the first segment holds the result, and its type, not the accessor
      // used, decides how the line is written.
      TSegment& s = f.GetSegments(0);
      switch (s.Type) {
        case dtString:
        case dtMemo: line = "text " + s.GetAsString(); break;
        case dtBoolean: line = std::string("bool ") + (s.GetAsBoolean() ? "true" : "false"); break;
        case dtDateTime:
          // A date is kept as a number of days, so it is read as a float and then formatted.
          line = "date " + QyDateTimeToStr(static_cast<TDateTime>(s.GetAsFloat()));
          break;
        case dtInteger:
        case dtFloat:
          line = TypeName(s.Type) + " " + FloatToStrGeneral(s.GetAsFloat(), InternalFormat(), 15);
          break;
        default: line = TypeName(s.Type) + " " + s.GetAsString();
      }
    } catch (...) {
      // Reading the result can raise as well; the guard is released before the error goes on, or
      // the shared formula would stay marked as evaluating.
      f.DisableCircRef();
      throw;
    }
    f.DisableCircRef();
    // Takes off one space at the end: "text " for an empty text becomes "text". A text that itself
    // ends with a space loses that one too.
    if (!line.empty() && line.back() == ' ') line.pop_back();  // an empty text
    return Escaped(line);
  } catch (const ECorvalenError& e) {
    // Only the program's own errors become a line; other exceptions go through and fail the test
    // that called.
    return Escaped("error " + std::to_string(e.Number()) +
                   (e.Detail().empty() ? "" : " " + e.Detail()));
  }
}

class FormulaTest : public FoundationTest {
 protected:
  // The order matters: the language library is bound before its texts are taken for the run, and
  // the environment is in force before the global parameter is made.
  void SetUp() override {
    FoundationTest::SetUp();
    CurrentRun().qyMuteMode = true;
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    run_->Language = LanguageTexts(Process().Language);
    env_ = std::make_unique<TEnvironment>();
    env_->LangManager.SetCurrentLanguage("fr");
    ProcessSetup().Env = env_.get();
    ProcessSetup().qyLumideskPath = "/opt/lumidesk/";
    rate_ = std::make_unique<TGlobalParam>("Rate", dtFloat, "test");
    rate_->SetAsFloat(0.5);
    rate_->Description = "Taux";
    AddFields();
    AddParams();
    // The formula keeps plain pointers to fields_ and report_. Both are declared before formula_,
    // so they are destroyed after it.
    formula_.Fields = &fields_;
    formula_.Report = &report_;
  }
  // Undoes SetUp backwards: the global parameter goes while the environment is still in force, and
  // the process's pointer is cleared before the environment is freed, so it does not point at a
  // dead object.
  void TearDown() override {
    rate_.reset();
    ProcessSetup().Env = nullptr;
    env_.reset();
    UnbindLanguageLibrary();
    FoundationTest::TearDown();
  }
  static TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
  void AddFields() {
    auto add = [&](const char* name, TValue v, TDataType t) {
      fields_.Add(std::make_unique<TTestObject>(name, std::move(v), t));
    };
    add("Qty", TValue::Integer(3), dtInteger);
    add("Price", TValue::Float(2.5), dtFloat);
    add("Name", TValue::Text("Dupont"), dtString);
    add("Born", TValue::DateTime(D(2005, 3, 15)), dtDateTime);
    add("Paid", TValue::Boolean(true), dtBoolean);
    // Null fields keep a type, one a text and the next a number, so formulas can be tried on
    // missing values of both kinds.
    add("Empty", TValue::Null(dtString), dtString);
    add("Nothing", TValue::Null(dtFloat), dtFloat);
    add("Notes", TValue::Text("notes.txt", dtMemo), dtMemo);
  }
  void AddParams() {
    auto add = [&](TTestSource& to, const char* name, TValue v, TDataType t,
                   const char* description) {
      // The true marks the object as a parameter, which fields leave at its default of false.
      to.Add(std::make_unique<TTestObject>(name, std::move(v), t, true, description));
    };
    add(report_.params, "Year", TValue::Integer(2024), dtInteger, "Année");
    add(report_.params, "Flag", TValue::Boolean(true), dtBoolean, "Drapeau");
    // Left without a description on purpose of the list tests: its name has to appear instead.
    add(report_.params, "Region", TValue::Text("Nord"), dtString, "");
    add(report_.params, "Start", TValue::DateTime(D(2024, 1, 1)), dtDateTime, "Début");
    add(report_.common, "Common", TValue::Text("c"), dtString, "Commun");
  }
  // The outcome of a formula typed by the user.
  std::string Eval(const std::string& text) {
    // SetText takes the text as typed; a stored formula, with its parentheses, would go through
    // SetScript.
    formula_.SetText(text);
    return Outcome(formula_);
  }

  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TGlobalParam> rate_;
  TTestSource fields_;
  TTestReport report_;
  TCustomFormula formula_;
};

}  // namespace qy::testing
