/*
 * Checks link recognition, the arguments handed to a link's program, URL splitting, form encoding
 * and the loading of libcurl, without sending a request. The link tests end in a real start of a
 * small script, whose output file shows exactly which arguments arrived. Error cases compare the
 * message number from ErrorOf and often the detail, which tells apart failures at different steps.
 */
#include "lib/net/internet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "lib/net/curl_library.h"
#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

using InternetTest = FoundationTest;

TEST_F(InternetTest, LinksAndAddresses) {
  // Covers case, a protocol without "//", a colon in front, a drive letter, and a scheme outside
  // the suite's list.
  const std::pair<const char*, TInternetProtocol> protocols[] = {
      {"HTTPS://site.fr", ipHttps},
      {"http://site.fr", ipHttp},
      {"its:page", ipIts},
      {"mailto:a@b.fr", ipMailto},
      {"ftp://x", ipFtp},
      {":http", ipNone},
      {"C:\\Rapports\\a.qnd", ipNone},
      {"file:///etc/passwd", ipNone},
      {"", ipNone},
  };
  for (const auto& [text, protocol] : protocols) EXPECT_EQ(UrlProtocol(text), protocol) << text;

  // The rule is loose about the name, which may be empty, but needs a dot after the "@" with
  // something behind it. A ";" or a colon beyond the "mailto:" prefix refuses the text.
  const std::pair<const char*, bool> addresses[] = {
      {"mailto:jean.dupont@exemple.fr", true},
      {"MAILTO:jean@exemple.fr", true},
      {"@exemple.fr", true},
      {"jean@exemple", false},
      {"jean.dupont@exemple", false},
      {"a@b.fr;c@d.fr", false},
      {"jean@exemple.", false},
      {"jean@ex:emple.fr", false},
      {"Customer 12", false},
      {"", false},
      {"mailto:", false},
      {"jean.dupont@exemple.fr", true},
  };
  for (const auto& [text, isAddress] : addresses)
    EXPECT_EQ(IsEmailAddress(text), isAddress) << text;
  EXPECT_TRUE(IsInternetLink("its:page"));
  EXPECT_TRUE(IsInternetLink("jean@exemple.fr"));
  EXPECT_FALSE(IsInternetLink("rapport.qnd"));
}

TEST_F(InternetTest, TheLinkIsOneArgumentOfTheToolCommand) {
  using Argv = std::vector<std::string>;
  EXPECT_EQ(InternetToolCommand("mailer -compose \"%1\"", ipMailto, "mailto:jean@exemple.fr"),
            (Argv{"mailer", "-compose", "jean@exemple.fr"}));
  // Without "%1" the link is added whole, "mailto:" included.
  EXPECT_EQ(InternetToolCommand("xdg-open", ipMailto, "mailto:jean@exemple.fr"),
            (Argv{"xdg-open", "mailto:jean@exemple.fr"}));
  // The quoted program path stays one word despite its blank, and so does the link with a blank
  // and a ";".
  EXPECT_EQ(InternetToolCommand("\"/opt/mon navigateur/nav\" --new", ipHttp, "http://a/b c;d"),
            (Argv{"/opt/mon navigateur/nav", "--new", "http://a/b c;d"}));
}

TEST_F(InternetTest, ConnectToInternetStartsTheToolWithoutAShell) {
  // A tool that writes its arguments, one a line.
  const std::string out = P("args.txt");
  const std::string tool = P("tool.sh");
  // The script writes to a temporary name and then renames it, so once the awaited file exists its
  // content is complete.
  std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".tmp' && mv '" << out
                      << ".tmp' '" << out << "'\n";
  fs::permissions(tool, fs::perms::owner_all);
  ProcessSetup().qyInternetTools[ipHttp] = tool;
  // Holds characters a shell would act on. Read by a shell, the "touch" part would create the file
  // "pwned".
  const std::string url = "http://site.fr/?a=1;touch${IFS}" + P("pwned") + "&b=$(id)|cat";
  ConnectToInternet(url);
  // The tool runs detached, so its result is awaited, for at most 200 times 20 ms, about 4
  // seconds.
  for (int i = 0; i < 200 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A single line equal to the link shows that it arrived as one unchanged argument.
  EXPECT_EQ(ReadFile(out), url + "\n");
  EXPECT_FALSE(fs::exists(P("pwned")));

  std::string detail;
  EXPECT_EQ(ErrorOf([] { ConnectToInternet("file:///etc/passwd"); }, &detail), 89);
  EXPECT_EQ(detail, "file:///etc/passwd");
  // ftp is a known protocol, so this passes the first check and fails for want of a program; the
  // detail is the protocol's name.
  EXPECT_EQ(ErrorOf([] { ConnectToInternet("ftp://site.fr"); }, &detail), 1314);
  EXPECT_EQ(detail, "ftp");
}

TEST_F(InternetTest, ParseUrlAndTheFormBody) {
  std::string server, object;
  ParseUrl("http://www.site.fr/dossier/page.php?x=1", server, object);
  EXPECT_EQ(server, "www.site.fr");
  EXPECT_EQ(object, "dossier/page.php");
  // Without a path the object must be emptied, not keep the value of the call before.
  ParseUrl("https://site.fr:8443", server, object);
  EXPECT_EQ(server, "site.fr:8443");
  EXPECT_EQ(object, "");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { ParseUrl("www.site.fr/page", server, object); }, &detail), 6);
  EXPECT_EQ(detail, "ParseUrl");

  // Blank lines leave no empty field, and the "&" inside a value is encoded so that it does not
  // split the field.
  EXPECT_EQ(EncodeFormFields({"name=Jean Dupont", "", "  ", "co=A&B"}),
            "name=Jean%20Dupont&co=A%26B");
  // Only the first "=" separates; the second belongs to the value and becomes %3D. A line without
  // "=" goes as a bare name.
  EXPECT_EQ(EncodeFormFields({"a=b=c", "seul", "é=+%"}), "a=b%3Dc&seul&%C3%A9=%2B%25");
}

// libcurl is loaded at the first post or mail: a library that is missing, or
// is not libcurl, is told by its own number with the reason.
TEST_F(InternetTest, ANetworkLibraryThatDoesNotLoadIsToldByNumber) {
  std::string detail;
  EXPECT_EQ(ErrorOf([] { TCurlLibrary("libabsent-lumidesk.so.4"); }, &detail), 11920);
  EXPECT_NE(detail.find("libabsent-lumidesk.so.4"), std::string::npos) << detail;
  // zlib does load, so this reaches the lookup of functions, and the detail names the one not
  // found.
  EXPECT_EQ(ErrorOf([] { TCurlLibrary("libz.so.1"); }, &detail), 11920);
  EXPECT_EQ(detail, "libz.so.1: curl_easy_init");
  // The failed loads above must not disturb the shared library object.
  EXPECT_NE(Curl().easy_init, nullptr);
}

}  // namespace
}  // namespace qy::testing
