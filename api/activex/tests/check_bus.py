#!/usr/bin/env python3
"""The report control driven from another process over the session bus, as
python3-dbus clients drive it: the host registered and started by the bus,
the interface it introspects against the entries transcribed below, a report
run to PDF while a sink hears the events, the failures a client meets
(handles, enumerated values, argument types, saved settings), the list
utilities, the host unregistered.

  check_bus.py SUITE_DIR SOURCE_DIR WORK_DIR LUMIDEMO

The script runs itself again under dbus-run-session for the bus part."""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

# The entries of the control's interface in their order: name, then "+" for a
# property a form lists, "-" for a hidden member; m method, r read, rw read
# and write; the dispatch id.
ENTRIES = """
Abort m 427; AdjustBounds m 429; AdjustHeight m 2; AdjustWidth m 430; Alignment rw 249;
AnchorAlignment rw 3; AnchorBaseField r 4; AnchorLength rw 5; AnchorSide rw 6; AsBoolean rw 250;
AsDateTime rw 251; AsFloat rw 252; AsFormatted r 253; AsInteger rw 254; AssignImage m 7;
AssignParam m 431; AssignText m 8; AsString rw 255; AutoLoop rw 256; Block r 9; BlockByName m
10; BlockCount m 434; BlockPaperBin rw 111; Blocks m 435; BorderBottomWidth rw 11; BorderColor
rw 12; BorderLeftWidth rw 13; BorderRadius rw 1; BorderRightWidth rw 15; BorderStyle rw 16;
BorderTopWidth rw 17; BorderWidth rw 18; BottomLevel rw 19; BottomMargin rw 20;
BottomNonPrintableMargin r 21; BottomSpacing rw 22; BringToFront m 108; BrushColor rw 257;
BrushStyle rw 258; CalcBaseField r 259; CalcLevel r 260; CalcMode r 23; Channel+ rw 202;
ChannelParams+ rw 203; CheckBounds m 438; CheckMinimumHeight m 439; CheckMinimumWidth m 440;
ClearParams m 441; ClickPreviewTool m 24; ColorByName m 25; ColorGradientBottomMargin rw 26;
ColorGradientMode rw 27; ColorGradientTopMargin rw 28; ColorMode rw 29; Compactable rw 31;
ConnectorName+ rw 32; Copies+ rw 205; CopyIndex r 263; CreateGraphicBlock m 449;
CreateReportField m 448; CreateStandardBlock m 450; CreateUserBlock m 451; CrosstabMode r 30;
DatabaseName+ rw 206; DataType r 270; DbFieldName rw 269; DefaultFieldLeftMargin rw 33;
DefaultFieldTopMargin rw 34; DefineColor m 455; DefineFormat m 456; DefineGlossary m 35;
DefineReportLanguage m 36; DefineSource m 457; DefineView m 37; Delete m 458; Description rw
271; DetailBlock m 460; Display m 59; DisplayerName rw 38; DocumentHeight r 39; DocumentWidth r
40; Duplex rw 277; EditReport m 41; EndPage+ rw 207; Extendable rw 42; FieldByName m 43;
FieldCount m 463; FieldLeftMargin+ rw 112; FieldTopMargin rw 113; Fields m 464; FindBlock m 466;
FindField m 470; FirstPagePaperBin rw 282; FitFieldsToBlock rw 44; FitToLabel m 45; FontAngle rw
46; FontBold rw 284; FontColor rw 285; FontItalic rw 286; FontName rw 287; FontSize rw 288;
FontStrikeOut rw 289; FontUnderline rw 290; Format rw 291; FreeSpaceAfter rw 293; GraphicParams
rw 47; GraphicType rw 48; GroupLevel rw 299; HorzResolution r 49; Hyperlink rw 317;
HyperlinkKind rw 50; ImageDisplayMode rw 51; ImageName rw 302; IncLevel rw 307;
InsertAfterCurrentBlock m 52; InsertBeforeCurrentBlock m 53; Interactive rw 310; IsCollective r
54; IsNull r 320; IsRepeated r 55; IsRunning r 56; IsVisible rw 321; LeftMargin rw 322;
LeftMaster r 323; LeftNonPrintableMargin r 324; LeftSpacing rw 325; LengthUnit rw 57;
LevelHeight rw 58; LinkedReportName r 114; Login m 60; MaxGroupLength rw 332; ModelName rw 208;
MoveBlockStream rw 61; NestMode r 338; NumberOfPages r 339; ObjectHeight rw 109; ObjectIndex r
77; ObjectModelName rw 340; ObjectName rw 341; ObjectWidth rw 110; Orientation rw 342;
PageFeedMode rw 343; PageNumber rw 344; PageParity+ rw 209; PaperBin rw 346; PaperSizeName rw
62; PaperSliceCount rw 63; ParamByName m 14; PipeAppend m 65; PipeAssign m 66; PipeDefine m 67;
PipeInit m 68; PipeOpen m 69; PointCount r 363; PosMode rw 364; Preview m 240; PreviewPageNumber
rw 368; PreviewScale rw 375; PrimaryField r 372; PrintReport m 105; PrinterName+ rw 210; Publish
m 70; PublishParams rw 376; RealPageNumber r 386; RegisterLibrary m 71; RejectedModelFixedBlocks
rw 72; RepeatGroupHeaders rw 388; ReportDir+ rw 211; ReportLanguage+ rw 212; ReportLanguages m
245; ReportName+ rw 213; ResetPageNumber rw 389; ResizePreviewWindow m 73; RightMargin rw 390;
RightMaster r 391; RightNonPrintableMargin r 392; RightSpacing rw 393; RowIndex r 394;
RowIndexInGroup r 395; Run m 201; Send m 74; SendToBack m 491; SetAnchor m 75; SetCalc m 495;
SetMasters m 501; SetMirror m 502; SetNest m 106; SetPreviewWindow m 76; ShareFixedBlocks rw 78;
ShareModel rw 79; ShowOnlyAfterDetailOrUser rw 400; ShowOnlyIfBaseBlockVisible rw 399;
ShowPreviewTool m 80; SourceKind rw 81; Sql+ rw 214; StartLabel rw 403; StartLevel rw 404;
StartPage+ rw 215; Stop m 508; SubReportConnectorName+ rw 216; SubReportDatabaseName+ rw 217;
SubReportName r 413; SubReportSql+ rw 218; SubTitle rw 82; SwitchDatabase m 83; Title rw 415;
TopLevel rw 84; TopMargin rw 85; TopNonPrintableMargin r 86; TopSpacing rw 87; Translate m 88;
UpdateDataWarehouse m 89; Upstream rw 90; UseConnection m 91; UserLanguage+ rw 219;
VertAlignment rw 420; VertResolution r 92; WantBackground+ rw 220; WantCheckMargins rw 422;
WantClose+ rw 221; WantCloseConnection+ rw 93; WantColorGradient+ rw 94; WantContinuity rw 95;
WantDistinctValues rw 96; WantDocumentClick+ rw 97; WantEmptyPrintouts+ rw 98; WantExportDialog+
rw 225; WantHyperlinks+ rw 99; WantLabelDialog+ rw 424; WantMaxWidth rw 100;
WantModelFixedBlocks rw 101; WantNullParamsOnly+ rw 248; WantNumberOfPagesInPreview rw 102;
WantParams+ rw 227; WantPrintDialog+ rw 103; WantProgressMessages+ rw 104; X rw 425; XField m
509; Y rw 426; Zoom+ rw 229; AddBatch- m 428; BatchActive- m 432; BeginBatch- m 433; CalcType- r
261; Cancel- m 437; ClosePreview- m 442; ColorCount- m 443; ColorValues- m 444;
ConfigureForLabel- m 64; ConnectorNames- m 247; ConvertFromQy2- m 446; CurrentPx- r 264;
CurrentPy- r 265; CurrentX- r 266; CurrentY- r 267; DataAccess- rw 268; DatabaseNames- m 452;
DbFieldCount- m 453; DbFields- m 454; Design- m 459; DesignConnectorName- r 272;
DesignDatabaseName- r 273; DesignModelName- r 274; DesignPrinterName- r 275;
DesignReportLanguage- r 246; DesignSql- r 276; EndBatch- m 461; EnterParams- m 462; EntryProps-
rw 278; FieldHorzMargin- rw 279; FieldsEven- rw 280; FieldVertMargin- rw 281; FindBatchParam- m
465; FindColor- m 467; FindColorIndex- m 468; FindDbField- m 469; FindFormatType- m 471;
FindFormatValue- m 472; FindGlossaryTermValue- m 473; FindParam- m 474; FloatingUpwards- rw 283;
Formula- rw 292; GetText- m 475; GradColorMode- rw 294; GradColorLowerMargin- rw 295;
GradColorUpperMargin- rw 296; GrantsContinuity- rw 297; Graphic_Params- rw 298; HasSlaves- r
300; HorzFloat- rw 301; HyperlinkCondition- rw 315; HyperlinkFilterFormula- rw 316;
HyperlinkSubTitleFormula- rw 318; ImagePosMode- rw 303; Imbedded- r 304; InchPerUnit- r 306;
LumideskPath- m 476; InheritsModelFixedBlocks- rw 309; InitEmptyReport- m 477; InSubReport- r
305; InteractiveLinkCondition- rw 311; InteractiveLinkFilterFormula- rw 312;
InteractiveLinkReportName- rw 313; InteractiveLinkSubTitleFormula- rw 314; IsLinguistic- r 319;
Items- m 242; ItemCount- m 243; Level- r 326; LoadDesignParams- m 478; LowerMargin- rw 327;
LinkBaseField- r 328; LinkMode- r 329; LowerNonPrintableMargin- r 330; LowerSpacing- rw 331;
MaxWidth- rw 333; MHeight- rw 334; ModelFormula- rw 335; ModelNames- m 241; ModelPath- m 479;
MovesCurrentPosition- rw 336; MWidth- rw 337; PaintPreviewBox- m 480; PaperSize- rw 347;
ParamCount- m 481; Params- m 482; Path- m 483; PenColor- rw 349; PenStyle- rw 350;
PFieldHorzMargin- rw 345; PFieldVertMargin- rw 351; PFreeSpaceAfter- rw 352; PHeight- rw 353;
PhysicalHorzMargin- r 354; PhysicalPageNumber- r 355; PhysicalVertMargin- r 356; PLeftMargin- rw
357; PLeftNonPrintableMargin- r 358; PLeftSpacing- rw 359; PLowerMargin- rw 360;
PLowerNonPrintableMargin- r 361; PLowerSpacing- rw 362; PPhysicalHorzMargin- r 365;
PPhysicalVertMargin- r 366; PreviewMetaFile- r 367; PRightMargin- rw 369;
PRightNonPrintableMargin- r 370; PRightSpacing- rw 371; PrintAfter- m 485; PrintAfterFormula- rw
373; PrintBefore- m 486; PrintBeforeFormula- rw 374; PrinterNames- m 487; PUpperMargin- rw 377;
PUpperNonPrintableMargin- r 378; PUpperSpacing- rw 379; PWidth- rw 380; Px- rw 381; PxPerInch- r
382; Py- rw 383; PyPerInch- r 384; QualifiedReportName- r 385; RealFormat- m 489; Repeated- r
387; Retouch- m 490; Running- r 396; ScaleMode- rw 397; SelectPrinter- m 492; SetBatchFilter- m
493; SetBorder- m 494; SetConnection- m 496; SetHandle- m 497; SetImageHandle- m 498; SetLink- m
499; SetLoginParams- m 500; SetOrientation- m 504; SetPreviewBox- m 505; SetText- m 506;
SetXField- m 507; SharesFixedBlocks- rw 398; SkipMode- rw 401; Slave- rw 402; StopCondition- rw
405; StyleBarcode- rw 406; StyleCompactable- rw 407; StyleExtendable- rw 408; StyleDistinct- rw
409; StyleHiddenAtDesignTime- rw 410; StyleInvisible- rw 411; SubReportDataAccess- rw 412;
TextAngle- rw 414; Units- rw 416; UpperMargin- rw 417; UpperNonPrintableMargin- r 418;
UpperSpacing- rw 419; UserLanguages- m 244; ValueType- r 421; WantColor- rw 423;
WantColorGradation- rw 222; WantDialog- rw 223; WantEmptyReports- rw 224; WantInteractiveFields-
rw 226; WantProgress- rw 228; WantPublishDialog- rw 512; YField- m 510; YFieldCount- m 511;
Enabled- rw -514; Visible- rw 238; Cursor- rw 107"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def entries_of_table():
    out = []
    for item in filter(None, (i.strip() for i in ENTRIES.replace("\n", " ").split(";"))):
        name, access, dispid = item.split()
        flag = "+" if name.endswith("+") else "-" if name.endswith("-") else ""
        name = name.rstrip("+-")
        for a in {"m": ["m"], "r": ["r"], "rw": ["r", "w"]}[access]:
            out.append((name, a, int(dispid), flag))
    return out


def entries_of_introspection(xml):
    root = ET.fromstring(xml)
    iface = next(i for i in root.findall("interface") if i.get("name").endswith(".Quilry"))
    out = []
    for element in iface:
        notes = {a.get("name").rsplit(".", 1)[1]: a.get("value") for a in element.findall("annotation")}
        flag = {"browsable": "+", "hidden": "-", "last": "-"}.get(notes["Flag"], "")
        name = element.get("name")
        if element.tag == "property":
            accesses = ["r", "w"] if element.get("access") == "readwrite" else ["r"]
        elif name.startswith(("get_", "put_")):
            accesses, name = ["r" if name.startswith("get_") else "w"], name[4:]
        else:
            accesses = ["m"]
        out += [(name, a, int(notes["DispatchId"]), flag) for a in accesses]
    return out


def rows_of_the_period(data):
    day = "substr(Jour, 7, 4) || '-' || substr(Jour, 4, 2) || '-' || substr(Jour, 1, 2)"
    script = "\n".join([
        ".mode csv", ".separator ;",
        "CREATE TABLE customers(Id INTEGER, Nom TEXT, Adresse TEXT, CodePostal TEXT, Ville TEXT, Region TEXT);",
        f".import --skip 1 {os.path.join(data, 'customers.csv')} customers",
        "CREATE TABLE orders(Id INTEGER, Client INTEGER, Produit INTEGER, Quantite INTEGER, Montant REAL, Jour TEXT);",
        f".import --skip 1 {os.path.join(data, 'orders.csv')} orders",
        ".mode list",
        "SELECT COUNT(*) FROM orders JOIN customers ON orders.Client = customers.Id "
        f"WHERE {day} BETWEEN '2024-01-01' AND '2024-06-30';"]) + "\n"
    out = subprocess.run(["sqlite3", ":memory:"], input=script, capture_output=True, text=True, check=True)
    return int(out.stdout.split()[-1])


def expect_error(call, name, text=None):
    import dbus
    try:
        call()
        check(False, f"{name} expected")
    except dbus.DBusException as e:
        check(e.get_dbus_name().endswith(name), f"{e.get_dbus_name()} is not {name}")
        if text:
            check(text in e.get_dbus_message(), f"{text!r} not in {e.get_dbus_message()!r}")


def on_the_bus(example_dir, copy):
    import dbus
    sys.path.insert(0, example_dir)
    import run_over_dbus as x

    bus = x.connect()
    control = x.new_control(bus)
    xml = control.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
    table, seen = entries_of_table(), entries_of_introspection(xml)
    check(len(table) == 622, f"{len(table)} entries transcribed")
    check(seen == table, "introspection differs from the table at " +
          str(next(((i, s, t) for i, (s, t) in enumerate(zip(seen, table)) if s != t), len(seen))))

    props = dbus.Interface(control, x.PROPERTIES)
    members = dbus.Interface(control, x.MEMBERS)
    get = lambda name: props.Get(x.MEMBERS, name)
    # The channel rule and the enumerations' check.
    props.Set(x.MEMBERS, "Channel", dbus.Int32(1))
    check(get("Channel") == 0, "Channel 1 reads 0")
    expect_error(lambda: props.Set(x.MEMBERS, "Channel", dbus.Int32(16)), "Message1036")
    check(get("Channel") == 0, "a refused channel changes nothing")
    expect_error(lambda: props.Set(x.MEMBERS, "Channel", "8"), "InvalidArgs")
    # Sent as given, past the proxy's own check of the signature.
    expect_error(lambda: bus.call_blocking(control.bus_name, control.object_path, x.MEMBERS,
                                           "ItemCount", "i", (3,)), "InvalidArgs")

    # A run to PDF with the sink connected.
    report = os.path.join(copy, "SalesByRegion.qnd")
    pdf = os.path.join(copy, "out", "bus.pdf")
    events = x.run_report(bus, control, report, pdf, {"Du": "01/01/2024", "Au": "30/06/2024"})
    names = [e[0] for e in events]
    rows = rows_of_the_period(os.path.join(copy, "data"))
    check(names[:1] == ["OnStart"] and names[-1:] == ["OnEnd"], f"events start {names[:3]}, end {names[-3:]}")
    check(names.count("OnDetail") == rows, f"{names.count('OnDetail')} OnDetail for {rows} rows")
    check(get("Channel") == 8, "Channel 8 reads 8")
    out = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    check(out.returncode == 0, "qpdf --check: " + out.stdout[-200:])

    # Handles: of the wrong class, none, stale after a new load.
    detail = members.BlockByName("Detail")
    check(detail > 0, "Detail block handle")
    expect_error(lambda: members.get_AsFormatted(detail), "Message1046", "TDetailBlock")
    expect_error(lambda: members.get_AsFormatted(0), "Message1120", ": 0")
    field = members.Fields(detail, 0)
    check(field > 0 and members.get_ObjectIndex(field) == 0, "first field of Detail")
    props.Set(x.MEMBERS, "ReportName", report)
    expect_error(lambda: members.get_ObjectIndex(field), "Message1120")
    text, context, source = control.ErrorInfo(dbus_interface=x.CONTROL)
    check(context == 1120 and source == "Quillcore41.Quilry" and "1120" not in text and text,
          f"error object {text!r} {context} {source!r}")

    # The list utilities.
    check(members.ItemCount("A\r\nB\r\n") == 2 and members.ItemCount("A\nB") == 1, "ItemCount")
    check([members.Items("A\r\nB\r\nC", i) for i in (1, 2, 3, -1)] == ["B", "C", "", "A"], "Items")

    # Saved settings: kept by a new control; a cut stream changes nothing.
    saved = bytes(control.SaveSettings(dbus_interface=x.CONTROL))
    other = x.new_control(bus)
    dbus.Interface(other, x.CONTROL).LoadSettings(dbus.ByteArray(saved))
    check(dbus.Interface(other, x.PROPERTIES).Get(x.MEMBERS, "ReportName") == report, "settings loaded")
    fresh = x.new_control(bus)
    expect_error(lambda: dbus.Interface(fresh, x.CONTROL).LoadSettings(dbus.ByteArray(saved[:40])),
                 "Message3")
    check(dbus.Interface(fresh, x.PROPERTIES).Get(x.MEMBERS, "Channel") == 2, "cut stream: settings kept")
    for c in (control, other, fresh):
        c.Release(dbus_interface=x.CONTROL)


def main(suite, source, work, lumidemo):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "demo")
    shutil.copytree(os.path.join(source, "demo"), copy, ignore=shutil.ignore_patterns("out"))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    subprocess.run([lumidemo, copy], env=env, capture_output=True)
    host = os.path.join(suite, "bin", "quilryhost")
    service = os.path.join(work, "data", "dbus-1", "services", "org.lumidesk.Quillcore41.service")
    subprocess.run([host, "--register"], env=env, check=True, capture_output=True)
    check(os.path.exists(service) and "Exec=" + os.path.realpath(host) in open(service).read(),
          "service file written")
    example_dir = os.path.join(source, "api", "activex", "examples")
    out = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--bus", example_dir, copy],
                         env=env, capture_output=True, text=True, timeout=240)
    print(out.stdout)
    check(out.returncode == 0, "on the bus: " + out.stderr[-2000:])
    subprocess.run([host, "--unregister"], env=env, check=True, capture_output=True)
    check(not os.path.exists(service), "service file removed")
    print(f"{len(failures)} failed" if failures else "report control on the bus checked")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "--bus":
        on_the_bus(sys.argv[2], sys.argv[3])
        sys.exit(1 if failures else 0)
    sys.exit(main(*sys.argv[1:5]))
