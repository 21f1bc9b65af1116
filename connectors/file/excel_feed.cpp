// ExcelFeed: the connector library of Excel workbooks, read only.
#include "connectors/file/excel_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "Excel",
    .Answers = {"Description=Corvalen Excel SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
                "MaxLevel=1", "NativeData=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<TExcelReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
