/*
 * Answers questions about printers and sends them jobs through libcups. Apart from the check for a
 * default printer, an operation first asks for the loaded library and gives an empty or failing
 * answer when there is none. Queries and saving then fetch the destinations anew, so nothing is
 * remembered between calls, while jobs go straight to the named destination. Small owning classes
 * hold what libcups allocates and release it on every return path.
 */
#include <algorithm>

#include "platform/nocase.h"
#include "platform/printers/cups_library.h"
#include "platform/printers/print_system.h"
#include "platform/printers/printers.h"

namespace qy {

namespace {

// The options a user sets for a destination.
constexpr const char* kUserOptionNames[] = {"media", "orientation-requested", "media-source",
                                            "sides", "print-color-mode"};

// The destinations of the server, freed with it.
class TCupsDests {
 public:
  // The function table is kept by reference; the one Cups() returns lives until the process ends.
  explicit TCupsDests(const TCupsApi& cups) : cups_(cups) {
    count_ = cups_.GetDests2(CUPS_HTTP_DEFAULT, &dests_);
  }
  ~TCupsDests() {
    if (dests_) cups_.FreeDests(count_, dests_);
  }
  // A copy would free the same array a second time.
  TCupsDests(const TCupsDests&) = delete;
  TCupsDests& operator=(const TCupsDests&) = delete;
  int Count() const { return count_; }
  // The index is not checked: it must be at least 0 and below Count().
  cups_dest_t& At(int i) const { return dests_[i]; }
  // The destination itself (no instance), or none.
  cups_dest_t* Find(const std::string& name) const {
    // Letter case is ignored. The pointer returned leads into this object's array and is valid
    // only as long as the object is.
    for (int i = 0; i < count_; ++i)
      if (!dests_[i].instance && nocase::Equal(dests_[i].name, name)) return &dests_[i];
    return nullptr;
  }
  int& CountRef() { return count_; }
  cups_dest_t** DestsRef() { return &dests_; }

 private:
  const TCupsApi& cups_;
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

// A destination with the facts the server gives about it, freed with it.
class TCupsDestInfo {
 public:
  // A null destination is accepted and leaves the facts null, so callers can look a name up, pass
  // on the result and test Info() once for both failures. Declare this after the TCupsDests it
  // points into, so that it is destroyed first.
  TCupsDestInfo(const TCupsApi& cups, cups_dest_t* dest) : cups_(cups), dest_(dest) {
    if (dest_) info_ = cups_.CopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
  }
  ~TCupsDestInfo() {
    if (info_) cups_.FreeDestInfo(info_);
  }
  TCupsDestInfo(const TCupsDestInfo&) = delete;
  TCupsDestInfo& operator=(const TCupsDestInfo&) = delete;
  cups_dinfo_t* Info() const { return info_; }
  // The server's default of an option, as text; empty when none.
  std::string Default(const char* option) const {
    if (!info_) return {};
    ipp_attribute_t* attr = cups_.FindDestDefault(CUPS_HTTP_DEFAULT, dest_, info_, option);
    if (!attr) return {};
    // The attribute belongs to the destination's facts and is not freed here; its text is copied
    // out, cut to 255 characters if longer.
    char text[256] = {};
    cups_.IppAttributeString(attr, text, sizeof text);
    return text;
  }

 private:
  const TCupsApi& cups_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_ = nullptr;
};

// Options as libcups keeps them, freed with them.
class TCupsOptions {
 public:
  TCupsOptions(const TCupsApi& cups, const TPrintOptions& options) : cups_(cups) {
    // Each addition may move the array and returns the new count, so both are carried into the
    // next one. A name given twice keeps its last value.
    for (const auto& [name, value] : options)
      count_ = cups_.AddOption(name.c_str(), value.c_str(), count_, &options_);
  }
  ~TCupsOptions() {
    if (options_) cups_.FreeOptions(count_, options_);
  }
  TCupsOptions(const TCupsOptions&) = delete;
  TCupsOptions& operator=(const TCupsOptions&) = delete;
  int Count() const { return count_; }
  cups_option_t* Options() const { return options_; }

 private:
  const TCupsApi& cups_;
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};

// Holds no state of its own: each call stands alone.
class TCupsPrintSystem : public TPrintSystem {
 public:
  bool DefaultExists() override { return DefaultPrinterExists(); }

  std::vector<std::string> Destinations(std::int32_t& defaultIndex) override {
    defaultIndex = -1;
    std::vector<std::string> names;
    const TCupsApi* cups = Cups();
    if (!cups) return names;
    TCupsDests dests(*cups);
    std::string defaultName;
    for (int i = 0; i < dests.Count(); ++i) {
      const cups_dest_t& dest = dests.At(i);
      if (dest.instance) continue;  // an instance is a set of options, not a printer
      names.emplace_back(dest.name);
      if (dest.is_default) defaultName = dest.name;
    }
    // Sorted without regard to case. The default is remembered by name until now because sorting
    // changes the positions; with no default, the index stays -1.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return nocase::Upper(a) < nocase::Upper(b);
    });
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == defaultName) defaultIndex = std::int32_t(i);
    return names;
  }

  bool DefaultMedia(const std::string& destination, TPrintMedia& media) override {
    const TCupsApi* cups = Cups();
    if (!cups) return false;
    TCupsDests dests(*cups);
    cups_dest_t* dest = dests.Find(destination);
    TCupsDestInfo info(*cups, dest);
    // Also catches an unknown destination, so dest may be used freely below.
    if (!info.Info()) return false;
    // The user's paper, else the server's default; libcups' own default
    // ignores the server's and falls back on US Letter.
    const char* saved = cups->GetOption("media", dest->num_options, dest->options);
    const std::string name = saved ? std::string(saved) : info.Default("media");
    cups_size_t size{};
    // The library's own default is asked for only when there is no name or the printer does not
    // know the named paper; the call fails if that gives nothing either.
    if ((name.empty() ||
         !cups->GetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info.Info(), name.c_str(),
                                   CUPS_MEDIA_FLAGS_DEFAULT, &size)) &&
        !cups->GetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.Info(), CUPS_MEDIA_FLAGS_DEFAULT,
                                   &size))
      return false;
    // Sizes and margins stay in libcups' unit, hundredths of a millimetre: A4 is 21000 by 29700.
    media = {size.width, size.length, size.left, size.top, size.right, size.bottom};
    return media.Width > 0 && media.Length > 0;
  }

  // Gives dots per inch, or 0 when the resolution is not known.
  std::int32_t DefaultResolution(const std::string& destination) override {
    const TCupsApi* cups = Cups();
    if (!cups) return 0;
    TCupsDests dests(*cups);
    cups_dest_t* dest = dests.Find(destination);
    TCupsDestInfo info(*cups, dest);
    if (!info.Info()) return 0;
    ipp_attribute_t* attr =
        cups->FindDestDefault(CUPS_HTTP_DEFAULT, dest, info.Info(), "printer-resolution");
    if (!attr) return 0;
    int yres = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    // The call needs somewhere to put the vertical resolution, but only the horizontal one is
    // used.
    const int xres = cups->IppGetResolution(attr, 0, &yres, &units);
    if (xres <= 0) return 0;
    // Dots per centimetre are converted and rounded: 118 gives 299.72, so 300.
    return units == IPP_RES_PER_CM ? std::int32_t(xres * 2.54 + 0.5) : xres;
  }

  TPrintOptions Options(const std::string& destination) override {
    TPrintOptions options;
    const TCupsApi* cups = Cups();
    if (!cups) return options;
    TCupsDests dests(*cups);
    cups_dest_t* dest = dests.Find(destination);
    if (!dest) return options;
    TCupsDestInfo info(*cups, dest);
    // Every name gets an entry, in the order of the table, with an empty value when nothing is
    // known. If the server gives no facts, the user's saved values are still reported.
    for (const char* name : kUserOptionNames) {
      const char* saved = cups->GetOption(name, dest->num_options, dest->options);
      options.emplace_back(name, saved ? std::string(saved) : info.Default(name));
    }
    return options;
  }

  std::vector<std::string> Supported(const std::string& destination,
                                     const std::string& option) override {
    std::vector<std::string> values;
    const TCupsApi* cups = Cups();
    if (!cups) return values;
    TCupsDests dests(*cups);
    cups_dest_t* dest = dests.Find(destination);
    TCupsDestInfo info(*cups, dest);
    if (!info.Info()) return values;
    ipp_attribute_t* attr =
        cups->FindDestSupported(CUPS_HTTP_DEFAULT, dest, info.Info(), option.c_str());
    if (!attr) return values;
    // The values as text, separated by commas (no keyword holds one).
    std::string text(4096, '\0');
    // The returned length leaves out the closing zero, so this trims the buffer to the text.
    text.resize(cups->IppAttributeString(attr, text.data(), text.size()));
    for (std::size_t from = 0; from <= text.size();) {
      // The last value has no comma after it, so the end of the text stands in for one; stepping
      // past it ends the loop. Empty pieces are dropped: "a,,b" gives "a" and "b".
      const std::size_t comma = std::min(text.find(',', from), text.size());
      if (comma > from) values.push_back(text.substr(from, comma - from));
      from = comma + 1;
    }
    return values;
  }

  bool SaveUserDefaults(const std::string& destination, const TPrintOptions& options) override {
    const TCupsApi* cups = Cups();
    if (!cups) return false;
    TCupsDests dests(*cups);
    cups_dest_t* dest = dests.Find(destination);
    if (!dest) return false;
    // Merges into the options already saved: a name given here replaces its old value and the
    // others stay.
    for (const auto& [name, value] : options)
      dest->num_options =
          cups->AddOption(name.c_str(), value.c_str(), dest->num_options, &dest->options);
    // The whole list is written back, since saving a single destination would lose the options of
    // the others. Taking the first element is valid because the lookup above found one. Zero means
    // success.
    return cups->SetDests2(CUPS_HTTP_DEFAULT, dests.Count(), &dests.At(0)) == 0;
  }

  std::int32_t SendPdfJob(const std::string& destination, const std::string& file,
                          const std::string& title, const TPrintOptions& options,
                          std::string& error) override {
    const TCupsApi* cups = Cups();
    if (!cups) {
      error = std::string(kCupsLibrary) + " not loaded";
      return 0;
    }
    TPrintOptions all = options;
    // Added last, so it overrides a document format among the caller's options.
    all.emplace_back("document-format", "application/pdf");
    TCupsOptions jobOptions(*cups, all);
    const int job = cups->PrintFile2(CUPS_HTTP_DEFAULT, destination.c_str(), file.c_str(),
                                     title.c_str(), jobOptions.Count(), jobOptions.Options());
    // Job numbers are positive. The error text is set only on failure and otherwise keeps what the
    // caller had in it.
    if (job <= 0) {
      const char* why = cups->LastErrorString();
      error = why ? why : "";
    }
    return job > 0 ? job : 0;
  }

  std::int32_t SendRawJob(const std::string& destination, const std::string& file,
                          const std::string& title, std::string& error) override {
    const TCupsApi* cups = Cups();
    if (!cups) {
      error = std::string(kCupsLibrary) + " not loaded";
      return 0;
    }
    // This format tells CUPS to pass the file to the printer without filtering, so it must already
    // be in the printer's own language.
    TCupsOptions jobOptions(*cups, {{"document-format", "application/vnd.cups-raw"}});
    const int job = cups->PrintFile2(CUPS_HTTP_DEFAULT, destination.c_str(), file.c_str(),
                                     title.c_str(), jobOptions.Count(), jobOptions.Options());
    if (job <= 0) {
      const char* why = cups->LastErrorString();
      error = why ? why : "";
    }
    return job > 0 ? job : 0;
  }
};

}  // namespace

TPrintSystem& CupsPrintSystem() {
  // Created at the first call and shared by all callers. This does not load libcups; the first
  // operation that needs it does.
  static TCupsPrintSystem system;
  return system;
}

}  // namespace qy
