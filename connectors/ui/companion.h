// The start of every companion's ShowConfigurationForm export: checks the
// tables, makes the form under the application's active window, runs it and
// answers the saved names; nothing thrown leaves the library.
#pragma once

#include <functional>
#include <memory>

#include "connectors/framework/config_ui_abi.h"
#include "connectors/ui/reader_link.h"

class QWidget;

namespace qy {

// Makes the form (parented to `parent`), runs it on the host's choice and
// gives back the names saved.
using TFormRunner =
    std::function<TLines(const TReaderLink& link, QWidget* parent, const std::string& given)>;

std::int32_t RunCompanionForm(const QyReaderOps* ops, const QyHostUI* ui, const char* database,
                              FQyTextSink* sink, void* sinkData, const TFormRunner& run);

}  // namespace qy
