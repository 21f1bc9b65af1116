// Fixture of the dictionary's tests: a suite folder of the test's own whose
// bin holds the real text-file and memory connector libraries, a text-file
// database "Shop" over a folder of CSV files, and an open repository.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "env/data_cursor.h"
#include "env/dictionary/QyRepository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/tests/test_support.h"

namespace qy::testing {

class DictionaryTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    namespace fs = std::filesystem;
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    suite_ = folder_ / "suite";
    fs::create_directories(suite_ / "bin");
    fs::create_directories(suite_ / "settings");
    fs::create_directories(suite_ / "Dic");
    fs::create_directories(suite_ / "Temp");
    for (const char* library : {"TextFileFeed.so", "MemoryFeed.so"})
      fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / library, suite_ / "bin" / library);
    SetProgramFileName((suite_ / "bin" / "prog").string());
    ProcessSetup().MainConfig = std::make_unique<TConfig>((folder_ / "Lumidesk.ini").string());
    ProcessSetup().qyFatalErrorsEnabled = false;
    env_ = std::make_unique<TEnvironment>();
    env_->SetPath(suite_.string());
    ProcessSetup().Env = env_.get();
    CurrentRun().qyMuteMode = true;
    env_->Connectors.Add("TextFile");
    env_->Connectors.Add("Memory");
    data_ = folder_ / "data";
    fs::create_directories(data_);
    repository_ = std::make_unique<TRepository>(*env_);
  }
  void TearDown() override {
    repository_.reset();  // cursors go back before the libraries unload
    ProcessSetup().Env = nullptr;
    env_.reset();
    FoundationTest::TearDown();
  }

  // The program runs in French, whose language library the connectors find
  // in the suite folder.
  void UseFrenchLanguage() {
    std::filesystem::create_symlink(std::filesystem::path(LUMI_SUITE_DIR) / "lang",
                                    suite_ / "lang");
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
  }

  // Registers the text database "Shop" over the data folder, with a table
  // per entry of `tables` ("name" -> its CSV text, first line the header).
  void MakeShop(const std::vector<std::pair<std::string, std::string>>& tables) {
    WriteTables(tables);
    TDataCursor cursor;
    cursor.SetConnectorName("TextFile");
    cursor.RegisterDatabase("Shop", data_.string(), "", "", false);
  }
  // Writes the CSV files and the database's definition file naming them.
  void WriteTables(const std::vector<std::pair<std::string, std::string>>& tables) {
    std::string cvn =
        "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nDecimalSeparator=.\nHasHeader=1\n"
        "DateFormat=dd/mm/yyyy\nDateSeparator=/\nTimeSeparator=:\nBooleanFormat=1;0\n";
    for (const auto& [name, csv] : tables) {
      std::ofstream(data_ / (name + ".csv"), std::ios::binary) << csv;
      cvn += "[" + name + "]\n";
      // Field definitions: "Name=Type" from the header line.
      const std::string header = csv.substr(0, csv.find('\n'));
      std::size_t start = 0;
      while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string::npos) end = header.size();
        std::string column = header.substr(start, end - start);
        std::string type = "String";
        if (const auto colon = column.find(':'); colon != std::string::npos) {
          type = column.substr(colon + 1);
          column = column.substr(0, colon);
        }
        if (!column.empty() && column.back() == '\r') column.pop_back();
        cvn += column + "=" + type + "\n";
        start = end + 1;
      }
    }
    std::ofstream(data_ / "Shop.cvn", std::ios::binary) << cvn;
  }
  std::string DicFile(const std::string& name) const {
    return (suite_ / "Dic" / (name + ".dic")).string();
  }
  void WriteDic(const std::string& name, const std::string& lines) {
    std::ofstream(DicFile(name), std::ios::binary) << "Corvalen Dictionary\r\nVersion=4.1\r\n"
                                                   << lines;
  }

  std::filesystem::path suite_;
  std::filesystem::path data_;
  std::unique_ptr<TEnvironment> env_;
  std::unique_ptr<TRepository> repository_;
};

}  // namespace qy::testing
