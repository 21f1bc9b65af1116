// "lumidemo wizard FILE.qnd": the report wizard on a report of the demo.
#pragma once

#include <string>

// Opens the wizard on FILE (a new report there when it does not exist) over
// the demo's text-file database, its dictionary joins and a favourites
// folder bound to it, and saves the report on OK. Returns the exit code.
int RunDemoWizard(const std::string& demoFolder, const std::string& reportFile, int& argc,
                  char** argv);
