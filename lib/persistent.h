// The base of every object that loads itself from a script and writes itself
// to one (lib/script.h).
#pragma once

#include <cstdint>

namespace qy {

class TScript;

class TQyPersistent {
 public:
  virtual ~TQyPersistent() = default;

  bool Validated = false;

  // Reads the current parameter when it belongs to this object.
  virtual bool AnalyseScriptParam(TScript& script);
  // Called on the root before a load, and on each child once pushed.
  virtual void BeginLoad(TScript& script);
  // Called when the object leaves the stack; setting `discard` makes the
  // script free it (through its parent's FreeChild).
  virtual void EndLoad(TScript& script, bool& discard);
  // When the current parameter introduces a child: creates it, attaches it to
  // this object (which owns it) and returns it.
  virtual TQyPersistent* InitChild(TScript& script);
  // Called once the object has received its own parameters.
  virtual void Validate(TScript& script);
  virtual void Assign(const TQyPersistent& source);
  // Writes the object's parameters and its children.
  virtual void SaveToScript(TScript& script) const;
  // Detaches a child that InitChild attached, and frees it. Every class whose
  // children may ask to be discarded overrides it; the base raises 2.
  virtual void FreeChild(TQyPersistent* child);

  void LoadFromScript(TScript& script);
  // Copies `source` through a memory script written with FullCopy.
  void AssignWithOption(const TQyPersistent* source, std::int32_t option);
  void UnValidate() { Validated = false; }
};

}  // namespace qy
