// The engine's side of the cube view: whether the viewer's cube and chart
// pages apply, and the cube itself, kept with the memory table it indexes.
#include <algorithm>

#include "dataengine/engine/cube/hypercube.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/real_dataset.h"

namespace qy {

bool TDataEngine::CanShowCube() const {
  return Host.HasReportBuilder() && KeyCount >= 2 && !JoinedDataEngine &&
         CrosstabMode() == crNone && !BuiltOnFramework();
}

bool TDataEngine::CanShowChart() const {
  return Host.HasReportBuilder() && CrosstabMode() == crNone &&
         std::any_of(FinalGFields.begin(), FinalGFields.end(),
                     [](const TGField* f) { return f->GetTotalizable(); });
}

THypercube* TDataEngine::GetHypercube() {
  const bool hasFinal =
      (DataAccessMode == daIndirect && memTable_) || (primaryDataset_ && primaryDataset_->Real());
  if (!hasFinal || !FinalDataset().GetActive() || !CanShowCube()) return nullptr;
  if (memTable_ && memTable_->Hypercube) return memTable_->Hypercube.get();
  auto cube = std::make_unique<THypercube>(*this);  // makes the memory table in direct mode
  memTable_->Hypercube = std::move(cube);
  return memTable_->Hypercube.get();
}

}  // namespace qy
