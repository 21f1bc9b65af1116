// The designer's small windows: the start banner, the about box, the long
// text editor, the technical support window, the opinion survey and the
// working log viewer. The maker's addresses are settings of the program
// (main parameters "MakerWebSite", "SupportEmail", "OpinionScript").
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/small_dialogs_rules.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class TEnvironment;
class TQyAniPict;

struct TMakerAddresses {
  std::string webSite = "https://www.lumidesk.example/";
  std::string supportEmail = "support@lumidesk.example";
  std::string opinionScript = "https://www.lumidesk.example/opinion";
  static TMakerAddresses Of(const TEnvironment& env);
};

// The start banner: borderless, on top, centred. It is done once its
// animation has played one round, or, when a formula library gives the
// welcome picture (no animation then), after three seconds.
class TDlgBannerForm : public QWidget {
 public:
  explicit TDlgBannerForm(const TEnvironment& env, QWidget* parent = nullptr);
  bool Done() const { return done_; }
  std::function<void()> OnDone;
  QLabel *imSplash, *laVersion, *laSuite;
  TQyAniPict* AniPict1;
  QTimer tmCustom;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetDone();
  bool done_ = false;
};

class TDlgAboutForm : public QDialog {
 public:
  TDlgAboutForm(const TEnvironment& env, const std::string& baseTitle, QWidget* parent = nullptr);
  QLabel *laVersion, *laCorvalen;
  QPushButton* btClose;
};

// The long text editor; Changed() once confirmed with OK after an edit.
class TDlgDisplayTextForm : public QDialog {
 public:
  TDlgDisplayTextForm(const std::string& caption, const std::string& text,
                      QWidget* parent = nullptr);
  bool Changed() const;
  std::string Text() const;
  QPlainTextEdit* meText;
  QPushButton *btOk, *btCancel, *btClose;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
// Shows the editor modally: true, with `text` replaced, only when the user
// confirmed a changed text.
bool EditLongText(QWidget* parent, const std::string& caption, std::string& text);

class TDlgTechSupportForm : public QDialog {
 public:
  TDlgTechSupportForm(const TEnvironment& env, const std::string& baseTitle,
                      QWidget* parent = nullptr);
  QLineEdit* eUrl;
  QLabel* laVersion;
  QPushButton *btConnect, *btCancel;
};

class TDlgMyOpinionForm : public QDialog {
 public:
  TDlgMyOpinionForm(const TEnvironment& env, const std::string& appTitle,
                    QWidget* parent = nullptr);
  smalldlg::TOpinionAnswers Answers;
  std::vector<QRadioButton*> Buttons;  // two a row, "1" then "0"
  QPlainTextEdit *mePrompt, *meComment;
  QLineEdit* eSender;
  QPushButton *btSend, *btClose;
  // Posts the form's fields (the internet post by default).
  std::function<void(const std::string& url, const std::vector<std::string>& fields)> Post;

  void done(int result) override;

 private:
  std::string appTitle_, version_, script_;
};

class TDlgWorkingLogForm : public QDialog {
 public:
  TDlgWorkingLogForm(const TEnvironment& env, QWidget* parent = nullptr);
  void Reload();
  void btEraseClick();
  void btSendClick();
  QPlainTextEdit* meLog;
  QPushButton *btErase, *btSend, *btClose;
  // E-mails the log (the suite's mail call by default); raises on failure.
  std::function<void(const std::string& to, const std::string& subject,
                     const std::string& attachment, const std::string& body)>
      Mail;

 private:
  std::string supportEmail_;
};

}  // namespace qy
