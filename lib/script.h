// The script persistence text: an indented keyword text, one parameter a line,
// in which every persistent object of the suite is written and read.
//
//   <tabs>Name=segment, segment, "quoted segment, to the end of the line"
//
// TScript reads and writes that text over abstract records; TMemScript keeps
// the lines in memory and TClipboardScript on the clipboard. The file form is
// TFileScript (lib/file_script.h). The caller owns the script and the root
// object; the script only keeps its stack of objects while a load runs.
#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qy {

class TQyPersistent;
class TLangString;

enum TScriptOpenMode { smRead = 0, smCreate = 1, smAppend = 2 };

// One load error recorded instead of raised: its text and the line it was on.
struct TScriptError {
  std::string message;
  std::int32_t lineNumber = 0;
};
using TScriptErrorList = std::vector<TScriptError>;

class TScript {
 public:
  explicit TScript(TScriptOpenMode mode);
  virtual ~TScript() = default;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Objects being loaded, the current one last.
  std::vector<TQyPersistent*> ObjectStack;
  // When set, object readers record load errors here and go on.
  TScriptErrorList* ErrorList = nullptr;
  // Objects write all their values, defaults included.
  bool FullCopy = false;
  std::string Indent;  // 0 to 4 tabs put before each line written
  std::string Line;    // the line read, or the pending line being written
  TScriptOpenMode OpenMode;
  std::int32_t Option = 0;  // handed from AssignWithOption to the writers
  std::any Context;         // attached by the caller for the objects; not owned
  std::string ParamName;
  std::string ParamValue;
  std::int32_t LineNumber = 0;  // lines read by Load; -1 after SetBof
  std::vector<std::string> Segments;
  bool Stopped = false;
  std::string Version;
  bool LoadChildren = false;

  // Line number to show in an error message.
  virtual std::int32_t ErrorLineNumber() const { return LineNumber + 2; }
  // Reads parameters into `root` and, with `loadChildren`, into the children
  // its InitChild creates. Without children the load stops at the first
  // parameter the root does not know, leaving that parameter decoded.
  virtual void Load(TQyPersistent* root, bool loadChildren);
  virtual void Close() {}
  virtual void ReadRecord() = 0;   // puts the next line into Line
  virtual void WriteRecord() = 0;  // writes Line as one line
  virtual void Clear() {}
  virtual bool Eof() = 0;
  virtual void SetStart(std::int32_t line) = 0;

  // Cuts Line into ParamName, ParamValue and Segments.
  void DecodeParam();
  // ParamName is one of `words`, in any case.
  bool ParamIs(std::initializer_list<const char*> words) const;
  bool ProcessParam();
  void EndLoadLastObject();
  TQyPersistent* LastCurrentObject() const;
  void Stop() { Stopped = true; }
  void SetBof() { LineNumber = -1; }
  int GetLevel() const { return static_cast<int>(Indent.size()); }
  // Indents the following lines by `level` tabs (at most 4) and drops any
  // pending unwritten text.
  void SetLevel(int level);
  // With an ErrorList, records the error at ErrorLineNumber and returns true;
  // otherwise returns false and the caller raises.
  bool RegisterError(const std::exception& e);
  // Runs `work` and returns its result. An error it raises is recorded
  // (RegisterError) and the load goes on with `fallback()`'s result; without
  // an ErrorList the error goes on to the caller.
  template <typename Work, typename Fallback>
  auto RecordingErrors(Work&& work, Fallback&& fallback) -> decltype(work()) {
    try {
      return work();
    } catch (const std::exception& e) {
      if (!RegisterError(e)) throw;
      return fallback();
    }
  }
  template <typename Work>
  void RecordingErrors(Work&& work) {
    RecordingErrors(work, [] {});
  }

  // Segment readers (zero-based index). A missing segment raises 111.
  std::string SegmentAsString(int index) const;
  std::string SegmentAsPossibleString(int index) const;
  std::string SegmentAsMultilineString(int index) const;
  std::int32_t SegmentAsInteger(int index) const;
  bool SegmentAsBoolean(int index) const;
  long double SegmentAsFloat(int index) const;
  long double SegmentAsPositiveFloat(int index) const;
  // Position of the segment among `keywords`, ignoring case (18 when absent).
  int SegmentItemIndex(int index, std::initializer_list<std::string_view> keywords) const;
  int SegmentItemIndex(int index, const std::vector<std::string>& keywords) const;

  // Writers. A value is added to the pending line; a non-empty name writes it.
  void WriteString(const std::string& name, const std::string& value);
  void WriteParam(const std::string& name);
  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteBoolean(const std::string& name, bool value);
  void WriteFloat(const std::string& name, long double value);
  void WriteInLengthUnits(const std::string& name, long double value);
  void WriteDQString(const std::string& name, const std::string& text);
  void WriteStrings(const std::string& name, const std::vector<std::string>& texts);
  void WriteList(const std::string& name, const std::vector<std::string>& items);
  void WriteListToSingleParam(const std::string& name, const std::vector<std::string>& items);
  void WriteLangString(const std::string& name, const TLangString& text);
  void WriteMultilineLangString(const std::string& name, const TLangString& text);

 protected:
  // Appends one segment as it stands to the pending line.
  void AppendSegment(const std::string& raw);

 private:
  [[noreturn]] void RaiseSyntax() const;
  const std::string& SegmentOrRaise(int index) const;
  int FindKeyword(int index, const std::string_view* first, std::size_t count) const;

  int pendingSegments_ = 0;
};

// A script whose lines are kept in memory.
class TMemScript : public TScript {
 public:
  explicit TMemScript(TScriptOpenMode mode) : TScript(mode) {}

  std::vector<std::string> Lines;

  std::int32_t ErrorLineNumber() const override { return LineNumber + 3; }
  void Load(TQyPersistent* root, bool loadChildren) override;
  void ReadRecord() override;
  void WriteRecord() override;
  void Clear() override;
  bool Eof() override;
  // The next line read is the one of index `line`.
  void SetStart(std::int32_t line) override;
};

// A memory script on the clipboard: read from it in smRead; otherwise the
// clipboard is emptied at creation and receives the lines at destruction.
class TClipboardScript : public TMemScript {
 public:
  explicit TClipboardScript(TScriptOpenMode mode);
  ~TClipboardScript() override;
};

}  // namespace qy
