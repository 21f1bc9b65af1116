/*
 * Turns a loaded memo into measured heights and printed pages. The three loaders end in
 * LoadFromText, which replaces the whole document, taking DefaultFont as it stands then.
 * TextHeight and Print first write the Params values into the stored text, then hand it to
 * LayoutRichText, so character positions count in the replaced text.
 */
#include "lib/rich_edit.h"

#include <iterator>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/rtf_reader.h"
#include "platform/fd.h"
#include "platform/utf8.h"

namespace qy::rich {

void TQyRichEdit::LoadFromText(std::string_view text) {
  if (IsRtf(text)) {
    doc_ = ReadRtf(text, DefaultFont);
    return;
  }
  doc_ = TRichDocument(DefaultFont);
  doc_.Append(utf8::FromExternal(text), DefaultFont);
  // The last line's end closes it; it starts no paragraph.
  doc_.DropFinalParagraphEnd();
}

void TQyRichEdit::LoadFromStream(std::istream& in) {
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LoadFromText(text);
}

void TQyRichEdit::LoadFromFile(const std::string& path) {
  CheckFileExists(path);
  const auto text = ReadWholeFile(path);
  if (!text) RaiseError(Msg::FileNotFound, path);
  LoadFromText(*text);
}

void TQyRichEdit::ReplaceParams() {
  for (const std::string& line : Params) {
    const std::size_t eq = line.find('=');
    // The first "=" splits the line, so "Note=a=b" puts "a=b" in place of "{Note}". A later line
    // also finds placeholders that an earlier value brought in.
    if (eq != std::string::npos) ReplaceParam(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TQyRichEdit::ReplaceParam(const std::string& name, const std::string& value) {
  std::u32string pattern = U"{";
  for (std::size_t i = 0; i < name.size();) pattern.push_back(utf8::Next(name, i));
  pattern.push_back(U'}');
  for (std::size_t at = doc_.FindNoCase(pattern, 0); at != std::u32string::npos;
       at = doc_.FindNoCase(pattern, at)) {
    at = doc_.Replace(at, pattern.size(), value);
  }
}

std::int32_t TQyRichEdit::TextHeight(int ppiX, int ppiY, std::int32_t width, std::int32_t height,
                                     std::int32_t firstChar) {
  ReplaceParams();
  // An empty text answers 0 before the position is checked; otherwise a position equal to the
  // length still passes.
  if (doc_.Empty()) return 0;
  if (firstChar < 0 || static_cast<std::size_t>(firstChar) > doc_.Length())
    RaiseError(Msg::InternalError, "TQyRichEdit.TextHeight");
  const TRichLayout layout =
      LayoutRichText(doc_, ppiX, ppiY, width, height, static_cast<std::size_t>(firstChar));
  // Both tests are needed: the layout takes its first line even when too tall, so a single
  // 16-pixel line in a height of 10 reaches the text's end, yet must answer -1.
  if (layout.Next < doc_.Length() || layout.Height > height) return -1;
  return layout.Height;
}

std::int32_t TQyRichEdit::Print(TRichTextSurface* surface, int ppiX, int ppiY, const TRichBox& rect,
                                std::int32_t& firstChar, bool render) {
  ReplaceParams();
  if (firstChar < 0 || static_cast<std::size_t>(firstChar) > doc_.Length())
    RaiseError(Msg::InternalError, "TQyRichEdit.Print");
  const TRichLayout layout = LayoutRichText(doc_, ppiX, ppiY, rect.Width(), rect.Height(),
                                            static_cast<std::size_t>(firstChar));
  if (render && surface) {
    for (const TRichLine& line : layout.Lines) {
      // Only a line taller than the room left is cut.
      const bool overflows = line.Top + line.Height > rect.Height();
      for (const TRichPiece& piece : line.Pieces)
        surface->DrawText(rect.Left + piece.X, rect.Top + piece.Top, piece.Font, piece.Text,
                          overflows ? &rect : nullptr);
    }
  }
  // 0 can mean "finished" because a layout that stops early has taken at least one character. This
  // moves on even when nothing is drawn.
  firstChar = layout.Next >= doc_.Length() ? 0 : static_cast<std::int32_t>(layout.Next);
  return rect.Top + layout.Height;
}

}  // namespace qy::rich
