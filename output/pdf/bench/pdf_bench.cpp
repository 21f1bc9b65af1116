// Writes the same 1,000 pages (60 text lines and a few rules each) through our
// PDF writer and through cairo's PDF surface, and prints both times, file
// sizes and their ratios. Both sides do the same work: the same face
// (Liberation Sans) embedded as a subset, page contents deflated, both timed
// inside this process. The two files' texts, as pdftotext reads them, are
// compared line by line before the figures are printed.
// Usage: pdfwriter_bench [folder] [pages]
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "output/pdf/QyExport.h"

namespace {

constexpr int kLines = 60;

std::string LineText(int page, int line) {
  return "Page " + std::to_string(page + 1) + ", line " + std::to_string(line + 1) +
         ": Montant à reporter 1 234,56 EUR - détail de l'opération n° " +
         std::to_string(page * kLines + line);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A4 in points; text at 9 points, one line every 12 points from the top margin.
void WriteOurs(const std::string& file, int pages) {
  qy::TPdfBox box;
  box.SetFileName(file);
  box.SetPaperSizeName("A4");
  box.SetLengthUnit(qy::TPdfBox::luPoint);
  box.SetCompressContent(true);
  box.SetEmbedFonts(true);
  box.BeginDoc();
  qy::TPdfCanvas& c = box.Canvas();
  for (int p = 0; p < pages; ++p) {
    if (p > 0) box.NewPage();
    c.SetFont({.Name = "Liberation Sans", .Size = 9});
    for (int l = 0; l < kLines; ++l) c.TextOut(40, 60 + l * 12, LineText(p, l));
    for (int r = 0; r < 4; ++r) {
      c.MoveTo(40, 55 + r * 180);
      c.LineTo(555, 55 + r * 180);
    }
  }
  box.EndDoc();
}

void WriteCairo(const std::string& file, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  cairo_set_line_width(cr, 1);
  for (int p = 0; p < pages; ++p) {
    for (int l = 0; l < kLines; ++l) {
      cairo_move_to(cr, 40, 60 + l * 12 + 9 * 0.905);
      cairo_show_text(cr, LineText(p, l).c_str());
    }
    for (int r = 0; r < 4; ++r) {
      cairo_move_to(cr, 40, 55 + r * 180);
      cairo_line_to(cr, 555, 55 + r * 180);
      cairo_stroke(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

// The text of a file as pdftotext reads it, blanks squeezed, a line each.
std::string TextOf(const std::string& file) {
  const std::string command = "pdftotext -raw '" + file + "' - 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text, line;
  if (!pipe) return text;
  bool blank = true;
  for (int ch; (ch = std::fgetc(pipe.get())) != EOF;) {
    if (ch == ' ' || ch == '\t') {
      blank = true;
      continue;
    }
    if (blank && !text.empty() && text.back() != '\n' && ch != '\n') text += ' ';
    blank = false;
    text += static_cast<char>(ch);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const int pages = argc > 2 ? std::stoi(argv[2]) : 1000;
  const std::string ours = (folder / "bench-ours.pdf").string();
  const std::string cairo = (folder / "bench-cairo.pdf").string();

  auto start = std::chrono::steady_clock::now();
  WriteOurs(ours, pages);
  const double oursTime = Seconds(start);
  start = std::chrono::steady_clock::now();
  WriteCairo(cairo, pages);
  const double cairoTime = Seconds(start);

  const bool same = TextOf(ours) == TextOf(cairo);
  std::printf("%d pages of %d lines; texts of the two files %s\n", pages, kLines,
              same ? "agree" : "DIFFER");
  std::printf("  PDF writer: %7.3f s  %10ju bytes  %s\n", oursTime,
              static_cast<std::uintmax_t>(std::filesystem::file_size(ours)), ours.c_str());
  std::printf("  cairo:      %7.3f s  %10ju bytes  %s\n", cairoTime,
              static_cast<std::uintmax_t>(std::filesystem::file_size(cairo)), cairo.c_str());
  std::printf("  ours / cairo: time %.2f, size %.2f\n", oursTime / cairoTime,
              double(std::filesystem::file_size(ours)) / double(std::filesystem::file_size(cairo)));
  return same ? 0 : 1;
}
