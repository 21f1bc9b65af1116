// The exports of the numbered properties and of field texts and formats.
#include <sys/stat.h>

#include <string>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/property_table.h"
#include "api/flat/quillcore.h"
#include "lib/messages.h"
#include "platform/fd.h"
#include "report/model/document.h"
#include "report/model/field_files.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"

using namespace qy;
using namespace qy::flat;

namespace {

// A picture handle of the calling program is a descriptor open for reading:
// of a picture file, of memory (memfd_create) or of a pipe. A file or memory
// is read whole from its start, a pipe to its end; the descriptor stays the
// caller's. 0 stands for no picture, as a null bitmap does elsewhere.
std::shared_ptr<const Picture> PictureOfHandle(std::int32_t handle) {
  if (handle == 0) return nullptr;
  struct stat status {};
  if (handle < 0 || ::fstat(handle, &status) != 0) RaiseError(Msg::InvalidObjectHandle);
  std::string data;
  if (S_ISREG(status.st_mode)) {
    data.resize(std::size_t(status.st_size));
    const ssize_t got = ReadUpToAt(handle, data.data(), data.size(), 0);
    data.resize(got < 0 ? 0 : std::size_t(got));
  } else if (std::optional<std::string> rest = ReadToEnd(handle)) {
    data = std::move(*rest);
  }
  return LoadPictureData(data, "#" + std::to_string(handle));
}

std::int32_t AssignPicture(QyHandle element, std::int32_t image) {
  return Status([&] {
    TReportElement& target = ObjectOf<TReportElement>(element);
    target.AssignImage(PictureOfHandle(image));
  });
}

}  // namespace

std::int32_t QyGetStr(QyHandle handle, std::int32_t number, QyBuffer buffer) {
  return Guard([&] { return HandBack(GetTextProperty(handle, number), buffer); });
}

std::int32_t QySetStr(QyHandle handle, std::int32_t number, QyText text) {
  return Guard([&] {
    SetTextProperty(handle, number, Text(text));
    return 0;
  });
}

std::int32_t QyGetNum(QyHandle handle, std::int32_t number) {
  return Guard([&] { return GetNumProperty(handle, number); });
}

std::int32_t QySetNum(QyHandle handle, std::int32_t number, std::int32_t value) {
  return Guard([&] {
    SetNumProperty(handle, number, value);
    return 0;
  });
}

std::int32_t QyGetText(QyHandle field, QyBuffer buffer) {
  return Guard([&] { return HandBack(ObjectOf<TReportField>(field).GetAsString(), buffer); });
}

std::int32_t QySetText(QyHandle field, QyText text) {
  return Guard([&] {
    ObjectOf<TReportField>(field).SetAsString(Text(text));
    return 0;
  });
}

std::int32_t QyAssignText(QyHandle field, QyText text) { return QySetText(field, text); }

std::int32_t QyRealFormat(QyHandle component, QyText format, QyBuffer buffer) {
  return Guard([&] {
    TDllQuillory& c = Component(component);
    return HandBack(c.LoadedReport().Document().RealFormat(ShortText(format)), buffer);
  });
}

std::int32_t QyAssignImage(QyHandle element, std::int32_t image) {
  return AssignPicture(element, image);
}

std::int32_t QySetImageHandle(QyHandle element, std::int32_t image) {
  return AssignPicture(element, image);
}

std::int32_t QySetHandle(QyHandle element, std::int32_t image) {
  return AssignPicture(element, image);
}
