#include "connectors/ui/companion.h"

#include <QApplication>
#include <QWidget>

#include "lib/messages.h"

namespace qy {

std::int32_t RunCompanionForm(const QyReaderOps* ops, const QyHostUI* ui, const char* database,
                              FQyTextSink* sink, void* sinkData, const TFormRunner& run) {
  // A form needs the host's application object: a host without one shows nothing.
  if (!TReaderLink::Usable(ops) || !qApp) return Msg::InternalError;
  try {
    const TReaderLink link(*ops, ui);
    const TCompanionLanguage language(link);
    // The form stays above the host's window as its transient child, with
    // no timer to bring it back on top.
    const TLines saved = run(link, QApplication::activeWindow(), database ? database : "");
    if (sink) sink(sinkData, JoinLines(saved).c_str());
    return 0;
  } catch (const ECorvalenError& e) {
    return e.Number() > 0 ? e.Number() : Msg::InternalError;
  } catch (...) {
    return Msg::InternalError;
  }
}

}  // namespace qy
