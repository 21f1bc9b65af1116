// An update list's reports loaded as the warehouse update loads them, over
// the demo's text files: their parameters' types, a report without data and
// a missing file.
#include <gtest/gtest.h>

#include <fstream>

#include "datatools/tests/wizard_fixture.h"
#include "datatools/warehouse_rules.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

class WarehouseReports : public testing::WizardFixture {
 protected:
  // A report over the demo's customers with a Region parameter of `type`
  // ("" for none).
  std::string Write(const std::string& name, const std::string& type, bool data = true) {
    std::ofstream(folder_ / name, std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\n"
        << (type.empty() ? "" : "\tParameter=Region, " + type + "\r\n")
        << "DOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
        << (data ? "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
                   "\tDataset=customers\r\n"
                 : "")
        << "BUILDER=Quillory\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
    return (folder_ / name).string();
  }
  int ErrorOf(const std::string& file) {
    try {
      UpdateListReportParams(file, repository_.get());
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
};

TEST_F(WarehouseReports, ParametersOfDifferentTypesAcrossReportsAreRefused) {
  const std::string text = Write("text.qnd", "String"), number = Write("number.qnd", "Integer");
  TUpdateListParams shared;
  for (const auto& [name, type] : UpdateListReportParams(text, repository_.get()))
    shared.Add(name, type);
  for (const auto& [name, type] : UpdateListReportParams(text, repository_.get()))
    shared.Add(name, type);
  const TReportParamTypes clash = UpdateListReportParams(number, repository_.get());
  ASSERT_EQ(clash.size(), 1u);
  EXPECT_EQ(clash[0], (std::pair<std::string, TDataType>{"Region", dtInteger}));
  try {
    shared.Add(clash[0].first, clash[0].second);
    ADD_FAILURE() << "accepted";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::ParamTypesDiffer);
  }
  EXPECT_EQ(ErrorOf(Write("nodata.qnd", "", false)), Msg::ReportHasNoData);
  EXPECT_EQ(ErrorOf((folder_ / "none.qnd").string()), Msg::FileNotFound);
}

}  // namespace
}  // namespace qy
