// The root of the dictionary tree: its four groups, and the lines of a
// dictionary file that no object below it takes.
#include <any>

#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "lib/file_script.h"
#include "lib/messages.h"
#include "lib/script.h"

namespace qy {

namespace {

constexpr std::int32_t kRootCaption = 8000;

// The position of a keyword is its case number in InitChild, and the first four are those that
// need a current database. A keyword inserted in the middle would shift both, so the two places
// must change together.
const std::vector<std::string>& RootChildKeywords() {
  static const std::vector<std::string> keywords = {"Database",  "Table",    "View", "Join",
                                                    "Parameter", "Language", "Term", "Field"};
  return keywords;
}

// Letter case is ignored, so "TABLE" gives 1 as "Table" does. The result is -1 for a name the root
// does not know, which InitChild turns into a null child.
int RootKeywordIndex(const std::string& name) {
  const auto& keywords = RootChildKeywords();
  for (std::size_t i = 0; i < keywords.size(); ++i)
    if (SameTextAscii(keywords[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

TRepositoryRoot::TRepositoryRoot(TRepository& repository)
    : TVirtualObject("", nullptr, nullptr, kRootCaption), Owner(repository) {
  ReportLanguages =
      new TVirtualObject("ReportLanguages", this, TMetaLanguage::New, Msg::LanguagesCaption);
  Glossary = new TVirtualObject("Glossary", this, TMetaTerm::New, Msg::GlossaryCaption);
  Models = new TMetaModels("Models", this, Msg::ModelsCaption);
  Databases = new TDatabases(this);
}

// Handles the Ancestor line itself and leaves other parameters to the base class. The ancestor is
// loaded at this very line, so the objects it holds exist before the lines that follow look them
// up and refine them.
bool TRepositoryRoot::AnalyseScriptParam(TScript& script) {
  if (!SameTextAscii(script.ParamName, "Ancestor"))
    return TVirtualObject::AnalyseScriptParam(script);
  const std::string name = script.SegmentAsString(0);
  TDictionary* dictionary = ContextDictionary(script);
  // Without a dictionary as context there is nothing to attach the ancestor to; the line still
  // counts as taken.
  if (!dictionary) return true;
  // Naming a different ancestor only warns: the new name replaces the recorded one just below.
  // Repeating the same name, in whatever letter case, is silent.
  if (!dictionary->AncestorName.empty() && !SameTextAscii(dictionary->AncestorName, name))
    Owner.MuteWarning(Msg::AncestorDictionaryChanged, name);
  dictionary->AncestorName = name;
  dictionary->Ancestor = Owner.FindDictionary(name);
  if (!dictionary->Ancestor) {
    // The flag holds only for this block, so it is cleared again before the rest of the descendant
    // is read, even when the load throws.
    TRepositoryFlagScope ancestor(&Owner, RepLoadingAncestor);
    dictionary->Ancestor = Owner.LoadDictionary(name, "", Owner.CurrentDatabase);
  }
  if (Owner.CurrentDatabase) Owner.CurrentDatabase->InitialDictionary = dictionary->Ancestor;
  return true;
}

TQyPersistent* TRepositoryRoot::InitChild(TScript& script) {
  const int keyword = RootKeywordIndex(script.ParamName);
  if (keyword < 0) return nullptr;
  TDictionary* dictionary = ContextDictionary(script);
  TMetaDatabase* database = Owner.CurrentDatabase;
  // Indices 0 to 3 are Database, Table, View and Join, which live under a database. The others go
  // to groups of the root and load without one.
  if (keyword <= 3 && !database) {
    const auto* file = dynamic_cast<const TFileScript*>(&script);
    RaiseError(Msg::NoDatabaseInGlobalDictionary, file ? file->FileName : std::string());
  }
  const std::string name = script.SegmentAsString(0);
  switch (keyword) {
    case 0: return database;
    // Synchronisation comes before the lookup, so the described table is matched against what the
    // real database supplied.
    case 1:
      Owner.SynchronizeWhileLoading(*database);
      return Owner.LoadObject(name, database->Tables, dictionary);
    case 2: return Owner.LoadObject(name, database->Views, dictionary);
    case 3: return Owner.LoadObject(name, database->Joins, dictionary);
    case 4: return Owner.LoadObject(name, Models->Parameters, dictionary);
    case 5: return Owner.LoadObject(name, ReportLanguages, dictionary);
    case 6: return Owner.LoadObject(name, Glossary, dictionary);
    default: {
      // The type is read before the field is looked up or made, so an error in reading it leaves
      // the tree untouched.
      const TDataType type = SegmentDataType(script, 1);
      TRealObject* field = Owner.LoadObject(name, Models->Fields, dictionary);
      static_cast<TMetaField*>(field)->SetDataType(type);
      return field;
    }
  }
}

// The Ancestor line goes out before the children because AnalyseScriptParam loads the ancestor
// when it meets that line.
void TRepositoryRoot::SaveToScript(TScript& script) const {
  script.SetLevel(0);
  if (const TDictionary* dictionary = ContextDictionary(script);
      dictionary && !dictionary->AncestorName.empty())
    script.WriteString("Ancestor", dictionary->AncestorName);
  TVirtualObject::SaveToScript(script);
}

}  // namespace qy
