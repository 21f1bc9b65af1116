// The exports that publish, mail, edit and convert: a publication's mail is
// handed to the mail program (one mailpost per mail), a report sent in a
// file format goes by the suite's mail call, an editing program is started
// with one argument per item.
#include <cstdlib>
#include <functional>
#include <string>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "api/packages/component_edit.h"
#include "api/packages/component_mail.h"
#include "api/packages/smtp_mail.h"

using namespace qy;
using namespace qy::flat;

namespace {

// Mails still on their way when the calling program ends get a little time
// for their end report, which goes to the working log.
void WaitForMailsAtExit() { TSmtpMail::WaitForMails(30000); }

}  // namespace

std::int32_t QyPublish(QyHandle component, QyText reportName) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const std::string name = ShortText(reportName);
    if (!name.empty()) c.SetReportName(name);
    static const bool registered = std::atexit(WaitForMailsAtExit) == 0;
    (void)registered;
    c.PublishMailer = MailPublication;
    RunOperation(c, [&] { c.Publish(); });
    return 0;
  });
}

std::int32_t QySend(QyHandle component, QyText reportName, QyText recipients, QyText text,
                    QyText format, std::int32_t zip) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    const std::string name = ShortText(reportName);
    if (!name.empty()) c.SetReportName(name);
    RunOperation(c,
                 [&] { SendReport(c, Text(recipients), Text(text), ShortText(format), zip != 0); });
    return 0;
  });
}

std::int32_t QyEditReport(QyHandle component, QyText editor) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    EditReport(c, ShortText(editor));
    return 0;
  });
}

std::int32_t QyConvertFromQy2(QyHandle component) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    RunOperation(c, [&] { ConvertFromQy2(c); });
    return 0;
  });
}
