// The function list of the program's environment: the built-in functions and
// those of the add-in libraries the environment loaded at start-up. It is
// built once, after TProgramEnvironment (env/startup.h) has set the
// environment up, by the program start:
//
//   TProgramEnvironment env;
//   LoadEnvironmentFunctions(*env);
//
// and kept on the environment (TEnvironment::FunctionList) until the
// environment goes, before its libraries are unloaded. Built here rather
// than in the environment's set-up because the formula language is built on
// the environment, not the other way round.
#pragma once

#include <string>

namespace qy {

class TEnvironment;
class TFunctionList;

// Builds the list from the environment's main libraries, unless it is built
// already (formulas may hold it). Raises the library's error for a failing
// count or definition, and 1065 for a malformed definition.
void LoadEnvironmentFunctions(TEnvironment& env);

// The configuration's libraries changed to `libraries` (";"-separated): the
// environment's two lists are emptied and loaded again, and a function list
// built already is built again over them. Formulas compiled before keep the
// old list, whose libraries stay mapped until the environment goes.
void ReloadEnvironmentLibraries(TEnvironment& env, const std::string& libraries);

// The list formulas use by default: that of the environment in force once
// built, else the built-in functions.
const TFunctionList& EnvironmentFunctions();

}  // namespace qy
