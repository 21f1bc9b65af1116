// What a printer object asks of the print system: the destinations and the
// default one, a destination's default paper and resolution, its options and
// the user's saved defaults, and sending a finished PDF document as a job.
// The CUPS system is the real one; tests give printer objects a system of
// their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qy {

// Job or destination options, name and value, each reaching the print
// system as one value whatever it holds (blanks, quotes, "=").
using TPrintOptions = std::vector<std::pair<std::string, std::string>>;

// A paper in hundredths of millimetres, with the margins the printer cannot
// print on.
struct TPrintMedia {
  std::int32_t Width = 21000, Length = 29700;
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TPrintSystem {
 public:
  virtual ~TPrintSystem() = default;
  // A default destination the server knows.
  virtual bool DefaultExists() = 0;
  // The destinations, sorted by name, and the default's position (-1: none).
  virtual std::vector<std::string> Destinations(std::int32_t& defaultIndex) = 0;
  // The destination's default paper and margins; false when it cannot say.
  virtual bool DefaultMedia(const std::string& destination, TPrintMedia& media) = 0;
  // Its default resolution in dots per inch; 0 when it names none.
  virtual std::int32_t DefaultResolution(const std::string& destination) = 0;
  // The options the user may set, with their current values (the user's
  // saved defaults over the destination's).
  virtual TPrintOptions Options(const std::string& destination) = 0;
  // The values the destination accepts for an option; empty when it names
  // none.
  virtual std::vector<std::string> Supported(const std::string& destination,
                                             const std::string& option) = 0;
  // Saves the options as the user's defaults for the destination; false
  // when they cannot be saved.
  virtual bool SaveUserDefaults(const std::string& destination, const TPrintOptions& options) = 0;
  // Sends the PDF file as one job; the job's number, 0 when the system
  // refused it (`error` says why).
  virtual std::int32_t SendPdfJob(const std::string& destination, const std::string& file,
                                  const std::string& title, const TPrintOptions& options,
                                  std::string& error) = 0;
  // Sends the file's bytes as one raw job, unfiltered (a character
  // printer's own codes); 0 when refused, as SendPdfJob.
  virtual std::int32_t SendRawJob(const std::string& destination, const std::string& file,
                                  const std::string& title, std::string& error) {
    (void)destination, (void)file, (void)title;
    error = "raw jobs not supported";
    return 0;
  }
};

// The print system of the user's CUPS server (CUPS_SERVER, client.conf),
// through libcups loaded at first use. Each call opens what it needs: no
// state is shared between callers.
TPrintSystem& CupsPrintSystem();

}  // namespace qy
