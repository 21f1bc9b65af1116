// The dictionary pick dialog on real widgets, offscreen: a boolean format
// pick lists the sample then the dictionary's boolean formats and a
// double-click takes the row; a pick with nothing to offer is not shown.
#include "designer/gui/dictionary_pick_form.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include "designer/tests/design_fixture.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/repository.h"

namespace qy {
namespace {

class DictionaryPickForm : public testing::DesignFixture {};

TEST_F(DictionaryPickForm, DoubleClickTakesTheRowAndAnEmptyPickIsNotShown) {
  auto* model = new TMetaField("OuiNon", repository_->GetModels().Fields);
  model->DataType = dtBoolean;
  model->Format = "Oui;Non";
  TDlgSelectInDictionaryForm form;
  form.PickKind = design::pkFormats;
  form.TypeCode = dtBoolean;
  form.Repository = repository_.get();
  ASSERT_TRUE(form.FillObjectList());
  ASSERT_EQ(form.grObjects->rowCount(), 2);
  EXPECT_EQ(form.grObjects->item(0, 1)->text(), "True;False");
  EXPECT_EQ(form.grObjects->horizontalHeaderItem(1)->text(), "Valeur");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* cells = form.grObjects->viewport();
  const QRect second = form.grObjects->visualItemRect(form.grObjects->item(1, 1));
  QTest::mouseClick(cells, Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(cells, Qt::LeftButton, {}, second.center());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.PickedText, "Oui;Non");
  EXPECT_EQ(form.PickedObject, nullptr);  // formats carry no object

  // Parameters of a type the group has not: nothing to pick.
  auto* parameter = new TMetaParameter("Du", repository_->GetModels().Parameters);
  parameter->DataType = dtDateTime;
  TDlgSelectInDictionaryForm none;
  none.PickKind = design::pkParameters;
  none.ParentObject = repository_->GetModels().Parameters;
  none.TypeCode = dtBoolean;
  EXPECT_FALSE(none.FillObjectList());
  none.TypeCode = dtDateTime;
  ASSERT_TRUE(none.FillObjectList());
  EXPECT_EQ(none.grObjects->horizontalHeaderItem(1)->text(), "Intitulé");
  none.accept();
  EXPECT_EQ(none.PickedObject, parameter);
}

}  // namespace
}  // namespace qy
