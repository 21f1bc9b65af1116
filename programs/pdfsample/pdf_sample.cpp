/*
 * Composes a two-page A4 PDF that exercises the writer's styles, tab stops, links, shapes, grid
 * and form fields. ComposeSample first writes a style sheet, an RTF file and a PNG into the work
 * folder, and the drawing helpers then open them by the same file names. Those helpers share one
 * canvas and run in a fixed order: text and shapes fill the first page, the form the second.
 */
#include "programs/pdfsample/pdf_sample.h"

#include <filesystem>
#include <fstream>

#include "output/pdf/QyExport.h"
#include "platform/picture/picture.h"

namespace qy::pdfsample {

namespace {

// The base style comes after the styles that name it.
constexpr const char* kStyleSheet = R"([Title]
BaseStyle=Body
FontSize=18
FontBold=1
Alignment=Center
BookmarkLevel=1
SpaceAfter=40
[Heading]
BaseStyle=Body
FontSize=13
FontBold=1
BookmarkLevel=2
SpaceAfter=20
[Columns]
BaseStyle=Body
Tab1=500
Tab2=1000
[Body]
FontName=Arial
FontSize=10
LeftMargin=150
RightMargin=150
SpaceAfter=15
)";

// \fs counts half-points, so \fs20 is 10 points, the size of the Body style. The \pntext groups
// carry the bullet (\'95 in the Windows code page) and its tab as plain text.
constexpr const char* kRtf =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0\fs20 Plain and {\b bold} words.\par
\pard{\pntext\'95\tab}First bullet\par
{\pntext\'95\tab}Second bullet\par
\pard\tx1500 Name\tab Value\par
})";

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the canvas opens the file. Binary mode keeps the line ends as they stand.
  std::ofstream(path, std::ios::binary) << text;
}

void WriteParagraphs(TPdfCanvas& c, const std::filesystem::path& work) {
  c.LoadStyleSheet((work / "styles.ini").string());
  c.SetStyle("Body");
  c.MoveTo(0, 100);
  c.WritePara("Composed pages", "Title");
  c.NameNextPara("Intro");
  c.WritePara("Paragraphs", "Heading");
  c.WritePara(
      "This paragraph is long enough to wrap: the writer cuts its lines after blanks and "
      "punctuation, keeps each line within the style's margins and carries on below.",
      "Body");
  c.BeginPara("Item", "Columns");
  c.AppendTabPara("Price", "");
  c.AppendTabPara("Stock", "");
  c.EndPara("", "");
  // The same style as the row above: its stops at 500 and 1000 put 1.50 under Price and 12 under
  // Stock.
  c.BeginPara("Pen", "Columns");
  c.AppendTabPara("1.50", "");
  c.AppendTabPara("12", "");
  c.EndPara("", "");
  // A forward link: WriteForm defines the destination on the next page, and the two names must
  // match.
  c.AppendLinkPara("A link to the form page", "Body", "#Form");
  c.EndPara("", "");
  c.WritePara("Rich text", "Heading");
  c.WriteRichText((work / "sample.rtf").string(), "Body");
}

void WriteShapesAndGrid(TPdfCanvas& c, const std::filesystem::path& work) {
  c.SetStyle("");
  // Held by reference, so each assignment below changes the canvas's own brush for the calls that
  // follow.
  TPdfBrush& brush = c.GetBrush();
  brush.Color = PdfRGB(220, 230, 255);
  c.Ellipse(150, 1500, 450, 1700);
  // The box is centred on 650,1600 and the last two points are the middles of its right and left
  // sides, so the arc covers half the ellipse.
  c.Arc(500, 1500, 800, 1700, 800, 1600, 500, 1600);
  c.Pie(850, 1500, 1150, 1700, 1150, 1600, 1000, 1500);
  c.FillRect(TPdfRect{1200, 1500, 1400, 1700});
  c.Polygon({{1450, 1700}, {1550, 1500}, {1650, 1700}});
  c.Polyline({{1700, 1700}, {1750, 1500}, {1800, 1700}, {1850, 1500}});
  c.PolyBezier({{1900, 1700}, {1900, 1500}, {2000, 1500}, {2000, 1700}});
  c.Annotation(150, 1750, "A comment on the shapes", TPdfCanvas::anComment);
  c.Annotation(400, 1750, "A note", TPdfCanvas::anNote);
  c.DefineName(150, 1500, "Shapes");
  c.PrintBookmark(150, 1500, "Shapes", 1, true);
  c.DrawFromFile(1500, 1800, (work / "square.png").string());
  c.DrawFromFile(1700, 1800, (work / "square.png").string());

  c.DefineGrid("Prices", 2, 15);
  brush.Color = PdfRGB(240, 240, 240);
  c.DefineCol("Prices", 400, 0, 0, false);
  // Changed between the DefineCol calls, so only the first column is defined with the grey fill.
  brush.Style = bsClear;
  c.DefineCol("Prices", 700, 0, 0, true);
  c.DefineCol("Prices", 300, 1, 2, false);
  c.DrawGrid("Prices", 0, 2000);
  const char* rows[][3] = {
      {"Article", "Description", "Price"},
      {"Pen", "A blue pen whose description is long enough to wrap inside its cell", "1.50"},
      {"Notebook with a name too long for its column", "Squared paper", "3.20"}};
  for (int r = 0; r < 3; ++r) {
    // The "Pen" row is 200 high instead of 80 to hold the description that wraps in the 700-wide
    // column.
    c.DrawRow("Prices", r == 1 ? 200 : 80);
    for (int col = 0; col < 3; ++col) c.TextToCell("Prices", col, r, rows[r][col]);
  }
  // Undoes the clear style, which would otherwise stay on the shared brush after the grid.
  brush.Style = bsSolid;
  brush.Color = 0xFFFFFF;
}

void WriteForm(TPdfCanvas& c) {
  c.DefineStyle("Field", "BorderColor", "0,0,128");
  c.DefineStyle("Field", "BorderStyle", "solid");
  c.DefineStyle("Secret", "BaseStyle", "Field");
  c.DefineStyle("Secret", "Password", "1");
  c.DefineStyle("Secret", "MaxLength", "12");
  c.SetStyle("");
  c.DefineName(150, 100, "Form");
  c.PrintBookmark(150, 100, "Form", 1, true);
  TPdfField& name = c.DefineField("Name", ftEditBox, "Name", "Your name", "Field");
  name.SetProp(fpDefault, std::string("Ada"));
  name.SetProp(fpAlignment, std::string("Center"));
  c.DefineField("Password", ftEditBox, "Password", "", "Secret");
  c.DefineField("Notes", ftMemoBox, "Notes", "", "Field");
  TPdfField& colour = c.DefineField("Colour", ftListBox, "Colour", "", "Field");
  colour.SetProp(fpItems, std::string("Red|Green|Blue"));
  // Choices count from zero: 2 is Blue here, and 1 is Lyon in the next list.
  colour.SetProp(fpDefault, 2);
  TPdfField& city = c.DefineField("City", ftComboBox, "City", "", "Field");
  city.SetProp(fpItems, std::string("Paris|Lyon|Nantes"));
  city.SetProp(fpDefault, 1);
  city.SetProp(fpAllowOutOfList, true);
  TPdfField& agree = c.DefineField("Agree", ftCheckBox, "I agree", "", "Field");
  agree.SetProp(fpDefault, true);
  agree.SetAction(evOnChange, acShow, "Notes");
  TPdfField& send = c.DefineField("Send", ftPushButton, "Send", "", "Field");
  send.SetAction(evOnMouseUp, acSubmitForm, "https://example.org/form");
  send.SetAction(evOnMouseDown, acJavaScript, "app.alert('Sending');");
  // The part before the dot names the group, so both buttons form one field, Size, with Large
  // chosen.
  c.DefineField("Size.Small", ftRadioButton, "Small", "", "Field");
  c.DefineField("Size.Large", ftRadioButton, "Large", "", "Field").SetProp(fpDefault, true);
  int y = 250;
  for (const char* field : {"Name", "Password", "Notes", "Colour", "City"}) {
    c.PutField(field, 150, y, 0, 0);
    // Tall fields take 500, the others 150: tops fall at 250, 400, 550, 1050 and 1550, which
    // leaves y at 1700 for the Agree row and 1850 for Send. The std::string makes this compare
    // text, not pointers.
    y += field == std::string("Notes") || field == std::string("Colour") ? 500 : 150;
  }
  c.PutField("Agree", 150, y, 0, 0);
  c.PutField("Size.Small", 600, y, 0, 0);
  c.PutField("Size.Large", 1000, y, 0, 0);
  c.PutField("Send", 150, y + 150, 0, 0);
}

}  // namespace

void ComposeSample(const std::string& pdfPath, const std::string& workFolder) {
  const std::filesystem::path work(workFolder);
  std::filesystem::create_directories(work);
  WriteFile(work / "styles.ini", kStyleSheet);
  WriteFile(work / "sample.rtf", kRtf);
  Picture square(40, 40, Picture::PixelFormat::pf24bit, 0x2050A0);
  for (int i = 0; i < 40; ++i) square.SetPixel(i, i, 0xFFCC00);
  square.SaveToPng((work / "square.png").string());

  TPdfBox box;
  box.SetFileName(pdfPath);
  box.SetPaperSizeName("A4");
  box.SetTitle("Composed pages");
  box.BeginDoc();
  TPdfCanvas& c = box.Canvas();
  WriteParagraphs(c, work);
  WriteShapesAndGrid(c, work);
  box.NewPage();
  WriteForm(c);
  box.EndDoc();
}

}  // namespace qy::pdfsample
