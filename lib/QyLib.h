// The foundation library: everything the suite's programs and libraries stand on.
#pragma once

#include "lib/conversions.h"
#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/formats.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/periods.h"
#include "lib/progress.h"
#include "lib/records.h"
#include "lib/strings.h"
#include "lib/worklog.h"
