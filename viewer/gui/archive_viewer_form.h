// The archive viewer: the finished pages of a paged archive in the preview
// window (its zoom, split, scrolling and page turning), with an explorer
// tree of the archive's groups on the left, keyword search, printing and
// the pages' links. Nothing is run again: pages are read from the file.
#pragma once

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/archive_reader.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/preview_source.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

// The archive's pages as the preview window asks for them.
class TArchivePreviewSource : public PreviewSource {
 public:
  explicit TArchivePreviewSource(TArchiveReader& archive) : archive_(archive) {}
  std::int32_t PageShown() const override { return archive_.PageRead(); }
  bool CanPrintPreviousPage() const override { return PageShown() > 1; }
  bool CanPrintNextPage() const override { return PageShown() < archive_.NumberOfPages(); }
  // Pages outside the archive and the page shown are ignored; 0 is the last.
  void ShowPage(std::int32_t n) override;
  const page::PageDisplayList* CurrentPage() const override;
  double Scale() const override { return scale_; }
  void SetScale(double scale) override;
  std::string Title() const override;
  std::vector<PreviewLinkText> LinkTexts() const override;

 private:
  TArchiveReader& archive_;
  double scale_ = 1.0;
};

// The keyword dialog: the keywords beginning with what is typed.
class TArchiveViewerSearchForm : public QDialog {
 public:
  TArchiveViewerSearchForm(TArchiveReader& archive, QWidget* parent = nullptr);
  // The chosen keyword's index in the archive's list; -1 when cancelled.
  int Result() const { return result(); }
  int ChosenIndex() const;
  QLineEdit* ePrefix;
  QListWidget* lbKeywords;
  QPushButton *btOk, *btCancel;

 private:
  void FillList();
  TArchiveReader& archive_;
};

class TArchiveViewerForm : public QWidget {
 public:
  // The archive stays its owner's; the window only shows it.
  explicit TArchiveViewerForm(TArchiveReader& archive, QWidget* parent = nullptr);
  ~TArchiveViewerForm() override;

  void InitDisplay();
  // Page n (0: the last); pages outside the archive and the page shown are
  // ignored.
  void DisplayPage(std::int32_t n);
  void LoadTree();
  // Runs the keyword search from the dialog's choice (-1: cancelled).
  void KeywordChosen(int index);
  void SearchNext();

  TArchiveReader& Archive() { return archive_; }
  // The window keeps the archive it shows (one read for it alone).
  void Own(std::unique_ptr<TArchiveReader> archive) { owned_ = std::move(archive); }
  TPreviewForm* Preview() { return preview_; }
  QTreeWidget* tvKeys;
  QSplitter* TreeSplitter;
  QToolButton *btExplorer, *btSearch, *btSearchNext, *btPrint;
  QTimer tmInternetLink;

  // The print dialog: edits the print parameters (name=value lines), true
  // on OK. None: prints with the parameters as they are.
  std::function<bool(std::vector<std::string>& options)> PrintDialog;
  // The keyword dialog; tests replace it. Returns the chosen index or -1.
  std::function<int(TArchiveReader&)> AskKeyword;
  // The main window's recent files and its state without document.
  std::function<void(const std::string& file)> OnAddRecentFile;
  std::function<void()> OnClosed;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildButtons();
  void SearchClicked();
  void PrintClicked();
  void ExplorerClicked();
  void KeepTreeInStep();
  void TreeItemClicked(QTreeWidgetItem* item);
  // The area under a point of a pane's page box; none outside the areas.
  TArchiveActiveArea* AreaAt(const QPoint& at);

  TArchiveReader& archive_;
  std::unique_ptr<TArchiveReader> owned_;
  TArchivePreviewSource source_;
  TPreviewForm* preview_;
  int keyword_ = -1;
  std::size_t keywordPosition_ = 0;
  bool closing_ = false;
};

}  // namespace qy
