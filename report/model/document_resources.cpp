// The report's colours, formats and glossary: its own ones and the
// effective ones, built from the model report's and its own.
#include <algorithm>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings/characters.h"
#include "platform/nocase.h"
#include "report/model/document.h"

namespace qy {

namespace {

// Keeps the report's own colours, formats, glossary terms and libraries apart from the effective
// lists that lookups read. UpdateSharedResources rebuilds the effective lists from the model's own
// entries and then the report's, which win, and goes on to reload date names and displayers. A
// method that changes only an own list therefore shows its effect after the next rebuild.
// glossary_ holds plain pointers to terms owned by ownTerms_ and inheritedTerms_, so it must be
// cleared before those terms are destroyed. FindGlossaryTerm tries the names listed here a second
// time without their underscore.
const char* const kDateTermNames[] = {"_LongMonthNames", "_ShortMonthNames",      "_LongDayNames",
                                      "_ShortDayNames",  "_LinguisticDateFormat", "_Continued"};

template <class List>
void RemoveFormatNamed(List& list, const std::string& name) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const TFormatEntry& f) { return nocase::Equal(f.name, name); }),
             list.end());
}

}  // namespace

std::optional<TColor> TDocument::FindColor(const std::string& name) const {
  for (const auto& [n, c] : colors_)
    if (nocase::Equal(n, name)) return c;
  return std::nullopt;
}

TColor TDocument::ColorByName(const std::string& name) const {
  const auto color = FindColor(name);
  if (!color) RaiseError(Msg::BadName, name);
  return *color;
}

std::string TDocument::ColorName(TColor color) const {
  // When two names share a colour the earlier one is returned, so basic colours come before the
  // model's and the report's. A colour without a name is reported as "Black".
  for (const auto& [n, c] : colors_)
    if (c == color) return n;
  return "Black";
}

int TDocument::ColorIndex(const std::string& name) const {
  // The index is a place in the effective list, so it holds only until that list is rebuilt.
  for (std::size_t i = 0; i < colors_.size(); ++i)
    if (nocase::Equal(colors_[i].first, name)) return int(i);
  return -1;
}

void TDocument::DefineColorInList(TNamedColors& list, const std::string& name, TColor color) {
  for (auto& entry : list)
    if (nocase::Equal(entry.first, name)) {
      // A known name keeps its place and spelling and takes the new value: defining "red" over
      // "Red" changes only the colour of "Red".
      entry.second = color;
      return;
    }
  list.emplace_back(name, color);
}

void TDocument::DefineColor(const std::string& name, std::uint8_t r, std::uint8_t g,
                            std::uint8_t b) {
  // Writing to both lists makes the colour effective without a rebuild.
  DefineColorInList(localColors_, name, RGB(r, g, b));
  DefineColorInList(colors_, name, RGB(r, g, b));
}

void TDocument::RemoveLocalColor(const std::string& name) {
  // The effective list keeps the colour until UpdateSharedResources runs.
  std::erase_if(localColors_, [&](const auto& entry) { return nocase::Equal(entry.first, name); });
}

void TDocument::RecordLibrary(const std::string& oldName, const std::string& newName) {
  // The new name takes the old one's place in the list. An empty or unknown old name means an
  // addition at the end.
  for (std::string& own : ownLibraries_)
    if (!oldName.empty() && nocase::Equal(own, oldName)) {
      own = newName;
      return;
    }
  ownLibraries_.push_back(newName);
}

void TDocument::DefineFormat(const std::string& name, TDataType type, const std::string& text) {
  // A format defined again keeps its place.
  for (auto* list : {&localFormats_, &formats_}) {
    const auto it = std::find_if(list->begin(), list->end(), [&](const TFormatEntry& f) {
      return nocase::Equal(f.name, name);
    });
    if (it == list->end()) list->push_back({name, text, type});
    else *it = {name, text, type};
  }
}

void TDocument::RemoveLocalFormat(const std::string& name) {
  RemoveFormatNamed(localFormats_, name);
}

void TDocument::RemoveGlossaryTerm(const std::string& name) {
  glossary_.clear();  // holds the term; rebuilt below
  std::erase_if(ownTerms_, [&](const auto& term) { return nocase::Equal(term->Name, name); });
  // The rebuild also brings back a model's term of the same name that the removed one had hidden.
  UpdateSharedResources();
}

void TDocument::ForgetLibrary(const std::string& name) {
  std::erase_if(ownLibraries_, [&](const std::string& own) { return nocase::Equal(own, name); });
}

void TDocument::RenameFormat(const std::string& oldName, const std::string& newName) {
  const auto it =
      std::find_if(localFormats_.begin(), localFormats_.end(),
                   [&](const TFormatEntry& f) { return nocase::Equal(f.name, oldName); });
  // Only the report's own formats can be renamed; a name known only from the model ends here.
  if (it == localFormats_.end()) RaiseError(Msg::InternalError, "TDocument.RenameFormat");
  it->name = newName;
  // A full rebuild is needed because the old name may uncover a model's format and the new name
  // may hide one.
  UpdateSharedResources();
}

std::string TDocument::RealFormat(const std::string& format) const {
  std::string current = format;
  // Follows references until plain text is left: ":Price" may lead to "[GLOSSARY]Amount" and that
  // to "0.00". An unknown name gives an empty result.
  for (int steps = 0;; ++steps) {
    if (current.empty()) return {};
    const bool named = current.front() == ':';
    const bool glossary = nocase::Equal(current.substr(0, 10), "[GLOSSARY]");
    if (!named && !glossary) return current;
    // Nine references are followed. If the text is still a reference after that, the chain is
    // taken as circular, and the error names the format first asked for.
    if (steps == 9) RaiseError(Msg::CircularFormat, format);
    if (named) {
      const std::string name = current.substr(1);
      const auto it = std::find_if(formats_.begin(), formats_.end(), [&](const TFormatEntry& f) {
        return nocase::Equal(f.name, name);
      });
      current = it == formats_.end() ? std::string() : it->text;
    } else {
      // 10 is the length of "[GLOSSARY]", so the rest is the term's name.
      const TGlossaryTerm* term = FindGlossaryTerm(current.substr(10));
      current = term ? term->Value.GetValue() : std::string();
    }
  }
}

TGlossaryTerm* TDocument::FindGlossaryTerm(const std::string& name) const {
  const auto find = [this](const std::string& n) -> TGlossaryTerm* {
    for (TGlossaryTerm* t : glossary_)
      if (nocase::Equal(t->Name, n)) return t;
    return nullptr;
  };
  if (TGlossaryTerm* term = find(name)) return term;
  // "_Continued" finds the term "Continued" when no term has the underscored name itself. Other
  // names get no second try.
  for (const char* special : kDateTermNames)
    if (nocase::Equal(name, special)) return find(name.substr(1));
  return nullptr;
}

TGlossaryTerm& TDocument::GlossaryTermByName(const std::string& name) {
  if (TGlossaryTerm* term = FindGlossaryTerm(name)) return *term;
  // A missing term is created as the report's own. A term found instead may be an inherited copy,
  // which the next rebuild destroys, so the reference must not be kept across one.
  ownTerms_.push_back(std::make_unique<TGlossaryTerm>(name, &host_.Languages()));
  glossary_.push_back(ownTerms_.back().get());
  return *ownTerms_.back();
}

std::string TDocument::GlossaryTermValue(const std::string& name) {
  return GlossaryTermByName(name).Value.GetValue();
}

void TDocument::SetModelName(const std::string& name) {
  TReportObject::SetModelName(name);
  // The host must have loaded the model before this call, since its current model document is the
  // one attached. An empty name detaches the model.
  TDocument* model = name.empty() ? nullptr : host_.ModelDocument();
  if (model != Model()) SetModel(model);
  UpdateSharedResources();
}

void TDocument::UpdateSharedResources() {
  const TDocument* model = host_.ModelDocument();
  // Attaches the host's model when the document has none yet; the last test keeps a model's
  // document from becoming its own model.
  if (model && !Model() && model != this) {
    TReportObject::SetModelName(host_.ComponentModelName());
    SetModel(const_cast<TDocument*>(model));
  }
  model = static_cast<const TDocument*>(Model());

  // Only the model's own lists are read, here and below, so what the model itself inherited is not
  // passed on. An own format replacing a model's moves to the end: A, B with an own A gives B, A.
  formats_ = model ? model->localFormats_ : std::vector<TFormatEntry>{};
  for (const TFormatEntry& own : localFormats_) {
    RemoveFormatNamed(formats_, own.name);
    formats_.push_back(own);
  }

  colors_.clear();
  // Basic colours, the model's, then the report's: a later definition changes the value but keeps
  // the place.
  for (const auto& c : BasicColors()) DefineColorInList(colors_, c.name, c.color);
  if (model)
    for (const auto& [n, c] : model->localColors_) DefineColorInList(colors_, n, c);
  for (const auto& [n, c] : localColors_) DefineColorInList(colors_, n, c);

  // Cleared before inheritedTerms_, whose terms it points to.
  glossary_.clear();
  inheritedTerms_.clear();
  if (model)
    for (const auto& term : model->ownTerms_) {
      // The model's terms are copied, so changing one here leaves the model's document alone.
      inheritedTerms_.push_back(std::make_unique<TGlossaryTerm>(term->Name, &host_.Languages()));
      inheritedTerms_.back()->Value.Assign(term->Value);
      glossary_.push_back(inheritedTerms_.back().get());
    }
  for (const auto& own : ownTerms_) {
    glossary_.erase(
        std::remove_if(glossary_.begin(), glossary_.end(),
                       [&](const TGlossaryTerm* t) { return nocase::Equal(t->Name, own->Name); }),
        glossary_.end());
    glossary_.push_back(own.get());
  }
  // Needs the glossary finished above.
  LoadDateFormatConsts();
  IncludeLibraries();
}

void TDocument::IncludeLibraries() {
  // Displayers are built on the libraries, so both lists are emptied and refilled together.
  displayers_.clear();
  libraries_.clear();
  for (TFunctionLibrary* library : host_.EnvironmentLibraries()) IncludeLibrary(*library);
  const auto* model = static_cast<const TDocument*>(Model());
  using TNames = const std::vector<std::string>*;
  for (TNames names : {model ? TNames(&model->ownLibraries_) : nullptr, TNames(&ownLibraries_)})
    if (names)
      for (const std::string& name : *names)
        if (TFunctionLibrary* library = host_.LibraryByName(name)) IncludeLibrary(*library);
}

void TDocument::IncludeLibrary(TFunctionLibrary& library) {
  // A library may be listed by the environment, the model and the report, but its displayers are
  // taken once.
  if (std::find(libraries_.begin(), libraries_.end(), &library) != libraries_.end()) return;
  libraries_.push_back(&library);
  const std::int32_t count = library.DisplayerCount();
  for (std::int32_t i = 0; i < count; ++i) {
    auto displayer = std::make_unique<TDisplayer>(library, i);
    try {
      displayer->Init();
    } catch (const std::exception& e) {
      UnRaiseError(e);  // the other displayers are still included
      continue;
    }
    // Displayers are kept sorted by upper-case name. A new one goes before those of equal name, so
    // FindDisplayer returns the one included last, and the report's libraries win over the
    // environment's.
    const auto at = std::lower_bound(displayers_.begin(), displayers_.end(), displayer->Name(),
                                     [](const auto& d, const std::string& n) {
                                       return AsciiUpperCase(d->Name()) < AsciiUpperCase(n);
                                     });
    displayers_.insert(at, std::move(displayer));
  }
}

TDisplayer* TDocument::FindDisplayer(const std::string& name) const {
  for (const auto& d : displayers_)
    if (nocase::Equal(d->Name(), name)) return d.get();
  return nullptr;
}

std::vector<std::string> TDocument::DisplayDisplayers(TDataType type) const {
  std::vector<std::string> names;
  for (const auto& d : displayers_)
    if (DataTypesCompatible(d->DataType(), type)) names.push_back(d->Name());
  return names;
}

void TDocument::ReadLibraries(const std::string& value) {
  std::size_t start = 0;
  while (start <= value.size()) {
    // Without a further semicolon the piece ends at the end of the text, and the next start lies
    // beyond it, which ends the loop.
    const std::size_t end = std::min(value.find(';', start), value.size());
    const std::string name = value.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    try {
      host_.RegisterLibrary(name);
      // Reached only when the library was registered, so a failed one is not recorded.
      if (std::find(ownLibraries_.begin(), ownLibraries_.end(), name) == ownLibraries_.end())
        ownLibraries_.push_back(name);
    } catch (const std::exception& e) {
      UnRaiseError(e);  // the other libraries are still loaded
    }
  }
  // Before validation the rebuild is left to Validate, which does it once for all statements.
  if (Validated) UpdateSharedResources();
}

}  // namespace qy
