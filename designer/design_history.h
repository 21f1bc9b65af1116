// What the design view asks of the report's undo history: each commit
// writes the whole report as a new state; undo and redo restore a state
// and move the states between the two lists. The design report keeps the
// lists; the view reaches them through this interface.
#pragma once

#include <string>

namespace qy::design {

class TDesignHistory {
 public:
  virtual ~TDesignHistory() = default;
  virtual void SaveUndo(const std::string& description) = 0;
  // Restores undo state n + 1 (n = 0: one step back) / redo state n.
  virtual void Undo(int n) = 0;
  virtual void Redo(int n) = 0;
  virtual int UndoCount() const = 0;
  virtual int RedoCount() const = 0;
  virtual std::string UndoDescription(int index) const = 0;
  virtual std::string RedoDescription(int index) const = 0;
};

}  // namespace qy::design
