// Closing the report's data: the rows go, and the connector library too
// when the component is asked to drop its connections (the text-file and
// memory connectors stay: their libraries hold no server connection, and
// the memory connector holds the program's tables). Closing happens on
// every path out of a run and in destructors, so it never raises: a
// failure is written to the working log.
#include "dataengine/engine/data_engine.h"
#include "env/data_connector.h"
#include "env/real_dataset.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "report/run/quillory.h"

namespace qy {

void TQuillory::Close() {
  bool waiting = false;
  try {
    TDataEngine* engine = ReportEngine();
    if (!engine) return;
    TDataConnector* connector = nullptr;
    if (TRealDataset* dataset = engine->PrimaryDataset().Real()) {
      connector = dataset->GetConnector();
      dataset->ClearMergeCursors();
    }
    engine->CloseData(false, false);
    if (WantCloseConnection() && connector && !nocase::Equal(connector->Name, "TextFile") &&
        !nocase::Equal(connector->Name, "Memory")) {
      HourGlass();
      waiting = true;
      connector->Deactivate();
      waiting = false;
      RestoreCursor();
    }
  } catch (const std::exception& e) {
    if (waiting) RestoreCursor();
    LogError(std::string("Erreur interne dans TQuillory.Close = ") + e.what());
  }
}

}  // namespace qy
