// A tiny language library for the binding tests.
#include <cstring>
#include <map>
#include <string>

#include "support/lang/qylang_abi.h"

namespace {
// Built on the first call and kept from then on. Besides plain and accented texts, some entries
// carry "//", "||" or ";" inside them.
const std::map<uint16_t, std::string>& Texts() {
  static const std::map<uint16_t, std::string> texts = {{0, "xx"},
                                                        {5, "Ouverture impossible"},
                                                        {139, "Erreur n°"},
                                                        {42, "Premier//Second"},
                                                        {43, "Fin//"},
                                                        {44, "Un||Deux"},
                                                        {600, "Titre;Bulle"},
                                                        {601, "Fichier;Ouvre;16463"},
                                                        {602, "A;B;C;D"},
                                                        {900, "fr;Français"},
                                                        {901, "xx;Testois"},
                                                        {3718, "Arrêter"}};
  return texts;
}
// An unknown number gives an empty string. strncpy pads with zeros up to size - 1, so the caller
// must own all size bytes, not just room for the text.
void Copy(uint16_t number, char* out, std::size_t size) {
  const auto it = Texts().find(number);
  const std::string text = it == Texts().end() ? std::string() : it->second;
  std::strncpy(out, text.c_str(), size - 1);
  // strncpy writes no terminator when the text has size - 1 bytes or more.
  out[size - 1] = '\0';
}
}  // namespace

// C linkage and default visibility export the plain name, so it can be looked up in the built
// library.
extern "C" __attribute__((visibility("default"))) void LangStr(uint16_t number, char* text) {
  Copy(number, text, QYLANG_SHORT_TEXT_BYTES);
}
extern "C" __attribute__((visibility("default"))) void GetLangLongString(uint16_t number,
                                                                         char* buffer) {
  Copy(number, buffer, QYLANG_LONG_TEXT_BYTES);
}
#ifndef FAKE_LANG_INCOMPLETE
// Absent, like the two functions after it, when FAKE_LANG_INCOMPLETE is defined; the same source
// then builds a library without these symbols. The result needs room for seven bytes.
extern "C" __attribute__((visibility("default"))) int AmountInWords(const char*, const char*,
                                                                    uint8_t, long double,
                                                                    char* result, int32_t) {
  std::strcpy(result, "amount");
  return 0;
}
extern "C" __attribute__((visibility("default"))) int Adv_MD5Hash(const void*, uint64_t,
                                                                  unsigned char*) {
  return 0;
}
extern "C" __attribute__((visibility("default"))) int Adv_EncodeAscii85Group(unsigned char* b) {
  // Replaces the group in place with a one-character string, whatever it held.
  b[0] = 'z';
  b[1] = 0;
  return 0;
}
#endif
