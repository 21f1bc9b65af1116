// The private PostgreSQL server of the native connectors' test script, as
// psql sees it: the PostgreSQL tests of the query tools check their rows
// against it.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace qy::testing {

// Runs `sql` with psql (unaligned, tuples only) on the test database of the
// server whose run folder is NATIVE_RUN_DIR; the script is written to
// `scratch` in that folder first. Gives what psql printed, errors included.
inline std::string RunPsql(const std::string& sql, const std::string& scratch) {
  const std::string folder = NATIVE_RUN_DIR;
  std::ifstream host(folder + "/pg.host");
  std::string h;
  std::getline(host, h);
  const std::string path = folder + "/" + scratch;
  std::ofstream(path, std::ios::binary) << sql << ";\n";
  std::string out;
  const std::string command = "psql -X -q -A -t -h '" + h +
                              "' -p 5432 -U lumi -d lumitest -v ON_ERROR_STOP=1 < '" + path +
                              "' 2>&1";
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace qy::testing
