/*
 * Keeps the named paper formats in one table and turns a paper text into a format number, a width
 * and a height. The text is tried as the word for a custom paper, then as two numbers parted by a
 * semicolon, then as a name in the table; text that fits none of these raises BadPaperSize. The
 * table holds hundredths of a centimetre as integers, which the search divides by 100.
 */
#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "report/model/document.h"

namespace qy {

// Built once, at the first call; later calls return the same vector. An entry's place is its
// format number less one, so inserting, removing or sorting entries would renumber those behind.
const std::vector<TPaperDef>& StandardPapers() {
  static const std::vector<TPaperDef> papers{{"Letter", 2159, 2794},
                                             {"LetterSmall", 2159, 2794},
                                             {"Tabloid", 2794, 4318},
                                             {"Ledger", 4318, 2794},
                                             {"Legal", 2159, 3556},
                                             {"Statement", 1270, 2159},
                                             {"Executive", 1842, 2667},
                                             {"A3", 2970, 4200},
                                             {"A4", 2100, 2970},
                                             {"A4 Small", 2100, 2970},
                                             {"A5", 1480, 2100},
                                             {"B4", 2500, 3540},
                                             {"B5", 1820, 2570},
                                             {"Folio", 2159, 3302},
                                             {"Quarto", 2150, 2750},
                                             {"10 x 14 in", 2540, 3556},
                                             {"11 x 17 in", 2794, 4318},
                                             {"Note", 2159, 2794},
                                             {"Envelope #9", 984, 2254},
                                             {"Envelope #10", 1048, 2413},
                                             {"Envelope #11", 1043, 2635},
                                             {"Envelope #12", 1207, 2794},
                                             {"Envelope #14", 1270, 2921},
                                             {"C size sheet", 4318, 5588},
                                             {"D size sheet", 5588, 8636},
                                             {"E size sheet", 8636, 11176},
                                             {"DL", 1100, 2200},
                                             {"C5", 1620, 2290},
                                             {"C3", 3240, 4580},
                                             {"C4", 2290, 3240},
                                             {"C6", 1140, 1620},
                                             {"C65", 1140, 2290},
                                             {"B4", 2500, 3530},
                                             {"B5", 1760, 2500},
                                             {"B6", 1760, 1250},
                                             {"Envelope Italy", 1100, 2300},
                                             {"Monarch", 984, 1905},
                                             {"Envelope Personal", 921, 1651},
                                             {"US Standard Fanfold", 3778, 2794},
                                             {"German Standard Fanfold", 2159, 3048},
                                             {"German Legal Fanfold", 2159, 3302}};
  return papers;
}

TFoundPaper FindPaperSize(const std::string& name) {
  if (nocase::Equal(name, "USER")) return {kCustomPaper, 20, 20};
  // Both numbers are hundredths too: "2100;2970" gives 21 by 29.7 and stays a custom paper,
  // although A4 measures the same.
  if (const auto semi = name.find(';'); semi != std::string::npos) {
    const auto w = TryQyStrToInt(name.substr(0, semi));
    const auto h = TryQyStrToInt(name.substr(semi + 1));
    // The dereferences below count on RaiseError not returning.
    if (!w || !h) RaiseError(Msg::BadPaperSize, name);
    return {kCustomPaper, *w / 100.0L, *h / 100.0L};
  }
  const auto& papers = StandardPapers();
  // The first name that fits wins, in any letter case. B4 and B5 stand in the table twice, so "B4"
  // gives number 12 with 25 by 35.4, not the later entry, number 33.
  for (std::size_t i = 0; i < papers.size(); ++i)
    if (nocase::Equal(papers[i].name, name))
      return {std::int32_t(i + 1), papers[i].width / 100.0L, papers[i].height / 100.0L};
  RaiseError(Msg::BadPaperSize, name);
}

}  // namespace qy
