// The fast text printer: each page is a grid of character cells (one cell a
// painter pixel, the driver's characters per inch across and lines per inch
// down) sent as characters with the printer's escape sequences to a port, a
// file or a spool file. What a printer needs is described by a driver file
// (".bpr", an INI text) of the fast printer folder; the drivers are this
// printer's list of printers.
#pragma once

#include <termios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/printer/custom_printer.h"

namespace qy {

class TPrintSystem;

// Where the drivers lie and where the ports lead; the fast printer device
// fills it from the suite's environment.
struct TBriskSetup {
  std::string DriverFolder;   // with a trailing "/"; empty: the suite's "BriskPrinter/"
  std::string DefaultDriver;  // the driver file chosen first ("DefaultBriskPrinter")
  // Port name (upper case) → device file, or "cups:QUEUE" for a raw job.
  std::map<std::string, std::string> PortDevices{{"LPT1", "/dev/lp0"},   {"LPT2", "/dev/lp1"},
                                                 {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"},
                                                 {"COM3", "/dev/ttyS2"}, {"COM4", "/dev/ttyS3"}};
  TPrintSystem* PrintSystem = nullptr;  // the "cups:" jobs' system; none: CUPS
};

// The 40 junction codes an editor offers, in their order ("0101" is 101).
extern const std::array<const char*, 40> kJunctionCodes;
// The default driver's text, written when the driver folder is missing.
std::string DefaultDriverText();

enum TBriskPort : std::uint8_t {
  bpLpt1,
  bpLpt2,
  bpCom1,
  bpCom2,
  bpCom3,
  bpCom4,
  bpNet,
  bpFile,
  bpNone
};

class TBriskPrinter : public TCustomPrinter {
 public:
  // Cell attribute bits; bits 0-4 are the font number.
  static constexpr std::uint8_t kBold = 0x80, kItalic = 0x40, kUnderline = 0x20, kFontMask = 0x1F;
  // The index of the sequences in BeginSequences and EndSequences.
  enum : int { sqJob, sqBold, sqItalic, sqUnderline, sqNewLine, sqNewPage, sqPaperHeight, sqFont0 };

  TBriskPrinter(const std::string& printerName, const std::vector<std::string>* params,
                TBriskSetup setup = {});
  ~TBriskPrinter() override;

  // Comma-separated decimal bytes, blanks ignored; none when a piece is no
  // byte.
  static std::optional<std::string> DecodeSequence(std::string_view text);
  // The port's index in TBriskPort order; bpNone when it names none.
  static TBriskPort FindPort(const std::string& port);

  std::vector<std::string> DriverFiles;
  std::int32_t PrinterIndex = -1;
  std::string Port = "LPT1";
  TBriskPort PortIndex = bpNone;
  std::string FileName, SpoolFileName;
  bool Direct = true, Borders = true, Fonts = true, Styles = true;
  std::int32_t CPI = 10, LPI = 8, ThickLine = 3;
  std::uint16_t BaudRate = 0;
  std::int32_t ByteSize = 0, Parity = 0, StopBits = 0;  // 0: the port's own setting
  std::vector<std::string> BeginSequences, EndSequences;
  std::string FontCPIs;  // [0] the normal CPI, [n] font n's
  std::array<std::uint8_t, 32> FontBaseLength{};
  std::array<double, 32> FontRatio{};
  std::map<std::int32_t, char> SemiGraphics;  // junction code → character
  std::string SpecialChars, SpecialCodes;
  std::vector<std::pair<std::string, std::string>> Specials;
  std::int32_t Columns = 0, Lines = 0;
  bool PageEmpty = true;
  std::string OutBuffer;  // grows with the line it holds

  const TBriskSetup& Setup() const { return setup_; }
  std::string DriverFolder() const;
  // The current driver's file name, ".bpr" added when it has no extension.
  std::string DriverName() const;
  std::string FileNameInUse() const { return Direct ? FileName : SpoolFileName; }
  // The four line characters of this printer's driver.
  char SingleHorizontal() const { return lineChars_[0]; }
  char DoubleHorizontal() const { return lineChars_[1]; }
  char SingleVertical() const { return lineChars_[2]; }
  char DoubleVertical() const { return lineChars_[3]; }
  std::uint8_t Cell(std::int32_t column, std::int32_t row) const;
  std::uint8_t CellAttr(std::int32_t column, std::int32_t row) const;

  // Every driver of the folder, sorted by description.
  void SearchPrinters(std::vector<std::string>& files, std::vector<std::string>& descriptions,
                      std::vector<std::string>& ports) const;
  void AssignPrinters();
  void ReadParams();
  void ReadChannelParams();
  void ReadDriverParams();
  std::uint8_t GetFontBaseLength(std::int32_t font) const;

  const std::vector<std::string>& GetPrinters() const override;
  std::int32_t GetPrinterIndex() const override;
  void SetPrinterIndex(std::int32_t index) override;
  void SelectPrinter(const std::string& name) override;
  // The driver file editor, when one was given (report/gui): it edits the
  // driver file and says whether it was confirmed, renamed (new file name)
  // or changed its description or port.
  struct TEditResult {
    bool Confirmed = false, Renamed = false, DescriptionOrPortChanged = false;
    std::string DriverName;  // the file name saved
  };
  std::function<TEditResult(TBriskPrinter& printer, bool allowRename)> Editor;
  bool Configure(bool allowRename) override;
  void DisplayFonts(std::vector<std::string>& names) override;

  bool Active() const override { return portHandle_ >= 0; }
  void SetDimensions(std::int32_t paperSize, std::int32_t paperWidth, std::int32_t paperHeight,
                     std::int32_t paperSliceCount, TPrinterOrientation orientation) override;
  std::int32_t PWidth() const override { return Columns; }
  std::int32_t PHeight() const override { return Lines; }
  void Open(const std::string& title) override;
  void NewPage() override { PrintPage(); }
  void Close(bool commit) override;

  void Clear();
  void Write(std::string text, std::int32_t column, std::int32_t row, std::uint8_t attr,
             std::int32_t maxWidth);
  // Kind 0 none, 1 single, 2 double line.
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int32_t kind);
  void AnalyseBorders();
  void PrintPage();
  // Sends the bytes; a failed write asks whether to retry (no: 21).
  void WriteToPort(const std::string& bytes);
  // Prints pages `firstPage` (at least 1) to `lastPage` (0: to the end) of
  // a spool file this printer wrote (Direct off), through the driver its
  // header names unless the channel names a printer. Refused: a missing
  // file (4), an unreadable one (5), a bad header (3), a page above 256
  // characters or lines (1003).
  void PrintSpool(const std::string& fileName, std::int32_t firstPage, std::int32_t lastPage);
  // Sends the driver's special sequence of that name; an unknown name sends
  // nothing.
  void WriteSpecialSequence(const std::string& name);

 private:
  void ReadDriverFile(const std::string& path);
  struct TSpoolHeader {
    std::string Driver;
    std::int32_t PaperSize = 0, Width = 0, Height = 0, Orientation = 0;
  };
  TSpoolHeader ReadSpoolHeader(std::istream& in, const std::string& fileName);
  void SendSpoolPages(std::istream& in, std::int32_t firstPage, std::int32_t lastPage);
  void FinishSpool(const std::string& endOfJob, bool commit);
  void ApplyAttr(std::uint8_t attr);
  bool Condensed(std::int32_t font) const;
  void OpenPort();
  void OpenDevicePort(const std::string& device);
  void SetSerialState();
  void ClosePort();
  [[noreturn]] void RaisePortError(std::int32_t number, const std::string& detail);

  TBriskSetup setup_;
  std::array<char, 4> lineChars_{'-', '=', '|', '|'};
  std::vector<std::uint8_t> grid_, gridAttrs_;
  std::vector<std::vector<std::string>> rowTexts_;
  std::uint8_t lastAttr_ = 0;
  std::int32_t portHandle_ = -1;
  bool termiosSaved_ = false;
  termios savedTermios_{};
  bool createdFile_ = false;  // this job created FileNameInUse
  std::string cupsQueue_;     // a raw job's queue; the bytes go to cupsFile_
  std::string cupsFile_;
  std::string title_;
};

}  // namespace qy
