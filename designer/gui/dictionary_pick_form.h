// The dictionary pick dialog: one object of the shared dictionary (a
// format, a glossary term, a parameter or a view) for a document resource,
// in a two-column grid. The rows are designer/dictionary_pick.h's.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "designer/dictionary_pick.h"

class QPushButton;
class QTableWidget;

namespace qy {

class TMetaObject;

class TDlgSelectInDictionaryForm : public QDialog {
 public:
  explicit TDlgSelectInDictionaryForm(QWidget* parent = nullptr);

  // Set before FillObjectList: what is listed, the group listed and the
  // data type of formats and parameters.
  int PickKind = design::pkGlossaryTerms;
  const TMetaObject* ParentObject = nullptr;
  TDataType TypeCode = dtString;
  // The dictionary whose field models give formats (the run's by default).
  const TRepository* Repository = nullptr;
  // On OK: the chosen row's object (none for a format) and second column.
  TMetaObject* PickedObject = nullptr;
  std::string PickedText;

  QTableWidget* grObjects;
  QPushButton *btOk, *btCancel;

  // Fills the grid; false when there is nothing to pick (the caller then
  // says so and shows nothing).
  bool FillObjectList();
  void done(int result) override;

 private:
  std::vector<design::TPickRow> rows_;
};

}  // namespace qy
