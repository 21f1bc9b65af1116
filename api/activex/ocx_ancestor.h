// The window control of the report control: a fixed 28 x 28 icon on the
// program's form that owns one report component (made through the flat
// library, so its objects travel as the flat library's checked handles)
// and keeps the component's main settings, the ones a form saves.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <cstdint>

class QDataStream;

namespace qy::flat {
class TDllQuillory;
}

namespace qy::ocx {

class TOcxAncestor : public QWidget {
 public:
  static constexpr int kSide = 28;
  // The version of the saved settings; a newer one is refused.
  static constexpr quint32 kStreamVersion = 1;

  explicit TOcxAncestor(QWidget* parent = nullptr);
  ~TOcxAncestor() override;

  std::int32_t ComponentId() const { return component_; }
  flat::TDllQuillory& Component() const;

  // The saved settings by name, in the order a form saves them, the five
  // older names last (they read and write the same settings).
  static const QStringList& SettingNames();
  // A setting's value: texts cut to 255 characters, lists as one text of
  // CR LF separated lines, Channel as the engine's channel.
  QVariant Setting(const QString& name) const;
  void SetSetting(const QString& name, const QVariant& value);

  // The settings (never the loaded report) in a versioned stream. A
  // truncated or newer stream raises 3 and changes no setting.
  QByteArray SaveSettings() const;
  void LoadSettings(const QByteArray& data);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::int32_t component_ = 0;
};

}  // namespace qy::ocx
