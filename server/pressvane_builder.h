// The builder of the ad-hoc query's list report "_Query": it reads the
// choices of the query pages (a context's params), prepares a component over
// the chosen view with the filter and sort they make, and lays the report
// out when the run starts: group header, column header and detail, subtotal
// and total footers, the columns sized on the first rows and fitted to the
// page. A context keeps its builder from run to run; each run has a
// component of its own, whose data opens with the filter and sort.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "report/model/custom_builder.h"
#include "server/query_rules.h"

namespace qy {
class TQuillory;
class TRepository;
}  // namespace qy

namespace qy::web {

// One field of the view with its choices and what the layout needs of its
// dictionary field.
struct TBuilderSField : TQueryField {
  std::string Format;
  std::uint8_t Alignment = 0;  // the dictionary field's (left, right, centre)
};

// How many of the visible fields, from the first, a row keeps on the page
// (the last one kept is `kept` - 1), and the share of its width each string
// field among them keeps. The most fields whose string fields keep at least
// half their width; when none, one field whatever it needs. Fields that
// need more room than `available` without any string field are all kept.
struct TColumnFit {
  int kept = 0;
  long double factor = 1;
};
// The factor of the fields 0..n of `widths` (`strings`: true for string
// fields): 1 when they fit or hold no string field, else 1 − (sum −
// available) / (width of the string fields).
long double QueryWidthFactor(const std::vector<std::int32_t>& widths,
                             const std::vector<bool>& strings, std::int32_t available, int n);
TColumnFit FitQueryColumns(const std::vector<std::int32_t>& widths,
                           const std::vector<bool>& strings, std::int32_t available);

// The "Sql" lines of the query report's DATA section for a view's SQL: one
// a line of the view's (an item holding line breaks gives several), so the
// statement read back has the view's lines and a "--" comment ends with its
// own.
std::string QueryScriptSql(const std::vector<std::string>& sql);

// What a run's layout needs of the choices, kept by the run's start event.
struct TQueryLayout {
  std::vector<TBuilderSField> Fields;
  int Group = -1;  // the group field's index, or -1
  bool HasTotals = false;
  std::string Model;  // the visual model ("" : none)
};

class TPressvaneBuilder : public TCustomBuilder {
 public:
  explicit TPressvaneBuilder(TRepository& repository);

  // The component of one run of "_Query" with the choices `params` (a copy
  // of the context's): its report prepared by BuildReport, its layout built
  // by the run's start event. `folder` receives the report's file.
  std::unique_ptr<TQuillory> MakeComponent(const TFields& params, const std::string& folder);

  // ----- TCustomBuilder: the attached component (`Report`) prepared from
  // the choices given by SetChoices.
  void SetChoices(const TFields& params) { params_ = params; }
  void BuildReport() override;
  bool CanBuildReport() const override { return true; }

  // The run's start event: the blocks of the report the run holds, then
  // the columns sized on its first rows (the data is open).
  static void BuildLayout(TQuillory& report, const TQueryLayout& layout);

 private:
  void PrepareQuery();
  std::string SortText() const;

  TRepository& repository_;
  TFields params_;
  std::mutex lock_;  // runs of one context may start together
  TQueryLayout layout_;
  int sort_ = -1;
  std::string connector_, database_, viewName_, viewTitle_, viewSql_, folder_;
  // The conditions of the fields with an operator (constants as the view's
  // connector writes them); the filter, sort and query the data was last
  // prepared with.
  std::string filter_, lastFilter_, lastSort_, lastSql_;
};

}  // namespace qy::web
