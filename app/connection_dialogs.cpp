/*
 * Builds three dialogs from Qt widgets and leaves the rules for their texts to the favprops
 * functions. The login prompt and the new connection dialog re-evaluate their OK button as the
 * user types, while the redirect dialog acts on the selected list row. Results leave in three
 * ways: the login function writes its reference parameters after acceptance, the connection dialog
 * fills FLocation and FDatabaseName just before it accepts, and the redirect dialog changes the
 * router itself. Cancelling leaves all of these as they were.
 */
#include "app/connection_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/favorite_props_rules.h"
#include "env/data_router.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/worklog.h"

namespace qy {

namespace {

// The button belongs to `parent` through Qt's object tree, so callers keep plain pointers and
// delete nothing.
QPushButton* DialogButton(QWidget* parent, const char* name, std::uint16_t text) {
  auto* button = new QPushButton(Q(LangStr(text)), parent);
  button->setObjectName(name);
  return button;
}

QLabel* NavyNote(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setStyleSheet("color: navy");
  return label;
}

}  // namespace

TDlgLoginForm::TDlgLoginForm(const std::string& description, bool saveBoxAllowed, QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgLoginForm");
  setWindowTitle(Q(LangStr(Msg::LoginCaption)));
  // CustomizeWindowHint drops the default title bar buttons and only the title is asked for again,
  // so the dialog is left through OK, Cancel or the keyboard.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(this);
  laDescription = new QLabel(Q(description), this);
  laDescription->setObjectName("laDescription");
  laDescription->setWordWrap(true);
  layout->addWidget(laDescription);
  auto* form = new QFormLayout;
  eUserID = new QLineEdit(this);
  eUserID->setObjectName("eUserID");
  ePassword = new QLineEdit(this);
  ePassword->setObjectName("ePassword");
  ePassword->setEchoMode(QLineEdit::Password);
  form->addRow(Q(LangStr(Msg::LoginUserLabel)), eUserID);
  form->addRow(Q(LangStr(Msg::LoginPasswordLabel)), ePassword);
  layout->addLayout(form);
  chWantSavePassword = new QCheckBox(Q(LangStr(Msg::LoginSavePassword)), this);
  chWantSavePassword->setObjectName("chWantSavePassword");
  chWantSavePassword->setVisible(saveBoxAllowed);
  layout->addWidget(chWantSavePassword);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = DialogButton(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = DialogButton(this, "btCancel", Msg::CancelButton);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  resize(320, saveBoxAllowed ? 226 : 225);
  // Accepting copies nothing: ExecuteLoginDialog reads the fields after exec returns, while the
  // form still exists.
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(eUserID, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(ePassword, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
}

// Runs on every edit of either field, and once from ExecuteLoginDialog before the form is shown.
void TDlgLoginForm::UpdateOk() {
  btOk->setEnabled(
      favprops::LoginOkEnabled(eUserID->text().toStdString(), ePassword->text().toStdString()));
}

// `user`, `password` and `savePassword` supply the initial contents and are overwritten only on
// acceptance; after a cancel the caller still holds its old values. The two maxima count bytes of
// UTF-8, not characters.
bool ExecuteLoginDialog(const std::string& description, bool saveBoxAllowed, std::string& user,
                        std::size_t userMax, std::string& password, std::size_t passwordMax,
                        bool& savePassword) {
  if (CurrentRun().qyMuteMode) {
    // Logged before raising, because the raise leaves the function.
    LogError(MakeMsg(Msg::LoginNotInConfiguration, description, "", true));
    RaiseError(Msg::LoginNotInConfiguration, description);
  }
  TDlgLoginForm form(description, saveBoxAllowed);
  // A box that is not allowed is hidden and also unticked, whatever `savePassword` held on entry.
  form.chWantSavePassword->setChecked(saveBoxAllowed && savePassword);
  form.eUserID->setText(Q(favprops::LoginUserShown(user)));
  form.ePassword->setText(Q(password));
  // With a user name already filled in, only the password is left to type, so the cursor starts
  // there.
  if (!form.eUserID->text().isEmpty()) form.ePassword->setFocus();
  // Needed even after the two setText calls: Qt emits textChanged only for a real change, so two
  // empty texts would leave OK in its initial enabled state.
  form.UpdateOk();
  if (form.exec() != QDialog::Accepted) return false;
  user = form.eUserID->text().toStdString().substr(0, userMax);
  password = form.ePassword->text().toStdString().substr(0, passwordMax);
  savePassword = saveBoxAllowed && form.chWantSavePassword->isChecked();
  return true;
}

// `kind` selects the texts and the extra button; both services may be empty functions, in which
// case their buttons do nothing.
TDlgCreateConnectionForm::TDlgCreateConnectionForm(const std::string& connector, TServices services,
                                                   QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  setObjectName("DlgCreateConnectionForm");
  setWindowTitle(Q(LangStr(Msg::NewConnectionCaption)));
  resize(491, 250);
  // Texts by connector: ADO, TextFile, Excel, XML, any other.
  int kind = 0;
  // The order is tied to the two tables below: entry i becomes kind i + 1, and 0 stays for an
  // unknown connector. "Excel" at index 2 gives kind 3, which picks the Excel comment and location
  // label.
  const char* known[] = {"ADO", "TextFile", "Excel", "XML"};
  for (int i = 0; i < 4; ++i)
    if (SameTextAscii(connector, known[i])) kind = i + 1;
  const std::uint16_t comments[] = {Msg::NewConnectionCommentOther, Msg::NewConnectionCommentOther,
                                    Msg::NewConnectionCommentTextFile,
                                    Msg::NewConnectionCommentExcel, Msg::NewConnectionCommentXml};
  const std::uint16_t locations[] = {Msg::LocationLabelOther, Msg::LocationLabelAdo,
                                     Msg::LocationLabelTextFile, Msg::LocationLabelExcel,
                                     Msg::LocationLabelXml};
  auto* layout = new QVBoxLayout(this);
  laComment = NavyNote(this, "laComment");
  laComment->setText(Q(LangStr(comments[kind])));
  layout->addWidget(laComment);
  auto* group = new QGroupBox(Q(LangStr(Msg::NewConnectionIdentification)), this);
  group->setObjectName("gbDatabase");
  auto* grid = new QVBoxLayout(group);
  laLocation = new QLabel(Q(LangStr(locations[kind])), group);
  laLocation->setObjectName("laLocation");
  grid->addWidget(laLocation);
  auto* row = new QHBoxLayout;
  eLocation = new QLineEdit(group);
  eLocation->setObjectName("eLocation");
  btBrowse = DialogButton(group, "btBrowse", Msg::BrowseButton);
  btCreateUdl = DialogButton(group, "btCreateUdl", Msg::CreateUdlButton);
  // Kind 1 is ADO, the one connector for which a data link file can be created here.
  btCreateUdl->setVisible(kind == 1);
  row->addWidget(eLocation, 1);
  row->addWidget(btBrowse);
  row->addWidget(btCreateUdl);
  grid->addLayout(row);
  grid->addWidget(new QLabel(Q(LangStr(Msg::NewDatabaseNameLabel)), group));
  eDatabaseName = new QLineEdit(group);
  eDatabaseName->setObjectName("eDatabaseName");
  // The name stays locked, and OK with it, until LocationChanged sees a location.
  eDatabaseName->setEnabled(false);
  grid->addWidget(eDatabaseName);
  layout->addWidget(group);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = DialogButton(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btOk->setEnabled(false);
  btCancel = DialogButton(this, "btCancel", Msg::CancelButton);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The results are copied before accept() so that they are ready when the caller regains control.
  // Each is cut to 255 bytes.
  connect(btOk, &QPushButton::clicked, this, [this] {
    FLocation = eLocation->text().toStdString().substr(0, 255);
    FDatabaseName = eDatabaseName->text().toStdString().substr(0, 255);
    accept();
  });
  connect(eLocation, &QLineEdit::textChanged, this, [this] { LocationChanged(); });
  connect(eDatabaseName, &QLineEdit::textChanged, this, [this] { NameChanged(); });
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    std::string location;
    // Exceptions from the service are handled inside the slot, since Qt does not support letting
    // them travel through its event loop. A chosen location goes through setText, so
    // LocationChanged derives the name just as for typed text.
    try {
      if (services_.Browse && services_.Browse(location)) eLocation->setText(Q(location));
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  connect(btCreateUdl, &QPushButton::clicked, this, [this] {
    try {
      const std::string file = services_.CreateUdl ? services_.CreateUdl() : std::string();
      if (!file.empty()) eLocation->setText(Q(file));
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
}

// Every edit of the location derives the database name anew and replaces one typed by hand.
// setText calls NameChanged synchronously, so the derived name passes the same check as a typed
// one before the last line reads it back.
void TDlgCreateConnectionForm::LocationChanged() {
  const std::string location = eLocation->text().toStdString();
  if (!location.empty()) eDatabaseName->setText(Q(favprops::DatabaseNameFromLocation(location)));
  eDatabaseName->setEnabled(!location.empty());
  if (location.empty()) eDatabaseName->clear();
  // Repeated here although NameChanged also sets it: two locations can yield the same name, and
  // then no textChanged arrives from the name field.
  btOk->setEnabled(!location.empty() && !eDatabaseName->text().isEmpty());
}

// Accepts the new text or puts back the last one that passed CheckDatabaseName, which reports a
// bad name by throwing. lastGoodName_ starts empty, so a first bad entry clears the field.
void TDlgCreateConnectionForm::NameChanged() {
  const std::string name = eDatabaseName->text().toStdString();
  try {
    favprops::CheckDatabaseName(name);
    lastGoodName_ = name;
  } catch (const std::exception& e) {
    // Without the blocker, restoring the text would enter NameChanged again from within its own
    // handler.
    const QSignalBlocker block(eDatabaseName);
    eDatabaseName->setText(Q(lastGoodName_));
    UnRaiseError(e);
  }
  btOk->setEnabled(!eLocation->text().isEmpty() && !eDatabaseName->text().isEmpty());
}

// The router is kept by reference and used again in accept(), so it must outlive the dialog.
TDlgRedirectForm::TDlgRedirectForm(TDataRouter& router, std::string connector, std::string database,
                                   const std::vector<std::string>& databases, QWidget* parent)
    : QDialog(parent),
      router_(router),
      connector_(std::move(connector)),
      database_(std::move(database)) {
  setObjectName("DlgRedirectForm");
  setWindowTitle(Q(LangStr(Msg::RedirectCaption)));
  resize(285, 318);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(LangStr(Msg::RedirectFromLabel)), this));
  eDatabase0 = new QLineEdit(Q(database_), this);
  eDatabase0->setObjectName("eDatabase0");
  eDatabase0->setReadOnly(true);
  layout->addWidget(eDatabase0);
  layout->addWidget(new QLabel(Q(LangStr(Msg::RedirectToLabel)), this));
  lbDatabases = new QListWidget(this);
  lbDatabases->setObjectName("lbDatabases");
  layout->addWidget(lbDatabases, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = DialogButton(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = DialogButton(this, "btCancel", Msg::CancelButton);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &TDlgRedirectForm::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbDatabases, &QListWidget::itemDoubleClicked, this, &TDlgRedirectForm::accept);

  // accept() reads row 0 as "no redirection", so that text has to stay the first choice.
  const auto choices = favprops::RedirectChoices(databases, database_, LangStr(Msg::NoRedirection));
  for (const std::string& choice : choices) lbDatabases->addItem(Q(choice));
  // RedirectDatabase works on its arguments in place, so it gets copies and the members keep the
  // original names. A target that still equals database_, case ignored, means no route is active
  // and row 0 is selected.
  std::string c = connector_, target = database_;
  router_.RedirectDatabase(c, target);
  const bool routed = !SameTextAscii(target, database_);
  lbDatabases->setCurrentRow(routed ? favprops::RedirectSelection(choices, target) : 0);
}

// Reached from OK and from a double click on an entry. The route is switched before the dialog
// closes. currentRow is -1 when nothing is selected, which counts as row 0 and removes the route.
void TDlgRedirectForm::accept() {
  const int row = lbDatabases->currentRow();
  const std::string target = row <= 0 ? "" : lbDatabases->item(row)->text().toStdString();
  router_.SwitchDatabase(database_, target);  // empty: the route removed
  QDialog::accept();
}

}  // namespace qy
