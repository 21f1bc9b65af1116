// ExcelFeedUi: the Excel connector's configuration form.
#include "connectors/framework/connector_abi.h"
#include "connectors/ui/companion.h"
#include "connectors/ui/file_form.h"

// The lambda creates the form in its Excel variant on the stack, so one form serves one call: it
// is gone as soon as Execute() has given the saved names that RunCompanionForm takes with the
// caller's sink.
QY_CONNECTOR_EXPORT std::int32_t ShowConfigurationForm(const QyReaderOps* ops, const QyHostUI* ui,
                                                       const char* database, FQyTextSink* sink,
                                                       void* sinkData) {
  return qy::RunCompanionForm(
      ops, ui, database, sink, sinkData,
      [](const qy::TReaderLink& link, QWidget* parent, const std::string& given) {
        qy::Configuration2::TConfigurationForm form(link, qy::Configuration2::TFileVariant::Excel,
                                                    parent);
        return form.Execute(given);
      });
}
