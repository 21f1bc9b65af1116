// Draws a page display list with cairo: page images, the preview's pixels
// and print rasters all come from here, so they agree. Text is drawn with
// the font file the font service chose, each glyph at its recorded advance.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "output/page/display_list.h"
#include "platform/picture/picture.h"

namespace qy::page {

// Draws the page on `cr`, one page pixel being `scale` units of `cr`.
void RenderPage(const PageDisplayList& page, cairo_t* cr, double scale = 1.0);

// The page on white, at `scale` pixels per page pixel. Throws
// std::runtime_error for a picture of more than 2^28 pixels.
Picture RenderPageToPicture(const PageDisplayList& page, double scale = 1.0);

// Page images; throw std::runtime_error when the file cannot be written.
void SavePageAsPng(const PageDisplayList& page, const std::string& path, double scale = 1.0);
void SavePageAsJpeg(const PageDisplayList& page, const std::string& path, int quality,
                    double scale = 1.0);

// Pages as a PDF or PostScript document for printing, each page its own size.
void WritePagesToPdf(const std::vector<const PageDisplayList*>& pages, const std::string& path);
void WritePagesToPostScript(const std::vector<const PageDisplayList*>& pages,
                            const std::string& path);

}  // namespace qy::page
