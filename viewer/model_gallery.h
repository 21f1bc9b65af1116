// The model gallery's work without widgets: a sample report of customers in
// groups, drawn once per installed visual model; page 1 of each run is kept
// as that model's thumbnail. The window (viewer/gui/model_gallery_form.h)
// shows these rows.
#pragma once

#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy {

class TEnvironment;
class TRepository;

// The sample report's text with `model` as its visual model.
std::string GallerySampleScript(const std::string& model);

// The models of report generation 4, sorted; the shared folder's too when
// asked.
std::vector<std::string> GalleryModelNames(const TEnvironment& env, bool includeShared);

struct TGalleryRow {
  std::string Model;
  page::PageDisplayList Page;  // page 1 of the sample; empty when its run failed
  bool Drawn = false;
};

// Runs the sample once per model, in order. A model whose run fails keeps an
// undrawn row; the others go on.
std::vector<TGalleryRow> DrawGalleryRows(const std::vector<std::string>& models,
                                         TRepository* repository);

// Five rows show at once; each holds a 24-pixel caption band over the
// thumbnail, whose width follows the page's aspect ratio.
struct TGalleryGeometry {
  int RowHeight = 0, ThumbnailHeight = 0, ColumnWidth = 0;
};
TGalleryGeometry GalleryGeometry(int gridClientHeight, int gridLineWidth, double aspect);

// The row of `model`; the first when it is not listed.
int GalleryRowOf(const std::vector<TGalleryRow>& rows, const std::string& model);

}  // namespace qy
