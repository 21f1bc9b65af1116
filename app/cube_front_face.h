// The cube's front face as a report of its own: its rows, exactly as
// displayed, are pulled through the new report's data pipe (one record per
// Y value, one number per X value, every X value and not only those
// scrolled into view, then "$Total"), and the report is saved as a data
// file or printed. The viewed report's data stay as they were: the front
// face's report reads nothing but its own pipe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/cube_rules.h"
#include "report/run/output_channel.h"

namespace qy {

class TDesignReport;
class TQuillory;

class TCubeFrontFace {
 public:
  // `viewed` gives the dictionary, the folder and the titles; `yCaption`
  // names the Y field.
  TCubeFrontFace(TQuillory& viewed, TCubeModel& model, const CubeValues& values,
                 std::string yCaption, std::string totalWord);
  ~TCubeFrontFace();

  // A new report fed by the pipe; with titles it takes the viewed report's
  // title and, on a page of a Z axis, that page as its subtitle.
  TDesignReport& Build(bool withTitles);
  // Writes the front face's data to `fileName` (text, workbook, Word or
  // XML by its extension), without titles.
  void SaveData(const std::string& fileName);
  // The save-data menu's item `item` (0 text, 1 workbook, 2 Word, 3 XML)
  // to the file chosen: its extension added when it has none, the data
  // written, then 12147 with the file, and for all but XML 12157 asking
  // whether to see it (`open` opens it). The file written.
  std::string SaveDataItem(int item, std::string chosen,
                           const std::function<bool(const std::string&)>& open);
  // The file filter and the extension of a save-data item.
  static std::pair<int, const char*> SaveDataKind(int item);
  // Runs the front face, with titles, to `channel` (its parameters given):
  // a list of the Y values with every X column totalled, the numbers in the
  // cube's format with its threshold colours. The files written, if any.
  std::vector<std::string> Run(TOutputChannel channel, const std::vector<std::string>& params,
                               const std::function<void(TDesignReport&)>& after = {});
  // Prints to a file channel the viewed report's export dialog chooses
  // (with its pages), then shows the files written, or with `send` mails
  // them under the viewed report's title. Nothing when the dialog is
  // cancelled.
  void RunToFile(bool send);
  // The report being built or run; none between uses.
  TDesignReport* Report() const { return report_.get(); }

 private:
  void TakeViewedLanguages();
  void DefinePipe();
  void OnStart();

  TQuillory& viewed_;
  TCubeModel& model_;
  const CubeValues& values_;
  std::string yCaption_, totalWord_;
  TCubeFrontPipe pipe_;
  std::unique_ptr<TDesignReport> report_;
  std::int32_t startPage_ = 1, endPage_ = 0;  // of the next run
};

}  // namespace qy
