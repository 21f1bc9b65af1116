// Texts in the order of a language's dictionary: an accented letter beside
// its plain one ("Été" after "eau", before "Zone"), letter case aside, as the
// platform's sorted lists of names put them. The lists a person reads
// (favourites, the dictionary's tree and lists, databases, parameters,
// folders) sort with it; data keeps its own comparisons.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace qy {

class TTextCollator {
 public:
  // The language of the run's texts (the bound language library's code);
  // without one, the order the languages share.
  TTextCollator();
  // A language code ("fr", "en"); an unknown one falls back as above.
  explicit TTextCollator(const std::string& language);

  // Negative, 0 or positive; texts that are not UTF-8 compare as read.
  int Compare(std::string_view a, std::string_view b) const;
  bool operator()(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }

 private:
  std::shared_ptr<UCollator> collator_;  // shared by copies (sort algorithms copy it)
};

// One comparison in the run's language (a collator opened for it).
int CollateTexts(std::string_view a, std::string_view b);

}  // namespace qy
