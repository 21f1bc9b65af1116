// The foundation library: everything the suite's programs and libraries stand on.
#pragma once

#include "lib/config.h"
#include "lib/files.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/progress.h"
#include "lib/report_header.h"
#include "lib/system.h"
#include "lib/worklog.h"
