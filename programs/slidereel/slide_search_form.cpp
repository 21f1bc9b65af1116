/*
 * Filters the archive's keywords as the user types and gives back the one chosen as an index into
 * the reader's list. Every edit runs Filter, which rebuilds the visible list and stores each
 * word's index in its item, so ChosenIndex reads it without looking the word up again. The form
 * keeps only a reference to the reader, which has to outlive it.
 */
#include "programs/slidereel/slide_search_form.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib/strings/characters.h"

namespace qy::slidereel {

std::vector<int> KeywordsStartingWith(const std::vector<TLeafKeyword>& keywords,
                                      const std::string& prefix) {
  const std::string folded = LocaleLowerCase(prefix);
  std::vector<int> found;
  // Both sides are folded, so "CA" finds "Cable". An empty prefix matches every word; a word
  // shorter than the prefix never matches.
  for (std::size_t i = 0; i < keywords.size(); ++i)
    if (LocaleLowerCase(keywords[i].Word).compare(0, folded.size(), folded) == 0)
      found.push_back(int(i));
  return found;
}

TSlideSearchForm::TSlideSearchForm(const TLeafcabinet& reader, QWidget* parent)
    : QDialog(parent), reader_(reader) {
  setObjectName("SlideSearchForm");
  setWindowTitle("Search keywords");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Enter the first characters of requested keyword", this));
  edWord = new QLineEdit(this);
  edWord->setObjectName("edWord");
  layout->addWidget(edWord);
  layout->addWidget(new QLabel("Available keywords", this));
  lbWords = new QListWidget(this);
  lbWords->setObjectName("lbWords");
  layout->addWidget(lbWords, 1);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton("&Ok", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(edWord, &QLineEdit::textChanged, this, [this] { Filter(); });
  connect(lbWords, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(320, 360);
  Filter();
}

void TSlideSearchForm::Filter() {
  lbWords->clear();
  for (int index : KeywordsStartingWith(reader_.Keywords(), edWord->text().toStdString())) {
    auto* item = new QListWidgetItem(
        QString::fromStdString(reader_.Keywords()[std::size_t(index)].Word), lbWords);
    item->setData(Qt::UserRole, index);
  }
  // With the first match current, Ok takes it without a click in the list.
  if (lbWords->count() > 0) lbWords->setCurrentRow(0);
}

int TSlideSearchForm::ChosenIndex() const {
  // No item is current when nothing matches, hence -1.
  const QListWidgetItem* item = lbWords->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

}  // namespace qy::slidereel
