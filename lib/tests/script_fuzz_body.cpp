/*
 * Turns arbitrary bytes into a script file and loads it twice, first without an error list and
 * then with one, saving each loaded tree again. ECorvalenError is swallowed; another exception
 * type escapes to the caller.
 */
#include "lib/tests/script_fuzz_body.h"

#include <fstream>

#include "lib/file_script.h"
#include "lib/messages.h"
#include "lib/tests/script_test_tree.h"

namespace qy::testing {

void FuzzScriptReader(const std::uint8_t* data, std::size_t size, const std::string& scratchFile) {
  {
    // The inner block closes the stream, so the bytes are flushed before the script opens the
    // file.
    std::ofstream out(scratchFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TLangManager languages;
  languages.AddLanguage("fr", "Français");
  TScriptErrorList errors;
  for (bool withErrorList : {false, true}) {
    TestNode root(&languages, 0);
    try {
      TFileScript script(scratchFile, smRead);
      if (withErrorList) script.ErrorList = &errors;
      script.Open();
      root.LoadFromScript(script);
      // What was read must write back.
      TMemScript copy(smCreate);
      root.SaveToScript(copy);
    } catch (const ECorvalenError&) {
    }
  }
}

}  // namespace qy::testing
