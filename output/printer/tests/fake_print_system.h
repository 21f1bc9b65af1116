// A print system in memory for the printers' tests: its destinations,
// papers and options, and the jobs sent to it with their PDF documents.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/printers/print_system.h"

namespace qy::testing {

// A print system in memory: its destinations, papers and the jobs sent.
class FakePrintSystem : public TPrintSystem {
 public:
  bool hasDefault = true;
  std::vector<std::string> names{"Alpha", "Beta", "Gamma", "HP LaserJet"};
  std::int32_t defaultIndex = 1;
  TPrintMedia media{21000, 29700, 423, 423, 423, 423};  // A4, 12 points all round
  std::int32_t dpi = 0;                                 // none named: 600
  TPrintOptions options{
      {"media", "iso_a4_210x297mm"}, {"orientation-requested", "3"}, {"sides", "one-sided"}};
  std::vector<TPrintOptions> saved;
  struct Job {
    std::string printer, title, pdf;
    TPrintOptions options;
  };
  std::vector<Job> jobs;
  bool refuseJobs = false;

  bool DefaultExists() override { return hasDefault; }
  std::vector<std::string> Destinations(std::int32_t& index) override {
    index = defaultIndex;
    return names;
  }
  bool DefaultMedia(const std::string&, TPrintMedia& m) override {
    m = media;
    return true;
  }
  std::int32_t DefaultResolution(const std::string&) override { return dpi; }
  TPrintOptions Options(const std::string&) override { return options; }
  std::vector<std::string> Supported(const std::string&, const std::string& option) override {
    if (option == "sides") return {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
    if (option == "media") return {"iso_a4_210x297mm", "iso_a5_148x210mm"};
    return {};
  }
  bool SaveUserDefaults(const std::string&, const TPrintOptions& o) override {
    saved.push_back(o);
    return true;
  }
  std::int32_t SendPdfJob(const std::string& printer, const std::string& file,
                          const std::string& title, const TPrintOptions& o, std::string&) override {
    if (refuseJobs) return 0;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    jobs.push_back({printer, title, text.str(), o});
    return std::int32_t(jobs.size());
  }
};

inline std::string Option(const TPrintOptions& options, const std::string& name) {
  for (const auto& [n, v] : options)
    if (n == name) return v;
  return "(none)";
}

// The pages of a PDF document cairo wrote.
inline int PdfPageCount(const std::string& pdf) {
  int count = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++count;
  return count;
}

}  // namespace qy::testing
