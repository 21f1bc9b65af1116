// The wizard's folder page without a window: the favourites folder in which
// the report lives and the database it reads (the folder's, another one by
// connector and name, or none). The page form (datatools/gui) shows these
// choices and forwards the user's gestures here.
#pragma once

#include <string>

#include "dataengine/engine/engine_types.h"

namespace qy {

class TDataEngine;
class TDesignReport;

enum TDatabaseChoice : std::uint8_t { dcFolderDatabase, dcOtherDatabase, dcNoDatabase };

// A connection text of a favourites folder: connector, ":", database (split
// at the first colon).
struct TFolderConnection {
  std::string connector;
  std::string database;
};
TFolderConnection SplitConnection(const std::string& text);

class TFolderPageRules {
 public:
  TFolderPageRules(TDesignReport& report, bool newReport);

  // A folder node chosen in the tree (level 0: the root). Gives the choice
  // the page now shows.
  void SelectFolder(int level, const std::string& path);
  // One of the radio buttons checked.
  void Choose(TDatabaseChoice choice);
  // The radio button an existing report opens on; `folderConnection` is the
  // connection text of the report's folder ("" when it is none).
  TDatabaseChoice InitialChoice(const std::string& folderConnection) const;

  // The database chosen by name is the stand-in of a database not listed
  // by its connector.
  bool UnlistedDatabase = false;

  int Level() const { return level_; }
  bool FolderDatabaseEnabled() const { return folderDatabaseEnabled_; }
  TDatabaseChoice Choice() const { return choice_; }
  bool CanGoNext() const;
  bool CanFinish() const { return CanGoNext() && choice_ == dcNoDatabase; }

  // Applies the choice to the report: the source type, the document style
  // and the engine's database (`connection`: the folder's, or the one
  // chosen by name). Raises 2 without a folder connection and 1317 when
  // the dictionary holds the database under another connector.
  void Apply(const TFolderConnection* connection);

 private:
  TDataEngine& Engine() const;

  TDesignReport& report_;
  bool newReport_;
  int level_ = 0;
  bool folderDatabaseEnabled_ = false;
  TDatabaseChoice choice_ = dcFolderDatabase;
};

}  // namespace qy
