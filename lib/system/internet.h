// The programs that open internet links.
#pragma once

#include <array>
#include <string>

namespace qy {

enum TInternetProtocol { ipNone, ipHttp, ipHttps, ipFtp, ipMailto, ipIts };
inline const std::array<std::string, 6> qyInternetProtocols = {"",    "http",   "https",
                                                               "ftp", "mailto", "its"};
// Every kind of link opens with the desktop's opener.
void FindInternetTools();

}  // namespace qy
