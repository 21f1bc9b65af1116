// AdoFeed: the connector library of data-link files and provider connection
// strings, opened through the ODBC core.
#include "connectors/framework/connector_info.h"
#include "connectors/native/ado_reader.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "Ado",
    .Answers = {"Description=Microsoft Active Data Objects", "ProductVersion=3.0",
                "InterfaceVersion=1", "MaxLevel=0", "NativeData=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<TAdoReader>(); },
    .ShowConfiguration = {},
    .StartEngine = [] { InitializeAdoReader(); },
    .StopEngine = [] { FinalizeOdbcReader(); },
});
}  // namespace
}  // namespace qy
