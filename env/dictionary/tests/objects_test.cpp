// Fields, joins, parameters and views: defaults and models, join reversal
// and delete cascades, name clashes and the tables a view's query reads.
#include "env/dictionary/tests/dictionary_test_support.h"

namespace qy::testing {
namespace {

class ObjectsTest : public DictionaryTest {
 protected:
  // Registers the database, opens the repository and loads Shop, so a test calls it once, before
  // anything else. A column without a type in the header, such as Name, becomes a String field;
  // the tests use this mix of Integer, Float and String fields to get compatible and incompatible
  // pairs.
  TMetaDatabase& Shop() {
    MakeShop({{"Customers", "CUST_ID:Integer;Name;Note:Float\r\n1;Dupont;2\r\n"},
              {"Orders", "ORDER_ID:Integer;CUST_ID:Integer;Amount:Float\r\n10;1;12.5\r\n"}});
    repository_->Open();
    return *repository_->LoadDatabase("Shop", "", nullptr);
  }
  // Gives a join with both tables and no items yet. Constructing it under db.Joins is what enters
  // it in the database, so the returned reference needs no owner in the test.
  static TMetaJoin& NewJoin(TMetaDatabase& db, const std::string& name, TMetaTable& a,
                            TMetaTable& b) {
    auto* join = new TMetaJoin(name, db.Joins);
    join->SetTable1(&a);
    join->SetTable2(&b);
    return *join;
  }
  // The lines a field writes into its dictionary file, below its own line.
  std::vector<std::string> SavedProps(const TMetaField& field) {
    TMemScript script(smCreate);
    script.Context = field.Dictionary;
    field.SavePropsToScript(script);
    return script.Lines;
  }
};

// Reversing must keep the meaning of the condition. Customers.CUST_ID >= Orders.CUST_ID becomes
// Orders.CUST_ID <= Customers.CUST_ID, and since the tables change sides, the left outer join
// becomes a right outer one.
TEST_F(ObjectsTest, ReversingAJoinSwapsTablesKindAndOperators) {
  TMetaDatabase& db = Shop();
  TMetaTable& customers = db.TableByName("Customers");
  TMetaTable& orders = db.TableByName("Orders");
  TMetaJoin& join = NewJoin(db, "J", customers, orders);
  join.SetKind(jkLeftOuter);
  join.AddItem(&customers.FieldByName("CUST_ID"), joGreaterEqual, &orders.FieldByName("CUST_ID"));
  auto& reversed = *new TMetaJoin("R", db.Joins);
  reversed.AssignReverse(join);
  EXPECT_EQ(reversed.Table1, &orders);
  EXPECT_EQ(reversed.Table2, &customers);
  EXPECT_EQ(reversed.Kind, jkRightOuter);
  ASSERT_EQ(reversed.ItemCount(), 1);
  EXPECT_EQ(reversed.GetItems(0).Field1, &orders.FieldByName("CUST_ID"));
  EXPECT_EQ(reversed.GetItems(0).Operator, joSmallerEqual);
  EXPECT_EQ(reversed.GetItems(0).Field2, &customers.FieldByName("CUST_ID"));
}

// Numbers of different types may be compared, so Integer with Float is accepted. String with
// Integer is refused, and the detail names both fields in the order they were given.
TEST_F(ObjectsTest, JoinItemsPairOnlyComparableFields) {
  TMetaDatabase& db = Shop();
  TMetaTable& customers = db.TableByName("Customers");
  TMetaTable& orders = db.TableByName("Orders");
  TMetaJoin& join = NewJoin(db, "J", customers, orders);
  join.AddItem(&customers.FieldByName("CUST_ID"), joEqual,
               &orders.FieldByName("Amount"));  // Integer, Float
  std::string detail;
  EXPECT_EQ(ErrorOf(
                [&] {
                  join.AddItem(&customers.FieldByName("Name"), joEqual,
                               &orders.FieldByName("CUST_ID"));
                },
                &detail),
            Msg::IncompatibleFieldTypes);
  EXPECT_EQ(detail, "Name, CUST_ID");
  // The automatic join takes the pair of equal names.
  TMetaJoin& automatic = NewJoin(db, "Auto", customers, orders);
  // CUST_ID is the only column name the two tables share, so exactly one item is expected.
  automatic.AssignBestBetween(&customers, &orders);
  ASSERT_EQ(automatic.ItemCount(), 1);
  EXPECT_EQ(automatic.GetItems(0).Field1->Name, "CUST_ID");
  EXPECT_EQ(automatic.GetItems(0).Field2->Name, "CUST_ID");
}

// Follows the number of joins through a chain of deletions: two at first, one after the field Note
// is gone, two again with the extra table, and none once Orders is deleted.
TEST_F(ObjectsTest, DeletingATableOrAFieldDeletesTheJoinsThatUseIt) {
  TMetaDatabase& db = Shop();
  TMetaTable& customers = db.TableByName("Customers");
  TMetaTable& orders = db.TableByName("Orders");
  NewJoin(db, "ById", customers, orders)
      .AddItem(&customers.FieldByName("CUST_ID"), joEqual, &orders.FieldByName("CUST_ID"));
  NewJoin(db, "ByNote", customers, orders)
      .AddItem(&customers.FieldByName("Note"), joEqual, &orders.FieldByName("Amount"));
  // Only ByNote has an item on this field, so ById must survive although it links the same two
  // tables.
  customers.FieldByName("Note").Delete();
  ASSERT_EQ(db.JoinCount(), 1);
  EXPECT_EQ(db.GetJoins(0)->Name, "ById");
  // The extra table is a second use of the same real table: its name gets the suffix "#1" while
  // RealName stays "Customers". Its copied join must point at its own fields and not at those of
  // the first table.
  TMetaTable* extra = customers.CreateExtraTable();
  EXPECT_EQ(extra->Name, "Customers#1");
  EXPECT_EQ(extra->RealName(), "Customers");
  ASSERT_EQ(db.JoinCount(), 2);  // the join copied for the extra table
  EXPECT_EQ(db.GetJoins(1)->Table1, extra);
  EXPECT_EQ(db.GetJoins(1)->GetItems(0).Field1, &extra->FieldByName("CUST_ID"));
  // Both remaining joins end in Orders, the original and the one copied for the extra table, so
  // both go with it.
  orders.DeleteAndNotify();
  EXPECT_EQ(db.JoinCount(), 0);
  EXPECT_TRUE(db.Dictionary->Modified);
  // Both ends of this join are tables of the database about to be deleted, which makes the order
  // of deletion matter.
  NewJoin(db, "Self", customers, *extra);
  const int before = repository_->DatabaseCount();
  db.Delete();  // its joins go before its tables
  EXPECT_EQ(repository_->DatabaseCount(), before - 1);
}

// Names are compared without regard to letter case: "ORDERS" clashes with Orders, and "cust_id"
// with the field CUST_ID beside Name. The detail repeats the name as it was asked for. The rule
// holds for tables, fields and report languages alike.
TEST_F(ObjectsTest, ANameUsedBesideRaises34) {
  TMetaDatabase& db = Shop();
  TMetaTable& customers = db.TableByName("Customers");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { customers.SetName("ORDERS"); }, &detail), Msg::NameAlreadyExists);
  EXPECT_EQ(detail, "ORDERS");
  EXPECT_EQ(ErrorOf([&] { customers.FieldByName("Name").SetName("cust_id"); }),
            Msg::NameAlreadyExists);
  customers.SetName("Customers");  // the same name exactly: nothing happens
  EXPECT_EQ(customers.Name, "Customers");
  auto* parameter = new TMetaParameter("Town", db.Parameters);
  // This name clashes with nothing; it is the euro sign that is refused.
  EXPECT_EQ(ErrorOf([&] { parameter->SetName("Ville€"); }), Msg::ForbiddenCharacter);
  EXPECT_EQ(ErrorOf([&] { repository_->GetReportLanguages(0)->SetName("FR"); }),
            Msg::NameAlreadyExists);
}

// The tree's children, the lists shown from them and the dictionaries'
// names in the order of the language's dictionary: an accented letter beside
// its plain one, not after "Z"; letter case aside.
TEST_F(ObjectsTest, NamesSortAsTheLanguageOrdersThem) {
  TMetaDatabase& db = Shop();
  const std::vector<std::string> written = {"Zone",       "\u00c9t\u00e9", "eau", "Ann\u00e9e",
                                            "\u00e9cole", "ZAC",           "Est"};
  // "eau" comes before "école" because a precedes c once the accent is set aside, and "Est" before
  // "Été" because s precedes t. Plain byte order would instead put "ZAC" and "Zone" ahead of "eau"
  // and the accented names last.
  const std::vector<std::string> sorted = {"Ann\u00e9e",    "eau", "\u00e9cole", "Est",
                                           "\u00c9t\u00e9", "ZAC", "Zone"};
  for (const std::string& name : written) new TMetaParameter(name, db.Parameters);
  std::vector<std::string> shown;
  // The displayed list is read before SortChildren is called, so its order cannot come from that
  // call.
  for (const auto& [text, object] : db.Parameters->DisplayChildren(false)) shown.push_back(text);
  EXPECT_EQ(shown, sorted);
  db.Parameters->SortChildren();
  std::vector<std::string> children;
  for (const TMetaObject* child : db.Parameters->Children) children.push_back(child->Name);
  EXPECT_EQ(children, sorted);
  for (const std::string& name : written) WriteDic(name, "");
  TStringList dictionaries = repository_->DisplayDictionaryNames();
  // The fixture's own database name is not among the written ones, so it is dropped before the
  // lists are compared.
  std::erase(dictionaries, "Shop");
  EXPECT_EQ(dictionaries, TStringList(sorted.begin(), sorted.end()));
}

// A field's type sets its alignment, format and analysis settings, and a model overrides them.
// Only departures from these defaults are saved, so a later change to the model still reaches the
// fields that follow it.
TEST_F(ObjectsTest, AFieldWritesOnlyWhatDiffersFromItsTypeOrModel) {
  TMetaDatabase& db = Shop();
  TMetaField& amount = db.TableByName("Orders").FieldByName("Amount");
  // The column was declared Float; after the change the expected defaults are those of Integer.
  // The type belongs to the field's own line, so SavedProps stays empty.
  amount.SetDataType(dtInteger);
  EXPECT_EQ(amount.Alignment, taRightJustify);
  EXPECT_TRUE(amount.Analyzable);
  EXPECT_TRUE(amount.Totalizable);
  EXPECT_EQ(amount.Format, "#,##0");
  EXPECT_TRUE(SavedProps(amount).empty());

  auto* money = new TMetaField("Money", repository_->Root->Models->Fields);
  money->SetDataType(dtInteger);
  money->SetDescription("Montant");
  money->SetFormat("0 €");
  // The format now comes from Money, so it is not written for the field; the single line
  // Model=Money is enough to restore it.
  amount.SetModel(money);
  EXPECT_EQ(amount.Format, "0 €");
  EXPECT_EQ(SavedProps(amount), (std::vector<std::string>{"Model=Money"}));
  // Centring differs from what the model gives, so it is the one extra line.
  amount.SetAlignment(taCenter);
  EXPECT_EQ(SavedProps(amount), (std::vector<std::string>{"Model=Money", "Alignment=Center"}));
  // Deleting the model leaves the field without one.
  money->DeleteAndNotify();
  EXPECT_EQ(amount.Model, nullptr);

  // An unknown model name is an error when set in code, whereas a dictionary file that names one
  // only causes a warning.
  EXPECT_EQ(ErrorOf([&] { amount.SetModelName("Nothing"); }), Msg::UnknownName);
  // A month format is refused on the String field Name but accepted below on Note, which is Float.
  EXPECT_EQ(
      ErrorOf([&] { db.TableByName("Customers").FieldByName("Name").SetFormat("[Month]mm/yyyy"); }),
      Msg::IncompatibleFormatPeriodicity);
  TMetaField& note = db.TableByName("Customers").FieldByName("Note");
  note.SetFormat("[Month]mm/yyyy");
  EXPECT_EQ(note.Format, "[Month]mm/yyyy");
  // The type is changed first, because it is the Memo type that forbids the field to be an
  // analysis key.
  note.SetDataType(dtMemo);
  EXPECT_EQ(ErrorOf([&] { note.SetAnalyzable(true); }), Msg::ColumnCantBeAnalysisKey);
}

// The entry kind asked for in EntryProps is only a wish: the data type decides whether it is
// allowed. For a parameter that belongs to a database, the connector and database written in its
// properties give way to those of that database.
TEST_F(ObjectsTest, AParameterEntryKindFollowsItsTypeAndItsDatabase) {
  TMetaDatabase& db = Shop();
  auto* parameter = new TMetaParameter("P", db.Parameters);
  parameter->EntryProps = {"Kind=CheckBox", "Connector=Other", "Database=Elsewhere"};
  EXPECT_EQ(parameter->GetEntryKind(), peEdit);  // String: no check box
  // The Connector and Sql given here are deliberately wrong. The copy below must hold TextFile and
  // Shop instead, and a Table line, because the dataset Customers is a table.
  parameter->EntryProps = {"Kind=SqlComboBox", "Dataset=Customers", "Connector=Other", "Sql=x"};
  EXPECT_EQ(parameter->GetEntryKind(), peSqlCombo);
  EXPECT_EQ(parameter->CopyRealEntryProps(nullptr),
            (TStringList{"Kind=SqlComboBox", "Dataset=Customers", "Connector=TextFile",
                         "Database=Shop", "Table=Customers"}));
  auto* view = new TMetaView("Towns", db.Views);
  // The dataset is now a view, so the copy carries its query, one Sql line for each line of text.
  // Each is put in double quotes and a quote inside is doubled: x"y is written as x""y.
  view->SetSql({"SELECT Name FROM Customers", "WHERE Name <> 'x\"y'"});
  parameter->EntryProps = {"Kind=SqlComboBox", "Dataset=Towns"};
  EXPECT_EQ(parameter->CopyRealEntryProps(nullptr),
            (TStringList{"Kind=SqlComboBox", "Dataset=Towns", "Connector=TextFile", "Database=Shop",
                         "Sql=\"SELECT Name FROM Customers\"", "Sql=\"WHERE Name <> 'x\"\"y'\""}));
  auto* model = new TMetaParameter("M", repository_->Root->Models->Parameters);
  model->SetDataType(dtBoolean);
  // A Boolean gets a check box even though a combo box is asked for.
  model->EntryProps = {"Kind=SqlComboBox"};
  EXPECT_EQ(model->GetEntryKind(), peCheck);
  // Types that allow no entry kind of their own still get an edit box.
  for (TDataType type : {dtMemo, dtImage, dtUnknown}) {
    model->SetDataType(type);
    EXPECT_EQ(model->GetEntryKind(), peEdit) << type;
  }
}

// Editing works on a temporary copy that takes over the name and the position of the original when
// it is accepted. The view First stands ahead of it to show that the copy lands at index 1 and not
// simply in an empty list.
TEST_F(ObjectsTest, AnEditedCopyTakesThePlaceOfItsOriginal) {
  TMetaDatabase& db = Shop();
  auto* first = new TMetaView("First", db.Views);
  auto* view = new TMetaView("V", db.Views);
  view->SetSql({"SELECT * FROM Orders"});
  // The original is given a tree node so that the test can see it pass to the copy.
  view->TreeNode = std::make_unique<TMetaTreeNode>();
  TMetaView* copy = view->CreateClone();
  EXPECT_TRUE(copy->Temporary);
  EXPECT_EQ(copy->Sql, view->Sql);
  copy->SetSql({"SELECT * FROM Customers"});
  copy->ReplaceObject(view);
  // Two views before and two after: the copy replaces the original and is not added beside it.
  ASSERT_EQ(db.ViewCount(), 2);
  EXPECT_EQ(db.GetViews(0), first);
  EXPECT_EQ(db.GetViews(1), copy);
  EXPECT_EQ(copy->Name, "V");
  EXPECT_FALSE(copy->Temporary);
  EXPECT_NE(copy->TreeNode, nullptr);
  EXPECT_TRUE(db.Dictionary->Modified);
  auto* another = new TMetaView("", db.Views);
  // The name "V" is now held by the copy, so the first free numbered name is taken, "V1".
  another->AssignAutomaticName("V", true);
  EXPECT_EQ(another->Name, "V1");
}

// Aliases are dropped, so "A a1, B" gives A and B, and keywords are known in either letter case.
// Names may stand in double or single quotes, with a doubled quote read as one. Tables of a nested
// SELECT are not reported.
TEST_F(ObjectsTest, AViewQueryNamesItsTables) {
  const struct {
    TStringList query;
    TStringList tables;
  } cases[] = {
      {{"SELECT a1.X, B.Y FROM A a1, B", "WHERE a1.K = B.K"}, {"A", "B"}},
      {{"select * from A inner join B on A.K = B.K"}, {"A", "B"}},
      {{"SELECT * FROM \"Order Lines\", 'Old ''Stock'''", "ORDER BY 1"},
       {"Order Lines", "Old 'Stock'"}},
      {{"SELECT * FROM A WHERE X IN (SELECT Y FROM C)"}, {"A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TMetaView::ExtractTableNamesFromQuery(c.query), c.tables);
  // SqlName drops the "#2" of an extra table, since the database only knows the real name. Quotes
  // are added only where the name needs them, here for the space, and a quote inside the name is
  // doubled; a plain name stays bare whatever quote is offered.
  EXPECT_EQ(TMetaTable("Order Lines#2", nullptr).SqlName("\""), "\"Order Lines\"");
  EXPECT_EQ(TMetaTable("Bad\"Name", nullptr).SqlName("\""), "\"Bad\"\"Name\"");
  EXPECT_EQ(TMetaTable("Plain", nullptr).SqlName("["), "Plain");
}

// Opening the view is what fills its fields, with names and types taken from the query's result.
// Setting the text alone is not relied on for this, which is why Open is called again after each
// SetSql.
TEST_F(ObjectsTest, AViewLearnsItsFieldsFromItsQuery) {
  TMetaDatabase& db = Shop();
  auto* view = new TMetaView("Big", db.Views);
  view->SetSql({"SELECT ORDER_ID, CUST_ID FROM Orders"});
  view->Open();
  ASSERT_EQ(view->FieldCount(), 2);
  EXPECT_EQ(view->GetFields(0)->Name, "ORDER_ID");
  EXPECT_EQ(view->GetFields(0)->DataType, dtInteger);
  EXPECT_EQ(view->LinkType, dtUnknown);
  // CUST_ID is a field of Orders only: both fields take it as model.
  EXPECT_TRUE(view->AssignDefaultFieldModels());
  EXPECT_EQ(view->GetFields(1)->GetModelName(), "Orders.CUST_ID");
  view->SetSql({});
  // An empty query is not an error: the fields learned earlier are removed.
  view->Open();
  EXPECT_EQ(view->FieldCount(), 0);
  // The only view is named Big, so the first numbered name is still free.
  EXPECT_EQ(db.DefaultViewName(), "View1");
}

}  // namespace
}  // namespace qy::testing
