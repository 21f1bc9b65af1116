/*
 * Finds the picture of a suite command by name, in the desktop's icon theme or among the
 * compiled-in files. The lookups share the constant table kSuiteIcons, and a name absent from it
 * yields a null icon or an empty theme name. SuiteIcon chooses the source; its first theme lookup
 * also adjusts Qt's icon search paths, and possibly the theme, for the whole application.
 * SetToolIcon puts the result on a button.
 */
#include "lib/gui/suite_icons.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QToolButton>
#include <array>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this wrapper above qy. It registers the
// pictures even when the linker drops their own initializer from a static library.
static void InitSuiteIconResources() { Q_INIT_RESOURCE(suite_icons); }

namespace qy {

namespace {

// The theme must be "" rather than null, because SuiteIcon reads its first character. The name is
// also the stem of the resource file.
struct TIconDef {
  const char* name;
  const char* theme;  // the freedesktop standard name; empty when none fits
};

// clang-format off
constexpr std::array kSuiteIcons = {
    TIconDef{"first", "go-first"},          TIconDef{"previous", "go-previous"},
    TIconDef{"next", "go-next"},            TIconDef{"last", "go-last"},
    TIconDef{"up", "go-up"},                TIconDef{"down", "go-down"},
    TIconDef{"search", "edit-find"},        TIconDef{"search-next", ""},
    TIconDef{"language", "preferences-desktop-locale"},
    // The preview's zoom opens its levels: no "zoom-in".
    TIconDef{"zoom", ""},                   TIconDef{"undo-zoom", "zoom-original"},
    TIconDef{"hand", ""},                   TIconDef{"split-vertical", ""},
    TIconDef{"split-horizontal", ""},       TIconDef{"print", "document-print"},
    TIconDef{"send", "mail-send"},          TIconDef{"print-to-file", ""},
    TIconDef{"save-data", ""},              TIconDef{"inspection", ""},
    TIconDef{"retouch", ""},                TIconDef{"query", ""},
    TIconDef{"wizard", ""},                 TIconDef{"save", "document-save"},
    TIconDef{"save-as", "document-save-as"}, TIconDef{"whats-this", ""},
    TIconDef{"close", "window-close"},      TIconDef{"undo", "edit-undo"},
    TIconDef{"redo", "edit-redo"},          TIconDef{"hide-blocks", ""},
    TIconDef{"arrange-blocks", ""},         TIconDef{"toolbox", ""},
    TIconDef{"properties", "document-properties"},
    TIconDef{"constant-values", ""},        TIconDef{"translation-mode", ""},
    TIconDef{"stop-loading", "process-stop"},
    TIconDef{"spotlight", ""},              TIconDef{"explorer", ""},
    TIconDef{"record-pane", ""},            TIconDef{"fewer-points", ""},
    TIconDef{"more-points", ""},            TIconDef{"design-bar", ""},
    TIconDef{"chart-lines", ""},            TIconDef{"chart-areas", ""},
    TIconDef{"chart-vbars", ""},            TIconDef{"chart-hbars", ""},
    TIconDef{"chart-pie", ""},              TIconDef{"chart-points", ""},
    TIconDef{"vert-percent", ""},           TIconDef{"horz-percent", ""},
    TIconDef{"divide-by-1000", ""},         TIconDef{"round", ""},
    TIconDef{"font-colors", ""},            TIconDef{"show-null", ""},
    TIconDef{"edit", ""},                   TIconDef{"test", ""},
};
// clang-format on

const TIconDef* FindIcon(std::string_view name) {
  for (const TIconDef& def : kSuiteIcons)
    if (name == def.name) return &def;
  return nullptr;
}

// Without a desktop session (a bare X server, offscreen) Qt searches no
// icon folder, or only the "hicolor" theme, which has no action pictures:
// the XDG data folders' icon themes are searched, and Adwaita, the theme the
// suite installs, takes the place of hicolor.
void UseDesktopIconTheme() {
  // The initializer of a local static runs once, so a theme the application sets later is not
  // replaced.
  static const bool done = [] {
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (dataDirs.isEmpty()) dataDirs = {"/usr/local/share", "/usr/share"};
    for (const QString& dir : dataDirs) {
      const QString icons = QDir(dir).filePath("icons");
      // Appended at the end, so the folders Qt already knew are searched first.
      if (!paths.contains(icons) && QDir(icons).exists()) paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    // A theme the desktop chose is kept. Without an Adwaita index file the name stays as it was,
    // and pictures the theme lacks come from SuiteIcon's fallback.
    if (theme.isEmpty() || theme == "hicolor")
      for (const QString& path : paths)
        if (QFile::exists(QDir(path).filePath("Adwaita/index.theme"))) {
          QIcon::setThemeName("Adwaita");
          break;
        }
    return true;
  }();
  (void)done;
}

}  // namespace

QIcon OwnSuiteIcon(std::string_view name) {
  InitSuiteIconResources();
  // Without this test an unknown name would give an icon bound to a file that does not exist.
  if (!FindIcon(name)) return {};
  const QString base = ":/suite-icons/" + QString::fromUtf8(name.data(), qsizetype(name.size()));
  QIcon icon;
  icon.addFile(base + ".png");
  // "@2x" is Qt's naming for the picture meant for screens of double density.
  icon.addFile(base + "@2x.png");
  return icon;
}

QIcon SuiteIcon(std::string_view name) {
  const TIconDef* def = FindIcon(name);
  if (!def) return {};
  if (!*def->theme) return OwnSuiteIcon(name);
  UseDesktopIconTheme();
  // The own picture is built in advance, as what fromTheme returns when the theme lacks the name.
  return QIcon::fromTheme(def->theme, OwnSuiteIcon(name));
}

std::string SuiteIconThemeName(std::string_view name) {
  const TIconDef* def = FindIcon(name);
  return def ? def->theme : "";
}

std::vector<std::string> SuiteIconNames() {
  std::vector<std::string> names;
  for (const TIconDef& def : kSuiteIcons) names.emplace_back(def.name);
  return names;
}

void SetToolIcon(QToolButton& button, std::string_view name) {
  // An unknown name clears the button's picture, yet the property still records that name.
  button.setIcon(SuiteIcon(name));
  button.setProperty(kSuiteIconProperty, QString::fromUtf8(name.data(), qsizetype(name.size())));
  if (button.toolTip().isEmpty()) button.setToolTip(button.text());
  button.setToolButtonStyle(Qt::ToolButtonIconOnly);
}

}  // namespace qy
