// Small text, list and value routines shared by the whole suite. Texts are
// UTF-8; positions, lengths and "characters" count code points. A character
// argument is a one-character text.
#pragma once

#include "lib/datatypes.h"
#include "lib/strings/characters.h"
#include "lib/strings/libraries.h"
#include "lib/strings/lists.h"
#include "lib/strings/text_routines.h"
#include "lib/strings/waiting.h"
#include "platform/text.h"
