// The numbered texts of a language compiled into a program that carries them
// without a language library (CMake: qylang_add_compiled_texts), given as
// the library's LangStr and GetLangLongString give them.
#pragma once

#include <cstdint>
#include <string>

namespace qy::lang {

// The text of `number` cut to 253 characters; empty when it has none.
std::string CompiledShortText(std::uint16_t number);
// The text of `number` cut to 1023 characters; empty when it has none.
std::string CompiledLongText(std::uint16_t number);

}  // namespace qy::lang
