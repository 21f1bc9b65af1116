// What a report document needs of the device that owns it and of the report
// component around that device: the component's report settings, its
// languages, the model report, the run state, and the data engine's
// parameters and local views. The run engine's device implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/formats.h"
#include "lib/lang_string.h"
#include "lib/persistent.h"
#include "lib/script.h"

namespace qy {

class TDocument;
class TReportField;
class TFunctionLibrary;

// Report settings the component keeps and the document reads and writes.
struct TDocumentSettings {
  std::string ModelName;  // the report's model, as read from its file
  std::string PrinterName;
  std::string DefaultLanguage;
  bool ShareModel = false;
  bool ShareFixedBlocks = false;
  bool ModelFixedBlocks = false;
  bool NumberOfPagesInPreview = false;
};

class TDocumentHost {
 public:
  virtual ~TDocumentHost() = default;

  virtual TDocumentSettings& Settings() = 0;
  virtual TLangManager& Languages() = 0;
  // The component is itself a visual model.
  virtual bool IsModel() const = 0;
  // The device loads a sub-report; one that prints inside the main document.
  virtual bool InSubReport() const = 0;
  virtual bool InMainDocumentSubReport() const = 0;
  virtual bool DeviceOpen() const = 0;
  virtual bool DesignMode() const = 0;
  virtual bool CrosstabMode() const = 0;
  virtual std::string ReportFileName() const = 0;
  // Fixed blocks of the report not inherited from its model.
  virtual std::vector<std::string>& NonInheritedFixedBlocks() = 0;

  // The component's own model name, and the document of the model report it
  // has loaded (none without one).
  virtual std::string ComponentModelName() const = 0;
  virtual TDocument* ModelDocument() const = 0;
  // Loads the model report of that name into the component.
  virtual void LoadModel(const std::string& name) = 0;
  // A report naming a model while the component already has one: the
  // component's model, read for this report too when it holds none yet.
  virtual void CheckModel(const std::string& /*name*/) {}

  // Loads one add-in library for the report by its plain file name, from the
  // configured library folders; raises when it cannot.
  virtual void RegisterLibrary(const std::string& fileName) = 0;
  virtual bool BriskPrinterInstalled() const = 0;
  // The environment's user language, registered when a report declares none.
  virtual std::string UserLanguage() const = 0;
  // The margins the printer cannot print, in pixels (all 0 without a painter).
  virtual void PNonPrintableMargins(std::int32_t& left, std::int32_t& top, std::int32_t& right,
                                    std::int32_t& bottom) const {
    left = top = right = bottom = 0;
  }
  // Asked once the document is validated while a main report loads: the
  // component makes its viewer, fires OnOpen and opens the device.
  virtual void OpenForMainReport() {}

  // The report parameters and local views, kept by the data engine: the child
  // object that reads a "Parameter" or "View" statement's own statements
  // (none: they are skipped), and their writing.
  virtual TQyPersistent* ParameterChild(const std::string& name, int dataType) = 0;
  virtual TQyPersistent* ViewChild(const std::string& name) = 0;
  virtual void SaveParameters(TScript& script) const = 0;
  virtual void SaveViews(TScript& script) const = 0;

  // ----- New reports, resolution changes and dates
  // A user preference's comma-separated values; none when it is not set.
  virtual std::optional<std::vector<std::string>> UserPreference(
      const std::string& /*name*/) const {
    return std::nullopt;
  }
  // The language and the visual model a new report starts with; the model
  // raises 1283 when none is installed.
  virtual std::string DefaultReportLanguage() const { return UserLanguage(); }
  virtual std::string DefaultModelName() const { return {}; }
  // The component has neither started nor opened a report yet.
  virtual bool ReportStateNone() const { return true; }
  // Every field of every block of the report.
  virtual std::vector<TReportField*> ReportFields() const { return {}; }
  // The device takes a new resolution, in pixels per inch.
  virtual void SetDeviceResolution(std::int32_t /*horizontal*/, std::int32_t /*vertical*/) {}
  // The user's format settings, into which the report puts its date names.
  virtual TFormatSettings UserFormats() const { return TFormatSettings::French(); }

  // ----- Function libraries and their displayers
  // The libraries of the environment, and a library the report or its model
  // loaded, by name (none when it is not loaded).
  virtual std::vector<TFunctionLibrary*> EnvironmentLibraries() const { return {}; }
  virtual TFunctionLibrary* LibraryByName(const std::string& /*name*/) const { return nullptr; }
};

}  // namespace qy
