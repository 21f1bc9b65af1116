#include "lib/gui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "lib/gui/qt_ui_service.h"
#include "lib/progress.h"
#include "lib/run_context.h"

namespace qy {
namespace {

TEST(Dialogs, DontAskAgainLayout) {
  DontAskAgainBox box{"Quillory", {"Line one", "Line two"}, "&Oui",
                      "&Non",     "Ne plus demander",       true};
  TDontAskAgainDialog dialog(box);
  EXPECT_EQ(dialog.width(), 382);
  EXPECT_TRUE(dialog.CheckBox()->isChecked());
  EXPECT_EQ(dialog.CheckBox()->geometry().left(), 16);
  const auto buttons = dialog.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->geometry(), QRect(208, buttons[0]->y(), 75, 25));
  EXPECT_TRUE(buttons[0]->isDefault());
  EXPECT_EQ(buttons[1]->x(), 291);
  EXPECT_EQ(dialog.height(), buttons[0]->y() + 25 + 8);
  EXPECT_EQ(dialog.CheckBox()->y(), buttons[0]->y() + 8);
}

TEST(Dialogs, EnterValueFields) {
  EnterValueBox list{"Cap", "Choose", "a|b|c", 300, "&Ok", "Annuler"};
  TEnterValueDialog withList(list);
  ASSERT_NE(withList.Combo(), nullptr);
  EXPECT_EQ(withList.Combo()->count(), 3);
  EXPECT_EQ(withList.Value(), "a");
  EXPECT_EQ(withList.Combo()->geometry(), QRect(16, 45, 170, 19));
  EXPECT_EQ(withList.size(), QSize(300, 110));

  EnterValueBox secret{"Cap", "Password", "*", 300, "&Ok", "Annuler"};
  TEnterValueDialog hidden(secret);
  ASSERT_NE(hidden.Edit(), nullptr);
  EXPECT_EQ(hidden.Edit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(hidden.Value(), "");

  EnterValueBox text{"Cap", "Name", "start", 250, "&Ok", "Annuler"};
  EXPECT_EQ(TEnterValueDialog(text).Value(), "start");
}

// Whatever width the caller gives (0: none, as the parameter prompts give;
// too small for the prompt), the prompt shows all of its content: the
// prompt's lines, a field a value can be typed in and the buttons, none
// over another, inside a box that fits on the screen.
TEST(Dialogs, EnterValueFitsItsContent) {
  struct Case {
    EnterValueBox box;
    int width;  // the box's width when the caller's is kept; 0: any that fits
  };
  const std::vector<Case> cases = {
      {{"Ventes", "Du", "", 0, "&Ok", "Annuler"}, 0},
      {{"Base", "Base inconnue : Nulle\nAutre base de même structure\nNouvelle base", "a|b", 0,
        "&Ok", "Annuler"},
       0},
      {{"Cap", "Une invite bien plus longue que le champ d'une boîte de trois cents", "", 120,
        "&Ok", "Annuler"},
       0},
      {{"Recherche", "Valeur à chercher", "", 340, "&Ok", "Annuler"}, 340},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.prompt);
    TEnterValueDialog dialog(c.box);
    if (c.width) {
      EXPECT_EQ(dialog.width(), c.width);
    }
    EXPECT_GE(dialog.width(), c.box.width);
    EXPECT_EQ(dialog.minimumSize(), dialog.size());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.geometry()))
        << dialog.geometry().x() << "," << dialog.geometry().y();
    auto* prompt = dialog.findChild<QLabel*>();
    QWidget* field = dialog.Combo() ? static_cast<QWidget*>(dialog.Combo()) : dialog.Edit();
    ASSERT_NE(prompt, nullptr);
    EXPECT_GE(prompt->width(), prompt->sizeHint().width());
    EXPECT_GE(prompt->height(), prompt->sizeHint().height());
    EXPECT_GE(field->width(), 150);
    // The field under the prompt's last line (the design lets the prompt's
    // single line touch the field's frame).
    EXPECT_GE(field->y() + 3, prompt->geometry().bottom()) << field->y();
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
      EXPECT_FALSE(button->geometry().intersects(field->geometry()));
      EXPECT_FALSE(button->geometry().intersects(prompt->geometry()));
    }
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->metaObject()->className();
  }
}

// The parameter prompt as a person meets it: shown above the active
// window, with the field ready for typing; Return gives what was typed.
TEST(Dialogs, EnterValueIsShownAboveItsOwnerAndTakesWhatIsTyped) {
  QWidget owner;
  owner.resize(640, 480);
  owner.show();
  owner.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  QtUIService ui;
  QRect shownAt;
  bool aboveOwner = false, exposed = false;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Looked for among the windows: one never put on screen is no modal
    // window of the application.
    TEnterValueDialog* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* prompt = dynamic_cast<TEnterValueDialog*>(window); prompt && prompt->isVisible())
        dialog = prompt;
    if (!dialog) return;
    exposed = dialog->windowHandle() && dialog->windowHandle()->isExposed() &&
              QApplication::focusWidget() == dialog->Edit();
    if (!exposed && waited.elapsed() < 10000) return;
    timer.stop();
    shownAt = dialog->geometry();
    aboveOwner =
        dialog->windowHandle() && dialog->windowHandle()->transientParent() == owner.windowHandle();
    if (!exposed) {
      dialog->reject();  // never shown: the test goes on without it
      return;
    }
    QTest::keyClicks(QApplication::focusWidget(), "01/01/2024");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  timer.start(10);
  const auto typed = ui.EnterValue({"Ventes par région", "Du", "", 0, "&Ok", "Annuler"});
  EXPECT_TRUE(exposed);
  EXPECT_TRUE(aboveOwner);
  EXPECT_GT(shownAt.width(), 100);
  EXPECT_TRUE(owner.screen()->availableGeometry().contains(shownAt));
  EXPECT_EQ(typed, "01/01/2024");
}

TEST(Dialogs, ProgressFormGoesToTrayOnClose) {
  SetUIService(std::make_unique<QtUIService>());
  TProgressMessage* p = MsgProgressOpen(0, [](bool&) {});
  ASSERT_NE(p, nullptr);
  auto& form = dynamic_cast<TProgressMessageForm&>(p->View());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.btCancel->isVisibleTo(&form));
  EXPECT_EQ(form.width(), 356);
  form.close();  // the close box
  EXPECT_EQ(ProgressMessageCount(), 1);
  EXPECT_TRUE(p->InTray());
  EXPECT_FALSE(form.isVisible());
  MsgProgressCloseAll();
  EXPECT_EQ(ProgressMessageCount(), 0);
  SetUIService(nullptr);
}

// The folder chooser gives the folder the user accepts and nothing when the
// user cancels. A timer answers the chooser once it is on screen.
TEST(Dialogs, FolderChooserAnswersTheAcceptedFolder) {
  QtUIService ui;
  const std::string start = QDir::tempPath().toStdString();
  for (const bool accept : {true, false}) {
    QString title;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      auto* edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
      // Once the chooser shows the starting folder.
      if (!edit || edit->text().isEmpty()) return;
      timer.stop();
      title = dialog->windowTitle();
      if (accept) dialog->accept();
      else dialog->reject();
    });
    timer.start(10);
    const auto folder = ui.SelectFolder("Choisir", start);
    EXPECT_EQ(title, "Choisir");
    if (accept) EXPECT_EQ(folder, start);
    else EXPECT_EQ(folder, std::nullopt);
  }
}

TEST(Dialogs, FileChooserAnswersTheAcceptedFile) {
  QtUIService ui;
  const QString file = QDir::temp().filePath("lumidesk_file_choice.xlsx");
  QFile(file).open(QIODevice::WriteOnly);
  for (const bool accept : {true, false}) {
    QString title;
    QStringList filters;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer.stop();
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      if (accept) {
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
    timer.start(10);
    const auto chosen =
        ui.SelectFile({"Classeur", "Classeurs|*.xls;*.xlsx|Tous fichiers|*.*", file.toStdString()});
    EXPECT_EQ(title, "Classeur");
    EXPECT_EQ(filters, (QStringList{"Classeurs (*.xls *.xlsx)", "Tous fichiers (*.*)"}));
    if (accept) EXPECT_EQ(chosen, file.toStdString());
    else EXPECT_EQ(chosen, std::nullopt);
  }
  QFile::remove(file);
}

}  // namespace
}  // namespace qy
