// Three small dialogs of the designer's tools: the report protection
// (TDlgProtectForm), the columns of a new array of fields
// (TDlgCreateArrayForm) and a new model made from an existing one
// (TDlgCreateModelForm). Their rules are datatools/small_dialog_rules.h's.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatools/small_dialog_rules.h"
#include "viewer/gui/model_gallery_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TDocument;

class TDlgProtectForm : public QDialog {
 public:
  explicit TDlgProtectForm(QWidget* parent = nullptr);
  // Set by the opener; written on OK (when set).
  TDocument* Document = nullptr;
  // The codes written, valid after OK.
  TProtectCodes Codes;
  QLineEdit* eDesignPassword0;
  QLineEdit* eDesignPassword;
  QLineEdit* eRunPassword0;
  QLineEdit* eRunPassword;
  QPushButton* btOk;
  QPushButton* btCancel;

  void done(int result) override;

 private:
  TProtectEntries Entries() const;
  void EntryChanged();
  void EntryLeft();
};

class TDlgCreateArrayForm : public QDialog {
 public:
  explicit TDlgCreateArrayForm(QWidget* parent = nullptr);
  // Set before each showing: the report's data fields and the direction
  // (0 horizontal, 1 vertical); Prepare fills the list again.
  std::vector<TArrayField> Fields;
  int Direction = 0;
  void Prepare();
  // Read after OK.
  std::vector<std::string> ChosenFields;
  bool WantLabels = false;

  QListWidget* lbFields;
  QCheckBox* chWantLabels;
  QPushButton* btOk;
  QPushButton* btCancel;

  void done(int result) override;

 private:
  void SelectionChanged();
};

// Where the models are: the names offered, the one selected first, the
// local models folder and a model's file.
struct TModelSource {
  std::vector<std::string> Names;
  std::string DefaultName;
  std::string LocalFolder;
  std::function<std::string(const std::string&)> FileOf;
  // The gallery, opened on a model; the model chosen there, or nothing.
  // The model gallery unless cleared; cleared, the gallery button is disabled.
  std::function<std::optional<std::string>(const std::string&)> ShowGallery =
      [](const std::string& name) { return ShowModelGallery(name, 255, true); };
};

class TDlgCreateModelForm : public QDialog {
 public:
  explicit TDlgCreateModelForm(TModelSource source, QWidget* parent = nullptr);
  // The new model's file, valid after OK.
  std::string NewModelFile;

  QLineEdit* eNewModelName;
  QComboBox* cbBaseModel;
  QPushButton* btShowGallery;
  QPushButton* btOk;
  QPushButton* btCancel;

  void done(int result) override;

 private:
  TModelSource source_;
};

}  // namespace qy
