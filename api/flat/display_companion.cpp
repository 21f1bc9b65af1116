#include "api/flat/display_companion.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "env/environment.h"
#include "lib/lang_string.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "output/page/cairo_render.h"
#include "output/printer/brisk_printer.h"
#include "output/printer/graphic_printer.h"
#include "platform/dynlib.h"
#include "platform/ui_service.h"
#include "report/model/document.h"
#include "report/run/component/print_dialog_rules.h"
#include "report/run/component/visual_export_rules.h"
#include "report/run/device_report.h"
#include "report/run/devices/brisk_printer_device.h"
#include "report/run/quillory.h"
#include "viewer/area_set.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy::flat {

namespace {

// ----- Timers answered by the display's pump

struct TPolledTimer {
  int id;
  std::function<void()> tick;
};

std::vector<TPolledTimer>& Timers() {
  static std::vector<TPolledTimer> timers;
  return timers;
}

class TPolledTimerHandle : public UITimer {
 public:
  explicit TPolledTimerHandle(int id) : id_(id) {}
  ~TPolledTimerHandle() override {
    std::erase_if(Timers(), [&](const TPolledTimer& t) { return t.id == id_; });
  }

 private:
  int id_;
};

// The program pumps now and then, not at the timers' pace: each pump is one
// tick of every timer (the end of a closed preview is seen at once).
void FireTimers() {
  std::vector<int> ids;
  for (const TPolledTimer& t : Timers()) ids.push_back(t.id);
  for (int id : ids) {
    auto it = std::find_if(Timers().begin(), Timers().end(),
                           [&](const TPolledTimer& t) { return t.id == id; });
    if (it == Timers().end()) continue;  // an earlier tick stopped it
    // The tick may destroy its own timer: it runs from a copy.
    const std::function<void()> tick = it->tick;
    tick();
  }
}

// The thread that loaded the companion: its windows' thread.
std::thread::id& DisplayThread() {
  static std::thread::id id;
  return id;
}

// Without boxes, as the library always is; its timers and pending messages
// go through the display's pump, on the windows' thread only (other
// threads have no message loop: no timer, nothing to process).
class TDisplayUIService : public MuteUIService {
 public:
  void ProcessPendingMessages() override { PumpDisplay(); }
  std::unique_ptr<UITimer> StartTimer(int intervalMs, std::function<void()> onTick) override {
    if (std::this_thread::get_id() != DisplayThread()) return nullptr;
    (void)intervalMs;
    static int next = 0;
    const int id = ++next;
    Timers().push_back({id, std::move(onTick)});
    return std::make_unique<TPolledTimerHandle>(id);
  }
};

// ----- Page pictures

struct TRendered {
  std::vector<std::uint8_t> pixels;
  QyPagePicture picture{};
};

// The page on white at the device's scale, as cairo's premultiplied ARGB,
// with `links` (in view pixels, the picture's corner at `at`) drawn over.
TRendered Render(const page::PageDisplayList* page, long double scale,
                 const std::vector<TLinkPaint>& links = {}, page::TPoint at = {}) {
  TRendered r;
  if (!page || page->Width <= 0 || page->Height <= 0) return r;
  const int width = std::max(1, int(std::lround(page->Width * double(scale))));
  const int height = std::max(1, int(std::lround(page->Height * double(scale))));
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  r.pixels.assign(std::size_t(stride) * std::size_t(height), 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      r.pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  page::RenderPage(*page, cr, double(scale));
  if (!links.empty()) {
    // The link texts over the page (the window paints them; a box gets
    // them drawn into its picture), from view to picture pixels.
    page::PageDisplayList overlay;
    overlay.Width = width;
    overlay.Height = height;
    page::DisplayListCanvas canvas(overlay);
    canvas.Brush.Style = page::TBrushStyle::bsClear;
    for (const TLinkPaint& link : links) {
      canvas.SetFont(link.Font);
      canvas.SetFontColor(link.Color);
      const page::TRect clip{link.Clip.Left - at.X, link.Clip.Top - at.Y, link.Clip.Right - at.X,
                             link.Clip.Bottom - at.Y};
      canvas.TextOut(link.Origin.X - at.X, link.Origin.Y - at.Y, link.Text, clip);
    }
    page::RenderPage(overlay, cr, 1.0);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  r.picture = {r.pixels.data(), width, height, stride};
  return r;
}

// The hints of the 14 tools, in the tools' order.
constexpr std::int32_t kToolHints[kPreviewToolCount] = {
    Msg::PreviewFirstPageHint,   Msg::PreviewPreviousPageHint, Msg::PreviewPageEntryHint,
    Msg::PreviewNextPageHint,    Msg::PreviewLastPageHint,     Msg::PreviewLanguageHint,
    Msg::PreviewZoomHint,        Msg::PreviewHandHint,         Msg::PreviewVSplitHint,
    Msg::PreviewHSplitHint,      Msg::PreviewPrintHint,        Msg::PreviewSendHint,
    Msg::PreviewPrintToFileHint, Msg::PreviewCloseHint};

// The export tools ask their format in the report's visual export dialog:
// usable when the component has one.
bool ExportsUsable(const TQuillory& report) { return report.VisualExportDialog != nullptr; }

// ----- The visual export dialog: the suite's rules, shown by the companion

class TExportDialog {
 public:
  TExportDialog(const QyPreviewUi& ui, TVisualExportChoice& choice) : ui_(ui), rules_(choice) {
    host_.Size = sizeof host_;
    host_.Data = this;
    host_.Send = choice.Send;
    host_.HtmlAllowed = choice.HtmlAllowed;
    host_.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      try {
        sink(sinkData, LangStr(std::uint16_t(number)).c_str());
      } catch (...) {
      }
    };
    host_.Gesture = [](void* data, std::int32_t gesture, std::int32_t value, const char* text,
                       std::uint8_t startFocused, std::uint8_t endFocused,
                       std::uint8_t pagesFocused) {
      Guarded(data, [&](TExportDialog& d) {
        TVisualExportRules& r = d.rules_;
        r.StartFocused = startFocused != 0;
        r.EndFocused = endFocused != 0;
        r.PagesFocused = pagesFocused != 0;
        const std::string typed = text ? text : "";
        switch (gesture) {
          case qeFormat:
            if (value >= 0 && value < TVisualExportRules::kFormats) r.FormatClicked(value);
            break;
          case qeCompress: r.CompressClicked(value != 0); break;
          case qeFileName: r.FileNameChanged(typed); break;
          case qeAll: r.AllClicked(); break;
          case qePages: r.PagesClicked(); break;
          case qeCurrent: r.CurrentPageClicked(); break;
          case qeStart: r.StartChanged(typed); break;
          case qeEnd: r.EndChanged(typed); break;
          default: break;
        }
      });
    };
    host_.State = [](void* data, QyExportDialogState* state) {
      const TVisualExportRules& r = static_cast<TExportDialog*>(data)->rules_;
      *state = {r.Format,          std::int32_t(r.Pages),    r.StartText.c_str(),
                r.EndText.c_str(), std::uint8_t(r.Compress), r.FileName.c_str()};
    };
    host_.BrowseFilter = [](void* data, FQyUiTextSink* sink, void* sinkData) {
      Guarded(data, [&](TExportDialog& d) {
        const std::int32_t filter = TVisualExportRules::FilterText(d.rules_.Format);
        sink(sinkData, filter ? LangStr(std::uint16_t(filter)).c_str() : "");
      });
    };
    host_.CloseQuery = [](void* data) -> std::int32_t {
      std::int32_t ok = 0;
      Guarded(data, [&](TExportDialog& d) { ok = d.rules_.CloseQuery() ? 1 : 0; });
      return ok;
    };
  }

  // True on OK, the choice filled; on Cancel send mode's folder goes.
  bool Run() {
    rules_.Show();
    const bool ok = ui_.ExportDialog(&host_) == 1;
    rules_.Close(ok);
    return ok;
  }

 private:
  // Called from the companion's event handling: nothing may escape.
  template <typename F>
  static void Guarded(void* data, F&& body) noexcept {
    try {
      body(*static_cast<TExportDialog*>(data));
    } catch (const std::exception& e) {
      try {
        LogError(std::string("Flat library export dialog: ") + e.what());
      } catch (...) {
      }
    } catch (...) {
    }
  }

  const QyPreviewUi& ui_;
  TVisualExportRules rules_;
  QyExportDialogHost host_{};
};

// The companion's dialog, when its table has one.
bool HasExportDialog(const QyPreviewUi& ui) {
  return ui.Size >= offsetof(QyPreviewUi, ExportDialog) + sizeof ui.ExportDialog &&
         ui.ExportDialog != nullptr;
}

// ----- The print dialog: the suite's rules, shown by the companion

// The component's print settings in the companion's dialog, as the suite's
// own print dialog edits them: filled from the component when it shows,
// written back on OK only; Cancel changes nothing.
class TPrintDialog {
 public:
  TPrintDialog(const QyPreviewUi& ui, TQuillory& report, bool showModeChoice, bool showOptions)
      : ui_(ui), report_(report), showModeChoice_(showModeChoice), showOptions_(showOptions) {
    host_.Size = sizeof host_;
    host_.Data = this;
    host_.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      try {
        sink(sinkData, LangStr(std::uint16_t(number)).c_str());
      } catch (...) {
      }
    };
    host_.Gesture = [](void* data, std::int32_t gesture, std::int32_t value, const char* text) {
      Guarded(data, [&](TPrintDialog& d) { d.Gesture(gesture, value, text ? text : ""); });
    };
    host_.State = [](void* data, QyPrintDialogState* state) {
      Guarded(data, [&](TPrintDialog& d) { d.State(*state); });
    };
  }

  // True on OK, the component's settings written back.
  bool Run() {
    Show();
    const bool ok = ui_.PrintDialog(&host_) == 1;
    if (ok) Close();
    printer_.reset();
    return ok;
  }

 private:
  // The form's design boxes, the suite's dialog's.
  static TPrintDialogRules::TLayout DesignLayout() { return TPrintDialogRules::DesignLayout(); }

  void Show() {
    const bool installed = Process().Env && Environment().BriskPrinterInstalled();
    modeShown_ = showModeChoice_ && installed;
    TDocument& document = report_.LaidOutReport().Document();
    if (modeShown_) {
      const TBriskPrinterStatus status = document.BriskPrinterStatus();
      modeEnabled_ = status == tpEnabled || status == tpPreferred;
    }
    if (report_.ReportLanguage().empty())
      report_.SetReportLanguage(document.Host().Settings().DefaultLanguage);
    printerName_ = report_.PrinterName();
    params_ = report_.ChannelParams;
    rules_.EndText = std::to_string(report_.EndPage());
    rules_.StartText = std::to_string(report_.StartPage());
    parity_ = report_.PageParity;
    copies_ = report_.Copies();
    brisk_ = report_.Channel() == chBriskPrinter;
    DisplayPrinters();
    const TLangManager& languages = report_.Languages;
    for (const std::string& name : languages.Descriptions) languageNames_.push_back(name);
    const auto at =
        std::find(languages.Codes.begin(), languages.Codes.end(), report_.ReportLanguage());
    language_ = at == languages.Codes.end() ? 0 : std::int32_t(at - languages.Codes.begin());
    languageShown_ = languageNames_.size() > 1;
    layout_ = TPrintDialogRules::Arrange(DesignLayout(), modeShown_, showOptions_, languageShown_);
    rules_.DisplayPages();
  }

  void DisplayPrinters() {
    printer_.reset();
    if (brisk_)
      printer_ =
          std::make_unique<TBriskPrinter>(printerName_, &params_, BriskSetupFromEnvironment());
    else {
      auto graphic = std::make_unique<TGraphicPrinter>(printerName_, &params_);
      TGraphicPrinter* printer = graphic.get();
      graphic->OptionsDialog = [this, printer](const std::string& name, TPrintOptions& options) {
        return EditOptions(*printer, name, options);
      };
      printer_ = std::move(graphic);
    }
    printers_ = printer_->GetPrinters();
    printerIndex_ = printer_->GetPrinterIndex();
  }

  // The options button's form, shown by the companion: true on OK, the
  // options then as chosen.
  bool EditOptions(TGraphicPrinter& printer, const std::string& name, TPrintOptions& options) {
    if (ui_.Size < offsetof(QyPreviewUi, PrinterOptions) + sizeof ui_.PrinterOptions ||
        !ui_.PrinterOptions)
      return false;
    std::vector<const char*> names, values, flat;
    std::vector<std::vector<std::string>> supported;
    std::vector<std::int32_t> counts;
    for (const auto& [option, value] : options) {
      names.push_back(option.c_str());
      values.push_back(value.c_str());
      supported.push_back(printer.SupportedValues(option));
      counts.push_back(std::int32_t(supported.back().size()));
    }
    std::vector<std::vector<const char*>> choiceTexts;
    for (const auto& list : supported) {
      choiceTexts.emplace_back();
      for (const std::string& v : list) choiceTexts.back().push_back(v.c_str());
    }
    std::vector<const char* const*> choices;
    for (const auto& list : choiceTexts) choices.push_back(list.data());
    TPrintOptions chosen = options;
    QyPrinterOptionsHost host{};
    host.Size = sizeof host;
    host.Data = &chosen;
    host.Printer = name.c_str();
    host.Count = std::int32_t(options.size());
    host.Names = names.data();
    host.Values = values.data();
    host.ChoiceCounts = counts.data();
    host.Choices = choices.data();
    host.Text = host_.Text;
    host.Chosen = [](void* data, std::int32_t option, const char* value) {
      auto& list = *static_cast<TPrintOptions*>(data);
      if (option >= 0 && option < std::int32_t(list.size()) && value)
        list[std::size_t(option)].second = value;
    };
    if (ui_.PrinterOptions(&host) != 1) return false;
    options = std::move(chosen);
    return true;
  }

  void Gesture(std::int32_t gesture, std::int32_t value, const std::string& text) {
    switch (gesture) {
      case qpPrinter:
        if (printer_ && value >= 0 && value < std::int32_t(printers_.size())) {
          printer_->SetPrinterIndex(value);
          printerIndex_ = value;
          printerName_ = printers_[std::size_t(value)];
        }
        break;
      case qpMode:
        if (!modeShown_ || !modeEnabled_ || (value != 0) == brisk_) break;
        brisk_ = value != 0;
        printerName_.clear();
        DisplayPrinters();
        break;
      case qpOptions:
        if (showOptions_ && printer_ && printerIndex_ >= 0) {
          // A refused change (the report fixes the paper or orientation)
          // goes to the working log: the library shows no message boxes.
          try {
            printer_->Configure(false);
          } catch (const std::exception& e) {
            LogError(std::string("Flat library printer options: ") + e.what());
          }
        }
        break;
      case qpAll: rules_.AllClicked(); break;
      case qpPages:
        rules_.PagesFocused = true;
        rules_.PagesClicked();
        break;
      case qpStart:
        rules_.PagesFocused = false;
        rules_.StartPageChanged(text);
        break;
      case qpEnd:
        rules_.PagesFocused = false;
        rules_.EndPageChanged(text);
        break;
      case qpParity: parity_ = std::clamp(value, 0, 2); break;
      case qpCopies: copies_ = std::max(1, value); break;
      case qpLanguage:
        if (value >= 0 && value < std::int32_t(languageNames_.size())) language_ = value;
        break;
      default: break;
    }
  }

  void State(QyPrintDialogState& state) {
    printerTexts_.clear();
    for (const std::string& name : printers_) printerTexts_.push_back(name.c_str());
    languageTexts_.clear();
    for (const std::string& name : languageNames_) languageTexts_.push_back(name.c_str());
    state = {};
    state.Printers = printerTexts_.data();
    state.PrinterCount = std::int32_t(printerTexts_.size());
    state.PrinterIndex = printerIndex_;
    state.ModeShown = modeShown_;
    state.ModeEnabled = modeEnabled_;
    state.BriskMode = brisk_;
    state.OptionsShown = showOptions_;
    state.AllSelected = rules_.AllSelected;
    state.StartText = rules_.StartText.c_str();
    state.EndText = rules_.EndText.c_str();
    state.Parity = parity_;
    state.Copies = copies_;
    state.Languages = languageShown_ ? languageTexts_.data() : nullptr;
    state.LanguageCount = languageShown_ ? std::int32_t(languageTexts_.size()) : 0;
    state.LanguageIndex = language_;
    const TPrintDialogRules::TBox& list = layout_.Printers;
    state.PrinterList = {list.Left, list.Top, list.Width, list.Height};
    state.PrintGroupHeight = layout_.PrintGroup.Height;
    state.OkTop = layout_.Ok.Top;
    state.CancelTop = layout_.Cancel.Top;
    state.FormWidth = layout_.FormWidth;
    state.FormHeight = layout_.ClientHeight;
  }

  void Close() {
    report_.SetChannel(brisk_ ? chBriskPrinter : chPrinter);
    report_.SetPrinterName(printerName_);
    report_.ChannelParams = params_;
    report_.SetStartPage(rules_.StartPage(true));
    report_.SetEndPage(std::max(0, rules_.EndPage()));
    report_.PageParity = TPageParity(std::clamp(parity_, 0, 2));
    report_.SetCopies(std::max(1, copies_));
    if (languageShown_) {
      const auto& codes = report_.Languages.Codes;
      if (language_ >= 0 && language_ < std::int32_t(codes.size()))
        report_.SetReportLanguage(codes[std::size_t(language_)]);
    }
  }

  // Called from the companion's event handling: nothing may escape.
  template <typename F>
  static void Guarded(void* data, F&& body) noexcept {
    try {
      body(*static_cast<TPrintDialog*>(data));
    } catch (const std::exception& e) {
      try {
        LogError(std::string("Flat library print dialog: ") + e.what());
      } catch (...) {
      }
    } catch (...) {
    }
  }

  const QyPreviewUi& ui_;
  TQuillory& report_;
  const bool showModeChoice_, showOptions_;
  bool modeShown_ = false, modeEnabled_ = true, brisk_ = false, languageShown_ = false;
  std::string printerName_;
  std::vector<std::string> params_;
  std::unique_ptr<TCustomPrinter> printer_;
  std::vector<std::string> printers_, languageNames_;
  std::vector<const char*> printerTexts_, languageTexts_;
  std::int32_t printerIndex_ = -1, parity_ = 0, copies_ = 1, language_ = 0;
  TPrintDialogRules rules_;
  TPrintDialogRules::TLayout layout_;
  QyPrintDialogHost host_{};
};

bool HasPrintDialog(const QyPreviewUi& ui) {
  return ui.Size >= offsetof(QyPreviewUi, PrintDialog) + sizeof ui.PrintDialog &&
         ui.PrintDialog != nullptr;
}

// The window's split, as the companion's state carries it.
enum : std::int32_t { kSplitNone, kSplitHorizontal, kSplitVertical };

// ----- The window

class TCompanionWindow final : public TPreviewWindow {
 public:
  TCompanionWindow(const QyPreviewUi& ui, TPreviewDevice& device)
      : ui_(ui), device_(&device), root_(device.Report()) {
    host_.Size = sizeof host_;
    host_.Data = this;
    host_.Tool = [](void* data, std::int32_t tool) {
      Guarded(data, [&](TCompanionWindow& w) {
        if (w.device_) RunPreviewTool(*w.device_, tool);
      });
    };
    host_.GoToPage = [](void* data, std::int32_t page) {
      Guarded(data, [&](TCompanionWindow& w) {
        if (w.device_) w.device_->Report().SetPreviewPageNumber(page);
        w.Redisplay();
      });
    };
    host_.Closed = [](void* data) { Guarded(data, [](TCompanionWindow& w) { w.UserClosed(); }); };
    host_.Resized = [](void* data) {
      Guarded(data, [](TCompanionWindow& w) {
        if (!w.device_) return;
        const TPreviewBox box = w.ViewBox();
        w.device_->SetPreviewBox(box.Width, w.device_->Box().TopMargin, w.device_->Box().LeftMargin,
                                 box.Height);
        w.Redisplay();
      });
    };
    host_.Click = [](void* data, std::int32_t x, std::int32_t y) -> std::int32_t {
      std::int32_t followed = 0;
      Guarded(data, [&](TCompanionWindow& w) { followed = w.Clicked(x, y) ? 1 : 0; });
      return followed;
    };
    host_.Zoom = [](void* data, std::int32_t percent) {
      Guarded(data, [&](TCompanionWindow& w) {
        if (!w.device_) return;
        w.device_->SetScale(percent / 100.0L);
        w.Redisplay();
      });
    };
    host_.Language = [](void* data, const char* code) {
      Guarded(data, [&](TCompanionWindow& w) { w.ChooseLanguage(code ? code : ""); });
    };
    host_.Text = [](std::int32_t number, FQyUiTextSink* sink, void* sinkData) {
      try {
        sink(sinkData, LangStr(std::uint16_t(number)).c_str());
      } catch (...) {
      }
    };
    host_.Hint = [](std::int32_t tool, FQyUiTextSink* sink, void* sinkData) {
      if (tool < 0 || tool >= kPreviewToolCount) return;
      try {
        sink(sinkData, MessageText(kToolHints[tool]).c_str());
      } catch (...) {
      }
    };
    const std::uintptr_t parent = root_.PreviewWindow();
    const std::int32_t status = ui_.OpenWindow(parent, &host_, &window_);
    if (status != 0) {
      window_ = nullptr;
      char id[32];
      std::snprintf(id, sizeof id, "0x%jx", std::uintmax_t(parent));
      RaiseError(status, status == Msg::InvalidExternalWindow ? id : "");
    }
  }
  ~TCompanionWindow() override {
    if (device_ && device_->Window() == this) device_->SetWindow(nullptr);
    if (window_) ui_.CloseWindow(window_);
  }

  TPreviewDevice* Device() const override { return device_; }
  // A device that goes without the window ever shown (a preview painting
  // into a box of the program, a run that failed) takes the window along.
  void SetDevice(TPreviewDevice* device) override {
    device_ = device;
    if (!device && !shown_ && window_) {
      ui_.CloseWindow(window_);
      window_ = nullptr;
      closed_ = true;
    }
  }
  TPreviewBox ViewBox() const override {
    TPreviewBox box;
    if (window_) ui_.ViewSize(window_, &box.Width, &box.Height);
    return box;
  }
  void ShowPreview() override { DisplayFirstPage(); }
  void DisplayFirstPage() override {
    if (!device_) return;
    device_->SetPreviewPageNumber(1);
    Redisplay();
  }
  void Redisplay() override {
    if (!window_ || closed_ || !device_) return;
    // A preview painting into a box of the program shows no window.
    if (device_->BoxMode()) return;
    const page::PageDisplayList* shownPage = device_->GetPreviewMetaFile();
    const TRendered page = Render(shownPage, device_->Scale());
    const page::TRect at = device_->CurrentPageRect();
    const std::vector<TLinkPaint> links = device_->LinkTexts();
    std::vector<QyLinkText> texts;
    for (const TLinkPaint& link : links)
      texts.push_back({link.Text.c_str(), link.Origin.X, link.Origin.Y, link.Clip.Left,
                       link.Clip.Top, link.Clip.Right, link.Clip.Bottom, link.Font.Name.c_str(),
                       std::int32_t(std::lround(link.Font.Size * 96.0 / 72.0)),
                       std::uint8_t((link.Font.Style & page::fsBold) != 0),
                       std::uint8_t((link.Font.Style & page::fsItalic) != 0),
                       std::uint8_t((link.Font.Style & page::fsUnderline) != 0),
                       std::uint8_t(link.DottedUnderline), std::uint32_t(link.Color)});
    // The language tool shows with two languages at least.
    TQuillory& report = device_->Report();
    const std::vector<std::string>& codes = report.Languages.Codes;
    std::vector<std::string> names;
    std::vector<const char*> codeTexts, nameTexts;
    std::int32_t current = -1;
    for (const std::string& code : codes) {
      if (code == report.ReportLanguage()) current = std::int32_t(names.size());
      names.push_back(StandardLanguageDescription(code, false));
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
      codeTexts.push_back(codes[i].c_str());
      nameTexts.push_back(names[i].c_str());
    }
    if (current < 0 && !codes.empty()) current = 0;
    std::uint32_t visible = 0;
    for (int tool = 0; tool < kPreviewToolCount; ++tool)
      if (root_.PreviewToolVisible(TPreviewTool(tool))) visible |= 1u << tool;
    if (codes.size() < 2) visible &= ~(1u << prLanguage);
    std::uint32_t enabled = (1u << kPreviewToolCount) - 1;
    if (!ExportsUsable(report)) enabled &= ~((1u << prSend) | (1u << prPrintToFile));
    if (report.WantPrintDialog && PrintDialogRefused(report)) enabled &= ~(1u << prPrint);
    const std::string title = device_->Report().GetTitle().empty() ? device_->Report().ReportName()
                                                                   : device_->Report().GetTitle();
    QyPreviewState state{};
    state.Page = device_->GetPreviewPageNumber();
    state.PageCount = device_->PageCount();
    state.CanPrevious = device_->CanPrintPreviousPage();
    state.CanNext = device_->CanPrintNextPage();
    state.VisibleTools = visible;
    state.EnabledTools = enabled;
    state.Title = title.c_str();
    state.Links = texts.data();
    state.LinkCount = std::int32_t(texts.size());
    state.HandDown = hand_;
    state.Split = split_;
    state.LanguageCodes = codeTexts.data();
    state.LanguageNames = nameTexts.data();
    state.LanguageCount = std::int32_t(codeTexts.size());
    state.LanguageIndex = current;
    state.ScalePercent = std::int32_t(std::lround(double(device_->Scale()) * 100));
    state.PageWidth = shownPage ? std::int32_t(shownPage->Width) : 0;
    state.PageHeight = shownPage ? std::int32_t(shownPage->Height) : 0;
    ui_.ShowPage(window_, &page.picture, at.Left, at.Top, &state);
    shown_ = true;
  }
  // A linked report takes the window: its display starts whole.
  void ResetWindow() override {
    split_ = kSplitNone;
    if (device_) device_->SecondPaneShown = false;
  }
  // Closed by the program or by the closing tool: as when the user closes it.
  void ClosePreview() override { UserClosed(); }
  // Open once shown: before, the window waits for its first page.
  bool IsOpen() const override { return window_ != nullptr && !closed_ && shown_; }
  void FitToParent() {
    if (IsOpen()) ui_.FitToParent(window_);
  }

  // The hand tool toggles; not while the view is split (it is disabled).
  void ToggleHand() {
    if (split_ != kSplitNone) return;
    hand_ = !hand_;
    Redisplay();
  }
  // A split tool toggles: down, the other is raised and the view splits
  // (the hand raised); up, the view is whole again.
  void ToggleSplit(std::int32_t mode) {
    const bool down = split_ != mode;
    split_ = down ? mode : kSplitNone;
    if (down) hand_ = false;
    if (device_) device_->SecondPaneShown = down;
    Redisplay();
  }
  // A report language of the menu, or the document's default (empty code).
  void ChooseLanguage(const std::string& code) {
    if (!device_) return;
    std::string chosen = code;
    if (chosen.empty())
      if (TDeviceReport* report = device_->LoadedReport)
        chosen = report->ReportSettings.DefaultLanguage;
    if (chosen.empty()) return;
    preview::ChangeReportLanguage(device_->Report(), *device_, chosen);
    Redisplay();
  }

 private:
  // A gesture of the user, on the library's thread inside the companion's
  // event handling: nothing may escape into Qt.
  template <typename F>
  static void Guarded(void* data, F&& body) noexcept {
    try {
      body(*static_cast<TCompanionWindow*>(data));
    } catch (const std::exception& e) {
      try {
        LogError(std::string("Flat library preview: ") + e.what());
      } catch (...) {
      }
    } catch (...) {
    }
  }

  // The device closes (the report's OnEnd runs), then the window says it is
  // gone and the component's finish timer ends the run.
  void UserClosed() {
    if (closed_) return;
    closed_ = true;
    TPreviewDevice* device = device_;
    if (window_) ui_.CloseWindow(window_);
    window_ = nullptr;
    if (device) device->CloseDevice(true);
  }

  // True when a link took the click.
  bool Clicked(std::int32_t x, std::int32_t y) {
    if (!device_ || device_->GetPreviewPageNumber() <= 0) return false;
    const TPreviewBox& box = device_->Box();
    const TClickResult result = device_->Areas().LeftClick(
        false, false, 0, PageX(x, device_->Scale(), box), PageY(y, device_->Scale(), box));
    Redisplay();
    return result == crFollowedLink;
  }

  const QyPreviewUi& ui_;
  QyPreviewHost host_{};
  void* window_ = nullptr;
  TPreviewDevice* device_;
  TQuillory& root_;
  bool shown_ = false, closed_ = false;
  bool hand_ = false;
  std::int32_t split_ = kSplitNone;
};

const QyPreviewUi* LoadCompanion() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  // Stays loaded for the process: the Qt application it made lives on.
  auto* library = new DynLib;
  if (!library->LoadFrom(Process().Env->BinPath(), "Quillcore41Ui.so")) {
    LogInfo("Flat library: no preview window (" + library->LastError() + ")");
    return nullptr;
  }
  auto* connect = library->Function<FQyUiConnect*>("QyUiConnect");
  static QyPreviewUi table{};
  table.Size = sizeof table;
  const std::int32_t status = connect ? connect(&table) : 2;
  if (status != 0) {
    LogInfo("Flat library: no preview window (" + MessageText(status) + ")");
    return nullptr;
  }
  DisplayThread() = std::this_thread::get_id();
  DefaultRunContext().SetUIService(std::make_unique<TDisplayUIService>());
  return &table;
}

}  // namespace

const QyPreviewUi* DisplayCompanion() noexcept {
  // Tried once the environment exists (the companion lies in its bin folder).
  static bool tried = false;
  static const QyPreviewUi* ui = nullptr;
  if (tried || !Process().Env) return ui;
  tried = true;
  try {
    ui = LoadCompanion();
  } catch (...) {
    ui = nullptr;
  }
  return ui;
}

bool HasCompanionPrintDialog() noexcept {
  const QyPreviewUi* ui = DisplayCompanion();
  return ui && HasPrintDialog(*ui);
}

bool ShowCompanionPrintDialog(TQuillory& report, bool showModeChoice, bool showOptions) {
  const QyPreviewUi* ui = DisplayCompanion();
  if (!ui || !HasPrintDialog(*ui)) return false;
  return TPrintDialog(*ui, report, showModeChoice, showOptions).Run();
}

void FitPreviewWindow(TPreviewDevice& device) {
  if (auto* window = dynamic_cast<TCompanionWindow*>(device.Window())) window->FitToParent();
}

std::unique_ptr<TReportDevice> MakePreviewDevice(TQuillory& component) {
  TPreviewWindowFactory factory;
  if (const QyPreviewUi* ui = DisplayCompanion()) {
    // The device keeps its window until it closes, which may come after
    // the window is gone (the run's end waits for it): the windows stay
    // with the factory, a few bytes each once closed.
    auto windows = std::make_shared<std::vector<std::unique_ptr<TCompanionWindow>>>();
    // The export and send tools ask the companion's dialog, unless the
    // program's component has a dialog of its own.
    if (!component.VisualExportDialog && HasExportDialog(*ui))
      component.VisualExportDialog = [ui](TVisualExportChoice& choice) {
        return TExportDialog(*ui, choice).Run();
      };
    factory = [ui, windows](TPreviewDevice& device) -> TPreviewWindow* {
      windows->push_back(std::make_unique<TCompanionWindow>(*ui, device));
      return windows->back().get();
    };
  }
  return std::make_unique<TPreviewDevice>(component, std::move(factory));
}

void PumpDisplay() {
  const QyPreviewUi* ui = DisplayCompanion();
  if (!ui || std::this_thread::get_id() != DisplayThread()) return;
  static int depth = 0;
  if (depth > 0) return;
  ++depth;
  struct TLeave {
    ~TLeave() { --depth; }
  } leave;
  ui->ProcessEvents();
  FireTimers();
}

void PaintPreviewBox(TPreviewDevice& device, std::uint64_t drawable) {
  const QyPreviewUi* ui = DisplayCompanion();
  if (!ui || drawable == 0) RaiseError(Msg::ExternalPreviewNotInitialized);
  const TPreviewBox& box = device.Box();
  const TRendered page = Render(device.GetPreviewMetaFile(), device.Scale(), device.LinkTexts(),
                                {box.LeftMargin, box.TopMargin});
  const std::int32_t status =
      ui->PaintBox(drawable, &page.picture, box.LeftMargin, box.TopMargin, box.Width, box.Height);
  if (status != 0) RaiseError(status);
}

void RunPreviewTool(TPreviewDevice& device, std::int32_t tool) {
  TQuillory& report = device.Report();
  const std::int32_t page = device.GetPreviewPageNumber();
  // The toggles belong to the window; a box of the program has none.
  auto* window = dynamic_cast<TCompanionWindow*>(device.Window());
  switch (tool) {
    case prFirst: report.SetPreviewPageNumber(1); break;
    case prPrevious:
      if (page > 1) report.SetPreviewPageNumber(page - 1);
      break;
    case prNext:
      if (device.CanPrintNextPage()) report.SetPreviewPageNumber(page + 1);
      break;
    case prLast: report.SetPreviewPageNumber(0); break;
    case prLanguage:
      if (window) window->ChooseLanguage("");
      else if (TDeviceReport* loaded = device.LoadedReport)
        if (!loaded->ReportSettings.DefaultLanguage.empty())
          preview::ChangeReportLanguage(report, device, loaded->ReportSettings.DefaultLanguage);
      break;
    case prZoom:
      device.SetZoom(zoNormal);
      device.RefreshPreviewWindow();
      break;
    case prHand:
      if (window) window->ToggleHand();
      break;
    case prVSplit:
    case prHSplit:
      if (window) window->ToggleSplit(tool == prVSplit ? kSplitVertical : kSplitHorizontal);
      break;
    case prPrint:
      // The run to the printer asks its dialog as the component's own
      // print does: the companion's; without one the program turns it off
      // (property 208), else the tool fails before anything runs.
      if (report.WantPrintDialog && PrintDialogRefused(report)) RefusePrintDialog();
      preview::RunToChannel(report, device, chPrinter, [&report](TQuillory& run) {
        run.WantPrintDialog = report.WantPrintDialog;
      });
      device.RefreshPreviewWindow();
      break;
    case prSend:
    case prPrintToFile:
      preview::VisualExport(report, device, tool == prSend);
      device.RefreshPreviewWindow();
      break;
    case prClose: report.ClosePreview(); break;
    default: break;
  }
}

}  // namespace qy::flat
