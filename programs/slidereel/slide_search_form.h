// The keyword search of the stand-alone viewer: the first characters typed
// choose among the archive's keywords. Its texts are its own (the viewer
// has no language library).
#pragma once

#include <QDialog>

#include "programs/slidereel/leafcabinet.h"

class QLineEdit;
class QListWidget;

namespace qy::slidereel {

// The indexes of the keywords that begin with the prefix, regardless of case.
std::vector<int> KeywordsStartingWith(const std::vector<TLeafKeyword>& keywords,
                                      const std::string& prefix);

class TSlideSearchForm : public QDialog {
  Q_OBJECT
 public:
  TSlideSearchForm(const TLeafcabinet& reader, QWidget* parent = nullptr);
  // The keyword chosen, -1 when none.
  int ChosenIndex() const;

  QLineEdit* edWord;
  QListWidget* lbWords;

 private:
  void Filter();
  const TLeafcabinet& reader_;
};

}  // namespace qy::slidereel
