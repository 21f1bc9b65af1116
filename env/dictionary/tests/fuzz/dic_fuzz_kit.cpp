/*
 * Writes a text as two dictionary files, loads them into a fresh repository and then writes back
 * whatever was read. DicFuzzSetUp must run first, because LoadDicText works with the folder and
 * the environment kept in the shared state. A load may fail only with a numbered ECorvalenError;
 * another standard exception aborts the process, which is how a fault becomes visible to the
 * fuzzer and to the corpus test.
 */
#include "env/dictionary/tests/fuzz/dic_fuzz_kit.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"

namespace qy::testing {

namespace {

struct DicFuzzState {
  std::string folder;
  std::unique_ptr<TEnvironment> env;
};

DicFuzzState& State() {
  static DicFuzzState state;  // one harness per fuzzing process
  return state;
}

int Refusal(const std::exception& e) {
  const auto* error = dynamic_cast<const ECorvalenError*>(&e);
  if (!error || error->Number() <= 0) std::abort();  // anything else is a fault
  return error->Number();
}

}  // namespace

void DicFuzzSetUp(const std::string& folder) {
  DicFuzzState& state = State();
  state.folder = folder;
  std::filesystem::create_directories(folder + "/Dic");
  ProcessSetup().qyFatalErrorsEnabled = false;
  CurrentRun().qyMuteMode = true;
  state.env = std::make_unique<TEnvironment>();
  state.env->SetPath(folder);
  ProcessSetup().Env = state.env.get();
}

int LoadDicText(const std::string& text) {
  DicFuzzState& state = State();
  // The same text serves as both files, so one input exercises the global load and the database
  // load.
  std::ofstream(state.folder + "/Dic/Fuzz.dic", std::ios::binary) << text;
  std::ofstream(state.folder + "/Dic/_Global.dic", std::ios::binary) << text;
  // A new repository for each input keeps objects read from one text from affecting the next; only
  // the environment is reused.
  TRepository repository(*state.env);
  int result = 0;
  try {
    repository.Open();  // no connectors here: the temporary database is refused
  } catch (const std::exception& e) {
    Refusal(e);
  }
  if (!repository.Active()) return 2;
  try {
    // A database without connector: its synchronisation fails and is kept aside.
    auto* database = new TMetaDatabase("Fuzz", repository.Root->Databases);
    database->Dictionary = database->InitialDictionary =
        repository.LoadDictionary("Fuzz", "", nullptr);
    TRepositoryFlagScope loading(&repository, RepLoading);
    repository.LoadDictionary("Fuzz", "", database);
    database->AssignLinkedObjects();
  } catch (const std::exception& e) {
    result = Refusal(e);
  }
  // Whatever was read can be written again.
  try {
    // This runs after a refused load too, so half-read trees must be writable as well.
    for (const auto& dictionary : repository.Dictionaries) {
      TMemScript script(smCreate);
      // SaveToScript finds the dictionary being written, and with it the Ancestor line, through
      // this context.
      script.Context = dictionary.get();
      repository.Root->SaveToScript(script);
    }
  } catch (const std::exception& e) {
    // A numbered error while writing is accepted and leaves the result of the load unchanged.
    Refusal(e);
  }
  return result;
}

}  // namespace qy::testing
