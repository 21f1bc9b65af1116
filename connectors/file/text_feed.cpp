// TextFileFeed: the connector library of delimited text-file databases.
#include "connectors/file/text_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "TextFile",
    .Answers = {"Description=Corvalen TextFile SQL Access", "ProductVersion=3.0",
                "InterfaceVersion=1", "MaxLevel=2", "NativeData=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<TTextReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
