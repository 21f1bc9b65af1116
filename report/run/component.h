// Owner-based destruction, as report components need it: a component is
// created with an owner, which frees it (after the components created later)
// when the owner goes; a component freed earlier leaves its owner's list.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }

  std::string Name;
  // The component state of a development environment's designer.
  bool Designing = false;
  bool Reading = false;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

class TQuillory;

// A component that connects a report to its databases itself: it is found
// by name among the report owner's components and hands in its connection
// lines ("__QyConnect_..." for every database).
class TLocalConnectorComponent : public TComponent {
 public:
  using TComponent::TComponent;
  virtual void AttachReport(TQuillory& report) = 0;
};

}  // namespace qy
