// The keys of the preview window's page entry as its rules name them
// (preview_rules.h), from Qt's key codes; shared by the windows that have
// a page entry.
#pragma once

#include <QtCore/qnamespace.h>

#include "viewer/gui/preview_rules.h"

namespace qy::preview {

inline EntryKey EntryKeyOf(int key) {
  switch (key) {
    case Qt::Key_PageUp: return EntryKey::PageUp;
    case Qt::Key_PageDown: return EntryKey::PageDown;
    case Qt::Key_Home: return EntryKey::Home;
    case Qt::Key_End: return EntryKey::End;
    case Qt::Key_Up: return EntryKey::Up;
    case Qt::Key_Down: return EntryKey::Down;
    case Qt::Key_Left: return EntryKey::Left;
    case Qt::Key_Right: return EntryKey::Right;
    default: return EntryKey::Other;
  }
}

}  // namespace qy::preview
