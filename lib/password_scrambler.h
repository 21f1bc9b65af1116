// The suite's reversible password scrambler (EPW, DPW) of older files: the
// web server's user tables and the database logins once kept in the shared
// configuration. New values are never scrambled: logins are hashed and
// database passwords go to the user's own login file; the scrambler only
// reads old values back so they move at their next save.
//
// Texts are bytes of codes 32..255; a guard computed from the text's length
// (PasswordGuard) must come with it: another raises 2 with "EPW" or "DPW".
// EPW raises 2 above 127 characters and 43 for a character below 32; its
// result (twice as long) holds no "," (written as character 31) and no blank
// or control character at either end. DPW raises 2 for an odd length and
// gives back the plain text.
#pragma once

#include <cstddef>
#include <string>

namespace qy {

int PasswordGuard(std::size_t length);
std::string EPW(const std::string& plain, int guard);
std::string DPW(const std::string& scrambled, int guard);

// A password an older version kept scrambled in a configuration value: the
// scrambled text was made of Windows-1252 characters, which reach us as
// UTF-8; the password comes back in UTF-8. Raises as DPW does, and 2 ("DPW")
// for a character Windows-1252 does not have.
std::string UnscrambleStoredPassword(const std::string& stored);

}  // namespace qy
