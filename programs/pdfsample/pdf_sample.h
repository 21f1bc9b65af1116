// A sample PDF composed through the writer's page-composing calls: styled
// paragraphs from a style sheet, tab stops, bookmarks, an RTF file, a
// wrapping grid, shapes, annotations, destinations, one picture drawn twice
// and a form with a field of each kind.
#pragma once

#include <string>

namespace qy::pdfsample {

// Writes the sample to `pdfPath`. The style sheet, RTF file and picture it
// reads are written first into `workFolder` (made when missing).
void ComposeSample(const std::string& pdfPath, const std::string& workFolder);

}  // namespace qy::pdfsample
