// Passwords of stored database logins. They never go into the shared
// configuration: each user keeps them in a file of his own configuration
// folder that only he can read (mode 0600), encrypted with a key file of the
// same folder and mode. The shared configuration keeps "Login" as the user
// name and a comma.
#pragma once

#include <functional>
#include <string>

namespace qy {

// The folder of the login files: $XDG_CONFIG_HOME/lumidesk (else, and when
// that is not an absolute path, ~/.config/lumidesk), created with mode 0700.
std::string LoginStoreFolder();

// Stores the password of a connector's database; an empty password removes it.
void StoreLoginPassword(const std::string& connector, const std::string& database,
                        const std::string& password);
// The stored password, empty when none.
std::string StoredLoginPassword(const std::string& connector, const std::string& database);

// Reads a "Login" preference into user and password. A second part written by
// an older version (the password scrambled in the shared configuration) is
// still read, through `legacyDecoder` (scrambled text -> password); without a
// decoder, or without a second part, the password comes from the login file.
void ReadStoredLogin(const std::string& connector, const std::string& database,
                     const std::string& loginValue, std::string& user, std::string& password,
                     const std::function<std::string(const std::string&)>& legacyDecoder = {});

}  // namespace qy
