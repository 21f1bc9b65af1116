/*
 * Runs the form translation against a small in-memory table of texts instead of a real language
 * library. The fixture puts the table into the current run, the tests tag widgets and actions with
 * text numbers, and one TranslateForm call then fills in captions, hints, shortcuts and radio
 * items. Tags have to be set before that call, since it reads them once. The last test checks the
 * shortcut decoding and the property lookup by themselves.
 */
#include "lib/gui/translate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <map>

#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {
namespace {

class TranslateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unknown numbers give an empty text. Text 601 carries a shortcut code as its third segment:
    // 16463 is 0x404F, that is 0x4000 for Ctrl plus 0x4F for "O".
    CurrentRun().Language.Short = [](std::uint16_t n) {
      static const std::map<std::uint16_t, std::string> texts = {
          {600, "Titre;Bulle"},
          {601, "&Ouvrir;Ouvre un état;16463"},
          {602, "Choix;Choisir;Un;Deux"},
          {603, "Seulement une bulle"},
          {604, "Fenêtre"},
          {605, "&Enregistrer comme vue...|Enregistrer la requête en tant que vue"},
          {606, "+|Ajouter un rapport"},
          {607, "Voir|ancienne bulle;Bulle"},
          {608, "Outils|Options"},
          {499, "jamais"}};
      const auto it = texts.find(n);
      return it == texts.end() ? std::string() : it->second;
    };
  }
  // The run's language is shared by all tests of the program, so the table must not outlive the
  // test that installed it.
  void TearDown() override { CurrentRun().Language = {}; }
};

TEST_F(TranslateTest, TagsGiveCaptionsHintsShortcutsAndItems) {
  QWidget form;
  SetTextNumber(&form, 604);
  auto* positive = new QPushButton("design", &form);
  SetTextNumber(positive, 600);
  auto* negative = new QPushButton("design", &form);
  SetTextNumber(negative, -600);
  auto* small = new QLabel("design", &form);
  // 499 is just under the 500 from which tags count. The table does hold a text for it, so a wrong
  // limit would show up as "jamais".
  SetTextNumber(small, 499);
  auto* plain = new QWidget(&form);
  SetTextNumber(plain, 603);
  auto* bar = new QMenuBar(&form);
  QMenu* menu = bar->addMenu("File");
  // An action made through the menu has that menu as its first associated object, which is what
  // lets the third segment be read as a shortcut.
  QAction* open = menu->addAction("design");
  SetTextNumber(open, 601);
  auto* group = new QGroupBox("design", &form);
  // With this property set, the segments after caption and hint go to the radio buttons directly
  // inside, in child order: "Choix;Choisir;Un;Deux" gives "Un" to r1 and "Deux" to r2.
  group->setProperty(kRadioGroupProperty, true);
  auto* r1 = new QRadioButton("a", group);
  auto* r2 = new QRadioButton("b", group);
  SetTextNumber(group, 602);

  TranslateForm(&form);
  EXPECT_EQ(form.windowTitle(), "Fenêtre");
  EXPECT_EQ(positive->text(), "Titre");
  EXPECT_EQ(positive->toolTip(), "Bulle");
  // A negative tag keeps the designed caption but still takes the hint.
  EXPECT_EQ(negative->text(), "design");
  EXPECT_EQ(negative->toolTip(), "Bulle");
  EXPECT_EQ(small->text(), "design");
  EXPECT_EQ(plain->toolTip(), "Seulement une bulle");
  EXPECT_EQ(open->text(), "&Ouvrir");
  EXPECT_EQ(open->toolTip(), "Ouvre un état");
  EXPECT_EQ(open->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(group->title(), "Choix");
  EXPECT_EQ(r1->text(), "Un");
  EXPECT_EQ(r2->text(), "Deux");
}

TEST_F(TranslateTest, ButtonCaptionGivesItsHintAfterABar) {
  QWidget form;
  auto button = [&form](int number) {
    auto* b = new QPushButton("design", &form);
    SetTextNumber(b, number);
    return b;
  };
  QPushButton* view = button(605);
  QPushButton* sign = button(606);
  QPushButton* both = button(607);
  auto* tool = new QAction("design", &form);
  SetTextNumber(tool, 606);
  // The action is now attached to a plain widget, not a menu. It still gets caption and hint,
  // because it is found as a child of the form.
  form.addAction(tool);
  auto* label = new QLabel("design", &form);
  SetTextNumber(label, 608);

  TranslateForm(&form);
  const struct {
    QString text, hint, wantText, wantHint;
  } cases[] = {
      {view->text(), view->toolTip(), "&Enregistrer comme vue...",
       "Enregistrer la requête en tant que vue"},
      {sign->text(), sign->toolTip(), "+", "Ajouter un rapport"},
      // A hint segment wins over the caption's.
      {both->text(), both->toolTip(), "Voir", "Bulle"},
      {tool->text(), tool->toolTip(), "+", "Ajouter un rapport"},
      // A label's text is shown whole.
      {label->text(), "", "Outils|Options", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.toStdString(), c.wantText.toStdString());
    EXPECT_EQ(c.hint.toStdString(), c.wantHint.toStdString()) << c.wantText.toStdString();
  }
}

TEST_F(TranslateTest, ShortcutsAndProperties) {
  // The low byte is the key and the bits 0x2000, 0x4000 and 0x8000 add Shift, Ctrl and Alt. Code 0
  // must give an empty sequence.
  struct Case {
    int code;
    const char* keys;
  } cases[] = {{0x4000 | 'S', "Ctrl+S"},
               {0x70, "F1"},
               {0x2000 | 0x2E, "Shift+Del"},
               {0x8000 | 0x4000 | 'P', "Ctrl+Alt+P"},
               {0, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(ShortCutToKeySequence(c.code), QKeySequence(c.keys)) << c.code;
  QPushButton b;
  ASSERT_TRUE(FindPropInfo(&b, "TEXT").has_value());
  // The lookup ignores case but returns the property under its declared name.
  EXPECT_STREQ(FindPropInfo(&b, "text")->name(), "text");
  EXPECT_FALSE(FindPropInfo(&b, "caption").has_value());
}

}  // namespace
}  // namespace qy
