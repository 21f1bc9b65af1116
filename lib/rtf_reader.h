// Reading RTF into a rich document: the subset memo fields are written in.
// Kept: the font and colour tables; bold, italic, underline, strike-out, font,
// size and colour of characters; paragraph alignment, indents, spacing and
// tab stops (\txN, \tbN: all taken as left stops); paragraph ends, line
// breaks and tabs; \'hh escapes and 8-bit text in the code page of their
// font (\fcharsetN, \cpgN) or of the document (\ansicpgN; Windows-1252 when
// none is named), \uN characters and the usual named characters (quotes,
// dashes, bullets).
// Skipped: pictures, objects, headers and footers, style sheets, document
// information, field instructions and every "\*" destination. Anything else
// unknown is ignored; no input makes reading fail.
#pragma once

#include <string_view>

#include "lib/rich_text.h"

namespace qy::rich {

// Whether the text is RTF (it starts with "{\rtf", blanks before it allowed).
bool IsRtf(std::string_view text);

// The document an RTF text gives. Characters without a font of their own take
// `defaultFont` (the RTF default size is 12 points).
TRichDocument ReadRtf(std::string_view rtf, const TRichFont& defaultFont = {});

}  // namespace qy::rich
