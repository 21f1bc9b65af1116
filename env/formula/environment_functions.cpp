/*
 * Builds, rebuilds and hands out the function list kept on the environment.
 */
#include "env/formula/environment_functions.h"

#include "env/environment.h"
#include "env/formula/function_list.h"
#include "lib/process_state.h"

namespace qy {

void LoadEnvironmentFunctions(TEnvironment& env) {
  if (env.FunctionList) return;
  env.FunctionList = TFunctionList::Load(env.MainLibraries);
}

void ReloadEnvironmentLibraries(TEnvironment& env, const std::string& libraries) {
  env.SecondaryLibraries.Clear();
  env.MainLibraries.Retire();
  env.LoadConfiguredLibraries(libraries);
  // Without a list there is nothing to replace; a later LoadEnvironmentFunctions builds it from
  // the libraries just loaded.
  if (!env.FunctionList) return;
  // Retired rather than dropped, since formulas hold their list by a plain pointer.
  env.RetiredFunctionLists.push_back(env.FunctionList);
  env.FunctionList = TFunctionList::Load(env.MainLibraries);
}

const TFunctionList& EnvironmentFunctions() {
  const TEnvironment* env = Process().Env;
  return env && env->FunctionList ? *env->FunctionList : TFunctionList::Basic();
}

}  // namespace qy
