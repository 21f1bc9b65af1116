// TextFileFeed: the connector library of delimited text-file databases.
#include "connectors/file/text_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "TextFile",
    .Answers = {"Description=Fichiers texte", "ProductVersion=1.0", "InterfaceVersion=1", "MaxLevel=4",
                "NativeData=1"},
    .ReaderClass = [] { return std::make_unique<TTextReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
