/*
 * Binds the C entry points of add-in shared objects and turns their fixed buffers and status codes
 * into strings and exceptions. A file name is reduced to a list key; if the list has no such key,
 * the file is searched for, opened, bound and initialised, and then entered. The main list creates
 * and deletes the TLibrary objects, while secondary lists hold plain pointers to them and so must
 * not outlive it. Retiring the main list empties it but keeps the objects alive, so those pointers
 * stay valid. A "?" entry can be made first and given its file later.
 */
#include "env/addin_libraries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/paths.h"

namespace qy {

namespace {

constexpr std::size_t kTextBuffer = 256;
constexpr std::size_t kDefBuffer = 2048;
constexpr std::size_t kArgumentBuffer = 1024;

// The size must be at least 1, since size - 1 would wrap at zero. Example with 256 bytes: if a
// two-byte character sits at 254 and 255, n starts at 255, finds a continuation byte and steps
// back to 254, so the whole character is dropped and the terminator still fits.
void CopyInto(char* buffer, std::size_t size, const std::string& text) {
  // Cut on a character boundary: the library reads the buffer as UTF-8.
  std::size_t n = std::min(text.size(), size - 1);
  while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  const std::string t = text.substr(0, n);
  std::memcpy(buffer, t.c_str(), t.size() + 1);
}

// Any dot counts as an extension: "calc" becomes "calc.so", but "calc.1" stays as it is.
std::string WithExtension(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".so" : name;
}

}  // namespace

// ----- TLibrary -----

TLibrary::TLibrary(const std::string& fileName)
    : FileName(fileName), Name(paths::NameOf(fileName)) {}

// The body runs before the member lib_ is destroyed, so ExitLib is called while the library is
// still held. A placeholder has no ExitLib and skips the call.
TLibrary::~TLibrary() {
  if (ExitLib) ExitLib();
}

void TLibrary::LoadLibrary() {
  if (IsPlaceholder()) return;
  OpenLibrary(FileName, lib_);
  auto optional = [&](const char* name) { return LoadFunctionIfExists(name, lib_); };
  // Tries the first name, then the second. A required entry point takes its second try through
  // LoadFunction instead of the optional lookup. The cast gives each slot its own function pointer
  // type, so one lambda serves them all.
  auto bind = [&](auto*& slot, const char* first, const char* second, bool required) {
    void* p = optional(first);
    if (!p) p = required ? LoadFunction(second, lib_) : optional(second);
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
  };
  // The count is the switch for its group: without it FunctionDef and ExecFunction stay null,
  // GetFunctionCount returns 0 and the other two calls raise. With it, both partners are required.
  // Either family of names is accepted.
  bind(FunctionCount, "GetExternalFunctionCount", "GetCustomFunctionCount", false);
  if (FunctionCount) {
    bind(FunctionDef, "GetCustomFunctionDef", "GetExternalFunctionDef", true);
    bind(ExecFunction, "CallCustomFunction", "ExecExternalFunction", true);
  }
  // Displayers have a single name, hence the same text twice.
  bind(GetDisplayerCount, "GetDisplayerCount", "GetDisplayerCount", false);
  if (GetDisplayerCount) {
    bind(GetDisplayerDef, "GetDisplayerDef", "GetDisplayerDef", true);
    bind(Display, "Display", "Display", true);
  }
  bind(ExitLib, "ExitLib", "ExitLib", false);
  bind(GetAppTitle, "GetAppTitle", "GetAppTitle", false);
  bind(GetErrorInfo, "GetErrorInfo", "GetErrorInfo", false);
  bind(GetWelcomeImage, "GetWelcomeImage", "GetWelcomeImage", false);
  bind(InitLib, "InitLib", "InitLib", false);
  bind(SetLanguage, "SetLanguage", "SetLanguage", false);
  bind(CheckUser, "CheckUser", "CheckUser", false);
  // GetErrorInfo is not in this test, so a library that offers nothing but error texts counts as
  // incomplete.
  if (!FunctionCount && !GetDisplayerCount && !ExitLib && !GetAppTitle && !GetWelcomeImage &&
      !InitLib && !SetLanguage && !CheckUser)
    RaiseError(Msg::IncompleteExternalLibrary, FileName);
  // Initialisation comes last, because Call needs GetErrorInfo bound to report a failure in the
  // library's own words. The parameters are non-const, so the library gets copies of the paths in
  // local buffers.
  if (InitLib) {
    char suite[kTextBuffer], program[kTextBuffer], text3[kTextBuffer] = {}, text4[kTextBuffer] = {};
    CopyInto(suite, kTextBuffer, Process().qyLumideskPath);
    CopyInto(program, kTextBuffer, ProgramFileName());
    Call(InitLib(suite, program, text3, text4));
  }
}

// Zero and positive values pass through unchanged, which lets counts and plain statuses share this
// check.
std::int32_t TLibrary::Call(std::int32_t status) const {
  if (status >= 0) return status;
  if (GetErrorInfo) {
    const char* text = GetErrorInfo();
    RaiseError(0, text ? text : "");
  }
  // A status of -5 from "calc.so" reads "calc: #5". Widening to 64 bits before negating keeps the
  // lowest 32-bit value from overflowing.
  RaiseAndLogError(
      Msg::ExternalLibraryError,
      paths::WithoutExtension(Name) + ": #" + std::to_string(-static_cast<std::int64_t>(status)));
}

std::int32_t TLibrary::GetFunctionCount() const {
  return FunctionCount ? Call(FunctionCount()) : 0;
}

std::string TLibrary::GetFunctionDef(std::int32_t index) const {
  if (!FunctionDef) RaiseError(Msg::BadFunctionCall, "TLibrary.GetFunctionDef");
  // The entry point is not told the buffer size, so a definition has to fit 2048 bytes with its
  // terminator. The last byte is set to zero afterwards so that the text ends in any case.
  char text[kDefBuffer] = {};
  Call(FunctionDef(index, text));
  text[kDefBuffer - 1] = '\0';
  return text;
}

std::string TLibrary::CallFunction(std::int32_t index,
                                   const std::vector<std::string>& arguments) const {
  if (!ExecFunction) RaiseError(Msg::BadFunctionCall, "TLibrary.CallFunction");
  // The arguments lie one after the other, each with its own terminator: "ab" and "c" take 5
  // bytes, with at going from 0 to 3 to 5. The room is checked before each copy, terminator
  // included.
  char packed[kArgumentBuffer] = {};
  std::size_t at = 0;
  for (const auto& a : arguments) {
    if (at + a.size() + 1 > kArgumentBuffer)
      RaiseError(Msg::InternalError, "TLibrary.CallFunction");
    std::memcpy(packed + at, a.c_str(), a.size() + 1);
    at += a.size() + 1;
  }
  char result[kTextBuffer] = {};
  Call(ExecFunction(index, packed, result));
  result[kTextBuffer - 1] = '\0';
  return result;
}

// ----- TLibraries -----

int TLibraries::IndexOf(const std::string& name) const {
  // The comparison ignores ASCII case, and the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(items_[i].first, name)) return i;
  return -1;
}

std::string TLibraries::KeyOf(const std::string& fileName) {
  return WithExtension(paths::NameOf(fileName));
}

void TLibraries::AddLibraries(const std::string& list, const std::string& folder) {
  TStringList pieces;
  SegmentStringToList(list, ";", pieces);
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    try {
      // This call is virtual, so the main and the secondary lists each add the piece in their own
      // way.
      AddLibrary(piece, folder);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  }
}

std::string TLibraries::GetAppTitle() const {
  // The search runs from the end, so the library added last among those with the entry point
  // decides. Even an empty title ends the search.
  for (int i = Count() - 1; i >= 0; --i) {
    const TLibrary& lib = LibraryAt(i);
    if (!lib.GetAppTitle) continue;
    char text[kTextBuffer] = {};
    lib.Call(lib.GetAppTitle(text));
    text[kTextBuffer - 1] = '\0';
    return text;
  }
  return {};
}

TAddinPicture* TLibraries::GetWelcomeImage() const {
  // As with the title, the last library with the entry point decides, even when it returns null.
  for (int i = Count() - 1; i >= 0; --i)
    if (LibraryAt(i).GetWelcomeImage) return LibraryAt(i).GetWelcomeImage();
  return nullptr;
}

void TLibraries::SetLanguage(const std::string& code, const std::string& folder) const {
  // Unlike the two getters above, this loop tells each library that has the entry point; a failure
  // is reported and the others still hear of the language.
  for (int i = Count() - 1; i >= 0; --i) {
    const TLibrary& lib = LibraryAt(i);
    if (!lib.SetLanguage) continue;
    try {
      lib.Call(lib.SetLanguage(code.c_str(), folder.c_str()));
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  }
}

// ----- TMainLibraries -----

TMainLibraries::~TMainLibraries() {
  // Live entries go behind those retired earlier, so deleting from the back removes the libraries
  // in reverse order of their adding.
  Retire();
  while (!retired_.empty()) {
    delete retired_.back();
    retired_.pop_back();
  }
}

void TMainLibraries::Retire() {
  // IndexOf looks only at items_, so a retired library is not found again: adding the same name
  // later creates a new TLibrary.
  for (auto& item : items_) retired_.push_back(item.second);
  items_.clear();
  folders_.clear();
}

void TMainLibraries::AddConfiguredLibraries(const std::string& list) {
  TStringList pieces;
  SegmentStringToList(list, ";", pieces);
  for (const auto& piece : pieces) {
    const std::string folder = paths::FolderOf(piece);
    // All folders are collected before the first library loads, so in "/a/x.so;y.so" the second
    // piece can be found in /a as well.
    if (!folder.empty() && std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
      folders_.push_back(folder);
  }
  AddLibraries(list, {});
}

std::string TMainLibraries::TryFindLibraryFile(const std::string& fileName) const {
  // Only the name counts: a folder given with it chooses nothing.
  const std::string name = WithExtension(paths::NameOf(fileName));
  // The suite's own folder is searched first, so a file there wins over one of the same name in a
  // configured folder.
  std::vector<std::string> folders = {paths::Join(Process().qyLumideskPath, "bin")};
  folders.insert(folders.end(), folders_.begin(), folders_.end());
  for (const auto& folder : folders) {
    const std::string found = paths::FindInFolderNoCase(paths::ResolveNoCase(folder), name);
    if (!found.empty()) return found;
  }
  return {};
}

std::string TMainLibraries::FindLibraryFile(const std::string& fileName) const {
  std::string found = TryFindLibraryFile(fileName);
  if (found.empty()) RaiseError(Msg::FileNotFound, fileName);
  return found;
}

int TMainLibraries::AddApprovedLibrary(const std::string& file) {
  // A library already listed under this name is returned whatever its folder, and the given file
  // is not opened.
  const int existing = IndexOf(KeyOf(file));
  if (existing >= 0) return existing;
  // The unique_ptr owns the object until the list has taken the pointer. If loading or
  // emplace_back throws, it is deleted; releasing it earlier would leak it.
  auto library = std::make_unique<TLibrary>(file);
  library->LoadLibrary();
  items_.emplace_back(library->Name, library.get());
  library.release();
  LogInfo("Load Library: " + file);
  return Count() - 1;
}

int TMainLibraries::AddLibrary(const std::string& fileName, const std::string&) {
  // "?" gets the key "?.so" here, while placeholders are listed as "?", so each request for one
  // adds a new entry.
  const int existing = IndexOf(WithExtension(paths::NameOf(fileName)));
  if (existing >= 0) return existing;
  const std::string file = fileName == "?" ? fileName : FindLibraryFile(fileName);
  auto library = std::make_unique<TLibrary>(file);
  library->LoadLibrary();
  items_.emplace_back(library->Name, library.get());
  library.release();
  if (file != "?") LogInfo("Load Library: " + file);
  return Count() - 1;
}

void TMainLibraries::RenameEntry(TLibrary* library, const std::string& name) {
  // Lookups use the key stored beside the pointer, not TLibrary::Name, so both must change
  // together.
  for (auto& item : items_)
    if (item.second == library) item.first = name;
}

// ----- TSecondaryLibraries -----

int TSecondaryLibraries::AddLibrary(const std::string& fileName, const std::string& folder) {
  const std::string name = fileName == "?" ? "?" : WithExtension(paths::NameOf(fileName));
  const int existing = IndexOf(name);
  if (existing >= 0 && name != "?") return existing;
  // The main list comes first: if it throws, this list is unchanged. The entry made here only
  // shares the library, so Clear drops it without unloading anything.
  TLibrary& library = main_.LibraryAt(main_.AddLibrary(fileName, folder));
  items_.emplace_back(library.Name, &library);
  return Count() - 1;
}

int TSecondaryLibraries::AddReportLibrary(
    const std::string& fileName, const std::string& reportFolder,
    const std::function<bool(const std::string& path)>& approve) {
  const std::string name = KeyOf(fileName);
  if (fileName == "?" || IndexOf(name) >= 0 || main_.IndexOf(name) >= 0 ||
      !main_.TryFindLibraryFile(fileName).empty())
    return AddLibrary(fileName, reportFolder);
  // Outside the library folders: the file as the report names it.
  std::string path = paths::ToLocalForm(fileName);
  if (paths::NameOf(path).find('.') == std::string::npos) path += ".so";
  // A relative path counts from the report's folder, not from the working directory.
  if (!path.empty() && path.front() != '/') path = paths::Join(reportFolder, path);
  path = paths::ResolveNoCase(path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) RaiseError(Msg::FileNotFound, fileName);
  // On an error this gives an empty string, and the resolved path is used instead.
  const std::string full = std::filesystem::weakly_canonical(path, error).string();
  // An empty approve counts as a refusal. The path shown here and the one loaded below must stay
  // the same expression, or the consent would cover a different file.
  if (!approve || !approve(full.empty() ? path : full)) return -1;
  TLibrary& library = main_.LibraryAt(main_.AddApprovedLibrary(full.empty() ? path : full));
  items_.emplace_back(library.Name, &library);
  return Count() - 1;
}

TLibrary& TSecondaryLibraries::ChangeLibraryFileName(const std::string& oldName,
                                                     const std::string& newFile) {
  const int old = IndexOf(oldName);
  if (old < 0) RaiseError(Msg::FileNotFound, oldName);
  const std::string newName = WithExtension(paths::NameOf(newFile));
  if (newName == "?") RaiseError(Msg::BadName, newFile);
  // The file is looked up before either list changes, so a missing one leaves them as they were.
  const std::string file = main_.FindLibraryFile(newFile);
  const int inMain = main_.IndexOf(newName);
  if (inMain >= 0) {
    TLibrary& library = main_.LibraryAt(inMain);
    if (IndexOf(newName) < 0) items_.emplace_back(newName, &library);
    return library;
  }
  TLibrary* result = &LibraryAt(old);
  // A library that has its file already is not rebound: a fresh placeholder is added to both lists
  // and filled, and the old entry stays. Only a placeholder is filled in place.
  if (!result->IsPlaceholder()) {
    main_.AddLibrary("?", {});
    result = &main_.LibraryAt(main_.Count() - 1);
    items_.emplace_back("?", result);
  }
  // FileName has to be set before LoadLibrary, which returns at once while it is still "?".
  result->FileName = file;
  result->Name = paths::NameOf(file);
  // The match is by pointer, because several entries may carry the key "?".
  for (auto& item : items_)
    if (item.second == result) item.first = result->Name;
  main_.RenameEntry(result, result->Name);
  result->LoadLibrary();
  return *result;
}

}  // namespace qy
