// HyperFileFeed: the connector library of HyperFile databases, read only,
// with the rich definitions of their analyses.
#include "connectors/file/hyperfile_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "HyperFile",
    .Answers = {"Description=PC Soft HyperFile (version 4 or 5)", "ProductVersion=3.0",
                "InterfaceVersion=1", "MaxLevel=1", "NativeData=1", "RichDefs=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<THyperfileReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
