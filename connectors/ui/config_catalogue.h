// The rules the connectors' configuration forms share, without any widget:
// which database is shown, the dialog's mode, the changed flag and the save
// question, the switch to Close alone, the checks of a new database's name
// and location, and the list of saved databases the form hands back. The
// forms (Qt, in the companion libraries) hold one catalogue each and ask it.
#pragma once

#include <string>

#include "platform/text.h"

namespace qy {

enum class TFormMode {
  Empty,    // no database shown: the groups are hidden, OK is disabled
  Showing,  // a database loaded; edits set the changed flag
  Create,   // a new database's name (or a new name) being typed; pages locked
};

// What a new database's definition gives for the checks of its validation.
struct TNewDatabase {
  std::string Name;
  std::string Location;        // the location of the chosen kind
  bool NeedsProvider = false;  // an OLE DB definition ("Spécifique")
  std::string Provider;
};

class TConfigCatalogue {
 public:
  // The catalogued names and the host's choice. A choice among the names
  // locks the dialog on it (Locked); the list is kept sorted.
  void Open(TLines names, const std::string& given);

  TFormMode Mode() const { return mode_; }
  bool Locked() const { return locked_; }
  const TLines& Names() const { return names_; }
  // The database shown; empty when none.
  const std::string& Current() const { return current_; }
  // The registered name a rename started from; empty otherwise.
  const std::string& RenamedFrom() const { return renamedFrom_; }
  bool Changed() const { return changed_; }
  // After a save, a validation or a removal: OK and Cancel give way to Close.
  bool CloseOnly() const { return closeOnly_; }
  // The databases saved, sorted, each once: the form's answer.
  const TLines& Saved() const { return saved_; }

  // A database was loaded: showing it, nothing changed yet.
  void Shown(const std::string& name);
  // Nothing shown any more.
  void Cleared();
  void MarkChanged() { changed_ = mode_ == TFormMode::Showing || changed_; }
  // Whether leaving the database shown has something to save (the form
  // then asks SaveDatabaseChangesQuestion).
  bool HasPendingChanges() const { return !current_.empty() && changed_; }
  // The shown database was saved.
  void NoteSaved();

  void StartCreate();
  // The shown database is to get a new name: it leaves the saved list until saved again.
  void StartRename();
  // Checks a new database (GiveDatabaseName, NameAlreadyExists,
  // GiveDatabaseLocation, GiveOleDbProvider); another database may not have
  // the name in any case, the renamed one may.
  void CheckNew(const TNewDatabase& database) const;
  // The new database was registered: it replaces the renamed name in the list.
  void Validated(const std::string& name);
  // The shown database left the catalogue.
  void Removed();
  // A database just validated failed to load: it leaves the lists again.
  void ValidationFailed(const std::string& name);

 private:
  bool Catalogued(const std::string& name) const;
  void AddName(const std::string& name);
  void DropName(TLines& list, const std::string& name);

  TLines names_;
  TLines saved_;
  std::string current_;
  std::string renamedFrom_;
  TFormMode mode_ = TFormMode::Empty;
  bool locked_ = false;
  bool changed_ = false;
  bool closeOnly_ = false;
};

// The database name a typed location proposes: its last part, after either
// separator, without extension ("C:\data\Sales.udl" and "/data/sales/" give
// "Sales" and "sales").
std::string ProposedDatabaseName(const std::string& location);

// A name that becomes a file name of its own (a database, a table of a text
// database, a warehouse entry) holds no separator, no "..", no control
// character: ForbiddenCharacter with the name.
void CheckPlainName(const std::string& name);

// A stored login's user holds no comma: ForbiddenCharacter with "," quoted.
void CheckLoginUser(const std::string& user);

enum class TLoginMode { Manual, Automatic, None };
// The mode a stored user shows: none, "!" (no login) or another user.
TLoginMode LoginModeOf(const std::string& user);
// The user stored for a mode: "!" for no login, empty (removed) for manual.
std::string LoginUserFor(TLoginMode mode, const std::string& user);

// Delimiter choices: the place of a capability's character among double
// quote, single quote and "[" (0 when empty or another), and back.
int DelimiterIndex(const std::string& value, int items);
std::string DelimiterAt(int index);
// Date separators "/", "-", ".": the place of a capability's character ("/"
// when empty; 0 when unknown).
int DateSeparatorIndex(const std::string& value);
std::string DateSeparatorAt(int index);
// "MaxConnections": 0 means no limit, stored as no value.
std::string MaxConnectionsValue(int count);

}  // namespace qy
