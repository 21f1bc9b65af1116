// The font files fontconfig chose on this machine, kept in the user's cache
// folder from one process to the next. Reading fontconfig's configuration
// (some fifty XML files) costs a program more than the rest of its start; a
// program whose faces were all chosen before, under a configuration that has
// not changed since, opens their files without reading it.
//
// The record holds what the choices were made from: the configuration files
// fontconfig read and the folders that hold them, the files its includes name
// that were missing, the font folders (fontconfig's own cache goes stale on
// their times too), the environment that steers fontconfig (its file and
// path, home and XDG folders, language, desktop), fontconfig's version and the
// suite's mapping. A record is only used while every one of them is as it was
// when the record was written; any change and the configuration is read again.
#pragma once

#include <map>
#include <optional>
#include <string>

struct _FcConfig;

namespace qy::fonts {

// One face as fontconfig chose it.
struct FontChoice {
  std::string path;
  int index = 0;
  std::string family;
  bool operator==(const FontChoice&) const = default;
};

class FontChoices {
 public:
  // The file the record is kept in, under $XDG_CACHE_HOME (or ~/.cache); one
  // file for each environment and mapping. Empty when there is no such folder.
  static std::string DefaultFile(const std::string& mapping);

  // Reads the record; false (and nothing kept) when it is missing, unreadable
  // or made from anything that has changed since.
  bool Load(const std::string& file, const std::string& mapping);

  const FontChoice* Find(const std::string& request) const;
  void Add(const std::string& request, FontChoice choice) { faces_[request] = std::move(choice); }
  // The installed families (lower-case name -> as listed), when recorded.
  const std::map<std::string, std::string>* Families() const {
    return families_ ? &*families_ : nullptr;
  }
  void SetFamilies(std::map<std::string, std::string> families) { families_ = std::move(families); }

  // Notes what a configuration just read was made from, to be written to
  // the file with the choices. Choices loaded under other settings are
  // dropped: they are not this configuration's.
  void NoteConfiguration(_FcConfig* config, const std::string& file, const std::string& mapping);
  // Writes the noted inputs and the choices (a new file put in place whole,
  // so that programs running side by side read one record or the other).
  // False when nothing was noted or it cannot be written.
  bool Save() const;

 private:
  std::map<std::string, FontChoice> faces_;
  std::optional<std::map<std::string, std::string>> families_;
  std::string loadedEnvironment_;  // the settings the loaded record was made under
  std::string file_, inputs_;      // where to save, and the noted inputs
};

}  // namespace qy::fonts
