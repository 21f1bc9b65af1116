/*
 * Turns the connector's C table of reader operations into C++ calls. A wrapper passes the table's
 * Reader, a zeroed QyOpResult and, where text comes back, Collect with a local string; Check then
 * raises a failure before that text is used. Text differs: it takes neither a reader nor a result.
 * The choosers, message boxes and progress window use the host's table instead, which may be null
 * or end before the later entries, so its entries are tested before they are called.
 */
#include "connectors/ui/reader_link.h"

#include <cstddef>
#include <functional>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

// The callback for returned text; `data` must point to a std::string. It appends, so a text may
// arrive in several pieces, and a null piece adds nothing.
void Collect(void* data, const char* text) {
  if (text) static_cast<std::string*>(data)->append(text);
}

// Raises the connector's failure as this library's numbered error.
void Check(const QyOpResult& result) {
  // Status 0 means success; with any other value the message number and its detail go into the
  // error.
  if (result.Status != 0) RaiseError(result.Message, result.Detail);
}

}  // namespace

// The size is tested before the later entries, because a shorter table has no memory there to
// read. Perform is not asked for here; the method of that name tests for it at each call.
bool TReaderLink::Usable(const QyReaderOps* ops) {
  return ops && ops->Size >= QY_READER_OPS_FIRST_SIZE && ops->GetDatabaseNames &&
         ops->SelectDatabase && ops->GetValue && ops->SetValue && ops->SavePreferences &&
         ops->LoadCapabilities && ops->SaveCapabilities && ops->RegisterDatabase &&
         ops->UnregisterDatabase && ops->ReadLogin && ops->StoreLogin && ops->BrowseLocation &&
         ops->Text;
}

TLines TReaderLink::DatabaseNames() const {
  std::string text;
  QyOpResult r{};
  ops_.GetDatabaseNames(ops_.Reader, &Collect, &text, &r);
  Check(r);
  return SplitLines(text);
}

void TReaderLink::SelectDatabase(const std::string& name, bool creating) const {
  QyOpResult r{};
  ops_.SelectDatabase(ops_.Reader, name.c_str(), creating ? 1 : 0, &r);
  Check(r);
}

std::string TReaderLink::Value(const std::string& name) const {
  std::string text;
  QyOpResult r{};
  ops_.GetValue(ops_.Reader, name.c_str(), &Collect, &text, &r);
  Check(r);
  return text;
}

void TReaderLink::SetValue(const std::string& name, const std::string& value) const {
  QyOpResult r{};
  ops_.SetValue(ops_.Reader, name.c_str(), value.c_str(), &r);
  Check(r);
}

void TReaderLink::SavePreferences(const std::string& database) const {
  QyOpResult r{};
  ops_.SavePreferences(ops_.Reader, database.c_str(), &r);
  Check(r);
}

void TReaderLink::LoadCapabilities() const {
  QyOpResult r{};
  ops_.LoadCapabilities(ops_.Reader, &r);
  Check(r);
}

void TReaderLink::SaveCapabilities() const {
  QyOpResult r{};
  ops_.SaveCapabilities(ops_.Reader, &r);
  Check(r);
}

void TReaderLink::RegisterDatabase(const std::string& name, const std::string& location) const {
  QyOpResult r{};
  ops_.RegisterDatabase(ops_.Reader, name.c_str(), location.c_str(), &r);
  Check(r);
}

void TReaderLink::UnregisterDatabase(const std::string& name) const {
  QyOpResult r{};
  ops_.UnregisterDatabase(ops_.Reader, name.c_str(), &r);
  Check(r);
}

std::pair<std::string, std::string> TReaderLink::Login(const std::string& database) const {
  std::string text;
  QyOpResult r{};
  ops_.ReadLogin(ops_.Reader, database.c_str(), &Collect, &text, &r);
  Check(r);
  // The login arrives as user, CR LF, password: "anna\r\nsecret" gives "anna" and "secret", with
  // cut + 2 stepping over both characters. Without a line break the whole text is the user and the
  // password is empty.
  const auto cut = text.find("\r\n");
  if (cut == std::string::npos) return {text, {}};
  return {text.substr(0, cut), text.substr(cut + 2)};
}

void TReaderLink::StoreLogin(const std::string& database, const std::string& user,
                             const std::string& password) const {
  QyOpResult r{};
  ops_.StoreLogin(ops_.Reader, database.c_str(), user.c_str(), password.c_str(), &r);
  Check(r);
}

std::string TReaderLink::BrowseLocation() const {
  std::string text;
  QyOpResult r{};
  ops_.BrowseLocation(ops_.Reader, &Collect, &text, &r);
  Check(r);
  return text;
}

std::string TReaderLink::Text(int number) const {
  std::string text;
  // With no result to check, a failure cannot be raised here; the text is simply empty when
  // nothing was delivered.
  ops_.Text(number, &Collect, &text);
  return text;
}

std::string TReaderLink::Perform(const std::string& verb, const std::string& argument) const {
  // The size comes first, since the entry lies past the end of a shorter table.
  if (ops_.Size < QY_READER_OPS_PERFORM_SIZE || !ops_.Perform)
    RaiseError(Msg::InternalError, "Perform " + verb);
  std::string text;
  QyOpResult r{};
  ops_.Perform(ops_.Reader, verb.c_str(), argument.c_str(), &Collect, &text, &r);
  Check(r);
  return text;
}

namespace {

// A text the host writes into a buffer of ours, cut to fit.
std::string Chosen(const std::function<std::uint8_t(char*, std::uint32_t)>& choose) {
  // The host gets 4096 bytes. The last byte is forced to zero afterwards, so the conversion
  // through c_str() ends inside the buffer even if the host filled it completely.
  std::string buffer(4096, '\0');
  if (!choose(buffer.data(), std::uint32_t(buffer.size()))) return {};
  buffer.back() = '\0';
  return buffer.c_str();
}

// The width of the suite's progress window without its Cancel button.
constexpr std::int32_t kProgressWidth = 275;

// Whether the host's table reaches a later entry (an older host's is shorter).
bool HostHas(const QyHostUI* ui, std::size_t offset) {
  // The table must cover the whole pointer: an entry at offset 40 with 8-byte pointers needs a
  // Size of at least 48.
  return ui && ui->Size >= offset + sizeof(void*);
}

}  // namespace

std::string TReaderLink::SelectFolder(const std::string& caption, const std::string& start) const {
  if (!ui_ || !ui_->SelectFolder) return {};
  return Chosen([&](char* folder, std::uint32_t size) {
    return ui_->SelectFolder(caption.c_str(), start.c_str(), folder, size);
  });
}

std::string TReaderLink::SelectFile(const std::string& caption, const std::string& filter,
                                    const std::string& fileName) const {
  if (!HostHas(ui_, offsetof(QyHostUI, SelectFile)) || !ui_->SelectFile) return {};
  return Chosen([&](char* file, std::uint32_t size) {
    return ui_->SelectFile(caption.c_str(), filter.c_str(), fileName.c_str(), file, size);
  });
}

TLinkProgress::TLinkProgress(const TReaderLink& link, const std::string& label) : ui_(link.ui_) {
  if (!ui_ || !ui_->CreateProgress) return;
  // Nothing to cancel: the window's events are not needed.
  progress_ = ui_->CreateProgress(nullptr, nullptr);
  if (!progress_) return;
  ui_->ProgressText(progress_, QY_PROGRESS_CAPTION, "Lumidesk");
  ui_->ProgressAction(progress_, QY_PROGRESS_CAN_CANCEL, 0, kProgressWidth);
  SetLabel(label);
  // Shown last, so the window appears with its caption, width and label already in place.
  ui_->ProgressAction(progress_, QY_PROGRESS_SHOW, 0, 0);
}

TLinkProgress::~TLinkProgress() {
  if (!progress_) return;
  ui_->ProgressAction(progress_, QY_PROGRESS_DESTROY, 0, 0);
  ui_->FreeProgress(progress_);
}

void TLinkProgress::SetLabel(const std::string& label) {
  if (!progress_) return;
  ui_->ProgressText(progress_, QY_PROGRESS_LABEL, label.c_str());
  // Gives the host a chance to paint the new label while the caller's work holds the thread.
  if (ui_->ProcessPendingMessages) ui_->ProcessPendingMessages();
}

void TReaderLink::ShowError(const std::string& text) const {
  if (ui_ && ui_->MessageBox) ui_->MessageBox(text.c_str(), "", MB_OK | MB_ICONERROR);
}

bool TReaderLink::Confirm(const std::string& text) const {
  // Without a message box the answer counts as yes, so the caller goes ahead unasked.
  if (!ui_ || !ui_->MessageBox) return true;
  return ui_->MessageBox(text.c_str(), "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TReaderLink::Warn(const std::string& text) const {
  if (ui_ && ui_->MessageBox) ui_->MessageBox(text.c_str(), "", MB_OK | MB_ICONWARNING);
}

void TReaderLink::Inform(const std::string& text) const {
  if (ui_ && ui_->MessageBox) ui_->MessageBox(text.c_str(), "", MB_OK | MB_ICONINFORMATION);
}

TCompanionLanguage::TCompanionLanguage(const TReaderLink& link) {
  // The lambda keeps a reference to the link, which must therefore outlive this object. The
  // destructor resets the language to the default rather than to what was set before, so these
  // objects do not nest.
  DefaultRunContext().Language.Short = [&link](std::uint16_t number) { return link.Text(number); };
}

TCompanionLanguage::~TCompanionLanguage() { DefaultRunContext().Language = {}; }

}  // namespace qy
