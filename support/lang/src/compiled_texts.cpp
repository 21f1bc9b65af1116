/*
 * Looks a number up in the compiled table and returns its text as a string cut by characters, not
 * bytes.
 */
#include "support/lang/compiled_texts.h"

#include "platform/utf8.h"
#include "support/lang/src/text_table.h"

namespace qy::lang {

std::string CompiledShortText(std::uint16_t number) {
  return utf8::Left(FindText(number), kShortTextChars);
}

std::string CompiledLongText(std::uint16_t number) {
  return utf8::Left(FindText(number), kLongTextChars);
}

}  // namespace qy::lang
