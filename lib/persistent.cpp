/*
 * Gives scripted objects their default hooks and two ways to be filled: LoadFromScript reads a
 * script into the object, and AssignWithOption copies another object by saving it to a memory
 * script and loading that.
 */
#include "lib/persistent.h"

#include "lib/messages.h"
#include "lib/script.h"

namespace qy {

bool TQyPersistent::AnalyseScriptParam(TScript&) { return false; }
void TQyPersistent::BeginLoad(TScript&) {}
void TQyPersistent::EndLoad(TScript&, bool&) {}
TQyPersistent* TQyPersistent::InitChild(TScript&) { return nullptr; }
void TQyPersistent::Validate(TScript&) { Validated = true; }
void TQyPersistent::Assign(const TQyPersistent& source) { AssignWithOption(&source, 0); }
void TQyPersistent::SaveToScript(TScript&) const {}
void TQyPersistent::FreeChild(TQyPersistent*) {
  RaiseError(Msg::InternalError, "TQyPersistent.FreeChild");
}

void TQyPersistent::LoadFromScript(TScript& script) {
  BeginLoad(script);
  script.Load(this, true);
  script.SetBof();
}

void TQyPersistent::AssignWithOption(const TQyPersistent* source, std::int32_t option) {
  // A null source leaves the object as it is.
  if (!source) return;
  TMemScript copy(smCreate);
  copy.FullCopy = true;
  copy.Option = option;
  // Only what the source's SaveToScript writes is copied; the base version writes nothing.
  source->SaveToScript(copy);
  copy.SetStart(1);  // the first line would create the object, which exists already
  LoadFromScript(copy);
}

}  // namespace qy
