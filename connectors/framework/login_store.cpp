#include "connectors/framework/login_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "connectors/framework/line_lists.h"
#include "lib/messages.h"
#include "platform/atomic_file.h"
#include "platform/special_folders.h"

namespace qy {

namespace {

constexpr const char* kLoginFile = "logins";
constexpr const char* kKeyFile = "logins.key";

// Opens a file of the login folder that must belong to the user alone.
int OpenPrivate(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    RaiseError(Msg::InternalError, "Login file is readable by others: " + path);
  }
  return fd;
}

void InitSodium() {
  if (sodium_init() < 0) RaiseError(Msg::InternalError, "sodium_init");
}

// The user's key, made on first use.
std::string LoginKey() {
  InitSodium();
  const std::string path = LoginStoreFolder() + "/" + kKeyFile;
  int fd = OpenPrivate(path, O_RDONLY);
  if (fd >= 0) {
    std::string key = ReadToEnd(fd).value_or(std::string());
    ::close(fd);
    if (key.size() == crypto_secretbox_KEYBYTES) return key;
    RaiseError(Msg::InternalError, "Bad login key file: " + path);
  }
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  // The key is written whole under a temporary name and then linked into
  // place, so a program starting at the same moment never reads a partial key.
  std::string temp = path + ".XXXXXX";
  fd = ::mkstemp(temp.data());
  if (fd < 0) RaiseError(Msg::CantWriteRegistry, path);
  const bool written = WriteAll(fd, key) && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temp.c_str());
  if (linked) return key;
  if (!written || linkError != EEXIST) RaiseError(Msg::CantWriteRegistry, path);
  // Made by another program meanwhile: use its key.
  fd = OpenPrivate(path, O_RDONLY);
  if (fd < 0) RaiseError(Msg::CantCreateConfigKey, path);
  key = ReadToEnd(fd).value_or(std::string());
  ::close(fd);
  if (key.size() != crypto_secretbox_KEYBYTES)
    RaiseError(Msg::InternalError, "Bad login key file: " + path);
  return key;
}

std::string Hex(const std::string& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                 bytes.size());
  out.pop_back();
  return out;
}

std::string Unhex(const std::string& hex) {
  std::string out(hex.size() / 2, '\0');
  std::size_t len = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.c_str(),
                     hex.size(), nullptr, &len, nullptr) != 0)
    return {};
  out.resize(len);
  return out;
}

std::string Encrypt(const std::string& key, const std::string& plain) {
  std::string nonce(crypto_secretbox_NONCEBYTES, '\0');
  randombytes_buf(nonce.data(), nonce.size());
  std::string box(plain.size() + crypto_secretbox_MACBYTES, '\0');
  crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        reinterpret_cast<const unsigned char*>(nonce.data()),
                        reinterpret_cast<const unsigned char*>(key.data()));
  return Hex(nonce + box);
}

bool Decrypt(const std::string& key, const std::string& hex, std::string& plain) {
  const std::string data = Unhex(hex);
  if (data.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return false;
  const std::string nonce = data.substr(0, crypto_secretbox_NONCEBYTES);
  const std::string box = data.substr(crypto_secretbox_NONCEBYTES);
  plain.assign(box.size() - crypto_secretbox_MACBYTES, '\0');
  return crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                    reinterpret_cast<const unsigned char*>(box.data()), box.size(),
                                    reinterpret_cast<const unsigned char*>(nonce.data()),
                                    reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Entry name of one database: connector and database, ignoring case.
std::string EntryName(const std::string& connector, const std::string& database) {
  std::string name = connector + "\\" + database;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The entry name is hex-coded so that no database name can break a line.
  return Hex(name);
}

}  // namespace

std::string LoginStoreFolder() {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say: it would put
  // the passwords and their key under whatever folder is current.
  const std::string base = special::ConfigHome();
  ::mkdir(base.c_str(), 0700);
  const std::string folder = base + "/lumidesk";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    RaiseError(Msg::CantCreateConfigKey, folder);
  return folder;
}

void StoreLoginPassword(const std::string& connector, const std::string& database,
                        const std::string& password) {
  const std::string path = LoginStoreFolder() + "/" + kLoginFile;
  const std::string entry = EntryName(connector, database);
  const std::string key = password.empty() ? std::string() : LoginKey();
  // Made (or checked) private first: the update below keeps the file's mode.
  const int fd = OpenPrivate(path, O_RDWR | O_CREAT);
  if (fd < 0) RaiseError(Msg::CantCreateConfigKey, path);
  ::close(fd);
  // Replaced whole through a rename, never emptied and rewritten in place:
  // a program killed while saving leaves the previous logins.
  const bool ok = UpdateFileAtomically(path, [&](std::string& text) {
    TLines lines = SplitLines(text);
    if (password.empty() && IndexOfName(lines, entry) < 0) return false;
    SetValue(lines, entry, password.empty() ? std::string() : Encrypt(key, password));
    text = JoinLines(lines);
    return true;
  });
  if (!ok) RaiseError(Msg::CantWriteRegistry, path);
}

std::string StoredLoginPassword(const std::string& connector, const std::string& database) {
  const std::string path = LoginStoreFolder() + "/" + kLoginFile;
  const int fd = OpenPrivate(path, O_RDONLY);
  if (fd < 0) return {};
  ::flock(fd, LOCK_SH);
  const TLines lines = SplitLines(ReadToEnd(fd).value_or(std::string()));
  ::close(fd);
  const std::string hex = ValueOf(lines, EntryName(connector, database));
  if (hex.empty()) return {};
  std::string plain;
  if (!Decrypt(LoginKey(), hex, plain)) return {};
  return plain;
}

void ReadStoredLogin(const std::string& connector, const std::string& database,
                     const std::string& loginValue, std::string& user, std::string& password,
                     const std::function<std::string(const std::string&)>& legacyDecoder) {
  const auto comma = loginValue.find(',');
  user = loginValue.substr(0, comma);
  const std::string scrambled = comma == std::string::npos ? "" : loginValue.substr(comma + 1);
  if (!scrambled.empty() && legacyDecoder) password = legacyDecoder(scrambled);
  else password = StoredLoginPassword(connector, database);
}

}  // namespace qy
