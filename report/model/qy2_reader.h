// The reader of second-generation report scripts: read statement by
// statement with the document object as the load's root, it writes the
// equivalent current report script into a memory script (a "DOCUMENT", a
// "DATA" and a "REPORT" section). Statements without counterpart are
// dropped; unchanged ones are copied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/persistent.h"
#include "lib/script.h"
#include "lib/value.h"

namespace qy {

// What the reader needs of the version-2 query: its parameters, and the
// types of its columns once opened on the connector and database.
class TQy2DataSource {
 public:
  virtual ~TQy2DataSource() = default;
  // Raises when the connector or the database cannot be reached.
  virtual void Open(const std::string& connector, const std::string& database,
                    const std::vector<std::string>& sql) = 0;
  virtual bool IsOpen() const = 0;
  // The data-type word ("String" ... "None") of a column; raises when absent.
  virtual std::string ColumnType(const std::string& column) = 0;
  // A parameter of that name and data-type word, with the default value of
  // its type unless parameters are kept empty.
  virtual void DefineParameter(const std::string& name, const std::string& type,
                               bool keepEmpty) = 0;
  // The parameters defined so far with their values (null when kept empty),
  // which the loader copies into the report's parameters.
  virtual std::vector<std::pair<std::string, TValue>> ParameterValues() const { return {}; }
};

class TQy2Document;

class TQy2Object : public TQyPersistent {
 public:
  explicit TQy2Object(TQy2Document* document) : document_(document) {}
  TQy2Document& Document() const { return *document_; }

 protected:
  // The current statement as it stands, at the output's current level.
  void CopyParam(const TScript& script) const;
  // Moves the last output line before the first earlier line of that keyword.
  bool MoveBefore(const std::string& keyword) const;
  TMemScript& Out() const;

 private:
  TQy2Document* document_;
};

class TQy2Document : public TQy2Object {
 public:
  // Asks the connector of the converted data description through the UI.
  TQy2Document(TMemScript& output, TQy2DataSource& data, bool keepParametersEmpty,
               std::string fileName = {});
  ~TQy2Document() override;

  TMemScript& Output() const { return output_; }
  TQy2DataSource& Data() const { return data_; }
  std::string ConnectorName, DatabaseAlias, CurrentLanguage = "fr";
  std::vector<std::string> QueryLines, Qy2Languages, LanguageCodes;
  std::int32_t PasswordDigest = 0;

  void OpenSection(const std::string& section);
  std::string NewLanguage(const std::string& qy2Name) const;
  void OpenDataOnce();
  void Adopt(std::unique_ptr<TQy2Object> object) { objects_.push_back(std::move(object)); }

  bool AnalyseScriptParam(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  void FreeChild(TQyPersistent* child) override;

 private:
  void ReadParameter(const TScript& script);
  void ReadTranslation(const TScript& script);

  TMemScript& output_;
  TQy2DataSource& data_;
  bool keepEmpty_;
  std::string fileName_, context_;
  std::vector<std::string> opened_;
  std::vector<std::unique_ptr<TQy2Object>> objects_;
};

class TQy2Block : public TQy2Object {
 public:
  using TQy2Object::TQy2Object;
  bool AnalyseScriptParam(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;

 private:
  void ReadSpacing(const TScript& script) const;
};

class TQy2GraphicBlock : public TQy2Block {
 public:
  using TQy2Block::TQy2Block;
  bool AnalyseScriptParam(TScript& script) override;
  void Validate(TScript& script) override;

 private:
  int chartType_ = 2;  // VertBar
  std::string look_ = "3D";
  std::vector<std::string> series_, legends_;
};

class TQy2Field : public TQy2Object {
 public:
  using TQy2Object::TQy2Object;
  bool AnalyseScriptParam(TScript& script) override;
};

}  // namespace qy
