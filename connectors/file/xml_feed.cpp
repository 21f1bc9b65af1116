// XmlFeed: the connector library of XML data-packet folders.
#include "connectors/file/xml_reader.h"
#include "connectors/framework/connector_info.h"

namespace qy {
namespace {
const TConnectorRegistration registration({
    .Name = "XML",
    .Answers = {"Description=Corvalen XML SQL Access", "ProductVersion=3.0", "InterfaceVersion=1",
                "MaxLevel=2", "NativeData=1", "SelfCatalog=0"},
    .ReaderClass = [] { return std::make_unique<TXmlReader>(); },
    .ShowConfiguration = {},
    .StartEngine = {},
    .StopEngine = {},
});
}  // namespace
}  // namespace qy
