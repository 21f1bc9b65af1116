// The pages that follow a report run in the browser: the result's pages and
// their pictures, the copy page, stored results (downloads) and the report
// menu.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "env/environment.h"
#include "lib/QyLib.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/report_header.h"
#include "report/run/devices/html_device.h"
#include "server/web_app.h"
#include "server/web_call.h"

namespace fs = std::filesystem;

namespace qy::web {

namespace {

std::string ReadResultFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseError(Msg::FileNotFound, fs::path(path).filename().string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A picture's name as its page refers to it: one file name, no folder.
bool IsBarePictureName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

// The files under `folder` + `dir` matching `pattern`, named relative to
// `folder` with "/" separators, in name order. Links are not followed: a
// listing stays inside its folder.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& dir,
                                       const std::string& pattern, bool subFolders) {
  std::vector<std::string> names;
  std::error_code failed;
  if (!fs::is_directory(folder + dir, failed)) return names;
  const auto take = [&](const fs::directory_entry& entry) {
    if (entry.is_symlink(failed) || !entry.is_regular_file(failed)) return;
    if (!MatchesMask(entry.path().filename().string(), pattern)) return;
    names.push_back(dir + fs::relative(entry.path(), folder + dir).generic_string());
  };
  if (subFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder + dir, failed)) take(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(folder + dir, failed)) take(entry);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReportTitleOf(const std::string& file) {
  std::string title, subTitle;
  std::vector<std::string> params;
  try {
    ExtractReportTitle(file, Process().Env ? Environment().GetUserLanguage() : "", title, subTitle,
                       params);
  } catch (const std::exception&) {
    title.clear();
  }
  return title.empty() ? fs::path(file).stem().string() : title;
}

}  // namespace

// ----- The result's pages

void TWebApp::JumpAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  const auto page = TryQyStrToInt(FieldValue(call.Fields, "Page"));
  RemoveField(context->Params, "Page");
  {
    std::lock_guard pictures(context->PictureLock);
    if (!page || *page < 1 || *page > context->PageCount) RaiseError(Msg::FileNotFound, "");
    context->CurrentPage = *page;
  }
  SendResultPage(call);
}

// The current page's file, framed: the server's navigator and the page title.
void TWebApp::SendResultPage(TCall& call) {
  const TContext& context = *call.Context;
  std::string file;
  int page = 0, count = 0;
  {
    std::lock_guard pictures(call.Context->PictureLock);
    page = context.CurrentPage;
    count = context.PageCount;
    file = THtmlDevice::PageFileName(context.OutputFile, page, true, true);
  }
  const std::string text = ReadResultFile(file);
  SendCookies(call);
  call.Response.Status = 200;
  call.Response.ContentType = "text/html; charset=utf-8";
  call.Response.Body = ExpandTags(text, [&](const std::string& name, const TFields& params) {
    if (SameText(name, "Navigator")) return ResultNavigator(context, page, count);
    if (SameText(name, "PageTitle"))
      return HtmlEscape(context.Title + " " + LangStr(Msg::PageText) + " " + std::to_string(page));
    return StandardTag(call, name, params);
  });
}

// Page links to "/jump", then the copy and exit links (a caption "0"
// leaves its link out).
std::string TWebApp::ResultNavigator(const TContext& context, int page, int count) {
  const std::string id = UrlEncode(context.Id);
  std::string extra;
  const auto add = [&extra](const std::string& caption, const std::string& href) {
    if (caption == "0") return;
    extra += (extra.empty() ? "" : " | ") + std::string("<a href=\"") + HtmlEscape(href) + "\">" +
             HtmlEscape(caption) + "</a>";
  };
  add(Setting("NavBarCopy", LangStr(Msg::NavBarCopyCaption)),
      "copy?page=" + std::to_string(page) + "&context=" + id);
  add(Setting("NavBarExit", LangStr(Msg::NavBarExitCaption)), "exit?context=" + id);
  return THtmlDevice::MakeNavigator(
      [&id](std::int32_t n) {
        return HtmlEscape("jump?page=" + std::to_string(n) + "&context=" + id);
      },
      page, count, 20, Setting("NavBarPrevious", LangStr(Msg::PreviousPage)),
      Setting("NavBarNext", LangStr(Msg::NextPage)), extra);
}

// A picture of the result: a bare name in the picture folder of the page
// asked for (else the current page). Picture requests of one context take
// turns, each waiting 10 s at most, and the turn is always given back.
void TWebApp::ImageAction(TCall& call) {
  auto context = CurrentContext(call);
  std::unique_lock pictures(context->PictureLock, std::chrono::seconds(10));
  if (!pictures.owns_lock()) {
    call.Response = TResponse{503, "text/plain", "", "", {{"Retry-After", "1"}}};
    return;
  }
  const std::string name = FieldValue(call.Fields, "Name");
  int page = TryQyStrToInt(FieldValue(call.Fields, "Page")).value_or(context->CurrentPage);
  if (page < 1 || page > context->PageCount) page = context->CurrentPage;
  const std::string file =
      context->OutputFile.empty() || !IsBarePictureName(name)
          ? std::string()
          : THtmlDevice::ImageDir(context->OutputFile, page, true, true) + name;
  std::error_code failed;
  if (file.empty() || !fs::is_regular_file(file, failed)) {
    call.Response = TResponse{404, "text/plain", "", "", {}};
    return;
  }
  // Read whole while the turn is held: a new run may clear the folder next.
  call.Response.Body = ReadResultFile(file);
  call.Response.ContentType = ContentTypeOf(name);
}

// ----- Copies

void TWebApp::CopyAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  RemoveField(context->Params, "Page");
  std::string exit;
  const std::string caption = Setting("NavBarExit", LangStr(Msg::NavBarExitCaption));
  if (caption != "0")
    exit = "<p align=\"center\">[ <a href=\"" +
           HtmlEscape("exit?context=" + UrlEncode(context->Id)) + "\">" + HtmlEscape(caption) +
           "</a> ]</p>";
  SendPage(call, LangStr(Msg::CopyReportTitle), CopyMenu(call) + exit);
}

// The copy links: the current page (results of several pages), the whole
// report, and the data; each runs the context again through "/run" with its
// format, or to the server's printer for clients that may print.
std::string TWebApp::CopyMenu(const TCall& call) {
  const TContext& context = *call.Context;
  int page = 0, count = 0;
  {
    std::lock_guard pictures(call.Context->PictureLock);
    page = context.CurrentPage;
    count = context.PageCount;
  }
  const bool print = HasRight(ClientOf(call).Rights, "Dest", "Printer");
  const std::string run = "run?context=" + UrlEncode(context.Id);
  // Texts are written as tags, which the page expands in its language.
  const auto text = [](int id) { return "<#LangStr Id=" + std::to_string(id) + ">"; };
  const auto copyLink = [&](const std::string& query, int id) {
    return "<tr height=\"25\"><td><p align=\"center\"><a href=\"" + HtmlEscape(run + query) +
           "\">" + text(id) + "</a></p></td></tr>";
  };
  const auto heading = [](const std::string& inner) {
    return "<tr><td bgcolor=\"<#TitleColor>\"><b>" + inner + "</b></td></tr>";
  };
  const auto formats = [&](const std::string& pageQuery) {
    std::string rows = copyLink("&format=PDF" + pageQuery, 10455) +
                       copyLink("&format=RSL" + pageQuery, 10456) +
                       copyLink("&format=EXE" + pageQuery, 10454);
    if (print) rows += copyLink("&dest=printer" + pageQuery, 10458);
    return rows;
  };
  std::string table = "<table align=\"center\" border=\"1\">";
  if (count != 1)
    table += heading(text(10452) + " (" + text(10451) + " " + std::to_string(page) + ")") +
             formats("&page=" + std::to_string(page));
  table += heading(text(count == 1 ? 10450 : 10453)) + formats("");
  table += heading(text(10460)) + copyLink("&format=TXT", 10457) + copyLink("&format=XML", 10459);
  return table + "</table>";
}

// A copy posted by a form: no confirmation, an HTML copy is one file.
// "Format" PRINT stands for the server's printer.
void TWebApp::CopyCheckAction(TCall& call) {
  auto context = OpenContext(call);
  {
    std::lock_guard busy(context->Lock);
    if (!HasField(call.Fields, "Ok")) return Redirect(call, context->Exit);
    RequirePostWithToken(call);
    if (FieldValue(call.Fields, "SinglePage") != "1") {
      RemoveField(call.Fields, "Page");
      RemoveField(context->Params, "Page");
    }
    context->ConfirmState = 2;
  }
  call.Copy = true;
  RunAction(call);
}

// ----- Stored results

void TWebApp::DownloadAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  MergeFields(*context, call.Fields);
  if (!RequireLogin(call, "Download")) return;
  CheckRight(call, "Command", "Download");
  const std::string name = FieldValue(context->Params, "File");
  std::string clean;
  if (!CleanRelativeName(name, clean)) RaiseError(Msg::BadHttpRequest, name);
  CheckRight(call, "File", clean);
  const std::string file = folders_.Download + clean;
  std::error_code failed;
  if (!fs::is_regular_file(file, failed)) RaiseError(Msg::FileNotFound, clean);
  SendCookies(call);
  call.Response.File = file;
  call.Response.ContentType = ContentTypeOf(file);
  call.Response.Headers.emplace_back("Content-Disposition",
                                     AttachmentName(fs::path(file).filename().string()));
}

// The download table through the private folder's downloads report, run as
// "/Run" runs any report (with its rights); a site without that report gets
// the table itself, a link a stored file the client may fetch.
void TWebApp::DownloadListAction(TCall& call) {
  auto context = OpenContext(call);
  {
    std::lock_guard busy(context->Lock);
    if (!RequireLogin(call, "DownloadList")) return;
    CheckRight(call, "Command", "Download");
    if (!fs::is_regular_file(folders_.Private + fs::path(kDownloadsReport).filename().string())) {
      const std::vector<std::string> rights = ClientOf(call).Rights;
      std::string rows;
      for (const TDownloadRow& row : store_->Downloads()) {
        if (!HasRight(rights, "File", row.FileName)) continue;
        rows += "<tr><td><a href=\"" + HtmlEscape("/Download?File=" + UrlEncode(row.FileName)) +
                "\">" + HtmlEscape(row.FileName) + "</a></td><td>" + HtmlEscape(row.Title) +
                "</td><td align=\"right\">" + std::to_string(row.SizeKb) + "</td><td>" +
                HtmlEscape(row.Updated) + "</td></tr>";
      }
      return SendPage(call, "Downloads",
                      "<table align=\"center\" border=\"1\"><tr bgcolor=\"<#TitleColor>\">"
                      "<th>FileName</th><th>Title</th><th>FileSize</th><th>Updated</th></tr>" +
                          rows + "</table>");
    }
    SetField(context->Params, "Report", kDownloadsReport);
    context->Path = "/Run";
  }
  Redirect(call, "/Run?Context=" + UrlEncode(context->Id));
}

// ----- The report menu

void TWebApp::MenuAction(TCall& call) {
  auto context = OpenContext(call);
  std::lock_guard busy(context->Lock);
  MergeFields(*context, call.Fields);
  if (!RequireLogin(call, "menu")) return;
  const TFields& params = context->Params;
  context->Template = ResolveTemplate(FieldValue(params, "Template"));
  const std::string mask =
      FieldValue(params, "Reports").empty() ? "*.qnd" : FieldValue(params, "Reports");
  std::string clean;
  if (!CleanRelativeName(mask, clean)) RaiseError(Msg::BadHttpRequest, mask);
  std::string title = FieldValue(params, "Title");
  if (title.empty()) {
    const std::string fullName = Trim(ClientOf(call).FullName);
    title = LangStr(Msg::MenuGreeting) + (fullName.empty() ? "" : ", " + fullName);
  }
  const int columns = std::clamp(TryQyStrToInt(FieldValue(params, "Col")).value_or(1), 1, 5);
  const bool subFolders = QyStrToBool(FieldValue(params, "SubDirs"), false, false);
  SendPage(call, LangStr(Msg::MenuTitle),
           ReportLinkTable(call, folders_.Reports, "", clean, title, true, subFolders, columns));
}

// Links to the reports of `folder` matching `mask` (a clean relative name)
// that the client may run, down the columns; `prefix` is how "/run" names
// that folder ("../Private/" for the private one). Any failure gives no
// table.
std::string TWebApp::ReportLinkTable(const TCall& call, const std::string& folder,
                                     const std::string& prefix, const std::string& mask,
                                     const std::string& title, bool exitLine, bool subFolders,
                                     int columns) {
  const auto slash = mask.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : mask.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  const std::vector<std::string> rights = ClientOf(call).Rights;
  std::vector<std::string> names;
  try {
    for (const std::string& name : MatchingFiles(folder, dir, pattern, subFolders))
      if (HasRight(rights, "Report", prefix + name)) names.push_back(name);
  } catch (const std::exception&) {
    return {};
  }
  const std::string exit = UrlEncode("/menu?Context=" + call.Context->Id);
  const std::size_t rows = (names.size() + std::size_t(columns) - 1) / std::size_t(columns);
  std::string html = "<table align=\"center\">";
  if (!title.empty())
    html += "<tr><td colspan=\"" + std::to_string(columns) + "\"><b>" + HtmlEscape(title) +
            "</b></td></tr>";
  for (std::size_t r = 0; r < rows; ++r) {
    html += "<tr>";
    for (std::size_t c = 0; c < std::size_t(columns); ++c) {
      const std::size_t i = c * rows + r;
      if (i >= names.size()) {
        html += "<td></td>";
        continue;
      }
      html +=
          "<td><a href=\"" +
          HtmlEscape("/run?report=" + UrlEncode(prefix + names[i]) + "&exit=" + exit + "&login=0") +
          "\">" + HtmlEscape(ReportTitleOf(folder + names[i])) + "</a></td>";
    }
    html += "</tr>";
  }
  html += "</table>";
  if (exitLine)
    html += "<p align=\"center\">[ <a href=\"" +
            HtmlEscape("/exit?context=" + UrlEncode(call.Context->Id)) + "\">" +
            HtmlEscape(LangStr(Msg::NavBarExitCaption)) + "</a> ]</p>";
  return html;
}

}  // namespace qy::web
