// Forbidden: the foundation reaching up into the environment.
#include "env/environment.h"
#include "platform/paths.h"
