// The file form of the script persistence text: a header line naming the kind
// of file, a "Version=" line, then the parameter lines. The lines may be
// stored with a position-dependent byte shift (a non-zero factor).
//
// Writing never loses the previous file: the lines go to a temporary file in
// the same folder, and Close keeps the previous file under the backup
// extension and then puts the new one in its place in one rename.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/script.h"

namespace qy {
class ReplacementFile;
}

namespace qy {

class TFileScript : public TScript {
 public:
  // The longest line a reader accepts; longer ones mean a corrupted file.
  static constexpr std::size_t kMaxLineBytes = 64u << 20;

  // An empty header means "Corvalen Report". Nothing is opened yet.
  TFileScript(std::string fileName, TScriptOpenMode mode, std::string header = {},
              std::int32_t factor = 0);
  // Closes the file. A file being written is put in place unless the script
  // is destroyed by an exception, which leaves the previous file untouched.
  ~TFileScript() override;

  std::string BackupExtension = ".~qn";
  std::string Comment;
  bool AtEnd = false;
  std::int32_t Factor;
  std::string FileName;
  std::string Header;

  // Opens the file as the mode says and reads or writes the header lines.
  void Open();
  // Closes the file; in smCreate this is when the new file replaces the old.
  void Close() override;
  bool Eof() override { return AtEnd; }
  void ReadRecord() override;
  void WriteRecord() override;
  // Not available on files: raises 2.
  void SetStart(std::int32_t line) override;

  // The shift of the bytes of a line that starts at `offset` in a file of
  // that factor (0 for factor 0 and for offset 0).
  static std::uint8_t LineShift(std::int64_t offset, std::int32_t factor);

 private:
  void OpenExisting(int flags, int lock);
  void OpenRead();
  void OpenCreate();
  void OpenAppend();
  bool Fill();
  void Flush();
  void Commit();
  void Abandon();

  int fd_ = -1;
  std::vector<unsigned char> buffer_;  // bytes read ahead
  std::size_t bufferPos_ = 0;
  std::int64_t offset_ = 0;               // file offset of the next byte read or written
  std::string pending_;                   // shifted bytes not yet written
  std::unique_ptr<ReplacementFile> new_;  // the new file while it is being written (owns fd_)
  int uncaughtAtCreation_ = 0;
};

}  // namespace qy
