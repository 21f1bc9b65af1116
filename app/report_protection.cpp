/*
 * Sets and clears a document's design password by its digest; both ways use the same digest
 * function, so a typed password can be compared with the kept one.
 */
#include "app/report_protection.h"

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/libraries.h"
#include "platform/utf8.h"
#include "report/model/document.h"

namespace qy {

std::int32_t DesignPasswordDigest(const std::string& password) {
  return ERPW(password, ERPWGuard(utf8::Length(password)));
}

void ProtectDocument(TDocument& document, const std::string& password) {
  if (password.empty()) return;
  document.ScrambleFactor = DesignPasswordDigest(password);
}

void UnprotectDocument(TDocument& document, const std::string& typed) {
  if (!document.IsProtected()) return;
  // Raises before any field changes; past it, the run password and retouch limits go too.
  if (DesignPasswordDigest(typed) != document.ScrambleFactor) RaiseError(Msg::WrongPassword);
  document.ScrambleFactor = 0;
  document.ProtectedAtLoad = false;
  document.RunPassword = 0;
  document.Retouches = rtAll;
}

}  // namespace qy
