// OdbcFeed: the connector library of ODBC data sources.
#include "connectors/framework/connector_info.h"
#include "connectors/native/odbc_reader.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "ODBC",
    .Answers = {"Description=Microsoft Odbc", "ProductVersion=3.0", "InterfaceVersion=1",
                "MaxLevel=0", "NativeData=1", "SelfCatalog=1"},
    .ReaderClass = [] { return std::make_unique<TOdbcReader>(); },
    .ShowConfiguration = {},
    .StartEngine = [] { InitializeOdbcReader(); },
    .StopEngine = [] { FinalizeOdbcReader(); },
});
}  // namespace
}  // namespace qy
