// The main window's commands around favourites' properties, connections,
// the installation's configuration and the site builder.
#include <QAction>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <filesystem>

#include "app/config_form.h"
#include "app/connection_dialogs.h"
#include "app/favorite_props_form.h"
#include "app/favorites_tree.h"
#include "app/main_form.h"
#include "app/site_builder_form.h"
#include "env/data_cursor.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/files.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

namespace qy {

namespace fs = std::filesystem;

namespace {

// A new folder's disk name: the text, a number appended while it is taken.
std::string FreeFolderName(const std::string& parent, const std::string& base) {
  // With base "Sales", "Sales" itself is returned when nothing on disk has that name, otherwise
  // "Sales 2", then "Sales 3" and so on. Only the name comes back; the caller makes the folder.
  std::string name = base;
  for (int n = 2; fs::exists(fs::path(parent) / name); ++n) name = base + " " + std::to_string(n);
  return name;
}

}  // namespace

// Favorites and its popup menu must exist before this runs, and it should run once, since each
// call appends the three commands again.
void TMainForm::InstallFavoriteCommands() {
  QMenu* menu = Favorites->popFavorites;
  auto* properties = menu->addAction(Q(LangStr(Msg::FavoriteFolderCaption)) + "...");
  properties->setObjectName("Favorites_Properties");
  auto* newFolder = menu->addAction(Q(LangStr(Msg::NewFavoriteFolderCaption)) + "...");
  newFolder->setObjectName("Favorites_NewFolder");
  auto* redirect = menu->addAction(Q(LangStr(Msg::RedirectCaption)) + "...");
  redirect->setObjectName("Favorites_Redirect");
  connect(properties, &QAction::triggered, this, [this] { FavoritePropertiesClick(); });
  connect(newFolder, &QAction::triggered, this, [this] { FavoriteNewFolderClick(); });
  connect(redirect, &QAction::triggered, this, [this] { FavoriteRedirectClick(); });
}

// True only on OK. The tree is not read again here, so the callers reload it.
bool TMainForm::ShowFavoriteProperties(TFavorite& favorite) {
  TDlgFavoritePropsForm::TServices services = FavoritePropsServices(env_);
  services.LiveFolderNames = [this] {
    std::vector<std::string> names;
    TLiveFolderFavorite* root = Favorites->LiveRoot();
    // Without a Live root the loop ends at once and the list is empty. Only direct children that
    // are folders count, not deeper ones.
    for (int i = 0; root && i < root->ChildCount(); ++i)
      if (root->Child(i)->Kind == fkFolder) names.push_back(root->Child(i)->Name);
    return names;
  };
  TDlgFavoritePropsForm form(favorite, services, false, this);
  return form.exec() == QDialog::Accepted;
}

void TMainForm::FavoritePropertiesClick() {
  TFavorite* favorite = Favorites->SelectedFavorite();
  // Top-level nodes and the new-report entry have no properties to edit.
  if (!favorite || favorite->Level == 0 || favorite->Kind == fkNewReport) return;
  // Copied before the dialog and the reload, so the path to select again does not depend on the
  // favourite object.
  const std::string relative = favorite->RelativePath;
  if (ShowFavoriteProperties(*favorite)) Favorites->LoadFavorites(relative);
}

void TMainForm::FavoriteNewFolderClick() {
  TFavorite* selected = Favorites->SelectedFavorite();
  // The new folder goes into the selected live folder, else into the selection's parent if that is
  // one, else under the Live root.
  auto* parent = dynamic_cast<TLiveFolderFavorite*>(selected);
  if (!parent && selected) parent = dynamic_cast<TLiveFolderFavorite*>(selected->Parent);
  if (!parent) parent = Favorites->LiveRoot();
  if (!parent) return;  // no favourites loaded
  try {
    const std::string name = FreeFolderName(parent->Path, LangStr(Msg::NewFolderName));
    // The path is joined without a separator, so parent->Path has to end with a slash: "Live/" and
    // "Sales 2" give "Live/Sales 2". The folder is on disk before the dialog opens, which is why a
    // cancel has to delete it.
    MakeDir(parent->Path + name);
    TFavorite* folder = parent->CreateChild(parent->Path + name + "/", 1);
    folder->BuiltInImage = -1;  // a folder being created
    if (!ShowFavoriteProperties(*folder)) {
      folder->Delete();  // the creation cancelled: the folder goes
    }
    // Runs after OK and after Cancel alike; `folder` must not be used past this point.
    Favorites->LoadFavorites();
  } catch (const std::exception& e) {
    // Errors end here, because an exception must not travel through Qt's signal and event code.
    UnRaiseError(e);
  }
}

void TMainForm::FavoriteRedirectClick() {
  if (!mdiArea_->subWindowList().isEmpty()) {
    MsgError(Msg::CloseReportsFirst);
    return;
  }
  TFavorite* favorite = Favorites->SelectedFavorite();
  // No selection, or a favourite without a connection, ends the command silently.
  TConnectionFolderFavorite* folder = favorite ? favorite->Connection() : nullptr;
  if (!folder) return;
  try {
    const std::string connector = folder->ConnectionConnector();
    TRealDataset dataset;
    // The connector has to be set before the database names are asked for.
    dataset.MainCursor().SetConnectorName(connector);
    TLines names;
    dataset.GetDatabaseNames(names);
    TDlgRedirectForm form(env_.DataRouter, connector, folder->ConnectionDatabase(),
                          std::vector<std::string>(names.begin(), names.end()), this);
    form.exec();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TrimConfigForm(TDlgConfigForm& form, TProduct product) {
  if (product != TProduct::Browser) return;
  // Directories (0) and access rights (3) stay.
  for (int i = 0; i < form.pcConfig->count(); ++i)
    form.pcConfig->setTabVisible(i, i == 0 || i == 3);
  // This overrides the page the caller asked for: page 6 is hidden here, so the dialog opens on 0.
  form.pcConfig->setCurrentIndex(0);
}

void TMainForm::Tools_ConfigurationClick() { ShowConfiguration(0); }

void TMainForm::ShowConfiguration(int page) {
  if (!mdiArea_->subWindowList().isEmpty()) {
    MsgError(Msg::CloseReportsFirst);
    return;
  }
  TDlgConfigForm::TServices services;
  services.ConfigureConnector = [](const std::string& connector) {
    TRealDataset dataset;
    dataset.MainCursor().SetConnectorName(connector);
    dataset.MainCursor().ConfigureConnector(false);
  };
  services.ChooseFolder = [this](const std::string& title, const std::string& start) {
    return QFileDialog::getExistingDirectory(this, Q(title), Q(start)).toStdString();
  };
  services.Applied = [this] { UpdateMenuVisibility(); };
  TDlgConfigForm form(env_, page, services, this);
  // Trimmed after construction, which takes the page, and before the dialog shows.
  TrimConfigForm(form, Product());
  form.exec();
  // The retouching program has no favourites to reload.
  if (ProductSettings(Product()).favorites) Favorites->LoadFavorites();
}

void TMainForm::Tools_BuildSiteClick(int kind) {
  auto connections = [this](const std::string& reportFile) {
    // The trailing slash lets a report lying directly in "Live/" pass the prefix test below.
    const std::string folder = fs::path(reportFile).parent_path().string() + "/";
    const std::string local = env_.LocalFavoritePath() + "Live/";
    // A report outside the local Live folder has no connections to offer. For "Live/Sales/x" the
    // folder is "Live/Sales/" and the lookup below gets "Sales".
    if (folder.rfind(local, 0) != 0) return std::vector<std::string>{};
    TFavorite* f =
        Favorites->FindFavoriteByRelativePath(WithoutEndSlash(folder.substr(local.size())));
    TConnectionFolderFavorite* c = f ? f->Connection() : nullptr;
    return c ? c->GetConnections() : std::vector<std::string>{};
  };
  TDlgBuildSiteForm form(static_cast<site::TSiteKind>(kind),
                         BuildSiteServices(env_, this, connections), this);
  form.exec();
}

}  // namespace qy
