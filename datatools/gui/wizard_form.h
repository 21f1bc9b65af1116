// The report wizard's frame (TDlgWizardForm) and the base of its pages
// (TWizardPageForm). The frame owns the pages, moves each page's main panel
// into its container, and follows the rules of datatools/wizard_rules.h for
// the page sequence, the buttons and the checks; it also draws the sheet
// thumbnail. The wizard edits its design report in place.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datatools/wizard_rules.h"

class QLabel;
class QPainter;
class QPushButton;
class QSpacerItem;

namespace qy {

class TDataEngine;
class TDesignReport;
class TDlgWizardForm;
class TPrintSystem;

class TWizardPageForm : public QWidget, public TWizardPageRules {
  Q_OBJECT
 public:
  // `caption`: the text number of the page's caption.
  TWizardPageForm(int caption, int helpContext, QWidget* parent = nullptr);

  bool CanFinish() const override;
  bool Initialized() const override { return initialized_; }
  // Loads the page from the report. Overrides do their work first and call
  // the base last.
  void Init() override;
  // Overrides check and write into the report first and call the base last.
  void Validate(bool reportToTraining) override;
  virtual void Enter();
  virtual void ReclaimPanel();
  virtual void GoBack() {}
  virtual void DrawThumbnail(QPainter& /*canvas*/, Qt::PenStyle /*style*/) {}
  virtual void LogChoices() {}
  // The page number, then "label=value" lines of the overrides.
  virtual void GetTrainingInfo(std::vector<std::string>& lines) const;

  QWidget* MainPanel() const { return pnMain_; }
  int HelpContext() const { return helpContext_; }
  QString Caption() const;
  bool Committed() const { return committed_; }
  TWizardPage PageNumber = pgFolder;
  TDlgWizardForm* Wizard = nullptr;

  void ChoicesChanged() { committed_ = false; }
  void ResetState() { initialized_ = committed_ = false; }
  void ResetFollowingPages();
  TDesignReport& Report() const;
  TDataEngine* DataEngine() const;

 protected:
  // Runs a change the user asked for on the page: a refusal with a number
  // is shown, a silent one (0) just stops the change.
  static void RunShowingRefusal(const std::function<void()>& change);

 private:
  QWidget* pnMain_;
  int caption_;
  int helpContext_;
  bool initialized_ = false;
  bool committed_ = false;
};

class TDlgWizardForm : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgWizardForm(TWizardHost& host, QWidget* parent = nullptr);
  ~TDlgWizardForm() override;

  // Installs the page of its number (before Init); a page not installed
  // takes no part in the sequence.
  void SetPage(std::unique_ptr<TWizardPageForm> page);
  TWizardPageForm* Page(TWizardPage number) const { return pages_[number].get(); }

  void Init(TDesignReport& report, TWizardPage startPage, bool isNew);
  void EnablePages(bool enabled);

  // ----- For the pages
  void UpdateButtons();
  void ShowPage(TWizardPage page);
  bool ValidatePages(bool reportToTraining);
  void SetPrinterMargins(double left, double top, double right, double bottom);
  // The default printer's unprintable margins for the document's paper
  // (at Init, and again when the document page changes the paper).
  void ReadPrinterMargins();
  // The print system the margins come from; null: CUPS.
  TPrintSystem* PrintSystem = nullptr;
  void ShowSheetThumbnail(bool show);
  void StartBlinking();
  void StopBlinking();
  void MarkChoicesChanged(bool fields, bool breaks, bool chart);
  void UpdateCaption();
  TDesignReport& Report() const { return *report_; }
  TWizardHost& Host() const { return host_; }
  TWizardPage CurrentPage() const { return sequence_.Current(); }
  bool NewReport() const { return newReport_; }
  std::string UnitSymbol() const { return unitSymbol_; }
  // Thumbnail pixels a document unit.
  double ThumbnailScale() const { return sheet_.scale; }
  // The frame's screen cursors: 1, the zoom ("QYZOOM"), over the processing
  // page's schematic; 4, the grabbing hand ("QYHANDGRAB"), while a table
  // window of the selection page is dragged.
  const QCursor& ZoomCursor() const { return crZoom_; }
  const QCursor& HandGrabCursor() const { return crHandGrab_; }
  bool FieldsChosen = false;
  bool BreaksDecided = false;
  bool ChartDecided = false;

  // The buttons' handlers (also what a double click in a page's list does).
  void NextClick();
  void PrevClick();
  void OkClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TWizardFacts Facts() const;
  // While a training program is linked the frame stands at a fixed place
  // beside the program's window.
  void FitLargestPage();
  void PlaceForTraining();
  void PaintThumbnail(QPainter& canvas);
  void DrawPageThumbnail(Qt::PenStyle style);

  TWizardHost& host_;
  TDesignReport* report_ = nullptr;
  TWizardSequence sequence_;
  std::array<std::unique_ptr<TWizardPageForm>, 6> pages_;
  TWizardPage startPage_ = pgFolder;
  bool newReport_ = false;
  QSpacerItem* room_;  // the room the pages share, at least the largest one
  bool shown_ = false;
  std::string unitSymbol_;
  std::array<double, 4> margins_{};  // left, top, right, bottom in document units
  TSheetLayout sheet_;
  bool blinkPhase_ = false;
  QWidget* pnWizardContainer_;
  QLabel* pnTitle_;
  QWidget* pnImage_;
  QLabel* imProduct_;
  QWidget* pbThumbNail_;
  QPushButton* btOk_;
  QPushButton* btCancel_;
  QPushButton* btShowData_;
  QPushButton* btShowChart_;
  QPushButton* btNext_;
  QPushButton* btPrev_;
  QTimer tmBlink_;
  // The pictures of the list, form and invoice styles, stretched into the
  // sheet's printable area.
  QPixmap imThumbList_, imThumbForm_, imThumbInvoice_;
  QCursor crZoom_, crHandGrab_;
};

}  // namespace qy
