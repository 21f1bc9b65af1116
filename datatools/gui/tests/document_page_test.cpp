// The document and assembly pages in the wizard's frame, offscreen, over the
// demo's sales keyed by region: a refused style puts the group back, the
// label panel takes a saved reference, and a list on A4 landscape with a
// title finished with OK is built and run to a PDF whose region totals and
// grand total are sqlite3's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "dataengine/engine/data_engine.h"
#include "datatools/gui/assembly_page_form.h"
#include "datatools/gui/document_page_form.h"
#include "datatools/gui/framework_form.h"
#include "datatools/gui/join_truncate_forms.h"
#include "datatools/process_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/environment.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/repeat_button.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/run_context.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/float_block.h"

namespace qy {
namespace {

// Runs the command through the shell and gathers its standard output in blocks of up to 4096
// bytes, until a read returns 0. The exit status is dropped, so a failed command shows up as empty
// or short text for the caller's checks to catch.
std::string DocCapture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Gives each test a shown wizard frame with the document page in it, on a new list report whose
// data is already validated. The tests drive the page's controls and read the result from the
// report's builder and document.
class DocumentPage : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;
    // The suite's model, as installed.
    const std::filesystem::path models = Environment().LocalModelPath();
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(
        std::filesystem::path(LUMI_SOURCE_DIR) / "support/models/Classic.qnd",
        models / "Classic.qnd", std::filesystem::copy_options::overwrite_existing);
    // The data is made ready before the page sees it: Region becomes the key, Jour is unselected
    // and the process is validated. This leaves a single sort entry, which RefusedInvoiceAndLabels
    // relies on to have the invoice style refused.
    LoadSales();
    KeyCellClick(Engine(), *Column("customers", "Region"));
    UnselectJour();
    TProcessAsker asker;
    ValidateProcess(Engine(), {}, asker);
    form_ = std::make_unique<TDlgWizardForm>(host_);
    auto page = std::make_unique<TDlgWizardDocumentForm>();
    // The raw pointer is kept because SetPage takes the ownership. page_ is valid only as long as
    // form_ holds this page.
    page_ = page.get();
    form_->SetPage(std::move(page));
    form_->Init(*report_, pgDocument, true);
    form_->resize(800, 520);
    form_->show();
    // Geometry and focus are tested on a window that is really shown, so SetUp waits for it. An
    // ASSERT failing in SetUp keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }
  void UnselectJour() {
    TGField* jour = Column("orders", "Jour");
    jour->Unselect(true);
  }
  void TearDown() override {
    // The form was initialised on *report_, so it must go before the base fixture tears down.
    form_.reset();
    WizardFixture::TearDown();
  }
  TReportBuilder& Builder() const { return *report_->GetBuilder(); }

  // Declared before form_, which is constructed from it: members are destroyed in reverse order,
  // so the host outlives the form even without TearDown.
  TWizardHost host_;
  std::unique_ptr<TDlgWizardForm> form_;
  TDlgWizardDocumentForm* page_ = nullptr;
};

TEST_F(DocumentPage, RefusedInvoiceAndLabels) {
  EXPECT_TRUE(page_->styleButtons[dsList]->isChecked());
  EXPECT_EQ(page_->nbRight->currentIndex(), int(rpBreaks));
  page_->styleButtons[dsInvoices]->click();  // one sort entry only
  ASSERT_FALSE(ui_->asked.empty());
  // Looks for the localised message inside the question, so the text around it may change. The
  // refusal must then leave both the button and the builder on the list style.
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::InvoiceNeedsTwoSorts)), std::string::npos);
  EXPECT_TRUE(page_->styleButtons[dsList]->isChecked());
  EXPECT_EQ(Builder().Style, dsList);

  // Saved before the labels button is clicked, so that the panel can offer it. The list then has
  // two rows: this reference, and row 1, which becomes current once the user types a size of his
  // own.
  WriteLabelRef("Planche A4", EncodeLabelRef({"A4", {7, 3.7L, 0, 0, 0, 0}}));
  page_->styleButtons[dsLabels]->click();
  EXPECT_EQ(Builder().Style, dsLabels);
  EXPECT_EQ(page_->nbRight->currentIndex(), int(rpLabels));
  ASSERT_EQ(page_->lbLabelRefs->count(), 2);
  // A new report takes the first reference of its paper.
  EXPECT_EQ(page_->lbLabelRefs->currentItem()->text().toStdString(), "Planche A4");
  EXPECT_NEAR(double(page_->labelEdits[1]->Value()), 3.7, 0.01);
  // Typing a size makes the geometry the user's own (the user's decimal
  // comma; a letter is refused).
  TQySpinEdit* width = page_->labelEdits[0];
  width->setFocus();
  width->selectAll();
  // Typed over the selected 7: the "x" is refused and the rest stays, so the edit shows "6,5". The
  // detail block's width must follow, from 7 to 6.5.
  QTest::keyClicks(width, "6x,5");
  EXPECT_EQ(width->text(), "6,5");
  EXPECT_EQ(page_->lbLabelRefs->currentRow(), 1);
  auto* detail = dynamic_cast<TFloatBlock*>(report_->Design().MainDetailBlock());
  ASSERT_NE(detail, nullptr);
  EXPECT_NEAR(double(detail->GetWidth()), 6.5, 0.05);
}

// Every control of a notebook's page, and of its boxes and panels, lies
// inside them (nothing cut off).
void ExpectInside(QWidget* outer, const QSize& room, const std::string& what) {
  // A child's geometry is in its parent's coordinates, so it is compared with a rectangle of the
  // given room placed at 0,0. Hidden children are passed over, and the search goes deeper only
  // into group boxes and the panels named pnBreak..., where the room is the box's own size.
  for (QWidget* child : outer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(outer)) continue;
    const std::string name = what + "/" + child->objectName().toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(child->geometry())) << name;
    if (qobject_cast<QGroupBox*>(child) || child->objectName().startsWith("pnBreak"))
      ExpectInside(child, child->size(), name);
  }
}
// Measures the current page against the notebook's size instead of the page's own, since the
// notebook is what cuts the controls off.
void ExpectInside(QStackedWidget* book, const char* what) {
  ExpectInside(book->currentWidget(), book->size(), what);
}

// The options box, the notebooks and the break panels stand where the
// style puts them; each style's bottom panel holds its controls.
TEST_F(DocumentPage, TheOptionsAndNotebooksArePlacedByStyle) {
  for (TDocumentStyle style : {dsList, dsLabels, dsEnvelopes}) {
    page_->styleButtons[style]->click();
    SCOPED_TRACE(int(style));
    // The expected tops come from the rules for the style, not from numbers repeated here, so this
    // part checks that the page applies those rules.
    const TOptionsPlaces o = OptionsPlaces(style);
    EXPECT_EQ(page_->laModel->y(), o.modelTop);
    EXPECT_EQ(page_->cbModelName->y(), o.comboTop);
    EXPECT_EQ(page_->btShowGallery->y(), o.galleryTop);
    EXPECT_EQ(page_->btShowGallery->x(), page_->cbModelName->x() + page_->cbModelName->width() + 4);
    EXPECT_EQ(page_->meTitle->geometry(), QRect(8, o.titleEditTop, page_->meTitle->width(), 33));
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the true edge; the 8 is the
    // space left under the subtitle. An edit at 100 with a height of 33 has its bottom at 132, so
    // the box would have to be 141 high.
    EXPECT_EQ(page_->meSubTitle->geometry().bottom() + 1 + 8, page_->gbOptions->height());
    EXPECT_EQ(page_->nbRight->height(), page_->gbOptions->height());
    EXPECT_EQ(page_->nbRight->y(), page_->gbOptions->y());
    EXPECT_EQ(page_->nbBottom->height(), 91);
    // The same edge arithmetic, with 4 pixels between the options box and the bottom notebook.
    EXPECT_EQ(page_->nbBottom->y(), page_->gbOptions->geometry().bottom() + 1 + 4);
    ExpectInside(page_->nbBottom, "bottom");
    ExpectInside(page_->nbRight, "right");
  }
  // Back to the list after the envelopes: the break panels must return to their full spacing
  // whatever style was shown before.
  page_->styleButtons[dsList]->click();
  EXPECT_EQ(page_->chNewPageOnChapters->y(), 76);
  EXPECT_EQ(page_->pnBreak0->height(), 106);
  // The page is wider than the frame's least room: the frame grows to it.
  EXPECT_GE(page_->MainPanel()->width(), page_->nbBottom->geometry().right() + 1);
}

TEST_F(DocumentPage, AnotherStyleStartsFromTheUsersPaperAndMargins) {
  // The preferences are added after SetUp has opened the page, so they can only show through a
  // change of style made from here on.
  Environment().UserPrefs.push_back("DefaultPaperSize=A5,Landscape");
  Environment().UserPrefs.push_back("DefaultMargins=2,1,2,1");
  TDocument& d = report_->Design().Document();
  const std::int32_t left = d.PLeftMargin;
  // The same style again changes nothing.
  page_->styleButtons[dsList]->click();
  // Clicking the style already in use must not restart the document: the margin stays as it was
  // and the paper does not turn to A5.
  EXPECT_EQ(d.PLeftMargin, left);
  EXPECT_NE(d.GetPaperSizeName(), "A5");
  page_->styleButtons[dsLabels]->click();
  ASSERT_EQ(Builder().Style, dsLabels);
  EXPECT_EQ(d.GetPaperSizeName(), "A5");
  EXPECT_EQ(d.Orientation(), poLandscape);
  EXPECT_EQ(d.PLeftMargin, d.Device()->XToPx(2));
  // Labels take the left margin of the preference but set the right and bottom ones to zero.
  EXPECT_EQ(d.PRightMargin, 0);
  EXPECT_EQ(d.PBottomMargin, 0);
  page_->styleButtons[dsForms]->click();
  // The forms style goes back to the preference, so the zeros left by the labels do not carry
  // over: 2 on the right and 1 at the bottom, converted by the document's device.
  EXPECT_EQ(d.PRightMargin, d.Device()->XToPx(2));
  EXPECT_EQ(d.PBottomMargin, d.Device()->YToPy(1));
  for (const auto& asked : ui_->asked) ADD_FAILURE() << asked.text;
}

TEST_F(DocumentPage, DefaultEnvelopeMovedAndSaved) {
  page_->styleButtons[dsEnvelopes]->click();
  ASSERT_EQ(Builder().Style, dsEnvelopes);
  TDocument& d = report_->Design().Document();
  EXPECT_EQ(d.GetPaperSizeName(), "DL");
  EXPECT_EQ(d.Orientation(), poLandscape);
  EXPECT_NEAR(double(Builder().EnvelopeX), 11, 1e-9);
  EXPECT_NEAR(double(page_->envelopeEdits[0]->Value()), 9.5, 0.02);
  // The handlers are called directly. Right adds 0.2 to x, from 11 to 11.2; up takes 0.2 off y,
  // which ends at 5.3. Checking both afterwards shows that each button moved its own axis only.
  page_->envelopeMoves[2]->OnClick(nullptr);  // right: 0.2 a click
  page_->envelopeMoves[1]->OnClick(nullptr);  // up
  EXPECT_NEAR(double(Builder().EnvelopeX), 11.2, 1e-6);
  EXPECT_NEAR(double(Builder().EnvelopeY), 5.3, 1e-6);
  QTest::mouseClick(page_->btEnvAddressSave, Qt::LeftButton);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::EnvelopeDefaultsSaved)), std::string::npos);
  const std::string saved = ValueOf(Environment().UserPrefs, "DefaultEnvelope");
  EXPECT_EQ(saved.substr(0, 5), "DL,1,");
  // The callback returns each value unchanged, so the position is compared as it was stored, with
  // no unit conversion in between.
  const TEnvelope back = DecodeEnvelope(saved, [](long double v) { return v; });
  EXPECT_NEAR(double(back.x), 11.2, 1e-6);
  EXPECT_NEAR(double(back.y), 5.3, 1e-6);
}

// The paper's size edits are the suite's spin edits: enabled for
// "[Spécifique]" only, typed in the user's number format, held at 1 to
// 10000, their unit beside them.
TEST_F(DocumentPage, ACustomPapersSizeIsTyped) {
  TDocument& d = report_->Design().Document();
  const int custom = page_->cbPaperSize->findData(kCustomPaper);
  ASSERT_GE(custom, 0);
  EXPECT_FALSE(page_->ePaperWidth->isEnabled());
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user. The
  // tests emit it themselves, or the page would not hear of the new paper.
  page_->cbPaperSize->setCurrentIndex(custom);
  emit page_->cbPaperSize->activated(custom);
  ASSERT_EQ(d.PaperSize(), kCustomPaper);
  ASSERT_TRUE(page_->ePaperWidth->isEnabled());
  EXPECT_EQ(page_->unitLabels.front()->text().toStdString(), form_->UnitSymbol());
  EXPECT_EQ(page_->unitLabels.size(), 12u);
  // A comma is the decimal mark, a letter is dropped ("2a3" gives 23), and values outside the
  // range are brought to its nearest end: 99999 to 10000, and both 0 and 0,5 to 1.
  const struct {
    const char* typed;
    double width;
  } cases[] = {{"25,5", 25.5}, {"2a3", 23}, {"99999", 10000}, {"0", 1}, {"0,5", 1}};
  // Set once before the loop and checked after each width, to show that correcting one size leaves
  // the other alone.
  page_->ePaperHeight->SetValue(15);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Focus events are sent by hand so that each case enters and leaves the edit. Without the
    // FocusOut, 99999 would still stand as typed when it is checked.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(page_->ePaperWidth, &in);
    page_->ePaperWidth->selectAll();
    QTest::keyClicks(page_->ePaperWidth, c.typed);
    QApplication::sendEvent(page_->ePaperWidth, &out);  // the limits apply on leaving
    EXPECT_NEAR(double(d.GetPaperWidth()), c.width, 0.01);
    EXPECT_NEAR(double(page_->ePaperWidth->Value()), c.width, 0.01);
    EXPECT_NEAR(double(d.GetPaperHeight()), 15, 0.01);  // a width below 1 never resets it
  }
  // The spin buttons move it by 0.1.
  page_->ePaperHeight->SetValue(20);
  page_->ePaperHeight->DoOnUpClick();
  EXPECT_NEAR(double(d.GetPaperHeight()), 20.1, 0.01);
  // A named paper disables them again.
  const int a4 = page_->cbPaperSize->findText("A4");
  page_->cbPaperSize->setCurrentIndex(a4);
  emit page_->cbPaperSize->activated(a4);
  EXPECT_FALSE(page_->ePaperWidth->isEnabled());
  // The last case left a width of 1, so 21 can only come from the A4 paper just chosen.
  EXPECT_NEAR(double(page_->ePaperWidth->Value()), 21, 0.01);
}

// "Voir galerie..." opens the program's model gallery on the report's model:
// the row chosen there becomes the report's model.
TEST_F(DocumentPage, TheGalleryChoosesTheModel) {
  const std::filesystem::path models = Environment().LocalModelPath();
  // A second model under another name gives the gallery something to choose. No overwrite option
  // is passed, so the copy throws if Aurore.qnd already exists.
  std::filesystem::copy_file(models / "Classic.qnd", models / "Aurore.qnd");
  // SetUp opened the page when Classic was the only model copied, so it is initialised and
  // refreshed again to take in the new file.
  page_->Init();
  page_->Refresh(false);
  std::vector<std::string> shown;
  // Queued before the click, because the click does not return while the modal gallery is open;
  // the timer fires inside the gallery's own event loop. The captured locals stay alive, as this
  // test is still waiting in that click.
  QTimer::singleShot(0, [&] {
    auto* gallery = dynamic_cast<TDlgModelGalleryForm*>(QApplication::activeModalWidget());
    if (!gallery) return;
    for (const TGalleryRow& row : gallery->Rows()) shown.push_back(row.Model);
    const auto at = std::find(shown.begin(), shown.end(), "Aurore");
    // The position in Rows() is used as the row of the grid, so the two must be in the same order.
    if (at != shown.end()) gallery->grGallery->setCurrentCell(int(at - shown.begin()), 0);
    gallery->btOk->click();
  });
  page_->btShowGallery->click();
  // Only the set of models matters here, so the names are sorted before the comparison.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"Aurore", "Classic"}));
  EXPECT_EQ(report_->ModelName(), "Aurore");
  EXPECT_EQ(page_->cbModelName->currentText(), "Aurore");
  // Without a document there is no model to choose.
  page_->styleButtons[dsNoDocument]->click();
  ASSERT_EQ(Builder().Style, dsNoDocument);
  for (QWidget* w :
       std::initializer_list<QWidget*>{page_->laModel, page_->cbModelName, page_->btShowGallery})
    EXPECT_FALSE(w->isVisibleTo(page_)) << w->objectName().toStdString();
}

TEST_F(DocumentPage, ListBuiltAndRunToPdf) {
  page_->cbPaperSize->setCurrentIndex(page_->cbPaperSize->findText("A4"));
  emit page_->cbPaperSize->activated(page_->cbPaperSize->currentIndex());
  page_->rbLandscape->click();
  const int classic = page_->cbModelName->findText("Classic");
  ASSERT_GE(classic, 0);
  page_->cbModelName->setCurrentIndex(classic);
  emit page_->cbModelName->activated(classic);
  ASSERT_GT(page_->lbLanguages->count(), 0);
  for (int i = 0; i < page_->lbLanguages->count(); ++i)
    page_->lbLanguages->item(i)->setCheckState(Qt::Checked);
  page_->meTitle->setPlainText("Ventes par région");
  std::vector<std::string> training;
  page_->GetTrainingInfo(training);
  // The training lines repeat the choices made above, such as "Paysage=1" for the landscape
  // button. Each is looked for by itself, so their order and any other lines do not matter.
  for (const std::string line :
       {"Style de document=0", "Paysage=1", "Modèle visuel=Classic", "Liste continue=1"})
    EXPECT_NE(std::find(training.begin(), training.end(), line), training.end()) << line;
  // If the page refuses to close, the failure shows the last question asked, which usually tells
  // why.
  form_->OkClick();
  ASSERT_EQ(form_->result(), QDialog::Accepted)
      << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  EXPECT_EQ(report_->Design().Document().Orientation(), poLandscape);
  // The caller builds the new report; its first run lays it out.
  Builder().ClearBuilt();
  Builder().BuildReport();
  report_->SetChannel(chPDF);
  const std::string pdf = (folder_ / "Sales.pdf").string();
  report_->ChannelParams = {"FileName=" + pdf};
  report_->Run();
  ASSERT_TRUE(report_->SaveDesign());
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // qpdf exits with 0 only when it finds neither errors nor warnings. Its standard output is
  // discarded, while its error messages still reach the test log.
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  // The -layout option keeps a label and its amount on one line with spaces between them; the
  // splitting below depends on it.
  const std::string text = DocCapture("pdftotext -layout '" + pdf + "' -");
  // Each line "<label>   <amount>": the amount in the French form.
  std::map<std::string, double> shown;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The first run of three spaces ends the label, so a label with single spaces in it stays
    // whole. Lines without such a gap, or starting with one, hold no label and are skipped.
    const std::size_t gap = line.find("   ");
    if (gap == std::string::npos || gap == 0) continue;
    // Keeps the digits and turns the comma into a point; anything else, such as a thousands
    // separator, is dropped. "1 234,50" becomes "1234.50", which std::stod reads as 1234.5 under a
    // locale with a decimal point.
    std::string amount;
    for (std::size_t i = gap; i < line.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(line[i]))) amount += line[i];
      else if (line[i] == ',') amount += '.';
    // A label met twice keeps its last amount.
    if (!amount.empty()) shown[line.substr(0, gap)] = std::stod(amount);
  }
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  // The files are imported with ";" between fields, then the separator goes back to "|" so that
  // the rows printed by the query can be split on it. The tables do not exist beforehand, so
  // .import takes the column names from each file's first line.
  const std::string sqlite = "sqlite3 -separator '|' :memory: -cmd '.separator ;' -cmd '.import " +
                             data + "customers.csv customers' -cmd '.import " + data +
                             "orders.csv orders' -cmd '.separator |' ";
  const std::string groups = DocCapture(
      sqlite +
      "\"SELECT c.Region, SUM(o.Montant) FROM customers c JOIN orders o ON c.Id = o.Client "
      "GROUP BY c.Region\"");
  std::istringstream rows(groups);
  int regions = 0;
  for (std::string row; std::getline(rows, row); ++regions) {
    const std::size_t bar = row.find('|');
    ASSERT_NE(bar, std::string::npos) << groups;
    // A region the PDF does not show reads as 0 from the map, and so differs from its sum. The
    // tolerance is half a cent, enough for amounts printed with two decimals.
    EXPECT_NEAR(shown[row.substr(0, bar)], std::stod(row.substr(bar + 1)), 0.005) << row;
  }
  // Guards the loop above: with no rows from sqlite3 it would compare nothing and still pass.
  EXPECT_EQ(regions, 7);
  const std::string total = DocCapture(
      sqlite + "\"SELECT SUM(o.Montant) FROM customers c JOIN orders o ON c.Id = o.Client\"");
  EXPECT_NEAR(shown["Total:"], std::stod(total), 0.005) << text;
}

// A report over one table of the demo database: a title and one line a row.
std::string OneTableReport(const std::string& title, const std::string& table,
                           const std::string& field) {
  // Tabs give the nesting and each line ends in CRLF. The arguments are put in without escaping,
  // so the title must not hold a double quote, nor the names a comma.
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tPaperSize=A4\r\nDATA\r\n\tSourceType=Tables\r\n"
         "\tConnector=TextFile\r\n\tDatabase=Demo\r\n\tDataset=" +
         table + "\r\n\tField=" + field + ", String, Data, " + table + ", " + field +
         "\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, Asc\r\nREPORT\r\n"
         "\tBlock=GroupHeader0\r\n\t\tHeight=1\r\n\t\tField=Title, String, Const, \"" +
         title +
         "\"\r\n\t\t\tWidth=8\r\n\t\t\tHeight=0.6\r\n\tBlock=Detail\r\n"
         "\t\tHeight=0.5\r\n\t\tField=" +
         field + ", String, Data, " + field + "\r\n\t\t\tWidth=8\r\n\t\t\tHeight=0.5\r\n";
}

int PdfPages(const std::string& pdf) {
  // pdfinfo prints a line such as "Pages:          3". The six characters of "Pages:" are skipped
  // and std::stoi passes over the spaces; -1 means that no such line was found.
  const std::string info = DocCapture("pdfinfo '" + pdf + "'");
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Opens no form in advance, unlike DocumentPage, because the test replaces report_ before it
// builds its own frame.
class AssemblyPage : public testing::WizardFixture {};

// Two reports assembled through the assembly page with a page break, cover
// and contents: the assembly's pages are theirs plus the cover, which lists
// both.
TEST_F(AssemblyPage, CoverContentsAndReportsRunToPdf) {
  CurrentRun().qyMuteMode = false;
  // The temporary stream is closed at the end of the statement, so the design is complete on disk
  // before a report reads it.
  std::ofstream(folder_ / "Clients.qnd", std::ios::binary)
      << OneTableReport("Liste des clients", "customers", "Nom");
  std::ofstream(folder_ / "Produits.qnd", std::ios::binary)
      << OneTableReport("Liste des produits", "products", "Libelle");
  // Counts the pages of each report run alone, as the measure for the assembly: parts of 3 and 2
  // pages would make 5, and the book must then have 6.
  int parts = 0;
  for (const char* name : {"Clients", "Produits"}) {
    TDesignReport part(nullptr);
    // The repository, folder and name are set before Run, which needs them to find the design and
    // its data.
    part.Repository = repository_.get();
    part.ReportDir = folder_.string();
    part.SetReportName(std::string(name) + ".qnd");
    part.SetChannel(chPDF);
    const std::string pdf = (folder_ / (std::string(name) + ".pdf")).string();
    part.ChannelParams = {"FileName=" + pdf};
    part.Run();
    parts += PdfPages(pdf);
  }
  std::ofstream(folder_ / "book.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
         "DOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tPaperSize=A4\r\n"
         "DATA\r\n\tSourceType=Assembly\r\n\tAssembly=Clients.qnd\r\n"
         "\tAssembly=Produits.qnd\r\nBUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n"
         "\t\tHeight=2\r\n";
  // Replaces the fixture's report. LoadDesign comes last because it relies on the folder and name
  // just set.
  report_ = std::make_unique<TDesignReport>(nullptr);
  report_->Repository = repository_.get();
  report_->ReportDir = folder_.string();
  report_->SetReportName("book.qnd");
  report_->LoadDesign();
  TWizardHost host;
  TDlgWizardForm form(host);
  auto owned = std::make_unique<TDlgWizardAssemblyForm>();
  TDlgWizardAssemblyForm* page = owned.get();
  form.SetPage(std::move(owned));
  form.Init(*report_, pgAssembly, true);
  form.show();
  EXPECT_FALSE(page->chCoverPage->isEnabled());  // no page break yet
  // This click has to come first: the cover box is disabled until page breaks are on, and click()
  // does nothing on a disabled button.
  page->chNewPage->click();
  page->chCoverPage->click();
  page->chTOC->click();
  EXPECT_TRUE(page->chTOC->isChecked());
  page->meTitle->setPlainText("Recueil");
  form.OkClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  TReportBuilder& builder = *report_->GetBuilder();
  // The style is a set of bits, and comparing for equality also shows that no other option was
  // switched on.
  EXPECT_EQ(builder.AssemblyStyle, OptionBit(asNewPage) | OptionBit(asCover) | OptionBit(asTOC));
  builder.ClearBuilt();
  builder.BuildReport();
  report_->SetChannel(chPDF);
  const std::string pdf = (folder_ / "book.pdf").string();
  report_->ChannelParams = {"FileName=" + pdf};
  report_->Run();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  // The builder prints the contents on the cover page: one page more.
  EXPECT_EQ(PdfPages(pdf), parts + 1) << parts;
  // Reads the first page only. The capitals matter: the parts' own titles have "clients" and
  // "produits" in lower case, so a match comes from the contents and not from a title.
  const std::string first = DocCapture("pdftotext -f 1 -l 1 '" + pdf + "' -");
  EXPECT_NE(first.find("Clients"), std::string::npos) << first;
  EXPECT_NE(first.find("Produits"), std::string::npos) << first;
}

class LabelsRun : public testing::WizardFixture {};

// Customers' addresses on A4 label sheets of 70 x 37 mm chosen on the page:
// the PDF shows every customer's name and town that sqlite3 gives.
TEST_F(LabelsRun, EachAddressOnItsLabel) {
  CurrentRun().qyMuteMode = false;
  const std::filesystem::path models = Environment().LocalModelPath();
  std::filesystem::create_directories(models);
  std::filesystem::copy_file(std::filesystem::path(LUMI_SOURCE_DIR) / "support/models/Classic.qnd",
                             models / "Classic.qnd",
                             std::filesystem::copy_options::overwrite_existing);
  // The detail block is left bare, as the labels are laid out later by BuildReport. The three
  // selected fields are what the labels are to show.
  std::ofstream(folder_ / "Adresses.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tPaperSize=A4\r\nDATA\r\n\tSourceType=Tables\r\n"
         "\tConnector=TextFile\r\n\tDatabase=Demo\r\n\tDataset=customers\r\n"
         "\tField=Nom, String, Data, customers, Nom\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Adresse, String, Data, customers, Adresse\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Ville, String, Data, customers, Ville\r\n\t\tStatus=Selected, Visible\r\n"
         "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  report_ = std::make_unique<TDesignReport>(nullptr);
  report_->Repository = repository_.get();
  report_->ReportDir = folder_.string();
  report_->SetReportName("Adresses.qnd");
  report_->LoadDesign();
  // In centimetres, 3 labels of 7 fill the 21 of an A4 width, and 8 of 3.7 take 29.6 of its 29.7
  // height, which gives 24 on a sheet laid without gaps.
  WriteLabelRef("Planche 3x8", EncodeLabelRef({"A4", {7, 3.7L, 0, 0, 0, 0}}));
  TWizardHost host;
  TDlgWizardForm form(host);
  auto owned = std::make_unique<TDlgWizardDocumentForm>();
  TDlgWizardDocumentForm* page = owned.get();
  form.SetPage(std::move(owned));
  form.Init(*report_, pgDocument, true);
  form.show();
  page->styleButtons[dsLabels]->click();
  ASSERT_EQ(report_->GetBuilder()->Style, dsLabels);
  EXPECT_EQ(page->lbLabelRefs->currentItem()->text().toStdString(), "Planche 3x8");
  for (int i = 0; i < page->lbLanguages->count(); ++i)
    page->lbLanguages->item(i)->setCheckState(Qt::Checked);
  form.OkClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  TReportBuilder& builder = *report_->GetBuilder();
  builder.ClearBuilt();
  builder.BuildReport();
  report_->SetChannel(chPDF);
  const std::string pdf = (folder_ / "Adresses.pdf").string();
  report_->ChannelParams = {"FileName=" + pdf};
  report_->Run();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  const std::string text = DocCapture("pdftotext '" + pdf + "' -");
  const std::string data = std::string(LUMI_SOURCE_DIR) + "/demo/data/";
  const std::string rows = DocCapture(
      "sqlite3 -separator '|' :memory: -cmd '.separator ;' -cmd '.import " + data +
      "customers.csv customers' -cmd '.separator |' \"SELECT Nom, Ville FROM customers\"");
  std::istringstream lines(rows);
  int customers = 0, missing = 0;
  for (std::string line; std::getline(lines, line); ++customers) {
    const std::size_t bar = line.find('|');
    // Each name and town is looked for anywhere in the PDF's text, and a customer counts once in
    // missing even if both are absent.
    if (text.find(line.substr(0, bar)) == std::string::npos ||
        text.find(line.substr(bar + 1)) == std::string::npos)
      ++missing;
  }
  // Shows that sqlite3 really returned the customers; an empty answer would leave missing at 0 and
  // prove nothing.
  EXPECT_EQ(customers, 300);
  EXPECT_EQ(missing, 0);
  // At 24 labels a sheet, 300 customers would take 13 sheets, but the test asks only that the
  // labels go on past the first.
  EXPECT_GT(PdfPages(pdf), 1);
}

class InvoicesRun : public testing::WizardFixture {};

// The demo's invoices, sorted by invoice and line, made invoices on the
// page with their three column lists: the subtitle "FACTURE", and each
// invoice starting a page of its own.
TEST_F(InvoicesRun, APageEachWithItsSubtitle) {
  CurrentRun().qyMuteMode = false;
  const std::filesystem::path models = Environment().LocalModelPath();
  std::filesystem::create_directories(models);
  std::filesystem::copy_file(std::filesystem::path(LUMI_SOURCE_DIR) / "support/models/Classic.qnd",
                             models / "Classic.qnd",
                             std::filesystem::copy_options::overwrite_existing);
  // The demo invoices' data section, with a list builder.
  std::ifstream demo(std::filesystem::path(LUMI_SOURCE_DIR) / "demo/Invoices.qnd",
                     std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(demo)), {});
  // The search is case-sensitive, so "REPORT" finds the section and not the "Report" of the file's
  // first line. The text between the two positions is the data section, copied with its "DATA"
  // line.
  const std::size_t data = whole.find("DATA\r\n"), report = whole.find("REPORT\r\n");
  ASSERT_NE(data, std::string::npos);
  std::ofstream(folder_ / "Factures.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tPaperSize=A4\r\n"
      << whole.substr(data, report - data)
      << "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  report_ = std::make_unique<TDesignReport>(nullptr);
  report_->Repository = repository_.get();
  report_->ReportDir = folder_.string();
  report_->SetReportName("Factures.qnd");
  report_->LoadDesign();
  // The invoice style needs two sort entries and is refused with one, so this is checked before
  // the page is opened.
  ASSERT_EQ(Engine().SortCount(), 2);
  TWizardHost host;
  TDlgWizardForm form(host);
  auto owned = std::make_unique<TDlgWizardDocumentForm>();
  TDlgWizardDocumentForm* page = owned.get();
  form.SetPage(std::move(owned));
  form.Init(*report_, pgDocument, true);
  form.show();
  page->styleButtons[dsInvoices]->click();
  ASSERT_EQ(report_->GetBuilder()->Style, dsInvoices);
  EXPECT_EQ(page->nbBottom->currentIndex(), int(bpInvoices));
  // An invoice: one-line titles, a shorter options box, a taller bottom
  // holding the three lists, the break panels closed up.
  EXPECT_EQ(page->meTitle->height(), 21);
  EXPECT_EQ(page->gbOptions->height(), 144);
  EXPECT_EQ(page->nbRight->height(), 144);
  EXPECT_EQ(page->nbBottom->height(), 135);
  EXPECT_EQ(page->nbBottom->y(), page->gbOptions->geometry().bottom() + 1 + 4);
  EXPECT_EQ(page->chNewPageOnChapters->y(), 42);
  EXPECT_EQ(page->pnBreak1->y(), page->pnBreak0->y() + 76);
  ExpectInside(page->nbBottom, "invoices");
  // Without the variable the picture is left out, and the rest of the test runs the same either
  // way.
  if (std::getenv("LUMI_SCREENSHOT_RUN")) {  // under Xvfb (wizdoc_screenshots)
    const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    form.resize(800, 520);
    QTest::qWait(100);
    EXPECT_TRUE(
        form.grab().save(QString::fromStdString((out / "wizard_document_invoices.png").string())));
  }
  // Items are matched by the column name in their user data, not by the text displayed. A name
  // that matches nothing is passed over in silence, and ticks already set are kept.
  const auto check = [](QListWidget* list, std::initializer_list<const char*> names) {
    for (int i = 0; i < list->count(); ++i)
      for (const char* name : names)
        if (list->item(i)->data(Qt::UserRole).toString() == name)
          list->item(i)->setCheckState(Qt::Checked);
  };
  check(page->lbBodyFields, {"Libelle", "Quantite", "PrixUnitaire", "Montant"});
  check(page->lbAddressFields, {"Nom", "Adresse", "CodePostal", "Ville"});
  check(page->lbBusinessFields, {"Jour"});
  for (int i = 0; i < page->lbLanguages->count(); ++i)
    page->lbLanguages->item(i)->setCheckState(Qt::Checked);
  // A list's contents lie in its viewport, which is the widget the mouse enters, so the event is
  // sent there. Entering the main panel must then clear the zone again.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(page->lbAddressFields->viewport(), &enter);
  EXPECT_EQ(page->Zone(), izAddress);
  QApplication::sendEvent(page->MainPanel(), &enter);
  EXPECT_EQ(page->Zone(), izNone);
  form.OkClick();
  ASSERT_EQ(form.result(), QDialog::Accepted) << (ui_->asked.empty() ? "" : ui_->asked.back().text);
  TReportBuilder& builder = *report_->GetBuilder();
  // The test ticked only Jour in this list, so finding Facture in front shows that it was added
  // without the user's choice.
  EXPECT_EQ(builder.BusinessFields.front(), "Facture");  // the first sort column, always
  builder.ClearBuilt();
  builder.BuildReport();
  report_->SetChannel(chPDF);
  const std::string pdf = (folder_ / "Factures.pdf").string();
  report_->ChannelParams = {"FileName=" + pdf};
  report_->Run();
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' >/dev/null").c_str()), 0);
  // std::stoi throws if sqlite3 printed nothing, so a failed query cannot pass for zero invoices.
  const int invoices = std::stoi(DocCapture(
      "sqlite3 :memory: -cmd '.separator ;' -cmd '.import " + std::string(LUMI_SOURCE_DIR) +
      "/demo/data/invoices.csv invoices' \"SELECT COUNT(*) FROM invoices\""));
  // Each invoice starts a page of its own (a long one goes on to the next).
  const int pages = PdfPages(pdf);
  // Gathers the invoice number from each page that starts one, in page order. An invoice of two
  // pages adds one entry, since its second page lacks the "Id" heading.
  std::vector<int> starts;
  for (int p = 1; p <= pages; ++p) {
    const std::string text = DocCapture("pdftotext -f " + std::to_string(p) + " -l " +
                                        std::to_string(p) + " '" + pdf + "' -");
    // The number stands on the line after "Id", three characters further on counting the line
    // break: "Id\n12\n" gives 12, as std::stoi stops at the next line end.
    const std::size_t id = text.find("Id\n");
    if (id != std::string::npos) starts.push_back(std::stoi(text.substr(id + 3)));
  }
  // The demo's invoices are numbered from 1 without gaps, so three of them would give 1, 2, 3.
  // Equality therefore checks that none is lost, repeated or out of order.
  std::vector<int> expected(std::size_t(invoices), 0);
  for (int i = 0; i < invoices; ++i) expected[std::size_t(i)] = i + 1;
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(report_->Design().Document().SubTitle.GetTranslation("FR"), "FACTURE");
}

// Whatever the style, the page shows each of its texts whole.
TEST_F(DocumentPage, EachStyleShowsItsTextsWhole) {
  WriteLabelRef("Planche A4", EncodeLabelRef({"A4", {7, 3.7L, 0, 0, 0, 0}}));
  // The invoice style is not in the list because the fixture's single sort entry would have it
  // refused.
  for (TDocumentStyle style : {dsList, dsForms, dsLabels, dsEnvelopes, dsBlank, dsNoDocument}) {
    SCOPED_TRACE(int(style));
    page_->styleButtons[style]->click();
    // Lets the pending layout and paint events run, so that the texts are measured where they
    // finally stand.
    QApplication::processEvents();
    for (const std::string& cut : testing::CutTexts(*form_)) ADD_FAILURE() << cut;
  }
}

// The page per style, the assembly page and the three dialogs, on Xvfb
// (kept in screenshots/ and looked at).
class WizardDocScreenshot : public DocumentPage {
 protected:
  // The wait gives the window time to be painted before it is grabbed. An ASSERT failing here
  // leaves only this helper, so the test goes on to the next picture.
  static void Shot(QWidget* window, const std::string& name) {
    const std::filesystem::path out = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(out);
    QTest::qWait(200);
    ASSERT_TRUE(window->grab().save(QString::fromStdString((out / name).string())));
  }
};

TEST_F(WizardDocScreenshot, PagesAndDialogs) {
  // SetUp has already opened the page by now; the skip only leaves out the pictures.
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb (wizdoc_screenshots)";
  WriteLabelRef("Planche A4", EncodeLabelRef({"A4", {7, 3.7L, 0, 0, 0, 0}}));
  for (const auto& [style, name] :
       std::vector<std::pair<TDocumentStyle, std::string>>{{dsList, "list"},
                                                           {dsForms, "forms"},
                                                           {dsLabels, "labels"},
                                                           {dsEnvelopes, "envelopes"},
                                                           {dsBlank, "blank"},
                                                           {dsNoDocument, "nodocument"}}) {
    page_->styleButtons[style]->click();
    Shot(form_.get(), "wizard_document_" + name + ".png");
  }
  TDataEngine& e = Engine();
  e.FreeFramework();
  e.Key(0).SetFrameworkName("?");
  {
    TDlgFrameworkForm framework(e);
    framework.show();
    QTest::keyClicks(framework.eRowTitle, "Bretagne");
    auto* panel = framework.findChild<TFilterPanel*>();
    // The operator is found by the value attached to its entry, so the test does not depend on the
    // list's order or language.
    panel->cbOperator->setCurrentIndex(panel->cbOperator->findData(int(sqEqual)));
    // The table takes ownership of the new item, so it is not deleted here.
    panel->grValues->setItem(0, 0, new QTableWidgetItem("Bretagne"));
    framework.SelectRow(1);
    Shot(&framework, "wizard_framework.png");
    // The signal is emitted by hand in place of a real double-click. The picture is taken only if
    // a balloon is open.
    emit framework.grData->cellDoubleClicked(0, 0);  // the row's balloon
    if (OpenBubble()) Shot(OpenBubble(), "wizard_framework_balloon.png");
    CloseBubble();
    framework.reject();
  }
  {
    // Each dialog has a block of its own, so it is destroyed before the next one opens on the same
    // engine.
    TDlgReportJoinForm join(e, folder_.string());
    join.show();
    Shot(&join, "wizard_report_join.png");
  }
  {
    TDlgTruncateForm truncate(e);
    truncate.show();
    truncate.rbTruncateCount->click();
    Shot(&truncate, "wizard_truncate.png");
  }
  // The old frame is destroyed before another is built on the same report. From here on page_
  // points to a page that is gone, so only form_ may be used.
  form_.reset();
  form_ = std::make_unique<TDlgWizardForm>(host_);
  auto assembly = std::make_unique<TDlgWizardAssemblyForm>();
  form_->SetPage(std::move(assembly));
  // The reports and the style are set before Init, so that the page opens on them. 15 is 1111 in
  // binary, which sets the four lowest style bits together.
  Engine().AssemblyReports = {"Orders.qnd", "Sales.qnd"};
  report_->GetBuilder()->AssemblyStyle = 15;
  form_->Init(*report_, pgAssembly, true);
  form_->resize(800, 520);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  Shot(form_.get(), "wizard_assembly.png");
}

}  // namespace
}  // namespace qy
