// The report control on real widgets, offscreen: its meta-object against
// its member table, its defaults and size, the channel rule, the checks of
// handles and enumerated values, the saved settings, the list utilities and
// the event conversions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <map>
#include <set>
#include <string>

#include "api/activex/member_table.h"
#include "api/activex/quilry.h"
#include "api/activex/values.h"
#include "api/flat/dll_quillory.h"
#include "platform/app_info.h"
#include "platform/picture/picture.h"

namespace qy::ocx {
namespace {

// Tests that build a control call this first, so the program's file name already points into the
// suite's bin folder when the control starts. The meta-object test skips it, as it reads static
// data and builds no control.
void UseSuite() { SetProgramFileName(std::string(LUMI_SUITE_DIR) + "/bin/control_test"); }

QString Type(TType t) {
  // The names are those moc records for a property's declared C++ type. A type without a case of
  // its own is expected as "int", so a new table type with another C++ type needs a case here or
  // the property check fails.
  switch (t) {
    case TType::Text: return "QString";
    case TType::Boolean: return "bool";
    case TType::Double: return "double";
    case TType::Variant: return "QVariant";
    case TType::Void: return "void";
    default: return "int";
  }
}

// Each member is in the meta-object where and as the table puts it:
// plain properties as properties, in entry order; methods and the
// accessors of properties of an object as invokable methods, in entry
// order; events as signals; the enumerations with their values.
TEST(ControlMetaObject, FollowsTheMemberTable) {
  const QMetaObject& mo = TQuilry::staticMetaObject;
  // Both lists are filled in table order and later compared whole, so a member declared in the
  // wrong place fails just like a missing one.
  std::vector<std::string> properties, methods;
  for (const TMember& m : Members()) {
    const std::vector<TArgument> args = m.Arguments();
    if (m.access == TAccess::Method) {
      methods.push_back(m.name);
      continue;
    }
    if (!m.Indexed()) {
      properties.push_back(m.name);
      // indexOfProperty gives -1 for an unknown name, and property(-1) is an invalid
      // QMetaProperty. The ASSERT therefore names the missing member and stops before its type is
      // read.
      const QMetaProperty p = mo.property(mo.indexOfProperty(m.name));
      ASSERT_TRUE(p.isValid()) << m.name;
      EXPECT_EQ(QString(p.typeName()), Type(m.type)) << m.name;
      EXPECT_EQ(p.isWritable(), m.access == TAccess::ReadWrite) << m.name;
      continue;
    }
    // The getter comes directly before the setter: a read-write member X of an object is expected
    // as get_X, put_X, and a read-only one as get_X alone. The class must declare them in that
    // order.
    methods.push_back(std::string("get_") + m.name);
    if (m.access == TAccess::ReadWrite) methods.push_back(std::string("put_") + m.name);
  }
  // Pins the size of the table. The comparisons below only show that the table and the class
  // agree, so an entry dropped from both would pass without this count.
  ASSERT_EQ(Members().size(), 408u);
  std::vector<std::string> metaProperties;
  // Starting at the offset leaves out the properties inherited from the Qt base classes, which the
  // table does not list.
  for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
    metaProperties.push_back(mo.property(i).name());
  EXPECT_EQ(metaProperties, properties);

  std::vector<std::string> metaMethods, signalNames;
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    const QMetaMethod method = mo.method(i);
    // Q_INVOKABLE members have the type Method. Signals go to their own list below, and slots
    // would land in neither.
    if (method.methodType() == QMetaMethod::Method)
      metaMethods.push_back(method.name().toStdString());
    if (method.methodType() == QMetaMethod::Signal) {
      signalNames.push_back(method.name().toStdString());
      const int e = EventIndex(method.name().toStdString());
      // The index is used on Events() in the next step, so an unknown signal must stop the test
      // here.
      ASSERT_GE(e, 0);
      const std::string args = Events()[std::size_t(e)].arguments;
      // Commas separate the arguments: a text with two commas means three. The empty text needs
      // its own case, as it would otherwise count as one argument.
      const int expected = args.empty() ? 0 : int(std::count(args.begin(), args.end(), ',')) + 1;
      EXPECT_EQ(method.parameterCount(), expected) << method.name().toStdString();
    }
  }
  EXPECT_EQ(metaMethods, methods);
  std::vector<std::string> events;
  for (const TEvent& e : Events()) events.push_back(e.name);
  EXPECT_EQ(signalNames, events);

  // The offset skips inherited enumerations. The loop then pairs the class's i-th enumeration with
  // the table's i-th, so the order of declaration counts, both of the enumerations and of their
  // keys.
  ASSERT_EQ(mo.enumeratorCount() - mo.enumeratorOffset(), 33);
  for (std::size_t i = 0; i < Enumerations().size(); ++i) {
    const QMetaEnum e = mo.enumerator(mo.enumeratorOffset() + int(i));
    EXPECT_STREQ(e.name(), Enumerations()[i].name);
    const auto values = Enumerations()[i].Values();
    // Equal counts are required before the keys are compared, as the loop below indexes the
    // table's values by the meta-enum's key number.
    ASSERT_EQ(e.keyCount(), int(values.size())) << e.name();
    for (int k = 0; k < e.keyCount(); ++k) {
      EXPECT_EQ(e.key(k), values[std::size_t(k)].first);
      EXPECT_EQ(e.value(k), values[std::size_t(k)].second);
    }
  }
  // A few names and values the rest of the suite leans on.
  EXPECT_EQ(TQuilry::CH_PDF, 8);
  EXPECT_EQ(TQuilry::PZ_ZOOM, 6);
  // 16711680 is 0xFF0000: blue sits in the third byte and red in the lowest, the reverse of the
  // usual RRGGBB notation.
  EXPECT_EQ(TQuilry::CL_BLUE, 16711680);
  // -514 is the standard dispatch identifier of an Enabled property in OLE controls, so it must
  // not be renumbered with the others.
  EXPECT_EQ(Members()[std::size_t(MemberIndex("Enabled"))].dispid, -514);
}

TEST(Control, StaysSmallAndStartsWithTheComponentDefaults) {
  UseSuite();
  TQuilry control;
  control.resize(200, 90);
  // The requested 200 by 90 is not taken: the control holds its fixed size of 28 by 28.
  EXPECT_EQ(control.size(), QSize(28, 28));
  EXPECT_EQ(control.Channel(), TQuilry::CH_PRINTER);
  EXPECT_EQ(control.Copies(), 1);
  EXPECT_EQ(control.StartPage(), 1);
  EXPECT_EQ(control.EndPage(), 0);
  // Reading by name goes through the meta-object, as a host program would. An unknown name gives
  // an invalid variant, which reads as false and fails the check.
  for (const char* name :
       {"WantBackground", "WantClose", "WantColorGradient", "WantEmptyPrintouts", "WantHyperlinks",
        "WantLabelDialog", "WantPrintDialog", "WantProgressMessages"})
    EXPECT_TRUE(control.property(name).toBool()) << name;
  EXPECT_FALSE(control.property("WantParams").toBool());
  // The component previews modally by default; the control's does not.
  EXPECT_TRUE(TQuillory(nullptr).ModalPreview);
  // The control must switch this off in its own component when it is built, as a bare TQuillory
  // starts with it on.
  EXPECT_FALSE(control.Component().ModalPreview);
  // Never fails, never changes.
  control.put_WantPublishDialog(true);
  EXPECT_FALSE(control.WantPublishDialog());
  EXPECT_FALSE(control.Error().failed);
}

TEST(Control, NumbersTheChannelsFromThePrinterOnePastTheEngine) {
  UseSuite();
  TQuilry control;
  struct Case {
    int written, read, engine;
  };
  // From 2 upwards the engine's number is one less than the control's: 8 becomes 7 and 15 becomes
  // 14. The control's 0 and 1 both land on engine channel 0, which reads back as 0, so a written 1
  // is never read again.
  const Case cases[] = {{1, 0, 0}, {0, 0, 0}, {8, 8, 7}, {2, 2, 1}, {15, 15, 14}};
  for (const Case& c : cases) {
    control.put_Channel(c.written);
    EXPECT_FALSE(control.Error().failed) << c.written;
    EXPECT_EQ(control.Channel(), c.read) << c.written;
    EXPECT_EQ(int(control.Component().Channel()), c.engine) << c.written;
  }
  // Outside the enumeration: 1036, the channel stays.
  for (int bad : {16, -1, 99}) {
    control.put_Channel(bad);
    EXPECT_TRUE(control.Error().failed);
    EXPECT_EQ(control.Error().number, 1036) << bad;
    EXPECT_EQ(control.Error().source, kProgramId);
    // The 15 is left from the last entry of the cases above. Reordering or extending that list
    // changes what is expected here.
    EXPECT_EQ(control.Channel(), 15);
  }
  // PA_EVEN is 2, the highest parity, so 3 is the first value past the enumeration.
  control.put_PageParity(3);
  EXPECT_EQ(control.Error().number, 1036);
  control.put_PageParity(TQuilry::PA_EVEN);
  EXPECT_EQ(control.PageParity(), 2);
}

TEST(Control, ChecksHandlesAgainstLiveObjectsOfTheirClass) {
  UseSuite();
  TQuilry control, other;
  control.put_ReportName(LUMI_TEST_SOURCE_DIR "/../../flat/tests/Blocks.qnd");
  // Handles are positive, so a result of 0 or less means that the lookup failed and the error text
  // says why.
  const int detail = control.BlockByName("Detail");
  ASSERT_GT(detail, 0) << control.Error().text;
  const int line = control.FieldByName(detail, "Ligne");
  ASSERT_GT(line, 0) << control.Error().text;
  EXPECT_FALSE(control.get_ObjectName(line).isEmpty());

  struct Case {
    int handle;
    int number;
    const char* detail;
  };
  // Two failures are kept apart. A handle that names no object, 0 included, gives 1120 with the
  // number in the text; a live object of the wrong class, here a block where a field is needed,
  // gives 1046 with the name of its class.
  const Case cases[] = {{0, 1120, ": 0"}, {detail, 1046, "TDetailBlock"}, {123456, 1120, "123456"}};
  for (const Case& c : cases) {
    control.get_AsFormatted(c.handle);
    EXPECT_EQ(control.Error().number, c.number) << c.handle;
    EXPECT_NE(control.Error().text.find(c.detail), std::string::npos) << control.Error().text;
  }
  // Another control's objects are unknown here.
  control.get_FieldLeftMargin(other.ComponentId());
  EXPECT_EQ(control.Error().number, 1120);
  // Alignment reads 0 for no object; enumerated arguments are checked.
  EXPECT_EQ(control.get_Alignment(0), 0);
  EXPECT_FALSE(control.Error().failed);
  // The handle is good here, so the 1036 can only come from the value 7, which is outside the
  // enumeration.
  control.put_Alignment(line, 7);
  EXPECT_EQ(control.Error().number, 1036);
  // A new load retires the handles of the former report.
  control.put_ReportName(LUMI_TEST_SOURCE_DIR "/../../flat/tests/Blocks.qnd");
  control.get_ObjectName(line);
  EXPECT_EQ(control.Error().number, 1120);
}

// Members that are the flat library's operations under the control's names.
TEST(Control, DefinesFormatsGlossaryTermsAndBordersThroughTheFlatOperations) {
  UseSuite();
  TQuilry control;
  control.put_ReportName(LUMI_TEST_SOURCE_DIR "/../../flat/tests/Blocks.qnd");
  const int detail = control.BlockByName("Detail");
  const int line = control.FieldByName(detail, "Ligne");
  ASSERT_GT(line, 0) << control.Error().text;
  control.DefineFormat("Euros", TQuilry::DT_FLOAT, "0.00 EUR");
  EXPECT_FALSE(control.Error().failed) << control.Error().text;
  // The leading colon asks for a defined format by its name. DefineFormat itself takes the name
  // without the colon.
  EXPECT_EQ(control.RealFormat(":Euros").toStdString(), "0.00 EUR");
  control.DefineGlossary("Suite", "(suite)");
  EXPECT_EQ(control.FindGlossaryTermValue("Suite").toStdString(), "(suite)");
  // Four different widths show any mix-up of the sides: the second is read back as the top and the
  // fourth as the bottom.
  control.SetBorder(line, 1, 2, 3, 4, 0);
  EXPECT_FALSE(control.Error().failed) << control.Error().text;
  EXPECT_EQ(control.get_BorderTopWidth(line), 2);
  EXPECT_EQ(control.get_BorderBottomWidth(line), 4);
  // The object of these members is checked first.
  control.SetBorder(detail + 100000, 1, 1, 1, 1, 0);
  EXPECT_EQ(control.Error().number, 1120);
  // A block is a live object but not one that can be translated, hence the wrong-class error 1046
  // and not 1120.
  control.Translate(detail, "EN", "Line");
  EXPECT_EQ(control.Error().number, 1046);
}

// Members that reach a numbered property or an operation of the flat
// library: each reads back what was written, or the operation's own check.
TEST(Control, MembersReachTheFlatLibrarysPropertiesAndOperations) {
  UseSuite();
  TQuilry control;
  control.put_ReportName(LUMI_TEST_SOURCE_DIR "/../../flat/tests/Blocks.qnd");
  const int detail = control.BlockByName("Detail");
  const int line = control.FieldByName(detail, "Ligne");
  const int counted = control.CreateReportField(detail, "Counted", TQuilry::DT_INTEGER);
  ASSERT_GT(counted, 0) << control.Error().text;
  // Run after a group of calls, this sees only the outcome of the last one, because a later
  // success clears an earlier failure. The values read back afterwards cover the calls before it.
  const auto ok = [&](const char* what) {
    EXPECT_FALSE(control.Error().failed) << what << ": " << control.Error().text;
  };
  // Anchor and link base, calculation level, type and value type.
  control.SetAnchor(counted, line, 0);
  // The level goes in as the text "-3" and is read back as the number 3. SetCalc also turns the
  // field's value type into a calculation, which the last read of this group checks.
  control.SetCalc(counted, TQuilry::CT_COUNT, "", "-3");
  ok("anchor and calculation");
  EXPECT_EQ(control.get_AnchorBaseField(counted), line);
  EXPECT_EQ(control.get_LinkBaseField(counted), line);
  EXPECT_EQ(control.get_LinkMode(counted), TQuilry::LM_LEFT);
  EXPECT_EQ(control.get_CalcLevel(counted), 3);
  EXPECT_EQ(control.get_CalcType(counted), TQuilry::CT_COUNT);
  EXPECT_EQ(control.get_ValueType(counted), TQuilry::VT_CALC);
  // Written, read back (an alias reads its member's value).
  control.put_BlockPaperBin(detail, 3);
  // Written under one name and read below as MovesCurrentPosition: two names for one setting. The
  // margins and the model's fixed blocks are crossed in the same way.
  control.put_MoveBlockStream(detail, false);
  control.put_Extendable(line, true);
  control.put_WantDistinctValues(line, true);
  control.put_BorderColor(line, 0x0000FF);
  control.put_BorderStyle(line, TQuilry::PS_DOT);
  control.put_DefaultFieldLeftMargin(250);
  control.put_FieldVertMargin(125);
  control.put_InheritsModelFixedBlocks(true);
  ok("writes");
  EXPECT_EQ(control.get_BlockPaperBin(detail), 3);
  EXPECT_FALSE(control.get_MovesCurrentPosition(detail));
  EXPECT_TRUE(control.get_Extendable(line));
  EXPECT_TRUE(control.get_WantDistinctValues(line));
  EXPECT_EQ(control.get_BorderColor(line), 0x0000FF);
  EXPECT_EQ(control.get_BorderStyle(line), TQuilry::PS_DOT);
  // Kept in the report's pixels: within one of what was written.
  EXPECT_NEAR(control.FieldHorzMargin(), 250, 27);
  EXPECT_EQ(control.FieldHorzMargin(), control.DefaultFieldLeftMargin());
  EXPECT_NEAR(control.DefaultFieldTopMargin(), 125, 27);
  EXPECT_EQ(control.FieldVertMargin(), control.DefaultFieldTopMargin());
  EXPECT_TRUE(control.WantModelFixedBlocks());
  EXPECT_FALSE(control.get_IsRepeated(detail));
  EXPECT_GT(control.HorzResolution(), 0);
  EXPECT_EQ(control.VertResolution(), control.HorzResolution());
  // Nothing previewed, no link followed, no sub-report under way.
  EXPECT_EQ(control.PreviewMetaFile(), 0);
  EXPECT_EQ(control.LinkedReportName(), "");
  EXPECT_EQ(control.SubReportName(), "");
  ok("reads");
  control.DefineFormat("Euros", TQuilry::DT_FLOAT, "0.00 EUR");
  EXPECT_EQ(control.FindFormatValue("Euros").toStdString(), "0.00 EUR");

  // A picture by descriptor through each of the three names.
  const std::string png = testing::TempDir() + "control_picture.png";
  // A real PNG file is written first, since the members under test take an open file descriptor
  // and not a path.
  Picture(4, 3).SaveToPng(png);
  const int picture = control.CreateReportField(detail, "Picture", TQuilry::DT_IMAGE);
  for (const char* name : {"AssignImage", "SetHandle", "SetImageHandle"}) {
    // Emptying the field before each round makes each name prove itself. Otherwise the picture set
    // by the name before would satisfy the check for null.
    control.SetImageHandle(picture, 0);
    const int fd = ::open(png.c_str(), O_RDONLY);
    // The control lives in this thread, so the call runs at once and has returned before the
    // descriptor is closed. The test opened the descriptor and closes it itself.
    QMetaObject::invokeMethod(&control, name, Q_ARG(int, picture), Q_ARG(int, fd));
    ::close(fd);
    ok(name);
    EXPECT_FALSE(control.get_IsNull(picture)) << name;
  }
  control.put_ScaleMode(picture, 2);
  EXPECT_EQ(control.get_ScaleMode(picture), 2);
  // The scale mode belongs to picture fields, so a live field of another kind gives the
  // wrong-class error.
  control.get_ScaleMode(line);
  EXPECT_EQ(control.Error().number, 1046);

  // Operations whose own checks answer: a graphic block's level on a
  // detail block, a view without a name, a pipe value out of order.
  control.get_IncLevel(detail);
  EXPECT_EQ(control.Error().number, 1046);
  control.DefineView("", "", "SELECT 1");
  EXPECT_NE(control.Error().text.find("ViewName"), std::string::npos) << control.Error().text;
  // A pipe is used in a fixed order: start it, define its columns, open it, append a row, then
  // assign values to that row.
  control.PipeInit(0);
  control.PipeDefine("Units", TQuilry::DT_INTEGER);
  control.PipeOpen();
  // The pipe is open but has no row yet, so the assignment is refused with 151. The same call
  // succeeds once PipeAppend has made a row.
  control.PipeAssign(0, 5);
  EXPECT_EQ(control.Error().number, 151);
  control.PipeAppend();
  control.PipeAssign(0, 5);
  ok("PipeAssign");
  // Columns count from 0 and only "Units" was defined, so column 1 does not exist.
  control.PipeAssign(1, 5);
  EXPECT_EQ(control.Error().number, 1210);
}

TEST(Control, SavedSettingsComeBackWithoutTheReport) {
  UseSuite();
  QByteArray saved;
  {
    // The first control is gone at the end of this block, so whatever the second one shows can
    // only have come from the saved bytes.
    TQuilry control;
    control.put_ReportName("Ventes.qnd");
    control.put_Channel(TQuilry::CH_PDF);
    control.put_WantBackground(false);
    // The line break inside the value checks that CR LF passes through the stream unchanged, here
    // and in the channel parameters below.
    control.put_Sql("SELECT *\r\nFROM Ventes");
    control.put_ChannelParams("FileName=/tmp/a.pdf\r\nEmbedFonts=1");
    control.put_Copies(3);
    saved = control.SaveSettings();
  }
  TQuilry control;
  control.LoadSettings(saved);
  EXPECT_EQ(control.ReportName(), "Ventes.qnd");
  EXPECT_EQ(control.Channel(), 8);
  EXPECT_FALSE(control.WantBackground());
  EXPECT_EQ(control.Sql(), "SELECT *\r\nFROM Ventes");
  EXPECT_EQ(control.ChannelParams(), "FileName=/tmp/a.pdf\r\nEmbedFonts=1");
  EXPECT_EQ(control.Copies(), 3);

  // A cut or newer stream changes nothing.
  TQuilry fresh;
  const QString defaultName = fresh.ReportName();
  QByteArray newer = saved;
  // ReadWrite keeps the existing bytes and starts at the front. Reading the magic moves the stream
  // just past it, to the version number, which is then overwritten in place with a version one too
  // high. Writing detaches the copy, so the saved bytes stay as they were.
  QDataStream patch(&newer, QIODevice::ReadWrite);
  QByteArray magic;
  patch >> magic;
  patch << quint32(TOcxAncestor::kStreamVersion + 1);
  // The same control takes all three bad streams in turn, so a setting applied before the error
  // was noticed would show in the checks after the load.
  for (const QByteArray& bad : {saved.left(saved.size() / 2), newer, QByteArray("x")}) {
    try {
      fresh.LoadSettings(bad);
      // ADD_FAILURE records the failure without throwing, so the catch below is entered only when
      // the load itself raised the error.
      ADD_FAILURE() << "a bad stream loaded";
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), 3);
    }
    EXPECT_EQ(fresh.ReportName(), defaultName);
    EXPECT_EQ(fresh.Channel(), TQuilry::CH_PRINTER);
    EXPECT_EQ(fresh.Copies(), 1);
  }
}

TEST(ControlLists, CountAndPickItemsSeparatedByCarriageReturns) {
  struct Count {
    const char* list;
    int count;
  };
  // A lone LF does not separate, so "A\nB" is one item, while a lone CR at the end, as in "A\r",
  // is only a trailing break. "A\r\nB\r\n" loses its last break and keeps one CR, which makes two
  // items.
  for (const Count& c : {Count{"", 0}, Count{"A\r\nB\r\n", 2}, Count{"A\nB", 1}, Count{"A", 1},
                         Count{"A\r\nB\r\nC", 3}, Count{"A\r", 1}})
    EXPECT_EQ(ItemCount(c.list), c.count) << c.list;
  EXPECT_EQ(ItemCount(QString("A\r\nB\r\n") + QChar(0)), 2);
  struct Pick {
    const char* list;
    int index;
    const char* item;
  };
  // Past the last item the result is empty, whether no separator is left (index 3 of "A, B, C") or
  // the text ends right after one (index 2 of "A, B" with a final break).
  for (const Pick& p : {Pick{"A\r\nB\r\nC", 1, "B"}, Pick{"A\r\nB\r\nC", 2, "C"},
                        Pick{"A\r\nB\r\nC", 3, ""}, Pick{"A\r\nB\r\nC", -1, "A"},
                        Pick{"A\r\nB\r\n", 2, ""}, Pick{"A\nB", 0, "A\nB"}, Pick{"", 0, ""}})
    EXPECT_EQ(Item(p.list, p.index), p.item) << p.list << " " << p.index;
}

TEST(ControlEvents, ClicksArriveInThousandthsRoundedHalfToEven) {
  UseSuite();
  TQuilry control;
  QSignalSpy clicks(&control, &TQuilry::OnDocumentClick);
  // The first argument passes unscaled, so 8 + 1 arrives as 9. Then 2.5 becomes 2500, and 0.0625
  // becomes 62.5, which goes down to the even 62.
  control.Component().OnDocumentClick(8 + 1, 2.5L, 0.0625L);
  // The other direction: 187.5 goes up to the even 188, while 0.5 goes down to 0. Plain rounding
  // of halves upwards would give 1 for the last.
  control.Component().OnDocumentClick(0, 0.1875L, 0.0005L);
  ASSERT_EQ(clicks.size(), 2);
  EXPECT_EQ(clicks[0], (QVariantList{9, 2500, 62}));
  EXPECT_EQ(clicks[1], (QVariantList{0, 188, 0}));
  // A handler changes the values handed by reference; they reach the component.
  QObject::connect(
      &control, &TQuilry::OnPipeAction, &control, [](int, bool& success) { success = false; },
      Qt::DirectConnection);
  bool success = true;
  control.Component().OnPipeAction(TPipeAction(0), success);
  EXPECT_FALSE(success);
}

}  // namespace
}  // namespace qy::ocx
