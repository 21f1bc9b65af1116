// The report wizard as the designer's main window runs it: File New's
// wizard on a new report, Data Wizard's on a copy of the open one. The
// wizard's first page lists the Live favourites' folders with their
// connections. The protection dialog comes from the same tools.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datatools/wizard_rules.h"

class QWidget;

namespace qy {

class TDataEngine;
class TDesignReport;
class TDocument;
class TMainForm;
class TRepository;

class TMainWizardHost : public TWizardHost {
 public:
  explicit TMainWizardHost(TMainForm& main) : main_(main) {}
  // The Live root, then its folders depth first, each with the connection
  // of its connection folder.
  std::vector<TWizardFolder> FavoriteFolders() const override;
  // A folder's path is found with or without its closing "/".
  std::string FindFavoriteByPath(const std::string& path) const override;
  // The main window's training link.
  bool TrainingActive() const override;
  bool SendTrainingEvent(int event, const std::vector<std::string>& lines) override;
  void StopTraining() override;
  // The chart viewer, modal over the wizard, on the report's rows.
  void ShowChart(TDesignReport& report) override;

 private:
  TMainForm& main_;
};

// The chart viewer on the report's rows in a modal window over `parent`,
// as the wizard's Show chart opens it: 12157's refusal on a cross-tab is the
// wizard's, 1283 raises when the data cannot be charted.
void ShowChartWindow(TDesignReport& report, QWidget* parent);

// The data view on the report's rows in a modal window over `parent`, as
// the wizard's Show data opens it (TDesignReport::ShowData): the
// wizard and query buttons hidden, closed by its Close button.
void ShowDataWindow(TDesignReport& report, TDataEngine& engine, QWidget* parent);

// Runs the wizard modally over the main window on `report` from
// `startPage`; true on OK.
bool RunMainWindowWizard(TMainForm& main, TDesignReport& report, int startPage, bool isNew);

// The protection dialog over the main window on a report's document; true
// on OK.
bool ProtectWithDialog(TMainForm& main, TDocument& document);
// The save-view dialog over the main window on the report's query.
void SaveViewWithDialog(TMainForm& main, TDesignReport& report);
// The save-to-warehouse dialog over the main window, listing the data
// warehouse's tables; true on OK with the table and description chosen.
bool NameWarehouseTableWithDialog(TMainForm& main, TRepository* repository, std::string& table,
                                  std::string& description);
// The new-model dialog over the main window, on the environment's models:
// the new model's file, none on Cancel.
std::optional<std::string> CreateModelWithDialog(TMainForm& main);

}  // namespace qy
