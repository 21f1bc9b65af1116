#include "lib/gui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
