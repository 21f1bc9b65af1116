// QyExport: the suite's PDF writer (document, canvas, fonts and pictures,
// styles, outline and form fields).
#pragma once

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_field.h"
#include "output/pdf/pdf_filters.h"
#include "output/pdf/pdf_font.h"
#include "output/pdf/pdf_image.h"
#include "output/pdf/pdf_outline.h"
#include "output/pdf/pdf_style.h"
#include "output/pdf/pdf_types.h"
