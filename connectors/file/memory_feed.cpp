// MemoryFeed: the connector library of tables held in memory by its readers.
#include "connectors/file/mem_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "Memory",
    .Answers = {"Description=Corvalen Memory SQL Access", "ProductVersion=3.0",
                "InterfaceVersion=1", "MaxLevel=4", "NativeData=1"},
    .ReaderClass = [] { return std::make_unique<TMemReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
