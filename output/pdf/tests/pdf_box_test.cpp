// The document object: properties, paper and units, the life cycle of a
// document, failures, and the values of the standard security handler.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/tests/test_support.h"
#include "output/pdf/QyExport.h"
#include "output/pdf/pdf_crypto.h"
#include "platform/md5.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Paths are built in folder_, which comes from the base fixture; the test of names without a
// folder counts on it being the program folder too.
class PdfBoxTest : public testing::FoundationTest {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
};

TEST_F(PdfBoxTest, NewBoxDefaults) {
  TPdfBox box;
  EXPECT_EQ(box.About(), "Corvalen Inkwarden version 3.0");
  // The setter is accepted without effect, so the text stays the same.
  box.SetAbout("x");
  EXPECT_EQ(box.About(), "Corvalen Inkwarden version 3.0");
  EXPECT_EQ(box.ImageCompressMode(), cpJpeg);
  EXPECT_EQ(box.JpegQuality(), 90);
  EXPECT_EQ(box.LengthUnit(), TPdfBox::luTenth);
  EXPECT_TRUE(box.SmartStretchDraw());
  EXPECT_FALSE(box.EmbedFonts());
  EXPECT_EQ(box.NonEmbeddedFonts(),
            (std::vector<std::string>{"Arial", "Courier New", "Symbol", "Times New Roman"}));
  // Letter or A4: the test leaves open which of them a new box picks.
  EXPECT_TRUE(box.PaperSize() == 1 || box.PaperSize() == 9);
}

TEST_F(PdfBoxTest, PaperNamesUnitsAndOrientation) {
  TPdfBox box;
  box.SetPaperSizeName("a4");
  EXPECT_EQ(box.PaperSize(), 9);
  EXPECT_EQ(box.PageWidth(), 2100);
  EXPECT_EQ(box.PageHeight(), 2970);
  box.SetPaperSizeName("B5");  // the first of the two entries of that name
  EXPECT_EQ(box.PaperSize(), 13);
  box.SetPaperSize(9);
  box.SetLengthUnit(TPdfBox::luPoint);
  // 210 mm are 595.28 points and 297 mm are 841.89, each rounded to the nearest whole point.
  EXPECT_EQ(box.PageWidth(), 595);
  EXPECT_EQ(box.PageHeight(), 842);
  box.SetPaperSize(1);  // Letter in points
  EXPECT_EQ(box.PageWidth(), 612);
  EXPECT_EQ(box.PageHeight(), 792);
  // Turning Letter swaps 612 and 792; the orientation is kept apart from the size, so A4 chosen
  // next has its long side, 842, as its width.
  box.SetOrientation(TPdfBox::poLandscape);
  EXPECT_EQ(box.PageWidth(), 792);
  box.SetPaperSize(9);  // landscape stays
  EXPECT_EQ(box.PageWidth(), 842);
  // A width set by hand takes the box off the listed papers, so name and number change together.
  box.SetPageWidth(500);
  EXPECT_EQ(box.PaperSizeName(), "Custom");
  EXPECT_EQ(box.PaperSize(), 0);

  struct Bad {
    std::function<void()> call;
    const char* message;
  };
  const Bad bad[] = {
      {[&] { box.SetPaperSize(42); }, "Invalid property value: PaperSize"},
      {[&] { box.SetPaperSizeName("A0"); }, "Invalid property value: PaperSizeName"},
      {[&] { box.SetJpegQuality(0); }, "Invalid value for property: JpegQuality"},
      {[&] { box.SetJpegQuality(101); }, "Invalid value for property: JpegQuality"},
  };
  for (const Bad& b : bad) {
    try {
      b.call();
      // ADD_FAILURE lets the loop go on, so one call that does not throw cannot hide the cases
      // after it.
      ADD_FAILURE() << b.message;
    } catch (const EPdfError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

// A setter refused while the document is open ends it: OnAbort runs once, the box is closed and
// marked aborted, and the partial file is deleted.
TEST_F(PdfBoxTest, PropertyChangedWhileOpenAbortsAndDeletesTheFile) {
  TPdfBox box;
  box.SetFileName(Path("open.pdf"));
  int aborts = 0;
  box.OnAbort = [&](TPdfBox&) { ++aborts; };
  box.BeginDoc();
  EXPECT_TRUE(fs::exists(Path("open.pdf")));
  try {
    box.SetTitle("Late");
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "Can't modify property when opened: Title");
  }
  EXPECT_EQ(aborts, 1);
  EXPECT_FALSE(box.Opened());
  EXPECT_TRUE(box.Aborted());
  EXPECT_FALSE(fs::exists(Path("open.pdf")));
  // While aborted, drawing does nothing; the next document starts afresh.
  box.Canvas().TextOut(10, 10, "ignored");
  // After an abort the measuring call answers 1 instead of throwing, unlike on a box never opened.
  EXPECT_EQ(box.Canvas().TextWidth("x"), 1);
  box.BeginDoc();
  EXPECT_THROW(box.BeginDoc(), EPdfError);  // already open: aborted too
  EXPECT_FALSE(fs::exists(Path("open.pdf")));

  const std::pair<std::function<void()>, const char*> refused[] = {
      {[&] { box.SetOrientation(TPdfBox::poLandscape); },
       "Can't modify property when opened: Orientation (use NewSection method)"},
      {[&] { box.SetPageWidth(10); },
       "Can't modify property when opened: PageWidth (use NewSection method)"},
      {[&] { box.SetUserPassword("u", true, true, true, true); },
       "Can't invoke this method when printing: SetUserPassword"},
      {[&] { box.Canvas().SetEnableOutput(false); },
       "Can't modify property when opened: EnableOutput"},
  };
  for (const auto& [call, message] : refused) {
    // Each refusal aborts the document, so the next case needs a new one.
    box.BeginDoc();
    try {
      call();
      ADD_FAILURE() << message;
    } catch (const EPdfError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_FALSE(fs::exists(Path("open.pdf")));
  }
}

TEST_F(PdfBoxTest, DrawingNeedsAnOpenDocument) {
  TPdfBox box;
  try {
    box.Canvas().LineTo(1, 1);
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), "Document not opened");
  }
  EXPECT_THROW(box.Canvas().TextWidth("x"), EPdfError);
}

TEST_F(PdfBoxTest, FileNamesWithoutFolderGoToTheProgramFolder) {
  TPdfBox box;
  box.BeginDoc();
  box.EndDoc();
  // With no name set the default is File.pdf, and the property gives back the full path after the
  // run.
  EXPECT_EQ(box.FileName(), Path("File.pdf"));
  EXPECT_TRUE(fs::exists(Path("File.pdf")));
  box.SetFileName("named.pdf");
  box.BeginDoc();
  box.EndDoc();
  EXPECT_TRUE(fs::exists(Path("named.pdf")));
}

// Four runs share one list of shown files: only the second, with WantShow on and a file of the
// box's own, adds to it.
TEST_F(PdfBoxTest, ShowOnlyWithWantShowEnabledOutputAndOwnFile) {
  TPdfBox box;
  std::vector<std::string> shown;
  box.ShellOpener = [&](const std::string& f) { shown.push_back(f); };
  box.SetFileName(Path("show.pdf"));
  box.BeginDoc();
  box.EndDoc();
  EXPECT_TRUE(shown.empty());
  box.SetWantShow(true);
  box.BeginDoc();
  box.EndDoc();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Path("show.pdf"));

  std::ostringstream stream;
  box.SetStream(&stream);
  box.BeginDoc();
  box.EndDoc();
  EXPECT_EQ(shown.size(), 1u);  // not the box's own file
  EXPECT_EQ(stream.str().substr(0, 8), "%PDF-1.3");

  // Without the stream the box writes to its named file again, which the size check below depends
  // on.
  box.SetStream(nullptr);
  box.Canvas().SetEnableOutput(false);
  box.BeginDoc();
  box.Canvas().TextOut(100, 100, "computed, never written");
  box.EndDoc();
  EXPECT_EQ(shown.size(), 1u);
  // The file is still opened, which empties the earlier document, but nothing is written to it.
  EXPECT_EQ(fs::file_size(Path("show.pdf")), 0u);

  fs::remove(Path("show.pdf"));
  try {
    box.Show();
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: " + Path("show.pdf"));
  }
}

TEST_F(PdfBoxTest, UnwritableFileIsRefused) {
  TPdfBox box;
  box.SetFileName(Path("no/such/folder/x.pdf"));
  try {
    box.BeginDoc();
    FAIL();
  } catch (const EPdfError& e) {
    EXPECT_EQ(std::string(e.what()), "Can't open file: " + Path("no/such/folder/x.pdf"));
  }
  EXPECT_FALSE(box.Opened());
}

TEST_F(PdfBoxTest, SecurityValuesFollowTheStandardHandler) {
  TPdfBox box;
  box.SetFileName(Path("secure.pdf"));
  box.SetUserPassword("user", /*print*/ true, /*copy*/ true, /*annotate*/ true, /*modify*/ false);
  box.BeginDoc();
  EXPECT_TRUE(box.Encrypted());
  // With all rights given P is -4, its two lowest bits being zero; refusing changes clears the bit
  // worth 8, which gives -12.
  EXPECT_EQ(box.P(), -12);
  // Only a user password: it is the owner password too, so O is RC4 of the
  // padded user password under its own digest.
  const std::string padded = TPdfBox::PadOrTruncatePassword("user");
  EXPECT_EQ(padded.size(), 32u);
  EXPECT_EQ(padded.substr(0, 6), std::string("user\x28\xBF"));
  // The key is the first 5 bytes of the digest, 40 bits, as revision 2 of the handler uses.
  EXPECT_EQ(box.O(), pdfcrypto::Rc4(Md5(padded).substr(0, 5), padded));
  EXPECT_EQ(box.U().size(), 32u);
  // An object's key is 5 bytes longer than the 5-byte file key, so 10; the object number goes into
  // its digest, which makes the keys of 7 and 8 differ.
  EXPECT_EQ(box.ObjectEncryptionKey(7).size(), 10u);
  EXPECT_NE(box.ObjectEncryptionKey(7), box.ObjectEncryptionKey(8));
  // The identifier: date-time digits, then letters at every third place.
  const std::string id = box.FileIdentifier();
  EXPECT_GT(id.size(), 9u);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[0])));
  box.EndDoc();
  // Passwords hold for one document only.
  box.BeginDoc();
  EXPECT_FALSE(box.Encrypted());
  box.EndDoc();
  // A password of 40 characters is cut to 32 and gets no padding.
  EXPECT_EQ(TPdfBox::PadOrTruncatePassword(std::string(40, 'p')), std::string(32, 'p'));
}

}  // namespace
}  // namespace qy
