#include "platform/ini_file.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/nocase.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// A value quoted at both ends with the same quote loses the quotes.
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return std::string(v.substr(1, v.size() - 2));
  return std::string(v);
}

// What to write so that reading gives `value` back.
std::string Quoted(std::string_view value) {
  const bool needs = !value.empty() && (TrimView(value).size() != value.size() ||
                                        ((value.front() == '"' || value.front() == '\'') &&
                                         value.size() >= 2 && value.back() == value.front()));
  if (!needs) return std::string(value);
  std::string out(1, '"');
  out.append(value);
  out += '"';
  return out;
}

}  // namespace

// --- IniDocument ----------------------------------------------------------

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  const std::string decoded = utf8::FromExternal(text);
  std::string_view rest = decoded;
  bool eolSeen = false;
  while (!rest.empty()) {
    auto nl = rest.find_first_of("\r\n");
    std::string_view raw = rest.substr(0, nl);
    if (nl == std::string_view::npos) {
      rest = {};
    } else {
      std::size_t len = 1;
      if (rest[nl] == '\r' && nl + 1 < rest.size() && rest[nl + 1] == '\n') len = 2;
      if (!eolSeen) doc.eol_ = std::string(rest.substr(nl, len));
      eolSeen = true;
      rest.remove_prefix(nl + len);
    }
    const std::string_view t = TrimView(raw);
    if (!t.empty() && t.front() == '[') {
      const auto close = t.find(']');
      Section s;
      s.name = std::string(
          TrimView(t.substr(1, close == std::string_view::npos ? t.size() - 1 : close - 1)));
      s.header = std::string(raw);
      doc.sections_.push_back(std::move(s));
      continue;
    }
    Line line{std::string(raw), {}, false};
    const auto eq = t.find('=');
    if (!t.empty() && t.front() != ';' && eq != std::string_view::npos) {
      line.name = std::string(TrimView(t.substr(0, eq)));
      line.isValue = true;
    }
    (doc.sections_.empty() ? doc.preamble_ : doc.sections_.back().lines).push_back(std::move(line));
  }
  return doc;
}

std::string IniDocument::Text() const {
  std::size_t size = 0;
  for (const auto& l : preamble_) size += l.raw.size() + eol_.size();
  for (const auto& s : sections_) {
    size += s.header.size() + eol_.size();
    for (const auto& l : s.lines) size += l.raw.size() + eol_.size();
  }
  std::string out;
  out.reserve(size);
  const auto line = [&](const std::string& raw) { out.append(raw).append(eol_); };
  for (const auto& l : preamble_) line(l.raw);
  for (const auto& s : sections_) {
    line(s.header);
    for (const auto& l : s.lines) line(l.raw);
  }
  return out;
}

IniDocument::Section* IniDocument::Find(std::string_view section) {
  for (auto& s : sections_)
    if (nocase::Equal(s.name, section)) return &s;
  return nullptr;
}

const IniDocument::Section* IniDocument::Find(std::string_view section) const {
  return const_cast<IniDocument*>(this)->Find(section);
}

bool IniDocument::HasSection(std::string_view section) const { return Find(section) != nullptr; }

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view name) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  for (const auto& l : s->lines) {
    if (!l.isValue || !nocase::Equal(l.name, name)) continue;
    const std::string_view raw = l.raw;
    return Unquote(TrimView(raw.substr(raw.find('=') + 1)));
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniDocument::ValueNames(std::string_view section) const {
  std::vector<std::string> names;
  if (const Section* s = Find(section))
    for (const auto& l : s->lines)
      if (l.isValue) names.push_back(l.name);
  return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Values(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const Section* s = Find(section);
  if (!s) return values;
  // One pass, the names seen kept folded: a section of thousands of values
  // (the registered databases of a connector) reads in linear time.
  std::unordered_set<std::string> seen;
  for (const auto& l : s->lines) {
    if (!l.isValue || !seen.insert(nocase::Upper(l.name)).second)
      continue;  // the first of duplicates wins
    const std::string_view raw = l.raw;
    values.emplace_back(l.name, Unquote(TrimView(raw.substr(raw.find('=') + 1))));
  }
  return values;
}

void IniDocument::AddSection(std::string_view section) {
  if (Find(section)) return;
  // A blank line before a new section, as private-profile files are laid out.
  auto& before = sections_.empty() ? preamble_ : sections_.back().lines;
  if (!sections_.empty() || !preamble_.empty())
    if (before.empty() || !TrimView(before.back().raw).empty()) before.push_back({"", {}, false});
  std::string header(1, '[');
  header.append(section);
  header += ']';
  sections_.push_back({std::string(section), std::move(header), {}});
}

void IniDocument::SetValue(std::string_view section, std::string_view name,
                           std::string_view value) {
  AddSection(section);
  Section* s = Find(section);
  for (auto& l : s->lines) {
    if (l.isValue && nocase::Equal(l.name, name)) {
      l.raw = l.name + "=" + Quoted(value);
      return;
    }
  }
  // After the section's last non-blank line.
  auto at = s->lines.end();
  while (at != s->lines.begin() && TrimView(std::prev(at)->raw).empty()) --at;
  s->lines.insert(at, {std::string(name) + "=" + Quoted(value), std::string(name), true});
}

bool IniDocument::DeleteValue(std::string_view section, std::string_view name) {
  Section* s = Find(section);
  if (!s) return false;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->isValue && nocase::Equal(it->name, name)) {
      s->lines.erase(it);
      return true;
    }
  }
  return false;
}

bool IniDocument::EraseSection(std::string_view section) {
  const auto before = sections_.size();
  std::erase_if(sections_, [&](const Section& s) { return nocase::Equal(s.name, section); });
  return sections_.size() != before;
}

// Files we write are UTF-8 throughout: one invalid byte would make the
// reader take the whole file as Windows-1252 and garble every other value.
bool IniDocument::CanHoldValue(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos && utf8::IsValid(value);
}

bool IniDocument::CanHoldName(std::string_view name) {
  const std::string_view t = TrimView(name);
  return !t.empty() && t.size() == name.size() &&
         name.find_first_of("=\r\n") == std::string_view::npos && name.front() != ';' &&
         name.front() != '[' && utf8::IsValid(name);
}

bool IniDocument::CanHoldSection(std::string_view section) {
  return TrimView(section).size() == section.size() &&
         section.find_first_of("]\r\n") == std::string_view::npos && utf8::IsValid(section);
}

// --- IniFile ----------------------------------------------------------------

const IniDocument& IniFile::Document() const {
  const FileStamp now = StampOf(fileName_);
  if (!loaded_ || !(now == stamp_)) {
    auto text = ReadWholeFile(fileName_);
    if (!text) text.emplace();
    if (!loaded_ || *text != text_) {
      cache_ = IniDocument::Parse(*text);
      text_ = std::move(*text);
    }
    stamp_ = now;
    loaded_ = true;
  }
  return cache_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view name,
                                std::string_view defaultValue) const {
  auto v = Document().Value(section, name);
  return v ? *v : std::string(defaultValue);
}

bool IniFile::SectionExists(std::string_view section) const {
  return Document().HasSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view name) const {
  return Document().Value(section, name).has_value();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  return Document().ValueNames(section);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
  return Document().Values(section);
}

std::vector<std::string> IniFile::ReadSections() const { return Document().SectionNames(); }

void IniFile::Update(const std::function<bool(IniDocument&)>& change) {
  // The document read or written last is changed in place while the file
  // still holds its text (compared whole: a stamp can be matched by another
  // writer's file), and stays current once written: a run of changes to a
  // large file parses it once, not at every change.
  // A change that leaves the text as it was (a value written again) does not
  // rewrite the file.
  FileStamp written;
  bool changed = false, same = false;
  const bool ok = UpdateFileAtomically(
      fileName_,
      [&](std::string& text) {
        if (!loaded_ || text != text_) cache_ = IniDocument::Parse(text);
        loaded_ = false;  // until the change is written
        changed = change(cache_);
        if (changed) {
          std::string next = cache_.Text();
          same = next == text;
          if (same) changed = false;
          text_ = std::move(next);
          if (!same) text = text_;
        }
        return changed;
      },
      &written);
  // The document stands for the text read under the lock; its stamp is not
  // known, so the next read compares the file's text again.
  if (ok && same) {
    stamp_ = FileStamp{.size = ~0ull};
    loaded_ = true;
  }
  // A change not written (or a callback that declined after changing) leaves
  // the document to be read again. A file replaced already by another writer
  // has no stamp of ours: the next read compares its text.
  if (ok && changed) {
    stamp_ = written == FileStamp{} ? FileStamp{.size = ~0ull} : written;
    loaded_ = true;
  }
  if (!ok) throw IniFileError("Unable to write to " + fileName_ + ": " + std::strerror(errno));
}

void IniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  if (!IniDocument::CanHoldSection(section) || !IniDocument::CanHoldName(name) ||
      !IniDocument::CanHoldValue(value))
    throw IniFileError("Unable to write to " + fileName_ +
                       ": the value is not one line of UTF-8 text");
  Update([&](IniDocument& d) {
    d.SetValue(section, name, value);
    return true;
  });
}

void IniFile::DeleteKey(std::string_view section, std::string_view name) {
  Update([&](IniDocument& d) { return d.DeleteValue(section, name); });
}

void IniFile::EraseSection(std::string_view section) {
  Update([&](IniDocument& d) { return d.EraseSection(section); });
}

void IniFile::AddSection(std::string_view section) {
  if (!IniDocument::CanHoldSection(section))
    throw IniFileError("Unable to write to " + fileName_ +
                       ": the section name does not fit on one line");
  Update([&](IniDocument& d) {
    if (d.HasSection(section)) return false;
    d.AddSection(section);
    return true;
  });
}

}  // namespace qy
