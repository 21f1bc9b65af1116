// The control's four property pages (General, Data, Output, SubReports) in
// a dialog with OK, Apply and Cancel. A page reads and writes the control
// only by member name, as a script would, and its lists through the
// control's ItemCount and Items; captions are English.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qy {
class TQySpinEdit;
}

namespace qy::ocx {

class TQuilry;

class TPropertyPage : public QWidget {
 public:
  TPropertyPage(TQuilry& control, const QString& caption);
  // Shows the control's values; writes the page's values to the control.
  virtual void Fill() = 0;
  virtual void Apply() = 0;
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 protected:
  QVariant Read(const char* name);
  void Write(const char* name, const QVariant& value);
  QString Call(const char* method);
  QString Call(const char* method, const QString& argument);
  // The items of a list the control gave, through its ItemCount and Items.
  QStringList Items(const QString& list);
  QComboBox* Combo(const char* name, const QString& label);
  QPlainTextEdit* Memo(const char* name, const QString& label);
  // Selects the item equal to `text`; none when it is not in the list.
  static void Select(QComboBox* box, const QString& text);
  // A failed read or write of the control fails the page.
  void Check();

  TQuilry& control_;
  bool modified_ = false;
};

// The Data page, and the SubReports page with the other three names.
class TPropDataForm : public TPropertyPage {
 public:
  TPropDataForm(TQuilry& control, bool subReports);
  void Fill() override;
  void Apply() override;
  // The connector box's change: written at once with its databases.
  void ConnectorChanged();
  QComboBox* cbConnectorName;
  QComboBox* cbDatabaseName;
  QPlainTextEdit* meSql;

 private:
  const char *connector_, *database_, *sql_;
};

class TPropGeneralForm : public TPropertyPage {
 public:
  explicit TPropGeneralForm(TQuilry& control);
  void Fill() override;
  void Apply() override;
  void BrowseReportDir();
  void BrowseReportName();
  QLineEdit* eReportDir;
  QLineEdit* eReportName;
  QPushButton* btReportDirBrowse;
  QPushButton* btReportNameBrowse;
  QComboBox* cbModelName;
  QComboBox* cbReportLanguage;
  QComboBox* cbUserLanguage;
};

class TPropOutputForm : public TPropertyPage {
 public:
  explicit TPropOutputForm(TQuilry& control);
  void Fill() override;
  void Apply() override;
  QComboBox* cbChannel;
  QPlainTextEdit* meChannelParams;
  std::vector<QCheckBox*> switches;
  QLineEdit* ePrinterName;
  TQySpinEdit* eStartPage;
  TQySpinEdit* eEndPage;
  QComboBox* cbPageParity;
  TQySpinEdit* eCopies;
};

class TPropertyPagesDialog : public QDialog {
 public:
  explicit TPropertyPagesDialog(TQuilry& control, QWidget* parent = nullptr);
  // Applies every modified page (all of them at OK).
  void ApplyPages();
  QTabWidget* Tabs() const { return tabs_; }
  TPropertyPage* Page(int index) const;
  // The failure of the last fill or apply, shown under the pages.
  QString ErrorText() const;

 private:
  void Fill(TPropertyPage* page);
  QTabWidget* tabs_;
  QLabel* error_;
};

}  // namespace qy::ocx
