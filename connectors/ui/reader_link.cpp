#include "connectors/ui/reader_link.h"

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

void Collect(void* data, const char* text) {
  if (text) static_cast<std::string*>(data)->append(text);
}

// Raises the connector's failure as this library's numbered error.
void Check(const QyOpResult& result) {
  if (result.Status != 0) RaiseError(result.Message, result.Detail);
}

}  // namespace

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
  ops_.Text(number, &Collect, &text);
  return text;
}

std::string TReaderLink::Perform(const std::string& verb, const std::string& argument) const {
  if (ops_.Size < QY_READER_OPS_PERFORM_SIZE || !ops_.Perform)
    RaiseError(Msg::InternalError, "Perform " + verb);
  std::string text;
  QyOpResult r{};
  ops_.Perform(ops_.Reader, verb.c_str(), argument.c_str(), &Collect, &text, &r);
  Check(r);
  return text;
}

void TReaderLink::ShowError(const std::string& text) const {
  if (ui_ && ui_->MessageBox) ui_->MessageBox(text.c_str(), "", MB_OK | MB_ICONERROR);
}

bool TReaderLink::Confirm(const std::string& text) const {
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
  DefaultRunContext().Language.Short = [&link](std::uint16_t number) { return link.Text(number); };
}

TCompanionLanguage::~TCompanionLanguage() { DefaultRunContext().Language = {}; }

}  // namespace qy
