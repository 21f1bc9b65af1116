// JetFeed: the connector library of Jet database files, read with mdbtools.
#include "connectors/framework/connector_info.h"
#include "connectors/native/jet_reader.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "Jet",
    .Answers = {"Description=Microsoft Access (Jet)", "ProductVersion=3.0", "InterfaceVersion=1",
                "MaxLevel=0", "NativeData=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<TJetReader>(); },
    .ShowConfiguration = {},
    .StartEngine = [] { InitializeJetReader(); },
    .StopEngine = [] { FinalizeJetReader(); },
});
}  // namespace
}  // namespace qy
