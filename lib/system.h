// System routines: screen sizes in design units, the registry as the suite
// opens and copies it, special folders, names and facts of this computer,
// the free-resources guard, the programs that open internet links and the
// copy-data messages by which the suite's programs hand each other lines.
#pragma once

#include "lib/system/copydata.h"
#include "lib/system/facts.h"
#include "lib/system/internet.h"
#include "lib/system/registry.h"
#include "lib/system/screen.h"
