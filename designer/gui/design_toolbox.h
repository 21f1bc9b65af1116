// The design tool box: a small palette that stays on top while a report is
// shown on its design page. It holds no logic: each of its 22 buttons
// forwards one command to the design view that last loaded a report, which
// decides whether the command applies to its selection.
#pragma once

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace qy {

class TDesignViewerForm;

class TDesignToolBoxForm : public QWidget {
  Q_OBJECT
 public:
  explicit TDesignToolBoxForm(QWidget* parent = nullptr);

  // Borrowed; empty while no design view is loaded.
  QPointer<TDesignViewerForm> DesignView;
  QWidget* pnMove = nullptr;
  QWidget* tbToolBox = nullptr;
  QToolButton* Button(const char* name) const;
  // Where the palette goes: over the sheet's area, 20 pixels inside its
  // bottom right corner (the tree, the property pages and the document's
  // tabs stay in sight), inside the screen.
  QPoint Place() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Forward(int tag);
};

}  // namespace qy
