// The rules of the text export dialog without its window: the options
// shown (read by the text device's own reader), the separator's extension
// and file filter, when the field width and the inclusions apply, the
// option list written back, the checks of OK and the option files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qy {

class TExportDialogRules {
 public:
  // The separator choices in their order.
  enum TSeparatorItem { siTab, siSemicolon, siComma, siCrLf, siFixed };
  // The inclusions of a document export, in the order of the check boxes.
  enum TInclusion {
    inGroupBlocks,
    inConstantFields,
    inMemoFields,
    inUserBlocks,
    inColHeaderBlocks
  };
  static constexpr int kInclusions = 5;

  // The edited options (name=value lines); the caller copies them back on OK.
  std::vector<std::string> Options;
  // Document exports and fixed widths may be configured.
  bool DocumentExport = false;

  // What the dialog shows.
  bool SourceDataset = true;
  int Separator = siTab;
  std::int32_t FieldWidth = 20;
  int Header = 0;  // none, field names, descriptions
  bool Append = false;
  bool Include[kInclusions] = {};
  std::string FileName;
  // The output file chooser's default extension and filter (1-based entry
  // of the filter text).
  std::string DefaultExt = "txt";
  int FilterIndex = 1;
  // The option file loaded last; saving proposes it again.
  std::string LastOptionFile;

  // The dialog opens: a missing separator is the tab; the options shown.
  void Show();
  // The options shown as they are in Options.
  void Display();
  // A separator chosen: the extension, the filter and the file name's
  // extension follow it.
  void SeparatorClicked(int item);
  bool FieldWidthVisible() const { return Separator == siFixed && DocumentExport; }
  // The inclusions apply to a document export only.
  bool InclusionsEnabled() const { return DocumentExport && !SourceDataset; }
  // Options rewritten from what is shown; unset flags leave no line.
  void Save();
  // OK asked: 7006 raised for an empty file name; false when an existing
  // file is not to be replaced (610 answered no).
  bool CloseQuery() const;
  // Option files: one option a line.
  void LoadOptionFile(const std::string& file);
  // The options saved first; 610 asked before an existing file is replaced
  // (false when declined).
  bool SaveOptionFile(const std::string& file);
  // The name the save chooser proposes: the file loaded last, else
  // "ExportParams.txt" in `defaultFolder`.
  std::string ProposedOptionFile(const std::string& defaultFolder) const;
};

}  // namespace qy
