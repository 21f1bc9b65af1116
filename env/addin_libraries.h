// Formula add-in libraries: customers' shared objects that give formula
// functions, field displayers, an application title and a welcome picture,
// and are told the user language. TLibrary wraps one loaded library;
// TMainLibraries owns them, TSecondaryLibraries (a report's list) shares them.
//
// A library loads only from the suite's library folder ("bin") or from the
// folders of the libraries the configuration names ("Libraries",
// "CustomLibrary"); a folder given by a report is never used, only the file
// name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dynlib.h"

namespace qy {

extern "C" {
// A picture a library hands out (a bitmap handle of its own): the suite keeps
// it and hands it on, it never looks into it.
struct TAddinPicture;

typedef std::int32_t FAddinInitLib(char* suite, char* program, char* text3, char* text4);
typedef void FAddinExitLib(void);
typedef const char* FAddinGetErrorInfo(void);
typedef std::int32_t FAddinCount(void);
typedef std::int32_t FAddinDef(std::int32_t index, char* text);
typedef std::int32_t FAddinExec(std::int32_t index, const char* arguments, char* result);
// Draws a value (text) of a data type with the displayer's parameters in a
// width x height pixel rectangle: the picture goes to *picture.
typedef std::int32_t FAddinDisplay(std::int32_t index, std::int32_t width, std::int32_t height,
                                   std::int32_t dataType, const char* parameters, const char* value,
                                   TAddinPicture** picture);
typedef std::int32_t FAddinGetAppTitle(char* text);
typedef TAddinPicture* FAddinGetWelcomeImage(void);
typedef std::int32_t FAddinSetLanguage(const char* code, const char* folder);
typedef std::int32_t FAddinCheckUser(void);
}

class TLibrary {
 public:
  // "?" is a placeholder without a file yet.
  explicit TLibrary(const std::string& fileName);
  ~TLibrary();
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;

  std::string FileName;
  std::string Name;  // the file name part; the list key
  bool IsPlaceholder() const { return FileName == "?"; }
  bool Loaded() const { return lib_.Loaded(); }

  FAddinExitLib* ExitLib = nullptr;
  FAddinGetErrorInfo* GetErrorInfo = nullptr;
  FAddinInitLib* InitLib = nullptr;
  FAddinCheckUser* CheckUser = nullptr;
  FAddinDisplay* Display = nullptr;
  FAddinExec* ExecFunction = nullptr;
  FAddinGetAppTitle* GetAppTitle = nullptr;
  FAddinCount* GetDisplayerCount = nullptr;
  FAddinDef* GetDisplayerDef = nullptr;
  FAddinCount* FunctionCount = nullptr;
  FAddinDef* FunctionDef = nullptr;
  FAddinGetWelcomeImage* GetWelcomeImage = nullptr;
  FAddinSetLanguage* SetLanguage = nullptr;

  // Loads the file and binds the entry points (4, 12, 30, 205).
  void LoadLibrary();
  // A negative status raises the library's error text (message 0), or 1275.
  std::int32_t Call(std::int32_t status) const;

  // Formula functions by index: the count, a definition text, and a call
  // with its argument texts.
  std::int32_t GetFunctionCount() const;
  std::string GetFunctionDef(std::int32_t index) const;
  std::string CallFunction(std::int32_t index, const std::vector<std::string>& arguments) const;

 private:
  DynLib lib_;
};

class TLibraries {
 public:
  virtual ~TLibraries() = default;
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& NameAt(int i) const { return items_.at(i).first; }
  TLibrary& LibraryAt(int i) const { return *items_.at(i).second; }
  int IndexOf(const std::string& name) const;  // -1 when absent
  // The list key of a library file: its name part, ".so" when it has no
  // extension.
  static std::string KeyOf(const std::string& fileName);

  // Each ";"-separated piece in turn; a piece that fails is reported and
  // the next one is tried.
  void AddLibraries(const std::string& list, const std::string& folder);
  virtual int AddLibrary(const std::string& fileName, const std::string& folder) = 0;

  std::string GetAppTitle() const;
  TAddinPicture* GetWelcomeImage() const;
  void SetLanguage(const std::string& code, const std::string& folder) const;

 protected:
  std::vector<std::pair<std::string, TLibrary*>> items_;
};

class TMainLibraries : public TLibraries {
 public:
  ~TMainLibraries() override;
  // Start-up: the libraries the configuration names; their folders become
  // library folders.
  void AddConfiguredLibraries(const std::string& list);
  int AddLibrary(const std::string& fileName, const std::string& folder) override;
  // The full path of a library file in the library folders (4 when none).
  std::string FindLibraryFile(const std::string& fileName) const;
  // The same, empty when none.
  std::string TryFindLibraryFile(const std::string& fileName) const;
  // Loads a file outside the library folders that the user agreed to.
  int AddApprovedLibrary(const std::string& file);
  void RenameEntry(TLibrary* library, const std::string& name);
  // Empties the list and its library folders. The libraries stay mapped
  // until the list goes: formulas compiled over them may still call them.
  void Retire();

 private:
  std::vector<std::string> folders_;  // besides the suite's bin
  std::vector<TLibrary*> retired_;
};

class TSecondaryLibraries : public TLibraries {
 public:
  explicit TSecondaryLibraries(TMainLibraries& main) : main_(main) {}
  void Clear() { items_.clear(); }
  int AddLibrary(const std::string& fileName, const std::string& folder) override;
  TLibrary& ChangeLibraryFileName(const std::string& oldName, const std::string& newFile);
  // A library a report names when it is opened. One loaded already or found
  // in the library folders is added as AddLibrary adds it. A file outside
  // them (the path given, a relative one beside the report) loads only when
  // `approve` agrees to its full path; -1 when it does not. 4 when there is
  // no such file at all.
  int AddReportLibrary(const std::string& fileName, const std::string& reportFolder,
                       const std::function<bool(const std::string& path)>& approve);

 private:
  TMainLibraries& main_;
};

}  // namespace qy
