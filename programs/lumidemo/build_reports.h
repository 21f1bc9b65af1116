// Reports of each style generated from the demo database ("lumidemo build").
#pragma once

#include <string>

#include "lib/dates.h"

namespace qy {
class TEnvironment;
}

struct DemoPeriod {
  qy::TDateTime from = 0, to = 0;
};

// A style word of the command line ("list", "forms", "labels", "envelopes",
// "invoices", "assembly" or "all").
bool IsBuildStyle(const std::string& style);
// Generates the report of `style` (or of every style) into DEMO_FOLDER/out:
// its ".qnd" file, built by its first run and saved, and its PDF.
void BuildDemoReports(const std::string& demoFolder, qy::TEnvironment& env,
                      const std::string& style, const DemoPeriod& period);
